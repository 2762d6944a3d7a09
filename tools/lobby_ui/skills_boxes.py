"""The skill panel, the supply-box panel and the shop.

Skill panel: two tabs; the active skills as a row of cards that scrolls sideways, the passive
skills as a grid of cards that scrolls down, and the four equipped-skill previews at the top right
(a tap scrolls to that skill's card). Supply-box panel: the box in the middle, which opens and
hides, then four reward cards in a row, each with one sub-card per reward kind; the re-open button
and the box count along the bottom. Texts set at run time are left empty here.
"""
from .common import (AMBER, ATLAS, CENTRE, DIM, FRAME, FULL_AREA, GOLD, INK, LEFT, LIGHT, MUTED, PANEL,
                     PANEL_INNER, RIGHT, STEEL, button, call, frame, image, node, panel_frame, rect, ref,
                     stretch, text)

TOP = 1  # text anchor: upper centre

ACTIVE_COUNT = 14
PASSIVE_COUNT = 17

# Active cards: a row inside the scroll view.
ACT_W, ACT_H, ACT_GAP = 266, 432, 12
# Passive cards: four columns.
PAS_W, PAS_H, PAS_GAP, PAS_COLS = 288, 200, 10, 4
# Reward cards.
REW_W, REW_H, REW_GAP = 280, 340, 20


def at_top(size, y, x=0):
    """A rectangle hanging from the top centre of its parent."""
    return rect(size, (x, y), anchor=(0.5, 1), pivot=(0.5, 1))


def at_top_left(size, pos):
    return rect(size, pos, anchor=(0, 1), pivot=(0, 1))


def fill_bar(name, size, y, color=AMBER):
    """A gauge: a dark track with a horizontally filled bar the code sets."""
    return node(name, [at_top(size, y), image([0.05, 0.07, 0.1, 1.0])], [
        node("Fill", [stretch(), dict(image(color), imageType=3, fillMethod=0, fillOrigin=0, fillAmount=0)]),
    ])


