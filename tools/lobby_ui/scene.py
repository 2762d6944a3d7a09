"""The lobby scene: the hangar stage with the turntable, the cameras, the lobby canvas with the
main menu, the back menu, every panel (nested from its own template, hidden) and the scene's
pop-up canvas."""
from .common import (AMBER, CENTRE, FRAME, GOLD, LEFT, LIGHT, MUTED, RIGHT, STEEL, STRIP_H, controller_call, frame,
                     image, node, placed_button, rect, stretch, text)

PREVIEW_LAYER = 15  # "Preview": the part previews, drawn only by the preview camera
MAIN_CAMERA_MASK = -1 & ~(1 << PREVIEW_LAYER) & ~(1 << 14)
PREVIEW_TEXTURE = "PartsPreviewTexture"
PREVIEWS = ["head", "body", "arms", "leg", "backpack", "sword", "weapon", "shield"]

# Main-menu buttons, top to bottom: (object name, LobbyScene method, index in localStringList).
MENU = [("AssemblyBtn", "GoToAssembly", 0), ("SkillBtn", "GoToSkillMenu", 2), ("ColorBtn", "GoToColorMenu", 3),
        ("ManagementBtn", "GoToManagementMenu", 4), ("RankingBtn", "GoToRankingMenu", 5),
        ("OpenBoxBtn", "GoToOpenBoxMenu", 6), ("ShopBtn", "PurchaseProcess", 7)]
MENU_TOP, MENU_STEP, MENU_H, MENU_W = STRIP_H + 24, 72, 60, 250

PANELS = [("uiPanelAssembly", "PanelAssembly"), ("uiPanelColor", "PanelColor"),
          ("uiPanelManagement", "PanelManagement"), ("uiPanelSkill", "PanelSkill"),
          ("uiPanelRanking", "PanelRanking"), ("uiPanelOpenBox", "PanelOpenBox"),
          ("uiPanelPurchase", "PanelPurchase"), ("uiPanelOption", "PanelOption")]


def lobby_call(method, arg=None):
    return controller_call("LobbyScene", method, arg)


def main_menu():
    children = []
    for i, (name, method, _) in enumerate(MENU):
        children.append(placed_button(name, (MENU_W, MENU_H), (24, -(MENU_TOP + i * MENU_STEP)), (0, 1), False,
                                     [lobby_call(method)]))
    # The box count and its badge sit on the supply-box button.
    box = children[5]
    # The label gives way to the count at the right.
    box["children"][1]["components"][0] = {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                           "pivot": [0.5, 0.5], "anchoredPosition": [-32, 0], "sizeDelta": [-80, -16]}
    box["children"].append(node("BoxCount", [rect((64, 40), (-10, 0), anchor=(1, 0.5), pivot=(1, 0.5)),
                                             text("0", 24, GOLD)]))
    box["children"].append(node("NewBadge", [rect((18, 18), (-6, -6), anchor=(1, 1), pivot=(1, 1)),
                                             image([0.95, 0.25, 0.2, 1.0], sprite="ui_round")], active=False))
    # Mech sets below the turntable, above its turn buttons.
    toggles = []
    for i in range(3):
        toggles.append(node(f"Set{i + 1}", [rect((72, 56), (-84 + 84 * i, 0)), image(STEEL, raycast=True),
                                            {"type": "Toggle", "group": {"ref": "LobbyCanvas/MainMenu/MechSets"},
                                             "graphic": {"ref": f"LobbyCanvas/MainMenu/MechSets/Set{i + 1}/On"},
                                             "onValueChanged": [lobby_call("CheckCustomSetToggle", i)]}], [
            node("On", [stretch(), image(AMBER)]),
            node("Edge", [stretch()], frame(FRAME, 2)),
            node("Number", [stretch(), text(str(i + 1), 28, LIGHT)]),
        ]))
    children.append(node("MechSets", [rect((252, 56), (-220, 90), anchor=(0.5, 0), pivot=(0.5, 0)),
                                      {"type": "ToggleGroup"}], toggles))
    children.append(node("MechSetLabel", [rect((252, 30), (-220, 150), anchor=(0.5, 0), pivot=(0.5, 0)),
                                          text("", 20, LIGHT)]))
    # The six-axis status graph of the mech on the turntable.
    # Axis i of the graph: 0 at the top, then clockwise; each label sits by its corner.
    W, H = 320, 300
    axis_labels = [((0.5, 1), (0, -4), CENTRE), ((1, 0.5), (-6, 66), RIGHT), ((1, 0.5), (-6, -66), RIGHT),
                   ((0.5, 0), (0, 4), CENTRE), ((0, 0.5), (6, -66), LEFT), ((0, 0.5), (6, 66), LEFT)]
    labels = [node(f"Axis{i}", [rect((140, 22), pos, anchor=anchor, pivot=anchor), text("", 15, MUTED, align)])
              for i, (anchor, pos, align) in enumerate(axis_labels)]
    children.append(node("Status", [rect((W, H), (-24, -(STRIP_H + 24)), anchor=(1, 1), pivot=(1, 1)),
                                    image([0.05, 0.07, 0.1, 0.7])], [
        node("Frame", [stretch()], frame(FRAME, 2)),
        # The full hexagon behind the mech's own shape.
        node("RaderBG", [rect((230, 230)), {"type": "RadarChart", "values": [1, 1, 1, 1, 1, 1],
                                            "color": [0.36, 0.74, 0.95, 0.12], "raycastTarget": False}]),
        node("Rader", [rect((230, 230)), {"type": "RadarChart", "color": [0.36, 0.74, 0.95, 0.75], "raycastTarget": False}]),
    ] + labels))
    children.append(placed_button("OptionBtn", (260, 56), (-24, 124), (1, 0), False, [lobby_call("ShowOptionPop")], 24))
    children.append(placed_button("BattleBtn", (260, 84), (-24, 30), (1, 0), True, [lobby_call("ShowEnterBattlePop")], 34))
    return node("MainMenu", [stretch()], children)


