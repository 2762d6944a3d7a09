"""The hangar panels: assembly (with its parameter view), colour, management and the turntable's
rotation control."""
from .common import BESIDE_TURNTABLE, FULL_AREA, node, panel_frame, rect, stretch


def param_info():
    return {"kind": "template", "root": node("ParamInfo", [rect((360, 420), (-20, -70), anchor=(1, 1), pivot=(1, 1)),
                                                           {"type": "UIParamInfo"}])}


def assembly():
    return panel_frame("PanelAssembly", {"type": "UIPanelAssembly", "uiParamInfo": {"ref": "ParamInfo"}},
                       BESIDE_TURNTABLE, title_index_label=True,
                       children=[{"name": "ParamInfo", "template": "UI/Lobby/ParamInfo"}])


def color():
    return panel_frame("PanelColor", {"type": "UIPanelColor"}, BESIDE_TURNTABLE, title_index_label=True)


def management():
    return panel_frame("PanelManagement", {"type": "UIPanelManagement"}, FULL_AREA, title_index_label=True)


def rotation_control():
    return {"kind": "template", "root": node("PanelRotationControl", [
        rect((320, 60), (-260, 96), anchor=(0.5, 0), pivot=(0.5, 0)), {"type": "UIPanelRotationControl"}])}


TEMPLATES = {
    "Lobby/ParamInfo": param_info,
    "Lobby/PanelAssembly": assembly,
    "Lobby/PanelColor": color,
    "Lobby/PanelManagement": management,
    "Lobby/PanelRotationControl": rotation_control,
}
