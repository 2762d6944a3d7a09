#!/usr/bin/env python3
"""Writes resources/Templates/zv_itemParamList.json, the item parameter table.

Every part and weapon model the game ships has exactly one row. The numbers live here, grouped by
family, so a balance change is one edit and the table is remade with:

    python3 tools/gen_item_table.py            # write the table and print the balance summary
    python3 tools/gen_item_table.py --check    # fail if the committed table is out of date

Item ids: TTSNN. TT is 10 + the slot's PartsType (11 head ... 18 sword), S the weapon family
(0 where a slot has none), NN the number within the family, from 01. docs/ITEMS.md explains the
families and the numbers.
"""
import argparse
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "resources" / "Templates" / "zv_itemParamList.json"

HEAD, BODY, ARMS, LEG, BACKPACK, WEAPON_MAIN, WEAPON_SUB, WEAPON_SWORD = range(1, 9)

# Key order of a row, as the table format lists them.
KEYS = ["index", "name", "iconFileName", "renderFileName", "partsType", "isDualShotAble", "durability",
        "weight", "moveSpeed", "magazineCapacity", "bulletAtt", "explosionAtt", "plasmaAtt", "meleeDmg",
        "bulletDef", "explosionDef", "plasmaDef"]

# Pilot-level block at level 1 and the weight steps of the move-speed penalty, mirrored here so the
# summary shows what a mech really gets.
LEVEL1 = {"durability": 200, "moveSpeed": 6, "magazineCapacity": 100, "att": 10}


def speed_penalty(weight):
    if weight >= 451:
        return 2
    if weight >= 381:
        return 1
    return 0


def row(index, name, icon, render, parts_type, dual=0, dur=0, wt=0, spd=0, mag=0, bullet=0, expl=0, plasma=0,
        melee=0, bdef=0, edef=0, pdef=0):
    return {"index": index, "name": name, "iconFileName": icon, "renderFileName": render,
            "partsType": parts_type, "isDualShotAble": dual, "durability": dur, "weight": wt, "moveSpeed": spd,
            "magazineCapacity": mag, "bulletAtt": bullet, "explosionAtt": expl, "plasmaAtt": plasma,
            "meleeDmg": melee, "bulletDef": bdef, "explosionDef": edef, "plasmaDef": pdef}


# --- Mech families -------------------------------------------------------------------------------
# Per family: (head, body, arms, leg), each (durability, weight, moveSpeed, magazine, bDef, eDef, pDef).
# FirstMan is the starter: middling everything. Salamander trades armour for speed. Titan is the
# bullet-proof heavy. Octopus stands on four legs: the toughest legs, plasma-hardened, as quick as
# the starter but with little weight to spare. Tanker is the tracked tank: the most hit points and
# explosion armour, an ammunition rack in the hull, and the slowest of all once loaded. Every
# family past the starter is a side-grade: what it gains it pays for in speed or weight headroom.
FAMILIES = [
    # model prefix, display name, leg name
    ("FirstMan", "FirstMan", "Legs", {
        HEAD: (180, 25, 0, 0, 4, 2, 2),
        BODY: (420, 85, 0, 0, 6, 3, 3),
        ARMS: (260, 55, 0, 0, 4, 2, 2),
        LEG: (340, 75, 1, 0, 5, 3, 3),
    }),
    ("Salamander", "Salamander", "Runner Legs", {
        HEAD: (140, 18, 0, 0, 2, 1, 3),
        BODY: (320, 60, 0, 0, 3, 2, 4),
        ARMS: (200, 40, 0, 0, 2, 1, 3),
        LEG: (260, 52, 2, 0, 2, 1, 3),
    }),
    ("Titan", "Titan", "Legs", {
        HEAD: (260, 40, 0, 0, 8, 6, 4),
        BODY: (640, 120, 0, 0, 14, 9, 6),
        ARMS: (380, 85, 0, 0, 9, 6, 4),
        LEG: (520, 110, 1, 0, 12, 8, 5),
    }),
    ("Octopus", "Octopus", "Quad Legs", {
        HEAD: (180, 28, 0, 0, 5, 4, 6),
        BODY: (470, 88, 0, 0, 7, 6, 9),
        ARMS: (270, 55, 0, 0, 5, 4, 6),
        LEG: (560, 115, 1, 0, 7, 7, 10),
    }),
    ("Tanker", "Tanker", "Crawler", {
        HEAD: (300, 45, 0, 0, 8, 10, 3),
        BODY: (760, 135, 0, 50, 12, 16, 5),
        ARMS: (420, 90, 0, 0, 8, 10, 3),
        LEG: (700, 150, 1, 0, 12, 16, 4),
    }),
]

