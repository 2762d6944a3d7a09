#!/usr/bin/env python3
"""Writes the hangar's assembly, management, colour and turntable-control panels and their pieces
under resources/UI/: the inventory cell "UI/InvenSlot" and, under resources/UI/Lobby/, the four
panels and the parameter view on its own (the ranking detail shows it too).

The panels are laid out for the lobby's 1280x720 canvas, with the pop-ups' look (dark steel,
cyan frame, amber actions), from the same few pieces here. Labels looked up at run time are left
empty.

    python3 tools/gen_hangar_panels.py           # write the templates
    python3 tools/gen_hangar_panels.py --check   # fail if the committed templates are out of date
"""
import argparse
import os
import sys

import gen_pop_ups as pu

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT_UI = os.path.join(ROOT, "resources", "UI")
OUT_LOBBY = os.path.join(OUT_UI, "Lobby")

PANEL, PANEL_INNER, FRAME, AMBER, STEEL = pu.PANEL, pu.PANEL_INNER, pu.FRAME, pu.AMBER, pu.STEEL
INK, LIGHT, MUTED, GOLD = pu.INK, pu.LIGHT, pu.MUTED, pu.GOLD
CELL = [0.16, 0.2, 0.27, 1.0]
DARK = [0.04, 0.06, 0.09, 0.92]
UPPER_LEFT, UPPER_CENTRE, RIGHT = 0, 1, 5
node, image, text, frame, stretch = pu.node, pu.image, pu.text, pu.frame, pu.stretch

# PartsType values of the eight slots, in the order the panel shows them.
SLOTS = [("Head", 1, "slot_head"), ("Body", 2, "slot_body"), ("Arms", 3, "slot_arms"), ("Leg", 4, "slot_leg"),
         ("Backpack", 5, "slot_backpack"), ("Weapon", 6, "slot_weapon"), ("SubWeapon", 7, "slot_subWeapon"),
         ("Sword", 8, "slot_sword")]


def box(x, y, w, h):
    """A rectangle placed from the parent's top-left corner, y downwards."""
    return pu.rect((w, h), (x, -y), anchor=(0, 1), pivot=(0, 1))