def back_menu():
    back = placed_button("BackBtn", (200, 56), (24, -(STRIP_H + 16)), (0, 1), False, [lobby_call("ReturnMainMenu")])
    return node("BackMenu", [stretch(), {"type": "UIPlayEffect", "preset": "slideRight", "duration": 0.2,
                                         "distance": 40, "ignoreTimeScale": True}], [back], active=False)


def lobby_canvas():
    turntable = node("RotationCanvas", [stretch(), image([0, 0, 0, 0], raycast=True),
                                        {"type": "EventTrigger", "onDrag": [lobby_call("Drag")],
                                         "onEndDrag": [lobby_call("DragEnd")]},
                                        {"type": "UIPlayEffect", "preset": "fadeIn", "duration": 0.25}])
    blank = node("BlankCanvas", [stretch(), image([0.06, 0.08, 0.11, 1.0]),
                                 {"type": "UIPlayEffect", "preset": "fadeIn", "duration": 0.25}], active=False)
    children = [turntable, blank,
                node("RotationEff", [rect((420, 6), (-220, 16), anchor=(0.5, 0), pivot=(0.5, 0)),
                                     image([0.36, 0.74, 0.95, 0.6]),
                                     {"type": "UIPlayEffect", "preset": "pulse", "duration": 0.5}]),
                {"name": "UserInfo", "template": "UI/Lobby/PanelUserInfo"},
                main_menu(), back_menu(),
                {"name": "PanelRotationControl", "template": "UI/Lobby/PanelRotationControl"}]
    for _, name in PANELS:
        children.append({"name": name, "template": "UI/Lobby/" + name, "active": False})
    return node("LobbyCanvas", [{"type": "Canvas", "renderMode": 0, "sortingOrder": 10},
                                {"type": "CanvasScaler", "uiScaleMode": 1, "referenceResolution": [1280, 720],
                                 "matchWidthOrHeight": 0.5}], children)