PART_SLOTS = [(HEAD, "head", "Head", "Head"), (BODY, "body", "Body", "Frame"), (ARMS, "arms", "Larm", "Arms"),
              (LEG, "leg", "Leg", None)]


def family_rows():
    rows = []
    for slot, folder, suffix, label in PART_SLOTS:
        for n, (prefix, display, leg_name, stats) in enumerate(FAMILIES, start=1):
            dur, wt, spd, mag, bdef, edef, pdef = stats[slot]
            render = f"{prefix}_RIG_{suffix}"
            if slot == ARMS:
                render = f"{prefix}_RIG_Larm,{prefix}_RIG_Rarm"  # left model first: the preview shows it
            name = f"{display} {label if label else leg_name}"
            rows.append(row((10 + slot) * 1000 + n, name, f"icon_{folder}_{prefix.lower()}", render, slot,
                            dur=dur, wt=wt, spd=spd, mag=mag, bdef=bdef, edef=edef, pdef=pdef))
    return rows


# --- Backpacks -----------------------------------------------------------------------------------
# Each one a clear trade: speed, ammunition, armour or plasma shielding, paid for in weight.
BACKPACKS = [
    # model, name, durability, weight, moveSpeed, magazine, bDef, eDef, pDef
    ("Backpack_Ballons", "Balloon Lifter", 40, 8, 1, 0, 0, 0, 0),
    ("Backpack_Box", "Ammo Box", 90, 30, 0, 60, 2, 0, 0),
    ("Backpack_Box_2", "Ammo Box XL", 110, 48, 0, 120, 2, 0, 0),
    ("Backpack_Container", "Armour Container", 300, 60, 0, 0, 5, 5, 0),
    ("Backpack_Dish", "Deflector Dish", 120, 32, 0, 0, 0, 0, 8),
    ("Backpack_Jetpack_1x", "Jetpack", 80, 22, 1, 0, 0, 1, 0),
    ("Backpack_Jetpack_2x", "Twin Jetpack", 100, 38, 2, 0, 0, 2, 0),
    ("Backpack_Radar", "Radar Pack", 130, 25, 0, 0, 3, 3, 3),
    ("Backpack_Radio", "Comms Pack", 150, 18, 0, 30, 0, 0, 2),
]


def backpack_rows():
    rows = []
    for n, (model, name, dur, wt, spd, mag, bdef, edef, pdef) in enumerate(BACKPACKS, start=1):
        icon = "icon_backpack_" + model[len("Backpack_"):].lower()
        rows.append(row(15000 + n, name, icon, model, BACKPACK, dur=dur, wt=wt, spd=spd, mag=mag, bdef=bdef,
                        edef=edef, pdef=pdef))
    return rows


