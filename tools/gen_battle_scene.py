#!/usr/bin/env python3
"""Writes the battle scene resources/Scenes/BattleScene.json and the map's materials under
resources/Materials/Map/.

The map is a walled 240 x 240 arena round a central core pad: low barriers round the core, a ring
of blocks, long walls in front of the four defense spawn sides, four raised platforms with ramps in
the corners and scattered blocks drawn from a fixed seed. Every marker is checked against the cover
here, so the markers stay clear of it whenever the layout changes.

The HUD comes from fragments in tools/battle_hud/*.json, one per HUD template:
    {"template": "UI/HUD_Controls", "name": "Controls", "order": 10,
     "fields": {"attackJoystic": "AttackStick", "skillIconList": ["Skills/Skill1", ...]}}
Each template is put under the HUD canvas "BattleCanvas" as a child called "name", in rising
"order"; "fields" maps a BattleScene field to a path inside the template ("." is its root), and the
field is written as a reference to that object.

    python3 tools/gen_battle_scene.py           # write the scene and materials
    python3 tools/gen_battle_scene.py --check   # fail if the committed files are out of date
    python3 tools/gen_battle_scene.py --hud-dir DIR --out FILE   # try other fragments elsewhere
"""
import argparse
import glob
import json
import math
import os
import random
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
RES = os.path.join(ROOT, "resources")
SCENE = os.path.join(RES, "Scenes", "BattleScene.json")
HUD_DIR = os.path.join(ROOT, "tools", "battle_hud")
SEED = 20261222

HALF = 120.0          # the arena runs from -HALF to +HALF in x and z
WALL_H = 6.0
PLATFORM_H = 2.0      # a multiple of the navigation cell height, so marker heights come out exact
MARKER_CLEARANCE = 3.5  # from a marker to the nearest cover footprint

# Layers (engine/layers.h)
UNIT, GROUND, WALL, MINIMAP = 8, 10, 11, 14
# BattleType
RANKING, DEFENSE = 0, 2
# GenType
GEN_START, GEN_ENEMY, GEN_ITEM, GEN_EVENT = 1, 2, 3, 4


# ---- materials -------------------------------------------------------------------------------

def standard(color, gloss=0.15, metal=0.0, texture=None, emission=None):
    m = {"kind": "material", "shader": "Standard", "colors": {"_Color": color},
         "floats": {"_Glossiness": gloss, "_Metallic": metal}}
    if emission:
        m["colors"]["_EmissionColor"] = emission
    if texture:
        # One image per cube face: a slab, a panel, a crate side (tools/gen_map_textures.py).
        m["textures"] = {"_MainTex": "Textures/Map/" + texture}
    return m


def additive(tint):
    return {"kind": "material", "shader": "Effects/Additive", "colors": {"_TintColor": tint}}


# An industrial proving ground: cast concrete slabs, steel walls and bunkers, hazard-striped
# barriers, tread-plate platforms, crates, floodlight masts and the test hangars beyond the wall.
MATERIALS = {
    "Ground": standard([0.56, 0.58, 0.56, 1], 0.08, texture="Concrete"),
    "GroundB": standard([0.50, 0.53, 0.52, 1], 0.08, texture="ConcreteB"),
    "GroundC": standard([0.58, 0.57, 0.52, 1], 0.1, texture="ConcreteWorn"),
    "GroundMarked": standard([0.56, 0.58, 0.56, 1], 0.08, texture="ConcreteMarked"),
    "GroundLine": standard([0.78, 0.66, 0.26, 1], 0.1),
    "CorePad": standard([0.17, 0.42, 0.48, 1], 0.3, 0.2),
    "Boundary": standard([0.52, 0.55, 0.62, 1], 0.25, 0.3, texture="Boundary"),
    "Barrier": standard([0.85, 0.82, 0.76, 1], 0.15, texture="Hazard"),
    "Block": standard([0.78, 0.74, 0.68, 1], 0.1, texture="ConcreteB"),
    "Wall": standard([0.56, 0.62, 0.70, 1], 0.3, 0.25, texture="SteelPanel"),
    "Platform": standard([0.62, 0.60, 0.58, 1], 0.25, 0.4, texture="TreadPlate"),
    "Ramp": standard([0.86, 0.74, 0.40, 1], 0.2, 0.2, texture="TreadPlate"),
    "Trim": standard([0.22, 0.24, 0.27, 1], 0.35, 0.5),
    "Crate": standard([0.55, 0.50, 0.36, 1], 0.15, 0.1, texture="Crate"),
    "CrateBlue": standard([0.30, 0.42, 0.58, 1], 0.2, 0.2, texture="Crate"),
    "Hangar": standard([0.40, 0.44, 0.50, 1], 0.2, 0.3, texture="SteelPanelWide"),
    "Mast": standard([0.30, 0.32, 0.35, 1], 0.3, 0.5),
    "Lamp": standard([0.1, 0.1, 0.1, 1], 0.5, 0.0, emission=[1.0, 0.86, 0.55, 1]),
    "GlowStrip": standard([0.1, 0.1, 0.1, 1], 0.5, 0.0, emission=[0.15, 0.75, 0.95, 1]),
    "Wreck": standard([0.14, 0.13, 0.13, 1], 0.35, 0.6),
    "WreckGlow": additive([1.0, 0.42, 0.12, 0.8]),
    "GuideMarking": additive([0.1, 0.9, 1.0, 0.55]),
    "AimArrow": additive([1.0, 0.55, 0.1, 0.5]),
}