def call(target, component, method, arg=None):
    c = {"target": {"ref": target}, "component": component, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def ref(path):
    return {"ref": path} if path else None


def card(name, rect, children, color=PANEL, active=None):
    """A framed block of a panel."""
    return node(name, [rect, image(color, raycast=True)],
                [node("Frame", [stretch()], frame(FRAME, 2))] + children, active=active)


def action_button(name, rect, calls, confirm=True, labels=("Label",), size=20):
    fill, ink = (AMBER, INK) if confirm else (STEEL, LIGHT)
    return node(name, [rect, image(fill, raycast=True), {"type": "Button", "onClick": calls}], [
        node("Edge", [stretch()], frame([1, 1, 1, 0.22], 2)),
    ] + [node(label, [stretch(8), text("", size, ink)]) for label in labels])


def icon_button(name, rect, calls, sprite, rotation=None):
    n = node(name, [rect, image(STEEL, raycast=True), {"type": "Button", "onClick": calls}], [
        node("Edge", [stretch()], frame(FRAME, 2)),
        node("Icon", [pu.rect((28, 28)), image(LIGHT, sprite=sprite)]),
    ])
    if rotation is not None:
        n["children"][1]["rotation"] = [0, 0, rotation]
    return n


# ---- the item info view ----

def item_info(path, x, y, management):
    """The info view at `path` (its own object name last); the management view sells and marks
    the sets the item is fitted to, the assembly view equips and steps through candidates."""
    name = path.split("/")[-1]
    p = path + "/"
    w = 420
    children = [
        node("ItemName", [box(16, 12, 300, 36), text("", 24, LIGHT, pu.LEFT)]),
        node("ItemLevel", [box(316, 12, 88, 36), text("", 20, GOLD, RIGHT)]),
        node("Preview", [box(16, 56, 170, 170), {"type": "RawImage", "texture": "PartsPreview", "raycastTarget": True},
                         {"type": "EventTrigger", "onDrag": [call(path, "UIItemInfo", "DragPreview")]}], [
            node("Frame", [stretch()], frame([0.36, 0.74, 0.95, 0.4], 2)),
        ]),
        node("ItemExplain", [box(196, 56, 208, 130), text("", 15, LIGHT, UPPER_LEFT)]),
        node("ItemPrice", [box(16, 410, 388, 56), text("", 18, MUTED, pu.LEFT)]),
        action_button("UpgradeBtn", box(16, 484, 186, 60), [call(path, "UIItemInfo", "UpgradeAction")], True),
        action_button("FuncBtn", box(218, 484, 186, 60),
                      [call(path, "UIItemInfo", "SellAction" if management else "EquipAction")], not management,
                      labels=("FuncName1", "FuncName2")),
    ]
    comp = {"type": "UIItemInfo", "infoType": 1 if management else 0,
            "itemLevel": ref(p + "ItemLevel"), "itemName": ref(p + "ItemName"),
            "funcName1": ref(p + "FuncBtn/FuncName1"), "funcName2": ref(p + "FuncBtn/FuncName2"),
            "itemExplain": ref(p + "ItemExplain"), "itemPrice": ref(p + "ItemPrice"),
            "btn_upgrade": ref(p + "UpgradeBtn"), "btn_func": ref(p + "FuncBtn"),
            "aniEffect": ref(path),
            "localStringList": [ref(p + "Equiped/Label") if not management else None, ref(p + "UpgradeBtn/Label")]}
    if management:
        marks = []
        for i in range(3):
            marks.append(node("SetItem%d" % i, [box(16 + i * 58, 236, 50, 34), image(AMBER)], [
                node("Label", [stretch(), text(str(i + 1), 20, INK)])], active=False))
        children += marks
        comp["setItem"] = [ref(p + "SetItem%d" % i) for i in range(3)]
        comp["invenCount"] = None
        comp["equipChange"] = None
        comp["equiped"] = None
        comp["ArrowButtons"] = []
    else:
        children += [
            node("Equiped", [box(16, 236, 170, 36), image(AMBER)], [
                node("Label", [stretch(4), text("", 16, INK)])], active=False),
            node("EquipChange", [box(196, 196, 208, 150), text("", 15, GOLD, UPPER_LEFT)], active=False),
            icon_button("PrevBtn", box(16, 356, 56, 44), [call(path, "UIItemInfo", "ChangeItemAction", True)], "arrow", 90),
            node("InvenCount", [box(80, 356, 260, 44), text("", 22, LIGHT)]),
            icon_button("NextBtn", box(348, 356, 56, 44), [call(path, "UIItemInfo", "ChangeItemAction", False)], "arrow", 270),
        ]
        comp["equiped"] = ref(p + "Equiped")
        comp["equipChange"] = ref(p + "EquipChange")
        comp["invenCount"] = ref(p + "InvenCount")
        comp["ArrowButtons"] = [ref(p + "PrevBtn"), ref(p + "NextBtn")]
        comp["setItem"] = []
    n = node(name, [box(x, y, w, 560), image(PANEL, raycast=True), comp,
                    {"type": "UIPlayEffect", "preset": "slideRight", "duration": 0.2, "distance": 40}],
             [node("Frame", [stretch()], frame(FRAME, 2))] + children, active=False)
    return n


def wire_item_info(info, extra):
    for c in info["components"]:
        if c["type"] == "UIItemInfo":
            c.update(extra)


# ---- the parameter view ----

def param_rows(path):
    p = path + "/"
    rows, labels, values, bonuses = [], [], [], []
    for k in range(17):
        y = 10 + k * 34
        rows.append(node("Row%d" % k, [box(8, y, 288, 32), image([1, 1, 1, 0.04 if k % 2 else 0.0])], [
            node("Label", [box(4, 0, 150, 32), text("", 16, MUTED, pu.LEFT)]),
            node("Value", [box(156, 0, 70, 32), text("", 16, LIGHT, RIGHT)]),
            node("Bonus", [box(230, 0, 58, 32), text("", 14, GOLD, pu.LEFT)]),
        ]))
        labels.append(ref(p + "Row%d/Label" % k))
        values.append(ref(p + "Row%d/Value" % k))
        bonuses.append(ref(p + "Row%d/Bonus" % k))
    comp = {"type": "UIParamInfo", "localText": labels, "paramValue": values, "addParamValue": bonuses}
    return rows, comp


def param_info(path, x, y):
    name = path.split("/")[-1]
    rows, comp = param_rows(path)
    return node(name, [box(x, y, 304, 600), image(DARK, raycast=True), comp],
                [node("Frame", [stretch()], frame(FRAME, 2))] + rows)


def param_info_template():
    rows, comp = param_rows(".")
    for key in ("localText", "paramValue", "addParamValue"):
        comp[key] = [{"ref": r["ref"][2:]} for r in comp[key]]
    return {"kind": "template", "root": node("ParamInfo", [pu.rect((304, 600)), image(DARK, raycast=True), comp],
                                             [node("Frame", [stretch()], frame(FRAME, 2))] + rows)}


# ---- the panels ----

def panel_root(name, component, children):
    return {"kind": "template", "root": node(name, [stretch(), component], children)}


def assembly():
    slots, slot_refs = [], {}
    for i, (name, ptype, field) in enumerate(SLOTS):
        col, row = i % 2, i // 2
        path = "Slots/" + name
        slots.append(node(name, [box(col * 124, row * 110, 118, 104), image(CELL, raycast=True),
                                 {"type": "Button", "onClick": [call(path, "UIEquipSlot", "SelectEquipSlot")]},
                                 {"type": "UIEquipSlot", "equipPartsType": ptype, "iconImage": ref(path + "/Icon"),
                                  "thisButton": ref(path), "slotName": ref(path + "/SlotName"),
                                  "uiPanelAssembly": ref(".")}], [
            node("Frame", [stretch()], frame(FRAME, 2)),
            node("Icon", [box(29, 6, 60, 60), image(LIGHT, sprite="")]),
            node("SlotName", [box(4, 70, 110, 30), text("", 16, MUTED)]),
        ]))
        slot_refs[field] = ref(path)
    highlight = node("HighlightAll", [box(0, 446, 242, 44), image(STEEL, raycast=True),
                                      {"type": "Toggle", "graphic": ref("Slots/HighlightAll/Box/Check"),
                                       "onValueChanged": [call(".", "UIPanelAssembly", "AllSelectPartsAction")]}], [
        node("Box", [box(8, 6, 32, 32), image(DARK)], [node("Check", [stretch(4), image(AMBER, sprite="check")])]),
        node("Label", [box(48, 0, 188, 44), text("", 18, LIGHT, pu.LEFT)]),
    ])
    info = item_info("ItemInfo", 280, 96, False)
    wire_item_info(info, {"uiPanelAssembly": ref(".")})
    comp = {"type": "UIPanelAssembly", "uiItemInfo": ref("ItemInfo"), "uiParamInfo": ref("ParamInfo"),
            "equipSlotList": [ref("Slots/" + s[0]) for s in SLOTS], "highlightLabel": ref("Slots/HighlightAll/Label")}
    comp.update(slot_refs)
    return panel_root("PanelAssembly", comp, [
        node("Slots", [box(16, 96, 242, 490)], slots + [highlight]),
        info,
        param_info("ParamInfo", 960, 96),
    ])


def inven_slot():
    return {"kind": "template", "root": node("InvenSlot", [
        box(0, 0, 112, 112), image(CELL, raycast=True),
        {"type": "Button", "onClick": [call(".", "UIInvenSlot", "SelectInvenSlot")]},
        {"type": "UIInvenSlot", "aniEffect": ref("."), "itemIcon": ref("Icon"), "selectionImage": ref("Selection"),
         "equipObj": ref("Equip"), "newGetObj": ref("New")},
        {"type": "UIPlayEffect", "preset": "pulse", "duration": 0.25},
    ], [
        node("Frame", [stretch()], frame([0.36, 0.74, 0.95, 0.45], 2)),
        node("Icon", [pu.rect((84, 84)), image(LIGHT, sprite="")]),
        node("Selection", [stretch()], frame(AMBER, 5), active=False),
        node("Equip", [box(6, 6, 28, 28), image(LIGHT, sprite="lock")], active=False),
        node("New", [pu.rect((20, 20), (-12, -12), anchor=(1, 1), pivot=(0.5, 0.5)), image(GOLD, sprite="ui_round")],
             active=False),
    ])}


def management():
    info = item_info("ItemInfo", 830, 96, True)
    wire_item_info(info, {"uiPanelManagement": ref(".")})
    bar = node("TopBar", [box(16, 96, 790, 56)], [
        node("SelectModeToggle", [box(0, 0, 250, 56), image(STEEL, raycast=True),
                                  {"type": "Toggle", "graphic": ref("TopBar/SelectModeToggle/Box/Check"),
                                   "onValueChanged": [call(".", "UIPanelManagement", "AllSelectMode",
                                                           {"ref": "TopBar/SelectModeToggle"})]}], [
            node("Edge", [stretch()], frame(FRAME, 2)),
            node("Box", [box(10, 10, 36, 36), image(DARK)], [node("Check", [stretch(4), image(AMBER, sprite="check")])]),
            node("Label", [box(54, 0, 190, 56), text("", 20, LIGHT, pu.LEFT)]),
        ]),
        action_button("SelectAllBtn", box(262, 0, 250, 56), [call(".", "UIPanelManagement", "AllSelectAction")], False),
        action_button("SellSelectedBtn", box(524, 0, 266, 56), [call(".", "UIPanelManagement", "AllItemSellAction")], True),
    ])
    scroll = node("InvenList", [box(16, 160, 790, 544), image(DARK, raycast=True), {"type": "RectMask2D"},
                                {"type": "ScrollRect", "content": ref("InvenList/Content"), "horizontal": False,
                                 "vertical": True, "scrollSensitivity": 40}], [
        node("Content", [pu.rect((0, 544), (0, 0), anchor=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1))]),
    ])
    comp = {"type": "UIPanelManagement", "allSelectToggle": ref("TopBar/SelectModeToggle"),
            "localStringList": [ref("TopBar/SelectModeToggle/Label"), ref("TopBar/SelectAllBtn/Label"),
                                ref("TopBar/SellSelectedBtn/Label")],
            "uiItemInfo": ref("ItemInfo"), "invenItemList": ref("InvenList"),
            "gridColumns": 6, "cellSize": 112, "cellSpacing": 10}
    return panel_root("PanelManagement", comp, [bar, scroll, info])


