"""The title (brand) scene with its canvas and logo animation, and the exit scene."""
from .common import (AMBER, controller_call, placed_button, FRAME, LEFT, LIGHT, MUTED, RIGHT, STEEL, button, frame, image, node, rect, stretch,
                     text)

# Logo animation key frames, seconds: the logo sound, touches freed with the music, start group.
KESTRIX_AT, FREE_AT, SHOW_START_AT, INTRO_LENGTH = 0.3, 1.4, 2.0, 2.2


def scene_call(method, arg=None):
    return controller_call("BrandScene", method, arg)


def logo():
    top = (0.5, 1)
    return node("Logo", [rect((1100, 210), (0, -84), anchor=top, pivot=top),
                         {"type": "Animator", "controller": "Title/TitleIntroCon"},
                         {"type": "BrandSceneControl", "_brandScene": {"ref": "SceneController"}}], [
        node("Title", [rect((1100, 140), (0, 0), anchor=top, pivot=top), text("STEEL RANK", 108, [0.95, 0.96, 0.98, 1])]),
        node("Rule", [rect((560, 3), (0, -146), anchor=top, pivot=top), image([0.3, 0.8, 1.0, 0.9])]),
        node("Subtitle", [rect((900, 40), (0, -156), anchor=top, pivot=top), text("MECH COMBAT RANKING", 24, [0.56, 0.86, 1, 1])]),
    ])


def start_group():
    bottom = (0.5, 0)
    lang_path = "TitleCanvas/StartObj/Language/Dropdown"
    return node("StartObj", [stretch()], [
        placed_button("StartBtn", (340, 76), (0, 168), bottom, True, [scene_call("EnterLobbyScene")], 34),
        placed_button("MoreGamesBtn", (230, 54), (-250, 92), bottom, False, [scene_call("ToMoreGames")], 22),
        placed_button("CloudBtn", (230, 54), (0, 92), bottom, False, [scene_call("ToCloudData")], 22),
        placed_button("QuitBtn", (230, 54), (250, 92), bottom, False, [scene_call("QuitGame")], 22),
        node("Language", [rect((420, 48), (-24, -24), anchor=(1, 1), pivot=(1, 1))], [
            node("Label", [rect((180, 48), (0, 0), anchor=(0, 0.5), pivot=(0, 0.5)), text("", 22, LIGHT, RIGHT)]),
            node("Dropdown", [rect((220, 48), (0, 0), anchor=(1, 0.5), pivot=(1, 0.5)), image(STEEL, raycast=True),
                              {"type": "Dropdown", "options": ["한국어", "English", "日本語", "中文"], "itemHeight": 44,
                               "captionText": {"ref": lang_path + "/Caption"},
                               "onValueChanged": [scene_call("SelectLocalString", {"ref": lang_path})]}], [
                node("Edge", [stretch()], frame(FRAME, 2)),
                node("Caption", [stretch(8), text("", 22, LIGHT)]),
            ]),
        ]),
    ], active=False)


def title_canvas():
    return node("TitleCanvas", [{"type": "Canvas", "renderMode": 0, "sortingOrder": 0},
                                {"type": "CanvasScaler", "uiScaleMode": 1, "referenceResolution": [1280, 720],
                                 "matchWidthOrHeight": 0.5}], [
        node("BottomShade", [rect((0, 190), anchor=(0, 0), anchor_max=(1, 0), pivot=(0.5, 0)),
                             image([0.0, 0.02, 0.05, 0.55])]),
        logo(),
        start_group(),
        node("WarningMsg", [rect((900, 30), (0, 22), anchor=(0.5, 0), pivot=(0.5, 0)), text("", 17, MUTED)]),
        node("VerText", [rect((150, 30), (-24, 22), anchor=(1, 0), pivot=(1, 0)), text("", 17, MUTED, RIGHT)]),
        # Catches every touch until the logo animation frees it.
        node("BlockImage", [stretch(), image([0, 0, 0, 0], raycast=True)]),
    ])


