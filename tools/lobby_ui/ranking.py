"""The ranking panel with its rank list, and the user strip along the top of the lobby."""
from .common import BESIDE_TURNTABLE, STRIP_H, node, panel_frame, rect, stretch


def rank_list():
    return {"kind": "template", "root": node("PanelRankList", [stretch(), {"type": "UIPanelRankList"}])}


def ranking():
    return panel_frame("PanelRanking", {"type": "UIPanelRanking", "uiPanelRankList": {"ref": "RankList"}},
                       BESIDE_TURNTABLE, title_index_label=True,
                       children=[{"name": "RankList", "template": "UI/Lobby/PanelRankList"}])


def user_info():
    return {"kind": "template", "root": node("PanelUserInfo", [
        rect((0, STRIP_H), (0, 0), anchor=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1)), {"type": "UIPanelUserInfo"}])}


TEMPLATES = {
    "Lobby/PanelRankList": rank_list,
    "Lobby/PanelRanking": ranking,
    "Lobby/PanelUserInfo": user_info,
}