def mat(name):
    return "Materials/Map/" + name


# ---- scene nodes -----------------------------------------------------------------------------

def r3(v):
    return [round(float(x), 3) + 0.0 for x in v]


def node(name, pos=None, rot=None, scale=None, components=None, children=None, tag=None, layer=None,
         active=None):
    n = {"name": name}
    if tag:
        n["tag"] = tag
    if layer is not None:
        n["layer"] = layer
    if active is not None:
        n["active"] = active
    if pos is not None:
        n["position"] = r3(pos)
    if rot is not None:
        n["rotation"] = r3(rot)
    if scale is not None:
        n["scale"] = r3(scale)
    if components:
        n["components"] = components
    if children:
        n["children"] = children
    return n


def ref(path):
    return {"ref": path}


def visual(mesh, material, shadows=True):
    return [{"type": "MeshFilter", "mesh": mesh},
            {"type": "MeshRenderer", "materials": [mat(material)], "castShadows": shadows}]


def solid_box(name, pos, size, material, layer, yaw=0.0, pitch=0.0, nav_area=1, dress=None):
    """A box of level geometry: drawn, collided with, and a navigation source (obstacle by default).
    Long boxes are drawn as segments about as wide as they are high, so their panels keep their
    shape; `dress` adds drawn-only detail (trims, strips) in the box's own unit space."""
    comps = [{"type": "NavMeshSource", "area": nav_area}, {"type": "BoxCollider"}]
    if nav_area == 0:
        comps[0] = {"type": "NavMeshSource"}
    children = segments(size, material) + (dress(size) if dress else [])
    return node(name, pos, [pitch, yaw, 0] if (yaw or pitch) else None, size, comps, children=children, layer=layer)


def segments(size, material):
    long_axis = 0 if size[0] >= size[2] else 2
    short = max(min(size[0], size[2]), 0.1)
    # Only walls are cut: a square block or platform is one face a side.
    k = 1 if size[long_axis] < 2.5 * short else max(1, min(40, int(round(size[long_axis] / max(size[1], 2.0)))))
    out = []
    for i in range(k):
        p = [0.0, 0.0, 0.0]
        sc = [1.0, 1.0, 1.0]
        p[long_axis] = (i + 0.5) / k - 0.5
        sc[long_axis] = 1.0 / k
        out.append(node("Face%d" % i, p, None, sc, visual("Cube", material)))
    return out


def unit_box(name, centre, extent, material, shadows=True):
    """A drawn-only box in a parent's unit space (the parent scaled to its size)."""
    return node(name, centre, None, extent, visual("Cube", material, shadows))


def wall_dress(size):
    """A dark cap along the top, a plinth along the foot and a glowing strip on both faces."""
    h = size[1]
    cap = min(0.3 / h, 0.2)
    wide = 1.0 + 0.2 / max(min(size[0], size[2]), 0.5)
    across = [wide, cap, 1.0] if size[0] >= size[2] else [1.0, cap, wide]
    strip_across = [0.98, 0.04, 1.02] if size[0] >= size[2] else [1.02, 0.04, 0.98]
    return [unit_box("Cap", [0, 0.5 - cap / 2, 0], across, "Trim"),
            unit_box("Plinth", [0, -0.5 + cap / 2, 0], across, "Trim"),
            unit_box("Strip", [0, 0.15, 0], strip_across, "GlowStrip", False)]


