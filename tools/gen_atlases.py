#!/usr/bin/env python3
"""Makes the game's sprite atlases: resources/AtlasSprite/BattleUI.{png,json} and
resources/AtlasSprite/nationFlag.{png,json}.

BattleUI holds one icon per active skill, one per item of the item table (by its iconFileName)
and a few plain interface shapes; nationFlag holds one flag per country of the country table
(named by the two-letter code in lower case) and "un". Everything is drawn here from simple
shapes, so the script needs nothing but the standard library.

    python3 tools/gen_atlases.py           # write the atlases
    python3 tools/gen_atlases.py --check   # fail if the committed atlases are out of date
"""
import argparse
import hashlib
import json
import math
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
RES = os.path.join(ROOT, "resources")
OUT = os.path.join(RES, "AtlasSprite")

SKILL_ICONS = ["skill_shot", "skill_melee", "skill_guard", "skill_avoid", "skill_dash", "skill_emp",
               "skill_hacking", "skill_missile", "skill_protect", "skill_repair", "skill_setMine",
               "skill_airBeam", "skill_powUp", "skill_infi"]
UI_SPRITES = ["ui_white", "ui_round", "ui_frame", "ui_bar", "joystick_base", "joystick_knob", "radar_bg",
              "radar_dot", "arrow", "lock", "check", "ui_vignette"]


def hexcol(s, a=255):
    s = s.lstrip("#")
    return (int(s[0:2], 16), int(s[2:4], 16), int(s[4:6], 16), a)


WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)


# ---- drawing ----

class Canvas:
    """RGBA pixels; shapes are sampled at pixel centres, `ss` times finer than the output."""

    def __init__(self, w, h, ss=1):
        self.w, self.h, self.ss = w * ss, h * ss, ss
        self.px = bytearray(self.w * self.h * 4)

    def _blend(self, x, y, c):
        i = (y * self.w + x) * 4
        a = c[3] / 255.0
        if a >= 1.0:
            self.px[i:i + 4] = bytes(c)
            return
        da = self.px[i + 3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for k in range(3):
            self.px[i + k] = int(round((c[k] * a + self.px[i + k] * da * (1 - a)) / oa))
        self.px[i + 3] = int(round(oa * 255))

    def fill(self, inside, bbox, c):
        s = self.ss
        x0 = max(0, int(math.floor(bbox[0] * s)))
        y0 = max(0, int(math.floor(bbox[1] * s)))
        x1 = min(self.w, int(math.ceil(bbox[2] * s)))
        y1 = min(self.h, int(math.ceil(bbox[3] * s)))
        for y in range(y0, y1):
            fy = (y + 0.5) / s
            for x in range(x0, x1):
                if inside((x + 0.5) / s, fy):
                    self._blend(x, y, c)

    def rect(self, x0, y0, x1, y1, c):
        self.fill(lambda x, y: x0 <= x < x1 and y0 <= y < y1, (x0, y0, x1, y1), c)

    def circle(self, cx, cy, r, c):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, (cx - r, cy - r, cx + r, cy + r), c)

    def ring(self, cx, cy, r0, r1, c):
        self.fill(lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1, (cx - r1, cy - r1, cx + r1, cy + r1), c)

    def polygon(self, pts, c):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]

        def inside(x, y):
            n, hit = len(pts), False
            j = n - 1
            for i in range(n):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit

        self.fill(inside, (min(xs), min(ys), max(xs), max(ys)), c)

    def line(self, x0, y0, x1, y1, width, c):
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy or 1e-9
        hw = width / 2.0

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
            px, py = x0 + t * dx - x, y0 + t * dy - y
            return px * px + py * py <= hw * hw

        self.fill(inside, (min(x0, x1) - hw, min(y0, y1) - hw, max(x0, x1) + hw, max(y0, y1) + hw), c)

    def rounded(self, x0, y0, x1, y1, r, c):
        def inside(x, y):
            if not (x0 <= x < x1 and y0 <= y < y1):
                return False
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

        self.fill(inside, (x0, y0, x1, y1), c)

    def star(self, cx, cy, r, c, rot=-90.0, inner=0.382):
        pts = []
        for k in range(10):
            a = math.radians(rot + k * 36)
            rr = r if k % 2 == 0 else r * inner
            pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
        self.polygon(pts, c)

    def crescent(self, cx, cy, r, dx, c):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r and (x - cx - dx) ** 2 + (y - cy) ** 2 > (r * 0.8) ** 2,
                  (cx - r, cy - r, cx + r, cy + r), c)

    def downsampled(self):
        s = self.ss
        if s == 1:
            return self.w, self.h, self.px
        w, h = self.w // s, self.h // s
        out = bytearray(w * h * 4)
        n = s * s
        for y in range(h):
            for x in range(w):
                acc = [0, 0, 0, 0]
                for sy in range(s):
                    row = ((y * s + sy) * self.w + x * s) * 4
                    for sx in range(s):
                        i = row + sx * 4
                        a = self.px[i + 3]
                        acc[0] += self.px[i] * a
                        acc[1] += self.px[i + 1] * a
                        acc[2] += self.px[i + 2] * a
                        acc[3] += a
                o = (y * w + x) * 4
                if acc[3]:
                    out[o] = acc[0] // acc[3]
                    out[o + 1] = acc[1] // acc[3]
                    out[o + 2] = acc[2] // acc[3]
                out[o + 3] = acc[3] // n
        return w, h, out


def png_bytes(w, h, px):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        raw += px[y * w * 4:(y + 1) * w * 4]

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def blit(dst_px, dw, src, x0, y0):
    sw, sh, spx = src
    for y in range(sh):
        d = ((y0 + y) * dw + x0) * 4
        dst_px[d:d + sw * 4] = spx[y * sw * 4:(y + 1) * sw * 4]


