#!/usr/bin/env python3
"""Writes the ranking menu's templates under resources/UI/Lobby/: the ranking panel with its list
view (world ranking in a recycling list of 65-point rows, country ranking, the rank-1 row) and its
detail view (the opened player's parameters and skills, back and friendly-battle buttons), the
ranking row they share (RankInfoRow), a skill row of the detail (SkillSimpleInfo) and the lobby's
user strip (PanelUserInfo). The look is the pop-ups' (tools/gen_pop_ups.py); the layout is for a
1280x720 screen and keeps the top strip (user info) and the bottom-left corner (the lobby's back
menu) free. Every label is looked up at run time.

    python3 tools/gen_ranking_ui.py           # write the templates
    python3 tools/gen_ranking_ui.py --check   # fail if the committed templates are out of date
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_pop_ups as pu  # noqa: E402

LEFT, CENTRE, RIGHT = 3, 4, 5
FLAG_ATLAS = "AtlasSprite/nationFlag"
BOX = [0.07, 0.1, 0.14, 0.9]
ROW = [0.13, 0.17, 0.23, 0.95]
ROW_HI = [0.2, 0.16, 0.07, 0.95]
DARK = [0.04, 0.06, 0.09, 1.0]
ROW_H = 65
COUNTRY_ROWS = 10
COUNTRY_ROW_H = 46
ACTIVE_ROWS = 4
PASSIVE_ROWS = 17  # one per passive skill
SKILL_ROW_H = 58


def at(size, pos):
    """A rectangle placed by its lower-left corner on the 1280x720 screen."""
    return pu.rect(size, pos, anchor=(0, 0), pivot=(0, 0))


def top_left(size, pos):
    """A rectangle placed by its upper-left corner inside its parent, pos = (x, -y)."""
    return pu.rect(size, pos, anchor=(0, 1), pivot=(0, 1))


def box(name, size, pos, children, active=None):
    return pu.node(name, [at(size, pos), pu.image(BOX)], [pu.node("Frame", [pu.stretch()], pu.frame(pu.FRAME, 2))] + children,
                   active=active)


def title(name, width, y=-10):
    return pu.node(name, [top_left((width - 24, 36), (12, y)), pu.text("", 26, pu.AMBER, LEFT)])


def slot(name, height, y, children, active=None):
    """A row's place in a scroll view's content: full width, `y` from the top."""
    return pu.node(name, [pu.rect((-16, height), (8, y), anchor=(0, 1), anchor_max=(1, 1), pivot=(0, 1))], children,
                   active=active)


def rank_row(name, size, name_font, point_font, tap, highlight=False):
    """A ranking row (a template root, stretched over its place): the flag, "rank. name" on top
    and the points below it, or both on one line in a short row."""
    w, h = size
    comps = [pu.stretch(), pu.image(ROW_HI if highlight else ROW, raycast=tap),
             {"type": "UIRankInfo", "nationFlag": {"ref": "Flag"}, "nickNameLabel": {"ref": "Name"},
              "pointLabel": {"ref": "Point"}}]
    if tap:
        comps.append({"type": "Button", "onClick": [pu.call("UIRankInfo", "SelectRankUserInfo")]})
    flag = pu.node("Flag", [pu.rect((42, 28), (12, 0), anchor=(0, 0.5), pivot=(0, 0.5)),
                            {"type": "Image", "atlas": FLAG_ATLAS, "sprite": "", "raycastTarget": False}])
    if h >= 60:
        # Two lines right of the flag, from x 64 to 12 short of the right edge.
        name_h = round(h * 0.55)
        name_rect = pu.rect((-76, name_h), (64, -2), anchor=(0, 1), anchor_max=(1, 1), pivot=(0, 1))
        point_rect = pu.rect((-76, h - name_h - 4), (64, 2), anchor=(0, 0), anchor_max=(1, 0), pivot=(0, 0))
        point_align = LEFT
    else:
        name_rect = pu.rect((w - 170, h), (64, 0), anchor=(0, 0.5), pivot=(0, 0.5))
        point_rect = pu.rect((96, h), (-10, 0), anchor=(1, 0.5), pivot=(1, 0.5))
        point_align = RIGHT
    children = [flag,
                pu.node("Name", [name_rect, pu.text("", name_font, pu.LIGHT, LEFT)]),
                pu.node("Point", [point_rect, pu.text("", point_font, pu.GOLD, point_align)])]
    return pu.node(name, comps, children)


def rank_info_row():
    row = rank_row("RankInfoRow", (420, ROW_H), 22, 18, True)
    row["components"][0] = pu.rect((420, ROW_H))
    return {"kind": "template", "root": row}


def rank_country_row():
    return {"kind": "template", "root": rank_row("RankCountryRow", (320, COUNTRY_ROW_H - 4), 20, 18, False)}


def rank_featured_row():
    return {"kind": "template", "root": rank_row("RankFeaturedRow", (400, ROW_H), 24, 20, False, highlight=True)}


def nested(name, template, active=None):
    n = {"name": name, "template": template}
    if active is not None:
        n["active"] = active
    return n


def skill_simple_info():
    """A skill of the detail: icon (active) or mark (passive), name, level and experience, gauge."""
    return {"kind": "template", "root": pu.node("SkillSimpleInfo", [pu.stretch(), pu.image(ROW),
                          {"type": "UISkillSimpleInfo", "skillIcon": [{"ref": "Icon"}, {"ref": "PassiveMark"}],
                           "expGauge": {"ref": "Gauge/Fill"}, "skillName": {"ref": "Name"}, "expValue": {"ref": "Exp"}}], [
        pu.node("Icon", [pu.rect((44, 44), (8, 0), anchor=(0, 0.5), pivot=(0, 0.5)), pu.image(pu.LIGHT, sprite="skill_shot")]),
        pu.node("PassiveMark", [pu.rect((44, 44), (8, 0), anchor=(0, 0.5), pivot=(0, 0.5)), pu.image(pu.FRAME, sprite="ui_round")],
                active=False),
        pu.node("Name", [pu.rect((190, 28), (62, -2), anchor=(0, 1), pivot=(0, 1)), pu.text("", 18, pu.LIGHT, LEFT)]),
        pu.node("Exp", [pu.rect((120, 28), (-8, -2), anchor=(1, 1), pivot=(1, 1)), pu.text("", 16, pu.MUTED, RIGHT)]),
        pu.node("Gauge", [pu.rect((-72, 8), (62, 8), anchor=(0, 0), anchor_max=(1, 0), pivot=(0, 0)), pu.image(DARK)], [
            pu.node("Fill", [pu.stretch(), {"type": "Image", "atlas": pu.ATLAS, "sprite": "ui_white", "color": pu.AMBER,
                                            "raycastTarget": False, "imageType": 3, "fillMethod": 0, "fillAmount": 0}]),
        ]),
    ])}


def scroll(path, size, pos, rows, row_h, content_children=None, recycle=None):
    """A vertical scroll view clipped to its rectangle; `rows` go into its content. `path` is the
    view's path from the template root."""
    name = path.split("/")[-1]
    content_h = max(len(rows) * row_h + 8, 1)
    comps = [top_left(size, pos), pu.image([0, 0, 0, 0.25], raycast=True), {"type": "RectMask2D"},
             {"type": "ScrollRect", "content": {"ref": path + "/Content"}, "horizontal": False, "vertical": True}]
    if recycle:
        comps.append(recycle)
    content = pu.node("Content", [pu.rect((0, content_h), (0, 0), anchor=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1))],
                      rows + (content_children or []))
    return pu.node(name, comps, [content])