def block_dress(size):
    """A bunker block: a trim band round the top edge."""
    band = min(0.25 / size[1], 0.15)
    return [unit_box("Band", [0, 0.5 - band / 2, 0], [1.04, band, 1.04], "Trim")]


# ---- layout ----------------------------------------------------------------------------------

class Footprint:
    """The ground rectangle a piece of cover stands on, for keeping markers clear of it."""

    def __init__(self, cx, cz, sx, sz, yaw=0.0):
        self.cx, self.cz, self.hx, self.hz, self.yaw = cx, cz, sx / 2, sz / 2, math.radians(yaw)

    def distance(self, x, z):
        dx, dz = x - self.cx, z - self.cz
        c, s = math.cos(self.yaw), math.sin(self.yaw)
        # Into the box's own axes (yaw turns +z towards +x).
        lx, lz = c * dx - s * dz, s * dx + c * dz
        ox, oz = max(abs(lx) - self.hx, 0.0), max(abs(lz) - self.hz, 0.0)
        return math.hypot(ox, oz)


class Layout:
    def __init__(self):
        self.objects = []
        self.footprints = []
        self.platform_tops = []  # (cx, cz, half) of each platform top

    def add(self, obj, footprint):
        self.objects.append(obj)
        self.footprints.append(footprint)

    def clearance(self, x, z):
        return min((f.distance(x, z) for f in self.footprints), default=1e9)


# Places the single markers and the spawn sides keep free of cover.
CORE = (0.0, 0.0)
# The tutorial (and the friendly duel) in the open band between the ring and the south wall.
TUTORIAL_START = (0.0, -74.0)
TUTORIAL_EVENTS = [(0.0, -56.0), (-14.0, -63.0), (14.0, -63.0)]
SIDES = [(0.0, 1.0), (1.0, 0.0), (0.0, -1.0), (-1.0, 0.0)]  # defense groups 0..3: north, east, south, west
SPAWN_RADIUS = 104.0
SPAWN_OFFSETS = [-24.0, -12.0, 0.0, 12.0, 24.0]


def keep_free():
    zones = [(CORE[0], CORE[1], 16.0), (TUTORIAL_START[0], TUTORIAL_START[1], 8.0)]
    zones += [(x, z, 7.0) for x, z in TUTORIAL_EVENTS]
    for sx, sz in SIDES:
        for off in SPAWN_OFFSETS:
            zones.append((sx * SPAWN_RADIUS - sz * off, sz * SPAWN_RADIUS + sx * off, 6.0))
    return zones


