#!/usr/bin/env python3
"""Writes the pop-up templates under resources/UI/: the dark layer every pop-up opens in, the wait
indicator, the canvas that carries a scene's pop-up manager, and each pop-up.

All pop-ups share one look (a dark steel panel with a cyan frame and an amber bar, amber confirm
buttons and steel cancel buttons) laid out for a 1280x720 screen, so they are drawn from the same
few pieces here rather than written out by hand. Labels that are looked up at run time are left
empty in the templates.

    python3 tools/gen_pop_ups.py           # write the templates
    python3 tools/gen_pop_ups.py --check   # fail if the committed templates are out of date
"""
import argparse
import json
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "resources", "UI")
ATLAS = "AtlasSprite/BattleUI"

# Colours
DIM = [0.0, 0.02, 0.05, 0.72]
PANEL = [0.09, 0.12, 0.17, 0.97]
PANEL_INNER = [0.13, 0.17, 0.23, 1.0]
FRAME = [0.36, 0.74, 0.95, 0.9]
AMBER = [0.96, 0.64, 0.1, 1.0]
STEEL = [0.27, 0.32, 0.39, 1.0]
INK = [0.07, 0.08, 0.1, 1.0]
LIGHT = [0.9, 0.94, 1.0, 1.0]
MUTED = [0.6, 0.68, 0.78, 1.0]
GOLD = [1.0, 0.8, 0.22, 1.0]

# A text anchor: 4 is middle centre, 3 middle left.
CENTRE = 4
LEFT = 3


def rect(size=(100, 100), pos=(0, 0), anchor=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def stretch(inset=0):
    return rect(size=(-2 * inset, -2 * inset), anchor=(0, 0), anchor_max=(1, 1))


def node(name, components, children=None, active=None):
    n = {"name": name, "layer": "UI", "components": components}
    if active is not None:
        n["active"] = active
    if children:
        n["children"] = children
    return n


def image(color, sprite="ui_white", raycast=False):
    return {"type": "Image", "atlas": ATLAS, "sprite": sprite, "color": color, "raycastTarget": raycast}


def frame(color, width=3):
    """A thin border drawn as four edge bars (images stretch whole, so a framed sprite would
    thicken with the size)."""
    return [
        node("EdgeTop", [rect((0, width), anchor=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1)), image(color)]),
        node("EdgeBottom", [rect((0, width), anchor=(0, 0), anchor_max=(1, 0), pivot=(0.5, 0)), image(color)]),
        node("EdgeLeft", [rect((width, 0), anchor=(0, 0), anchor_max=(0, 1), pivot=(0, 0.5)), image(color)]),
        node("EdgeRight", [rect((width, 0), anchor=(1, 0), anchor_max=(1, 1), pivot=(1, 0.5)), image(color)]),
    ]


def text(value="", size=28, color=LIGHT, align=CENTRE):
    return {"type": "Text", "text": value, "fontSize": size, "color": color, "alignment": align,
            "raycastTarget": False}


