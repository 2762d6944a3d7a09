#!/usr/bin/env python3
"""Writes the battle map's surface textures under resources/Textures/Map/: the proving ground's
concrete slabs, steel wall panels, hazard-striped barriers, tread plate, crates and the stencilled
boundary wall. Each is a small greyscale-and-colour image that the map's materials tint; the cube
faces of the map map it once per face, so each texture is one slab, one panel, one crate side.

    python3 tools/gen_map_textures.py           # write the textures
    python3 tools/gen_map_textures.py --check   # fail if the committed textures are stale

Only the standard library: a small PNG writer and a tileable value noise.
"""
import argparse
import math
import pathlib
import random
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "resources" / "Textures" / "Map"
N = 128


def png(pixels, w, h):
    raw = b"".join(b"\x00" + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


class Noise:
    """Tileable value noise over an N-pixel square, summed over octaves (0..1)."""

    def __init__(self, seed, cells=8, octaves=4):
        rng = random.Random(seed)
        self.layers = []
        for o in range(octaves):
            c = cells * (2 ** o)
            self.layers.append((c, [[rng.random() for _ in range(c)] for _ in range(c)], 0.5 ** o))
        self.total = sum(a for _, _, a in self.layers)

    def __call__(self, x, y):
        v = 0.0
        for c, grid, amp in self.layers:
            fx, fy = x / N * c, y / N * c
            ix, iy = int(fx), int(fy)
            tx, ty = fx - ix, fy - iy
            tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
            a = grid[iy % c][ix % c]
            b = grid[iy % c][(ix + 1) % c]
            d = grid[(iy + 1) % c][ix % c]
            e = grid[(iy + 1) % c][(ix + 1) % c]
            v += amp * ((a * (1 - tx) + b * tx) * (1 - ty) + (d * (1 - tx) + e * tx) * ty)
        return v / self.total


def clamp(v):
    return max(0, min(255, int(round(v))))


def image(fn):
    px = []
    for y in range(N):
        for x in range(N):
            r, g, b = fn(x, y)
            px += [clamp(r * 255), clamp(g * 255), clamp(b * 255), 255]
    return px


def edge_distance(x, y, size=N):
    return min(x, y, size - 1 - x, size - 1 - y)


def concrete(seed, joints, stains, worn=0.0, paint=None):
    """A cast slab: speckled grey, a dark seam round the edge, thinner expansion joints, oil stains
    and scuffs; `paint` = (colour, fn(x, y) -> bool) for markings painted on it."""
    fine = Noise(seed, 16, 3)
    broad = Noise(seed + 1, 4, 3)
    rng = random.Random(seed + 2)
    blots = [(rng.uniform(10, N - 10), rng.uniform(10, N - 10), rng.uniform(6, 18)) for _ in range(stains)]
    bolts = [(c, d) for c in (6, N - 7) for d in (6, N - 7)]

    def fn(x, y):
        v = 0.62 + 0.16 * (fine(x, y) - 0.5) + 0.14 * (broad(x, y) - 0.5)
        for bx, by, br in blots:
            d = math.hypot(x - bx, y - by) / br
            if d < 1:
                v *= 1 - 0.28 * (1 - d * d)
        if worn:
            v += worn * max(0.0, broad(x * 2 % N, y * 2 % N) - 0.55)
        col = [v, v, v * 0.97]
        if paint:
            colour, where = paint
            if where(x, y):
                wear = 0.75 + 0.25 * fine(x * 3 % N, y * 3 % N)
                col = [c * wear * (0.55 + 0.45 * v) for c in colour]
        e = edge_distance(x, y)
        if e < 2:
            col = [c * 0.45 for c in col]
        elif e < 3:
            col = [c * 0.8 for c in col]
        for j in range(1, joints):
            p = j * N // joints
            if abs(x - p) < 1 or abs(y - p) < 1:
                col = [c * 0.7 for c in col]
        for bx, by in bolts:
            if math.hypot(x - bx, y - by) < 1.6:
                col = [c * 0.55 for c in col]
        return col

    return image(fn)


def steel_panel(seed, ribs, band):
    """Painted steel sheet: vertical ribs lit from the left, rivet rows, a darker top band."""
    fine = Noise(seed, 16, 3)
    rng = random.Random(seed)
    streaks = [rng.randrange(N) for _ in range(6)]

    def fn(x, y):
        v = 0.70 + 0.08 * (fine(x, y) - 0.5)
        rib = (x % (N // ribs)) / (N // ribs)
        if rib < 0.06:
            v *= 1.18
        elif rib < 0.12:
            v *= 0.72
        for s in streaks:
            if abs(x - s) < 1 and y > 20:
                v *= 0.9 + 0.1 * (y / N)
        if y < band:
            v *= 0.55
        if abs(y - band) < 1:
            v *= 1.25
        for ry in (band + 5, N - 6):
            if abs(y - ry) < 1.5 and (x % 12) < 2:
                v *= 0.5
        if edge_distance(x, y) < 2:
            v *= 0.5
        return [v, v, v]

    return image(fn)


def hazard(seed):
    """Yellow and black chevrons over the top third, scuffed; plain dark concrete below."""
    fine = Noise(seed, 16, 3)

    def fn(x, y):
        wear = 0.8 + 0.2 * fine(x, y)
        if y < N // 3:
            stripe = ((x + y) // 16) % 2 == 0
            col = [0.95, 0.72, 0.12] if stripe else [0.12, 0.12, 0.12]
            return [c * wear for c in col]
        v = 0.5 + 0.15 * (fine(x, y) - 0.5)
        if abs(y - N // 3) < 2:
            v *= 0.5
        if edge_distance(x, y) < 2:
            v *= 0.5
        return [v, v, v]

    return image(fn)


def tread_plate(seed):
    """Diamond tread plate: raised bars in alternating directions, worn bright on their tops."""
    fine = Noise(seed, 16, 3)

    def fn(x, y):
        v = 0.55 + 0.1 * (fine(x, y) - 0.5)
        cx, cy = x % 16, y % 16
        flip = ((x // 16) + (y // 16)) % 2
        u = (cx - 8) if flip else (cy - 8)
        w = (cy - 8) if flip else (cx - 8)
        if abs(u + w) < 1.5 and abs(u - w) < 9:
            v = 0.85 + 0.1 * fine(x, y)
        if edge_distance(x, y) < 3:
            v *= 0.6
        return [v, v, v]

    return image(fn)


def crate(seed):
    """A steel-framed crate side: frame, diagonal brace, stencil bars."""
    fine = Noise(seed, 16, 3)

    def fn(x, y):
        v = 0.62 + 0.12 * (fine(x, y) - 0.5)
        e = edge_distance(x, y)
        if e < 10:
            v = 0.85 + 0.08 * fine(x, y) if e > 2 else 0.4
        elif abs(x - y) < 5 or abs(x - (N - 1 - y)) < 5:
            v = 0.8
        elif 54 < y < 74 and 30 < x < 98 and (x // 9) % 2 == 0:
            v = 0.3
        return [v, v, v]

    return image(fn)


def boundary(seed):
    """The boundary wall: steel with a glowing seam line a third up and stencilled chevrons."""
    base = steel_panel(seed, 4, 10)
    for y in range(N):
        for x in range(N):
            i = (y * N + x) * 4
            if 76 <= y < 100 and ((x + (y - 76)) // 12) % 2 == 0 and 8 < x < N - 8:
                base[i:i + 3] = [clamp(0.95 * 255), clamp(0.72 * 255), clamp(0.16 * 255)]
    return base


TEXTURES = {
    "Concrete": lambda: concrete(11, 2, 2),
    "ConcreteB": lambda: concrete(12, 4, 1),
    "ConcreteWorn": lambda: concrete(13, 2, 4, worn=0.5),
    "ConcreteMarked": lambda: concrete(14, 2, 1, paint=((0.92, 0.74, 0.2), lambda x, y: 20 < x < 30 or 98 < x < 108)),
    "SteelPanel": lambda: steel_panel(21, 4, 14),
    "SteelPanelWide": lambda: steel_panel(22, 8, 8),
    "Hazard": lambda: hazard(31),
    "TreadPlate": lambda: tread_plate(41),
    "Crate": lambda: crate(51),
    "Boundary": lambda: boundary(61),
}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true", help="compare with the committed files instead of writing")
    args = ap.parse_args()
    stale = []
    OUT.mkdir(parents=True, exist_ok=True)
    for name, make in TEXTURES.items():
        data = png(make(), N, N)
        path = OUT / (name + ".png")
        if args.check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(str(path))
        else:
            path.write_bytes(data)
    if stale:
        sys.exit("stale: " + ", ".join(stale) + " (python3 tools/gen_map_textures.py)")
    print(f"{len(TEXTURES)} textures {'up to date' if args.check else 'written'} in {OUT.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