def build_layout():
    lay = Layout()
    rng = random.Random(SEED)

    # The ground: one box to stand on and walk, drawn as tiles of a few shades so that distance and
    # movement read on it; the markings on top are drawn only.
    lay.objects.append(node("Ground", [0, -0.5, 0], None, [2 * HALF, 1, 2 * HALF],
                            [{"type": "NavMeshSource"}, {"type": "BoxCollider"}], layer=GROUND))
    tiles, n = [], 24
    size = 2 * HALF / n
    for tz in range(n):
        for tx in range(n):
            roll = rng.random()
            shade = ["Ground", "GroundB"][(tx + tz) % 2] if roll < 0.78 else "GroundC" if roll < 0.92 else "GroundMarked"
            x, z = -HALF + (tx + 0.5) * size, -HALF + (tz + 0.5) * size
            tiles.append(node("Tile%02d_%02d" % (tx, tz), [x, -0.25, z], None, [size, 0.5, size],
                              visual("Cube", shade, False)))
    lay.objects.append(node("Floor", children=tiles))
    lines = []
    for i, (x, z, sx, sz) in enumerate([(0, 0, 1.0, 2 * HALF - 8), (0, 0, 2 * HALF - 8, 1.0),
                                        (0, 60, 60, 0.6), (0, -60, 60, 0.6), (60, 0, 0.6, 60), (-60, 0, 0.6, 60)]):
        lines.append(node("Line%d" % i, [x, 0.02, z], None, [sx, 0.02, sz], visual("Cube", "GroundLine", False)))
    lines.append(node("CorePad", [0, 0.03, 0], None, [15, 0.02, 15], visual("Cylinder", "CorePad", False)))
    lay.objects.append(node("Markings", children=lines))

    # The boundary: inner faces at +-(HALF - 2).
    for name, pos, size in [("North", [0, WALL_H / 2, HALF - 1], [2 * HALF, WALL_H, 2]),
                            ("South", [0, WALL_H / 2, -HALF + 1], [2 * HALF, WALL_H, 2]),
                            ("East", [HALF - 1, WALL_H / 2, 0], [2, WALL_H, 2 * HALF - 4]),
                            ("West", [-HALF + 1, WALL_H / 2, 0], [2, WALL_H, 2 * HALF - 4])]:
        lay.add(solid_box("Boundary_" + name, pos, size, "Boundary", WALL, dress=wall_dress),
                Footprint(pos[0], pos[2], size[0], size[2]))

    # Low L-shaped barriers round the core, open on the four sides the waves come from.
    for i, (qx, qz) in enumerate([(1, 1), (1, -1), (-1, -1), (-1, 1)]):
        for j, (cx, cz, sx, sz) in enumerate([(qx * 21, qz * 16.5, 1.2, 9), (qx * 16.5, qz * 21, 9, 1.2)]):
            lay.add(solid_box("CoreBarrier%d_%d" % (i, j), [cx, 1.25, cz], [sx, 2.5, sz], "Barrier", WALL),
                    Footprint(cx, cz, sx, sz))

    # A ring of turned blocks.
    for i in range(8):
        a = math.radians(22.5 + 45 * i)
        cx, cz = 46 * math.sin(a), 46 * math.cos(a)
        yaw = 22.5 + 45 * i + 45
        lay.add(solid_box("RingBlock%d" % i, [cx, 2, cz], [6, 4, 6], "Block", WALL, yaw, dress=block_dress),
                Footprint(cx, cz, 6, 6, yaw))

    # Long walls across each spawn side, with a gap in the middle.
    for i, (sx, sz) in enumerate(SIDES):
        for j, lateral in enumerate([-22.0, 22.0]):
            cx, cz = sx * 80 - sz * lateral, sz * 80 + sx * lateral
            size = [18, 5, 1.5] if sz else [1.5, 5, 18]
            lay.add(solid_box("SideWall%d_%d" % (i, j), [cx, 2.5, cz], size, "Wall", WALL, dress=wall_dress),
                    Footprint(cx, cz, size[0], size[2]))

    # Raised platforms in the corners, each with a ramp from the side facing the core.
    a = math.atan2(PLATFORM_H, 10.0)
    ramp_len = math.hypot(PLATFORM_H, 10.0) + 0.8
    for i, (qx, qz) in enumerate([(1, 1), (1, -1), (-1, -1), (-1, 1)]):
        cx, cz, half = qx * 74.0, qz * 74.0, 9.0
        lay.add(solid_box("Platform%d" % i, [cx, PLATFORM_H / 2, cz], [2 * half, PLATFORM_H, 2 * half],
                          "Platform", GROUND, nav_area=0),
                Footprint(cx, cz, 2 * half, 2 * half))
        lay.platform_tops.append((cx, cz, half))
        # The ramp rises along -qx towards the platform's edge facing the core in x.
        fx = float(qx)  # rising direction
        edge_x = cx - qx * half
        top_mid = (edge_x - fx * 5.0, PLATFORM_H / 2, cz)
        up = (fx * -math.sin(a), math.cos(a), 0.0)
        t = 0.6
        centre = [top_mid[0] - up[0] * t / 2, top_mid[1] - up[1] * t / 2, top_mid[2]]
        yaw = 90.0 if fx > 0 else -90.0
        lay.add(solid_box("Ramp%d" % i, centre, [6, t, ramp_len], "Ramp", GROUND, yaw, -math.degrees(a), nav_area=0),
                Footprint(edge_x - fx * 5.0, cz, 10.0, 6.0))

    # Scattered blocks, kept off the marker zones and apart from each other.
    zones = keep_free()
    placed = 0
    for _ in range(4000):
        if placed >= 26:
            break
        x, z = rng.uniform(-106, 106), rng.uniform(-106, 106)
        sx, sz, h = rng.choice([3, 4, 5, 6, 8]), rng.choice([3, 4, 5, 6, 8]), rng.choice([2.5, 3.0, 4.0, 5.0])
        yaw = rng.choice([0.0, 0.0, 15.0, 30.0, 45.0])
        fp = Footprint(x, z, sx, sz, yaw)
        if any(fp.distance(zx, zz) < zr for zx, zz, zr in zones):
            continue
        if lay.clearance(x, z) < 7 + max(sx, sz) / 2:
            continue
        lay.add(solid_box("Block%02d" % placed, [x, h / 2, z], [sx, h, sz], "Crate" if placed % 4 == 3 else "Block",
                          WALL, yaw, dress=None if placed % 4 == 3 else block_dress), fp)
        placed += 1
    lay.objects.append(node("Surroundings", children=surroundings(random.Random(SEED + 7))))
    return lay


