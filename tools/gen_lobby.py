#!/usr/bin/env python3
"""Writes the title screen's canvas, the lobby scene and the lobby's panel templates from the
modules in tools/lobby_ui/ (one module per area, so the panels of one area are changed in one
place).

Each module may define TEMPLATES (resource path under resources/UI/ -> function returning the
template), SCENES (scene name -> function returning the scene) and RESOURCES (any other resource,
by path under resources/: the title's animation clips and controllers).

    python3 tools/gen_lobby.py           # write them
    python3 tools/gen_lobby.py --check   # fail if the committed files are out of date
"""
import argparse
import importlib
import os
import pkgutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
sys.path.insert(0, HERE)

import lobby_ui  # noqa: E402
from gen_pop_ups import write_all  # noqa: E402


def outputs():
    for info in sorted(pkgutil.iter_modules(lobby_ui.__path__), key=lambda m: m.name):
        if info.name == "common":
            continue
        mod = importlib.import_module("lobby_ui." + info.name)
        for path, make in getattr(mod, "TEMPLATES", {}).items():
            yield os.path.join(ROOT, "resources", "UI", path + ".json"), make
        for path, make in getattr(mod, "PREFABS", {}).items():
            yield os.path.join(ROOT, "resources", "Prefabs", path + ".json"), make
        for path, make in getattr(mod, "RESOURCES", {}).items():
            yield os.path.join(ROOT, "resources", path + ".json"), make
        for name, make in getattr(mod, "SCENES", {}).items():
            yield os.path.join(ROOT, "resources", "Scenes", name + ".json"), make


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    return write_all(outputs(), args.check)


if __name__ == "__main__":
    sys.exit(main())