def brand_scene():
    c = {"type": "BrandScene", "uiPopUpManager": {"ref": "PopUpCanvas"},
         "warningMsg": {"ref": "TitleCanvas/WarningMsg"}, "verText": {"ref": "TitleCanvas/VerText"},
         "blockImage": {"ref": "TitleCanvas/BlockImage"}, "startObj": {"ref": "TitleCanvas/StartObj"},
         "localControl": {"ref": "TitleCanvas/StartObj/Language/Dropdown"},
         "localStringList": [{"ref": "TitleCanvas/StartObj/" + p} for p in
                             ("StartBtn/Label", "MoreGamesBtn/Label", "CloudBtn/Label", "QuitBtn/Label", "Language/Label")]}
    cam = {"name": "Main Camera", "tag": "MainCamera", "position": [1.6, 2.3, -8.6], "rotation": [-1.5, -10.5, 0],
           "components": [{"type": "Camera", "fieldOfView": 40, "clearFlags": 1,
                           "backgroundColor": [0.16, 0.22, 0.32, 1], "farClipPlane": 200},
                          {"type": "AudioListener"}]}
    return {"kind": "scene", "objects": [
        {"name": "Global", "components": [{"type": "Global"}, {"type": "SceneManager", "m_fadeTime": 0.4}]},
        {"name": "SceneController", "tag": "Scene", "components": [c]},
        cam,
        {"name": "TitleStage", "template": "Prefabs/TitleStage"},
        title_canvas(),
        {"name": "PopUpCanvas", "template": "UI/PopUpCanvas"},
    ]}


def exit_scene():
    centre = (0.5, 0.5)
    canvas = node("ExitCanvas", [{"type": "Canvas", "renderMode": 0},
                                 {"type": "CanvasScaler", "uiScaleMode": 1, "referenceResolution": [1280, 720],
                                  "matchWidthOrHeight": 0.5}], [
        node("Farewell", [rect((1000, 260), (0, 0), anchor=centre, pivot=centre),
                          {"type": "Animator", "controller": "Title/ExitShowCon"}], [
            node("Title", [rect((1000, 140), (0, 50)), text("STEEL RANK", 96, [0.95, 0.96, 0.98, 1])]),
            node("Rule", [rect((520, 3), (0, -28)), image([0.3, 0.8, 1.0, 0.9])]),
            node("Thanks", [rect((900, 44), (0, -70)), text("", 26, AMBER)]),
        ]),
    ])
    return {"kind": "scene", "objects": [
        {"name": "SceneController", "tag": "Scene",
         "components": [{"type": "ExitScene", "exitObjAni": {"ref": "ExitCanvas/Farewell"},
                         "farewellText": {"ref": "ExitCanvas/Farewell/Thanks"}}]},
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10],
         "components": [{"type": "Camera", "fieldOfView": 60, "clearFlags": 2, "backgroundColor": [0.05, 0.07, 0.1, 1]},
                        {"type": "AudioListener"}]},
        canvas,
    ]}


def intro_clip():
    ev = lambda t, f: {"time": t, "function": f}
    return {"kind": "animationClip", "length": INTRO_LENGTH, "loop": False,
            "events": [ev(KESTRIX_AT, "KestrixSound"), ev(FREE_AT, "FreeRaycast"), ev(SHOW_START_AT, "ShowStartObj")],
            "curves": [{"path": "", "scale": [[0, 0.82, 0.82, 1], [1.2, 1.0, 1.0, 1], [INTRO_LENGTH, 1.0, 1.0, 1]]}]}


def intro_controller():
    return {"kind": "animatorController", "defaultState": "Intro",
            "states": [{"name": "Intro", "clip": "Title/TitleIntro"}]}


def exit_clips():
    return {"kind": "animationClip", "length": 0.6, "loop": False,
            "curves": [{"path": "", "scale": [[0, 0.7, 0.7, 1], [0.6, 1, 1, 1]]}]}


def exit_hidden():
    return {"kind": "animationClip", "length": 1.0, "loop": True,
            "curves": [{"path": "", "scale": [[0, 0.001, 0.001, 1]]}]}


def exit_controller():
    return {"kind": "animatorController", "defaultState": "Hidden",
            "parameters": [{"name": "show", "type": "bool", "default": False}],
            "states": [{"name": "Hidden", "clip": "Title/ExitHidden"}, {"name": "Show", "clip": "Title/ExitShow"}],
            "transitions": [{"from": "Hidden", "to": "Show", "conditions": [{"parameter": "show", "mode": "true"}]}]}


SCENES = {"BrandScene": brand_scene, "ExitScene": exit_scene}
RESOURCES = {"Title/TitleIntro": intro_clip, "Title/TitleIntroCon": intro_controller,
             "Title/ExitShow": exit_clips, "Title/ExitHidden": exit_hidden, "Title/ExitShowCon": exit_controller}