# --- Guns ----------------------------------------------------------------------------------------
# What a gun fires is set on its model; the row must fill the attack that shot reads: bullets and
# shotgun pellets bulletAtt, plasma shots plasmaAtt, rockets and beam rockets explosionAtt. Every
# gun of one carrying style fires at the same pace (the arm animations set it), so the families
# differ in hit size, magazine, weight and whether they may be carried in both hands.
# family digit, model prefix, name, shot type, attack field, dual-shot, tiers of (model suffix, att, mag, weight)
GUNS = [
    (1, "riple", "Assault Rifle", "valcan", "bulletAtt", 1,
     [("_1", 18, 20, 28), ("_2", 22, 25, 30), ("_3", 26, 30, 32), ("_4", 31, 35, 35), ("_5", 36, 40, 38)]),
    (2, "minigun", "Minigun", "valcan", "bulletAtt", 0,
     [("_1", 12, 180, 60), ("_2", 16, 240, 70)]),
    (3, "sniper", "Sniper Rifle", "valcan", "bulletAtt", 0,
     [("_1", 26, 0, 45), ("_2", 31, 0, 48), ("_3", 36, 0, 51), ("_4", 42, 0, 54), ("_5", 48, 0, 58)]),
    (4, "laserGun", "Laser Cannon", "airBeam", "explosionAtt", 0,
     [("_1", 70, 0, 55), ("_2", 90, 0, 62)]),
    (5, "plasmaGun", "Plasma Gun", "plasma", "plasmaAtt", 0,
     [("", 40, 10, 46)]),
    (6, "shockRifles", "Shock Rifle", "plasma", "plasmaAtt", 1,
     [("_1", 17, 20, 30), ("_2", 21, 25, 32), ("_3", 25, 30, 34), ("_4", 30, 35, 37), ("_5", 35, 40, 40)]),
    (7, "shotgun", "Shotgun", "shotgun", "bulletAtt", 0,
     [("_0", 14, 10, 32), ("_1", 17, 12, 36), ("_2", 20, 14, 39), ("_3", 23, 16, 42), ("_4", 27, 18, 45),
      ("_5", 31, 20, 48)]),
    (8, "cannon", "Rocket Cannon", "rocket", "explosionAtt", 0,
     [("_1", 55, 0, 58), ("_2", 65, 0, 62), ("_3", 76, 0, 66), ("_4", 88, 0, 70), ("_5", 100, 0, 75)]),
]

def gun_name(base, model_suffix):
    if not model_suffix:
        return base
    mark = int(model_suffix[1:])
    return f"Sawn-off {base}" if mark == 0 else f"{base} Mk{mark}"  # shotgun_0 sits below Mk1


def gun_rows():
    rows = []
    for digit, prefix, base, _shot, att_field, dual, tiers in GUNS:
        for n, (suffix, att, mag, wt) in enumerate(tiers, start=1):
            model = prefix + suffix
            r = row(16000 + digit * 100 + n, gun_name(base, suffix), "icon_weapon_" + model.lower(), model,
                    WEAPON_MAIN, dual=dual, wt=wt, mag=mag)
            r[att_field] = att
            rows.append(r)
    return rows


def gun_shot_types():
    return {prefix: shot for _d, prefix, _b, shot, _f, _dual, _t in GUNS}


# --- Shields -------------------------------------------------------------------------------------
# Shields go in the second hand in place of a sub gun; they add hit points and armour and let the
# mech guard. Energy shields favour plasma, metal ones bullets and explosions, round ones are light
# all-rounders. Numbered in the lobby's preview order.
SHIELDS = [
    # model, name, durability, weight, bDef, eDef, pDef
    ("energyFxShield_lv1", "Field Shield I", 150, 12, 2, 0, 8),
    ("energyShield_lv1", "Energy Shield I", 120, 18, 3, 2, 6),
    ("energyShield_lv2", "Energy Shield II", 180, 22, 4, 3, 9),
    ("energyShield_lv3", "Energy Shield III", 250, 26, 5, 4, 12),
    ("metalShield_lv1", "Metal Shield I", 200, 35, 7, 5, 1),
    ("metalShield_lv2", "Metal Shield II", 280, 45, 10, 7, 2),
    ("metalShield_lv3", "Metal Shield III", 380, 55, 14, 10, 3),
    ("roundShield_lv1", "Round Shield I", 160, 20, 4, 4, 3),
    ("roundShield_lv2", "Round Shield II", 230, 26, 6, 6, 4),
    ("energyFxShield_lv2", "Field Shield II", 220, 15, 3, 0, 12),
]


def shield_rows():
    return [row(17000 + n, name, "icon_shield_" + model.lower(), model, WEAPON_SUB, dur=dur, wt=wt, bdef=bdef,
                edef=edef, pdef=pdef)
            for n, (model, name, dur, wt, bdef, edef, pdef) in enumerate(SHIELDS, start=1)]