def call(component, method, arg=None):
    c = {"target": {"ref": "."}, "component": component, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def button(name, pos, size, confirm, calls, label=""):
    """A filled button with its label as the child "Label"."""
    fill, ink = (AMBER, INK) if confirm else (STEEL, LIGHT)
    return node(name, [rect(size, pos), image(fill, raycast=True), {"type": "Button", "onClick": calls}], [
        node("Edge", [stretch()], frame([1, 1, 1, 0.22], 2)),
        node("Label", [stretch(8), text(label, 28, ink)]),
    ])


def panel(size, children):
    """The pop-up's body: panel, frame, the amber bar along the top and corner marks. It pops in when
    the pop-up opens."""
    w, h = size
    return node("Panel", [stretch(), image(PANEL, raycast=True),
                          {"type": "UIPlayEffect", "preset": "popIn", "duration": 0.18, "playOnEnable": True,
                           "ignoreTimeScale": True}], [
        node("Inner", [stretch(10), image(PANEL_INNER)]),
        node("Frame", [stretch()], frame(FRAME)),
        node("TopBar", [rect((w - 120, 6), (0, -3), anchor=(0.5, 1), pivot=(0.5, 1)), image(AMBER)]),
        node("MarkLeft", [rect((36, 14), (14, -14), anchor=(0, 1), pivot=(0, 1)), image(AMBER)]),
        node("MarkRight", [rect((36, 14), (-14, -14), anchor=(1, 1), pivot=(1, 1)), image(AMBER)]),
    ] + children)


def root(name, size, component, children):
    return {"kind": "template", "root": node(name, [rect(size), component], [panel(size, children)])}


def ref(path):
    return {"ref": path} if path else None


# ---- message pop-ups (UIPopUpBase) ----

def message_pop_up(name, buttons, size=(680, 360), reward=False):
    """buttons: the (slot, label index) pairs left to right; slot 0 cancel, 1 confirm, 2 second confirm."""
    w, h = size
    btn_w = 240 if len(buttons) < 3 else 190
    gap = 40 if len(buttons) < 3 else 24
    total = len(buttons) * btn_w + (len(buttons) - 1) * gap
    names = {0: "CloseBtn", 1: "OkBtn", 2: "Ok2Btn"}
    methods = {0: "CancelEvent", 1: "OkEvent", 2: "Ok2Event"}
    children = [node("Message", [rect((w - 80, 150 if reward else 200), (0, 60 if reward else 30)),
                                 text("", 28, LIGHT)])]
    if reward:
        children.append(node("Reward", [rect((360, 56), (0, -50))], [
            node("RewardImage", [rect((44, 44), (-110, 0)), image(GOLD, sprite="ui_round")]),
            node("RewardText", [rect((220, 56), (30, 0)), text("", 34, GOLD, LEFT)]),
        ]))
    labels = [None, None, None]
    for i, slot in enumerate(buttons):
        x = -total / 2 + btn_w / 2 + i * (btn_w + gap)
        children.append(button(names[slot], (x, -h / 2 + 58), (btn_w, 64), slot != 0,
                               [call("UIPopUpBase", methods[slot])]))
        labels[slot] = "Panel/" + names[slot] + "/Label"
    comp = {"type": "UIPopUpBase", "mainMessage": ref("Panel/Message"),
            "closeBtn": ref("Panel/CloseBtn" if 0 in buttons else None),
            "okBtn": ref("Panel/OkBtn" if 1 in buttons else None),
            "ok2Btn": ref("Panel/Ok2Btn" if 2 in buttons else None),
            "rewardImage": ref("Panel/Reward/RewardImage" if reward else None),
            "rewardText": ref("Panel/Reward/RewardText" if reward else None),
            "localStringText": [ref(p) for p in labels]}
    return root(name, size, comp, children)


def notice():
    w, h = 720, 380
    children = [node("Notice", [rect((w - 80, 220), (0, 30)), text("", 28, LIGHT)]),
                button("OkBtn", (0, -h / 2 + 58), (260, 64), True, [call("UIPopUpNotice", "CloseAction")])]
    comp = {"type": "UIPopUpNotice", "mainNotice": ref("Panel/Notice"), "btnText": ref("Panel/OkBtn/Label")}
    return root("PopUp_notice", (w, h), comp, children)


def nickname():
    w, h = 680, 380
    field = node("NicknameField", [rect((440, 64), (0, -20)), image([0.04, 0.06, 0.09, 1.0], raycast=True),
                                   {"type": "InputField", "characterLimit": 12,
                                    "textComponent": {"ref": "Panel/NicknameField/Text"}}], [
        node("Underline", [rect((0, 3), (0, 0), anchor=(0, 0), anchor_max=(1, 0), pivot=(0.5, 0)), image(FRAME)]),
        node("Text", [stretch(14), text("", 30, LIGHT)]),
    ])
    children = [node("Explain", [rect((w - 80, 110), (0, 100)), text("", 28, LIGHT)]),
                field,
                button("RegisterBtn", (0, -h / 2 + 58), (260, 64), True, [call("UIPopUpNickname", "AccountNickname")])]
    comp = {"type": "UIPopUpNickname", "mainExplain": ref("Panel/Explain"), "btnText": ref("Panel/RegisterBtn/Label"),
            "nicknameField": ref("Panel/NicknameField")}
    return root("PopUp_nickname", (w, h), comp, children)


def enter_battle():
    """One large button per battle type offered here; the names are the modes' own titles, the
    Korean lines under them say what each mode is."""
    w, h = 1140, 470
    modes = [("RankingBtn", 0, "RANKING BATTLE", "skill_shot", "다른 파일럿의 기체와 싸워\n랭킹 점수를 겨룹니다.", -365),
             ("FriendlyBtn", 1, "FRIENDLY BATTLE", "skill_melee", "비슷한 레벨의 파일럿과\n1대1로 겨룹니다.", 0),
             ("DefenseBtn", 2, "DEFENSE BATTLE", "skill_protect", "밀려오는 적의 공격으로부터\n코어를 지켜내세요.", 365)]
    children = []
    for name, btype, title, icon, ko, x in modes:
        children.append(node(name, [rect((340, 270), (x, 40)), image(STEEL, raycast=True),
                                    {"type": "Button", "onClick": [call("UIPopUpEnterBattle", "EnterBattleScene", btype)]}], [
            node("Edge", [stretch()], frame(FRAME, 2)),
            node("Stripe", [rect((0, 10), (0, -16), anchor=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1)), image(AMBER)]),
            node("Icon", [rect((96, 96), (0, 36)), image(AMBER, sprite=icon)]),
            node("Title", [rect((320, 44), (0, -40)), text(title, 30, AMBER)]),
            node("KoString", [rect((320, 60), (0, -96)), text(ko, 20, MUTED)]),
        ]))
    children.append(button("CloseBtn", (0, -h / 2 + 50), (240, 60), False, [call("UIPopUpEnterBattle", "CancelEvent")]))
    comp = {"type": "UIPopUpEnterBattle", "closeText": ref("Panel/CloseBtn/Label"),
            "koString": [ref("Panel/RankingBtn/KoString"), ref("Panel/FriendlyBtn/KoString"),
                         ref("Panel/DefenseBtn/KoString")]}
    return root("PopUpEnterBattle", (w, h), comp, children)