def rank_list():
    cw, ch = 360, 520
    # The rows start hidden; the ranking shows as many as it has countries.
    country_rows = [slot(f"Country{i}", COUNTRY_ROW_H - 4, -4 - i * COUNTRY_ROW_H,
                         [nested("Row", "UI/Lobby/RankCountryRow", active=False)]) for i in range(COUNTRY_ROWS)]
    country = box("CountryBox", (cw, ch), (20, 110), [
        title("CountryTitle", cw),
        scroll("RankList/CountryBox/CountryScroll", (cw - 24, ch - 64), (12, -52), country_rows, COUNTRY_ROW_H),
    ])
    ww, wh = 450, 520
    recycle = {"type": "RecycleListView", "cellSize": ROW_H, "spacing": 0, "padding": 4}
    world = box("WorldBox", (ww, wh), (810, 110), [
        title("WorldTitle", ww),
        pu.node("MyRankCaption", [top_left((120, 30), (14, -52)), pu.text("", 20, pu.MUTED, LEFT)]),
        pu.node("MyRank", [top_left((90, 30), (136, -52)), pu.text("", 22, pu.LIGHT, LEFT)]),
        pu.node("MyPointCaption", [top_left((120, 30), (232, -52)), pu.text("", 20, pu.MUTED, LEFT)]),
        pu.node("MyPoint", [top_left((90, 30), (352, -52)), pu.text("", 22, pu.GOLD, LEFT)]),
        scroll("RankList/WorldBox/Scroller", (ww - 24, wh - 104), (12, -92), [], ROW_H, recycle=recycle),
    ])
    comp = {"type": "UIPanelRankList", "myRank": {"ref": "RankList/WorldBox/MyRank"},
            "myPoint": {"ref": "RankList/WorldBox/MyPoint"},
            "countryScrollRect": {"ref": "RankList/CountryBox/CountryScroll"},
            "scroller": {"ref": "RankList/WorldBox/Scroller"}, "rowTemplate": {"ref": "RowTemplate"},
            "uiPanelRanking": {"ref": "."}, "aniEffect": {"ref": "RankList"},
            "worldTitle": {"ref": "RankList/WorldBox/WorldTitle"},
            "countryTitle": {"ref": "RankList/CountryBox/CountryTitle"},
            "myRankCaption": {"ref": "RankList/WorldBox/MyRankCaption"},
            "myPointCaption": {"ref": "RankList/WorldBox/MyPointCaption"}}
    return pu.node("RankList", [pu.stretch(), comp, {"type": "UIPlayEffect", "preset": "fadeIn", "duration": 0.2,
                                                     "ignoreTimeScale": True}], [country, world])