def target(path, component, method, arg=None):
    c = {"target": {"ref": path}, "component": component, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


# ---- skill panel ----

def tab(name, x, on, index):
    return node(name, [at_top_left((250, 52), (x, 0)), image(STEEL, raycast=True),
                       {"type": "Toggle", "isOn": on, "group": ref("Tabs"), "graphic": ref("Tabs/" + name + "/On"),
                        "onValueChanged": [call("UIPanelSkill", "SelectSkillTypeToggle", index)]}], [
        node("On", [rect((0, 6), anchor=(0, 0), anchor_max=(1, 0), pivot=(0.5, 0)), image(AMBER)]),
        node("Label", [stretch(6), text("", 24, LIGHT)]),
    ])


def active_card(i, base):
    p = base + "/Card%02d" % i

    def r(sub):
        return ref(p + "/" + sub)

    comp = {"type": "UIActiveSkill", "skillIcon": r("Icon"), "expGuage": r("Gauge/Fill"), "lvText": r("Level"),
            "expValue": r("Exp"), "skillName": r("Name"), "rechargeTime": r("Recharge"),
            "skillExplain": r("Explain"), "equipBonus": r("Bonus"), "equipText": r("EquipBtn/EquipText"),
            "releaseText": r("EquipBtn/ReleaseText"), "equipSlotIndex": r("Select/SlotBadge/Index"),
            "lockText": r("Lock/LockText"), "button": r("EquipBtn"), "selectObj": r("Select"), "lockObj": r("Lock")}
    return node("Card%02d" % i, [
        rect((ACT_W, ACT_H), (ACT_GAP + i * (ACT_W + ACT_GAP), 0), anchor=(0, 0.5), pivot=(0, 0.5)),
        image(PANEL_INNER), comp,
        {"type": "UIPlayEffect", "preset": "popIn", "duration": 0.25, "ignoreTimeScale": True},
    ], [
        node("Select", [stretch()], frame(AMBER, 3) + [
            node("SlotBadge", [at_top_left((40, 40), (8, -8)), image(AMBER)], [
                node("Index", [stretch(), text("", 22, INK)]),
            ]),
        ], active=False),
        node("Icon", [at_top((88, 88), -16), image(LIGHT, sprite="")]),
        node("Name", [at_top((246, 34), -110), text("", 24, LIGHT)]),
        node("Level", [at_top((120, 28), -146, -63), text("", 20, AMBER, LEFT)]),
        node("Exp", [at_top((110, 28), -146, 68), text("", 20, MUTED, RIGHT)]),
        fill_bar("Gauge", (246, 10), -178),
        node("Recharge", [at_top((246, 26), -194), text("", 18, MUTED)]),
        node("Explain", [at_top((246, 120), -222), text("", 17, LIGHT, TOP)]),
        node("Bonus", [at_top((246, 28), -344), text("", 20, GOLD)]),
        node("EquipBtn", [at_top((230, 48), -376), image(STEEL, raycast=True),
                          {"type": "Button", "onClick": [target(p, "UIActiveSkill", "EquipAction")]}], [
            node("EquipText", [stretch(4), text("", 22, LIGHT)]),
            node("ReleaseText", [stretch(4), text("", 22, AMBER)], active=False),
        ]),
        node("Lock", [at_top((230, 48), -376), image([0.05, 0.06, 0.08, 1.0], raycast=True)],
             frame(MUTED, 2) + [node("LockText", [stretch(4), text("", 22, MUTED)])]),
    ])


def passive_card(i):
    col, row = i % PAS_COLS, i // PAS_COLS
    p = "PassivePanel/Scroll/Viewport/Content/Card%02d" % i

    def r(sub):
        return ref(p + "/" + sub)

    comp = {"type": "UIPassiveSkill", "expGuage": r("Gauge/Fill"), "lvText": r("Level"), "expValue": r("Exp"),
            "skillName": r("Name"), "skillExplain": r("Explain"), "equipBonus": r("Bonus"), "lockObj": r("Lock")}
    return node("Card%02d" % i, [
        rect((PAS_W, PAS_H), (PAS_GAP / 2 + col * (PAS_W + PAS_GAP), -PAS_GAP - row * (PAS_H + PAS_GAP)),
             anchor=(0, 1), pivot=(0, 1)),
        image(PANEL_INNER), comp,
    ], [
        node("Name", [at_top((268, 30), -8), text("", 22, LIGHT)]),
        node("Level", [at_top((130, 26), -42, -69), text("", 18, AMBER, LEFT)]),
        node("Exp", [at_top((120, 26), -42, 74), text("", 18, MUTED, RIGHT)]),
        fill_bar("Gauge", (268, 8), -72),
        node("Explain", [at_top((268, 84), -86), text("", 16, LIGHT, TOP)]),
        node("Bonus", [at_top((268, 26), -168), text("", 18, GOLD)]),
        # A learned skill shows bright; one still locked is dimmed.
        node("Lock", [stretch(), image([0.02, 0.03, 0.05, 0.6])]),
    ])


def scroll_view(name, horizontal, content_size, cards, effect):
    """A tab panel over the area below the tabs, holding a scroll view of cards."""
    base = name + "/Scroll"
    # The content's group lines the cards up and its fitter sizes it to them, so cards hidden for
    # a short list leave no gap.
    if horizontal:
        content = [rect((content_size, 0), anchor=(0, 0), anchor_max=(0, 1), pivot=(0, 0.5)),
                   {"type": "HorizontalLayoutGroup", "paddingLeft": ACT_GAP, "paddingRight": ACT_GAP,
                    "spacing": ACT_GAP, "childAlignment": 3, "childControlWidth": False,
                    "childControlHeight": False},
                   {"type": "ContentSizeFitter", "horizontalFit": 2}]
    else:
        content = [rect((0, content_size), anchor=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1)),
                   {"type": "GridLayoutGroup", "cellSize": [PAS_W, PAS_H], "spacing": [PAS_GAP, PAS_GAP],
                    "constraint": 1, "constraintCount": PAS_COLS, "paddingLeft": PAS_GAP // 2,
                    "paddingTop": PAS_GAP, "paddingBottom": PAS_GAP},
                   {"type": "ContentSizeFitter", "verticalFit": 2}]
    return node(name, [rect((-40, -104), (0, -42), anchor=(0, 0), anchor_max=(1, 1)),
                       {"type": "UIPlayEffect", "preset": effect, "duration": 0.25, "distance": 40,
                        "ignoreTimeScale": True}], [
        node("Scroll", [stretch(), image([0, 0, 0, 0.18], raycast=True),
                        {"type": "ScrollRect", "content": ref(base + "/Viewport/Content"),
                         "viewport": ref(base + "/Viewport"), "horizontal": horizontal, "vertical": not horizontal,
                         "scrollSensitivity": 40}], [
            node("Viewport", [stretch(), {"type": "RectMask2D"}], [node("Content", content, cards)]),
        ]),
    ], active=horizontal)


