#!/bin/sh
# Runs the Qt host benchmark with the widget shown under Xvfb and offscreen, and prints each
# platform's reload and redraws as ratios to the same work with the quiet host in the same run:
#   reload through the widget / quiet reload                  (target <= 1.25)
#   redraw through the widget / quiet redraw, and against 3 x quiet redraw + one frame (target <= 1)
# Usage: bench/qt_host_ratios.sh [build dir]   (default: a Release build in build-bench, configured here)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/release_tree.sh"
release_tree "${1:-}" qt_host_bench
bench="$build/bin/qt_host_bench"
bench_format=json
. "$here/shown_widget_runs.sh"

python3 - "$work" $platforms <<'PY'
import json, sys
work, platforms = sys.argv[1], sys.argv[2:]
ok = True
for platform in platforms:
    runs = {b["run_name"]: b for b in json.load(open(f"{work}/{platform}.json"))["benchmarks"]
            if b.get("aggregate_name") == "median"}
    def get(name):
        for key, b in runs.items():
            if key == name or key.startswith(name + "/"):
                if "error_occurred" in b:
                    sys.exit(f"{platform} {name}: {b.get('error_message', 'failed')}")
                return b
        sys.exit(f"{platform}: missing {name}")
    shown = "shown under Xvfb" if platform == "xcb" else "shown offscreen"
    print(f"TrendWidget {shown}, mode 3 over 24 hours, 21 shifts at 1 sample/s:")
    q, w = get("BM_ReloadQuiet"), get("BM_ReloadWidget")
    ratio = w["real_time"] / q["real_time"]
    ok = ok and ratio <= 1.25
    print(f"  reload: widget {w['real_time']:.0f} ms, quiet host {q['real_time']:.0f} ms, "
          f"{w['rounds']:.0f} message rounds, ratio {ratio:.2f} (target <= 1.25)")
    for label, name in (("redraw at half width", "BM_RedrawHalf"), ("redraw of the whole span", "BM_RedrawWhole")):
        q, w = get(name + "Quiet"), get(name + "Widget")
        bound = 3 * q["real_time"] + w["frame_ms"]
        ok = ok and w["real_time"] <= bound
        print(f"  {label}: widget {w['real_time']:.2f} ms, quiet host {q['real_time']:.3f} ms, "
              f"{w['rounds']:.0f} message rounds, ratio {w['real_time'] / q['real_time']:.1f}; "
              f"against 3 x quiet + one frame ({bound:.1f} ms) {w['real_time'] / bound:.2f} (target <= 1)")
print("targets met" if ok else "targets NOT met")
PY