def surroundings(rng):
    """Beyond the wall, drawn only: the test site's hangars, stacked crates and floodlight masts, so
    the border reads as a place. Nothing here collides or is walked on."""
    out = []
    for i, (sx, sz) in enumerate(SIDES):
        for j, lateral in enumerate([-70.0, 0.0, 70.0]):
            if lateral == 0.0 and i % 2:
                continue
            d = HALF + 24 + rng.uniform(0, 10)
            cx, cz = sx * d - sz * lateral, sz * d + sx * lateral
            w, h, depth = rng.uniform(34, 48), rng.uniform(14, 22), rng.uniform(24, 30)
            size = [w, h, depth] if sz else [depth, h, w]
            out.append(node("Hangar%d_%d" % (i, j), [cx, h / 2, cz], None, size,
                            children=segments(size, "Hangar") + [
                                unit_box("Roof", [0, 0.5, 0], [1.04, 0.06, 1.04], "Trim"),
                                unit_box("Door", [-sx * 0.5 if sx else 0, -0.2, -sz * 0.5 if sz else 0],
                                         [0.02 if sx else 0.5, 0.6, 0.5 if sx else 0.02], "Trim", False),
                                unit_box("Sign", [-sx * 0.51 if sx else 0, 0.36, -sz * 0.51 if sz else 0],
                                         [0.01 if sx else 0.3, 0.05, 0.3 if sx else 0.01], "GlowStrip", False)]))
        for j in range(6):
            lateral = rng.uniform(-100, 100)
            d = HALF + rng.uniform(4, 12)
            cx, cz = sx * d - sz * lateral, sz * d + sx * lateral
            for k in range(rng.randint(1, 3)):
                c = rng.uniform(2.2, 3.2)
                out.append(node("Crate%d_%d_%d" % (i, j, k), [cx + rng.uniform(-1, 1), c / 2 + k * c * 0.98, cz + rng.uniform(-1, 1)],
                                [0, rng.uniform(-20, 20), 0], [c, c, c], visual("Cube", rng.choice(["Crate", "CrateBlue"]))))
    for i, (qx, qz) in enumerate([(1, 1), (1, -1), (-1, -1), (-1, 1), (1, 0), (-1, 0), (0, 1), (0, -1)]):
        d = HALF + 3.5
        cx, cz = qx * d, qz * d
        out.append(node("Mast%d" % i, [cx, 9, cz], None, [0.7, 18, 0.7], visual("Cube", "Mast")))
        out.append(node("MastHead%d" % i, [cx - qx * 0.6, 18.2, cz - qz * 0.6], None, [2.6, 0.9, 2.6],
                        visual("Cube", "Lamp", False)))
    return out


# ---- markers ---------------------------------------------------------------------------------

def marker(name, pos, tag, gen_type, battle_type, pos_index=0, yaw=0.0, label=""):
    gp = {"type": "GenPosition", "genType": gen_type, "battleType": battle_type, "posIndex": pos_index}
    if label:
        gp["showLabelStr"] = label
    return node(name, pos, [0, yaw, 0] if yaw else None, None, [gp], tag=tag)


def facing_core(x, z):
    return round(math.degrees(math.atan2(-x, -z)), 1)


def ranking_points(lay, rng):
    """One point per cell of an 8 x 8 grid, jittered, clear of cover and of the platforms' ramps."""
    cell = 2 * (HALF - 8) / 8
    pts = []
    for gz in range(8):
        for gx in range(8):
            ox, oz = -(HALF - 8) + (gx + 0.5) * cell, -(HALF - 8) + (gz + 0.5) * cell
            for attempt in range(60):
                j = 0.0 if attempt == 0 else cell * 0.35
                x, z = ox + rng.uniform(-j, j), oz + rng.uniform(-j, j)
                if lay.clearance(x, z) >= MARKER_CLEARANCE and all(math.hypot(x - px, z - pz) >= 12 for px, pz in pts):
                    pts.append((x, z))
                    break
    return pts


