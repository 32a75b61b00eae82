#!/bin/sh
# Builds and runs the live-following benchmark and prints, from one run:
#   update adding 5 rows / full reload      (target <= 1/50 = 0.02)
#   update adding 5 rows / whole-span redraw (target <= 1)
#   store reads of rows by an update that finds nothing new (target 0)
# Usage: bench/live_ratios.sh [build dir]   (default: a Release build in build-bench, configured here)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/release_tree.sh"
release_tree "${1:-}" live_bench
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bin/live_bench" --benchmark_format=json >"$out" 2>/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def ms(name):
    b = runs.get(name)
    if b is None or "error_occurred" in b:
        sys.exit("missing " + name)
    return b["real_time"]
reload, redraw, update, nothing = ms("BM_FullReload"), ms("BM_RedrawWhole"), ms("BM_UpdateFiveRows"), ms("BM_UpdateNothingNew")
print(f"full reload {reload:.1f} ms, whole-span redraw {redraw:.2f} ms, update of 5 rows {update:.3f} ms, update finding nothing {nothing:.3f} ms")
print(f"update / full reload        {update / reload:.5f} (target <= 0.02)")
print(f"update / whole-span redraw  {update / redraw:.3f} (target <= 1)")
print(f"row reads per update: 5 rows {runs['BM_UpdateFiveRows']['row_reads_per_update']:.0f}, nothing new {runs['BM_UpdateNothingNew']['row_reads_per_update']:.0f} (target 0)")
PY