# ---- the layer, the wait indicator and the manager's canvas ----

def black_bg():
    return {"kind": "template", "root": node("blackBG_Obj", [
        stretch(), image(DIM, raycast=True),
        {"type": "UIPlayEffect", "preset": "fadeIn", "duration": 0.15, "playOnEnable": True, "ignoreTimeScale": True}])}


def wait_pop():
    return {"kind": "template", "root": node("WaitPop", [stretch(), image([0.0, 0.02, 0.05, 0.55], raycast=True)], [
        node("Box", [rect((560, 150), (0, 0)), image(PANEL)], [
            node("Frame", [stretch()], frame(FRAME)),
            node("Spinner", [rect((54, 54), (-220, 0)), image(AMBER, sprite="ui_frame"),
                             {"type": "UIPlayEffect", "preset": "pulse", "duration": 0.8, "loop": True,
                              "playOnEnable": True, "ignoreTimeScale": True}]),
            node("LoadingText", [rect((420, 120), (40, 0)), text("", 24, LIGHT)]),
        ]),
    ], active=False)}


def pop_up_canvas():
    """A scene's pop-up stack on its own overlay canvas, above the scene's screens and below the
    scene-change overlay."""
    return {"kind": "template", "root": node("PopUpCanvas", [
        {"type": "Canvas", "renderMode": 0, "sortingOrder": 50},
        {"type": "CanvasScaler", "uiScaleMode": 1, "referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5},
        {"type": "UIPopUpManager", "canvas": {"ref": "."}, "centerObj": {"ref": "Center"},
         "waitObj": {"ref": "WaitPop"}, "loadingText": {"ref": "WaitPop/Box/LoadingText"}},
    ], [
        node("Center", [rect((0, 0))]),
        {"name": "WaitPop", "template": "UI/WaitPop", "active": False},
    ])}


TEMPLATES = {
    "blackBG_Obj": black_bg,
    "WaitPop": wait_pop,
    "PopUpCanvas": pop_up_canvas,
    "PopUp_1btn": lambda: message_pop_up("PopUp_1btn", [1]),
    "PopUp_2btn": lambda: message_pop_up("PopUp_2btn", [0, 1]),
    "PopUp_3btn": lambda: message_pop_up("PopUp_3btn", [0, 1, 2], size=(720, 360)),
    "PopUp_sellItem": lambda: message_pop_up("PopUp_sellItem", [0, 1], size=(680, 400), reward=True),
    "PopUp_notice": notice,
    "PopUp_nickname": nickname,
    "PopUpEnterBattle": enter_battle,
}


def render(doc):
    body = json.dumps(doc, ensure_ascii=False, indent=2)
    # Vectors and colours on one line.
    body = re.sub(r"\[\s+(-?[\d.]+(?:,\s+-?[\d.]+)*)\s+\]",
                  lambda m: "[" + ", ".join(m.group(1).split()).replace(",,", ",") + "]", body)
    return body + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    return write_all(((os.path.join(OUT, name + ".json"), make) for name, make in TEMPLATES.items()), args.check)


def write_all(outputs, check):
    """Writes each (path, make) output, or with `check` lists the ones whose file differs; 1 when
    any is stale."""
    stale = []
    for path, make in outputs:
        body = render(make())
        if check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != body:
                        stale.append(path)
            except OSError:
                stale.append(path)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(body)
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
