#!/usr/bin/env python3
"""Makes the battle's effects: their sprite textures, their materials, the effect templates the
pool hands out, and the look of the shots and orbs that fly.

    python3 tools/gen_effects.py           # write everything
    python3 tools/gen_effects.py --check   # fail if the committed files are out of date

What it writes under resources/:
  Textures/Effect/<Glow|Spark|Smoke|Debris|Flash|Ring|Tracer>.png   soft sprites (white, shaped by alpha)
  Materials/Effect/...      muzzle flashes, saber blades, energy shields, dash sparks, flames and trail
  Materials/Effects/...     effect, pickup, drone and mine materials
  Materials/EffectFire, EffectSpark, EffectBoost, ShotBulletGlow, ShotPlasmaGlow, ShotBulletTrail,
  ShotPlasmaTrail           the shots' and the explosions' materials
  Effect/<name>             every effect template the game takes from the pool (names fixed by the game)
  Prefabs/BulletObj, PlasmaObj, MissileObj, EnergyOrb   the shots and the orb: the components the game
                            reads keep their values; only what they show is made here

Effects only draw: no collider, no game component beyond ParticleLife (how long a pooled one-shot
stays out) and the pulse wave's grower, whose numbers stay as the game's timing expects. Particles
are drawn only in the window and draw from their own random sequence, so nothing here changes a
battle. Only the standard library.
"""
import argparse
import json
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The weapons' glow colours and which saber colours exist belong to the mech models.
from gen_mech_models import GLOW, PALETTE_TEX, SABER_COLORS, hex_rgb  # noqa: E402
from gen_mech_models import stale_files, write_files, strays as owned_strays  # noqa: E402
from gen_map_textures import png  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
RES = os.path.join(ROOT, "resources")
TEX = "Textures/Effect"
N = 64

# ----------------------------------------------------------------------------------------------
# Sprites: white, shaped by alpha, so a material's tint and a particle's colour give the colour.


def byte(v):
    return max(0, min(255, int(round(v * 255))))


def sprite(fn, w=N, h=N):
    """fn(u, v) -> (grey, alpha) with u, v in -1..1 across the pixel centres."""
    px = []
    for y in range(h):
        for x in range(w):
            u = (x + 0.5) / w * 2 - 1
            v = (y + 0.5) / h * 2 - 1
            g, a = fn(u, v)
            px += [byte(g), byte(g), byte(g), byte(a)]
    return png(px, w, h)


