#!/usr/bin/env python3
"""Writes resources/UI/HUD_Controls.json: the battle HUD's sticks, skill buttons, ammunition,
reload gauge and stop button, laid out on a 1920 x 1080 canvas.

The movement stick sits bottom left, the aiming stick bottom right with the main-gun button and
the four skill buttons around it. Every skill slot carries both a click binding and a
PressedButton: the skill in a slot is known only when the battle is set up, and the button logic
ignores the wrong kind of input.

Run from the repository root: python3 tools/gen_hud_controls.py
"""
import json
import os

ATLAS = "AtlasSprite/BattleUI"
OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "UI", "HUD_Controls.json")


def rect(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=(0.5, 0.5), stretch=False):
    if stretch:
        return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                "anchoredPosition": [0, 0], "sizeDelta": [0, 0]}
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def image(sprite, color=(1, 1, 1, 1), raycast=False, fill=None, **extra):
    """fill: (method, origin, amount) for the recharge and reload gauges. A template cannot name an
    image's type (the key names the component), so the components that own a gauge make it filled."""
    c = {"type": "Image", "atlas": ATLAS, "sprite": sprite, "color": list(color), "raycastTarget": raycast}
    if fill:
        c.update({"fillMethod": fill[0], "fillOrigin": fill[1], "fillAmount": fill[2]})
    c.update(extra)
    return c


def text(value, size=32, color=(1, 1, 1, 1), alignment=4):
    return {"type": "Text", "text": value, "fontSize": size, "alignment": alignment, "color": list(color),
            "raycastTarget": False}


def node(name, components, children=None, active=True):
    n = {"name": name, "layer": "UI", "components": components}
    if not active:
        n["active"] = False
    if children:
        n["children"] = children
    return n


def call(target, component, method):
    return {"target": {"ref": target}, "component": component, "method": method}


def stick(name, anchor, pos, is_left):
    path = "panel_control/" + name
    return node(name, [
        rect(anchor, pos, (380, 380)),
        image("joystick_base", (1, 1, 1, 0.55), raycast=True),
        {"type": "EventTrigger", "useDragThreshold": False,
         "onDrag": [call(path, "UIJoystic", "Drag")],
         "onEndDrag": [call(path, "UIJoystic", "DragEnd")]},
        {"type": "UIJoystic", "Stick": {"ref": path + "/Knob"}, "radiusValue": 0.45, "isLeftControl": is_left},
    ], [node("Knob", [rect(size=(170, 170)), image("joystick_knob", (1, 1, 1, 0.9))])])


def skill_button(path, name, pos, size, sprite, skill_type, clickable):
    """A skill button: the icon (Button), a recharge frame and the percentage."""
    full = path + "/" + name
    comps = [
        rect((1, 0), pos, (size, size)),
        image(sprite, raycast=True, preserveAspect=True),
        {"type": "Button", "onClick": [call(full, "UISkillIcon", "SkillUseAction")] if clickable else []},
        {"type": "UISkillIcon", "mainSkillIcon": {"ref": full}, "coolTimeImg": {"ref": full + "/CoolTime"},
         "coolTimeText": {"ref": full + "/CoolTimeText"}, "skillType": skill_type, "rechargeTimeMax": 3,
         "rechargeTime": 3},
        {"type": "PressedButton", "mainSkillIcon": {"ref": full}},
    ]
    children = [
        # A dim frame, and over it the same frame filling clockwise from the top as the skill
        # recharges: a full bright frame marks a ready button.
        node("Frame", [rect(size=(size + 16, size + 16)), image("ui_frame", (0.16, 0.22, 0.3, 0.9))]),
        node("CoolTime", [rect(size=(size + 16, size + 16)),
                          image("ui_frame", (0.36, 0.74, 0.95, 1), fill=(4, 2, 1))]),
        node("CoolTimeText", [rect(stretch=True), text("", 36)]),
    ]
    return node(name, comps, children)


HELP_ROWS = 12


def help_hint():
    """The line that tells a desktop player where the key map is, between the two sticks."""
    return node("HelpHint", [rect((0.5, 0), (0, 34), (560, 40)), text("", 26, (1, 1, 1, 0.75))])


def help_panel():
    """The key map over the battle (F1 or the help key): action on the left, its keys on the right.
    The rows' texts come from the battle's key map and the language."""
    rows = []
    top = 300
    for i in range(HELP_ROWS):
        y = top - 58 * i
        rows.append(node("Row%d" % i, [rect((0.5, 0.5), (0, y), (1240, 52))], [
            node("Action", [rect((0, 0.5), (20, 0), (720, 52), pivot=(0, 0.5)), text("", 30, alignment=3)]),
            node("Key", [rect((1, 0.5), (-20, 0), (460, 52), pivot=(1, 0.5)),
                         text("", 30, (1.0, 0.85, 0.35, 1), alignment=5)]),
        ]))
    return node("HelpPanel", [
        rect((0.5, 0.5), (0, 0), (1320, 860)),
        image("ui_white", (0.04, 0.06, 0.09, 0.88), raycast=True),
    ], [node("Title", [rect((0.5, 0.5), (0, 380), (1200, 70)), text("", 44)])] + rows, active=False)


def build():
    sticks = node("panel_control", [rect(stretch=True)], [
        stick("MoveStick", (0, 0), (300, 280), True),
        stick("AttackStick", (1, 0), (-300, 280), False),
    ])
    skills = node("panel_skill", [rect(stretch=True)], [
        skill_button("panel_skill", "AttackBtn", (-650, 230), 190, "skill_shot", 1, False),
        skill_button("panel_skill", "Skill1", (-650, 450), 140, "ui_round", 0, True),
        skill_button("panel_skill", "Skill2", (-500, 610), 140, "ui_round", 0, True),
        skill_button("panel_skill", "Skill3", (-300, 670), 140, "ui_round", 0, True),
        skill_button("panel_skill", "Skill4", (-100, 610), 140, "ui_round", 0, True),
    ])
    ammo = node("AmmoText", [rect((1, 0), (-650, 90), (300, 60)), text("0 / 0", 40)])
    reload = node("Reload", [rect((0.5, 0.5), (0, -170), (320, 34)), image("ui_bar", (0.1, 0.12, 0.16, 0.85))], [
        node("Gauge", [rect(stretch=True),
                       image("ui_white", (1.0, 0.78, 0.2, 1), fill=(0, 0, 0))]),
    ], active=False)
    close = node("btn_close", [
        # Under the kill count: beside it the panels of the top right come too close on 4:3.
        rect((0.5, 1), (236, -150), (88, 88)),
        image("ui_round", (0.09, 0.12, 0.17, 0.85), raycast=True),
        {"type": "Button"},
    ], [node("Label", [rect(stretch=True), text("X", 44)])])
    root = node("HUD_Controls", [rect(stretch=True)], [sticks, skills, ammo, reload, close, help_hint(), help_panel()])
    return {"kind": "template", "root": root}


if __name__ == "__main__":
    with open(OUT, "w") as f:
        json.dump(build(), f, indent=2)
        f.write("\n")