def build_markers(lay):
    rng = random.Random(SEED + 1)
    groups = []

    ranking = []
    pts = ranking_points(lay, rng)
    # An order that spreads the first markers over the whole map (the player starts at one of the first 50).
    rng.shuffle(pts)
    for i, (x, z) in enumerate(pts):
        ranking.append(marker("RegenPos_%02d" % i, [x, 0, z], "RegenPos", GEN_ENEMY, RANKING, yaw=facing_core(x, z)))
    groups.append(node("RankingSpawns", children=ranking))

    defense = []
    for g, (sx, sz) in enumerate(SIDES):
        for k, off in enumerate(SPAWN_OFFSETS):
            x, z = sx * SPAWN_RADIUS - sz * off, sz * SPAWN_RADIUS + sx * off
            defense.append(marker("DefenseRegen_%d_%d" % (g, k), [x, 0, z], "RegenPos", GEN_ENEMY, DEFENSE, g,
                                  facing_core(x, z), "group %d" % g))
    groups.append(node("DefenseSpawns", children=defense))

    starts = []
    for i in range(9):
        a = math.radians(20 + 40 * i)
        x, z = 9 * math.sin(a), 9 * math.cos(a)
        starts.append(marker("StartPos_%d" % i, [x, 0, z], "StartPos", GEN_START, DEFENSE, yaw=round(math.degrees(a), 1)))
    groups.append(node("DefenseStarts", children=starts))

    items = []
    spots = [(30 * math.sin(math.radians(45 * i)), 30 * math.cos(math.radians(45 * i))) for i in range(8)]
    spots += [(96 * math.sin(math.radians(90 * i + 22.5)), 96 * math.cos(math.radians(90 * i + 22.5))) for i in range(4)]
    for i, (x, z) in enumerate(spots):
        # Nudge outwards until clear of cover.
        for step in range(40):
            if lay.clearance(x, z) >= MARKER_CLEARANCE:
                break
            x, z = x * 1.03, z * 1.03
        items.append(marker("ItemGenPos_%02d" % i, [x, 0, z], "ItemGenPos", GEN_ITEM, RANKING))
    for i, (cx, cz, half) in enumerate(lay.platform_tops):
        items.append(marker("ItemGenPos_Platform%d" % i, [cx, PLATFORM_H, cz], "ItemGenPos", GEN_ITEM, RANKING))
    groups.append(node("ItemSpots", children=items))

    singles = [node("core_start", [CORE[0], 0, CORE[1]]),
               node("tutorial_start", [TUTORIAL_START[0], 0, TUTORIAL_START[1]])]
    for i, (x, z) in enumerate(TUTORIAL_EVENTS):
        singles.append(node("tutorial_event%d" % i, [x, 0, z], [0, 180, 0] if i else None))
    groups.append(node("Events", children=singles))

    planes = []
    for i, (x, z) in enumerate(TUTORIAL_EVENTS):
        planes.append(node("tutorial_plane%d" % i, [x, 0.05, z], None, [6, 0.02, 6],
                           visual("Cylinder", "GuideMarking", False), active=False))
    groups.append(node("TutorialPlanes", children=planes))

    for x, z in [CORE, TUTORIAL_START] + TUTORIAL_EVENTS:
        assert lay.clearance(x, z) >= MARKER_CLEARANCE, (x, z)
    everything = node("Markers", children=groups)
    for obj in ranking + defense + starts + items:
        x, z = obj["position"][0], obj["position"][2]
        on_platform = obj["position"][1] > 0
        if not on_platform:
            assert lay.clearance(x, z) >= MARKER_CLEARANCE, obj["name"]
    return everything, {"ranking": len(ranking), "defense": len(defense), "start": len(starts), "item": len(items)}


# ---- cameras, light, wreck, aiming arrow -----------------------------------------------------

# FollowCam's battle view: pitch 53.13 and yaw -53.13 degrees, offset (0.6 h, h, -0.4 h).
FOLLOW_ROT = [53.13, -53.13, 0]


