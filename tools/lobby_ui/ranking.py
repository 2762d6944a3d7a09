"""The ranking menu and the user strip. The ranking leaves the turntable's mech in view (the rank-1
player's, or the opened player's), which stands left of the middle: its list view has the country
ranking at the screen's left edge and the world ranking (a recycling list of 65-point rows) at the
right, with the rank-1 player's row under the mech; its detail view has the opened player's
parameters at the left edge (the assembly's parameter view, which places itself there) and the
player's row, skills and the back and friendly-battle buttons at the right. Also the rows and skill
rows they share, and the strip along the top of the lobby."""
import gen_pop_ups as pu

from .common import STRIP_H, node, rect, stretch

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
SKILL_ROW_H = 52
# Screen areas (lower-left corner, size) around the mech, which stands at x 330..500 on the
# turntable (x 150..680), and under the back button (top 584).
LEFT_EDGE = ((20, 24), (280, 548))
RIGHT_AREA = ((700, 24), (560, 548))
UNDER_MECH = ((310, 24), (380, 80))
RIGHT_TOP_ROW = ((700, 492), (560, 80))


def at(size, pos):
    """A rectangle placed by its lower-left corner inside its parent."""
    return pu.rect(size, pos, anchor=(0, 0), pivot=(0, 0))


def top_left(size, pos):
    """A rectangle placed by its upper-left corner inside its parent, pos = (x, -y)."""
    return pu.rect(size, pos, anchor=(0, 1), pivot=(0, 1))


def box(name, size, pos, children, active=None):
    return node(name, [at(size, pos), pu.image(BOX)], [node("Frame", [stretch()], pu.frame(pu.FRAME, 2))] + children,
                active=active)


def title(name, width, y=-8):
    return node(name, [top_left((width - 24, 34), (12, y)), pu.text("", 24, pu.AMBER, LEFT)])


def nested(name, template, active=None):
    n = {"name": name, "template": template}
    if active is not None:
        n["active"] = active
    return n


def slot(name, height, y, children):
    """A row's place in a scroll view's content: full width, `y` from the top."""
    return node(name, [pu.rect((-16, height), (8, y), anchor=(0, 1), anchor_max=(1, 1), pivot=(0, 1))], children)


def rank_row(name, height, name_font, point_font, tap, highlight=False):
    """A ranking row, stretched over its place: the flag, then "rank. name" with the points under
    it, or both on one line in a short row."""
    comps = [stretch(), pu.image(ROW_HI if highlight else ROW, raycast=tap),
             {"type": "UIRankInfo", "nationFlag": {"ref": "Flag"}, "nickNameLabel": {"ref": "Name"},
              "pointLabel": {"ref": "Point"}}]
    if tap:
        comps.append({"type": "Button", "onClick": [pu.call("UIRankInfo", "SelectRankUserInfo")]})
    if height >= 60:
        flag = node("Flag", [pu.rect((42, 28), (12, 0), anchor=(0, 0.5), pivot=(0, 0.5)),
                             {"type": "Image", "atlas": FLAG_ATLAS, "sprite": "", "raycastTarget": False}])
        # Two lines right of the flag, from x 64 to 12 short of the right edge.
        name_h = round(height * 0.55)
        name_rect = pu.rect((-76, name_h), (64, -2), anchor=(0, 1), anchor_max=(1, 1), pivot=(0, 1))
        point_rect = pu.rect((-76, height - name_h - 4), (64, 2), anchor=(0, 0), anchor_max=(1, 0), pivot=(0, 0))
        point_align = LEFT
    else:
        # One line: flag, name from x 52, the points in the last 80.
        flag = node("Flag", [pu.rect((36, 24), (8, 0), anchor=(0, 0.5), pivot=(0, 0.5)),
                             {"type": "Image", "atlas": FLAG_ATLAS, "sprite": "", "raycastTarget": False}])
        name_rect = pu.rect((-(52 + 88), 0), (52, 0), anchor=(0, 0), anchor_max=(1, 1), pivot=(0, 0.5))
        point_rect = pu.rect((80, height), (-8, 0), anchor=(1, 0.5), pivot=(1, 0.5))
        point_align = RIGHT
    return node(name, comps, [flag, node("Name", [name_rect, pu.text("", name_font, pu.LIGHT, LEFT)]),
                              node("Point", [point_rect, pu.text("", point_font, pu.GOLD, point_align)])])


