"""Pieces shared by the title and lobby templates: the pop-ups' look (from gen_pop_ups) and the
frames every lobby panel starts from. Laid out for a 1280x720 canvas."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gen_pop_ups import (AMBER, ATLAS, CENTRE, DIM, FRAME, GOLD, INK, LEFT, LIGHT, MUTED, PANEL,  # noqa: F401,E402
                         PANEL_INNER, STEEL, button, call, frame, image, node, rect, ref, stretch, text)

RIGHT = 5
SCREEN = (1280, 720)
STRIP_H = 64  # the user strip along the top

# Where the sub-menu panels sit: beside the turntable (the mech stays in view at the left, around
# x 420 of 1280), or
# over the whole area below the user strip and the back button.
BESIDE_TURNTABLE = {"size": (680, 600), "pos": (-20, -96)}
FULL_AREA = {"size": (1240, 560), "pos": (0, -140)}


def top_anchored(size, pos, anchor=(1, 1), pivot=None):
    return rect(size, pos, anchor=anchor, pivot=pivot or anchor)


def panel_frame(name, component, area, title_index_label=None, children=None, close_calls=None, active=None):
    """A panel's frame: dark body with its cyan edge and amber bar, an optional title label, an
    optional close button, then the panel's own children. Panels start hidden."""
    w, h = area["size"]
    anchor = (1, 1) if area is BESIDE_TURNTABLE else (0.5, 1)
    body = [
        node("Body", [stretch(), image(PANEL, raycast=True)], [
            node("Inner", [stretch(8), image(PANEL_INNER)]),
            node("Frame", [stretch()], frame(FRAME, 2)),
            node("TopBar", [rect((w - 80, 5), (0, -2), anchor=(0.5, 1), pivot=(0.5, 1)), image(AMBER)]),
        ]),
    ]
    if title_index_label:
        body.append(node("Title", [rect((w - 200, 44), (24, -16), anchor=(0, 1), pivot=(0, 1)), text("", 28, AMBER, LEFT)]))
    if close_calls:
        body.append(button("CloseBtn", (-20 - 90, -16 - 28), (180, 56), False, close_calls))
        body[-1]["components"][0] = rect((180, 56), (-20, -16), anchor=(1, 1), pivot=(1, 1))
    body += children or []
    return {"kind": "template", "root": node(name, [rect(area["size"], area["pos"], anchor=anchor, pivot=anchor),
                                                    component,
                                                    {"type": "UIPlayEffect", "preset": "fadeIn", "duration": 0.2,
                                                     "playOnEnable": True, "ignoreTimeScale": True}],
                                             body, active=active)}


def controller_call(component, method, arg=None):
    """A template call on the scene's controller (the object "SceneController")."""
    c = {"target": {"ref": "SceneController"}, "component": component, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def placed_button(name, size, pos, anchor, confirm, calls, label_size=26):
    """A button anchored (and pivoted) at `anchor` of its parent, `pos` from there."""
    b = button(name, (0, 0), size, confirm, calls)
    b["components"][0] = rect(size, pos, anchor=anchor, pivot=anchor)
    b["children"][1]["components"][1]["fontSize"] = label_size
    return b