# The swatches: white, greys and the paints a hangar would stock.
PRESETS = [[1, 1, 1, 1], [0.55, 0.57, 0.6, 1], [0.18, 0.19, 0.21, 1], [0.86, 0.2, 0.16, 1],
           [0.96, 0.55, 0.12, 1], [0.98, 0.84, 0.2, 1], [0.35, 0.62, 0.25, 1], [0.3, 0.42, 0.22, 1],
           [0.2, 0.55, 0.9, 1], [0.12, 0.22, 0.5, 1], [0.55, 0.3, 0.75, 1], [0.62, 0.48, 0.32, 1]]


def slider(path, fill):
    return node("Slider", [box(90, 10, 190, 28), image(DARK, raycast=True),
                           {"type": "Slider", "minValue": 0, "maxValue": 255, "value": 255, "wholeNumbers": False,
                            "fillRect": ref(path + "/Slider/Fill"), "handleRect": ref(path + "/Slider/Handle"),
                            "onValueChanged": [call(".", "UIPanelColor", "ChangeColor")]}], [
        node("Fill", [stretch(), image(fill)]),
        node("Handle", [pu.rect((16, 40)), image(LIGHT)]),
    ])


def color():
    p = "Box/"
    rows = []
    channels = [("Red", [0.86, 0.2, 0.16, 1], "slidr_red", "redValue"),
                ("Green", [0.35, 0.7, 0.3, 1], "slider_green", "greenValue"),
                ("Blue", [0.2, 0.5, 0.95, 1], "slider_blue", "blueValue")]
    comp = {"type": "UIPanelColor", "originColorImg": ref(p + "RollbackBtn/Swatch"),
            "localString": ref(p + "RollbackBtn/Label"), "effectList": [ref("Box")],
            "channelLabels": [], "presetLabel": ref(p + "PresetLabel")}
    for i, (name, fill, field, value) in enumerate(channels):
        y = 20 + i * 56
        path = p + name
        rows.append(node(name, [box(0, y, 364, 48)], [
            node("Label", [box(16, 4, 70, 40), text("", 20, LIGHT, pu.LEFT)]),
            slider(path, fill),
            node("Value", [box(290, 4, 60, 40), text("", 20, GOLD, RIGHT)]),
        ]))
        comp[field] = ref(path + "/Slider")
        comp[value] = ref(path + "/Value")
        comp["channelLabels"].append(ref(path + "/Label"))
    swatches = []
    for i, c in enumerate(PRESETS):
        col, row = i % 4, i // 4
        path = p + "Presets/Swatch%d" % i
        swatches.append(node("Swatch%d" % i, [box(col * 84, row * 58, 76, 50), image(c, raycast=True),
                                              {"type": "Button", "onClick": [call(".", "UIPanelColor", "SelectPresetColor",
                                                                                  {"ref": path})]}], [
            node("Edge", [stretch()], frame([1, 1, 1, 0.3], 2)),
        ]))
    body = card("Box", box(900, 96, 364, 520), rows + [
        node("PresetLabel", [box(16, 196, 330, 32), text("", 20, MUTED, pu.LEFT)]),
        node("Presets", [box(16, 236, 332, 166)], swatches),
        node("RollbackBtn", [box(16, 430, 332, 64), image(STEEL, raycast=True),
                             {"type": "Button", "onClick": [call(".", "UIPanelColor", "RollbackColor")]}], [
            node("Edge", [stretch()], frame(FRAME, 2)),
            node("Swatch", [box(8, 8, 48, 48), image([1, 1, 1, 1])]),
            node("Label", [box(64, 0, 260, 64), text("", 18, LIGHT, pu.LEFT)]),
        ]),
    ])
    body["components"].append({"type": "UIPlayEffect", "preset": "slideLeft", "duration": 0.2, "distance": 40})
    return panel_root("PanelColor", comp, [body])