def rank_info_row():
    row = rank_row("RankInfoRow", ROW_H, 20, 18, True)
    row["components"][0] = pu.rect((400, ROW_H))
    return {"kind": "template", "root": row}


def rank_country_row():
    return {"kind": "template", "root": rank_row("RankCountryRow", COUNTRY_ROW_H - 4, 20, 18, False)}


def rank_featured_row():
    row = rank_row("RankFeaturedRow", 72, 20, 18, False, highlight=True)
    row["children"].append(node("Frame", [stretch()], pu.frame(pu.AMBER, 2)))
    return {"kind": "template", "root": row}


def skill_simple_info():
    """A skill of the detail: icon (active) or mark (passive), name, level and experience, gauge."""
    return {"kind": "template", "root": node("SkillSimpleInfo", [stretch(), pu.image(ROW),
                                                                 {"type": "UISkillSimpleInfo",
                                                                  "skillIcon": [{"ref": "Icon"}, {"ref": "PassiveMark"}],
                                                                  "expGauge": {"ref": "Gauge/Fill"},
                                                                  "skillName": {"ref": "Name"},
                                                                  "expValue": {"ref": "Exp"}}], [
        node("Icon", [pu.rect((40, 40), (6, 0), anchor=(0, 0.5), pivot=(0, 0.5)), pu.image(pu.LIGHT, sprite="skill_shot")]),
        node("PassiveMark", [pu.rect((30, 30), (11, 0), anchor=(0, 0.5), pivot=(0, 0.5)), pu.image(pu.FRAME, sprite="ui_round")],
             active=False),
        # Name from x 54 up to the experience, which takes the last 114.
        node("Name", [pu.rect((-(54 + 114), 26), (54, -2), anchor=(0, 1), anchor_max=(1, 1), pivot=(0, 1)),
                      pu.text("", 16, pu.LIGHT, LEFT)]),
        node("Exp", [pu.rect((108, 26), (-6, -2), anchor=(1, 1), pivot=(1, 1)), pu.text("", 15, pu.MUTED, RIGHT)]),
        node("Gauge", [pu.rect((-64, 8), (54, 8), anchor=(0, 0), anchor_max=(1, 0), pivot=(0, 0)), pu.image(DARK)], [
            node("Fill", [stretch(), {"type": "Image", "atlas": pu.ATLAS, "sprite": "ui_white", "color": pu.AMBER,
                                      "raycastTarget": False, "imageType": 3, "fillMethod": 0, "fillAmount": 0}]),
        ]),
    ])}


def scroll(path, size, pos, rows, row_h, recycle=None):
    """A vertical scroll view clipped to its rectangle; `rows` go into its content. `path` is the
    view's path from the template root."""
    name = path.split("/")[-1]
    content_h = max(len(rows) * row_h + 8, 1)
    comps = [top_left(size, pos), pu.image([0, 0, 0, 0.25], raycast=True), {"type": "RectMask2D"},
             {"type": "ScrollRect", "content": {"ref": path + "/Content"}, "horizontal": False, "vertical": True}]
    if recycle:
        comps.append(recycle)
    content = node("Content", [pu.rect((0, content_h), (0, 0), anchor=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1))], rows)
    return node(name, comps, [content])


