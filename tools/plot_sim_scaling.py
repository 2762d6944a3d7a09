#!/usr/bin/env python3
"""How the cost of a battle grows with the number of opponents.

Runs the simulator (release build) once per opponent count, keeps the summaries in
docs/sim_scaling.json and draws docs/sim_scaling.svg (plain SVG, no plotting library needed).

  python3 tools/plot_sim_scaling.py                      # measure and draw
  python3 tools/plot_sim_scaling.py --from docs/sim_scaling.json   # draw again from kept numbers
  python3 tools/plot_sim_scaling.py --counts 10,25,50,100 --battles 3 --seconds 600 --jobs 3
"""
import argparse
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def measure(args):
    rows = []
    for k in args.counts:
        cmd = [args.sim, "--mode", "ranking", "--opponents", str(k), "--seed", str(args.seed),
               "--battles", str(args.battles), "--jobs", str(args.jobs), "--max-seconds", str(args.seconds)]
        cmd += args.extra
        print("running:", " ".join(cmd), file=sys.stderr)
        out = subprocess.run(cmd, check=False, capture_output=True, text=True).stdout
        lines = [json.loads(l) for l in out.splitlines() if l.strip()]
        summary = [l["summary"] for l in lines if "summary" in l]
        if not summary:
            sys.exit("no summary from the simulator for %d opponents" % k)
        s = summary[0]
        placed = [l["opponents"] for l in lines if "summary" not in l]
        rows.append({
            "opponents": k,
            "placed": max(placed) if placed else 0,
            "battles": s["battles"],
            "sim_seconds_mean": s["sim_seconds"]["mean"],
            "speed_vs_real_time": s["speed_vs_real_time_one_core"]["mean"],
            "speed_vs_real_time_cpu": s["speed_vs_real_time_cpu"]["mean"],
            "frame_cpu_p50_us": s["frame_cpu_p50_us"]["mean"],
            "frame_cpu_p99_us": s["frame_cpu_p99_us"]["mean"],
            "frame_p50_us": s["frame_p50_us"]["mean"],
            "frame_p99_us": s["frame_p99_us"]["mean"],
            "frame_max_us": s["frame_max_us"]["max"],
            "allocs_per_frame": s["allocs_per_frame"]["mean"],
            "peak_rss_mb": s["peak_rss_mb"]["max"],
            "results": s["results"],
        })
    return {"command": "tools/plot_sim_scaling.py " + " ".join(sys.argv[1:]), "rows": rows}


def chart(x0, y0, w, h, title, xs, series, ylabel):
    """One line chart as SVG elements; series = [(name, colour, values)]."""
    out = []
    ymax = max(max(v) for _, _, v in series) * 1.15 or 1.0
    xmax = max(xs) * 1.05
    def px(x):
        return x0 + 50 + (w - 70) * x / xmax
    def py(y):
        return y0 + h - 40 - (h - 70) * y / ymax
    out.append('<text x="%d" y="%d" font-size="14" font-weight="bold">%s</text>' % (x0 + 50, y0 + 18, title))
    out.append('<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" stroke="#000"/>' % (px(0), py(0), px(xmax), py(0)))
    out.append('<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" stroke="#000"/>' % (px(0), py(0), px(0), py(ymax)))
    for i in range(5):
        v = ymax * i / 4
        out.append('<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" stroke="#ddd"/>' % (px(0), py(v), px(xmax), py(v)))
        out.append('<text x="%.1f" y="%.1f" font-size="10" text-anchor="end">%s</text>' % (px(0) - 4, py(v) + 3, ("%.0f" % v) if ymax > 20 else ("%.2f" % v)))
    for x in xs:
        out.append('<text x="%.1f" y="%.1f" font-size="10" text-anchor="middle">%d</text>' % (px(x), py(0) + 14, x))
    out.append('<text x="%.1f" y="%.1f" font-size="11" text-anchor="middle">opponents placed</text>' % (px(xmax / 2), py(0) + 30))
    out.append('<text x="%d" y="%.1f" font-size="11" transform="rotate(-90 %d %.1f)" text-anchor="middle">%s</text>' % (x0 + 12, py(ymax / 2), x0 + 12, py(ymax / 2), ylabel))
    for n, (name, colour, vals) in enumerate(series):
        pts = " ".join("%.1f,%.1f" % (px(x), py(v)) for x, v in zip(xs, vals))
        out.append('<polyline fill="none" stroke="%s" stroke-width="2" points="%s"/>' % (colour, pts))
        for x, v in zip(xs, vals):
            out.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>' % (px(x), py(v), colour))
        out.append('<text x="%.1f" y="%.1f" font-size="11" fill="%s">%s</text>' % (px(0) + 10, y0 + 36 + 14 * n, colour, name))
    return out


def draw(data, path):
    rows = data["rows"]
    # The map holds so many opponents: plot what was placed, not what was asked for.
    xs = [r.get("placed") or r["opponents"] for r in rows]
    w, h = 420, 300
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif">' % (2 * w, h),
             '<rect width="100%" height="100%" fill="#fff"/>']
    parts += chart(0, 0, w, h, "CPU time of a frame (World::Step)", xs,
                   [("p50", "#1f77b4", [r["frame_cpu_p50_us"] for r in rows]),
                    ("p99", "#d62728", [r["frame_cpu_p99_us"] for r in rows])], "microseconds")
    parts += chart(w, 0, w, h, "Speed against real time, one core", xs,
                   [("simulated / CPU seconds", "#2ca02c", [r["speed_vs_real_time_cpu"] for r in rows]),
                    ("simulated / wall seconds", "#9467bd", [r["speed_vs_real_time"] for r in rows])], "times real time")
    parts.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(parts) + "\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--sim", default=os.path.join(ROOT, "build/release/sim/steelrank-sim"))
    ap.add_argument("--counts", default="10,25,50,100", type=lambda s: [int(x) for x in s.split(",")])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--battles", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=600)
    ap.add_argument("--from", dest="source")
    ap.add_argument("--json", default=os.path.join(ROOT, "docs/sim_scaling.json"))
    ap.add_argument("--svg", default=os.path.join(ROOT, "docs/sim_scaling.svg"))
    ap.add_argument("extra", nargs="*", help="more simulator options, after --")
    args = ap.parse_args()
    if args.source:
        with open(args.source) as f:
            data = json.load(f)
    else:
        data = measure(args)
        with open(args.json, "w") as f:
            json.dump(data, f, indent=1)
            f.write("\n")
    draw(data, args.svg)
    for r in data["rows"]:
        print("%4d opponents (%s placed): %6.1f x real time (CPU) %6.1f (wall), CPU p50 %7.1f us, p99 %7.1f us, "
              "wall max %8.1f us, %6.2f allocs/frame, %6.1f MB"
              % (r["opponents"], r.get("placed", "?"), r["speed_vs_real_time_cpu"], r["speed_vs_real_time"],
                 r["frame_cpu_p50_us"], r["frame_cpu_p99_us"], r["frame_max_us"], r["allocs_per_frame"], r["peak_rss_mb"]))


if __name__ == "__main__":
    main()
