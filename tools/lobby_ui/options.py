"""The options panel: music and effect volumes, the language, the cloud save, the way back to the
title and the version."""
from .common import (AMBER, FRAME, LEFT, LIGHT, MUTED, PANEL, PANEL_INNER, STEEL, button, call, frame, image, node,
                     rect, stretch, text)

W, H = 1040, 560
LANGUAGES = ["한국어", "English", "日本語", "中文"]


def slider(name, y, index):
    """A labelled 0..1 slider whose changes call SoundVolumeControl(index)."""
    path = "Panel/" + name + "/Slider"
    return node(name, [rect((W - 120, 56), (0, y), anchor=(0.5, 1), pivot=(0.5, 1))], [
        node("Label", [rect((220, 56), (0, 0), anchor=(0, 0.5), pivot=(0, 0.5)), text("", 26, LIGHT, LEFT)]),
        node("Slider", [rect((620, 24), (-10, 0), anchor=(1, 0.5), pivot=(1, 0.5)), image(STEEL, raycast=True),
                        {"type": "Slider", "minValue": 0, "maxValue": 1,
                         "fillRect": {"ref": path + "/Fill"}, "handleRect": {"ref": path + "/Handle"},
                         "onValueChanged": [call("UIPanelOption", "SoundVolumeControl", index)]}], [
            node("Fill", [rect((0, 0), anchor=(0, 0), anchor_max=(1, 1)), image(AMBER)]),
            node("Handle", [rect((28, 44)), image([0.9, 0.94, 1.0, 1.0])]),
        ]),
    ])


def options():
    lang_path = "Panel/Language/Dropdown"
    body = [
        node("Inner", [stretch(10), image(PANEL_INNER)]),
        node("Frame", [stretch()], frame(FRAME)),
        node("TopBar", [rect((W - 120, 6), (0, -3), anchor=(0.5, 1), pivot=(0.5, 1)), image(AMBER)]),
        node("Title", [rect((W - 80, 50), (0, -24), anchor=(0.5, 1), pivot=(0.5, 1)), text("", 32, AMBER)]),
        slider("Music", -96, 0),
        slider("Effects", -166, 1),
        node("Language", [rect((W - 120, 56), (0, -236), anchor=(0.5, 1), pivot=(0.5, 1))], [
            node("Label", [rect((220, 56), (0, 0), anchor=(0, 0.5), pivot=(0, 0.5)), text("", 26, LIGHT, LEFT)]),
            node("Dropdown", [rect((320, 52), (-10, 0), anchor=(1, 0.5), pivot=(1, 0.5)), image(STEEL, raycast=True),
                              {"type": "Dropdown", "options": LANGUAGES, "itemHeight": 48,
                               "captionText": {"ref": lang_path + "/Caption"},
                               "onValueChanged": [{"target": {"ref": "."}, "component": "UIPanelOption",
                                                   "method": "SelectLocalString", "arg": {"ref": lang_path}}]}], [
                node("Edge", [stretch()], frame(FRAME, 2)),
                node("Caption", [stretch(10), text("", 26, LIGHT)]),
            ]),
        ]),
        node("CloudExplain", [rect((W - 80, 70), (0, -316), anchor=(0.5, 1), pivot=(0.5, 1)), text("", 18, MUTED)]),
        button("CloudSaveBtn", (-300, -H / 2 + 92), (270, 64), True, [call("UIPanelOption", "CloudSaveProcess")]),
        button("TitleBtn", (0, -H / 2 + 92), (270, 64), False, [call("UIPanelOption", "GoToTitleScene")]),
        button("CloseBtn", (300, -H / 2 + 92), (270, 64), False, [call("UIPanelOption", "CloseAction")]),
        node("Ver", [rect((300, 30), (24, 10), anchor=(0, 0), pivot=(0, 0)), text("", 18, MUTED, LEFT)]),
    ]
    for b in body:
        if b["name"] in ("CloudSaveBtn", "TitleBtn", "CloseBtn"):
            b["children"][1]["components"][1]["fontSize"] = 24
    comp = {"type": "UIPanelOption", "ver": {"ref": "Panel/Ver"},
            "bgmVolume": {"ref": "Panel/Music/Slider"}, "seVolume": {"ref": "Panel/Effects/Slider"},
            "localControl": {"ref": lang_path},
            "localStringList": [{"ref": "Panel/Language/Label"}, {"ref": "Panel/CloudExplain"},
                                {"ref": "Panel/CloudSaveBtn/Label"}, {"ref": "Panel/TitleBtn/Label"},
                                {"ref": "Panel/CloseBtn/Label"}],
            "volumeLabels": [{"ref": "Panel/Music/Label"}, {"ref": "Panel/Effects/Label"}],
            "titleText": {"ref": "Panel/Title"}}
    return {"kind": "template", "root": node("PanelOption", [stretch(), image([0.0, 0.02, 0.05, 0.72], raycast=True), comp], [
        node("Panel", [rect((W, H)), image(PANEL, raycast=True),
                       {"type": "UIPlayEffect", "preset": "popIn", "duration": 0.18, "ignoreTimeScale": True}], body),
    ])}


TEMPLATES = {"Lobby/PanelOption": options}