def rank_list():
    (wx, wy), (ww, wh) = RIGHT_AREA
    recycle = {"type": "RecycleListView", "cellSize": ROW_H, "spacing": 0, "padding": 4}
    world = box("WorldBox", (ww, wh), (wx, wy), [
        title("WorldTitle", ww),
        node("MyRankCaption", [top_left((130, 28), (14, -46)), pu.text("", 18, pu.MUTED, LEFT)]),
        node("MyRank", [top_left((86, 28), (148, -46)), pu.text("", 20, pu.LIGHT, LEFT)]),
        node("MyPointCaption", [top_left((130, 28), (244, -46)), pu.text("", 18, pu.MUTED, LEFT)]),
        node("MyPoint", [top_left((96, 28), (376, -46)), pu.text("", 20, pu.GOLD, LEFT)]),
        scroll("WorldBox/Scroller", (ww - 24, wh - 92), (12, -80), [], ROW_H, recycle=recycle),
    ])
    (cx, cy), (cw, chh) = LEFT_EDGE
    # The rows start hidden; the ranking shows as many as it has countries.
    country_rows = [slot(f"Country{i}", COUNTRY_ROW_H - 4, -4 - i * COUNTRY_ROW_H,
                         [nested("Row", "UI/Lobby/RankCountryRow", active=False)]) for i in range(COUNTRY_ROWS)]
    country = box("CountryBox", (cw, chh), (cx, cy), [
        title("CountryTitle", cw),
        scroll("CountryBox/CountryScroll", (cw - 16, chh - 54), (8, -46), country_rows, COUNTRY_ROW_H),
    ])
    comp = {"type": "UIPanelRankList", "myRank": {"ref": "WorldBox/MyRank"}, "myPoint": {"ref": "WorldBox/MyPoint"},
            "countryScrollRect": {"ref": "CountryBox/CountryScroll"}, "scroller": {"ref": "WorldBox/Scroller"},
            "rowTemplate": {"ref": "RowTemplate"}, "aniEffect": {"ref": "."},
            "worldTitle": {"ref": "WorldBox/WorldTitle"}, "countryTitle": {"ref": "CountryBox/CountryTitle"},
            "myRankCaption": {"ref": "WorldBox/MyRankCaption"}, "myPointCaption": {"ref": "WorldBox/MyPointCaption"}}
    return {"kind": "template", "root": node("PanelRankList", [
        stretch(), comp, {"type": "UIPlayEffect", "preset": "fadeIn", "duration": 0.2, "ignoreTimeScale": True}],
        [world, country, nested("RowTemplate", "UI/Lobby/RankInfoRow", active=False)])}


def rank_detail():
    (rx, ry), (rw, rh) = RIGHT_AREA
    sw, sh = 364, rh - 96
    active_h = ACTIVE_ROWS * SKILL_ROW_H + 8
    passive_top = 46 + active_h + 8 + 40
    active_rows = [slot(f"Active{i}", SKILL_ROW_H - 4, -4 - i * SKILL_ROW_H,
                        [nested("Row", "UI/Lobby/SkillSimpleInfo", active=False)]) for i in range(ACTIVE_ROWS)]
    passive_rows = [slot(f"Passive{i}", SKILL_ROW_H - 4, -4 - i * SKILL_ROW_H,
                         [nested("Row", "UI/Lobby/SkillSimpleInfo", active=False)]) for i in range(PASSIVE_ROWS)]
    skills = box("SkillBox", (sw, sh), (rx, ry), [
        title("ActiveTitle", sw),
        scroll("SkillBox/ActiveSkillRect", (sw - 24, active_h), (12, -42), active_rows, SKILL_ROW_H),
        title("PassiveTitle", sw, y=-(46 + active_h + 6)),
        scroll("SkillBox/PassiveSkillRect", (sw - 24, sh - passive_top - 12), (12, -passive_top), passive_rows, SKILL_ROW_H),
    ])
    call = lambda method: [{"target": {"ref": "."}, "component": "UIPanelRankDetail", "method": method}]  # noqa: E731
    bw = rw - sw - 16
    buttons = node("Buttons", [at((bw, 140), (rx + sw + 16, ry))], [
        node("FriendlyBtn", [pu.rect((bw, 64), (0, 0), anchor=(0, 0), pivot=(0, 0)), pu.image(pu.AMBER, raycast=True),
                             {"type": "Button", "onClick": call("EnterFriendlyBattle")}],
             [node("Label", [stretch(8), pu.text("", 20, pu.INK)])]),
        node("BackBtn", [pu.rect((bw, 56), (0, 80), anchor=(0, 0), pivot=(0, 0)), pu.image(pu.STEEL, raycast=True),
                         {"type": "Button", "onClick": call("BackToList")}],
             [node("Label", [stretch(8), pu.text("", 22, pu.LIGHT)])]),
    ])
    comp = {"type": "UIPanelRankDetail", "uiParamInfo": {"ref": "ParamInfo"},
            "activeSkillRect": {"ref": "SkillBox/ActiveSkillRect"}, "passiveSkillRect": {"ref": "SkillBox/PassiveSkillRect"},
            "aniEffect": {"ref": "."}, "activeTitle": {"ref": "SkillBox/ActiveTitle"},
            "passiveTitle": {"ref": "SkillBox/PassiveTitle"}, "backText": {"ref": "Buttons/BackBtn/Label"},
            "friendlyText": {"ref": "Buttons/FriendlyBtn/Label"}}
    # The parameter view places itself at the screen's left edge, beside the mech.
    return {"kind": "template", "root": node("PanelRankDetail", [
        stretch(), comp, {"type": "UIPlayEffect", "preset": "fadeIn", "duration": 0.2, "ignoreTimeScale": True}],
        [nested("ParamInfo", "UI/Lobby/ParamInfo"), skills, buttons])}