def equip_slot(i):
    path = "EquipSlots/Slot%d" % i
    return node("Slot%d" % i, [rect((52, 52), (i * 60, 0), anchor=(0, 0.5), pivot=(0, 0.5)),
                               image(PANEL_INNER, raycast=True),
                               {"type": "Button", "onClick": [call("UIPanelSkill", "GoToCurrentEquipSkill", i + 1)]},
                               {"type": "UISkillShortCut", "skillIcon": ref(path + "/Icon")}],
                frame(FRAME, 2) + [node("Icon", [stretch(4), image(LIGHT, sprite="")])], active=False)


def skill():
    act_base = "ActivePanel/Scroll/Viewport/Content"
    act_width = ACT_GAP + ACTIVE_COUNT * (ACT_W + ACT_GAP)
    rows = (PASSIVE_COUNT + PAS_COLS - 1) // PAS_COLS
    pas_height = PAS_GAP + rows * (PAS_H + PAS_GAP)
    children = [
        node("Tabs", [at_top_left((512, 52), (24, -16)), {"type": "ToggleGroup"}], [
            tab("TabActive", 0, True, 0),
            tab("TabPassive", 262, False, 1),
        ]),
        node("EquipSlots", [rect((232, 56), (-20, -14), anchor=(1, 1), pivot=(1, 1))],
             [equip_slot(i) for i in range(4)]),
        scroll_view("ActivePanel", True, act_width, [active_card(i, act_base) for i in range(ACTIVE_COUNT)], "slideLeft"),
        scroll_view("PassivePanel", False, pas_height, [passive_card(i) for i in range(PASSIVE_COUNT)], "slideUp"),
    ]
    comp = {"type": "UIPanelSkill",
            "skillTogle": [ref("Tabs/TabActive"), ref("Tabs/TabPassive")],
            "skillPanel": [ref("ActivePanel"), ref("PassivePanel")],
            "skillSlot": [ref("EquipSlots/Slot%d" % i) for i in range(4)],
            "localStringList": [ref("Tabs/TabActive/Label"), ref("Tabs/TabPassive/Label")],
            "activeAniEffect": ref("ActivePanel"), "passiveAniEffect": ref("PassivePanel"),
            "activeSkillRect": ref("ActivePanel/Scroll"), "passiveSkillRect": ref("PassivePanel/Scroll")}
    return panel_frame("PanelSkill", comp, FULL_AREA, children=children, active=False)


# ---- supply boxes ----

