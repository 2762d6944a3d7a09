"""The hangar panels: assembly (with its parameter view), colour, management, the turntable's
rotation control, and the inventory cell "UI/InvenSlot" (the management grid's and the reward
cards')."""
from .common import (AMBER, FRAME, FULL_AREA, GOLD, INK, LEFT, LIGHT, MUTED, PANEL, PANEL_INNER, RIGHT, STEEL,
                     frame, image, node, panel_frame, rect, stretch, text)

CELL = [0.16, 0.2, 0.27, 1.0]
DARK = [0.04, 0.06, 0.09, 0.92]
UPPER_LEFT = 0

# PartsType values of the eight slots, in the order the panel shows them.
SLOTS = [("Head", 1, "slot_head"), ("Body", 2, "slot_body"), ("Arms", 3, "slot_arms"), ("Leg", 4, "slot_leg"),
         ("Backpack", 5, "slot_backpack"), ("Weapon", 6, "slot_weapon"), ("SubWeapon", 7, "slot_subWeapon"),
         ("Sword", 8, "slot_sword")]


def box(x, y, w, h):
    """A rectangle placed from the parent's top-left corner, y downwards."""
    return rect((w, h), (x, -y), anchor=(0, 1), pivot=(0, 1))


def call(target, component, method, arg=None):
    c = {"target": {"ref": target}, "component": component, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def ref(path):
    return {"ref": path} if path else None


def action_button(name, rect_, calls, confirm=True, labels=("Label",), size=18):
    fill, ink = (AMBER, INK) if confirm else (STEEL, LIGHT)
    return node(name, [rect_, image(fill, raycast=True), {"type": "Button", "onClick": calls}], [
        node("Edge", [stretch()], frame([1, 1, 1, 0.22], 2)),
    ] + [node(label, [stretch(6), text("", size, ink)]) for label in labels])


def icon_button(name, rect_, calls, rotation):
    """A steel button with the arrow sprite turned to point its way (the sprite points up)."""
    arrow = node("Icon", [rect((26, 26)), image(LIGHT, sprite="arrow")])
    arrow["rotation"] = [0, 0, rotation]
    return node(name, [rect_, image(STEEL, raycast=True), {"type": "Button", "onClick": calls}], [
        node("Edge", [stretch()], frame(FRAME, 2)), arrow])


# The turntable panels leave the mech in view: the mech stands left of the middle, the panel's
# block at the right, and the assembly's parameter view at the left edge under the back button.
BLOCK = (600, 140, 660, 560)


def side_block(children):
    x, y, w, h = BLOCK
    return node("Block", [box(x, y, w, h), image(PANEL, raycast=True)], [
        node("Inner", [stretch(8), image(PANEL_INNER)]),
        node("Frame", [stretch()], frame(FRAME, 2)),
        node("TopBar", [rect((w - 80, 5), (0, -2), anchor=(0.5, 1), pivot=(0.5, 1)), image(AMBER)]),
        node("Title", [box(24, 16, 400, 44), text("", 28, AMBER, LEFT)]),
    ] + children)


def turntable_panel(name, component, children):
    return {"kind": "template", "root": node(name, [stretch(), component,
                                                    {"type": "UIPlayEffect", "preset": "fadeIn", "duration": 0.2,
                                                     "playOnEnable": True, "ignoreTimeScale": True}], children)}


# ---- the item info view (420 x 420) ----

def item_info(path, x, y, management):
    """The info view at `path`, placed at (x, y) of its panel. The management view sells and marks
    the sets the item is fitted to; the assembly view equips, steps through the slot's candidates
    and shows what fitting the item would change."""
    name = path.split("/")[-1]
    p = path + "/"
    children = [
        node("ItemName", [box(12, 8, 290, 32), text("", 22, LIGHT, LEFT)]),
        node("ItemLevel", [box(306, 8, 102, 32), text("", 18, GOLD, RIGHT)]),
        node("Preview", [box(12, 44, 150, 150), image(DARK)], [
            node("Texture", [stretch(), {"type": "RawImage", "texture": "PartsPreviewTexture", "raycastTarget": True},
                             {"type": "EventTrigger", "onDrag": [call(path, "UIItemInfo", "DragPreview")]}]),
            node("Frame", [stretch()], frame([0.36, 0.74, 0.95, 0.4], 2)),
        ]),
        node("ItemExplain", [box(172, 44, 236, 126), text("", 15, LIGHT, UPPER_LEFT)]),
        node("ItemPrice", [box(12, 318, 396, 44), text("", 16, MUTED, LEFT)]),
        action_button("UpgradeBtn", box(12, 366, 190, 46), [call(path, "UIItemInfo", "UpgradeAction")], True),
        action_button("FuncBtn", box(218, 366, 190, 46),
                      [call(path, "UIItemInfo", "SellAction" if management else "EquipAction")], not management,
                      labels=("FuncName1", "FuncName2")),
    ]
    comp = {"type": "UIItemInfo", "infoType": 1 if management else 0,
            "itemLevel": ref(p + "ItemLevel"), "itemName": ref(p + "ItemName"),
            "funcName1": ref(p + "FuncBtn/FuncName1"), "funcName2": ref(p + "FuncBtn/FuncName2"),
            "itemExplain": ref(p + "ItemExplain"), "itemPrice": ref(p + "ItemPrice"),
            "btn_upgrade": ref(p + "UpgradeBtn"), "btn_func": ref(p + "FuncBtn"), "aniEffect": ref(path),
            "localStringList": [None if management else ref(p + "Equiped/Label"), ref(p + "UpgradeBtn/Label")]}
    if management:
        children += [node("SetItem%d" % i, [box(12 + i * 52, 202, 44, 30), image(AMBER)], [
            node("Label", [stretch(), text(str(i + 1), 18, INK)])], active=False) for i in range(3)]
        comp.update({"setItem": [ref(p + "SetItem%d" % i) for i in range(3)], "invenCount": None,
                     "equipChange": None, "equiped": None, "ArrowButtons": []})
    else:
        children += [
            node("Equiped", [box(12, 202, 150, 30), image(AMBER)], [node("Label", [stretch(4), text("", 15, INK)])],
                 active=False),
            node("EquipChange", [box(172, 174, 236, 140), text("", 14, GOLD, UPPER_LEFT)], active=False),
            icon_button("PrevBtn", box(12, 240, 40, 40), [call(path, "UIItemInfo", "ChangeItemAction", True)], 90),
            node("InvenCount", [box(54, 240, 66, 40), text("", 16, LIGHT)]),
            icon_button("NextBtn", box(122, 240, 40, 40), [call(path, "UIItemInfo", "ChangeItemAction", False)], 270),
        ]
        comp.update({"equiped": ref(p + "Equiped"), "equipChange": ref(p + "EquipChange"),
                     "invenCount": ref(p + "InvenCount"), "ArrowButtons": [ref(p + "PrevBtn"), ref(p + "NextBtn")],
                     "setItem": []})
    return node(name, [box(x, y, 420, 420), image(PANEL, raycast=True), comp,
                       {"type": "UIPlayEffect", "preset": "fadeIn", "duration": 0.15}],
                [node("Frame", [stretch()], frame(FRAME, 2))] + children, active=False)


# ---- the parameter view (296 x 420, 17 rows) ----

def param_info():
    rows, labels, values, bonuses = [], [], [], []
    for k in range(17):
        rows.append(node("Row%d" % k, [box(4, 8 + k * 32, 262, 32), image([1, 1, 1, 0.05 if k % 2 else 0.0])], [
            node("Label", [box(6, 0, 134, 32), text("", 15, MUTED, LEFT)]),
            node("Value", [box(142, 0, 58, 32), text("", 15, LIGHT, RIGHT)]),
            node("Bonus", [box(204, 0, 56, 32), text("", 13, GOLD, LEFT)]),
        ]))
        labels.append(ref("Row%d/Label" % k))
        values.append(ref("Row%d/Value" % k))
        bonuses.append(ref("Row%d/Bonus" % k))
    comp = {"type": "UIParamInfo", "localText": labels, "paramValue": values, "addParamValue": bonuses}
    # Beside the mech, at the screen's left edge under the back button.
    return {"kind": "template", "root": node("ParamInfo", [box(20, 140, 270, 560),
                                                           image(DARK, raycast=True), comp],
                                             [node("Frame", [stretch()], frame(FRAME, 2))] + rows)}


# ---- the panels ----

def assembly():
    slots, slot_refs = [], {}
    for i, (name, ptype, field) in enumerate(SLOTS):
        path = "Block/Slots/" + name
        slots.append(node(name, [box((i % 2) * 90, (i // 2) * 92, 86, 88), image(CELL, raycast=True),
                                 {"type": "Button", "onClick": [call(path, "UIEquipSlot", "SelectEquipSlot")]},
                                 {"type": "UIEquipSlot", "equipPartsType": ptype, "iconImage": ref(path + "/Icon"),
                                  "thisButton": ref(path), "slotName": ref(path + "/SlotName")}], [
            node("Frame", [stretch()], frame(FRAME, 2)),
            node("Icon", [box(17, 4, 52, 52), image(LIGHT, sprite="")]),
            node("SlotName", [box(2, 58, 82, 26), text("", 13, MUTED)]),
        ]))
        slot_refs[field] = ref(path)
    highlight = node("HighlightAll", [box(484, 16, 160, 40), image(STEEL, raycast=True),
                                      {"type": "Toggle", "graphic": ref("Block/HighlightAll/Box/Check"),
                                       "onValueChanged": [call(".", "UIPanelAssembly", "AllSelectPartsAction")]}], [
        node("Box", [box(6, 6, 28, 28), image(DARK)], [node("Check", [stretch(3), image(AMBER, sprite="check")])]),
        node("Label", [box(40, 0, 116, 40), text("", 14, LIGHT, LEFT)]),
    ])
    info = item_info("Block/ItemInfo", 216, 70, False)
    for c in info["components"]:
        if c["type"] == "UIItemInfo":
            c["uiPanelAssembly"] = ref(".")
    comp = {"type": "UIPanelAssembly", "uiParamInfo": ref("ParamInfo"), "uiItemInfo": ref("Block/ItemInfo"),
            "equipSlotList": [ref("Block/Slots/" + s[0]) for s in SLOTS], "highlightLabel": ref("Block/HighlightAll/Label"),
            "titleText": ref("Block/Title")}
    comp.update(slot_refs)
    for s in slots:
        for c in s["components"]:
            if c["type"] == "UIEquipSlot":
                c["uiPanelAssembly"] = ref(".")
    return turntable_panel("PanelAssembly", comp, [
        side_block([node("Slots", [box(16, 70, 176, 364)], slots), highlight, info]),
        {"name": "ParamInfo", "template": "UI/Lobby/ParamInfo"},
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
        node("Icon", [rect((84, 84)), image(LIGHT, sprite="")]),
        node("Selection", [stretch()], frame(AMBER, 5), active=False),
        node("Equip", [box(6, 6, 26, 26), image(LIGHT, sprite="lock")], active=False),
        node("New", [rect((20, 20), (-12, -12), anchor=(1, 1), pivot=(0.5, 0.5)), image(GOLD, sprite="ui_round")],
             active=False),
    ])}


def management():
    info = item_info("ItemInfo", 806, 70, True)
    for c in info["components"]:
        if c["type"] == "UIItemInfo":
            c["uiPanelManagement"] = ref(".")
    bar = node("TopBar", [box(16, 70, 776, 52)], [
        node("SelectModeToggle", [box(0, 0, 250, 52), image(STEEL, raycast=True),
                                  {"type": "Toggle", "graphic": ref("TopBar/SelectModeToggle/Box/Check"),
                                   "onValueChanged": [call(".", "UIPanelManagement", "AllSelectMode",
                                                           {"ref": "TopBar/SelectModeToggle"})]}], [
            node("Edge", [stretch()], frame(FRAME, 2)),
            node("Box", [box(10, 9, 34, 34), image(DARK)], [node("Check", [stretch(4), image(AMBER, sprite="check")])]),
            node("Label", [box(52, 0, 192, 52), text("", 18, LIGHT, LEFT)]),
        ]),
        action_button("SelectAllBtn", box(262, 0, 250, 52), [call(".", "UIPanelManagement", "AllSelectAction")], False),
        action_button("SellSelectedBtn", box(524, 0, 252, 52), [call(".", "UIPanelManagement", "AllItemSellAction")], True),
    ])
    scroll = node("InvenList", [box(16, 130, 776, 416), image(DARK, raycast=True), {"type": "RectMask2D"},
                                {"type": "ScrollRect", "content": ref("InvenList/Content"), "horizontal": False,
                                 "vertical": True, "scrollSensitivity": 40}], [
        node("Content", [rect((0, 416), (0, 0), anchor=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1)),
                         {"type": "GridLayoutGroup", "cellSize": [112, 112], "spacing": [12, 12], "constraint": 1,
                          "constraintCount": 6, "paddingLeft": 14, "paddingTop": 12, "paddingBottom": 12},
                         {"type": "ContentSizeFitter", "verticalFit": 2}]),
    ])
    comp = {"type": "UIPanelManagement", "allSelectToggle": ref("TopBar/SelectModeToggle"),
            "localStringList": [ref("TopBar/SelectModeToggle/Label"), ref("TopBar/SelectAllBtn/Label"),
                                ref("TopBar/SellSelectedBtn/Label")],
            "uiItemInfo": ref("ItemInfo"), "invenItemList": ref("InvenList"),
            "titleText": ref("Title")}
    return panel_frame("PanelManagement", comp, FULL_AREA, title_index_label=True, children=[bar, scroll, info])


# The swatches: white, greys and the paints a hangar would stock.
PRESETS = [[1, 1, 1, 1], [0.55, 0.57, 0.6, 1], [0.18, 0.19, 0.21, 1], [0.86, 0.2, 0.16, 1],
           [0.96, 0.55, 0.12, 1], [0.98, 0.84, 0.2, 1], [0.35, 0.62, 0.25, 1], [0.3, 0.42, 0.22, 1],
           [0.2, 0.55, 0.9, 1], [0.12, 0.22, 0.5, 1], [0.55, 0.3, 0.75, 1], [0.62, 0.48, 0.32, 1]]


def color():
    channels = [("Red", [0.86, 0.2, 0.16, 1], "slidr_red", "redValue"),
                ("Green", [0.35, 0.7, 0.3, 1], "slider_green", "greenValue"),
                ("Blue", [0.2, 0.5, 0.95, 1], "slider_blue", "blueValue")]
    comp = {"type": "UIPanelColor", "originColorImg": ref("Block/RollbackBtn/Swatch"),
            "localString": ref("Block/RollbackBtn/Label"), "effectList": [ref("Block/Channels"), ref("Block/Presets")],
            "channelLabels": [], "presetLabel": ref("Block/PresetLabel"), "titleText": ref("Block/Title")}
    rows = []
    for i, (name, fill, field, value) in enumerate(channels):
        path = "Block/Channels/" + name
        rows.append(node(name, [box(0, i * 56, 628, 48)], [
            node("Label", [box(0, 4, 120, 40), text("", 20, LIGHT, LEFT)]),
            node("Slider", [box(130, 10, 390, 28), image(DARK, raycast=True),
                            {"type": "Slider", "minValue": 0, "maxValue": 255, "value": 255, "wholeNumbers": False,
                             "fillRect": ref(path + "/Slider/Fill"), "handleRect": ref(path + "/Slider/Handle"),
                             "onValueChanged": [call(".", "UIPanelColor", "ChangeColor")]}], [
                node("Fill", [stretch(), image(fill)]),
                node("Handle", [rect((16, 40)), image(LIGHT)]),
            ]),
            node("Value", [box(530, 4, 90, 40), text("", 20, GOLD, RIGHT)]),
        ]))
        comp[field] = ref(path + "/Slider")
        comp[value] = ref(path + "/Value")
        comp["channelLabels"].append(ref(path + "/Label"))
    swatches = []
    for i, c in enumerate(PRESETS):
        path = "Block/Presets/Swatch%d" % i
        swatches.append(node("Swatch%d" % i, [box((i % 6) * 104, (i // 6) * 64, 96, 56), image(c, raycast=True),
                                              {"type": "Button", "onClick": [call(".", "UIPanelColor", "SelectPresetColor",
                                                                                  {"ref": path})]}], [
            node("Edge", [stretch()], frame([1, 1, 1, 0.3], 2)),
        ]))
    return turntable_panel("PanelColor", comp, [side_block([
        node("Channels", [box(16, 76, 628, 160), {"type": "UIPlayEffect", "preset": "fadeIn", "duration": 0.2}], rows),
        node("PresetLabel", [box(16, 250, 400, 32), text("", 20, MUTED, LEFT)]),
        node("Presets", [box(16, 290, 620, 120), {"type": "UIPlayEffect", "preset": "fadeIn", "duration": 0.2}],
             swatches),
        node("RollbackBtn", [box(16, 440, 440, 64), image(STEEL, raycast=True),
                             {"type": "Button", "onClick": [call(".", "UIPanelColor", "RollbackColor")]}], [
            node("Edge", [stretch()], frame(FRAME, 2)),
            node("Swatch", [box(8, 8, 48, 48), image([1, 1, 1, 1])]),
            node("Label", [box(66, 0, 366, 64), text("", 18, LIGHT, LEFT)]),
        ]),
    ])])


def rotation_control():
    return {"kind": "template", "root": node("PanelRotationControl", [
        rect((240, 60), (-220, 16), anchor=(0.5, 0), pivot=(0.5, 0)),
        {"type": "UIPanelRotationControl", "aniEff": ref("Buttons")},
    ], [
        node("Buttons", [stretch(), {"type": "UIPlayEffect", "preset": "slideUp", "duration": 0.2, "distance": 30}], [
            icon_button("LeftBtn", box(0, 0, 110, 60), [call(".", "UIPanelRotationControl", "RotateLeft")], 90),
            icon_button("RightBtn", box(130, 0, 110, 60), [call(".", "UIPanelRotationControl", "RotateRight")], 270),
        ]),
    ])}


TEMPLATES = {
    "InvenSlot": inven_slot,
    "Lobby/ParamInfo": param_info,
    "Lobby/PanelAssembly": assembly,
    "Lobby/PanelColor": color,
    "Lobby/PanelManagement": management,
    "Lobby/PanelRotationControl": rotation_control,
}