# --- Swords --------------------------------------------------------------------------------------
# The sword strikes everything in reach at once and hits harder than any single gun shot of its
# tier, which pays for closing in.
ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII"]
SWORDS = [(40, 12), (52, 14), (65, 16), (78, 18), (92, 20), (108, 23), (125, 26)]


def sword_rows():
    return [row(18000 + n, f"Beam Saber {ROMAN[n - 1]}", f"icon_sword_beamsabel_{n}", f"beamSabel_{n}", WEAPON_SWORD,
                wt=wt, melee=melee)
            for n, (melee, wt) in enumerate(SWORDS, start=1)]


def all_rows():
    rows = family_rows() + backpack_rows() + gun_rows() + shield_rows() + sword_rows()
    ids = [r["index"] for r in rows]
    if len(ids) != len(set(ids)):
        sys.exit("duplicate item ids")
    return rows


def render_text(rows):
    # One row a line: diffs of a balance change show the items it touched.
    lines = ",\n".join("    " + json.dumps({k: r[k] for k in KEYS}, ensure_ascii=False) for r in rows)
    return '{\n  "itemParamList": [\n' + lines + "\n  ]\n}\n"


def summary(rows):
    by_id = {r["index"]: r for r in rows}
    out = []

    def mech(label, ids):
        items = [by_id[i] for i in ids]
        total = {k: sum(it[k] for it in items) for k in KEYS[6:]}
        wt = total["weight"]
        speed = LEVEL1["moveSpeed"] + total["moveSpeed"] - speed_penalty(wt)
        hp = LEVEL1["durability"] + total["durability"]
        out.append(f"  {label:<40} hp {hp:5}  weight {wt:4}  speed {speed}  "
                   f"def b/e/p {total['bulletDef']:3}/{total['explosionDef']:3}/{total['plasmaDef']:3}  "
                   f"magazine {LEVEL1['magazineCapacity'] + total['magazineCapacity']}")

    out.append("Level-1 mechs (four parts + Assault Rifle Mk1 + Beam Saber I, no backpack):")
    for n, (_p, display, _l, _s) in enumerate(FAMILIES, start=1):
        mech(display, [11000 + n, 12000 + n, 13000 + n, 14000 + n, 16101, 18001])
    out.append("Heavier loadouts:")
    mech("Titan + Rocket Cannon Mk3 + Container", [11003, 12003, 13003, 14003, 15004, 16803, 18001])
    mech("Octopus + Rocket Cannon Mk3", [11004, 12004, 13004, 14004, 16803, 18001])
    mech("Tanker + Minigun Mk2 + Metal Shield III", [11005, 12005, 13005, 14005, 16202, 17007, 18001])
    mech("Salamander + Twin Jetpack + Shock Mk5", [11002, 12002, 13002, 14002, 15007, 16605, 18001])
    out.append("Guns, hit at pilot level 1 (att + 10):")
    for r in rows:
        if r["partsType"] == WEAPON_MAIN:
            att = max(r["bulletAtt"], r["plasmaAtt"], r["explosionAtt"]) + LEVEL1["att"]
            out.append(f"  {r['index']} {r['name']:<22} {att:4}  magazine +{r['magazineCapacity']:<4} weight {r['weight']}")
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true", help="compare with the committed table instead of writing it")
    ap.add_argument("--quiet", action="store_true", help="no balance summary")
    args = ap.parse_args()
    rows = all_rows()
    text = render_text(rows)
    if args.check:
        if not OUT.exists() or OUT.read_text(encoding="utf-8") != text:
            sys.exit(f"{OUT} is out of date: run tools/gen_item_table.py")
        print(f"{OUT}: up to date, {len(rows)} items")
        return
    OUT.parent.mkdir(parents=True, exist_ok=True)
    OUT.write_text(text, encoding="utf-8")
    print(f"{OUT}: {len(rows)} items")
    if not args.quiet:
        print(summary(rows))


if __name__ == "__main__":
    main()