def reward_card(i):
    p = "Rewards/Card%d" % i

    def r(sub):
        return ref(p + "/" + sub)

    comp = {"type": "UIRewardObj",
            "rewarObjList": [r("Coin"), r("Item"), r("Active"), r("Passive")],
            "anyEffect": ref(p), "unlockEff": r("UnlockMsg"), "unlockMsg": r("UnlockMsg"),
            "levelUpMsg": r("LevelUpMsg"),
            "gainCoin": r("Coin/GainCoin"),
            "itemName": r("Item/ItemName"), "itemExplain": r("Item/ItemExplain"),
            "invenSlot": r("Item/SlotHolder/InvenSlot"),
            "actSkillName": r("Active/Name"), "actSkillExp": r("Active/Explain"), "actLevel": r("Active/Level"),
            "actExp": r("Active/Exp"), "actAddExp": r("Active/AddExp"), "actSkillIcon": r("Active/Icon"),
            "actExpGuage": r("Active/Gauge/Fill"),
            "pasSkillName": r("Passive/Name"), "pasSkillExp": r("Passive/Explain"), "pasLevel": r("Passive/Level"),
            "pasExp": r("Passive/Exp"), "pasAddExp": r("Passive/AddExp"), "pasExpGuage": r("Passive/Gauge/Fill")}

    def skill_sub(name, icon):
        top = -20 if icon else -24
        body = []
        if icon:
            body.append(node("Icon", [at_top((80, 80), top), image(LIGHT, sprite="")]))
            top -= 88
        body += [
            node("Name", [at_top((260, 32), top), text("", 24, LIGHT)]),
            node("Level", [at_top((120, 26), top - 36, -65), text("", 20, AMBER, LEFT)]),
            node("Exp", [at_top((110, 26), top - 36, 70), text("", 20, MUTED, RIGHT)]),
            fill_bar("Gauge", (250, 10), top - 66),
            node("AddExp", [at_top((260, 36), top - 82), text("", 28, GOLD)]),
            node("Explain", [at_top((260, REW_H + top - 130), top - 122), text("", 15, LIGHT, TOP)]),
        ]
        return node(name, [stretch()], body, active=False)

    x = -(REW_W + REW_GAP) * 1.5 + i * (REW_W + REW_GAP)
    return node("Card%d" % i, [rect((REW_W, REW_H), (x, 0)), image(PANEL_INNER), comp,
                               {"type": "UIPlayEffect", "preset": "popIn", "duration": 0.3, "ignoreTimeScale": True}],
                frame(FRAME, 2) + [
        node("Coin", [stretch()], [
            node("CoinIcon", [at_top((110, 110), -60), image(GOLD, sprite="ui_round")]),
            node("GainCoin", [at_top((260, 56), -200), text("", 40, GOLD)]),
        ], active=False),
        node("Item", [stretch()], [
            node("SlotHolder", [at_top((120, 120), -20)], [{"name": "InvenSlot", "template": "UI/InvenSlot"}]),
            node("ItemName", [at_top((260, 32), -148), text("", 24, LIGHT)]),
            node("ItemExplain", [at_top((260, 146), -184), text("", 16, LIGHT, TOP)]),
        ], active=False),
        skill_sub("Active", True),
        skill_sub("Passive", False),
        # Above the card: a newly learned skill, or a level gained while the card counts.
        node("UnlockMsg", [rect((REW_W, 32), (0, 4), anchor=(0.5, 1), pivot=(0.5, 0)), text("", 24, GOLD),
                           {"type": "UIPlayEffect", "preset": "punch", "duration": 0.4, "ignoreTimeScale": True}],
             active=False),
        node("LevelUpMsg", [rect((REW_W, 32), (0, 4), anchor=(0.5, 1), pivot=(0.5, 0)), text("", 24, AMBER),
                            {"type": "UIPlayEffect", "preset": "pulse", "duration": 0.4, "playOnEnable": True,
                             "ignoreTimeScale": True}], active=False),
    ], active=False)


def supply_box():
    """The box: a base and a lid; the open animation lifts the lid off and hides the box."""
    return node("Box", [rect((300, 260), (0, -20)), {"type": "OpenBoxObj", "boxAni": ref("Box")},
                        {"type": "Animator", "controller": "UI/Lobby/SupplyBoxCon"}], [
        node("Glow", [rect((380, 340), (0, 0)), image([0.96, 0.64, 0.1, 0.18], sprite="ui_round")]),
        node("Base", [rect((280, 170), (0, -45)), image([0.22, 0.27, 0.2, 1.0])], frame(AMBER, 3) + [
            node("Band", [rect((280, 26), (0, 10)), image(AMBER)]),
            node("Mark", [rect((60, 60), (0, -40)), image(GOLD, sprite="ui_round")]),
        ]),
        node("Lid", [rect((300, 64), (0, 70)), image([0.3, 0.36, 0.27, 1.0])], frame(AMBER, 3)),
    ], active=False)