def featured_row(name, area, active):
    """The rank-1 player's row (list view, under the mech) or the opened player's (detail view);
    the ranking shows one of the two."""
    (x, y), size = area
    return node(name, [at(size, (x, y))], [nested("Row", "UI/Lobby/RankFeaturedRow", active=active)])


def ranking():
    comp = {"type": "UIPanelRanking", "uiPanelRankList": {"ref": "RankList"}, "uiPanelRankDetail": {"ref": "RankDetail"},
            "winnerRankUserInfo": {"ref": "WinnerRow/Row"}, "enemyRankUserInfo": {"ref": "EnemyRow/Row"},
            "titleText": {"ref": "Title"}}
    # Over the whole canvas; the title beside the lobby's back button.
    return {"kind": "template", "root": node("PanelRanking", [
        stretch(), comp, {"type": "UIPlayEffect", "preset": "fadeIn", "duration": 0.2, "playOnEnable": True,
                          "ignoreTimeScale": True}], [
        node("Title", [at((300, 56), (244, 584)), pu.text("", 30, pu.AMBER, LEFT)]),
        nested("RankList", "UI/Lobby/PanelRankList"),
        nested("RankDetail", "UI/Lobby/PanelRankDetail", active=False),
        featured_row("WinnerRow", UNDER_MECH, True),
        featured_row("EnemyRow", RIGHT_TOP_ROW, False),
    ], active=False)}


def user_info():
    """The strip along the top: flag and nickname, pilot level, experience bar, coins."""
    def left(size, x):
        return pu.rect(size, (x, 0), anchor=(0, 0.5), pivot=(0, 0.5))
    comp = {"type": "UIPanelUserInfo", "nationFlag": {"ref": "Flag"}, "nickName": {"ref": "NickName"},
            "levelText": {"ref": "Level"}, "levelCaption": {"ref": "LevelCaption"}, "expText": {"ref": "Exp/Text"},
            "expBar": {"ref": "Exp/Bar/Fill"}, "goldText": {"ref": "Gold"}}
    return {"kind": "template", "root": node("PanelUserInfo", [
        rect((0, STRIP_H), (0, 0), anchor=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1)), pu.image([0.04, 0.06, 0.09, 0.85]),
        comp], [
        node("Underline", [pu.rect((0, 2), (0, 0), anchor=(0, 0), anchor_max=(1, 0), pivot=(0.5, 0)), pu.image(pu.FRAME)]),
        node("Flag", [left((48, 32), 20), {"type": "Image", "atlas": FLAG_ATLAS, "sprite": "", "raycastTarget": False}],
             active=False),
        node("NickName", [left((300, 44), 80), pu.text("", 26, pu.LIGHT, LEFT)]),
        node("LevelCaption", [left((44, 40), 400), pu.text("", 20, pu.MUTED, LEFT)]),
        node("Level", [left((64, 44), 446), pu.text("", 28, pu.AMBER, LEFT)]),
        node("Exp", [left((380, 52), 520)], [
            node("Text", [pu.rect((0, 26), (0, 0), anchor=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1)),
                          pu.text("", 18, pu.MUTED, LEFT)]),
            node("Bar", [pu.rect((0, 12), (0, 6), anchor=(0, 0), anchor_max=(1, 0), pivot=(0.5, 0)), pu.image(DARK)], [
                node("Fill", [stretch(), {"type": "Image", "atlas": pu.ATLAS, "sprite": "ui_white", "color": pu.FRAME,
                                          "raycastTarget": False, "imageType": 3, "fillMethod": 0, "fillAmount": 0}]),
            ]),
        ]),
        node("CoinIcon", [left((30, 30), 960), pu.image(pu.GOLD, sprite="ui_round")]),
        node("Gold", [left((260, 44), 1002), pu.text("", 28, pu.GOLD, LEFT)]),
    ])}


TEMPLATES = {
    "Lobby/RankInfoRow": rank_info_row,
    "Lobby/RankCountryRow": rank_country_row,
    "Lobby/RankFeaturedRow": rank_featured_row,
    "Lobby/SkillSimpleInfo": skill_simple_info,
    "Lobby/PanelRankList": rank_list,
    "Lobby/PanelRankDetail": rank_detail,
    "Lobby/PanelRanking": ranking,
    "Lobby/PanelUserInfo": user_info,
}