def controller():
    c = {"type": "LobbyScene",
         "centerPos": {"ref": "Stage/Center"}, "startPos": {"ref": "Stage/StartPos"},
         "mainMenuObj": {"ref": "LobbyCanvas/MainMenu"}, "backMenuObj": {"ref": "LobbyCanvas/BackMenu"},
         "backBtnEff": {"ref": "LobbyCanvas/BackMenu"}, "rotationBGEff": {"ref": "LobbyCanvas/RotationCanvas"},
         "blankBGEff": {"ref": "LobbyCanvas/BlankCanvas"}, "rotationCanvas": {"ref": "LobbyCanvas/RotationCanvas"},
         "blankCanvas": {"ref": "LobbyCanvas/BlankCanvas"}, "rotationEff": {"ref": "LobbyCanvas/RotationEff"},
         "customSetToggle": [{"ref": f"LobbyCanvas/MainMenu/MechSets/Set{i + 1}"} for i in range(3)],
         "openBoxCount": {"ref": "LobbyCanvas/MainMenu/OpenBoxBtn/BoxCount"},
         "newOpenBoxAlram": {"ref": "LobbyCanvas/MainMenu/OpenBoxBtn/NewBadge"},
         "statusRader": {"ref": "LobbyCanvas/MainMenu/Status/Rader"},
         "partsRenderTransform": [{"ref": "PartsPreview/" + p} for p in PREVIEWS],
         "partsRenderCamera": {"ref": "PartsPreview/PreviewCamera"},
         "uiPopUpManager": {"ref": "PopUpCanvas"},
         "uiPanelUserInfo": {"ref": "LobbyCanvas/UserInfo"},
         "uiPanelRotationControl": {"ref": "LobbyCanvas/PanelRotationControl"}}
    for field, name in PANELS:
        c[field] = {"ref": "LobbyCanvas/" + name}
    labels = {i: "LobbyCanvas/MainMenu/" + name + "/Label" for name, _, i in MENU}
    labels[1] = "LobbyCanvas/MainMenu/BattleBtn/Label"
    labels[8] = "LobbyCanvas/BackMenu/BackBtn/Label"
    labels[9] = "LobbyCanvas/MainMenu/OptionBtn/Label"
    c["localStringList"] = [{"ref": labels[i]} for i in range(10)]
    c["mechSetLabel"] = {"ref": "LobbyCanvas/MainMenu/MechSetLabel"}
    c["statusLabels"] = [{"ref": f"LobbyCanvas/MainMenu/Status/Axis{i}"} for i in range(6)]
    return node("SceneController", [c]) | {"tag": "Scene"}


def stage():
    """The hangar floor and the turntable the mechs stand on; the display units are placed at
    StartPos."""
    def mesh(name, m, pos, scale, mat, shadows=False):
        return {"name": name, "position": pos, "scale": scale,
                "components": [{"type": "MeshFilter", "mesh": m},
                               {"type": "MeshRenderer", "materials": [mat], "castShadows": shadows}]}
    return {"name": "Stage", "children": [
        {"name": "Sun", "rotation": [50, 30, 0],
         "components": [{"type": "Light", "color": [1.0, 0.96, 0.9, 1.0], "intensity": 1.1, "shadows": 2, "lightType": 1}]},
        {"name": "RimLight", "position": [-2.4, 3.8, 2.6],
         "components": [{"type": "Light", "color": [0.35, 0.75, 1.0, 1], "intensity": 2.0, "range": 10}]},
        mesh("Floor", "Plane", [0, -0.2, 0], [8, 1, 8], "Title/FloorMat"),
        mesh("Turntable", "Cylinder", [0, -0.1, 0], [4.2, 0.1, 4.2], "Title/StageMat", True),
        mesh("Ring", "Cylinder", [0, -0.14, 0], [4.5, 0.06, 4.5], "Title/RingMat"),
        {"name": "Center", "position": [0, 0, 0]},
        {"name": "StartPos", "position": [0, 0, 0], "rotation": [0, 180, 0]},
    ]}


def parts_preview():
    """The part previews: one anchor per kind in front of their own camera, which draws only the
    preview layer into a texture with a transparent background (shown by the item views)."""
    anchors = [{"name": p, "layer": PREVIEW_LAYER, "position": [0, 0, 0],
                "components": [{"type": "AutoRotationObject"}]} for p in PREVIEWS]
    cam = {"name": "PreviewCamera", "position": [0, 0.1, -2.2],
           "components": [{"type": "Camera", "fieldOfView": 30, "clearFlags": 2, "backgroundColor": [0, 0, 0, 0],
                           "cullingMask": 1 << PREVIEW_LAYER, "depth": -1, "targetTexture": PREVIEW_TEXTURE,
                           "targetTextureWidth": 512, "targetTextureHeight": 512}]}
    return {"name": "PartsPreview", "position": [0, -50, 0], "children": anchors + [cam]}


def lobby_scene():
    # The mech stands left of the middle (about x 420 of 1280): clear of the menu column in the
    # main menu and of the panels beside the turntable in the sub-menus.
    cam = {"name": "Main Camera", "tag": "MainCamera", "position": [1.9, 2.0, -8.5], "rotation": [5, 0, 0],
           "components": [{"type": "Camera", "fieldOfView": 40, "clearFlags": 1,
                           "backgroundColor": [0.12, 0.16, 0.22, 1], "farClipPlane": 200,
                           "cullingMask": MAIN_CAMERA_MASK},
                          {"type": "AudioListener"}]}
    return {"kind": "scene", "objects": [controller(), cam, stage(), parts_preview(), lobby_canvas(),
                                         {"name": "PopUpCanvas", "template": "UI/PopUpCanvas"}]}


SCENES = {"LobbyScene": lobby_scene}