def cameras():
    h = 16.0
    main = node("Main Camera", [TUTORIAL_START[0] + 0.6 * h, h, TUTORIAL_START[1] - 0.4 * h], FOLLOW_ROT, None, [
        {"type": "Camera", "fieldOfView": 45, "farClipPlane": 400, "clearFlags": 1, "fogDensity": 0.012,
         "backgroundColor": [0.36, 0.47, 0.58, 1], "cullingMask": -1 & ~(1 << MINIMAP)},
        {"type": "AudioListener"},
        # "type" names the component, so FollowCam keeps its default type, battle.
        {"type": "FollowCam"},
    ], tag="MainCamera")
    h = 42.0
    defense = node("defenseCamera", [CORE[0] + 0.6 * h, h, CORE[1] - 0.4 * h], FOLLOW_ROT, None, [
        {"type": "Camera", "fieldOfView": 45, "farClipPlane": 400, "clearFlags": 1, "fogDensity": 0.006,
         "backgroundColor": [0.36, 0.47, 0.58, 1], "cullingMask": -1 & ~(1 << MINIMAP)},
    ], active=False)
    # Turned and scaled like the radar drawn over it: world +z up-right, 5 canvas units a metre
    # on the 234-unit image.
    minimap = node("MinimapCamera", [0, 50, 0], [90, 315, 0], None, [
        {"type": "Camera", "orthographic": True, "orthographicSize": 23.4, "nearClipPlane": 1, "farClipPlane": 120,
         "depth": -1, "clearFlags": 2, "backgroundColor": [0.05, 0.08, 0.1, 1],
         "cullingMask": (1 << UNIT) | (1 << GROUND) | (1 << WALL) | (1 << MINIMAP),
         "targetTexture": "MinimapTexture", "targetTextureWidth": 256, "targetTextureHeight": 256},
        {"type": "MinimapCam", "Height": 50},
    ])
    return [main, defense, minimap]


def sun():
    return node("Sun", None, [52, -35, 0], None, [
        {"type": "Light", "lightType": 1, "color": [1.0, 0.96, 0.88, 1], "intensity": 1.1, "shadows": 2}])


def broken_core():
    pieces = [
        node("Base", [0, 0.4, 0], None, [4.5, 0.8, 4.5], visual("Cylinder", "Wreck")),
        node("ShellA", [0.9, 1.3, 0.4], [18, 30, 25], [2.2, 1.6, 1.8], visual("Cube", "Wreck")),
        node("ShellB", [-1.1, 1.0, -0.6], [-22, 70, -12], [2.0, 1.2, 2.4], visual("Cube", "Wreck")),
        node("Spire", [0.2, 1.6, -0.2], [34, 0, 12], [0.6, 1.4, 0.6], visual("Cylinder", "Wreck")),
        node("Embers", [0, 0.9, 0], None, [3.2, 0.05, 3.2], visual("Cylinder", "WreckGlow", False)),
    ]
    return node("brokenCore", [CORE[0], 0, CORE[1]], None, None, None, pieces, active=False)


def attack_dir_obj():
    # A flat arrow on the ground pointing along +z, drawn under the mech that carries it.
    return node("attackDirObj", [0, 0.08, 0], None, None, None, [
        node("Shaft", [0, 0, 3.2], None, [0.3, 0.03, 3.6], visual("Cube", "AimArrow", False)),
        # A chevron at the tip: a square head seen from the follow camera read as a box, not a point.
        node("Head", [-0.42, 0, 5.5], [0, 40, 0], [0.32, 0.03, 1.3], visual("Cube", "AimArrow", False)),
        node("HeadR", [0.42, 0, 5.5], [0, -40, 0], [0.32, 0.03, 1.3], visual("Cube", "AimArrow", False)),
    ], active=False)


# ---- HUD -------------------------------------------------------------------------------------

MAP_FIELDS = {"mainCamera", "defenseCamera", "followCam", "minimapCam", "attackDirObj", "brokenCore",
              "tutorial_plane", "tutorial_start", "core_start", "tutorial_event", "uiPopUpManager"}


class FragmentError(Exception):
    pass


def load_fragments(hud_dir):
    frags = []
    for path in sorted(glob.glob(os.path.join(hud_dir, "*.json"))):
        with open(path, encoding="utf-8") as f:
            try:
                frag = json.load(f)
            except ValueError as e:
                raise FragmentError("%s: not JSON: %s" % (path, e))
        for key, kind in (("template", str), ("name", str), ("order", (int, float)), ("fields", dict)):
            if not isinstance(frag.get(key), kind):
                raise FragmentError("%s: \"%s\" is missing or of the wrong kind" % (path, key))
        tmpl = os.path.join(RES, frag["template"] + ".json")
        if not os.path.isfile(tmpl):
            raise FragmentError("%s: template %s does not exist" % (path, frag["template"]))
        frag["_file"] = os.path.relpath(path, ROOT)
        frags.append(frag)
    frags.sort(key=lambda f: (f["order"], f["name"]))
    names = [f["name"] for f in frags]
    for n in names:
        if names.count(n) > 1:
            raise FragmentError("two HUD fragments are named %s" % n)
    return frags