def smooth(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def glow(u, v):
    # A bright core in a wide halo that reaches zero before the quad's edge.
    d = math.hypot(u, v)
    if d >= 1:
        return 1.0, 0.0
    halo = (1 - d) ** 2
    core = math.exp(-(d / 0.22) ** 2)
    return 1.0, min(1.0, 0.55 * halo + 0.7 * core)


def spark(u, v):
    # A streak along v (the stretched particle's direction of flight), hot in the middle line.
    across = math.exp(-(u / 0.28) ** 2)
    along = max(0.0, 1 - abs(v) ** 1.6)
    return 1.0, across * along


class Noise:
    """Value noise over the unit square, summed over octaves (0..1)."""

    def __init__(self, seed, cells=4, octaves=3):
        rng = random.Random(seed)
        self.layers = []
        for o in range(octaves):
            c = cells * 2 ** o
            self.layers.append((c, [[rng.random() for _ in range(c + 1)] for _ in range(c + 1)], 0.5 ** o))
        self.total = sum(a for _, _, a in self.layers)

    def __call__(self, x, y):
        s = 0.0
        for c, g, amp in self.layers:
            fx, fy = x * c, y * c
            ix, iy = min(int(fx), c - 1), min(int(fy), c - 1)
            tx, ty = fx - ix, fy - iy
            tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
            top = g[iy][ix] * (1 - tx) + g[iy][ix + 1] * tx
            bottom = g[iy + 1][ix] * (1 - tx) + g[iy + 1][ix + 1] * tx
            s += amp * (top * (1 - ty) + bottom * ty)
        return s / self.total


SMOKE_NOISE = Noise(7)


def smoke(u, v):
    # A billowy puff: a soft disc broken up by noise, lighter on top as if lit from above.
    d = math.hypot(u, v)
    n = SMOKE_NOISE(u * 0.5 + 0.5, v * 0.5 + 0.5)
    edge = 1 - smooth(0.35 + 0.4 * n, 1.0, d)
    a = edge * (0.55 + 0.45 * n)
    g = 0.7 + 0.3 * (1 - (v * 0.5 + 0.5)) * n + 0.1 * n
    return min(1.0, g), max(0.0, min(1.0, a))


CHIP = [(-0.62, -0.2), (-0.2, -0.7), (0.5, -0.55), (0.7, 0.1), (0.25, 0.66), (-0.45, 0.5)]


def debris(u, v):
    # An irregular metal chip with a lit upper edge; hard-edged, a pixel of smoothing.
    inside = 1e9
    for i, a in enumerate(CHIP):
        b = CHIP[(i + 1) % len(CHIP)]
        ex, ey = b[0] - a[0], b[1] - a[1]
        L = math.hypot(ex, ey)
        # signed distance to the edge line, positive inside (the outline runs anticlockwise in u, v)
        dist = (ex * (v - a[1]) - ey * (u - a[0])) / L
        inside = min(inside, dist)
    a = smooth(-0.03, 0.03, inside)
    g = 0.45 + 0.45 * smooth(0.25, -0.6, v) + 0.35 * (1 - smooth(0.0, 0.12, inside))
    return min(1.0, g), a


def flash(u, v):
    # A star: a round core and four rays, two diagonals fainter.
    d = math.hypot(u, v)
    if d >= 1:
        return 1.0, 0.0
    fade = (1 - d) ** 1.5
    core = math.exp(-(d / 0.3) ** 2)
    rays = math.exp(-(u / 0.05) ** 2) + math.exp(-(v / 0.05) ** 2)
    diag = 0.5 * (math.exp(-((u - v) / 0.07) ** 2) + math.exp(-((u + v) / 0.07) ** 2))
    return 1.0, min(1.0, core + (rays + diag) * fade * 0.8 + 0.25 * fade)


def ring(u, v):
    # A shock ring: bright near the rim, clear inside and out.
    d = math.hypot(u, v)
    return 1.0, math.exp(-((d - 0.78) / 0.11) ** 2) * (1 - smooth(0.9, 1.0, d)) + 0.08 * (1 - smooth(0.0, 0.8, d))


def tracer(u, v):
    # Across a trail (v): a hot thin core in a soft glow. Along it (u: head to tail) even; the
    # trail's own colours fade it.
    core = math.exp(-(v / 0.18) ** 2)
    halo = math.exp(-(v / 0.55) ** 2)
    return 1.0, min(1.0, 0.85 * core + 0.45 * halo)


SPRITES = {"Glow": glow, "Spark": spark, "Smoke": smoke, "Debris": debris, "Flash": flash, "Ring": ring,
           "Tracer": tracer}

# ----------------------------------------------------------------------------------------------
# Materials


def rnd(v, digits=3):
    r = round(v, digits)
    return int(r) if r == int(r) else r


def hex_color(h, scale=1.0, alpha=1.0):
    r, g, b = hex_rgb(h)
    return [rnd(r / 255 * scale), rnd(g / 255 * scale), rnd(b / 255 * scale), alpha]


def additive(tint, texture=None):
    doc = {"kind": "material", "shader": "Effects/Additive", "colors": {"_TintColor": tint}}
    if texture:
        doc["textures"] = {"_MainTex": texture}
    return doc


def tinted(tint, texture=None):
    doc = additive(tint, texture)
    doc["shader"] = "Effects/Tinted"
    return doc


def sprite_tex(name):
    return "%s/%s" % (TEX, name)


def materials():
    out = {}
    # On the weapon models: the muzzle flash meshes, the saber blades and the shield fields take
    # their colours from the mech palette through their uvs.
    for path, h in (("MuzzleFlash", "#FFC060"), ("MuzzleFlash_Rocket", "#FF9040"),
                    ("MuzzleFlash_Plasma", "#C080FF"), ("MuzzleFlash_Beam", "#60E8FF")):
        out["Materials/Effect/" + path] = additive(hex_color(h, 0.65, 0.9), PALETTE_TEX)
    for c in SABER_COLORS:
        out["Materials/Effect/SaberBlade_%s" % c] = additive(hex_color(GLOW[c], 0.7, 0.9), PALETTE_TEX)
    out["Materials/Effect/EnergyShield"] = additive(hex_color("#40D0FF", 0.5, 0.45), PALETTE_TEX)
    out["Materials/Effect/EnergyFxShield"] = additive(hex_color("#60FFB0", 0.5, 0.35), PALETTE_TEX)
    # The dash: sparks off the feet, the thruster flame, the trail along the ground.
    out["Materials/Effect/DashSpark"] = additive(hex_color("#FFB040", 0.6, 0.9), sprite_tex("Spark"))
    out["Materials/Effect/DashBoost"] = additive(hex_color("#50B8FF", 0.6, 0.85), sprite_tex("Glow"))
    out["Materials/Effect/BoostTrail"] = additive(hex_color("#80D0FF", 0.8, 0.8), sprite_tex("Tracer"))

    # Shots and explosions.
    out["Materials/EffectFire"] = additive([0.5, 0.24, 0.07, 0.55], sprite_tex("Smoke"))
    out["Materials/EffectSpark"] = additive([0.5, 0.42, 0.25, 0.9], sprite_tex("Spark"))
    out["Materials/EffectBoost"] = additive([0.3, 0.5, 0.6, 0.8], sprite_tex("Glow"))
    out["Materials/ShotBulletGlow"] = additive([0.55, 0.4, 0.16, 0.95])
    out["Materials/ShotPlasmaGlow"] = additive([0.45, 0.25, 0.55, 0.95])
    out["Materials/ShotBulletTrail"] = additive([0.55, 0.38, 0.14, 0.9], sprite_tex("Tracer"))
    out["Materials/ShotPlasmaTrail"] = additive([0.4, 0.2, 0.55, 0.9], sprite_tex("Tracer"))

    fx = "Materials/Effects/"
    out[fx + "Ammo"] = additive([0.5, 0.42, 0.1, 0.7], sprite_tex("Glow"))
    out[fx + "Emp"] = additive([0.2, 0.38, 0.6, 0.85], sprite_tex("Spark"))
    out[fx + "EmpGlow"] = additive([0.2, 0.38, 0.6, 0.8], sprite_tex("Glow"))
    out[fx + "EnergyOrb"] = additive([0.3, 0.9, 1.0, 0.9])
    out[fx + "EnergyOrbGlow"] = additive([0.15, 0.45, 0.5, 0.85], sprite_tex("Glow"))
    out[fx + "Fire"] = additive([0.5, 0.23, 0.06, 0.8], sprite_tex("Smoke"))
    out[fx + "Flash"] = additive([0.45, 0.48, 0.5, 0.9], sprite_tex("Flash"))
    out[fx + "FlashWarm"] = additive([0.5, 0.3, 0.12, 0.65], sprite_tex("Flash"))
    out[fx + "Shockwave"] = additive([0.5, 0.4, 0.28, 0.6], sprite_tex("Ring"))
    out[fx + "ShockwaveCold"] = additive([0.25, 0.42, 0.55, 0.7], sprite_tex("Ring"))
    out[fx + "Heal"] = additive([0.12, 0.5, 0.22, 0.75], sprite_tex("Glow"))
    out[fx + "Plasma"] = additive([0.75, 0.3, 1.0, 0.8])
    # The hacking wave: a wide flat disc over the floor; faint, or it adds up to white.
    out[fx + "PulseWave"] = additive([0.22, 0.08, 0.36, 0.7])
    out[fx + "PlasmaGlow"] = additive([0.38, 0.16, 0.5, 0.85], sprite_tex("Glow"))
    out[fx + "PlasmaSpark"] = additive([0.38, 0.16, 0.5, 0.9], sprite_tex("Spark"))
    out[fx + "PowerUp"] = additive([0.5, 0.12, 0.08, 0.75], sprite_tex("Glow"))
    out[fx + "Shield"] = tinted([0.2, 0.6, 1.0, 0.25])
    out[fx + "ShieldGlint"] = additive([0.2, 0.38, 0.6, 0.8], sprite_tex("Flash"))
    out[fx + "Smoke"] = tinted([0.36, 0.35, 0.34, 0.5], sprite_tex("Smoke"))
    out[fx + "SmokeTrail"] = tinted([0.3, 0.3, 0.3, 0.45], sprite_tex("Tracer"))
    out[fx + "Debris"] = tinted([0.3, 0.28, 0.26, 1.0], sprite_tex("Debris"))
    for name, tint in (("Item_infinity", [1.0, 0.85, 0.2, 0.9]), ("Item_power", [1.0, 0.25, 0.15, 0.9]),
                       ("Item_repair", [0.2, 1.0, 0.4, 0.9]), ("Item_shield", [0.2, 0.6, 1.0, 0.9])):
        out[fx + name] = additive(tint)

    def standard(path, color, gloss, metallic, emission=None):
        doc = {"kind": "material", "shader": "Standard", "colors": {"_Color": color},
               "floats": {"_Glossiness": gloss, "_Metallic": metallic}}
        if emission is not None:
            doc["colors"]["_EmissionColor"] = emission
        out[fx + path] = doc

    standard("CrateFrame", "#4A4E52", 0.4, 0.7, [0, 0, 0, 1])
    standard("CrateWood", "#8A6A3C", 0.15, 0.1, [0, 0, 0, 1])
    standard("DroneBody", "#5A6470", 0.6, 0.8)
    standard("MineBody", "#3A3F36", 0.3, 0.5, [0, 0, 0, 1])
    standard("MissileBody", "#B8BCC2", 0.5, 0.7)
    out[fx + "DroneEye"] = {"kind": "material", "shader": "Unlit/Color", "colors": {"_Color": "#C070FF"}}
    out[fx + "MineLamp"] = {"kind": "material", "shader": "Unlit/Color", "colors": {"_Color": "#FF3020"}}
    return out


# ----------------------------------------------------------------------------------------------
# Particle systems. Shapes: 0 point, 1 sphere, 2 hemisphere (+z), 3 cone (+z), 4 box.
# simulationSpace 1 (world) for bursts left where they happened, 0 (local) for what rides along.

WHITE = [1, 1, 1, 1]


def ps(material, **kw):
    d = {"type": "ParticleSystem", "material": material, "loop": False, "duration": 1.0, "rateOverTime": 0,
         "startSpeed": 0, "startLifetime": 0.5, "startSize": 1.0, "sizeVariation": 0.3, "speedVariation": 0.4,
         "shape": 1, "shapeRadius": 0.2, "colorOverLifetime": True, "startColor": WHITE,
         "endColor": [1, 1, 1, 0], "endSizeMultiplier": 1.0, "gravityModifier": 0.0, "simulationSpace": 1}
    count = kw.pop("burst", None)
    if count is not None:
        d["bursts"] = [{"time": kw.pop("at", 0), "count": count}]
    d.update(kw)
    return d


def node(name, *components, children=(), **kw):
    n = {"name": name}
    n.update(kw)
    if components:
        n["components"] = list(components)
    if children:
        n["children"] = list(children)
    return n


def life(seconds):
    return {"type": "ParticleLife", "lifeTime": seconds}


def template(name, root_components, children=()):
    root = {"name": name, "layer": "Effect", "components": list(root_components)}
    if children:
        root["children"] = list(children)
    return {"kind": "template", "root": root}


HOT = [1, 0.92, 0.7, 1]
UP = [-90, 0, 0]  # turns a hemisphere or cone (+z) to point up


def flash_of(material, size, lifetime, color=WHITE, name="Flash"):
    return node(name, ps(material, burst=1, startLifetime=lifetime, startSize=size, sizeVariation=0,
                         speedVariation=0, shape=0, startColor=color, endSizeMultiplier=1.6))


def sparks_of(material, count, speed, lifetime, size=0.12, stretch=0.06, gravity=1.0, color=HOT,
              end=(1, 0.4, 0.1, 0), name="Sparks", **kw):
    return node(name, ps(material, burst=count, startSpeed=speed, startLifetime=lifetime, startSize=size,
                         speedVariation=0.6, sizeVariation=0.4, startColor=color, endColor=list(end),
                         gravityModifier=gravity, velocityStretch=stretch, **kw))


def explosion(name, lifetime, scale, fire_count, spark_count, smoke_count, debris_count):
    """A blast: a flash, a shock ring, a fireball that cools from white to red, sparks flying out,
    metal chips falling, and smoke rising after it."""
    s = scale
    fire = ps("Materials/EffectFire", burst=fire_count, startSpeed=3.5 * s, startLifetime=0.7,
              startSize=1.8 * s, sizeVariation=0.4, speedVariation=0.6, shapeRadius=0.6 * s,
              startColor=[1, 0.75, 0.4, 1], endColor=[0.8, 0.15, 0.03, 0], endSizeMultiplier=2.0,
              gravityModifier=-0.1)
    children = [
        flash_of("Materials/Effects/FlashWarm", 5.0 * s, 0.2, [1, 0.8, 0.5, 0.9]),
        node("Shockwave", ps("Materials/Effects/Shockwave", burst=1, startLifetime=0.35, startSize=1.5 * s,
                             sizeVariation=0, speedVariation=0, shape=0, endSizeMultiplier=6.0)),
        sparks_of("Materials/EffectSpark", spark_count, 14 * s, 0.6, size=0.14 * s, stretch=0.05),
        node("Debris", ps("Materials/Effects/Debris", burst=debris_count, startSpeed=9 * s, startLifetime=0.9,
                          startSize=0.28 * s, sizeVariation=0.5, speedVariation=0.5, shape=2, shapeRadius=0.3 * s,
                          startColor=WHITE, endColor=[1, 1, 1, 0.3], gravityModifier=2.0), rotation=UP),
        node("Smoke", ps("Materials/Effects/Smoke", burst=smoke_count, at=0.08, startSpeed=1.6 * s,
                         startLifetime=lifetime - 0.1, startSize=1.6 * s, sizeVariation=0.4, shapeRadius=0.7 * s,
                         startColor=[0.55, 0.5, 0.45, 0.9], endColor=[0.3, 0.3, 0.3, 0], endSizeMultiplier=2.6,
                         gravityModifier=-0.12)),
    ]
    return template(name, [fire, life(lifetime)], children)


def effects():
    t = {}
    # A destroyed mech, drone, mine or item box (life 1 s).
    t["Effect/Explosion_bot"] = explosion("Explosion_bot", 1.0, 1.0, 22, 32, 10, 12)
    # A missile's hit (life 1.5 s): smaller, with more smoke.
    t["Effect/Explosion_missile"] = explosion("Explosion_missile", 1.5, 0.6, 14, 18, 10, 6)
    # The EMP skill: a cold blue burst of arcs and a wide ring (life 1.2 s).
    t["Effect/Explosion_emp"] = template("Explosion_emp", [
        ps("Materials/Effects/Emp", burst=60, startSpeed=20, startLifetime=0.6, startSize=0.3, shapeRadius=1.0,
           speedVariation=0.5, sizeVariation=0.4, velocityStretch=0.04, startColor=[0.8, 0.95, 1, 1],
           endColor=[0.2, 0.4, 1, 0], endSizeMultiplier=0.5),
        life(1.2)], [
        flash_of("Materials/Effects/Flash", 5.0, 0.3, [0.8, 0.9, 1, 1], name="Core"),
        node("Shockwave", ps("Materials/Effects/ShockwaveCold", burst=1, startLifetime=0.5, startSize=3.0,
                             sizeVariation=0, speedVariation=0, shape=0, endSizeMultiplier=6.0)),
        node("Glow", ps("Materials/Effects/EmpGlow", burst=12, startSpeed=3, startLifetime=0.6, startSize=1.6,
                        shapeRadius=1.0, endSizeMultiplier=1.8)),
    ])
    # A drone appearing or leaving, the tutorial's marker (life 0.8 s).
    t["Effect/GenEffect"] = template("GenEffect", [
        ps("Materials/Effects/PlasmaGlow", burst=16, startSpeed=3, startLifetime=0.45, startSize=0.5,
           shapeRadius=0.4, startColor=[0.9, 0.8, 1, 1], endSizeMultiplier=0.3),
        life(0.8)], [
        flash_of("Materials/Effects/Flash", 2.6, 0.22, [0.85, 0.8, 1, 1]),
        node("Shockwave", ps("Materials/Effects/ShockwaveCold", burst=1, startLifetime=0.3, startSize=0.6,
                             sizeVariation=0, speedVariation=0, shape=0, endSizeMultiplier=5.0)),
    ])
    # Taking an energy orb (life 0.6 s).
    t["Effect/getEnergyOrb"] = template("getEnergyOrb", [
        ps("Materials/Effects/EnergyOrbGlow", burst=14, startSpeed=4, startLifetime=0.35, startSize=0.45,
           shapeRadius=0.4, endSizeMultiplier=0.2),
        life(0.6)], [flash_of("Materials/Effects/Flash", 1.8, 0.18, [0.6, 1, 1, 1])])
    # A repair kit taken (life 1.2 s): green motes rising and a soft flash.
    t["Effect/HealEffectInstant"] = template("HealEffectInstant", [
        ps("Materials/Effects/Heal", burst=26, startSpeed=2.5, startLifetime=0.9, startSize=0.5, shapeRadius=1.0,
           speedVariation=0.5, sizeVariation=0.4, endSizeMultiplier=0.5, gravityModifier=-0.3),
        life(1.2), {"type": "IgnoreParentRotation"}], [
        flash_of("Materials/Effects/Flash", 3.0, 0.3, [0.5, 1, 0.6, 1])])
    # A unit's impulse (dash) start (life 0.5 s).
    t["Effect/Impulse_flare"] = template("Impulse_flare", [
        ps("Materials/EffectSpark", burst=20, startSpeed=7, startLifetime=0.35, startSize=0.12, shapeRadius=0.2,
           speedVariation=0.5, startColor=HOT, endColor=[1, 0.4, 0.1, 0], gravityModifier=0.3, velocityStretch=0.05),
        life(0.5)], [flash_of("Materials/ShotPlasmaGlow", 2.2, 0.15)])
    # The hacking pulse: a flat wave growing out (its numbers belong to the game's timing) and a
    # ring of arcs (life 1.5 s).
    t["Effect/pulsewave_hacking"] = template("pulsewave_hacking", [
        ps("Materials/Effects/PlasmaSpark", burst=60, startSpeed=20, startLifetime=0.7, startSize=0.3, shape=0,
           shapeRadius=1.0, speedVariation=0.5, endSizeMultiplier=0.5, velocityStretch=0.04),
        life(1.5)], [
        node("Wave", {"type": "MeshFilter", "mesh": "Sphere"}, {"type": "MeshRenderer", "materials": ["Materials/Effects/PulseWave"]},
             {"type": "PulsewaveEffect", "FadeOutDelay": 0.4, "FadeOutTime": 3.0, "ScaleTime": 4.0, "ScaleSize": [16, 0.4, 16]},
             position=[0, 1, 0], scale=[2, 0.2, 2]),
        flash_of("Materials/Effects/PlasmaGlow", 4.0, 0.3)])
    # The hacking beam from the hacker to its target (placed and stretched by the game): a core
    # and a wider, fainter sheath.
    t["Effect/plasma_beam"] = template("plasma_beam", [], [
        node("Beam", {"type": "MeshFilter", "mesh": "Cube"}, {"type": "MeshRenderer", "materials": ["Materials/Effects/Plasma"]},
             position=[0, 1.5, 0.5], scale=[0.15, 0.15, 1], children=[
                 node("Sheath", {"type": "MeshFilter", "mesh": "Cube"},
                      {"type": "MeshRenderer", "materials": ["Materials/Effects/PlasmaGlow"], "castShadows": False,
                       "receiveShadows": False}, scale=[2.6, 2.6, 1])])])

    # Buffs: loop while they last, switched off by the game.
    t["Effect/HealEffect"] = template("HealEffect", [
        ps("Materials/Effects/Heal", loop=True, rateOverTime=14, startSpeed=0.4, startLifetime=1.2, startSize=0.4,
           shapeRadius=1.0, endSizeMultiplier=0.5, gravityModifier=-0.25, simulationSpace=0),
        {"type": "IgnoreParentRotation"}])
    t["Effect/HackingEffect"] = template("HackingEffect", [
        ps("Materials/Effects/PlasmaSpark", loop=True, rateOverTime=18, startSpeed=1.5, startLifetime=0.5,
           startSize=0.2, shapeRadius=1.2, endSizeMultiplier=0.5, simulationSpace=0, velocityStretch=0.12)], [
        node("Glitch", ps("Materials/Effects/PlasmaGlow", loop=True, rateOverTime=6, startSpeed=0.5, startLifetime=0.3,
                          startSize=0.8, shapeRadius=0.6, endSizeMultiplier=0.1, simulationSpace=0), position=[0, 2, 0])])
    t["Effect/ParalysisEffect"] = template("ParalysisEffect", [
        ps("Materials/Effects/Emp", loop=True, rateOverTime=30, startSpeed=3, startLifetime=0.25, startSize=0.18,
           shapeRadius=1.5, endSizeMultiplier=0.3, simulationSpace=0, velocityStretch=0.08,
           startColor=[0.85, 0.95, 1, 1], endColor=[0.3, 0.5, 1, 0])])
    t["Effect/PowUpEffect"] = template("PowUpEffect", [{"type": "IgnoreParentRotation"}], [
        node("Rise", ps("Materials/Effects/PowerUp", loop=True, rateOverTime=16, startSpeed=2.5, startLifetime=0.8,
                        startSize=0.5, shape=3, shapeRadius=1.2, shapeAngle=10, endSizeMultiplier=0.5,
                        simulationSpace=0, velocityStretch=0.1), rotation=UP)])
    t["Effect/InfiAmmoEffect"] = template("InfiAmmoEffect", [{"type": "IgnoreParentRotation"}], [
        node("Rise", ps("Materials/Effects/Ammo", loop=True, rateOverTime=12, startSpeed=2, startLifetime=0.8,
                        startSize=0.35, shape=3, shapeRadius=1.0, shapeAngle=15, endSizeMultiplier=0.5,
                        simulationSpace=0, velocityStretch=0.1), rotation=UP)])
    t["Effect/ProtectShield"] = template("ProtectShield", [], [
        node("Shell", {"type": "MeshFilter", "mesh": "Sphere"}, {"type": "MeshRenderer", "materials": ["Materials/Effects/Shield"]}),
        node("Glints", ps("Materials/Effects/ShieldGlint", loop=True, rateOverTime=8, startSpeed=0.2, startLifetime=0.8,
                          startSize=0.35, shapeRadius=0.5, endSizeMultiplier=0.5, simulationSpace=0))])

    # The dash: shown while a unit boosts. The unit places them with its own rotation, so the
    # spray direction sits on a child; one particle system each.
    t["Effect/dash_spark"] = {"kind": "template", "root": {"name": "dash_spark", "layer": "Effect", "children": [
        node("Sparks", dict(ps("Materials/Effect/DashSpark", loop=True, playOnAwake=True, rateOverTime=60,
                               startLifetime=0.35, startSpeed=4.0, speedVariation=0.5, startSize=0.1,
                               sizeVariation=0.5, startColor=[1, 0.85, 0.45, 1], endColor=[1, 0.35, 0.05, 0],
                               endSizeMultiplier=0.4, gravityModifier=1.2, maxParticles=80, shape=3,
                               shapeRadius=0.05, shapeAngle=35, velocityStretch=0.05)),
             layer="Effect", rotation=[-20, 180, 0])]}}  # sprays backwards and up from the toe
    t["Effect/dash_boost"] = {"kind": "template", "root": {"name": "dash_boost", "layer": "Effect", "children": [
        node("Flame", dict(ps("Materials/Effect/DashBoost", loop=True, playOnAwake=True, rateOverTime=90,
                              startLifetime=0.18, startSpeed=3.0, speedVariation=0.2, startSize=0.26,
                              sizeVariation=0.3, startColor=[0.75, 0.9, 1, 1], endColor=[0.2, 0.4, 1, 0],
                              endSizeMultiplier=0.25, maxParticles=40, shape=3, shapeRadius=0.04, shapeAngle=8,
                              simulationSpace=0, velocityStretch=0.06)),
             layer="Effect", rotation=[20, 180, 0])]}}  # a thruster flame out of the back of the hip
    t["Effect/boostTrail"] = template("boostTrail", [{
        "type": "TrailRenderer", "materials": ["Materials/Effect/BoostTrail"], "time": 0.3, "startWidth": 0.3,
        "endWidth": 0.0, "minVertexDistance": 0.1, "emitting": True, "startColor": [0.6, 0.85, 1, 0.8],
        "endColor": [0.3, 0.5, 1, 0], "castShadows": False, "receiveShadows": False}])
    return t


# ----------------------------------------------------------------------------------------------
# Shots and the energy orb. The root's components (what the game reads: tags, layers, colliders,
# bodies, BulletObj, MissileObj, EnergyOrb) are written as the game's timing and physics need them;
# the children are what is seen.

NO_SHADOW = {"castShadows": False, "receiveShadows": False}


def renderer(material):
    d = {"type": "MeshRenderer", "materials": [material]}
    d.update(NO_SHADOW)
    return d


def trail(material, time, width, end_width=0, distance=0.1, start=None, end=None):
    d = {"type": "TrailRenderer", "materials": [material], "time": time, "startWidth": width, "endWidth": end_width,
         "minVertexDistance": distance}
    if start:
        d["startColor"] = start
    if end:
        d["endColor"] = end
    d.update(NO_SHADOW)
    return d


def shot(name, bullet_type, bolt, bolt_mesh, bolt_scale, bolt_rotation, trail_mat, trail_width, impact_color):
    """A gun's shot: the bolt and its tracer (shown from 0.1 s after the start) and the impact:
    sparks flying off (shown for the 0.2 s the shot stays after a hit). Shots are many and their
    pools grow in a battle, so they keep the objects they had: only their look changes."""
    impact = ps("Materials/EffectSpark", duration=0.25, startLifetime=0.22, startSpeed=6, startSize=0.1,
                speedVariation=0.6, sizeVariation=0.4, burst=12, shapeRadius=0.15, startColor=impact_color,
                endColor=[impact_color[0], impact_color[1] * 0.5, impact_color[2] * 0.3, 0],
                gravityModifier=0.8, velocityStretch=0.04)
    return {"kind": "template", "root": {
        "name": name, "tag": "Bullet", "layer": "Shot",
        "components": [{"type": "BulletObj", "bulletType": bullet_type, "impactPart": {"ref": "Impact"},
                        "projectile": {"ref": "Projectile"}},
                       {"type": "SphereCollider", "radius": 0.2},
                       {"type": "Rigidbody", "useGravity": False, "isKinematic": True}],
        "children": [
            node("Projectile", active=False, children=[
                node("Bolt", {"type": "MeshFilter", "mesh": bolt_mesh}, renderer(bolt), scale=bolt_scale,
                     rotation=bolt_rotation),
                node("Trail", trail(trail_mat, 0.09, trail_width))]),
            node("Impact", impact, active=False)]}}


def prefabs():
    p = {}
    p["Prefabs/BulletObj"] = shot("BulletObj", 0, "Materials/ShotBulletGlow", "Capsule", [0.07, 0.3, 0.07], [90, 0, 0],
                                  "Materials/ShotBulletTrail", 0.22, [1, 0.8, 0.4, 1])
    p["Prefabs/PlasmaObj"] = shot("PlasmaObj", 1, "Materials/ShotPlasmaGlow", "Sphere", [0.35, 0.35, 0.35], [0, 0, 0],
                                  "Materials/ShotPlasmaTrail", 0.4, [0.4, 0.85, 1, 1])
    p["Prefabs/MissileObj"] = {"kind": "template", "root": {
        "name": "MissileObj", "tag": "Missile", "layer": "Shot",
        "components": [{"type": "SphereCollider", "radius": 0.3},
                       {"type": "Rigidbody", "isKinematic": True, "useGravity": False},
                       {"type": "MissileObj", "trail": {"ref": "Trail"}}],
        "children": [
            node("Body", {"type": "MeshFilter", "mesh": "Cylinder"}, {"type": "MeshRenderer", "materials": ["Materials/Effects/MissileBody"]},
                 scale=[0.22, 0.45, 0.22], rotation=[90, 0, 0]),
            node("Head", {"type": "MeshFilter", "mesh": "Cone"}, {"type": "MeshRenderer", "materials": ["Materials/Effects/MissileBody"]},
                 position=[0, 0, 0.55], scale=[0.22, 0.22, 0.22], rotation=[90, 0, 0]),
            node("Trail", trail("Materials/Effects/SmokeTrail", 0.7, 0.3, 0.9, 0.2, [0.9, 0.9, 0.9, 0.7], [0.6, 0.6, 0.6, 0]),
                 position=[0, 0, -0.5]),
            node("Flame", ps("Materials/Effects/Fire", loop=True, rateOverTime=40, startSpeed=2, startLifetime=0.15,
                             startSize=0.32, shape=3, shapeAngle=8, shapeRadius=0.05, sizeVariation=0.3,
                             speedVariation=0.3, startColor=[1, 0.9, 0.6, 1], endColor=[1, 0.3, 0.05, 0],
                             endSizeMultiplier=0.3, velocityStretch=0.05), position=[0, 0, -0.5], rotation=[0, 180, 0])]}}
    p["Prefabs/EnergyOrb"] = {"kind": "template", "root": {
        "name": "EnergyOrb", "tag": "EnergyOrb", "layer": "Item",
        "components": [{"type": "SphereCollider", "radius": 0.35},
                       {"type": "Rigidbody", "mass": 0.2, "drag": 1, "angularDrag": 2, "useGravity": True},
                       {"type": "EnergyOrb", "point": 1, "speed": 10}],
        "children": [
            node("Core", {"type": "MeshFilter", "mesh": "Sphere"}, renderer("Materials/Effects/EnergyOrb"), scale=[0.5, 0.5, 0.5]),
            node("Glow", ps("Materials/Effects/EnergyOrbGlow", loop=True, rateOverTime=8, startSpeed=0.1, startLifetime=0.5,
                            startSize=1.4, sizeVariation=0.2, speedVariation=0.3, shapeRadius=0.1,
                            endSizeMultiplier=1.3, simulationSpace=0))]}}
    return p


# ----------------------------------------------------------------------------------------------
# Writing


def collect():
    files = {}
    for name, fn in SPRITES.items():
        files["%s/%s.png" % (TEX, name)] = sprite(fn)
    for path, doc in list(materials().items()) + list(effects().items()) + list(prefabs().items()):
        files[path + ".json"] = (json.dumps(doc, indent=1, ensure_ascii=False) + "\n").encode()
    return files


# Folders this script owns entirely (stale files in them are removed); the rest it writes file by file.
OWNED = ["Effect", "Materials/Effect", "Materials/Effects", TEX]


def strays(files):
    return owned_strays(files, OWNED)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true", help="fail if the committed files are out of date")
    args = ap.parse_args()
    files = collect()
    if args.check:
        stale = stale_files(files)
        extra = strays(files)
        for p in stale:
            print("out of date: resources/%s" % p)
        for p in extra:
            print("not made by the generator: resources/%s" % p)
        if stale or extra:
            print("run: python3 tools/gen_effects.py")
            return 1
        print("effects up to date (%d files)" % len(files))
        return 0
    write_files(files, OWNED)
    print("effects written (%d files)" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