def rank_detail():
    pw, ph = 400, 520
    params = box("ParamBox", (pw, ph), (20, 110), [pu.node("ParamInfo", [pu.stretch(8)])])
    sw, sh = 450, 520
    active_rows = [slot(f"Active{i}", SKILL_ROW_H - 4, -4 - i * SKILL_ROW_H,
                        [nested("Row", "UI/Lobby/SkillSimpleInfo", active=False)]) for i in range(ACTIVE_ROWS)]
    passive_rows = [slot(f"Passive{i}", SKILL_ROW_H - 4, -4 - i * SKILL_ROW_H,
                         [nested("Row", "UI/Lobby/SkillSimpleInfo", active=False)]) for i in range(PASSIVE_ROWS)]
    skills = box("SkillBox", (sw, sh), (810, 110), [
        title("ActiveTitle", sw),
        scroll("RankDetail/SkillBox/ActiveSkillRect", (sw - 24, ACTIVE_ROWS * SKILL_ROW_H + 8), (12, -50), active_rows, SKILL_ROW_H),
        title("PassiveTitle", sw, y=-50 - ACTIVE_ROWS * SKILL_ROW_H - 18),
        scroll("RankDetail/SkillBox/PassiveSkillRect", (sw - 24, sh - (50 + ACTIVE_ROWS * SKILL_ROW_H + 18 + 40) - 12),
               (12, -(50 + ACTIVE_ROWS * SKILL_ROW_H + 18 + 40)), passive_rows, SKILL_ROW_H),
    ])
    buttons = pu.node("Buttons", [at((450, 70), (810, 24))], [
        pu.node("BackBtn", [pu.rect((200, 62), (0, 0), anchor=(0, 0.5), pivot=(0, 0.5)), pu.image(pu.STEEL, raycast=True),
                            {"type": "Button", "onClick": [{"target": {"ref": "."}, "component": "UIPanelRanking",
                                                            "method": "BackToList"}]}],
                [pu.node("Label", [pu.stretch(8), pu.text("", 24, pu.LIGHT)])]),
        pu.node("FriendlyBtn", [pu.rect((230, 62), (0, 0), anchor=(1, 0.5), pivot=(1, 0.5)), pu.image(pu.AMBER, raycast=True),
                                {"type": "Button", "onClick": [{"target": {"ref": "."}, "component": "UIPanelRanking",
                                                                "method": "EnterFriendlyBattle"}]}],
                [pu.node("Label", [pu.stretch(8), pu.text("", 24, pu.INK)])]),
    ])
    comp = {"type": "UIPanelRankDetail", "uiPanelRanking": {"ref": "."},
            "activeSkillRect": {"ref": "RankDetail/SkillBox/ActiveSkillRect"},
            "passiveSkillRect": {"ref": "RankDetail/SkillBox/PassiveSkillRect"}, "aniEffect": {"ref": "RankDetail"},
            "activeTitle": {"ref": "RankDetail/SkillBox/ActiveTitle"},
            "passiveTitle": {"ref": "RankDetail/SkillBox/PassiveTitle"}}
    return pu.node("RankDetail", [pu.stretch(), comp, {"type": "UIPlayEffect", "preset": "fadeIn", "duration": 0.2,
                                                       "ignoreTimeScale": True}], [params, skills, buttons], active=False)


def featured_row(name, active):
    """The rank-1 player's row (list view) or the opened player's (detail view), under the turntable."""
    return pu.node(name, [at((400, ROW_H), (440, 24))], [
        nested("Row", "UI/Lobby/RankFeaturedRow"),
        pu.node("Frame", [pu.stretch()], pu.frame(pu.AMBER, 2)),
    ], active=active)


def panel_ranking():
    comp = {"type": "UIPanelRanking", "uiPanelRankList": {"ref": "RankList"}, "uiPanelRankDetail": {"ref": "RankDetail"},
            "winnerRankUserInfo": {"ref": "WinnerRow/Row"}, "enemyRankUserInfo": {"ref": "EnemyRow/Row"},
            "localStringList": [{"ref": "RankDetail/Buttons/BackBtn/Label"},
                                {"ref": "RankDetail/Buttons/FriendlyBtn/Label"}]}
    root = pu.node("PanelRanking", [pu.stretch(), comp], [
        rank_list(),
        rank_detail(),
        featured_row("WinnerRow", True),
        featured_row("EnemyRow", False),
        {"name": "RowTemplate", "template": "UI/Lobby/RankInfoRow", "active": False},
    ])
    return {"kind": "template", "root": root}


TEMPLATES = {
    "Lobby/RankInfoRow": rank_info_row,
    "Lobby/RankCountryRow": rank_country_row,
    "Lobby/RankFeaturedRow": rank_featured_row,
    "Lobby/SkillSimpleInfo": skill_simple_info,
    "Lobby/PanelRanking": panel_ranking,
}


if __name__ == "__main__":
    os.makedirs(os.path.join(pu.OUT, "Lobby"), exist_ok=True)
    sys.exit(pu.write_templates(TEMPLATES))