def rotation_control():
    comp = {"type": "UIPanelRotationControl", "aniEff": ref("Buttons")}
    return panel_root("PanelRotationControl", comp, [
        node("Buttons", [pu.rect((200, 64), (0, 24), anchor=(0.5, 0), pivot=(0.5, 0)),
                         {"type": "UIPlayEffect", "preset": "slideUp", "duration": 0.2, "distance": 30}], [
            icon_button("LeftBtn", box(0, 0, 90, 64), [call(".", "UIPanelRotationControl", "RotateLeft")], "arrow", 90),
            icon_button("RightBtn", box(110, 0, 90, 64), [call(".", "UIPanelRotationControl", "RotateRight")], "arrow", 270),
        ]),
    ])


TEMPLATES = {
    os.path.join(OUT_UI, "InvenSlot.json"): inven_slot,
    os.path.join(OUT_LOBBY, "ParamInfo.json"): param_info_template,
    os.path.join(OUT_LOBBY, "PanelAssembly.json"): assembly,
    os.path.join(OUT_LOBBY, "PanelManagement.json"): management,
    os.path.join(OUT_LOBBY, "PanelColor.json"): color,
    os.path.join(OUT_LOBBY, "PanelRotationControl.json"): rotation_control,
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    os.makedirs(OUT_LOBBY, exist_ok=True)
    stale = []
    for path, make in TEMPLATES.items():
        body = pu.render(make())
        if args.check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != body:
                        stale.append(path)
            except OSError:
                stale.append(path)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(body)
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