def hud(frags):
    """The HUD canvas with the fragments' templates, and the BattleScene fields they fill."""
    children, fields, owner = [], {}, {}

    def path_of(name, p):
        if not isinstance(p, str) or not p or p.startswith("/"):
            raise FragmentError("%s: a path must be a relative object path, not %r" % (name, p))
        return "BattleCanvas/" + name + ("" if p == "." else "/" + p)

    for f in frags:
        children.append({"name": f["name"], "template": f["template"]})
        for field, value in f["fields"].items():
            if field in MAP_FIELDS:
                raise FragmentError("%s: %s is set by the map" % (f["_file"], field))
            if field in owner:
                raise FragmentError("%s: %s is also set by %s" % (f["_file"], field, owner[field]))
            owner[field] = f["_file"]
            if isinstance(value, list):
                fields[field] = [ref(path_of(f["name"], p)) for p in value]
            else:
                fields[field] = ref(path_of(f["name"], value))
    canvas = node("BattleCanvas", layer=5, components=[
        {"type": "Canvas", "renderMode": 0, "sortingOrder": 10},
        {"type": "CanvasScaler", "uiScaleMode": 1, "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
    ], children=children or None)
    return canvas, fields


# ---- the scene -------------------------------------------------------------------------------

def build_scene(hud_dir):
    lay = build_layout()
    markers, counts = build_markers(lay)
    canvas, hud_fields = hud(load_fragments(hud_dir))
    fields = {
        "mainCamera": ref("Main Camera"),
        "defenseCamera": ref("defenseCamera"),
        "followCam": ref("Main Camera"),
        "minimapCam": ref("MinimapCamera"),
        "attackDirObj": ref("SceneController/attackDirObj"),
        "brokenCore": ref("brokenCore"),
        "uiPopUpManager": ref("PopUpCanvas"),
        "tutorial_start": ref("Markers/Events/tutorial_start"),
        "core_start": ref("Markers/Events/core_start"),
        "tutorial_event": [ref("Markers/Events/tutorial_event%d" % i) for i in range(3)],
        "tutorial_plane": [ref("Markers/TutorialPlanes/tutorial_plane%d" % i) for i in range(3)],
    }
    fields.update(hud_fields)
    controller = node("SceneController", tag="Scene", components=[dict({"type": "BattleScene"}, **fields)],
                      children=[attack_dir_obj()])
    objects = [controller] + cameras() + [sun(), node("Map", children=lay.objects), markers, broken_core(),
                                          canvas, {"name": "PopUpCanvas", "template": "UI/PopUpCanvas"}]
    return {"kind": "scene", "objects": objects}, counts


def render(doc):
    body = json.dumps(doc, ensure_ascii=False, indent=2)
    # Vectors and colours on one line.
    body = re.sub(r"\[\s+(-?[\d.]+(?:,\s+-?[\d.]+)*)\s+\]",
                  lambda m: "[" + ", ".join(m.group(1).split()).replace(",,", ",") + "]", body)
    return body + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true", help="fail if the committed files are out of date")
    ap.add_argument("--hud-dir", default=HUD_DIR, help="folder of the HUD fragments")
    ap.add_argument("--out", default=SCENE, help="where the scene goes")
    args = ap.parse_args()
    try:
        scene, counts = build_scene(args.hud_dir)
    except FragmentError as e:
        print("gen_battle_scene: %s" % e, file=sys.stderr)
        return 1
    files = {args.out: render(scene)}
    for name, doc in MATERIALS.items():
        files[os.path.join(RES, "Materials", "Map", name + ".json")] = render(doc)
    stale = []
    for path, body in files.items():
        if args.check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != body:
                        stale.append(path)
            except OSError:
                stale.append(path)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(body)
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    if not args.check:
        print("markers: %(ranking)d ranking, %(defense)d defense, %(start)d start, %(item)d item" % counts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
