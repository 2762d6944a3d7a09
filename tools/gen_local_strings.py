#!/usr/bin/env python3
"""Writes the localized text table and its index list from tools/local_strings.txt.

    python3 tools/gen_local_strings.py           # rewrite both outputs
    python3 tools/gen_local_strings.py --check   # fail if the committed outputs are stale

Outputs: resources/Templates/zv_localStringList.json (one row per line, UTF-8) and
docs/TEXT_INDICES.md. The source format is described at the top of local_strings.txt.
"""
import argparse
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE = ROOT / "tools" / "local_strings.txt"
TABLE = ROOT / "resources" / "Templates" / "zv_localStringList.json"
DOC = ROOT / "docs" / "TEXT_INDICES.md"
LANGS = ("ko", "en", "jp", "ch")
GIVEN = {"text": "given", "hint": "from a hint", "english": "from the English", "": "written here"}
PLACEHOLDER = re.compile(r"\{(\d+)(?::[^}]*)?\}")

FAMILIES = [
    (1, 99, "general labels and short messages"),
    (1001, 1099, "pop-up messages"),
    (2000, 2099, "buff names (2000 + BuffState)"),
    (5001, 5099, "tutorial messages"),
    (6001, 6099, "loading tips"),
    (7000, 7999, "the game's own screens, notices and help"),
    (310000, 310999, "active skill names (310000 + ActiveSkillType)"),
    (311000, 311999, "active skill explanations (311000 + ActiveSkillType)"),
    (320000, 320999, "passive skill names (320000 + PassiveSkillType)"),
    (321000, 321999, "passive skill explanations (321000 + PassiveSkillType)"),
]


def fail(line_no, msg):
    sys.exit(f"{SOURCE.name}:{line_no}: {msg}")


def parse(text):
    rows, cur, section = [], None, ""
    for n, line in enumerate(text.splitlines(), 1):
        if line.startswith("## "):
            section = line[3:].strip()
            continue
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith("@"):
            if not line[1:].isdigit():
                fail(n, f"bad index line {line!r}")
            cur = {"index": int(line[1:]), "line": n, "section": section, "use": "", "note": "", "given": ""}
            rows.append(cur)
            continue
        key, sep, value = line.partition(": ")
        if cur is None or not sep or key not in LANGS + ("use", "note", "given"):
            fail(n, f"unexpected line {line!r}")
        if key in cur and cur[key]:
            fail(n, f"second {key} for {cur['index']}")
        cur[key] = value
    return rows


def check(rows):
    # Indices rise within a section; sections may come in any order, but no index is used twice.
    last, section, seen = 0, None, {}
    for r in rows:
        i, n = r["index"], r["line"]
        if r["section"] != section:
            section, last = r["section"], 0
        if i in seen:
            fail(n, f"index {i} is used twice (first on line {seen[i]})")
        seen[i] = n
        if i <= last:
            fail(n, f"index {i} is not above the previous index {last}")
        last = i
        if not any(lo <= i <= hi for lo, hi, _ in FAMILIES):
            fail(n, f"index {i} is in no text family")
        if not r["use"]:
            fail(n, f"{i} has no use line")
        if r["given"] not in GIVEN:
            fail(n, f"{i}: given must be one of {sorted(k for k in GIVEN if k)}")
        marks = None
        for lang in LANGS:
            t = r.get(lang, "")
            if not t.strip():
                fail(n, f"{i} has no {lang} text")
            if re.search(r"\\(?!n)", t) or any(ord(c) < 32 for c in t):
                fail(n, f"{i} {lang}: only the two characters backslash + n may mark a line break")
            m = sorted(PLACEHOLDER.findall(t))
            if marks is None:
                marks = m
            elif m != marks:
                fail(n, f"{i} {lang}: placeholders {m} differ from ko {marks}")


def table_text(rows):
    lines = [json.dumps({"index": r["index"], **{k: r[k] for k in LANGS}}, ensure_ascii=False) for r in sorted(rows, key=lambda r: r["index"])]
    return '{\n  "localStringList": [\n    ' + ",\n    ".join(lines) + "\n  ]\n}\n"


def md(s):
    return s.replace("|", "\\|").replace("\\n", " / ")


def doc_text(rows):
    out = [
        "# Text indices",
        "",
        "Every row of `resources/Templates/zv_localStringList.json`, generated with the table from",
        "`tools/local_strings.txt` (`python3 tools/gen_local_strings.py`). Edit the source, not this file.",
        "",
        "| family | range | rows |",
        "|---|---|---|",
    ]
    for lo, hi, name in FAMILIES:
        ids = [r["index"] for r in rows if lo <= r["index"] <= hi]
        span = f"{min(ids)}-{max(ids)}" if ids else "-"
        out.append(f"| {name} | {span} | {len(ids)} |")
    out += [f"| total | | {len(rows)} |", ""]
    section = None
    for r in rows:
        if r["section"] != section:
            section = r["section"]
            out += ["", f"## {section}", "", "| index | used by | Korean | ko | en |", "|---|---|---|---|---|"]
        out.append(f"| {r['index']} | {md(r['use'])} | {GIVEN[r['given']]} | {md(r['ko'])} | {md(r['en'])} |")
    out += [
        "",
        "## Doubtful rows",
        "",
        "The Korean column above tells where the wording comes from: *given* rows keep the Korean the",
        "calling code carries; *from a hint* rows had only a key word to go on; *written here* rows had",
        "no wording at all. The rows below were worded with a choice worth a second look:",
        "",
    ]
    out += [f"- {r['index']}: {md(r['note'])}" for r in rows if r["note"]]
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true", help="compare with the committed files instead of writing")
    args = ap.parse_args()
    rows = parse(SOURCE.read_text(encoding="utf-8"))
    check(rows)
    outputs = {TABLE: table_text(rows), DOC: doc_text(rows)}
    stale = []
    for path, text in outputs.items():
        if args.check:
            if not path.exists() or path.read_text(encoding="utf-8") != text:
                stale.append(path.relative_to(ROOT))
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
    if stale:
        sys.exit("stale, run tools/gen_local_strings.py: " + ", ".join(map(str, stale)))
    print(f"{len(rows)} texts" + (" up to date" if args.check else f" written to {TABLE.relative_to(ROOT)}"))


if __name__ == "__main__":
    main()
