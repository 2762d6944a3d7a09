#!/usr/bin/env python3
"""Makes the mech's part and weapon models, their meshes, materials and animations.

Everything is built here from low-poly solids (boxes, tapered boxes, prisms, cones, spheres) so the
script needs nothing but the standard library:

    python3 tools/gen_mech_models.py            # write everything and print the summary
    python3 tools/gen_mech_models.py --check    # fail if the committed files are out of date
    python3 tools/gen_mech_models.py --preview DIR   # also draw the assembled mechs as PNGs

What it writes under resources/:
  Mech_object/<head|body|arms|leg|backpack|weapon>/<name>.json   model templates (item table names)
  MechMesh/<folder>/<name>_<Armor|Frame|Glow|...>.json           their meshes
  MechAni/...                                                    arm sets, leg/body controllers, clips
  Materials/Mech/...                                             part and weapon materials
  Textures/MechPalette.png                                       the colour palette the meshes sample
  Unit/UnitObject
The effect materials the models name (Materials/Effect/...: muzzle flashes, blades, shield fields)
and the dash effects are made by tools/gen_effects.py.

Conventions: metres, +y up, +z forward (the way a unit faces), +x right; Euler angles in degrees
applied z, then x, then y, as the engine does. A part's mesh takes its colours from the palette
texture through its uvs, so every renderer of a part keeps its look when the part falls back to its
first material (after the highlight) and when it dissolves. docs/MECHS.md has the design notes.
"""
import argparse
import json
import math
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
RES = os.path.join(ROOT, "resources")

# ----------------------------------------------------------------------------------------------
# Vector and rotation helpers (the engine's conventions)


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def length(a):
    return math.sqrt(dot(a, a))


def norm(a):
    n = length(a)
    return (a[0] / n, a[1] / n, a[2] / n) if n > 1e-12 else (0.0, 0.0, 0.0)


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def mat_vec(m, v):
    return (m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2])


def euler(e):
    """Rotation matrix of Euler angles (x, y, z) in degrees: z first, then x, then y."""
    x, y, z = (math.radians(a) for a in e)
    cx, sx, cy, sy, cz, sz = math.cos(x), math.sin(x), math.cos(y), math.sin(y), math.cos(z), math.sin(z)
    rx = [[1, 0, 0], [0, cx, -sx], [0, sx, cx]]
    ry = [[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]]
    rz = [[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]]
    return mat_mul(ry, mat_mul(rx, rz))


IDENT = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]


def mirror_euler(e, s):
    """Euler angles of the rotation mirrored across the x = 0 plane when s is -1."""
    return (e[0], e[1] * s, e[2] * s)


def basis_from(direction, up_hint=(0, 1, 0)):
    """An orthonormal frame (side, up, forward) whose forward is `direction`."""
    f = norm(direction)
    if abs(dot(f, norm(up_hint))) > 0.95:
        up_hint = (0, 0, 1) if abs(f[2]) < 0.9 else (1, 0, 0)
    s = norm(cross(up_hint, f))
    u = cross(f, s)
    return s, u, f


# ----------------------------------------------------------------------------------------------
# Atlas: a 256 x 256 texture of 8 x 8 cells, each 32 x 32 pixels. Flat cells are one colour and
# sampled at their centre; panel cells carry seams, rivets, vents or stripes and are stretched over
# each large face (a face's edges land on the cell's border, so every plate gets its seam). The
# alpha channel marks the painted texels: only they take the player's colour (_PartsColor), so
# seams, trim, hazard marks and bare metal keep their own colour on any paint.

PALETTE = {
    # paint: tinted by the player's colour through _PartsColor
    "paint": "#F2F4F6", "paint2": "#C9CED4", "paint3": "#9AA1AA", "trim": "#626A74",
    # bare metal
    "frame": "#2F333A", "frame2": "#474D56", "steel": "#8A929C", "rubber": "#1B1C1F",
    # accents (the glow renderers add emission on top)
    "cyan": "#39E0FF", "orange": "#FF8A2A", "red": "#FF3B30", "green": "#5CFF7A",
    "amber": "#FFC23A", "violet": "#B46BFF", "hazard": "#E8B018", "white": "#FFFFFF",
    # the base of the additive flashes, blades and shield fields (their materials' tints are set
    # against it)
    "fx": "#626A74",
}
PAINTED = {"paint", "paint2", "paint3"}
ATLAS, CELL = 256, 32
GRID = ATLAS // CELL

# Panel cells: name -> (flat cell it stands for, design). Families have their own plate designs.
PANELS = {}
for _fam, _style in (("fm", "clean"), ("sa", "stripe"), ("ti", "rivet"), ("oc", "round"), ("tk", "rib"),
                     ("bp", "bolt")):
    for _i, _base in enumerate(("paint", "paint2", "paint3")):
        PANELS["%s_p%d" % (_fam, _i + 1)] = (_base, _style)
PANELS.update({"plate": ("frame2", "plate"), "vent": ("frame", "vent"), "hazardp": ("hazard", "hazard"),
               "tubes": ("frame", "tubes"), "gun": ("paint3", "gun"), "coil": ("frame2", "coil"),
               "tread": ("rubber", "tread")})
FAMILY_PANEL = {"FirstMan": "fm", "Salamander": "sa", "Titan": "ti", "Octopus": "oc", "Tanker": "tk",
                "Backpack": "bp"}

