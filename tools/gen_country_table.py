#!/usr/bin/env python3
"""Writes resources/Templates/zv_countryCodeList.json from the ISO 3166-1 list.

The rankings show a player's country by its three-letter code, looked up from the two-letter code
the device reports. The source is Debian's iso-codes package (apt-get install iso-codes); it is
only needed to remake the table, never at run time.

    python3 tools/gen_country_table.py [--source FILE] [--out FILE]
"""
import argparse
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_SOURCE = "/usr/share/iso-codes/json/iso_3166-1.json"
DEFAULT_OUT = ROOT / "resources" / "Templates" / "zv_countryCodeList.json"


def load_rows(source):
    with open(source, encoding="utf-8") as f:
        entries = json.load(f)["3166-1"]
    rows = {}
    for e in entries:
        a2, a3 = e["alpha_2"].upper(), e["alpha_3"].upper()
        if len(a2) != 2 or len(a3) != 3 or not (a2 + a3).isalpha():
            sys.exit(f"unexpected code pair {a2!r} -> {a3!r} in {source}")
        if a2 in rows and rows[a2] != a3:
            sys.exit(f"two codes for {a2} in {source}")
        rows[a2] = a3
    return [{"key": k, "value": rows[k]} for k in sorted(rows)]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--source", default=DEFAULT_SOURCE)
    ap.add_argument("--out", default=str(DEFAULT_OUT))
    args = ap.parse_args()
    if not pathlib.Path(args.source).exists():
        sys.exit(f"{args.source} not found: install Debian's iso-codes package")
    rows = load_rows(args.source)
    # One row a line keeps diffs readable when the list changes.
    body = ",\n".join("    " + json.dumps(r, ensure_ascii=True) for r in rows)
    text = '{\n  "countryCodeList": [\n' + body + "\n  ]\n}\n"
    pathlib.Path(args.out).write_text(text, encoding="utf-8")
    print(f"{args.out}: {len(rows)} countries")


if __name__ == "__main__":
    main()