def open_box():
    close = [call("UIPanelOpenBox", "ReturnMainMenu")]
    children = [
        supply_box(),
        node("Rewards", [stretch()], [reward_card(i) for i in range(4)]),
        button("ReOpenBtn", (0, 0), (260, 56), True, [call("UIPanelOpenBox", "ReOpenBoxAction")]),
        node("BoxCount", [rect((160, 56), (-300, 20), anchor=(1, 0), pivot=(1, 0))], [
            node("BoxIcon", [rect((40, 40), (20, 0), anchor=(0, 0.5), pivot=(0, 0.5)), image(AMBER)]),
            node("Count", [rect((86, 56), (-4, 0), anchor=(1, 0.5), pivot=(1, 0.5)), text("", 30, LIGHT, LEFT)]),
        ]),
    ]
    # The re-open button sits at the bottom right, beside the count; it pops in when the reveal ends.
    children[2]["components"][0] = rect((260, 56), (-20, 20), anchor=(1, 0), pivot=(1, 0))
    children[2]["components"].append({"type": "UIPlayEffect", "preset": "popIn", "duration": 0.25,
                                      "ignoreTimeScale": True})
    comp = {"type": "UIPanelOpenBox", "closeBtn": ref("CloseBtn"), "reOpenBtn": ref("ReOpenBtn"),
            "openBoxObj": ref("Box"), "rewardObjList": [ref("Rewards/Card%d" % i) for i in range(4)],
            "openBoxCount": ref("BoxCount/Count"),
            "localStringList": [ref("ReOpenBtn/Label"), ref("CloseBtn/Label")],
            "aniEffList": [ref("ReOpenBtn"), ref("Rewards/Card0"), ref("Rewards/Card1"), ref("Rewards/Card2"),
                           ref("Rewards/Card3")]}
    doc = panel_frame("PanelOpenBox", comp, FULL_AREA, children=children, close_calls=close, active=False)
    return doc


def box_controller():
    return {"kind": "animatorController",
            "parameters": [{"name": "open", "type": "trigger"}],
            "defaultState": "resetAni",
            "states": [{"name": "resetAni", "clip": "UI/Lobby/SupplyBoxReset"},
                       {"name": "open", "clip": "UI/Lobby/SupplyBoxOpen"}],
            "transitions": [{"from": "resetAni", "to": "open",
                             "conditions": [{"parameter": "open", "mode": "trigger"}]}]}


def box_open_clip():
    return {"kind": "animationClip", "length": 0.9,
            "events": [{"time": 0.8, "function": "Hidden"}],
            "curves": [
                {"path": "", "scale": [[0, 1, 1, 1], [0.15, 1.08, 0.92, 1], [0.3, 1, 1, 1], [0.8, 1.1, 1.1, 1]]},
                {"path": "Lid", "position": [[0, 0, 70, 0], [0.3, 0, 74, 0], [0.6, 0, 190, 0]],
                 "scale": [[0, 1, 1, 1], [0.6, 1.1, 1.1, 1]]},
                {"path": "Glow", "scale": [[0, 0.6, 0.6, 1], [0.8, 1.3, 1.3, 1]]},
            ]}


def box_reset_clip():
    return {"kind": "animationClip", "length": 0.1,
            "curves": [{"path": "", "scale": [[0, 1, 1, 1]]},
                       {"path": "Lid", "position": [[0, 0, 70, 0]], "scale": [[0, 1, 1, 1]]},
                       {"path": "Glow", "scale": [[0, 0.6, 0.6, 1]]}]}


# Narrow enough to leave the main menu's status graph at the right uncovered.
PURCHASE_AREA = {"size": (580, 380), "pos": (0, -200)}


def purchase():
    children = [
        node("BoxIcon", [at_top((120, 96), -70), image([0.22, 0.27, 0.2, 1.0])], frame(AMBER, 3) + [
            node("Band", [rect((120, 16), (0, 8)), image(AMBER)]),
        ]),
        node("Offer", [at_top((540, 40), -184), text("", 22, LIGHT)]),
        node("Price", [at_top((540, 44), -232), text("", 30, GOLD)]),
        button("BuyBtn", (0, 0), (260, 60), True, [call("UIPanelPurchase", "AddSupplyBox")]),
    ]
    children[-1]["components"][0] = rect((260, 60), (0, 24), anchor=(0.5, 0), pivot=(0.5, 0))
    comp = {"type": "UIPanelPurchase", "aniEffect": ref("."),
            "localStringList": [ref("Offer"), ref("CloseBtn/Label"), ref("BuyBtn/Label"), ref("Price")]}
    return panel_frame("PanelPurchase", comp, PURCHASE_AREA, children=children,
                       close_calls=[call("UIPanelPurchase", "CloseAction")], active=False)


TEMPLATES = {
    "Lobby/PanelSkill": skill,
    "Lobby/PanelOpenBox": open_box,
    "Lobby/PanelPurchase": purchase,
    "Lobby/SupplyBoxCon": box_controller,
    "Lobby/SupplyBoxOpen": box_open_clip,
    "Lobby/SupplyBoxReset": box_reset_clip,
}