CELL_ORDER = list(PALETTE.keys()) + list(PANELS.keys())
CELL_POS = {c: (i % GRID, i // GRID) for i, c in enumerate(CELL_ORDER)}
assert len(CELL_ORDER) <= GRID * GRID
PALETTE_ORDER = CELL_ORDER


def flat_of(cell):
    return PANELS[cell][0] if cell in PANELS else cell


# The engine uploads the image's first row at v = 0, so v runs down the image.
def palette_uv(cell):
    """The centre of a cell."""
    col, row = CELL_POS[cell]
    return ((col + 0.5) / GRID, (row + 0.5) / GRID)


def panel_uv(cell, tx, ty):
    """A point of a panel cell: tx, ty in [0, 1] across the face (ty = 1 at its top edge); the
    face's edges fall on the centres of the cell's border pixels."""
    col, row = CELL_POS[cell]
    px = col * CELL + 0.5 + (CELL - 1) * tx
    py = row * CELL + 0.5 + (CELL - 1) * (1.0 - ty)
    return (px / ATLAS, py / ATLAS)


def hex_rgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def png_bytes(width, height, rows):
    """rows: list of lists of (r, g, b, a)."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def _shade(rgb, f):
    return tuple(max(0, min(255, int(round(c * f)))) for c in rgb)


SEAM = (22, 24, 28)


def panel_texel(style, base, x, y):
    """Colour and paint flag of texel (x, y) of a 32 x 32 panel design (y = 0 at the top)."""
    n = CELL - 1
    edge = min(x, y, n - x, n - y)
    painted = base in PAINTED
    rgb = hex_rgb(PALETTE[base])
    seam = (SEAM, False)
    # a soft darkening toward the plate's edge reads as a bevel at any distance
    body = _shade(rgb, 0.86 + 0.14 * min(edge, 6) / 6.0)
    lit = (_shade(rgb, 1.08), painted)
    if style in ("clean", "stripe", "rivet", "round", "rib", "bolt", "gun"):
        if edge == 0:
            return seam
        if edge == 1:
            return lit
    if style == "clean":  # one seam across, a small access hatch
        if y == 19 and 3 <= x <= n - 3:
            return seam
        if 21 <= y <= 26 and (x in (5, 12) and y <= 26 or y in (21, 26) and 5 <= x <= 12):
            return seam
        return (body, painted)
    if style == "stripe":  # a diagonal racing band and a thin pin line beside it
        d = x - (n - y)
        if -5 <= d <= 3:
            return (_shade(rgb, 0.62), painted)
        if d == 6:
            return seam
        return (body, painted)
    if style == "rivet":  # a double border with rivets, a cross seam
        if edge == 3:
            return seam
        if edge == 5 and (x + y) % 5 == 0:
            return ((200, 204, 208), False)
        if (x == 15 or y == 15) and edge > 5:
            return seam
        return (body, painted)
    if style == "round":  # a rounded inset plate and a round port
        cx, cy, hw, hh, r = 15.5, 15.5, 11.5, 11.5, 6.0
        qx, qy = max(abs(x - cx) - (hw - r), 0), max(abs(y - cy) - (hh - r), 0)
        d = math.hypot(qx, qy)
        if abs(d - r) < 0.8:
            return seam
        pd = math.hypot(x - 24, y - 7)
        if pd < 2.2:
            return ((30, 34, 38), False)
        if pd < 3.2:
            return seam
        return (_shade(body, 0.93) if d > r else body, painted)
    if style == "rib":  # horizontal ribs low on the plate, corner bolts
        if y >= 18 and y % 4 == 2 and 3 <= x <= n - 3:
            return seam
        if y >= 18 and y % 4 == 3 and 3 <= x <= n - 3:
            return lit
        if edge == 3 and (x in (3, n - 3)) and (y in (3, n - 3)):
            return ((190, 192, 196), False)
        return (body, painted)
    if style == "bolt":  # plain plate with four bolts
        if (x in (4, n - 4)) and (y in (4, n - 4)):
            return ((185, 188, 192), False)
        return (body, painted)
    if style == "gun":  # a gun's housing: seam, a grip texture band
        if 9 <= y <= 22 and x % 3 == 0 and 4 <= x <= n - 4:
            return (_shade(rgb, 0.7), False)
        return (body, False)
    if style == "plate":  # bare metal plate: seam, bolts, a faint brushed grain
        if edge == 0:
            return seam
        if edge == 2 and (x in (2, n - 2)) and (y in (2, n - 2)):
            return ((150, 156, 164), False)
        grain = 1.0 + 0.05 * ((y * 7 + x // 5) % 3 - 1)
        return (_shade(body, grain), False)
    if style == "vent":  # dark louvres in a frame
        if edge <= 1:
            return (hex_rgb(PALETTE["frame2"]), False)
        if y % 4 in (0, 1):
            return ((12, 13, 15), False)
        return ((_shade(rgb, 1.5)), False)
    if style == "hazard":  # yellow and black chevrons
        if edge == 0:
            return seam
        return ((rgb, False) if ((x + y) // 6) % 2 == 0 else ((26, 26, 26), False))
    if style == "tubes":  # a launcher's face: a grid of dark tubes with rims
        cx, cy = (x % 16) - 7.5, (y % 16) - 7.5
        d = math.hypot(cx, cy)
        if d < 4.2:
            return ((8, 8, 10), False)
        if d < 5.8:
            return ((150, 155, 160), False)
        return (_shade(rgb, 1.2), False)
    if style == "tread":  # track links: raised cleats across the belt
        if y % 8 in (0, 1, 2):
            return ((58, 60, 64), False)
        if y % 8 == 3:
            return ((84, 86, 90), False)
        return (rgb, False)
    if style == "coil":  # ringed barrel or emitter coil
        if x % 6 in (0, 1):
            return ((20, 22, 26), False)
        return (_shade(rgb, 1.25), False)
    return (rgb, painted)


def palette_png():
    img = [[(255, 255, 255, 0)] * ATLAS for _ in range(ATLAS)]
    for cell, (col, row) in CELL_POS.items():
        for y in range(CELL):
            for x in range(CELL):
                if cell in PANELS:
                    base, style = PANELS[cell]
                    rgb, painted = panel_texel(style, base, x, y)
                else:
                    # white and fx stay opaque for the additive effects, which use the alpha
                    rgb, painted = hex_rgb(PALETTE[cell]), cell in PAINTED or cell in ("white", "fx")
                img[row * CELL + y][col * CELL + x] = tuple(rgb) + (255 if painted else 0,)
    return png_bytes(ATLAS, ATLAS, img)


# ----------------------------------------------------------------------------------------------
# Meshes: convex solids made of flat faces. Each face gets its own vertices (flat shading; the
# engine computes the normals), its triangles face outwards (Cross(b - a, c - a) points out).


# A face this small (metres, either way) is drawn in its panel cell's flat colour: a seam round it
# would leave no plate inside.
MIN_PANEL = 0.07
# Neighbouring faces of a smooth solid closer than this share their vertices (and so a normal).
SMOOTH_COS = math.cos(math.radians(75))


class Mesh:
    def __init__(self):
        self.verts, self.uvs, self.bones, self.tris = [], [], [], []
        self.tri_cells = []  # the cell each triangle was drawn in (for the preview)

    @property
    def tri_count(self):
        return len(self.tris)

    def _emit(self, poly, uv, bone, cell):
        base = len(self.verts)
        for i, p in enumerate(poly):
            self.verts.append(p)
            self.uvs.append(uv[i] if isinstance(uv, list) else uv)
            self.bones.append(bone)
        for i in range(1, len(poly) - 1):
            self.tris.append((base, base + i, base + i + 1))
            self.tri_cells.append(cell)

    def _face_uvs(self, poly, cell):
        """Per-corner uvs of a face: a panel cell stretched over a large face, else one colour."""
        if cell not in PANELS:
            return palette_uv(cell), cell
        flat = palette_uv(flat_of(cell)), flat_of(cell)
        if len(poly) < 4:
            return flat
        n = norm(cross(sub(poly[1], poly[0]), sub(poly[2], poly[0])))
        up = (0.0, 0.0, 1.0) if abs(n[1]) > 0.9 else (0.0, 1.0, 0.0)
        u = norm(sub(up, mul(n, dot(up, n))))
        s = cross(u, n)
        xs = [dot(p, s) for p in poly]
        ys = [dot(p, u) for p in poly]
        w, h = max(xs) - min(xs), max(ys) - min(ys)
        if min(w, h) < MIN_PANEL:
            return flat
        return [panel_uv(cell, (x - min(xs)) / w, (y - min(ys)) / h) for x, y in zip(xs, ys)], cell

    def solid(self, faces, cell, bone=-1, smooth=False):
        """faces: point lists (any order within a face) of one convex solid. A smooth solid's faces
        that meet at a shallow angle share their corners, so the engine's normals round them."""
        pts = [p for f in faces for p in f]
        c = mul(tuple(map(sum, zip(*pts))), 1.0 / len(pts))
        if smooth:
            cell = flat_of(cell)
        shared = {}  # corner -> [(vertex index, summed normal)]
        for f in faces:
            poly = order_face(f, c)
            if not poly:
                continue
            uv, used = self._face_uvs(poly, cell)
            if not smooth:
                self._emit(poly, uv, bone, used)
                continue
            n = norm(cross(sub(poly[1], poly[0]), sub(poly[2], poly[0])))
            idx = []
            for p in poly:
                key = tuple(round(x, 5) for x in p)
                group = None
                for g in shared.setdefault(key, []):
                    if dot(norm(g[1]), n) > SMOOTH_COS:
                        group = g
                        break
                if group is None:
                    group = [len(self.verts), (0.0, 0.0, 0.0), []]
                    self.verts.append(p)
                    self.uvs.append(uv)
                    self.bones.append(bone)
                    shared[key].append(group)
                group[1] = add(group[1], n)
                group[2].append(n)
                idx.append(group[0])
            for i in range(1, len(idx) - 1):
                self.tris.append((idx[0], idx[i], idx[i + 1]))
                self.tri_cells.append(used)
        # every face of a smooth solid must still be lit from its own side at each shared corner
        for groups in shared.values():
            for g in groups:
                assert all(dot(norm(g[1]), n) > 0.25 for n in g[2]), "a shared corner bends too far"
        return self

    def plane(self, poly, cell, bone=-1):
        """A flat polygon seen from both sides (flashes, blades of light)."""
        uv = palette_uv(cell)
        self._emit(list(poly), uv, bone, cell)
        self._emit(list(reversed(poly)), uv, bone, cell)
        return self

    def bounds(self):
        if not self.verts:
            return None
        xs, ys, zs = zip(*self.verts)
        return (min(xs), min(ys), min(zs)), (max(xs), max(ys), max(zs))

    def to_json(self, skinned):
        def r(v):
            v = round(v, 4)
            return 0 if v == 0 else (int(v) if v == int(v) else v)

        doc = {"kind": "mesh",
               "positions": [r(c) for p in self.verts for c in p],
               "uvs": [r(c) for uv in self.uvs for c in uv],
               "indices": [i for t in self.tris for i in t]}
        if skinned:
            doc["bones"] = list(self.bones)
        return doc


def order_face(points, solid_centre):
    """Orders a convex face's points round its centre so that the face looks away from the solid's
    centre; drops repeated points; none when fewer than three remain."""
    uniq = []
    for p in points:
        if all(length(sub(p, q)) > 1e-6 for q in uniq):
            uniq.append(p)
    if len(uniq) < 3:
        return None
    fc = mul(tuple(map(sum, zip(*uniq))), 1.0 / len(uniq))
    # the face's own normal, turned away from the solid's centre
    n = (0.0, 0.0, 0.0)
    for i in range(len(uniq)):
        for j in range(i + 1, len(uniq)):
            for k in range(j + 1, len(uniq)):
                cn = cross(sub(uniq[j], uniq[i]), sub(uniq[k], uniq[i]))
                if length(cn) > length(n):
                    n = cn
    if length(n) < 1e-10:
        return None
    n = norm(n)
    if dot(n, sub(fc, solid_centre)) < 0:
        n = mul(n, -1)
    s, u, _ = basis_from(n)
    uniq.sort(key=lambda p: math.atan2(dot(sub(p, fc), u), dot(sub(p, fc), s)))
    # atan2(u, s) increases counter-clockwise seen from +n in a right-handed (s, u, n) frame;
    # basis_from gives s = up x n, u = n x s, a left-handed triple, so check and flip as needed
    poly = uniq
    if dot(cross(sub(poly[1], poly[0]), sub(poly[2], poly[0])), n) < 0:
        poly = list(reversed(poly))
    return poly


class Frame:
    """Places local shape coordinates: position, rotation (Euler), mirror in x when side is -1."""

    def __init__(self, pos=(0, 0, 0), rot=(0, 0, 0), side=1):
        self.pos, self.m, self.side = pos, euler(rot), side

    def __call__(self, p):
        q = add(mat_vec(self.m, p), self.pos)
        return (q[0] * self.side, q[1], q[2])


def box_corners(hx, hy, hz):
    return [(sx * hx, sy * hy, sz * hz) for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)]


def faces_of_box_points(p):
    """p: eight points indexed as box_corners (x major, then y, then z)."""
    idx = lambda sx, sy, sz: ((sx > 0) << 2) | ((sy > 0) << 1) | (sz > 0)
    faces = []
    for axis in range(3):
        for s in (-1, 1):
            face = []
            for a in (-1, 1):
                for b in (-1, 1):
                    c = [0, 0, 0]
                    c[axis] = s
                    c[(axis + 1) % 3] = a
                    c[(axis + 2) % 3] = b
                    face.append(p[idx(*c)])
            faces.append(face)
    return faces


def taper(size, top=None, shift=(0, 0)):
    """Eight corners of a box of `size` whose top face is `top` (x, z) wide and moved by `shift`."""
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    tx, tz = (top[0] / 2, top[1] / 2) if top else (hx, hz)
    pts = []
    for sx in (-1, 1):
        for sy in (-1, 1):
            for sz in (-1, 1):
                if sy > 0:
                    pts.append((sx * tx + shift[0], hy, sz * tz + shift[1]))
                else:
                    pts.append((sx * hx, -hy, sz * hz))
    return pts


class Builder:
    """Adds shapes to a Mesh; coordinates are in the mesh's space unless a Frame is given."""

    def __init__(self, mesh, bone=-1, side=1, remap=None):
        self.mesh, self.bone, self.side = mesh, bone, side
        self.remap = remap or {}  # cell -> the panel cell a part of this kind draws it with

    def _f(self, pos, rot):
        return Frame(pos, rot, self.side)

    def box(self, pos, size, cell, rot=(0, 0, 0), top=None, shift=(0, 0), bone=None):
        f = self._f(pos, rot)
        pts = [f(p) for p in taper(size, top, shift)]
        self.mesh.solid(faces_of_box_points(pts), self.remap.get(cell, cell), self.bone if bone is None else bone)
        return self

    def cbox(self, pos, size, cell, k=0.03, rot=(0, 0, 0), bone=None):
        """A box with chamfered edges (k: chamfer width)."""
        f = self._f(pos, rot)
        hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
        k = min(k, hx * 0.9, hy * 0.9, hz * 0.9)
        h = (hx, hy, hz)
        faces = []
        corner = {}
        for sx in (-1, 1):
            for sy in (-1, 1):
                for sz in (-1, 1):
                    s = (sx, sy, sz)
                    tri = []
                    for axis in range(3):
                        c = [s[i] * (h[i] - k) for i in range(3)]
                        c[axis] = s[axis] * h[axis]
                        tri.append(f(tuple(c)))
                    corner[s] = tri
                    faces.append(tri)
        for axis in range(3):
            for sa in (-1, 1):
                face = []
                for s, tri in corner.items():
                    if s[axis] == sa:
                        face.append(tri[axis])
                faces.append(face)
        for axis in range(3):  # edges along `axis`
            a1, a2 = (axis + 1) % 3, (axis + 2) % 3
            for s1 in (-1, 1):
                for s2 in (-1, 1):
                    face = []
                    for s, tri in corner.items():
                        if s[a1] == s1 and s[a2] == s2:
                            face += [tri[a1], tri[a2]]
                    faces.append(face)
        self.mesh.solid(faces, self.remap.get(cell, cell), self.bone if bone is None else bone)
        return self

    def prism(self, pos, r, h, cell, n=8, rot=(0, 0, 0), r_top=None, phase=None, scale=(1, 1), bone=None,
              smooth=True):
        """An n-sided prism (or cone / truncated cone) along its local y, centred on pos."""
        f = self._f(pos, rot)
        r_top = r if r_top is None else r_top
        phase = (math.pi / n) if phase is None else phase
        ring = lambda rr, y: [f((math.cos(phase + 2 * math.pi * i / n) * rr * scale[0], y,
                                 math.sin(phase + 2 * math.pi * i / n) * rr * scale[1])) for i in range(n)]
        lo, hi = ring(r, -h / 2), ring(r_top, h / 2)
        faces = [lo, hi] + [[lo[i], lo[(i + 1) % n], hi[(i + 1) % n], hi[i]] for i in range(n)]
        if r_top < 1e-6:
            apex = f((0, h / 2, 0))
            faces = [lo] + [[lo[i], lo[(i + 1) % n], apex] for i in range(n)]
        self.mesh.solid(faces, self.remap.get(cell, cell), self.bone if bone is None else bone, smooth)
        return self

    def rod(self, a, b, r, cell, n=6, r_b=None, bone=None, smooth=True):
        """A prism from point a to point b (mesh space, mirrored by side)."""
        a = (a[0] * self.side, a[1], a[2])
        b = (b[0] * self.side, b[1], b[2])
        r_b = r if r_b is None else r_b
        s, u, fwd = basis_from(sub(b, a))
        ring = lambda c, rr: [add(c, add(mul(s, math.cos(math.pi / n + 2 * math.pi * i / n) * rr),
                                         mul(u, math.sin(math.pi / n + 2 * math.pi * i / n) * rr))) for i in range(n)]
        lo, hi = ring(a, r), ring(b, r_b)
        faces = [lo, hi] + [[lo[i], lo[(i + 1) % n], hi[(i + 1) % n], hi[i]] for i in range(n)]
        self.mesh.solid(faces, self.remap.get(cell, cell), self.bone if bone is None else bone, smooth)
        return self

    def beam(self, a, b, w, d, cell, w_b=None, d_b=None, up=(0, 1, 0), bone=None):
        """A tapered box from point a to point b, w wide (side) and d deep (up)."""
        a = (a[0] * self.side, a[1], a[2])
        b = (b[0] * self.side, b[1], b[2])
        w_b = w if w_b is None else w_b
        d_b = d if d_b is None else d_b
        s, u, _ = basis_from(sub(b, a), up)
        quad = lambda c, ww, dd: [add(c, add(mul(s, x * ww / 2), mul(u, y * dd / 2)))
                                  for x, y in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
        lo, hi = quad(a, w, d), quad(b, w_b, d_b)
        faces = [lo, hi] + [[lo[i], lo[(i + 1) % 4], hi[(i + 1) % 4], hi[i]] for i in range(4)]
        self.mesh.solid(faces, self.remap.get(cell, cell), self.bone if bone is None else bone)
        return self

    def sphere(self, pos, r, cell, seg=8, rings=5, scale=(1, 1, 1), rot=(0, 0, 0), cap=None, bone=None, smooth=True):
        """A low-poly sphere; cap = lowest ring latitude in degrees for a dome (0: a half sphere)."""
        f = self._f(pos, rot)
        lat0 = -90.0 if cap is None else cap
        lats = [lat0 + (90.0 - lat0) * i / rings for i in range(rings + 1)]
        rows = []
        for lat in lats:
            la = math.radians(lat)
            rows.append([f((math.cos(la) * math.cos(2 * math.pi * j / seg) * r * scale[0], math.sin(la) * r * scale[1],
                            math.cos(la) * math.sin(2 * math.pi * j / seg) * r * scale[2])) for j in range(seg)])
        faces = []
        for i in range(rings):
            for j in range(seg):
                faces.append([rows[i][j], rows[i][(j + 1) % seg], rows[i + 1][(j + 1) % seg], rows[i + 1][j]])
        if cap is not None:
            faces.append(rows[0])
        self.mesh.solid(faces, self.remap.get(cell, cell), self.bone if bone is None else bone, smooth)
        return self

    def plane(self, pts, cell, bone=None):
        self.mesh.plane([(p[0] * self.side, p[1], p[2]) for p in pts], cell, self.bone if bone is None else bone)
        return self


# ----------------------------------------------------------------------------------------------
# Skeletons: bone name -> parent, local position, local rotation. Templates place their bones in
# the pose the meshes were made for (all local rotations zero unless a socket needs a turn).


class Skeleton:
    def __init__(self):
        self.order, self.parent, self.pos, self.rot = [], {}, {}, {}

    def add(self, name, parent, pos, rot=(0, 0, 0)):
        self.order.append(name)
        self.parent[name], self.pos[name], self.rot[name] = parent, tuple(pos), tuple(rot)
        return name

    def path(self, name):
        parts = []
        while name:
            parts.append(name)
            name = self.parent[name]
        return "/".join(reversed(parts))

    def world(self, name, local_rot=None):
        """World position and rotation matrix of a bone in the bind pose, or with the given local
        rotations (dict name -> Euler) replacing the bind ones."""
        chain = []
        n = name
        while n:
            chain.append(n)
            n = self.parent[n]
        p, m = (0.0, 0.0, 0.0), IDENT
        for n in reversed(chain):
            r = (local_rot or {}).get(n, self.rot[n])
            p = add(p, mat_vec(m, self.pos[n]))
            m = mat_mul(m, euler(r))
        return p, m

    def wpos(self, name):
        return self.world(name)[0]

    def children(self, name):
        return [n for n in self.order if self.parent[n] == name]

    def node(self, name):
        d = {"name": name}
        if any(abs(c) > 1e-9 for c in self.pos[name]):
            d["position"] = [rnd(c) for c in self.pos[name]]
        if any(abs(c) > 1e-9 for c in self.rot[name]):
            d["rotation"] = [rnd(c) for c in self.rot[name]]
        kids = [self.node(c) for c in self.children(name)]
        if kids:
            d["children"] = kids
        return d

    def roots(self):
        return [n for n in self.order if self.parent[n] is None]


def rnd(v, digits=4):
    v = round(v, digits)
    return 0 if v == 0 else (int(v) if v == int(v) else v)


def vec(v):
    return [rnd(c) for c in v]


# ----------------------------------------------------------------------------------------------
# Models

PARTS_TYPE = {"head": 1, "body": 2, "arms": 3, "leg": 4, "backpack": 5}
SIDE_NONE, SIDE_LEFT, SIDE_RIGHT, SIDE_QUAD = 0, 1, 2, 3
WEAPON_RIPLE, WEAPON_SABEL, WEAPON_SHIELD = 1, 2, 3
SHOT = {"valcan": 0, "plasma": 1, "shotgun": 2, "rocket": 3, "airBeam": 4}

ALL_PARAMS = [
    {"name": "speed", "type": "float", "default": 0},
    {"name": "weaponType", "type": "int", "default": 0},
    {"name": "act_gunshot", "type": "bool", "default": False},
    {"name": "act_swing", "type": "bool", "default": False},
    {"name": "act_guard", "type": "bool", "default": False},
    {"name": "act_forceIdle", "type": "trigger"},
]


class Model:
    """One model template: renderers (each a mesh with one material), an optional skeleton whose
    bones a skinned renderer follows, and the components of the root."""

    def __init__(self, name, folder):
        self.name, self.folder = name, folder
        self.skel = Skeleton()
        self.skin_bones = []      # bone names the skinned renderers follow, in order
        self.renderers = []       # (node name, Mesh, material path, kind, local position)
        self.components = []      # root components (dicts)
        self.extra_children = []  # nodes added after the renderers and bones

    def renderer(self, node, material, kind="skinned", pos=(0, 0, 0)):
        m = Mesh()
        self.renderers.append((node, m, material, kind, pos))
        return m

    def bone_index(self, name):
        return self.skin_bones.index(name) if name else -1

    def mesh_path(self, node):
        return "MechMesh/%s/%s_%s" % (self.folder, self.name, node)

    def tri_count(self):
        return sum(r[1].tri_count for r in self.renderers)

    def template(self):
        children = []
        for node, mesh, material, kind, pos in self.renderers:
            if kind == "skinned":
                comps = [{"type": "SkinnedMeshRenderer", "mesh": self.mesh_path(node), "materials": [material],
                          "bones": [{"ref": self.skel.path(b)} for b in self.skin_bones],
                          "rootBone": {"ref": self.skel.path(self.skin_bones[0])}}]
            else:
                comps = [{"type": "MeshFilter", "mesh": self.mesh_path(node)},
                         {"type": "MeshRenderer", "materials": [material]}]
            n = {"name": node, "components": comps}
            if any(abs(c) > 1e-9 for c in pos):
                n["position"] = vec(pos)
            children.append(n)
        children += [self.skel.node(r) for r in self.skel.roots()]
        children += self.extra_children
        return {"kind": "template", "root": {"name": self.name, "components": self.components, "children": children}}

    def bind_bounds(self):
        """Bounds of every renderer's vertices in the bind pose (model space)."""
        lo, hi = [1e9] * 3, [-1e9] * 3
        for node, mesh, _, kind, pos in self.renderers:
            for v in mesh.verts:
                p = add(v, pos) if kind != "skinned" else v
                for i in range(3):
                    lo[i], hi[i] = min(lo[i], p[i]), max(hi[i], p[i])
        return tuple(lo), tuple(hi)

    def add_break_off(self, mass):
        """The box collider (off until the part breaks) and the body that lets it fall then."""
        lo, hi = self.bind_bounds()
        self.components.append({"type": "BoxCollider", "enabled": False,
                                "center": vec(mul(add(lo, hi), 0.5)), "size": vec(sub(hi, lo))})
        # Not kinematic: the break only turns gravity on, so the body must be simulated already
        # (with no gravity and no velocity it stays where its parent carries it).
        self.components.append({"type": "Rigidbody", "mass": mass, "useGravity": False, "isKinematic": False})


class Family:
    def __init__(self, name, accent, tint, gloss, metallic):
        self.name, self.accent, self.tint, self.gloss, self.metallic = name, accent, tint, gloss, metallic

    @property
    def armor_mat(self):
        return "Materials/Mech/%s_Armor" % self.name

    @property
    def glow_mat(self):
        return "Materials/Mech/Glow_%s" % self.accent


FRAME_MAT = "Materials/Mech/Frame"
# Large faces of bare metal are bolted plates; the dark joint metal and rubber stay plain.
FRAME_CELLS = {"frame2": "plate"}


def armor_cells(family):
    """Each family's paint shades drawn as its own plate design; hazard marks as stripes."""
    fp = FAMILY_PANEL[family]
    return {"paint": fp + "_p1", "paint2": fp + "_p2", "paint3": fp + "_p3", "hazard": "hazardp"}


class PartKit:
    """A part model with its three renderers: armour (painted, first: the part's own material),
    bare frame, and glowing accents."""

    def __init__(self, fam, name, folder, kind="skinned"):
        self.fam = fam
        self.model = Model(name, folder)
        self.kind = kind
        self.armor_mesh = self.model.renderer("Armor", fam.armor_mat, kind)
        self.frame_mesh = self.model.renderer("Frame", FRAME_MAT, kind)
        self.glow_mesh = self.model.renderer("Glow", fam.glow_mat, kind)

    def _b(self, mesh, bone, side, remap=None):
        return Builder(mesh, self.model.bone_index(bone) if self.kind == "skinned" else -1, side, remap)

    def armor(self, bone=None, side=1):
        return self._b(self.armor_mesh, bone, side, armor_cells(self.fam.name))

    def frame(self, bone=None, side=1):
        return self._b(self.frame_mesh, bone, side, FRAME_CELLS)

    def glow(self, bone=None, side=1):
        return self._b(self.glow_mesh, bone, side)

    def finish(self, parts_type, side_type, controller, mass):
        comps = [{"type": "Parts", "partsType": PARTS_TYPE[parts_type], "sideType": side_type}]
        if controller:
            comps.append({"type": "Animator", "controller": controller})
        self.model.components = comps
        # drop empty renderers (a part without glowing bits)
        self.model.renderers = [r for r in self.model.renderers if r[1].tris]
        self.model.add_break_off(mass)
        return self.model


FAMILIES = {
    "FirstMan": Family("FirstMan", "cyan", "#FFFFFF", 0.55, 0.35),
    "Salamander": Family("Salamander", "orange", "#FFF6EA", 0.65, 0.3),
    "Titan": Family("Titan", "red", "#E9ECE4", 0.4, 0.5),
    "Octopus": Family("Octopus", "green", "#EEF4F6", 0.6, 0.35),
    "Tanker": Family("Tanker", "amber", "#EEE8D8", 0.35, 0.45),
}


# ---- legs -------------------------------------------------------------------------------------
# The leg stands on the unit's root: its pelvis carries "Bip001_Spine_Socket" (where the body
# sits), each foot the toe socket "Bip001 <L|R> Toe0" (foot sparks) and a second spark point
# "Bip001 <L|R> Toe02" (the heel, or the rear foot / rear track end), each thigh the thruster
# socket "Bip001 <L|R> Thigh".

LEG_SPECS = {
    # hip height, socket above the pelvis, hip half width, knee, ankle, toe, heel (local offsets,
    # right side)
    "FirstMan": dict(hip=1.42, sock=0.1, hx=0.27, knee=(0.02, -0.62, 0.09), ankle=(0, -0.56, -0.09),
                     toe=(0, -0.14, 0.36), heel=(0, -0.14, -0.2)),
    "Salamander": dict(hip=1.6, sock=0.09, hx=0.2, knee=(0.02, -0.55, 0.26), ankle=(0, -0.5, -0.36),
                       toe=(0, -0.46, 0.3), heel=(0, -0.46, -0.17)),
    "Titan": dict(hip=1.5, sock=0.13, hx=0.36, knee=(0.02, -0.63, 0.1), ankle=(0, -0.61, -0.1),
                  toe=(0, -0.18, 0.47), heel=(0, -0.18, -0.27)),
}


def biped_skeleton(model, dims):
    sk = model.skel
    sk.add("Bip001", None, (0, 0, 0))
    sk.add("Bip001 Pelvis", "Bip001", (0, dims["hip"], 0))
    sk.add("Bip001_Spine_Socket", "Bip001 Pelvis", (0, dims["sock"], 0))
    bones = ["Bip001 Pelvis"]
    for side, s in (("L", -1), ("R", 1)):
        mir = lambda v: (v[0] * s, v[1], v[2])
        t = sk.add("Bip001 %s Thigh" % side, "Bip001 Pelvis", (s * dims["hx"], -0.06, 0))
        c = sk.add("Bip001 %s Calf" % side, t, mir(dims["knee"]))
        f = sk.add("Bip001 %s Foot" % side, c, mir(dims["ankle"]))
        sk.add("Bip001 %s Toe0" % side, f, mir(dims["toe"]))
        sk.add("Bip001 %s Toe02" % side, f, mir(dims["heel"]))
        bones += [t, c, f]
    model.skin_bones = bones


def right(model, name):
    """World position of the right-side bone (the left one is its mirror)."""
    return model.skel.wpos(name.replace(" L ", " R "))


def leg_firstman(fam):
    k = PartKit(fam, "FirstMan_RIG_Leg", "leg")
    m = k.model
    biped_skeleton(m, LEG_SPECS["FirstMan"])
    py = m.skel.wpos("Bip001 Pelvis")[1]
    a = k.armor("Bip001 Pelvis")
    a.cbox((0, py + 0.05, 0), (0.5, 0.2, 0.36), "paint", k=0.04)
    a.box((0, py - 0.08, 0.12), (0.2, 0.2, 0.1), "paint2", top=(0.26, 0.12))
    k.frame("Bip001 Pelvis").box((0, py - 0.06, -0.02), (0.34, 0.14, 0.26), "frame2")
    k.glow("Bip001 Pelvis").box((0, py + 0.05, 0.185), (0.22, 0.04, 0.02), "cyan")
    for side, s in (("L", -1), ("R", 1)):
        hip, knee, ankle = right(m, "Bip001 R Thigh"), right(m, "Bip001 R Calf"), right(m, "Bip001 R Foot")
        k.armor("Bip001 Pelvis", s).box((0.34, py - 0.06, 0), (0.06, 0.28, 0.34), "paint2", rot=(0, 0, -10),
                                        top=(0.05, 0.3))
        k.frame("Bip001 Pelvis", s).prism(hip, 0.095, 0.16, "frame", n=6, rot=(0, 0, 90))
        th = k.armor("Bip001 %s Thigh" % side, s)
        th.beam(add(hip, (0, -0.05, 0)), add(knee, (0, 0.1, 0)), 0.2, 0.22, "paint", w_b=0.17, d_b=0.19,
                up=(0, 0, 1))
        th.box(add(mid(hip, knee), (0, 0, 0.11)), (0.14, 0.3, 0.04), "paint2", rot=(-8, 0, 0))
        k.frame("Bip001 %s Calf" % side, s).prism(knee, 0.085, 0.18, "frame", n=6, rot=(0, 0, 90))
        sh = k.armor("Bip001 %s Calf" % side, s)
        sh.box(add(knee, (0, 0.0, 0.1)), (0.16, 0.2, 0.1), "paint2", rot=(-12, 0, 0), top=(0.12, 0.05))
        sh.beam(add(knee, (0, -0.06, 0)), add(ankle, (0, 0.06, 0)), 0.21, 0.24, "paint", w_b=0.25, d_b=0.3,
                up=(0, 0, 1))
        k.glow("Bip001 %s Calf" % side, s).box(add(ankle, (0, 0.26, -0.16)), (0.12, 0.16, 0.02), "cyan")
        k.frame("Bip001 %s Foot" % side, s).prism(ankle, 0.07, 0.16, "frame2", n=6, rot=(0, 0, 90))
        ft = k.frame("Bip001 %s Foot" % side, s)
        ft.box((hip[0], 0.045, ankle[2] + 0.07), (0.24, 0.09, 0.6), "rubber", top=(0.22, 0.56))
        fa = k.armor("Bip001 %s Foot" % side, s)
        fa.box((hip[0], 0.13, ankle[2] + 0.24), (0.22, 0.08, 0.26), "paint", top=(0.2, 0.16), shift=(0, -0.04))
        fa.box((hip[0], 0.12, ankle[2] - 0.13), (0.18, 0.07, 0.14), "paint2")
    return k.finish("leg", SIDE_NONE, "MechAni/Leg/FirstMan_LegAniCon", 9.0)


def mid(a, b, t=0.5):
    return add(a, mul(sub(b, a), t))


def leg_salamander(fam):
    k = PartKit(fam, "Salamander_RIG_Leg", "leg")
    m = k.model
    biped_skeleton(m, LEG_SPECS["Salamander"])
    py = m.skel.wpos("Bip001 Pelvis")[1]
    a = k.armor("Bip001 Pelvis")
    a.box((0, py + 0.03, 0.02), (0.36, 0.16, 0.3), "paint", top=(0.3, 0.24))
    a.box((0, py - 0.08, 0.1), (0.12, 0.14, 0.08), "paint2", top=(0.16, 0.06))
    k.frame("Bip001 Pelvis").box((0, py - 0.02, -0.12), (0.3, 0.12, 0.16), "frame2")
    for side, s in (("L", -1), ("R", 1)):
        hip, knee, ankle = right(m, "Bip001 R Thigh"), right(m, "Bip001 R Calf"), right(m, "Bip001 R Foot")
        toe, heel = right(m, "Bip001 R Toe0"), right(m, "Bip001 R Toe02")
        # hip thruster pods
        k.frame("Bip001 Pelvis", s).prism((0.14, py + 0.02, -0.2), 0.06, 0.16, "frame", n=6, rot=(-70, 0, 0),
                                          r_top=0.045)
        k.glow("Bip001 Pelvis", s).prism((0.14, py - 0.01, -0.28), 0.045, 0.02, "orange", n=6, rot=(-70, 0, 0))
        k.frame("Bip001 Pelvis", s).prism(hip, 0.07, 0.12, "frame", n=6, rot=(0, 0, 90))
        th = k.armor("Bip001 %s Thigh" % side, s)
        th.beam(add(hip, (0, -0.03, 0)), add(knee, (0, 0.05, -0.02)), 0.15, 0.17, "paint", w_b=0.11, d_b=0.12)
        k.frame("Bip001 %s Calf" % side, s).prism(knee, 0.065, 0.14, "frame", n=6, rot=(0, 0, 90))
        sh = k.armor("Bip001 %s Calf" % side, s)
        sh.beam(add(knee, (0, -0.03, 0.02)), add(ankle, (0, 0.03, 0.02)), 0.12, 0.12, "paint", w_b=0.09, d_b=0.09)
        # a blade fin behind the shin
        sh.beam(add(mid(knee, ankle, 0.2), (0, 0, -0.07)), add(ankle, (0, 0.07, -0.1)), 0.02, 0.1, "paint2",
                d_b=0.05)
        k.glow("Bip001 %s Calf" % side, s).box(add(mid(knee, ankle), (0, 0, 0.07)), (0.05, 0.12, 0.02), "orange",
                                                rot=(35, 0, 0))
        k.frame("Bip001 %s Foot" % side, s).prism(ankle, 0.05, 0.12, "frame2", n=6, rot=(0, 0, 90))
        mt = k.frame("Bip001 %s Foot" % side, s)
        mt.beam(ankle, add(toe, (0, 0.07, -0.08)), 0.08, 0.08, "frame")
        # three claw toes and a heel spur
        fa = k.armor("Bip001 %s Foot" % side, s)
        for dx, dz in ((-0.06, 0.0), (0.0, 0.04), (0.06, 0.0)):
            fa.box((toe[0] + dx, 0.05, toe[2] - 0.04 + dz), (0.05, 0.08, 0.2), "paint2", top=(0.03, 0.12),
                   shift=(0, -0.03))
        fa.box((heel[0], 0.05, heel[2] + 0.02), (0.05, 0.08, 0.1), "paint2", top=(0.03, 0.05), shift=(0, 0.02))
    return k.finish("leg", SIDE_NONE, "MechAni/Leg/Salamander_LegAniCon", 6.0)


def leg_titan(fam):
    k = PartKit(fam, "Titan_RIG_Leg", "leg")
    m = k.model
    biped_skeleton(m, LEG_SPECS["Titan"])
    py = m.skel.wpos("Bip001 Pelvis")[1]
    a = k.armor("Bip001 Pelvis")
    a.cbox((0, py + 0.05, 0), (0.72, 0.28, 0.46), "paint", k=0.05)
    a.box((0, py - 0.12, 0.16), (0.28, 0.24, 0.12), "paint2", top=(0.36, 0.14))
    a.box((0, py - 0.1, -0.2), (0.3, 0.2, 0.1), "paint3", top=(0.36, 0.12))
    k.frame("Bip001 Pelvis").box((0, py - 0.1, 0), (0.44, 0.16, 0.3), "frame2")
    k.glow("Bip001 Pelvis").box((0, py + 0.06, 0.235), (0.3, 0.05, 0.02), "red")
    for side, s in (("L", -1), ("R", 1)):
        hip, knee, ankle = right(m, "Bip001 R Thigh"), right(m, "Bip001 R Calf"), right(m, "Bip001 R Foot")
        toe, heel = right(m, "Bip001 R Toe0"), right(m, "Bip001 R Toe02")
        # tasset plates over the hips
        k.armor("Bip001 Pelvis", s).box((0.42, py - 0.1, 0.02), (0.1, 0.36, 0.46), "paint2", rot=(0, 0, -12),
                                        top=(0.08, 0.4))
        k.frame("Bip001 Pelvis", s).prism(hip, 0.13, 0.2, "frame", n=6, rot=(0, 0, 90))
        th = k.armor("Bip001 %s Thigh" % side, s)
        th.beam(add(hip, (0, -0.06, 0)), add(knee, (0, 0.12, 0)), 0.28, 0.3, "paint", w_b=0.25, d_b=0.27,
                up=(0, 0, 1))
        k.frame("Bip001 %s Calf" % side, s).prism(knee, 0.12, 0.24, "frame", n=6, rot=(0, 0, 90))
        sh = k.armor("Bip001 %s Calf" % side, s)
        sh.cbox(add(knee, (0, 0.02, 0.14)), (0.24, 0.24, 0.12), "paint2", k=0.03, rot=(-10, 0, 0))
        sh.beam(add(knee, (0, -0.08, 0)), add(ankle, (0, 0.08, 0)), 0.32, 0.34, "paint", w_b=0.4, d_b=0.44,
                up=(0, 0, 1))
        k.frame("Bip001 %s Calf" % side, s).box(add(mid(knee, ankle, 0.55), (0.2, 0, 0)), (0.06, 0.3, 0.3), "vent")
        k.glow("Bip001 %s Calf" % side, s).box(add(mid(knee, ankle, 0.6), (0, 0, 0.225)), (0.16, 0.05, 0.02), "red")
        ft = k.frame("Bip001 %s Foot" % side, s)
        ft.prism(ankle, 0.1, 0.22, "frame2", n=6, rot=(0, 0, 90))
        ft.box((hip[0], 0.05, (toe[2] + heel[2]) / 2), (0.38, 0.1, toe[2] - heel[2] + 0.06), "rubber",
               top=(0.36, toe[2] - heel[2]))
        fa = k.armor("Bip001 %s Foot" % side, s)
        fa.box((hip[0], 0.16, toe[2] - 0.14), (0.36, 0.12, 0.3), "paint", top=(0.32, 0.16), shift=(0, -0.05))
        fa.box((hip[0], 0.15, heel[2] + 0.08), (0.3, 0.1, 0.16), "paint2", top=(0.26, 0.12))
    return k.finish("leg", SIDE_NONE, "MechAni/Leg/Titan_LegAniCon", 14.0)


def leg_octopus(fam):
    """Four legs round a round platform: front legs end in the toe sockets, rear legs in Toe02."""
    k = PartKit(fam, "Octopus_RIG_Leg", "leg")
    m = k.model
    sk = m.skel
    sk.add("Bip001", None, (0, 0, 0))
    sk.add("Bip001 Pelvis", "Bip001", (0, 1.18, 0))
    sk.add("Bip001_Spine_Socket", "Bip001 Pelvis", (0, 0.14, 0))
    bones = ["Bip001 Pelvis"]
    for side, s in (("L", -1), ("R", 1)):
        for rear, zs in (("", 1), ("Rear", -1)):
            thigh = "Bip001 %s %sThigh" % (side, rear)
            calf = "Bip001 %s %sCalf" % (side, rear)
            foot = "Bip001 %s %sFoot" % (side, rear)
            toe = "Bip001 %s Toe0%s" % (side, "2" if rear else "")
            sk.add(thigh, "Bip001 Pelvis", (s * 0.34, -0.05, zs * 0.3))
            sk.add(calf, thigh, (s * 0.42, 0.3, zs * 0.34))
            sk.add(foot, calf, (s * 0.22, -1.12, zs * 0.2))
            sk.add(toe, foot, (s * 0.05, -0.27, zs * 0.05))
            bones += [thigh, calf, foot]
    m.skin_bones = bones
    py = sk.wpos("Bip001 Pelvis")[1]
    a = k.armor("Bip001 Pelvis")
    a.prism((0, py + 0.02, 0), 0.52, 0.24, "paint", n=8, r_top=0.46)
    k.frame("Bip001 Pelvis").prism((0, py - 0.17, 0), 0.36, 0.14, "frame2", n=8, r_top=0.46)
    g = k.glow("Bip001 Pelvis")
    for ang in (0, 90, 180, 270):
        g.box((math.sin(math.radians(ang)) * 0.5, py + 0.02, math.cos(math.radians(ang)) * 0.5), (0.12, 0.04, 0.02),
              "green", rot=(0, ang, 0))
    for side, s in (("L", -1), ("R", 1)):
        for rear, zs in (("", 1), ("Rear", -1)):
            nm = lambda b: "Bip001 %s %s%s" % (side, rear, b)
            hip, knee, ankle = sk.wpos(nm("Thigh")), sk.wpos(nm("Calf")), sk.wpos(nm("Foot"))
            toe = sk.wpos("Bip001 %s Toe0%s" % (side, "2" if rear else ""))
            yaw = math.degrees(math.atan2(hip[0], hip[2]))
            k.frame("Bip001 Pelvis").prism(hip, 0.1, 0.12, "frame", n=6, rot=(90, yaw, 0))
            th = k.armor(nm("Thigh"))
            th.beam(hip, knee, 0.17, 0.15, "paint", w_b=0.14, d_b=0.13)
            k.frame(nm("Calf")).prism(knee, 0.085, 0.16, "frame", n=6, rot=(0, yaw, 90))
            sh = k.armor(nm("Calf"))
            sh.beam(add(knee, (0, -0.02, 0)), mid(knee, ankle, 0.72), 0.15, 0.15, "paint2", w_b=0.1, d_b=0.1)
            k.frame(nm("Calf")).rod(mid(knee, ankle, 0.6), ankle, 0.045, "steel", n=4)
            k.glow(nm("Calf")).box(add(mid(knee, ankle, 0.3), mul(norm((hip[0], 0, hip[2])), 0.07)), (0.05, 0.12, 0.05),
                                   "green", rot=(0, yaw, 0))
            ft = k.frame(nm("Foot"))
            ft.rod(ankle, add(toe, (0, 0.06, 0)), 0.04, "frame", n=4, r_b=0.06)
            ft.prism(add(toe, (0, 0.02, 0)), 0.13, 0.06, "rubber", n=6, r_top=0.1)
    return k.finish("leg", SIDE_QUAD, "MechAni/Leg/Octopus_LegAniCon", 12.0)


TANK_WHEEL_Z = (-0.62, 0.0, 0.62)


def leg_tanker(fam):
    """A tracked hull: each track unit is a thigh (thruster socket) with its road wheels as bones;
    the spark sockets sit at the front (Toe0) and rear (Toe02) ends of the track."""
    k = PartKit(fam, "Tanker_RIG_Leg", "leg")
    m = k.model
    sk = m.skel
    sk.add("Bip001", None, (0, 0, 0))
    sk.add("Bip001 Pelvis", "Bip001", (0, 0.8, 0))
    sk.add("Bip001_Spine_Socket", "Bip001 Pelvis", (0, 0.38, 0))
    bones = ["Bip001 Pelvis"]
    for side, s in (("L", -1), ("R", 1)):
        t = sk.add("Bip001 %s Thigh" % side, "Bip001 Pelvis", (s * 0.72, -0.4, 0))
        bones.append(t)
        for i, z in enumerate(TANK_WHEEL_Z):
            bones.append(sk.add("Bip001 %s Wheel%d" % (side, i + 1), t, (s * 0.2, -0.05, z)))
        sk.add("Bip001 %s Toe0" % side, t, (0, -0.36, 0.98))
        sk.add("Bip001 %s Toe02" % side, t, (0, -0.36, -0.98))
    m.skin_bones = bones
    py = sk.wpos("Bip001 Pelvis")[1]
    a = k.armor("Bip001 Pelvis")
    a.box((0, py + 0.06, -0.05), (1.0, 0.5, 1.5), "paint", top=(0.92, 1.3), shift=(0, -0.05))
    a.box((0, py - 0.02, 0.86), (0.96, 0.34, 0.26), "paint2", top=(0.92, 0.04), shift=(0, -0.11))
    k.frame("Bip001 Pelvis").box((0, py + 0.33, -0.6), (0.8, 0.06, 0.34), "vent")
    for x in (-0.22, 0.22):
        a.box((x, py + 0.28, 0.5), (0.18, 0.03, 0.3), "hazard")
    fr = k.frame("Bip001 Pelvis")
    fr.prism((0, py + 0.33, 0.02), 0.4, 0.08, "frame", n=8)
    fr.box((0, py - 0.28, 0), (0.9, 0.12, 1.6), "frame2")
    gl = k.glow("Bip001 Pelvis")
    for x in (-0.3, 0.3):
        gl.box((x, py + 0.06, 0.92), (0.12, 0.06, 0.03), "amber")
    for x in (-0.2, 0.0, 0.2):
        gl.box((x, py + 0.37, -0.6), (0.12, 0.02, 0.24), "amber")
    for side, s in (("L", -1), ("R", 1)):
        c = right(m, "Bip001 R Thigh")
        # the track belt: a stadium outline in the y-z plane, pushed out to the track's width
        r, half, w = 0.36, 0.66, 0.36
        outline = []
        for i in range(5):
            ang = math.radians(-90 + 45 * i)
            outline.append((c[1] + r * math.sin(ang), c[2] + half + r * math.cos(ang)))
        for i in range(5):
            ang = math.radians(90 + 45 * i)
            outline.append((c[1] + r * math.sin(ang), c[2] - half + r * math.cos(ang)))
        lo = [(s * (c[0] - w / 2), y, z) for y, z in outline]
        hi = [(s * (c[0] + w / 2), y, z) for y, z in outline]
        faces = [lo, hi] + [[lo[i], lo[(i + 1) % 10], hi[(i + 1) % 10], hi[i]] for i in range(10)]
        k.frame_mesh.solid(faces, "tread", m.bone_index("Bip001 %s Thigh" % side))
        sa = k.armor("Bip001 %s Thigh" % side, s)
        sa.box((c[0] + 0.02, c[1] + 0.3, 0), (0.42, 0.12, 1.76), "paint", top=(0.38, 1.5))
        sa.box((c[0] + 0.2, c[1] + 0.08, 0.05), (0.04, 0.26, 1.5), "paint2", top=(0.04, 1.64))
        for i, z in enumerate(TANK_WHEEL_Z):
            wb = k.frame("Bip001 %s Wheel%d" % (side, i + 1), s)
            wc = (c[0] + 0.2, c[1] - 0.05, z)
            wb.prism(add(wc, (0.02, 0, 0)), 0.2, 0.05, "steel", n=6, rot=(0, 0, 90), phase=0)
            wb.box(add(wc, (0.05, 0, 0)), (0.03, 0.3, 0.06), "frame2")
    return k.finish("leg", SIDE_NONE, "MechAni/Leg/Tanker_LegAniCon", 16.0)


# ---- bodies -----------------------------------------------------------------------------------
# Origin at the waist joint (the leg's spine socket). "Bip001 Spine" turns the waist,
# "Bip001 Spine1" the chest, which carries the head, arm, weapon and backpack sockets.

BODY_SPECS = {
    # chest pivot height; sockets in model space: head, arm (right side), weapon (right), backpack
    "FirstMan": dict(spine1=0.34, head=(0, 0.84, 0.02), arm=(0.5, 0.68, 0), weapon=(0.3, 0.84, -0.12),
                     back=(0, 0.56, -0.27)),
    "Salamander": dict(spine1=0.3, head=(0, 0.8, 0.1), arm=(0.4, 0.66, 0.03), weapon=(0.24, 0.78, -0.08),
                       back=(0, 0.5, -0.2)),
    "Titan": dict(spine1=0.36, head=(0, 0.86, 0.08), arm=(0.66, 0.74, 0), weapon=(0.42, 0.96, -0.14),
                  back=(0, 0.58, -0.36)),
    "Octopus": dict(spine1=0.26, head=(0, 0.74, 0.1), arm=(0.5, 0.46, 0.02), weapon=(0.3, 0.66, -0.1),
                    back=(0, 0.42, -0.36)),
    "Tanker": dict(spine1=0.28, head=(0, 0.7, -0.04), arm=(0.54, 0.56, 0), weapon=(0.34, 0.72, -0.16),
                   back=(0, 0.42, -0.34)),
}


def body_skeleton(model, dims):
    sk = model.skel
    sk.add("Bip001 Spine", None, (0, 0, 0))
    y1 = dims["spine1"]
    sk.add("Bip001 Spine1", "Bip001 Spine", (0, y1, 0))
    loc = lambda p: (p[0], p[1] - y1, p[2])
    sk.add("Bip001_Head_Socket", "Bip001 Spine1", loc(dims["head"]))
    for side, s in (("L", -1), ("R", 1)):
        a, w = dims["arm"], dims["weapon"]
        sk.add("Bip001_%s_Arm_Socket" % side, "Bip001 Spine1", loc((s * a[0], a[1], a[2])))
        sk.add("Bip001_%s_Weapon_Socket" % side, "Bip001 Spine1", loc((s * w[0], w[1], w[2])))
    sk.add("Bip001_Backpack_Socket", "Bip001 Spine1", loc(dims["back"]))
    model.skin_bones = ["Bip001 Spine", "Bip001 Spine1"]


def body_firstman(fam):
    k = PartKit(fam, "FirstMan_RIG_Body", "body")
    dims = BODY_SPECS["FirstMan"]
    body_skeleton(k.model, dims)
    w = k.frame("Bip001 Spine")
    w.prism((0, 0.05, 0), 0.15, 0.14, "frame", n=8)
    w.box((0, 0.2, 0), (0.36, 0.2, 0.28), "vent", top=(0.42, 0.3))
    k.armor("Bip001 Spine").box((0, 0.21, 0.13), (0.26, 0.16, 0.06), "paint2", top=(0.3, 0.05), rot=(-10, 0, 0))
    a = k.armor("Bip001 Spine1")
    a.box((0, 0.57, 0), (0.62, 0.46, 0.42), "paint", top=(0.84, 0.46))
    a.box((0, 0.6, 0.23), (0.5, 0.32, 0.06), "paint2", top=(0.62, 0.04), rot=(-8, 0, 0))
    a.box((0, 0.36, 0.2), (0.28, 0.08, 0.06), "trim")
    a.box((0, 0.58, -0.25), (0.44, 0.36, 0.08), "paint3", top=(0.5, 0.06))
    f = k.frame("Bip001 Spine1")
    f.prism((0, 0.81, 0.01), 0.12, 0.05, "frame", n=8)
    for s in (-1, 1):
        f.prism((s * 0.44, 0.68, 0), 0.09, 0.12, "frame2", n=6, rot=(0, 0, 90))
    g = k.glow("Bip001 Spine1")
    for s in (-1, 1):
        g.box((s * 0.14, 0.42, 0.215), (0.12, 0.05, 0.02), "cyan")
    return k.finish("body", SIDE_NONE, BODY_CONTROLLER, 10.0)


def body_salamander(fam):
    k = PartKit(fam, "Salamander_RIG_Body", "body")
    dims = BODY_SPECS["Salamander"]
    body_skeleton(k.model, dims)
    w = k.frame("Bip001 Spine")
    w.prism((0, 0.08, 0), 0.1, 0.18, "frame", n=6)
    w.rod((0, 0.02, -0.08), (0, 0.3, -0.1), 0.035, "steel", n=4)
    a = k.armor("Bip001 Spine1")
    a.box((0, 0.52, 0.04), (0.4, 0.4, 0.32), "paint", top=(0.6, 0.34), shift=(0, 0.04))
    a.box((0, 0.56, 0.22), (0.3, 0.26, 0.05), "paint2", top=(0.4, 0.03), rot=(-16, 0, 0))
    k.frame("Bip001 Spine1").box((0, 0.28, 0.05), (0.24, 0.1, 0.22), "vent", top=(0.32, 0.26))
    # a dorsal ridge down the back
    a.beam((0, 0.76, -0.1), (0, 0.34, -0.2), 0.04, 0.1, "trim", d_b=0.04)
    f = k.frame("Bip001 Spine1")
    f.prism((0, 0.76, 0.08), 0.08, 0.06, "frame", n=6)
    for s in (-1, 1):
        f.prism((s * 0.34, 0.66, 0.03), 0.07, 0.1, "frame2", n=6, rot=(0, 0, 90))
    g = k.glow("Bip001 Spine1")
    g.box((0, 0.44, 0.215), (0.2, 0.03, 0.02), "orange", rot=(-16, 0, 0))
    for s in (-1, 1):
        g.box((s * 0.12, 0.6, -0.15), (0.04, 0.16, 0.02), "orange")
    return k.finish("body", SIDE_NONE, BODY_CONTROLLER, 7.0)


def body_titan(fam):
    k = PartKit(fam, "Titan_RIG_Body", "body")
    dims = BODY_SPECS["Titan"]
    body_skeleton(k.model, dims)
    w = k.frame("Bip001 Spine")
    w.prism((0, 0.06, 0), 0.2, 0.16, "frame", n=8)
    aw = k.armor("Bip001 Spine")
    aw.box((0, 0.18, 0.04), (0.5, 0.1, 0.42), "paint2", top=(0.56, 0.44))
    aw.box((0, 0.28, 0.05), (0.56, 0.1, 0.46), "paint3", top=(0.62, 0.48))
    a = k.armor("Bip001 Spine1")
    a.box((0, 0.62, 0), (0.8, 0.52, 0.56), "paint", top=(1.06, 0.58))
    a.cbox((0, 0.66, 0.3), (0.6, 0.34, 0.1), "paint2", k=0.03, rot=(-8, 0, 0))
    for s in (-1, 1):
        # raised collar plates round the sunk head
        a.box((s * 0.24, 0.94, 0.02), (0.16, 0.16, 0.42), "paint2", rot=(0, 0, s * -14), top=(0.1, 0.36))
    a.box((0, 0.62, -0.31), (0.6, 0.4, 0.08), "paint3", top=(0.7, 0.06))
    f = k.frame("Bip001 Spine1")
    f.prism((0, 0.86, 0.06), 0.14, 0.06, "frame", n=8)
    for s in (-1, 1):
        f.prism((s * 0.56, 0.74, 0), 0.12, 0.14, "frame2", n=6, rot=(0, 0, 90))
    g = k.glow("Bip001 Spine1")
    g.prism((0, 0.64, 0.355), 0.07, 0.03, "red", n=6, rot=(90, 0, 0))
    for s in (-1, 1):
        g.box((s * 0.26, 0.48, 0.3), (0.14, 0.04, 0.02), "red")
    return k.finish("body", SIDE_NONE, BODY_CONTROLLER, 16.0)


def body_octopus(fam):
    k = PartKit(fam, "Octopus_RIG_Body", "body")
    dims = BODY_SPECS["Octopus"]
    body_skeleton(k.model, dims)
    w = k.frame("Bip001 Spine")
    w.prism((0, 0.06, 0), 0.3, 0.12, "frame", n=8, r_top=0.26)
    w.prism((0, 0.16, 0), 0.3, 0.08, "frame2", n=8)
    a = k.armor("Bip001 Spine1")
    a.prism((0, 0.38, 0), 0.44, 0.24, "paint", n=8, r_top=0.46)
    a.sphere((0, 0.5, -0.02), 0.44, "paint2", seg=8, rings=3, cap=0, scale=(1, 0.62, 1))
    for s in (-1, 1):
        a.box((s * 0.42, 0.46, 0.02), (0.1, 0.22, 0.26), "paint3", top=(0.06, 0.2))
    f = k.frame("Bip001 Spine1")
    f.prism((0, 0.74, 0.1), 0.1, 0.06, "frame", n=6)
    f.box((0, 0.44, -0.38), (0.32, 0.26, 0.06), "vent")
    g = k.glow("Bip001 Spine1")
    for i in range(3):
        ang = math.radians(-30 + 30 * i)
        g.box((math.sin(ang) * 0.45, 0.32, math.cos(ang) * 0.45), (0.08, 0.04, 0.02), "green",
              rot=(0, math.degrees(ang), 0))
    return k.finish("body", SIDE_NONE, BODY_CONTROLLER, 11.0)


def body_tanker(fam):
    k = PartKit(fam, "Tanker_RIG_Body", "body")
    dims = BODY_SPECS["Tanker"]
    body_skeleton(k.model, dims)
    w = k.frame("Bip001 Spine")
    w.prism((0, 0.06, 0), 0.32, 0.12, "frame", n=8)
    k.armor("Bip001 Spine").box((0, 0.2, 0), (0.72, 0.16, 0.6), "paint2", top=(0.7, 0.56))
    a = k.armor("Bip001 Spine1")
    a.box((0, 0.46, -0.02), (0.78, 0.36, 0.62), "paint", top=(0.74, 0.5), shift=(0, -0.04))
    a.box((0, 0.44, 0.31), (0.66, 0.26, 0.06), "paint2", top=(0.6, 0.03), rot=(-20, 0, 0))
    for s in (-1, 1):
        a.box((s * 0.18, 0.33, 0.34), (0.14, 0.05, 0.03), "hazard", rot=(-20, 0, 0))
    a.box((0, 0.44, -0.36), (0.56, 0.3, 0.08), "paint3")
    f = k.frame("Bip001 Spine1")
    f.prism((0, 0.67, -0.04), 0.16, 0.06, "frame", n=8)
    for s in (-1, 1):
        f.prism((s * 0.44, 0.56, 0), 0.1, 0.1, "frame2", n=6, rot=(0, 0, 90))
        f.rod((s * 0.3, 0.62, -0.3), (s * 0.3, 0.9, -0.34), 0.012, "steel", n=4)
    g = k.glow("Bip001 Spine1")
    g.box((0, 0.56, 0.325), (0.3, 0.04, 0.02), "amber", rot=(-20, 0, 0))
    return k.finish("body", SIDE_NONE, BODY_CONTROLLER, 13.0)


BODY_CONTROLLER = "MechAni/Body/BodyAniCon"


# ---- heads ------------------------------------------------------------------------------------
# Origin at the neck (the body's head socket); nothing moves, so plain mesh renderers.


def head_firstman(fam):
    k = PartKit(fam, "FirstMan_RIG_Head", "head", kind="static")
    k.frame().prism((0, 0.05, 0), 0.07, 0.1, "frame", n=6)
    a = k.armor()
    a.cbox((0, 0.2, 0), (0.26, 0.22, 0.3), "paint", k=0.045)
    a.box((0, 0.325, 0.0), (0.05, 0.06, 0.28), "paint2", top=(0.02, 0.22))
    for s in (-1, 1):
        a.box((s * 0.14, 0.15, 0.06), (0.04, 0.12, 0.16), "paint2", top=(0.04, 0.1))
        k.frame().prism((s * 0.15, 0.21, -0.03), 0.05, 0.04, "frame2", n=6, rot=(0, 0, 90))
    k.frame().rod((0.1, 0.27, -0.08), (0.14, 0.56, -0.16), 0.008, "steel", n=4)
    k.glow().box((0, 0.21, 0.148), (0.2, 0.055, 0.02), "cyan")
    return k.finish("head", SIDE_NONE, None, 2.0)


def head_salamander(fam):
    k = PartKit(fam, "Salamander_RIG_Head", "head", kind="static")
    k.frame().prism((0, 0.05, 0), 0.055, 0.1, "frame", n=6)
    a = k.armor()
    a.box((0, 0.16, 0.06), (0.2, 0.16, 0.38), "paint", top=(0.1, 0.3), shift=(0, -0.03))
    a.box((0, 0.1, 0.2), (0.1, 0.05, 0.2), "paint2", top=(0.08, 0.16))
    for s in (-1, 1):
        a.beam((s * 0.06, 0.22, -0.06), (s * 0.1, 0.3, -0.28), 0.02, 0.08, "paint2", d_b=0.03)
        k.glow().box((s * 0.08, 0.18, 0.12), (0.02, 0.03, 0.12), "orange", rot=(0, s * 12, 0))
    return k.finish("head", SIDE_NONE, None, 1.5)


def head_titan(fam):
    k = PartKit(fam, "Titan_RIG_Head", "head", kind="static")
    k.frame().prism((0, 0.04, 0), 0.1, 0.08, "frame", n=6)
    a = k.armor()
    a.cbox((0, 0.16, 0), (0.3, 0.18, 0.28), "paint", k=0.04)
    a.box((0, 0.08, 0.12), (0.24, 0.08, 0.08), "paint2", top=(0.18, 0.06))
    a.box((0, 0.265, -0.01), (0.22, 0.04, 0.22), "paint3", top=(0.14, 0.16))
    k.glow().box((0, 0.175, 0.143), (0.22, 0.03, 0.02), "red")
    return k.finish("head", SIDE_NONE, None, 3.0)


def head_octopus(fam):
    k = PartKit(fam, "Octopus_RIG_Head", "head", kind="static")
    k.frame().prism((0, 0.05, 0), 0.1, 0.1, "frame", n=6, r_top=0.07)
    a = k.armor()
    a.sphere((0, 0.2, 0), 0.17, "paint", seg=8, rings=4, scale=(1.1, 0.8, 1))
    a.box((0, 0.22, 0.13), (0.24, 0.08, 0.08), "frame2")
    g = k.glow()
    for x in (-0.08, 0, 0.08):
        g.prism((x, 0.22, 0.18), 0.025, 0.02, "green", n=6, rot=(90, 0, 0))
    for s in (-1, 1):
        k.frame().rod((s * 0.08, 0.3, -0.04), (s * 0.16, 0.48, -0.1), 0.01, "steel", n=4)
        g.box((s * 0.16, 0.48, -0.1), (0.025, 0.025, 0.025), "green")
    return k.finish("head", SIDE_NONE, None, 2.0)


def head_tanker(fam):
    k = PartKit(fam, "Tanker_RIG_Head", "head", kind="static")
    a = k.armor()
    a.prism((0, 0.09, 0), 0.17, 0.18, "paint", n=8, r_top=0.14)
    a.prism((0, 0.2, -0.02), 0.1, 0.04, "paint2", n=8)
    f = k.frame()
    f.box((0.08, 0.26, 0.04), (0.06, 0.14, 0.06), "frame2")
    f.box((0.08, 0.32, 0.07), (0.06, 0.04, 0.04), "steel")
    f.rod((-0.08, 0.2, -0.1), (-0.1, 0.7, -0.14), 0.007, "steel", n=4)
    g = k.glow()
    for ang in (-35, 0, 35):
        r = math.radians(ang)
        g.box((math.sin(r) * 0.155, 0.13, math.cos(r) * 0.155), (0.07, 0.025, 0.02), "amber", rot=(0, ang, 0))
    return k.finish("head", SIDE_NONE, None, 2.5)


# ---- arms -------------------------------------------------------------------------------------
# Origin at the shoulder joint (the body's arm socket). The bind pose is the aiming pose: upper arm
# hanging, forearm straight ahead, so a gun in the hand points where the mech faces. The hand
# carries "Bip001_<L|R>_Hand_Socket" (guns, sword), the forearm "Bip001_<L|R>_Shield_Socket" on
# its outer side, turned so a shield's front (+z) faces outwards.

ARM_SPECS = {
    "FirstMan": dict(upper=0.44, fore=0.4, shield=(0.13, 0.18)),
    "Salamander": dict(upper=0.42, fore=0.38, shield=(0.1, 0.16)),
    "Titan": dict(upper=0.46, fore=0.42, shield=(0.18, 0.18)),
    "Octopus": dict(upper=0.44, fore=0.42, shield=(0.12, 0.18)),
    "Tanker": dict(upper=0.42, fore=0.42, shield=(0.16, 0.18)),
}


def arm_skeleton(model, dims, side, s):
    sk = model.skel
    up = sk.add("Bip001 %s UpperArm" % side, None, (0, 0, 0))
    fo = sk.add("Bip001 %s Forearm" % side, up, (0, -dims["upper"], 0))
    ha = sk.add("Bip001 %s Hand" % side, fo, (0, 0, dims["fore"]))
    sk.add("Bip001_%s_Hand_Socket" % side, ha, (0, -0.02, 0.04))
    sx, sz = dims["shield"]
    sk.add("Bip001_%s_Shield_Socket" % side, fo, (s * sx, 0, sz), (0, s * 90, 0))
    model.skin_bones = [up, fo, ha]
    return up, fo, ha


def arm_model(fam, side, builder):
    s = -1 if side == "L" else 1
    name = "%s_RIG_%sarm" % (fam.name, side)
    k = PartKit(fam, name, "arms")
    dims = ARM_SPECS[fam.name]
    up, fo, ha = arm_skeleton(k.model, dims, side, s)
    elbow = (0, -dims["upper"], 0)
    wrist = (0, -dims["upper"], dims["fore"])
    builder(k, s, up, fo, ha, elbow, wrist)
    return k.finish("arms", SIDE_LEFT if side == "L" else SIDE_RIGHT,
                    ArmSet.path(side, True), 4.0)


def arms_firstman(k, s, up, fo, ha, elbow, wrist):
    a = k.armor(up, s)
    a.cbox((0.06, 0.06, 0), (0.26, 0.24, 0.32), "paint", k=0.045)
    a.box((0.2, 0.0, 0), (0.03, 0.2, 0.28), "paint2", top=(0.03, 0.22))
    a.box((0.02, -0.25, 0), (0.15, 0.18, 0.17), "paint2", top=(0.16, 0.18))
    k.frame(up, s).rod((0, -0.02, 0), add(elbow, (0, 0.06, 0)), 0.065, "frame2", n=6)
    k.glow(up, s).box((0.135, 0.1, 0.1), (0.02, 0.04, 0.08), "cyan")
    k.frame(fo, s).prism(elbow, 0.075, 0.16, "frame", n=6, rot=(0, 0, 90))
    k.armor(fo, s).beam(add(elbow, (0, 0, 0.04)), add(wrist, (0, 0, -0.03)), 0.19, 0.2, "paint", w_b=0.16, d_b=0.17)
    h = k.frame(ha, s)
    h.cbox(add(wrist, (0, -0.03, 0.06)), (0.12, 0.12, 0.14), "frame", k=0.02)
    h.box(add(wrist, (0, -0.01, 0.13)), (0.13, 0.06, 0.04), "steel")


def arms_salamander(k, s, up, fo, ha, elbow, wrist):
    a = k.armor(up, s)
    a.box((0.05, 0.06, 0.0), (0.17, 0.14, 0.24), "paint", top=(0.12, 0.16), shift=(0.02, 0))
    a.beam((0.1, 0.14, -0.06), (0.16, 0.24, -0.2), 0.02, 0.08, "paint2", d_b=0.03)
    k.frame(up, s).rod((0, -0.02, 0), add(elbow, (0, 0.05, 0)), 0.05, "frame2", n=6)
    k.frame(fo, s).prism(elbow, 0.06, 0.13, "frame", n=6, rot=(0, 0, 90))
    fa = k.armor(fo, s)
    fa.beam(add(elbow, (0, 0, 0.03)), add(wrist, (0, 0, -0.03)), 0.13, 0.13, "paint", w_b=0.11, d_b=0.11)
    k.frame(fo, s).beam(add(elbow, (0.08, 0.02, 0.1)), add(wrist, (0.08, 0.0, 0.1)), 0.015, 0.05, "steel")
    k.glow(fo, s).box(add(elbow, (0.0, 0.068, 0.2)), (0.04, 0.01, 0.14), "orange")
    k.frame(ha, s).cbox(add(wrist, (0, -0.02, 0.05)), (0.09, 0.1, 0.11), "frame", k=0.015)


def arms_titan(k, s, up, fo, ha, elbow, wrist):
    a = k.armor(up, s)
    a.cbox((0.08, 0.08, 0), (0.36, 0.3, 0.42), "paint", k=0.05)
    a.box((0.1, 0.26, 0), (0.3, 0.06, 0.36), "paint2", top=(0.22, 0.28))
    a.box((0.02, -0.26, 0), (0.2, 0.2, 0.22), "paint3", top=(0.22, 0.24))
    k.frame(up, s).rod((0, -0.02, 0), add(elbow, (0, 0.08, 0)), 0.1, "frame2", n=6)
    k.glow(up, s).box((0.265, 0.08, 0.0), (0.02, 0.05, 0.18), "red")
    k.frame(fo, s).prism(elbow, 0.11, 0.2, "frame", n=6, rot=(0, 0, 90))
    fa = k.armor(fo, s)
    fa.beam(add(elbow, (0, 0, 0.05)), add(wrist, (0, 0, -0.02)), 0.24, 0.24, "paint", w_b=0.3, d_b=0.3)
    fa.box(add(elbow, (0.16, 0, 0.22)), (0.04, 0.2, 0.26), "paint2")
    h = k.frame(ha, s)
    h.cbox(add(wrist, (0, -0.03, 0.07)), (0.17, 0.16, 0.17), "frame", k=0.025)
    h.box(add(wrist, (0, -0.01, 0.16)), (0.18, 0.08, 0.04), "steel")


def arms_octopus(k, s, up, fo, ha, elbow, wrist):
    """Segmented arms: rings down the upper arm and the forearm, and a three-finger claw."""
    a = k.armor(up, s)
    a.sphere((0.02, 0.02, 0), 0.14, "paint", seg=6, rings=4)
    for i, r in enumerate((0.095, 0.09, 0.085)):
        a.prism((0, -0.13 - 0.1 * i, 0), r, 0.07, "paint2" if i % 2 else "paint", n=6)
    k.frame(up, s).rod((0, -0.05, 0), elbow, 0.05, "frame2", n=5)
    k.frame(fo, s).sphere(elbow, 0.08, "frame", seg=6, rings=3)
    fa = k.armor(fo, s)
    for i, r in enumerate((0.085, 0.08, 0.075)):
        fa.prism(add(elbow, (0, 0, 0.1 + 0.1 * i)), r, 0.07, "paint" if i % 2 else "paint2", n=6, rot=(90, 0, 0))
    k.frame(fo, s).rod(elbow, wrist, 0.045, "frame2", n=5)
    k.glow(fo, s).prism(add(elbow, (0, 0, 0.35)), 0.07, 0.015, "green", n=6, rot=(90, 0, 0))
    h = k.frame(ha, s)
    h.prism(add(wrist, (0, -0.02, 0.02)), 0.07, 0.06, "frame", n=6, rot=(90, 0, 0))
    for ang in (0, 120, 240):
        r = math.radians(ang)
        h.beam(add(wrist, (math.sin(r) * 0.05, -0.02 + math.cos(r) * 0.05, 0.04)),
               add(wrist, (math.sin(r) * 0.07, -0.02 + math.cos(r) * 0.07, 0.15)), 0.03, 0.03, "steel", w_b=0.015,
               d_b=0.015)


def arms_tanker(k, s, up, fo, ha, elbow, wrist):
    a = k.armor(up, s)
    a.cbox((0.06, 0.04, 0), (0.28, 0.28, 0.34), "paint", k=0.03)
    a.box((0.06, 0.2, 0.0), (0.24, 0.04, 0.3), "hazard")
    f = k.frame(up, s)
    f.beam((0, -0.08, 0), add(elbow, (0, 0.05, 0)), 0.12, 0.12, "frame2")
    f.rod((0.0, -0.1, 0.09), add(elbow, (0, 0.08, 0.09)), 0.02, "steel", n=4)
    k.frame(fo, s).prism(elbow, 0.09, 0.18, "frame", n=6, rot=(0, 0, 90))
    fa = k.armor(fo, s)
    fa.cbox(add(elbow, (0, -0.01, 0.2)), (0.24, 0.24, 0.34), "paint", k=0.03)
    k.glow(fo, s).box(add(elbow, (0.125, 0.04, 0.2)), (0.02, 0.04, 0.18), "amber")
    h = k.frame(ha, s)
    h.box(add(wrist, (0, -0.02, 0.04)), (0.16, 0.14, 0.1), "frame")
    h.box(add(wrist, (0, 0.03, 0.13)), (0.14, 0.04, 0.1), "steel", top=(0.12, 0.06))
    h.box(add(wrist, (0, -0.08, 0.13)), (0.14, 0.04, 0.1), "steel", top=(0.12, 0.06))


ARM_BUILDERS = {"FirstMan": arms_firstman, "Salamander": arms_salamander, "Titan": arms_titan,
                "Octopus": arms_octopus, "Tanker": arms_tanker}


# ---- backpacks --------------------------------------------------------------------------------
# Origin at the body's backpack socket, hanging behind it (-z). They keep their own colours (the
# unit paints only head, body, arms and leg). Radar and dish turn their "Spin" piece.

BACKPACK = Family("Backpack", "cyan", "#B7BCA4", 0.45, 0.4)
SPIN_CONTROLLER = "MechAni/Backpack/SpinAniCon"


def backpack_kit(name):
    return PartKit(BACKPACK, name, "backpack", kind="static")


def mount(k, w=0.3, h=0.28):
    k.frame().box((0, 0, -0.03), (w, h, 0.06), "frame2")


def bp_ballons(k):
    mount(k)
    f = k.frame()
    f.box((0, 0.02, -0.12), (0.22, 0.3, 0.14), "frame")
    for s in (-1, 1):
        f.rod((s * 0.08, 0.16, -0.14), (s * 0.2, 0.62, -0.2), 0.012, "steel", n=4)
        k.armor().sphere((s * 0.22, 0.8, -0.22), 0.2, "paint", seg=8, rings=5, scale=(1, 1.15, 1))
        k.glow().box((s * 0.22, 0.56, -0.22), (0.06, 0.03, 0.06), "cyan")
    k.armor().box((0, 0.02, -0.2), (0.18, 0.2, 0.04), "hazard")


def bp_box(k, big=False):
    mount(k)
    w, h, d = (0.56, 0.46, 0.3) if big else (0.42, 0.34, 0.24)
    a = k.armor()
    a.cbox((0, 0, -d / 2 - 0.05), (w, h, d), "paint", k=0.025)
    a.box((0, h / 2 + 0.01, -d / 2 - 0.05), (w * 0.9, 0.03, d * 0.7), "paint3")
    if big:
        a.cbox((0, -0.02, -d - 0.12), (w * 0.8, h * 0.8, 0.14), "paint2", k=0.02)
    f = k.frame()
    for s in (-1, 1):
        f.box((s * w * 0.3, 0, -d - 0.05), (0.04, h + 0.02, 0.02), "frame")
    f.rod((0.16, -h / 2 + 0.04, -0.1), (0.34, -h / 2 - 0.06, 0.06), 0.03, "hazard", n=4)
    k.glow().box((-w / 2 + 0.06, h / 2 - 0.06, -d - 0.055), (0.05, 0.03, 0.02), "amber")


def bp_container(k):
    mount(k, 0.36, 0.36)
    a = k.armor()
    a.box((0, 0.02, -0.24), (0.52, 0.58, 0.4), "paint")
    for y in (-0.18, 0.0, 0.18):
        a.box((0, y + 0.02, -0.45), (0.54, 0.06, 0.04), "paint2")
    for s in (-1, 1):
        a.box((s * 0.27, 0.02, -0.24), (0.04, 0.6, 0.42), "paint3")
    k.frame().box((0, 0.33, -0.24), (0.3, 0.04, 0.2), "frame")
    k.glow().box((0.18, 0.24, -0.445), (0.06, 0.03, 0.02), "green")


def bp_dish(k):
    mount(k)
    f = k.frame()
    f.box((0, -0.02, -0.12), (0.24, 0.24, 0.16), "frame")
    f.rod((0, 0.1, -0.14), (0, 0.42, -0.14), 0.025, "steel", n=6)
    # the turning dish (a "Spin" child, pivot on the mast)
    sp = Builder(k.model.renderer("Spin", BACKPACK.armor_mat, "static", pos=(0, 0.46, -0.14)),
                 remap=armor_cells("Backpack"))
    sp.prism((0, 0.02, 0.02), 0.05, 0.16, "paint2", n=6, rot=(-20, 0, 0))
    sp.prism((0, 0.1, 0.05), 0.3, 0.08, "paint", n=10, r_top=0.06, rot=(-70, 0, 0))
    sp.rod((0, 0.08, 0.04), (0, 0.16, 0.26), 0.01, "steel", n=4)
    k.glow().box((0, 0.1, -0.205), (0.08, 0.04, 0.02), "cyan")


def bp_jetpack(k, twin):
    mount(k, 0.36 if twin else 0.28)
    a = k.armor()
    xs = (-0.15, 0.15) if twin else (0.0,)
    a.cbox((0, 0.04, -0.14), (0.44 if twin else 0.26, 0.34, 0.16), "paint", k=0.03)
    for x in xs:
        a.prism((x, 0.04, -0.25), 0.1, 0.5, "paint2", n=8)
        a.prism((x, 0.34, -0.25), 0.1, 0.1, "paint3", n=8, r_top=0.04)
        k.frame().prism((x, -0.28, -0.25), 0.08, 0.14, "frame", n=8, r_top=0.1)
        k.glow().prism((x, -0.355, -0.25), 0.07, 0.01, "cyan", n=8)
    for s in (-1, 1):
        k.armor().beam((s * (0.28 if twin else 0.18), 0.1, -0.2), (s * (0.42 if twin else 0.32), -0.1, -0.24), 0.02,
                       0.16, "paint3", d_b=0.08)


def bp_radar(k):
    mount(k)
    f = k.frame()
    f.box((0, 0.0, -0.14), (0.26, 0.3, 0.18), "frame")
    f.rod((0, 0.15, -0.16), (0, 0.5, -0.16), 0.02, "steel", n=6)
    k.armor().box((0, -0.02, -0.235), (0.2, 0.2, 0.02), "paint2")
    sp = Builder(k.model.renderer("Spin", BACKPACK.armor_mat, "static", pos=(0, 0.52, -0.16)),
                 remap=armor_cells("Backpack"))
    sp.box((0, 0.02, 0), (0.08, 0.06, 0.08), "paint3")
    sp.box((0, 0.1, 0.02), (0.62, 0.12, 0.03), "paint", top=(0.58, 0.02), rot=(-12, 0, 0))
    k.glow().box((0, 0.56, -0.16), (0.03, 0.03, 0.03), "red")


def bp_radio(k):
    mount(k)
    a = k.armor()
    a.cbox((0, 0.0, -0.15), (0.34, 0.4, 0.2), "paint", k=0.025)
    a.box((0, -0.1, -0.26), (0.26, 0.1, 0.03), "paint3")
    f = k.frame()
    f.rod((0.12, 0.18, -0.2), (0.14, 1.0, -0.26), 0.008, "steel", n=4)
    f.rod((-0.1, 0.18, -0.2), (-0.12, 0.46, -0.22), 0.012, "steel", n=4)
    g = k.glow()
    for i in range(3):
        g.box((-0.08 + 0.05 * i, 0.08, -0.255), (0.025, 0.025, 0.01), ("green", "amber", "red")[i])


BACKPACKS = [
    ("Backpack_Ballons", bp_ballons), ("Backpack_Box", lambda k: bp_box(k, False)),
    ("Backpack_Box_2", lambda k: bp_box(k, True)), ("Backpack_Container", bp_container),
    ("Backpack_Dish", bp_dish), ("Backpack_Jetpack_1x", lambda k: bp_jetpack(k, False)),
    ("Backpack_Jetpack_2x", lambda k: bp_jetpack(k, True)), ("Backpack_Radar", bp_radar),
    ("Backpack_Radio", bp_radio),
]


def make_backpack(name, build):
    k = backpack_kit(name)
    build(k)
    spins = any(r[0] == "Spin" for r in k.model.renderers)
    return k.finish("backpack", SIDE_NONE, SPIN_CONTROLLER if spins else None, 3.0)


# ---- weapons ----------------------------------------------------------------------------------
# Origin at the grip (the hand socket), barrel along +z. Guns carry "Muzzle" at the barrel's end
# (releasePos: where shots start and which way they fly) with the flash "Muzzle/Flash" under it.

WEAPON_MAT = "Materials/Mech/Weapon"
WEAPON_CELLS = {"paint3": "gun", "frame2": "plate", "hazard": "hazardp"}
FLASH_MAT = {"valcan": "Materials/Effect/MuzzleFlash", "shotgun": "Materials/Effect/MuzzleFlash",
             "rocket": "Materials/Effect/MuzzleFlash_Rocket", "plasma": "Materials/Effect/MuzzleFlash_Plasma",
             "airBeam": "Materials/Effect/MuzzleFlash_Beam"}
GUN_ACCENT = {"riple": "cyan", "minigun": "amber", "sniper": "red", "laserGun": "cyan", "plasmaGun": "violet",
              "shockRifles": "violet", "shotgun": "orange", "cannon": "amber"}
# What each gun family fires (docs/ITEMS.md).
GUN_SHOT = {"riple": "valcan", "minigun": "valcan", "sniper": "valcan", "laserGun": "airBeam",
            "plasmaGun": "plasma", "shockRifles": "plasma", "shotgun": "shotgun", "cannon": "rocket"}


class WeaponKit:
    def __init__(self, name, accent):
        self.model = Model(name, "weapon")
        self.body = Builder(self.model.renderer("Body", WEAPON_MAT, "static"), remap=WEAPON_CELLS)
        self.frame = Builder(self.model.renderer("Frame", FRAME_MAT, "static"), remap=FRAME_CELLS)
        self.glow = Builder(self.model.renderer("Glow", "Materials/Mech/Glow_%s" % accent, "static"))

    def finish(self, weapon_type, shot=None, muzzle=None, flash_size=0.2, extra=None):
        m = self.model
        m.renderers = [r for r in m.renderers if r[1].tris]
        comp = {"type": "Weapons", "isMainWeapon": True, "weaponType": weapon_type}
        if shot is not None:
            comp["shotType"] = SHOT[shot]
            flash = Mesh()
            fb = Builder(flash)
            L = flash_size
            # a star of crossed blades and a short cone, pointing down the barrel
            for ang in (0, 60, 120):
                r = math.radians(ang)
                dx, dy = math.cos(r) * L * 0.35, math.sin(r) * L * 0.35
                fb.plane([(-dx, -dy, 0), (dx, dy, 0), (dx * 0.3, dy * 0.3, L), (-dx * 0.3, -dy * 0.3, L)], "fx")
            fb.plane([(-L * 0.3, -L * 0.3, 0.01), (L * 0.3, -L * 0.3, 0.01), (L * 0.3, L * 0.3, 0.01),
                      (-L * 0.3, L * 0.3, 0.01)], "fx")
            m.flash = flash
            m.extra_children.append({
                "name": "Muzzle", "position": vec(muzzle),
                "children": [{"name": "Flash", "components": [
                    {"type": "MeshFilter", "mesh": m.mesh_path("Flash")},
                    {"type": "MeshRenderer", "materials": [FLASH_MAT[shot]]}]}]})
            comp["releasePos"] = {"ref": "Muzzle"}
            comp["_Muzzle"] = {"ref": "Muzzle/Flash"}
        if extra:
            for node, mesh, material in extra:
                m.extra_children.append({"name": node, "components": [
                    {"type": "MeshFilter", "mesh": m.mesh_path(node)},
                    {"type": "MeshRenderer", "materials": [material]}]})
                m.extra_meshes = getattr(m, "extra_meshes", []) + [(node, mesh)]
                if node == "Blade":
                    comp["_Muzzle"] = {"ref": "Blade"}
        m.components = [comp]
        return m


def grip(k, rake=16):
    k.frame.box((0, -0.035, -0.01), (0.045, 0.12, 0.06), "frame", rot=(rake, 0, 0))


def gun_riple(t):
    k = WeaponKit("riple_%d" % t, GUN_ACCENT["riple"])
    y = 0.07
    grip(k)
    k.body.cbox((0, y, 0.06), (0.09, 0.12, 0.4), "frame2", k=0.015)
    k.body.box((0, y - 0.005, 0.36), (0.08, 0.08, 0.22), "paint3", top=(0.07, 0.2))
    k.body.box((0, y - 0.01, -0.2), (0.06, 0.1, 0.16), "trim", top=(0.05, 0.1), shift=(0, 0.02))
    end = 0.62 + 0.04 * t
    k.frame.rod((0, y + 0.01, 0.45), (0, y + 0.01, end), 0.02, "steel", n=6)
    k.frame.prism((0, y + 0.01, end - 0.02), 0.03, 0.05, "frame", n=6, rot=(90, 0, 0))
    if t == 5:
        k.body.prism((0, y - 0.1, 0.12), 0.09, 0.07, "trim", n=8, rot=(0, 0, 90))
    else:
        k.body.box((0, y - 0.11, 0.14), (0.05, 0.16, 0.08), "frame", rot=(14, 0, 0))
    if t >= 3:
        k.frame.rod((0, y + 0.1, -0.02), (0, y + 0.1, 0.2), 0.025, "frame", n=6)
        k.glow.prism((0, y + 0.1, 0.205), 0.02, 0.01, "cyan", n=6, rot=(90, 0, 0))
    for i in range(min(t, 3)):
        for s in (-1, 1):
            k.glow.box((s * 0.047, y + 0.03, 0.02 + 0.07 * i), (0.004, 0.02, 0.05), "cyan")
    return k.finish(WEAPON_RIPLE, "valcan", (0, y + 0.01, end + 0.01), 0.22)


def gun_minigun(t):
    k = WeaponKit("minigun_%d" % t, GUN_ACCENT["minigun"])
    y = 0.09
    grip(k, 6)
    k.body.cbox((0, y, 0.0), (0.18, 0.18, 0.32), "frame2", k=0.03)
    k.body.box((-0.15, y - 0.04, -0.02), (0.11, 0.22, 0.26), "paint3")
    k.body.box((-0.15, y + 0.08, -0.02), (0.11, 0.02, 0.26), "hazard")
    k.frame.beam((0, y + 0.11, -0.1), (0, y + 0.11, 0.1), 0.03, 0.03, "frame")
    end = 0.82 + 0.12 * t
    for i in range(6):
        r = math.radians(60 * i)
        k.frame.rod((math.cos(r) * 0.045, y + math.sin(r) * 0.045, 0.16),
                    (math.cos(r) * 0.045, y + math.sin(r) * 0.045, end), 0.018, "steel", n=5)
    for z in (0.34, 0.34 + (end - 0.39) / 2, end - 0.05):
        k.body.prism((0, y, z), 0.078, 0.04, "frame", n=8, rot=(90, 0, 0))
    k.glow.prism((0, y, 0.17), 0.085, 0.02, "amber", n=8, rot=(90, 0, 0))
    return k.finish(WEAPON_RIPLE, "valcan", (0, y, end + 0.01), 0.3)


def gun_sniper(t):
    k = WeaponKit("sniper_%d" % t, GUN_ACCENT["sniper"])
    y = 0.07
    grip(k)
    k.body.cbox((0, y, 0.05), (0.08, 0.11, 0.5), "frame2", k=0.015)
    k.body.box((0, y - 0.02, -0.3), (0.06, 0.14, 0.34), "trim", top=(0.05, 0.28), shift=(0, 0.02))
    end = 1.2 + 0.06 * t
    k.frame.rod((0, y + 0.01, 0.3), (0, y + 0.01, end), 0.018, "steel", n=6, r_b=0.015)
    k.frame.box((0, y + 0.01, end - 0.04), (0.05, 0.04, 0.08), "frame")
    k.frame.rod((0, y + 0.13, -0.06), (0, y + 0.13, 0.32), 0.032, "frame", n=8)
    k.frame.box((0, y + 0.08, 0.12), (0.03, 0.06, 0.06), "frame2")
    k.glow.prism((0, y + 0.13, 0.325), 0.026, 0.01, "red", n=8, rot=(90, 0, 0))
    for s in (-1, 1):
        k.frame.rod((s * 0.02, y - 0.02, 0.5), (s * 0.03, y - 0.03, 0.82), 0.008, "frame", n=4)
    if t >= 4:
        k.body.box((0, y - 0.1, 0.12), (0.05, 0.12, 0.1), "frame", rot=(10, 0, 0))
    return k.finish(WEAPON_RIPLE, "valcan", (0, y + 0.01, end + 0.01), 0.26)


def gun_laser(t):
    k = WeaponKit("laserGun_%d" % t, GUN_ACCENT["laserGun"])
    y = 0.1
    grip(k, 8)
    L = 0.62 + 0.1 * t
    k.body.cbox((0, y, L / 2 - 0.12), (0.16, 0.16, L), "paint2", k=0.03)
    k.frame.box((0, y - 0.1, 0.22), (0.04, 0.08, 0.06), "frame")
    for s in (-1, 1):
        k.frame.beam((s * 0.07, y + 0.09, 0.0), (s * 0.07, y + 0.09, L - 0.02), 0.025, 0.03, "frame")
    for i in range(2 + t):
        k.glow.prism((0, y, 0.04 + 0.12 * i), 0.095, 0.02, "cyan", n=8, rot=(90, 0, 0))
    front = L - 0.12
    k.frame.prism((0, y, front + 0.03), 0.07, 0.06, "frame2", n=8, rot=(90, 0, 0), r_top=0.05)
    k.glow.prism((0, y, front + 0.065), 0.045, 0.012, "cyan", n=8, rot=(90, 0, 0))
    return k.finish(WEAPON_RIPLE, "airBeam", (0, y, front + 0.08), 0.3)


def gun_plasma():
    k = WeaponKit("plasmaGun", GUN_ACCENT["plasmaGun"])
    y = 0.09
    grip(k)
    k.body.box((0, y, -0.12), (0.12, 0.14, 0.2), "frame2", top=(0.1, 0.16))
    k.glow.sphere((0, y, 0.08), 0.085, "violet", seg=8, rings=4)
    for i in range(4):
        r = math.radians(45 + 90 * i)
        k.frame.rod((math.cos(r) * 0.1, y + math.sin(r) * 0.1, -0.03), (math.cos(r) * 0.1, y + math.sin(r) * 0.1, 0.2),
                    0.012, "steel", n=4)
    k.body.prism((0, y, 0.4), 0.065, 0.36, "paint3", n=8, rot=(90, 0, 0), r_top=0.045)
    for z in (0.28, 0.4, 0.52):
        k.glow.prism((0, y, z), 0.07, 0.02, "violet", n=8, rot=(90, 0, 0))
    return k.finish(WEAPON_RIPLE, "plasma", (0, y, 0.6), 0.26)


def gun_shock(t):
    k = WeaponKit("shockRifles_%d" % t, GUN_ACCENT["shockRifles"])
    y = 0.08
    grip(k)
    k.body.cbox((0, y, 0.06), (0.08, 0.1, 0.44), "paint3", k=0.015)
    k.body.box((0, y - 0.01, -0.22), (0.05, 0.09, 0.14), "trim")
    end = 0.66 + 0.05 * t
    for dy in (-0.035, 0.035):
        k.frame.beam((0, y + dy, 0.26), (0, y + dy, end), 0.03, 0.016, "steel", w_b=0.02)
    for i in range(2 + (t + 1) // 2):
        k.glow.box((0, y, 0.32 + (end - 0.38) * i / (1 + (t + 1) // 2)), (0.01, 0.06, 0.012), "violet")
    k.glow.box((0.041, y + 0.02, 0.06), (0.004, 0.02, 0.2), "violet")
    return k.finish(WEAPON_RIPLE, "plasma", (0, y, end + 0.01), 0.2)


def gun_shotgun(t):
    k = WeaponKit("shotgun_%d" % t, GUN_ACCENT["shotgun"])
    y = 0.07
    grip(k, 20)
    if t == 0:  # sawn-off: two short barrels, no stock
        k.body.cbox((0, y, 0.04), (0.1, 0.1, 0.18), "trim", k=0.015)
        for s in (-1, 1):
            k.frame.rod((s * 0.026, y + 0.01, 0.1), (s * 0.026, y + 0.01, 0.44), 0.026, "steel", n=6)
        return k.finish(WEAPON_RIPLE, "shotgun", (0, y + 0.01, 0.45), 0.28)
    k.body.cbox((0, y, 0.04), (0.09, 0.12, 0.26), "frame2", k=0.015)
    k.body.box((0, y - 0.02, -0.22), (0.06, 0.12, 0.26), "trim", top=(0.05, 0.2), shift=(0, 0.02))
    end = 0.58 + 0.04 * t
    k.frame.rod((0, y + 0.02, 0.15), (0, y + 0.02, end), 0.03, "steel", n=6)
    k.frame.rod((0, y - 0.035, 0.15), (0, y - 0.035, end - 0.1), 0.02, "frame", n=6)
    k.body.cbox((0, y - 0.03, 0.36), (0.07, 0.06, 0.14), "paint3", k=0.01)
    if t >= 4:
        for i in range(3):
            k.glow.box((0.05, y, -0.02 + 0.04 * i), (0.012, 0.03, 0.025), "orange")
    return k.finish(WEAPON_RIPLE, "shotgun", (0, y + 0.02, end + 0.01), 0.3)


def gun_cannon(t):
    """A shoulder rocket pod: a square box whose face shows four tubes with red warheads."""
    k = WeaponKit("cannon_%d" % t, GUN_ACCENT["cannon"])
    y = 0.14
    hw = 0.135 + 0.006 * t
    grip(k, 8)
    front = 0.7 + 0.04 * t
    k.body.cbox((0, y, (front - 0.36) / 2), (2 * hw, 2 * hw, front + 0.36), "tk_p2", k=0.02)
    k.frame.box((0, y, front + 0.005), (2 * hw - 0.03, 2 * hw - 0.03, 0.02), "tubes")
    for sx in (-1, 1):
        for sy in (-1, 1):
            k.body.prism((sx * (hw - 0.015) / 2, y + sy * (hw - 0.015) / 2, front + 0.012), 0.032, 0.05, "red",
                         n=6, rot=(90, 0, 0), r_top=0.0)
    k.frame.prism((0, y, -0.42), hw * 0.7, 0.12, "frame", n=8, rot=(90, 0, 0), r_top=hw * 0.6)
    k.body.box((0, y, 0.1), (2 * hw + 0.012, 2 * hw + 0.012, 0.1), "hazard")
    k.frame.box((-hw - 0.03, y + 0.06, 0.12), (0.05, 0.06, 0.14), "frame")
    k.frame.box((0, y - hw - 0.03, 0.3), (0.04, 0.08, 0.05), "frame", rot=(10, 0, 0))
    k.glow.box((-hw - 0.03, y + 0.06, 0.195), (0.03, 0.03, 0.01), "amber")
    k.glow.box((0, y + hw + 0.004, front - 0.12), (hw, 0.01, 0.04), "amber")
    return k.finish(WEAPON_RIPLE, "rocket", (0, y, front + 0.02), 0.36)


SABER_COLORS = ["cyan", "green", "amber", "orange", "red", "violet", "white"]


def saber(t):
    col = SABER_COLORS[t - 1]
    k = WeaponKit("beamSabel_%d" % t, col)
    k.frame.rod((0, 0, -0.13), (0, 0, 0.12), 0.028, "frame2", n=6)
    k.frame.prism((0, 0, -0.15), 0.035, 0.04, "steel", n=6, rot=(90, 0, 0))
    k.body.box((0, 0, 0.13), (0.14 + 0.01 * t, 0.05, 0.04), "steel")
    k.glow.prism((0, 0, 0.16), 0.03, 0.03, col, n=6, rot=(90, 0, 0))
    blade = Mesh()
    bl = Builder(blade)
    L = 0.95 + 0.07 * t
    bl.prism((0, 0, 0.17 + L / 2), 0.04, L, "fx", n=6, rot=(90, 0, 0), r_top=0.018)
    return k.finish(WEAPON_SABEL, extra=[("Blade", blade, "Materials/Effect/SaberBlade_%s" % col)])


def shield_round(t):
    k = WeaponKit("roundShield_lv%d" % t, "cyan")
    R = 0.34 + 0.06 * t
    k.frame.box((0, 0, 0.02), (0.24, 0.1, 0.04), "frame")
    k.body.prism((0, 0, 0.07), R, 0.05, "paint2", n=12, rot=(90, 0, 0), r_top=R - 0.03)
    k.frame.prism((0, 0, 0.1), 0.08, 0.03, "steel", n=8, rot=(90, 0, 0), r_top=0.05)
    if t >= 2:
        k.body.prism((0, 0, 0.1), R * 0.6, 0.02, "paint3", n=12, rot=(90, 0, 0))
    return k.finish(WEAPON_SHIELD)


def shield_metal(t):
    k = WeaponKit("metalShield_lv%d" % t, "red")
    w, h = 0.44 + 0.05 * t, 0.82 + 0.1 * t
    k.frame.box((0, 0, 0.02), (0.26, 0.12, 0.04), "frame")
    k.body.cbox((0, 0, 0.07), (w, h, 0.06), "ti_p3", k=0.025)
    k.body.box((0, h * 0.1, 0.11), (w * 0.7, h * 0.55, 0.03), "ti_p2", top=(w * 0.55, 0.025))
    k.body.box((0, -h * 0.4, 0.105), (w * 0.6, 0.07, 0.02), "hazard")
    for sx in (-1, 1):
        for sy in (-1, 1):
            k.frame.box((sx * w * 0.4, sy * h * 0.42, 0.105), (0.03, 0.03, 0.02), "steel")
    if t >= 3:
        for sy in (-1, 1):
            k.frame.prism((0, sy * h * 0.3, 0.15), 0.03, 0.08, "steel", n=4, rot=(90, 0, 0), r_top=0.0)
    k.glow.box((0, -h * 0.32, 0.105), (w * 0.4, 0.02, 0.01), "red")
    return k.finish(WEAPON_SHIELD)


def shield_energy(t):
    k = WeaponKit("energyShield_lv%d" % t, "cyan")
    k.frame.box((0, 0, 0.02), (0.3, 0.1, 0.05), "frame")
    k.body.box((0, 0, 0.06), (0.2, 0.16, 0.04), "paint3")
    R = 0.36 + 0.06 * t
    for i in range(6):
        a = math.radians(60 * i + 30)
        k.frame.box((math.cos(a) * R, math.sin(a) * R, 0.08), (0.05, 0.05, 0.03), "frame2", rot=(0, 0, 60 * i + 30))
    k.glow.prism((0, 0, 0.085), 0.04, 0.02, "cyan", n=6, rot=(90, 0, 0))
    field = Mesh()
    Builder(field).prism((0, 0, 0.09), R, 0.012, "fx", n=6, rot=(90, 0, 0), phase=0)
    return k.finish(WEAPON_SHIELD, extra=[("Field", field, "Materials/Effect/EnergyShield")])


def shield_energy_fx(t):
    k = WeaponKit("energyFxShield_lv%d" % t, "green")
    k.frame.box((0, 0, 0.02), (0.22, 0.1, 0.05), "frame")
    k.frame.prism((0, 0, 0.06), 0.06, 0.04, "frame2", n=8, rot=(90, 0, 0))
    k.glow.prism((0, 0, 0.085), 0.045, 0.01, "green", n=8, rot=(90, 0, 0))
    R = 0.46 + 0.08 * t
    field = Mesh()
    Builder(field).sphere((0, 0, 0.02), R, "fx", seg=10, rings=3, cap=20, rot=(90, 0, 0), scale=(1, 0.5, 1))
    return k.finish(WEAPON_SHIELD, extra=[("Field", field, "Materials/Effect/EnergyFxShield")])


def all_weapons():
    out = [gun_riple(t) for t in range(1, 6)]
    out += [gun_minigun(t) for t in (1, 2)]
    out += [gun_sniper(t) for t in range(1, 6)]
    out += [gun_laser(t) for t in (1, 2)]
    out.append(gun_plasma())
    out += [gun_shock(t) for t in range(1, 6)]
    out += [gun_shotgun(t) for t in range(0, 6)]
    out += [gun_cannon(t) for t in range(1, 6)]
    out += [saber(t) for t in range(1, 8)]
    out += [shield_energy_fx(1), shield_energy(1), shield_energy(2), shield_energy(3), shield_metal(1),
            shield_metal(2), shield_metal(3), shield_round(1), shield_round(2), shield_energy_fx(2)]
    return out


# ----------------------------------------------------------------------------------------------
# Animation
#
# Fire rates: a looping gun clip of length L with one GunShotImpact event fires 1 / L shots a
# second. GunShotImpact(1) is the right hand (the main gun), GunShotImpact(0) the left (the sub
# gun). Every gun of one carrying style fires at that style's pace (docs/ITEMS.md).

SOLO_PERIOD = 1.0 / 6.0   # one main gun: 6 shots a second
DUAL_PERIOD = 0.25        # two guns: 4 a second each, alternating, 8 in all
LONG_PERIOD = 2.0 / 3.0   # shotgun, rocket, beam: 1.5 a second
SWING_PERIOD = 0.8        # one sword strike every 0.8 s while the swing is held
SWING_HIT = 0.32          # the blade crosses the front
# The guns fire 0.2 s after the gun pose starts; the events sit just after that so the first shot
# is not lost.
SOLO_EVENT = 0.05
DUAL_EVENT_RIGHT, DUAL_EVENT_LEFT = 0.21, 0.085
LONG_EVENT = 0.25

EQUIP_SOLO, EQUIP_DUAL, EQUIP_LONG = 0, 1, 2


def clip(length, curves, events=(), loop=True):
    doc = {"kind": "animationClip", "length": rnd(length, 6), "loop": loop}
    if events:
        doc["events"] = [dict(time=rnd(t, 6), function=f, **({"int": i} if i is not None else {}))
                         for t, f, i in events]
    doc["curves"] = curves
    return doc


def rot_curve(path, keys):
    """keys: [(time, (x, y, z))]."""
    return {"path": path, "rotation": [[rnd(t, 6)] + [rnd(c, 3) for c in e] for t, e in keys]}


def pose_curves(paths, keys_by_bone):
    return [rot_curve(paths[b], keys) for b, keys in keys_by_bone.items()]


class ArmSet:
    """The four arm animation sets (base and second, per side) and their clips. Poses are written
    for the right arm (upper arm, forearm, hand Euler angles); the left arm is the mirror."""

    @staticmethod
    def path(side, base):
        return "MechAni/%sArmAniConOver%s" % (side, "" if base else "2")

    # poses: (upper arm, forearm, hand)
    REST = ((8, 0, 5), (38, 0, 0), (0, 0, 0))
    AIM = ((-14, 0, 3), (14, 0, 0), (0, 0, 0))
    AIM_KICK = ((-17, 0, 3), (7, 0, 0), (-6, 0, 0))
    SUPPORT = ((-18, -14, 3), (26, -32, 0), (0, 0, 0))
    LONG_AIM = ((-24, 0, 2), (24, 0, 0), (0, 0, 0))
    LONG_KICK = ((-33, 0, 2), (14, 0, 0), (-8, 0, 0))
    LONG_SUPPORT = ((-34, -26, 0), (22, -52, 0), (0, 0, 0))
    GUARD_SHIELD = ((-38, -30, 6), (16, -62, 0), (0, 0, 0))
    GUARD_OTHER = ((-6, 0, 4), (28, 0, 0), (0, 0, 0))
    BALANCE = ((-8, 10, 16), (44, 0, 0), (0, 0, 0))
    # a flat cut from the right across the front to the left, the blade passing ahead at the hit
    SWING = [(0.0, ((-85, 75, 0), (40, 0, 0), (0, 0, 0))),
             (0.18, ((-100, 85, 0), (35, 0, 0), (-10, 0, 0))),
             (0.34, ((-62, 10, 0), (55, 0, 0), (0, 0, 0))),
             (0.5, ((-35, -50, 0), (45, -15, 0), (10, 0, 0))),
             (0.8, ((-85, 75, 0), (40, 0, 0), (0, 0, 0)))]
    # the second sets: arms braced lower and wider on a four-legged platform
    REST2 = ((-6, 0, 12), (44, 0, 0), (0, 0, 0))
    AIM2 = ((-30, 0, 10), (30, 0, 0), (0, 0, 0))
    AIM2_KICK = ((-32, 0, 10), (25, 0, 0), (-4, 0, 0))
    LONG_AIM2 = ((-38, 0, 8), (38, 0, 0), (0, 0, 0))
    LONG_KICK2 = ((-44, 0, 8), (30, 0, 0), (-6, 0, 0))

    def __init__(self):
        self.clips = {}        # resource path -> document
        self.controllers = {}  # resource path -> document

    def build(self):
        for side in ("L", "R"):
            for base in (True, False):
                self._set(side, base)
        return self

    def _set(self, side, base):
        s = -1 if side == "L" else 1
        bones = ("Bip001 %s UpperArm" % side, "Bip001 %s Forearm" % side, "Bip001 %s Hand" % side)
        paths = {0: bones[0], 1: bones[0] + "/" + bones[1], 2: bones[0] + "/" + bones[1] + "/" + bones[2]}
        mir = lambda pose: tuple(mirror_euler(p, s) for p in pose)
        suffix = "" if base else "2"
        prefix = "MechAni/Clips/%sArm%s_" % (side, suffix)
        rest = self.REST if base else self.REST2
        aim, kick = (self.AIM, self.AIM_KICK) if base else (self.AIM2, self.AIM2_KICK)
        laim, lkick = (self.LONG_AIM, self.LONG_KICK) if base else (self.LONG_AIM2, self.LONG_KICK2)
        right = side == "R"

        def posed(length, timeline, events=()):
            keys = {0: [], 1: [], 2: []}
            for t, pose in timeline:
                for i, e in enumerate(mir(pose)):
                    keys[i].append((t, e))
            return clip(length, pose_curves(paths, keys), events)

        def hold(pose, length=1.0):
            return posed(length, [(0, pose), (length, pose)])

        def recoil(period, event, still, kicked, fire, arg):
            if not fire:
                return hold(still, period)
            t_kick = min(event + 0.03, period - 0.02)
            t_back = min(event + 0.03 + period * 0.45, period - 0.005)
            timeline = [(0, still), (event, still), (t_kick, kicked), (t_back, still), (period, still)]
            return posed(period, timeline, [(event, "GunShotImpact", arg)])

        breathe = tuple((p[0] + 2, p[1], p[2]) if i == 0 else (p[0] + 4, p[1], p[2]) if i == 1 else p
                        for i, p in enumerate(rest))
        swing_fwd = tuple((p[0] - 14, p[1], p[2]) if i == 0 else (p[0] - 8, p[1], p[2]) if i == 1 else p
                          for i, p in enumerate(rest))
        swing_back = tuple((p[0] + 14, p[1], p[2]) if i == 0 else (p[0] + 6, p[1], p[2]) if i == 1 else p
                           for i, p in enumerate(rest))
        first, second = (swing_fwd, swing_back) if right else (swing_back, swing_fwd)
        clips = {
            "Idle": posed(2.4, [(0, rest), (1.2, breathe), (2.4, rest)]),
            "Walk": posed(1.0, [(0, first), (0.5, second), (1.0, first)]),
            # the right arm fires the main gun; the left arm fires only the sub gun, when dual
            "ShotSolo": recoil(SOLO_PERIOD, SOLO_EVENT, aim, kick, right, 1) if right
            else hold(self.SUPPORT if base else aim),
            "ShotDual": recoil(DUAL_PERIOD, DUAL_EVENT_RIGHT if right else DUAL_EVENT_LEFT, aim, kick, True,
                               1 if right else 0),
            "ShotLong": recoil(LONG_PERIOD, LONG_EVENT, laim, lkick, True, 1) if right
            else hold(self.LONG_SUPPORT),
            "Guard": hold(self.GUARD_OTHER if right else self.GUARD_SHIELD),
        }
        if right:
            clips["Swing"] = posed(SWING_PERIOD, self.SWING, [(SWING_HIT, "SwingImpact", None)])
        else:
            clips["Swing"] = posed(SWING_PERIOD, [(0, self.BALANCE), (0.34, tuple(
                (p[0] - 10, p[1], p[2]) if i == 0 else p for i, p in enumerate(self.BALANCE))), (0.8, self.BALANCE)])
        for name, doc in clips.items():
            self.clips[prefix + name] = doc
        states = [("idle", "Idle"), ("walk", "Walk"), ("gunshot_solo", "ShotSolo"), ("gunshot_dual", "ShotDual"),
                  ("gunshot_long", "ShotLong"), ("swing", "Swing"), ("guard", "Guard")]
        priority = ["swing", "gunshot", "guard"] if right else ["swing", "guard", "gunshot"]
        self.controllers[self.path(side, base)] = upper_body_controller(
            [(n, prefix + c) for n, c in states], priority, gun_states=True)


def cond(param, mode, value=None):
    c = {"parameter": param, "mode": mode}
    if value is not None:
        c["value"] = value
    return c


GUN_STATES = [("gunshot_solo", EQUIP_SOLO), ("gunshot_dual", EQUIP_DUAL), ("gunshot_long", EQUIP_LONG)]


def upper_body_controller(states, priority, gun_states):
    """idle / walk by "speed"; the actions by their bools, the higher in `priority` winning when
    several hold; "act_forceIdle" returns to idle from anywhere."""
    names = [s for s, _ in states]
    doc = {"kind": "animatorController", "parameters": ALL_PARAMS, "defaultState": "idle",
           "states": [], "transitions": []}
    for n, c in states:
        st = {"name": n, "clip": c}
        doc["states"].append(st)
    tr = doc["transitions"]
    tr.append({"from": "any", "to": "idle", "canTransitionToSelf": True, "duration": 0.1,
               "conditions": [cond("act_forceIdle", "trigger")]})

    def entries(action):
        """(state, conditions) that start an action."""
        if action == "swing":
            return [("swing", [cond("act_swing", "true")])]
        if action == "guard":
            return [("guard", [cond("act_guard", "true")])]
        if gun_states:
            return [(st, [cond("act_gunshot", "true"), cond("weaponType", "equals", wt)]) for st, wt in GUN_STATES]
        return [("gunshot", [cond("act_gunshot", "true")])]

    def exits(action, state):
        """conditions (each alone) under which an action state stops."""
        if action == "swing":
            return [[cond("act_swing", "false")]]
        if action == "guard":
            return [[cond("act_guard", "false")]]
        out = [[cond("act_gunshot", "false")]]
        if gun_states:
            wt = dict(GUN_STATES)[state]
            out.append([cond("weaponType", "notEqual", wt)])
        return out

    for rank, action in enumerate(priority):
        for state, _ in entries(action):
            for higher in priority[:rank]:
                for to, c in entries(higher):
                    tr.append({"from": state, "to": to, "duration": 0.1, "conditions": c})
            for c in exits(action, state):
                tr.append({"from": state, "to": "idle", "duration": 0.15, "conditions": c})
    for src in ("idle", "walk"):
        for action in priority:
            for to, c in entries(action):
                tr.append({"from": src, "to": to, "duration": 0.1, "conditions": c})
    tr.append({"from": "idle", "to": "walk", "duration": 0.2, "conditions": [cond("speed", "greater", 0.1)]})
    tr.append({"from": "walk", "to": "idle", "duration": 0.2, "conditions": [cond("speed", "less", 0.1)]})
    assert all(t["to"] in names and (t["from"] == "any" or t["from"] in names) for t in tr)
    return doc


def body_animation():
    clips = {}
    sp, sp1 = "Bip001 Spine", "Bip001 Spine/Bip001 Spine1"
    clips["MechAni/Clips/Body_Idle"] = clip(3.0, [rot_curve(sp1, [(0, (0, 0, 0)), (1.5, (1.5, 0, 0)), (3.0, (0, 0, 0))])])
    clips["MechAni/Clips/Body_Walk"] = clip(1.0, [
        rot_curve(sp, [(0, (5, -2, 0)), (0.5, (5, 2, 0)), (1.0, (5, -2, 0))])])
    clips["MechAni/Clips/Body_Gunshot"] = clip(1.0, [rot_curve(sp, [(0, (0, 0, 0))]), rot_curve(sp1, [(0, (0, 0, 0))])])
    clips["MechAni/Clips/Body_Swing"] = clip(SWING_PERIOD, [
        rot_curve(sp1, [(0, (0, 22, 0)), (0.18, (-3, 28, 0)), (0.34, (4, -4, 0)), (0.5, (6, -30, 0)),
                        (SWING_PERIOD, (0, 22, 0))])])
    clips["MechAni/Clips/Body_Guard"] = clip(1.0, [rot_curve(sp1, [(0, (6, 14, 0)), (1.0, (6, 14, 0))])])
    states = [("idle", "MechAni/Clips/Body_Idle"), ("walk", "MechAni/Clips/Body_Walk"),
              ("gunshot", "MechAni/Clips/Body_Gunshot"), ("swing", "MechAni/Clips/Body_Swing"),
              ("guard", "MechAni/Clips/Body_Guard")]
    return clips, {BODY_CONTROLLER: upper_body_controller(states, ["swing", "gunshot", "guard"], gun_states=False)}


WALK_PERIOD = 1.0   # one stride (both feet) at "speed" 0.8
WALK_STATE_SPEED = 1.25


def leg_controller(name, idle, walk):
    return {"kind": "animatorController", "parameters": ALL_PARAMS, "defaultState": "idle",
            "states": [{"name": "idle", "clip": idle},
                       {"name": "walk", "clip": walk, "speed": WALK_STATE_SPEED, "speedParameter": "speed"}],
            "transitions": [
                {"from": "idle", "to": "walk", "duration": 0.2, "conditions": [cond("speed", "greater", 0.1)]},
                {"from": "walk", "to": "idle", "duration": 0.25, "conditions": [cond("speed", "less", 0.1)]}]}


def leg_animation(model, fam):
    """A stride for the two-legged families, a diagonal gait for the walker, turning wheels for the
    tracks. Every stride plants a foot twice a cycle, each time with the spark sound."""
    sk = model.skel
    P = lambda b: sk.path(b)
    pel = "Bip001 Pelvis"
    hip = sk.pos[pel]
    name = fam.name
    idle = clip(2.0, [{"path": P(pel), "position": [[0] + vec(hip), [1.0] + vec(add(hip, (0, -0.015, 0))),
                                                    [2.0] + vec(hip)]}])
    events = [(0.25 * WALK_PERIOD, "MoveSparkSound", None), (0.75 * WALK_PERIOD, "MoveSparkSound", None)]
    curves = []
    if name in ("FirstMan", "Salamander", "Titan"):
        stride = {"FirstMan": 24, "Salamander": 30, "Titan": 16}[name]
        bend = {"FirstMan": 42, "Salamander": 34, "Titan": 30}[name]
        knee_sign = -1 if name == "Salamander" else 1  # the reverse knee folds the other way
        bob = {"FirstMan": 0.035, "Salamander": 0.05, "Titan": 0.025}[name]
        phases = [(0.0, -stride, 4, 10), (0.25, -stride * 0.2, 3, 2), (0.5, stride * 0.85, 8, -12),
                  (0.7, 0.0, bend, -8)]
        for side, offset in (("L", 0.0), ("R", 0.5)):
            keys = {"Thigh": [], "Calf": [], "Foot": []}
            pts = []
            for u, th, ca, fo in phases:
                pts.append(((u + offset) % 1.0, th, ca * knee_sign, fo - (th + ca * knee_sign) * 0.6))
            pts.sort()
            if pts[0][0] > 0:
                pts.insert(0, (0.0,) + interp_phase(pts, 0.0))
            if pts[-1][0] < 1:
                pts.append((1.0,) + interp_phase(pts, 1.0))
            for u, th, ca, fo in pts:
                t = u * WALK_PERIOD
                keys["Thigh"].append((t, (th, 0, 0)))
                keys["Calf"].append((t, (ca, 0, 0)))
                keys["Foot"].append((t, (fo, 0, 0)))
            for b, k in keys.items():
                curves.append(rot_curve(P("Bip001 %s %s" % (side, b)), k))
        curves.append({"path": P(pel),
                       "position": [[rnd(u * WALK_PERIOD, 4)] + vec(add(hip, (0, -bob if u in (0.25, 0.75) else 0, 0)))
                                    for u in (0, 0.25, 0.5, 0.75, 1.0)],
                       "rotation": [[rnd(u * WALK_PERIOD, 4), 0, y, 0] for u, y in ((0, 3), (0.5, -3), (1.0, 3))]})
    elif name == "Octopus":
        for side, s in (("L", -1), ("R", 1)):
            for rear, phase in (("", 0.0 if side == "L" else 0.5), ("Rear", 0.5 if side == "L" else 0.0)):
                # right-side terms: forward swing turns the leg by -yaw, lifting rolls it by +z
                zs = 1 if rear == "" else -1
                pts = [(0.0, 10, 0), (0.25, 0, 14), (0.5, -10, 0)]
                keys = []
                for u, yaw, lift in pts:
                    keys.append(((u + phase) % 1.0, yaw * zs, lift))
                keys.sort()
                if keys[0][0] > 0:
                    keys.insert(0, (0.0,) + interp_phase(keys, 0.0))
                if keys[-1][0] < 1:
                    keys.append((1.0,) + interp_phase(keys, 1.0))
                thigh = "Bip001 %s %sThigh" % (side, rear)
                calf = "Bip001 %s %sCalf" % (side, rear)
                curves.append(rot_curve(P(thigh), [(u * WALK_PERIOD, mirror_euler((0, yaw, lift), s))
                                                   for u, yaw, lift in keys]))
                curves.append(rot_curve(P(calf), [(u * WALK_PERIOD, mirror_euler((0, 0, -lift * 0.5), s))
                                                  for u, yaw, lift in keys]))
        curves.append({"path": P(pel), "position": [[0] + vec(hip), [0.25] + vec(add(hip, (0, -0.03, 0))),
                                                    [0.5] + vec(hip), [0.75] + vec(add(hip, (0, -0.03, 0))),
                                                    [1.0] + vec(hip)]})
    else:  # tracks: every road wheel turns once a cycle; the hull rocks a little
        for side in ("L", "R"):
            for i in range(len(TANK_WHEEL_Z)):
                curves.append(rot_curve(P("Bip001 %s Wheel%d" % (side, i + 1)),
                                        [(0, (0, 0, 0)), (WALK_PERIOD, (360, 0, 0))]))
        curves.append({"path": P(pel), "rotation": [[0, 0, 0, 0], [0.5, -1.5, 0, 0], [1.0, 0, 0, 0]]})
    walk = clip(WALK_PERIOD, curves, events)
    base = "MechAni/Clips/%s_Leg_" % name
    clips = {base + "Idle": idle, base + "Walk": walk}
    ctl = {"MechAni/Leg/%s_LegAniCon" % name: leg_controller(name, base + "Idle", base + "Walk")}
    return clips, ctl


def interp_phase(pts, u):
    """Values at phase u of a cyclic key list (sorted by phase)."""
    ext = [(p[0] - 1.0,) + p[1:] for p in pts] + list(pts) + [(p[0] + 1.0,) + p[1:] for p in pts]
    for a, b in zip(ext, ext[1:]):
        if a[0] <= u <= b[0] and b[0] > a[0]:
            f = (u - a[0]) / (b[0] - a[0])
            return tuple(x + (y - x) * f for x, y in zip(a[1:], b[1:]))
    return pts[0][1:]


def spin_animation():
    c = clip(4.0, [rot_curve("Spin", [(0, (0, 0, 0)), (4.0, (0, 360, 0))])])
    ctl = {"kind": "animatorController", "parameters": ALL_PARAMS, "defaultState": "idle",
           "states": [{"name": "idle", "clip": "MechAni/Clips/Backpack_Spin"}], "transitions": []}
    return {"MechAni/Clips/Backpack_Spin": c}, {SPIN_CONTROLLER: ctl}


# ----------------------------------------------------------------------------------------------
# Materials, effects and the unit

PALETTE_TEX = "Textures/MechPalette"
GLOW = {c: PALETTE[c] for c in ("cyan", "orange", "red", "green", "amber", "violet", "white")}


def hex_color(h, scale=1.0, alpha=1.0):
    r, g, b = hex_rgb(h)
    return [rnd(r / 255 * scale, 3), rnd(g / 255 * scale, 3), rnd(b / 255 * scale, 3), alpha]


def materials():
    out = {}

    def standard(path, color="#FFFFFF", gloss=0.5, metallic=0.3, emission=None):
        doc = {"kind": "material", "shader": "Standard",
               "colors": {"_Color": hex_color(color), "_PartsColor": [1, 1, 1, 1]},
               "floats": {"_Glossiness": gloss, "_Metallic": metallic},
               "textures": {"_MainTex": PALETTE_TEX}}
        if emission:
            doc["colors"]["_EmissionColor"] = emission
        out[path] = doc

    for fam in list(FAMILIES.values()) + [BACKPACK]:
        standard(fam.armor_mat, fam.tint, fam.gloss, fam.metallic)
    standard(FRAME_MAT, "#FFFFFF", 0.45, 0.85)
    standard(WEAPON_MAT, "#E6E8EA", 0.5, 0.7)
    # Accents glow in their own hue: little lit colour under the emission, so no channel clips to white.
    for name, h in GLOW.items():
        standard("Materials/Mech/Glow_%s" % name, "#383838", 0.8, 0.0, emission=hex_color(h, 1.15))
    return out


def unit_template():
    """The unit template (the effects a unit wears are made by tools/gen_effects.py)."""
    unit = {"kind": "template", "root": {
        "name": "UnitObject", "tag": "Unit", "layer": "Unit", "components": [
            {"type": "Unit", "agent": {"ref": "."}},
            {"type": "NavMeshAgent", "speed": 6, "angularSpeed": 360, "acceleration": 20, "stoppingDistance": 1,
             "radius": 1, "height": 3},
            {"type": "CapsuleCollider", "radius": 1, "height": 3, "center": [0, 1.5, 0]}]}}
    return {"Unit/UnitObject": unit}


# ----------------------------------------------------------------------------------------------
# Everything, and writing it


def all_models():
    models = []
    heads = {"FirstMan": head_firstman, "Salamander": head_salamander, "Titan": head_titan, "Octopus": head_octopus,
             "Tanker": head_tanker}
    bodies = {"FirstMan": body_firstman, "Salamander": body_salamander, "Titan": body_titan, "Octopus": body_octopus,
              "Tanker": body_tanker}
    legs = {"FirstMan": leg_firstman, "Salamander": leg_salamander, "Titan": leg_titan, "Octopus": leg_octopus,
            "Tanker": leg_tanker}
    for name, fam in FAMILIES.items():
        models.append(heads[name](fam))
        models.append(bodies[name](fam))
        models.append(arm_model(fam, "L", ARM_BUILDERS[name]))
        models.append(arm_model(fam, "R", ARM_BUILDERS[name]))
        models.append(legs[name](fam))
    for name, build in BACKPACKS:
        models.append(make_backpack(name, build))
    models += all_weapons()
    return models


def collect():
    """path (relative to resources/, with extension) -> bytes."""
    files = {}

    def put(path, doc):
        files[path + ".json"] = (json.dumps(doc, indent=1, ensure_ascii=False) + "\n").encode()

    def put_compact(path, doc):
        # meshes: one line per array keeps them small and still diffable
        lines = ["{"]
        items = list(doc.items())
        for i, (k, v) in enumerate(items):
            lines.append(" %s: %s%s" % (json.dumps(k), json.dumps(v, separators=(",", ":")),
                                       "," if i + 1 < len(items) else ""))
        lines.append("}")
        files[path + ".json"] = ("\n".join(lines) + "\n").encode()

    models = all_models()
    for m in models:
        put("Mech_object/%s/%s" % (m.folder, m.name), m.template())
        for node, mesh, _, kind, _ in m.renderers:
            put_compact(m.mesh_path(node), mesh.to_json(kind == "skinned"))
        if hasattr(m, "flash"):
            put_compact(m.mesh_path("Flash"), m.flash.to_json(False))
        for node, mesh in getattr(m, "extra_meshes", []):
            put_compact(m.mesh_path(node), mesh.to_json(False))
    arms = ArmSet().build()
    clips, ctls = dict(arms.clips), dict(arms.controllers)
    c, k = body_animation()
    clips.update(c)
    ctls.update(k)
    for m in models:
        if m.folder == "leg":
            c, k = leg_animation(m, FAMILIES[m.name.split("_")[0]])
            clips.update(c)
            ctls.update(k)
    c, k = spin_animation()
    clips.update(c)
    ctls.update(k)
    for p, d in list(clips.items()) + list(ctls.items()):
        put(p, d)
    for p, d in materials().items():
        put(p, d)
    for p, d in unit_template().items():
        put(p, d)
    files[PALETTE_TEX + ".png"] = palette_png()
    return files, models, clips


# Folders this script owns entirely (stale files in them are removed); the rest it writes file by file.
OWNED = ["Mech_object", "MechMesh", "MechAni", "Materials/Mech"]


# ----------------------------------------------------------------------------------------------
# Assembly (for the summary and the preview): places the models at their sockets the way the unit
# does (the model takes the socket's position and rotation), optionally posed.


def transpose(m):
    return [[m[j][i] for j in range(3)] for i in range(3)]


class Placed:
    def __init__(self, model, origin_p, origin_m, pose=None):
        self.model, self.p, self.m, self.pose = model, origin_p, origin_m, pose or {}

    def bone_world(self, name, posed=True):
        p, m = self.model.skel.world(name, self.pose if posed else None)
        return add(self.p, mat_vec(self.m, p)), mat_mul(self.m, m)

    def socket(self, name):
        return self.bone_world(name)

    def triangles(self):
        """(a, b, c, cell, renderer) in world space."""
        m = self.model
        out = []
        bind = {b: m.skel.world(b) for b in m.skin_bones}
        posed = {b: m.skel.world(b, self.pose) for b in m.skin_bones}
        meshes = [(node, mesh, kind, pos) for node, mesh, _, kind, pos in m.renderers]
        if hasattr(m, "flash"):
            pass  # hidden until a shot
        for node, mesh in getattr(m, "extra_meshes", []):
            meshes.append((node, mesh, "static", (0, 0, 0)))
        for node, mesh, kind, pos in meshes:
            world = []
            for v, bone in zip(mesh.verts, mesh.bones):
                if kind == "skinned" and bone >= 0:
                    bname = m.skin_bones[bone]
                    bp, bm = bind[bname]
                    pp, pm = posed[bname]
                    local = mat_vec(transpose(bm), sub(v, bp))
                    v = add(pp, mat_vec(pm, local))
                elif kind != "skinned":
                    v = add(v, pos)
                world.append(add(self.p, mat_vec(self.m, v)))
            for t, cell in zip(mesh.tris, mesh.tri_cells):
                out.append((world[t[0]], world[t[1]], world[t[2]], flat_of(cell), node))
        return out


def by_name(models):
    return {m.name: m for m in models}


def assemble(models, family, weapon="riple_1", sub=None, backpack="Backpack_Jetpack_1x", poses=None):
    """The unit's order: leg at the root, body at its spine socket, head, arms, backpack, then the
    main gun in the right hand and a sub gun or shield on the left."""
    ms = by_name(models)
    poses = poses or {}
    placed = []
    leg = Placed(ms["%s_RIG_Leg" % family], (0, 0, 0), IDENT, poses.get("leg"))
    placed.append(leg)
    bp, bm = leg.socket("Bip001_Spine_Socket")
    body = Placed(ms["%s_RIG_Body" % family], bp, bm, poses.get("body"))
    placed.append(body)
    hp, hm = body.socket("Bip001_Head_Socket")
    placed.append(Placed(ms["%s_RIG_Head" % family], hp, hm))
    arms = {}
    for side in ("L", "R"):
        ap, am = body.socket("Bip001_%s_Arm_Socket" % side)
        arms[side] = Placed(ms["%s_RIG_%sarm" % (family, side)], ap, am, poses.get(side))
        placed.append(arms[side])
    if backpack:
        kp, km = body.socket("Bip001_Backpack_Socket")
        placed.append(Placed(ms[backpack], kp, km))
    if weapon:
        wp, wm = arms["R"].socket("Bip001_R_Hand_Socket")
        placed.append(Placed(ms[weapon], wp, wm))
    if sub:
        if ms[sub].components[0].get("weaponType") == WEAPON_SHIELD:
            sp, sm = arms["L"].socket("Bip001_L_Shield_Socket")
        else:
            sp, sm = arms["L"].socket("Bip001_L_Hand_Socket")
        placed.append(Placed(ms[sub], sp, sm))
    return placed


def bounds_of(placed):
    lo, hi = [1e9] * 3, [-1e9] * 3
    for pl in placed:
        for a, b, c, _, _ in pl.triangles():
            for p in (a, b, c):
                for i in range(3):
                    lo[i], hi[i] = min(lo[i], p[i]), max(hi[i], p[i])
    return lo, hi


def pose_at(clip_doc, t, strip_prefix=None):
    """Bone name -> Euler of a clip's rotation curves at time t."""
    pose = {}
    for c in clip_doc["curves"]:
        keys = c.get("rotation")
        if not keys:
            continue
        name = c["path"].split("/")[-1]
        if t <= keys[0][0]:
            e = keys[0][1:]
        elif t >= keys[-1][0]:
            e = keys[-1][1:]
        else:
            for a, b in zip(keys, keys[1:]):
                if a[0] <= t <= b[0]:
                    f = (t - a[0]) / (b[0] - a[0])
                    e = [x + (y - x) * f for x, y in zip(a[1:], b[1:])]
                    break
        pose[name] = tuple(e)
    return pose


# ----------------------------------------------------------------------------------------------
# Preview: a tiny flat-shaded rasteriser, orthographic, for looking at proportions.


def render_png(tris, path, yaw=30.0, pitch=-15.0, size=360, paint="#D0D8E0", height=3.6):
    cy, sy = math.cos(math.radians(yaw)), math.sin(math.radians(yaw))
    cp, spt = math.cos(math.radians(pitch)), math.sin(math.radians(pitch))

    def view(p):
        # turn the model by yaw about y (seen from the front), then tilt by pitch about x
        x, y, z = p[0] * cy - p[2] * sy, p[1], p[0] * sy + p[2] * cy
        y, z = y * cp - z * spt, y * spt + z * cp
        return (-x, y, -z)  # camera in front of the mech (at +z) looking back: its right is our left

    scale = size / height
    img = [[(36, 40, 48)] * size for _ in range(size)]
    zb = [[1e9] * size for _ in range(size)]
    light = norm((-0.4, 0.8, 0.5))
    pr = hex_rgb(paint)
    for a, b, c, cell, node in tris:
        va, vb, vc = view(a), view(b), view(c)
        n = norm(cross(sub(b, a), sub(c, a)))
        shade = 0.35 + 0.65 * max(0.0, dot(n, light))
        col = hex_rgb(PALETTE[cell])
        if cell in ("paint", "paint2", "paint3", "trim") and node == "Armor":
            col = tuple(int(x * y / 255) for x, y in zip(col, pr))
        if node in ("Glow", "Blade", "Field") or cell in GLOW and node == "Glow":
            shade = 1.0
        col = tuple(min(255, int(x * shade)) for x in col)
        pts = [(size / 2 + v[0] * scale, size - 8 - v[1] * scale, v[2]) for v in (va, vb, vc)]
        x0, x1 = max(0, int(min(p[0] for p in pts))), min(size - 1, int(max(p[0] for p in pts)) + 1)
        y0, y1 = max(0, int(min(p[1] for p in pts))), min(size - 1, int(max(p[1] for p in pts)) + 1)
        (ax, ay, az), (bx, by, bz), (cx, cy_, cz) = pts
        den = (by - cy_) * (ax - cx) + (cx - bx) * (ay - cy_)
        if abs(den) < 1e-9:
            continue
        for yy in range(y0, y1 + 1):
            for xx in range(x0, x1 + 1):
                px, py = xx + 0.5, yy + 0.5
                w0 = ((by - cy_) * (px - cx) + (cx - bx) * (py - cy_)) / den
                w1 = ((cy_ - ay) * (px - cx) + (ax - cx) * (py - cy_)) / den
                w2 = 1 - w0 - w1
                if w0 < 0 or w1 < 0 or w2 < 0:
                    continue
                z = w0 * az + w1 * bz + w2 * cz
                if z < zb[yy][xx]:
                    zb[yy][xx] = z
                    img[yy][xx] = col
    with open(path, "wb") as f:
        f.write(png_bytes(size, size, [[px + (255,) for px in row] for row in img]))


# ----------------------------------------------------------------------------------------------


def summary(models, clips):
    lines = ["model                         tris  parts/weapon"]
    for m in models:
        c = m.components[0]
        kind = ("Parts type %d side %d" % (c["partsType"], c["sideType"]) if c["type"] == "Parts"
                else "Weapons type %d shot %s" % (c["weaponType"], c.get("shotType", "-")))
        lines.append("%-28s %5d  %s" % (m.name, m.tri_count() + (m.flash.tri_count if hasattr(m, "flash") else 0) +
                                         sum(x[1].tri_count for x in getattr(m, "extra_meshes", [])), kind))
    lines.append("")
    lines.append("assembled (rifle, jetpack): height, width (x), depth (z), spine socket height")
    for fam in FAMILIES:
        lo, hi = bounds_of(assemble(models, fam))
        sock = by_name(models)["%s_RIG_Leg" % fam].skel.wpos("Bip001_Spine_Socket")[1]
        lines.append("  %-11s %.2f m  %.2f m  %.2f m  feet at %.2f, spine socket %.2f" %
                     (fam, hi[1] - lo[1], hi[0] - lo[0], hi[2] - lo[2], lo[1], sock))
    lines.append("")
    lines.append("fire rates (shots per second, from the looping gun clips' events)")
    for side in ("R", "L"):
        for style in ("ShotSolo", "ShotDual", "ShotLong"):
            c = clips["MechAni/Clips/%sArm_%s" % (side, style)]
            n = sum(1 for e in c.get("events", []) if e["function"] == "GunShotImpact")
            lines.append("  %sArm %-8s %.2f/s" % (side, style, n / c["length"]))
    return "\n".join(lines)


def stale_files(files):
    """Files of `files` missing from the tree or different from what is made now."""
    return [p for p, data in files.items() if not os.path.exists(os.path.join(RES, p)) or
            open(os.path.join(RES, p), "rb").read() != data]


def write_files(files, owned=None):
    """Writes what changed and removes what is no longer made from the owned folders."""
    for rel in strays(files, owned):
        os.remove(os.path.join(RES, rel))
    for p, data in files.items():
        full = os.path.join(RES, p)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if not os.path.exists(full) or open(full, "rb").read() != data:
            with open(full, "wb") as f:
                f.write(data)


def strays(files, owned=None):
    """Files under the folders a generator owns that it did not make this time."""
    out = []
    for d in OWNED if owned is None else owned:
        for dirpath, _, names in os.walk(os.path.join(RES, d)):
            for n in names:
                rel = os.path.relpath(os.path.join(dirpath, n), RES).replace(os.sep, "/")
                if rel not in files:
                    out.append(rel)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true", help="fail if the committed files are out of date")
    ap.add_argument("--preview", metavar="DIR", help="draw the assembled families into DIR")
    args = ap.parse_args()
    files, models, clips = collect()
    if args.check:
        stale = stale_files(files)
        extra = strays(files)
        if stale or extra:
            for p in stale:
                print("out of date: resources/%s" % p)
            for p in extra:
                print("not made by the generator: resources/%s" % p)
            return 1
        print("mech models up to date (%d files)" % len(files))
        return 0
    write_files(files)
    print(summary(models, clips))
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        for fam in FAMILIES:
            tris = [t for pl in assemble(models, fam, sub="metalShield_lv2") for t in pl.triangles()]
            for label, yaw in (("front", 0), ("quarter", 35), ("side", 90)):
                render_png(tris, os.path.join(args.preview, "%s_%s.png" % (fam, label)), yaw=yaw)
    return 0


if __name__ == "__main__":
    sys.exit(main())
