"""The skill panel, the supply-box panel and the shop."""
from .common import FULL_AREA, call, panel_frame


def skill():
    return panel_frame("PanelSkill", {"type": "UIPanelSkill"}, FULL_AREA, title_index_label=True)


def open_box():
    # The lobby's back menu stays hidden here: the panel has its own way back.
    return panel_frame("PanelOpenBox", {"type": "UIPanelOpenBox"}, FULL_AREA, title_index_label=True,
                       close_calls=[{"target": {"ref": "."}, "component": "UIPanelOpenBox", "method": "ReturnMainMenu"}])


def purchase():
    return panel_frame("PanelPurchase", {"type": "UIPanelPurchase"}, FULL_AREA, title_index_label=True,
                       close_calls=[call("UIPanelPurchase", "CloseAction")])


TEMPLATES = {
    "Lobby/PanelSkill": skill,
    "Lobby/PanelOpenBox": open_box,
    "Lobby/PanelPurchase": purchase,
}