def pack(cells, cell_w, cell_h, cols, pad=2):
    """cells: list of (name, (w, h, px)); returns (width, height, px, {name: [x, y, w, h]})."""
    rows = (len(cells) + cols - 1) // cols
    W = cols * (cell_w + pad) + pad
    H = rows * (cell_h + pad) + pad
    px = bytearray(W * H * 4)
    rects = {}
    for i, (name, img) in enumerate(cells):
        x = pad + (i % cols) * (cell_w + pad)
        y = pad + (i // cols) * (cell_h + pad)
        blit(px, W, img, x, y)
        rects[name] = [x, y, img[0], img[1]]
    return W, H, px, rects


# ---- icons ----

S = 2  # supersampling of the icons


def icon_base(bg, frame=True):
    c = Canvas(64, 64, S)
    c.rounded(2, 2, 62, 62, 10, hexcol("#10161f"))
    c.rounded(4, 4, 60, 60, 8, bg)
    if frame:
        c.ring(32, 32, 27, 28.5, (255, 255, 255, 40))
    return c


def skill_icon(name):
    colours = {
        "skill_shot": "#d9822b", "skill_melee": "#c0392b", "skill_guard": "#2e6fd8", "skill_avoid": "#1fa2b8",
        "skill_dash": "#d4b21f", "skill_emp": "#7d3cc8", "skill_hacking": "#2f9e44", "skill_missile": "#e0552a",
        "skill_protect": "#159a8c", "skill_repair": "#3fae49", "skill_setMine": "#8a5a2b", "skill_airBeam": "#4aa3df",
        "skill_powUp": "#d63447", "skill_infi": "#c9a227",
    }
    c = icon_base(hexcol(colours[name]))
    w = WHITE
    if name == "skill_shot":
        c.ring(32, 32, 14, 18, w)
        for (a, b, d, e) in ((32, 8, 32, 22), (32, 42, 32, 56), (8, 32, 22, 32), (42, 32, 56, 32)):
            c.line(a, b, d, e, 4, w)
        c.circle(32, 32, 3, w)
    elif name == "skill_melee":
        c.line(18, 46, 46, 14, 6, w)
        c.line(14, 38, 26, 50, 5, hexcol("#ffd27a"))
        c.line(13, 51, 19, 45, 5, hexcol("#ffd27a"))
    elif name == "skill_guard":
        c.polygon([(32, 10), (50, 17), (48, 36), (32, 54), (16, 36), (14, 17)], w)
        c.polygon([(32, 16), (44, 21), (43, 35), (32, 47), (21, 35), (20, 21)], hexcol("#2e6fd8"))
    elif name == "skill_avoid":
        c.polygon([(10, 32), (24, 18), (24, 26), (34, 26), (34, 38), (24, 38), (24, 46)], w)
        c.polygon([(54, 32), (40, 18), (40, 26), (36, 26), (36, 38), (40, 38), (40, 46)], (255, 255, 255, 150))
    elif name == "skill_dash":
        for dx in (0, 16):
            c.polygon([(12 + dx, 14), (30 + dx, 32), (12 + dx, 50), (20 + dx, 50), (38 + dx, 32), (20 + dx, 14)], w)
    elif name == "skill_emp":
        c.polygon([(36, 8), (18, 36), (30, 36), (26, 56), (46, 26), (33, 26), (40, 8)], hexcol("#fff27a"))
    elif name == "skill_hacking":
        for r in (8, 16, 24):
            c.ring(32, 48, r - 3, r, w)
        c.rect(4, 48, 60, 60, hexcol(colours[name]))
        c.circle(32, 46, 4, w)
    elif name == "skill_missile":
        c.polygon([(14, 50), (40, 24), (46, 30), (20, 56)], w)
        c.polygon([(40, 24), (52, 12), (46, 30)], hexcol("#ffd27a"))
        c.polygon([(14, 50), (10, 42), (22, 42)], w)
        c.polygon([(14, 50), (22, 54), (22, 42)], w)
    elif name == "skill_protect":
        c.ring(32, 32, 18, 23, w)
        c.circle(32, 32, 18, (255, 255, 255, 70))
    elif name == "skill_repair":
        c.rect(26, 12, 38, 52, w)
        c.rect(12, 26, 52, 38, w)
    elif name == "skill_setMine":
        for k in range(8):
            a = math.radians(k * 45)
            c.line(32, 32, 32 + 20 * math.cos(a), 32 + 20 * math.sin(a), 4, w)
        c.circle(32, 32, 13, hexcol("#3b2a1a"))
        c.circle(32, 32, 4, hexcol("#ff5040"))
    elif name == "skill_airBeam":
        c.polygon([(20, 8), (44, 8), (38, 16), (26, 16)], w)
        c.rect(28, 16, 36, 50, hexcol("#bfe8ff"))
        c.rect(30, 16, 34, 50, w)
        c.ring(32, 52, 5, 9, w)
    elif name == "skill_powUp":
        c.polygon([(32, 8), (52, 30), (40, 30), (40, 54), (24, 54), (24, 30), (12, 30)], w)
    elif name == "skill_infi":
        c.ring(21, 32, 6, 11, w)
        c.ring(43, 32, 6, 11, w)
    return c.downsampled()


FAMILY = {"firstman": "#4f7cac", "salamander": "#c8553d", "titan": "#6c6f7d", "octopus": "#7a4fa3", "tanker": "#6b7f3a"}
SLOT_BG = {"head": "#1c2a3a", "body": "#1c2a3a", "arms": "#1c2a3a", "leg": "#1c2a3a", "backpack": "#24331f",
           "weapon": "#3a2a1c", "shield": "#1c3034", "sword": "#301c34"}


def pips(c, n, col=WHITE):
    n = max(0, min(n, 7))
    start = 32 - (n - 1) * 4
    for i in range(n):
        c.circle(start + i * 8, 55, 2.5, col)


def tint(hexs, k):
    r, g, b, a = hexcol(hexs)
    f = 1.0 + 0.12 * k
    return (min(255, int(r * f)), min(255, int(g * f)), min(255, int(b * f)), a)


def item_icon(name):
    parts = name.split("_")  # icon_<slot>_<model>[_<n>]
    slot = parts[1]
    model = "_".join(parts[2:])
    c = icon_base(hexcol(SLOT_BG.get(slot, "#222222")))
    if slot in ("head", "body", "arms", "leg"):
        col = hexcol(FAMILY.get(model, "#888888"))
        dark = tuple(int(v * 0.6) for v in col[:3]) + (255,)
        if slot == "head":
            c.circle(32, 30, 16, col)
            c.rect(16, 30, 48, 44, col)
            c.rect(20, 26, 44, 33, hexcol("#9ee7ff"))
            c.rect(24, 44, 40, 50, dark)
        elif slot == "body":
            c.polygon([(14, 14), (50, 14), (46, 40), (38, 50), (26, 50), (18, 40)], col)
            c.rect(26, 20, 38, 34, dark)
            c.circle(32, 27, 4, hexcol("#9ee7ff"))
        elif slot == "arms":
            c.rect(10, 14, 24, 34, col)
            c.rect(12, 34, 22, 50, dark)
            c.rect(40, 14, 54, 34, col)
            c.rect(42, 34, 52, 50, dark)
        else:
            c.rect(18, 10, 46, 20, dark)
            c.rect(18, 20, 28, 50, col)
            c.rect(36, 20, 46, 50, col)
            c.rect(14, 48, 30, 54, dark)
            c.rect(34, 48, 50, 54, dark)
        if model == "octopus":
            c.circle(32, 12, 3, hexcol("#ffd27a"))
        if model == "tanker":
            c.rect(12, 52, 52, 56, hexcol("#333333"))
    elif slot == "backpack":
        base = hexcol("#8fa67a")
        if model == "ballons":
            for (x, y, col) in ((22, 22, "#e05d5d"), (42, 20, "#5d9de0"), (32, 32, "#e0c95d")):
                c.circle(x, y, 9, hexcol(col))
            c.line(32, 40, 32, 52, 2, WHITE)
        elif model.startswith("box"):
            n = 2 if model.endswith("_2") else 1
            for i in range(n):
                c.rect(16 + i * 6, 20 - i * 6, 48 + i * 6, 48 - i * 6, base)
                c.rect(16 + i * 6, 30 - i * 6, 48 + i * 6, 34 - i * 6, hexcol("#4a5a3c"))
        elif model == "container":
            c.rect(10, 16, 54, 50, base)
            for x in range(14, 52, 8):
                c.rect(x, 18, x + 3, 48, hexcol("#6b7f5a"))
        elif model == "dish":
            c.fill(lambda x, y: (x - 32) ** 2 + (y - 24) ** 2 <= 400 and y >= 24, (12, 24, 52, 44), base)
            c.line(32, 40, 32, 52, 4, WHITE)
        elif model.startswith("jetpack"):
            n = 2 if model.endswith("2x") else 1
            xs = [32] if n == 1 else [24, 40]
            for x in xs:
                c.rounded(x - 6, 12, x + 6, 42, 5, base)
                c.polygon([(x - 5, 42), (x + 5, 42), (x, 54)], hexcol("#ff9a3c"))
        elif model == "radar":
            c.rect(22, 30, 42, 50, base)
            c.line(32, 30, 32, 16, 3, WHITE)
            c.ring(32, 14, 5, 9, hexcol("#bfe8ff"))
        elif model == "radio":
            c.rect(18, 26, 46, 50, base)
            c.line(40, 26, 48, 8, 3, WHITE)
            c.circle(26, 38, 4, hexcol("#4a5a3c"))
    elif slot == "shield":
        kind, _, lv = model.partition("_lv")
        lv = int(lv or 1)
        if kind == "energyfxshield":
            pts = [(32 + 20 * math.cos(math.radians(a)), 30 + 20 * math.sin(math.radians(a))) for a in range(-90, 270, 60)]
            c.polygon(pts, tint("#3fd0e0", lv))
            c.polygon([((x - 32) * 0.6 + 32, (y - 30) * 0.6 + 30) for x, y in pts], (255, 255, 255, 90))
        elif kind == "energyshield":
            c.circle(32, 30, 20, tint("#3fa0e0", lv))
            c.ring(32, 30, 12, 15, (255, 255, 255, 140))
        elif kind == "metalshield":
            c.polygon([(16, 10), (48, 10), (48, 30), (32, 50), (16, 30)], tint("#9aa3ad", lv))
            c.rect(30, 12, 34, 46, hexcol("#5d6670"))
        else:
            c.circle(32, 30, 20, tint("#a0703f", lv))
            c.circle(32, 30, 6, hexcol("#d9b27a"))
        pips(c, lv)
    elif slot == "sword":
        n = int(model.split("_")[-1]) if model[-1].isdigit() else 1
        beams = ["#6fe3ff", "#7dff8a", "#ff6fd8", "#ffd36f", "#ff6f6f", "#b18cff", "#ffffff"]
        col = hexcol(beams[(n - 1) % len(beams)])
        c.line(20, 46, 48, 12, 7, col)
        c.line(20, 46, 48, 12, 3, WHITE)
        c.line(12, 52, 22, 44, 6, hexcol("#8a8f99"))
        c.line(16, 40, 26, 50, 4, hexcol("#5d6670"))
        pips(c, n)
    elif slot == "weapon":
        kind, _, n = model.rpartition("_")
        if not n.isdigit():
            kind, n = model, "1"
        n = int(n)
        body = tint("#7d858f", n)
        dark = hexcol("#3c4048")
        if kind == "cannon":
            c.rect(10, 22, 44, 36, body)
            c.rect(44, 20, 56, 38, dark)
            c.rect(16, 36, 24, 46, dark)
        elif kind == "lasergun":
            c.rect(8, 26, 48, 32, body)
            c.rect(48, 27, 58, 31, hexcol("#ff4040"))
            c.rect(16, 32, 24, 44, dark)
        elif kind == "minigun":
            for dy in (-5, 0, 5):
                c.rect(28, 28 + dy, 58, 31 + dy, body)
            c.rect(8, 22, 30, 40, dark)
        elif kind == "plasmagun":
            c.rect(10, 26, 40, 36, body)
            c.circle(46, 31, 8, hexcol("#9b6fff"))
            c.circle(46, 31, 4, WHITE)
            c.rect(16, 36, 24, 46, dark)
        elif kind == "riple":
            c.rect(8, 26, 54, 32, body)
            c.rect(8, 32, 18, 40, dark)
            c.rect(26, 32, 32, 44, dark)
        elif kind == "shockrifles":
            c.rect(8, 26, 50, 33, body)
            c.polygon([(50, 24), (58, 29), (52, 30), (58, 36), (48, 31), (54, 30)], hexcol("#fff27a"))
            c.rect(22, 33, 28, 44, dark)
        elif kind == "shotgun":
            c.rect(18, 24, 56, 28, body)
            c.rect(18, 30, 56, 34, body)
            c.rect(6, 24, 20, 38, dark)
        elif kind == "sniper":
            c.rect(6, 28, 58, 32, body)
            c.rect(22, 20, 38, 25, dark)
            c.rect(10, 32, 18, 40, dark)
        else:
            c.rect(10, 26, 54, 34, body)
        pips(c, n)
    return c.downsampled()


def ui_sprite(name):
    c = Canvas(64, 64, S)
    if name == "ui_white":
        c.rect(0, 0, 64, 64, WHITE)
    elif name == "ui_round":
        c.circle(32, 32, 31, WHITE)
    elif name == "ui_frame":
        c.fill(lambda x, y: not (5 <= x < 59 and 5 <= y < 59), (0, 0, 64, 64), WHITE)
    elif name == "ui_bar":
        c.rounded(0, 24, 64, 40, 8, WHITE)
    elif name == "joystick_base":
        c.circle(32, 32, 31, (255, 255, 255, 60))
        c.ring(32, 32, 28, 31, (255, 255, 255, 200))
    elif name == "joystick_knob":
        c.circle(32, 32, 24, (255, 255, 255, 220))
        c.ring(32, 32, 18, 20, (180, 200, 220, 255))
    elif name == "radar_bg":
        c.circle(32, 32, 31, (20, 60, 40, 160))
        for r in (10, 20, 30):
            c.ring(32, 32, r - 1, r, (120, 255, 160, 160))
        c.line(32, 2, 32, 62, 1, (120, 255, 160, 120))
        c.line(2, 32, 62, 32, 1, (120, 255, 160, 120))
    elif name == "radar_dot":
        c.circle(32, 32, 12, hexcol("#ff4040"))
    elif name == "arrow":
        c.polygon([(32, 4), (58, 56), (32, 44), (6, 56)], WHITE)
    elif name == "lock":
        c.ring(32, 24, 9, 14, WHITE)
        c.rounded(14, 28, 50, 56, 5, WHITE)
    elif name == "check":
        c.line(12, 34, 26, 48, 8, WHITE)
        c.line(26, 48, 54, 16, 8, WHITE)
    elif name == "ui_vignette":
        # Clear in the middle, rising smoothly to the edges: stretched over the screen it tints
        # only the border, with no hard line anywhere.
        for y in range(c.h):
            for x in range(c.w):
                dx = abs((x + 0.5) / c.w * 2 - 1)
                dy = abs((y + 0.5) / c.h * 2 - 1)
                d = (dx ** 3 + dy ** 3) ** (1 / 3)
                t = min(1.0, max(0.0, (d - 0.62) / 0.43))
                a = int(round(255 * t * t * (3 - 2 * t)))
                i = (y * c.w + x) * 4
                c.px[i:i + 4] = bytes((255, 255, 255, a))
    return c.downsampled()


# ---- flags ----

FW, FH = 48, 32
P = {  # flag colours
    "red": "#d52b1e", "darkred": "#9e1b32", "white": "#ffffff", "blue": "#0039a6", "navy": "#012169",
    "lightblue": "#74acdf", "green": "#009246", "darkgreen": "#006a44", "yellow": "#fcd116", "gold": "#ffce00",
    "black": "#000000", "orange": "#ff883e", "saffron": "#ff9933", "maroon": "#8d1b3d", "sky": "#5b92e5",
}


def col(name):
    return hexcol(P.get(name, name))


def hstripes(c, colours, weights=None):
    weights = weights or [1] * len(colours)
    total = float(sum(weights))
    y = 0.0
    for cl, w in zip(colours, weights):
        h = FH * w / total
        c.rect(0, y, FW, y + h + 0.01, col(cl))
        y += h


def vstripes(c, colours, weights=None):
    weights = weights or [1] * len(colours)
    total = float(sum(weights))
    x = 0.0
    for cl, w in zip(colours, weights):
        wd = FW * w / total
        c.rect(x, 0, x + wd + 0.01, FH, col(cl))
        x += wd


def nordic(c, bg, cross, border=None):
    c.rect(0, 0, FW, FH, col(bg))
    if border:
        c.rect(13, 0, 21, FH, col(border))
        c.rect(0, 12, FW, 20, col(border))
    c.rect(15, 0, 19, FH, col(cross))
    c.rect(0, 14, FW, 18, col(cross))


def union_jack(c, x0, y0, w, h):
    c.rect(x0, y0, x0 + w, y0 + h, col("navy"))
    t = h / 32.0
    c.line(x0, y0, x0 + w, y0 + h, 6 * t, WHITE)
    c.line(x0, y0 + h, x0 + w, y0, 6 * t, WHITE)
    c.line(x0, y0, x0 + w, y0 + h, 2.5 * t, col("#c8102e"))
    c.line(x0, y0 + h, x0 + w, y0, 2.5 * t, col("#c8102e"))
    c.rect(x0 + w / 2 - 5 * t, y0, x0 + w / 2 + 5 * t, y0 + h, WHITE)
    c.rect(x0, y0 + h / 2 - 5 * t, x0 + w, y0 + h / 2 + 5 * t, WHITE)
    c.rect(x0 + w / 2 - 3 * t, y0, x0 + w / 2 + 3 * t, y0 + h, col("#c8102e"))
    c.rect(x0, y0 + h / 2 - 3 * t, x0 + w, y0 + h / 2 + 3 * t, col("#c8102e"))


def hoist_triangle(c, colour, depth=0.45):
    c.polygon([(0, 0), (FW * depth, FH / 2), (0, FH)], col(colour))


H3 = {  # horizontal bands, top to bottom
    "de": ["black", "#dd0000", "gold"], "ru": ["white", "blue", "red"], "nl": ["#ae1c28", "white", "#21468b"],
    "at": ["#c8102e", "white", "#c8102e"], "hu": ["#ce2939", "white", "#477050"], "bg": ["white", "#00966e", "#d62612"],
    "lt": ["#fdb913", "#006a44", "#c1272d"], "ee": ["#0072ce", "black", "white"], "lu": ["#ed2939", "white", "#00a1de"],
    "id": ["red", "white"], "mc": ["red", "white"], "pl": ["white", "#dc143c"], "ua": ["#0057b7", "#ffd700"],
    "ye": ["#ce1126", "white", "black"], "am": ["#d90012", "#0033a0", "#f2a800"], "ga": ["#009e60", "#fcd116", "#3a75c4"],
    "sl": ["#1eb53a", "white", "#0072c6"], "bo": ["#d52b1e", "#f9e300", "#007934"], "rs": ["#c6363c", "#0c4076", "white"],
    "si": ["white", "#005da4", "#ed1c24"], "sk": ["white", "#0b4ea2", "#ee1c25"], "hr": ["#ff0000", "white", "#171796"],
    "ir": ["#239f40", "white", "#da0000"], "gt": ["#4997d0", "white", "#4997d0"],
    "ar": ["lightblue", "white", "lightblue"], "in": ["saffron", "white", "#138808"], "eg": ["#ce1126", "white", "black"],
    "sy": ["#ce1126", "white", "black"], "iq": ["#ce1126", "white", "black"], "lv": ["#9e3039", "white", "#9e3039"],
    "co": ["#fcd116", "#003893", "#ce1126"], "es": ["#aa151b", "#f1bf00", "#aa151b"],
    "th": ["#a51931", "white", "#2d2a4a", "white", "#a51931"], "ve": ["#ffcc00", "#00247d", "#cf142b"],
    "ec": ["#ffdd00", "#034ea2", "#ed1c24"], "gh": ["#ce1126", "#fcd116", "#006b3f"], "et": ["#078930", "#fcdd09", "#da121a"],
    "mm": ["#fecb00", "#34b233", "#ea2839"], "lb": ["#ed1c24", "white", "#ed1c24"], "ke": ["black", "#bb0000", "#006600"],
    "tj": ["#cc0000", "white", "#006600"], "by": ["#c8313e", "#c8313e", "#4aa657"], "ni": ["#0067c6", "white", "#0067c6"],
    "hn": ["#0073cf", "white", "#0073cf"], "sv": ["#0f47af", "white", "#0f47af"], "cr": ["#002b7f", "white", "#ce1126", "white", "#002b7f"],
}
H_WEIGHTS = {"co": [2, 1, 1], "es": [1, 2, 1], "th": [1, 1, 2, 1, 1], "cr": [1, 1, 2, 1, 1]}
V3 = {  # vertical bands, hoist to fly
    "fr": ["#0055a4", "white", "#ef4135"], "it": ["#009246", "white", "#ce2b37"], "ie": ["#169b62", "white", "orange"],
    "be": ["black", "#fdda24", "#ef3340"], "ro": ["#002b7f", "#fcd116", "#ce1126"], "td": ["#002664", "#fecb00", "#c60c30"],
    "ml": ["#14b53a", "#fcd116", "#ce1126"], "gn": ["#ce1126", "#fcd116", "#009460"], "ci": ["#f77f00", "white", "#009e60"],
    "ng": ["#008751", "white", "#008751"], "pe": ["#d91023", "white", "#d91023"], "mx": ["#006847", "white", "#ce1126"],
    "ca": ["#d52b1e", "white", "#d52b1e"], "mn": ["#c4272f", "#015197", "#c4272f"], "md": ["#0046ae", "#ffd200", "#cc092f"],
}
V_WEIGHTS = {"ca": [1, 2, 1]}
NORDIC = {"se": ("#006aa7", "#fecc00", None), "no": ("#ba0c2f", "#00205b", "white"), "dk": ("#c8102e", "white", None),
          "fi": ("white", "#002f6c", None), "is": ("#02529c", "#dc1e35", "white"), "fo": ("white", "#ef303e", "#0065bd"),
          "ax": ("#0064ad", "#d21034", "#ffce00")}


def special_flag(c, code):
    """Flags with more than stripes. Returns False when the code has no special design."""
    if code == "jp":
        c.rect(0, 0, FW, FH, WHITE)
        c.circle(24, 16, 9.6, col("#bc002d"))
    elif code == "bd":
        c.rect(0, 0, FW, FH, col("#006a4e"))
        c.circle(21.6, 16, 9.6, col("#f42a41"))
    elif code == "pw":
        c.rect(0, 0, FW, FH, col("#4aadd6"))
        c.circle(21.6, 16, 9.6, col("#ffde00"))
    elif code == "kr":
        c.rect(0, 0, FW, FH, WHITE)
        c.fill(lambda x, y: (x - 24) ** 2 + (y - 16) ** 2 <= 64 and (y - 16) - 0.4 * (x - 24) < 0, (16, 8, 32, 24), col("#cd2e3a"))
        c.fill(lambda x, y: (x - 24) ** 2 + (y - 16) ** 2 <= 64 and (y - 16) - 0.4 * (x - 24) >= 0, (16, 8, 32, 24), col("#0047a0"))
        for (x, y) in ((9, 7), (39, 7), (9, 25), (39, 25)):
            for k in (-2, 0, 2):
                c.line(x - 3 + k * 0.3, y + k, x + 3 + k * 0.3, y + k, 1.2, BLACK)
    elif code == "kp":
        hstripes(c, ["#024fa2", "white", "#ed1c27", "white", "#024fa2"], [6, 1, 17, 1, 6])
        c.circle(15, 16, 6, WHITE)
        c.star(15, 16.5, 5.5, col("#ed1c27"))
    elif code == "cn":
        c.rect(0, 0, FW, FH, col("#de2910"))
        c.star(8, 8, 5, col("#ffde00"))
        for (x, y) in ((16, 3), (19, 6), (19, 10.5), (16, 13.5)):
            c.star(x, y, 1.7, col("#ffde00"))
    elif code == "vn":
        c.rect(0, 0, FW, FH, col("#da251d"))
        c.star(24, 16.5, 9, col("#ffff00"))
    elif code == "us":
        for i in range(13):
            c.rect(0, i * FH / 13.0, FW, (i + 1) * FH / 13.0 + 0.01, col("#b22234") if i % 2 == 0 else WHITE)
        c.rect(0, 0, 19.2, FH * 7 / 13.0, col("#3c3b6e"))
        for row in range(5):
            for k in range(6 if row % 2 == 0 else 5):
                c.circle(2 + k * 3.1 + (1.55 if row % 2 else 0), 2 + row * 3.4, 0.8, WHITE)
    elif code == "gb":
        union_jack(c, 0, 0, FW, FH)
    elif code in ("au", "nz", "fj", "tv", "ck", "nu"):
        c.rect(0, 0, FW, FH, col("#012169") if code != "fj" else col("#68bfe5"))
        union_jack(c, 0, 0, FW / 2, FH / 2)
        star = WHITE if code in ("au", "tv") else col("#c8102e")
        for (x, y) in ((36, 8), (31, 16), (41, 15), (36, 26)):
            c.star(x, y, 2.2, star)
        if code == "au":
            c.star(12, 24, 3.5, WHITE)
    elif code == "br":
        c.rect(0, 0, FW, FH, col("#009c3b"))
        c.polygon([(4, 16), (24, 3), (44, 16), (24, 29)], col("#ffdf00"))
        c.circle(24, 16, 7, col("#002776"))
        c.line(17.5, 14.5, 30.5, 17.5, 1.2, WHITE)
    elif code == "ch":
        c.rect(0, 0, FW, FH, col("#da291c"))
        c.rect(21, 7, 27, 25, WHITE)
        c.rect(15, 13, 33, 19, WHITE)
    elif code in ("tr", "tn"):
        c.rect(0, 0, FW, FH, col("#e30a17"))
        if code == "tn":
            c.circle(24, 16, 9, WHITE)
            c.crescent(24, 16, 7, 1.8, col("#e30a17"))
            c.star(25.5, 16, 3.2, col("#e30a17"), rot=-90)
        else:
            c.crescent(18, 16, 8, 2.2, WHITE)
            c.star(27, 16, 3.5, WHITE, rot=180)
    elif code == "gr":
        for i in range(9):
            c.rect(0, i * FH / 9.0, FW, (i + 1) * FH / 9.0 + 0.01, col("#0d5eaf") if i % 2 == 0 else WHITE)
        c.rect(0, 0, 17.8, 17.8, col("#0d5eaf"))
        c.rect(7.1, 0, 10.7, 17.8, WHITE)
        c.rect(0, 7.1, 17.8, 10.7, WHITE)
    elif code == "il":
        c.rect(0, 0, FW, FH, WHITE)
        c.rect(0, 3, FW, 7.5, col("#0038b8"))
        c.rect(0, 24.5, FW, 29, col("#0038b8"))
        tri = lambda rot: [(24 + 7 * math.cos(math.radians(rot + k * 120)), 16 + 7 * math.sin(math.radians(rot + k * 120))) for k in range(3)]
        c.polygon(tri(-90), col("#0038b8"))
        c.polygon(tri(90), col("#0038b8"))
        c.polygon([((x - 24) * 0.7 + 24, (y - 16) * 0.7 + 16) for x, y in tri(-90)], WHITE)
        c.polygon([((x - 24) * 0.7 + 24, (y - 16) * 0.7 + 16) for x, y in tri(90)], WHITE)
        c.circle(24, 16, 2.5, WHITE)
    elif code == "sa":
        c.rect(0, 0, FW, FH, col("#006c35"))
        c.rect(10, 11, 38, 15, WHITE)
        c.line(12, 21, 36, 21, 1.8, WHITE)
    elif code == "za":
        c.rect(0, 0, FW, FH / 2, col("#e03c31"))
        c.rect(0, FH / 2, FW, FH, col("#001489"))
        c.polygon([(0, 0), (6, 0), (22, 12), (FW, 12), (FW, 20), (22, 20), (6, FH), (0, FH)], WHITE)
        c.polygon([(0, 2), (3, 0), (21, 13.5), (FW, 13.5), (FW, 18.5), (21, 18.5), (3, FH), (0, FH - 2)], col("#007749"))
        c.polygon([(0, 5), (14, 16), (0, 27)], col("#ffb81c"))
        c.polygon([(0, 7.5), (11, 16), (0, 24.5)], BLACK)
    elif code == "tw":
        c.rect(0, 0, FW, FH, col("#fe0000"))
        c.rect(0, 0, 24, 16, col("#000095"))
        c.star(12, 8, 5.5, WHITE, inner=0.55)
        c.circle(12, 8, 3, col("#000095"))
        c.circle(12, 8, 2.4, WHITE)
    elif code == "hk":
        c.rect(0, 0, FW, FH, col("#de2910"))
        for k in range(5):
            a = math.radians(-90 + k * 72)
            c.circle(24 + 5 * math.cos(a), 16 + 5 * math.sin(a), 3.2, WHITE)
        c.circle(24, 16, 1.5, col("#de2910"))
    elif code == "mo":
        c.rect(0, 0, FW, FH, col("#00785e"))
        c.circle(24, 17, 6, WHITE)
        c.rect(15, 19, 33, 24, col("#00785e"))
        c.star(24, 7, 2.2, col("#fbd116"))
    elif code == "ph":
        hstripes(c, ["#0038a8", "#ce1126"])
        c.polygon([(0, 0), (27.7, 16), (0, 32)], WHITE)
        c.circle(9, 16, 3, col("#fcd116"))
    elif code == "cz":
        hstripes(c, ["white", "#d7141a"])
        hoist_triangle(c, "#11457e", 0.5)
    elif code == "cu":
        hstripes(c, ["#002a8f", "white", "#002a8f", "white", "#002a8f"])
        c.polygon([(0, 0), (24, 16), (0, 32)], col("#cb1515"))
        c.star(8, 16, 4, WHITE)
    elif code == "pr":
        hstripes(c, ["#ed0000", "white", "#ed0000", "white", "#ed0000"])
        c.polygon([(0, 0), (24, 16), (0, 32)], col("#0050f0"))
        c.star(8, 16, 4, WHITE)
    elif code == "cl":
        hstripes(c, ["white", "#d52b1e"])
        c.rect(0, 0, 16, 16, col("#0039a6"))
        c.star(8, 8, 3.5, WHITE)
    elif code == "pk":
        c.rect(0, 0, FW, FH, col("#01411c"))
        c.rect(0, 0, 12, FH, WHITE)
        c.crescent(30, 16, 9, 3, WHITE)
        c.star(33, 12.5, 3, WHITE, rot=-50)
    elif code == "my":
        for i in range(14):
            c.rect(0, i * FH / 14.0, FW, (i + 1) * FH / 14.0 + 0.01, col("#cc0001") if i % 2 == 0 else WHITE)
        c.rect(0, 0, 24, 18.3, col("#010066"))
        c.crescent(9, 9, 6.5, 2, col("#ffcc00"))
        c.star(17, 9, 4, col("#ffcc00"))
    elif code == "sg":
        hstripes(c, ["#ef3340", "white"])
        c.crescent(8.5, 8, 5, 1.8, WHITE)
        for k in range(5):
            a = math.radians(-90 + k * 72)
            c.star(13 + 3 * math.cos(a), 8 + 3 * math.sin(a), 1.2, WHITE)
    elif code == "pt":
        vstripes(c, ["#006600", "#ff0000"], [2, 3])
        c.circle(19.2, 16, 7, col("#ffcc00"))
        c.circle(19.2, 16, 4.5, col("#ff0000"))
        c.rect(17.2, 13, 21.2, 19, WHITE)
    elif code == "ar":
        hstripes(c, ["lightblue", "white", "lightblue"])
        c.circle(24, 16, 3.5, col("#f6b40e"))
    elif code == "in":
        hstripes(c, ["saffron", "white", "#138808"])
        c.ring(24, 16, 3.2, 4.2, col("#000080"))
        c.circle(24, 16, 1, col("#000080"))
    elif code == "mx":
        vstripes(c, ["#006847", "white", "#ce1126"])
        c.circle(24, 16, 4, col("#8c5b2b"))
    elif code == "ca":
        vstripes(c, ["#d52b1e", "white", "#d52b1e"], [1, 2, 1])
        leaf = [(24, 6), (26, 10), (29, 9), (28, 15), (32, 12), (31, 16), (33, 17), (27, 21), (25, 21),
                (25, 26), (23, 26), (23, 21), (21, 21), (15, 17), (17, 16), (16, 12), (20, 15), (19, 9), (22, 10)]
        c.polygon(leaf, col("#d52b1e"))
    elif code == "eg":
        hstripes(c, ["#ce1126", "white", "black"])
        c.circle(24, 16, 3.2, col("#c09300"))
    elif code == "es":
        hstripes(c, ["#aa151b", "#f1bf00", "#aa151b"], [1, 2, 1])
        c.rect(12, 12, 17, 20, col("#aa151b"))
    elif code == "dz":
        vstripes(c, ["#006233", "white"])
        c.crescent(24, 16, 8, 2.2, col("#d21034"))
        c.star(27, 16, 3.5, col("#d21034"), rot=180)
    elif code == "ma":
        c.rect(0, 0, FW, FH, col("#c1272d"))
        pts = []
        for k in range(5):
            a = math.radians(-90 + k * 144)
            pts.append((24 + 8 * math.cos(a), 16.5 + 8 * math.sin(a)))
        for i in range(5):
            c.line(pts[i][0], pts[i][1], pts[(i + 1) % 5][0], pts[(i + 1) % 5][1], 1.4, col("#006233"))
    elif code == "gh":
        hstripes(c, ["#ce1126", "#fcd116", "#006b3f"])
        c.star(24, 16.5, 5, BLACK)
    elif code == "ke":
        hstripes(c, ["black", "white", "#bb0000", "white", "#006600"], [6, 1, 6, 1, 6])
        c.fill(lambda x, y: ((x - 24) / 5.0) ** 2 + ((y - 16) / 11.0) ** 2 <= 1, (18, 4, 30, 28), col("#bb0000"))
        c.fill(lambda x, y: ((x - 24) / 2.0) ** 2 + ((y - 16) / 8.0) ** 2 <= 1, (21, 7, 27, 25), BLACK)
    elif code == "np":
        c.polygon([(0, 0), (30, 14), (12, 14), (30, 32), (0, 32)], col("#003893"))
        c.polygon([(2, 3), (25, 13), (8, 13), (25, 30), (2, 30)], col("#dc143c"))
        c.circle(9, 22, 3, WHITE)
    elif code == "aq":
        c.rect(0, 0, FW, FH, col("#3a7dce"))
        c.polygon([(14, 10), (22, 7), (30, 9), (34, 15), (30, 23), (22, 25), (15, 20)], WHITE)
    else:
        return False
    return True


def generic_flag(c, code):
    """A flag of stripes and a mark, fixed by the code: distinct colours and layouts."""
    palette = ["#c8102e", "#ffffff", "#003da5", "#009a44", "#ffd100", "#000000", "#ff8200", "#5bc2e7",
               "#7a1f3d", "#00843d", "#002868", "#ef3340"]
    h = hashlib.sha256(code.encode()).digest()
    cols = []
    for b in h:
        cl = palette[b % len(palette)]
        if cl not in cols:
            cols.append(cl)
        if len(cols) == 4:
            break
    layout = h[8] % 6
    if layout == 0:
        hstripes(c, cols[:3])
    elif layout == 1:
        vstripes(c, cols[:3])
    elif layout == 2:
        hstripes(c, cols[:2])
        hoist_triangle(c, cols[2])
    elif layout == 3:
        c.rect(0, 0, FW, FH, col(cols[0]))
        c.rect(0, 12, FW, 20, col(cols[1]))
        c.rect(14, 0, 22, FH, col(cols[1]))
    elif layout == 4:
        hstripes(c, [cols[0], cols[1], cols[0]], [1, 2, 1])
    else:
        c.rect(0, 0, FW, FH, col(cols[0]))
        c.line(0, FH, FW, 0, 9, col(cols[1]))
        c.line(0, FH, FW, 0, 4, col(cols[2]))
    mark = h[9] % 3
    if mark == 0:
        c.star(10, 9, 4, col(cols[3]))
    elif mark == 1:
        c.circle(24, 16, 4.5, col(cols[3]))


def flag(code):
    c = Canvas(FW, FH, S)
    if code == "un":
        c.rect(0, 0, FW, FH, col("#5b92e5"))
        c.ring(24, 15, 6.5, 8, WHITE)
        c.ring(24, 15, 3, 4, WHITE)
        c.line(24, 7, 24, 23, 1, WHITE)
        c.line(16, 15, 32, 15, 1, WHITE)
        c.ring(24, 15, 9.5, 10.5, (255, 255, 255, 200))
    elif code in NORDIC:
        bg, cross, border = NORDIC[code]
        nordic(c, bg, cross, border)
    elif special_flag(c, code):
        pass
    elif code in H3 and H3[code]:
        hstripes(c, H3[code], H_WEIGHTS.get(code))
    elif code in V3 and V3[code]:
        vstripes(c, V3[code], V_WEIGHTS.get(code))
    else:
        generic_flag(c, code)
    return c.downsampled()


# ---- atlases ----

def battle_ui():
    with open(os.path.join(RES, "Templates", "zv_itemParamList.json"), encoding="utf-8") as f:
        items = json.load(f)["itemParamList"]
    names = []
    for row in items:
        if row["iconFileName"] not in names:
            names.append(row["iconFileName"])
    cells = [(n, skill_icon(n)) for n in SKILL_ICONS]
    cells += [(n, item_icon(n)) for n in names]
    cells += [(n, ui_sprite(n)) for n in UI_SPRITES]
    return pack(cells, 64, 64, 12)


def nation_flags():
    with open(os.path.join(RES, "Templates", "zv_countryCodeList.json"), encoding="utf-8") as f:
        rows = json.load(f)["countryCodeList"]
    codes = sorted({r["key"].lower() for r in rows})
    codes.append("un")
    cells = [(c, flag(c)) for c in codes]
    return pack(cells, FW, FH, 16)


def atlas_files(name, built):
    w, h, px, rects = built
    lines = ['  %s: [%d, %d, %d, %d]' % ((json.dumps(k),) + tuple(rects[k])) for k in rects]
    text = ('{\n "kind": "spriteAtlas",\n "image": "AtlasSprite/%s.png",\n "sprites": {\n' % name +
            ",\n".join(lines) + "\n }\n}\n")
    return {name + ".json": text.encode("utf-8"), name + ".png": png_bytes(w, h, px)}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="compare with the committed atlases instead of writing them")
    args = ap.parse_args()
    files = {}
    files.update(atlas_files("BattleUI", battle_ui()))
    files.update(atlas_files("nationFlag", nation_flags()))
    stale = []
    for fname, data in files.items():
        path = os.path.join(OUT, fname)
        if args.check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                stale.append(fname)
        else:
            os.makedirs(OUT, exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            print("wrote", os.path.relpath(path, ROOT), len(data), "bytes")
    if stale:
        print("out of date:", ", ".join(stale), "(run tools/gen_atlases.py)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
