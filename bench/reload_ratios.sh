#!/bin/sh
# Runs the reload benchmark and prints each reload as a ratio to the bare SQLite scan of the same
# cells, measured in the same run, with the memory per stored entry.
# Usage: bench/reload_ratios.sh [build dir]   (default: build-acq next to this script's folder)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-acq"}
bench="$build/bin/reload_bench"
[ -x "$bench" ] || { echo "no $bench: build the target reload_bench first" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_format=json --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  >"$out" 2>/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
def get(name):
    for key, b in runs.items():
        if key.startswith(name + "/") or key.startswith(name + "_"):
            return b
    sys.exit("missing " + name)
ok = True
for label, reload, scan in (("mode 1, one shift (144,000 rows)", "BM_ReloadOneShiftMode1", "BM_BareScanOneShift"),
                            ("mode 3, 21 shifts (3,024,000 rows)", "BM_ReloadShiftsMode3", "BM_BareScanShifts")):
    r, s = get(reload), get(scan)
    ratio = r["real_time"] / s["real_time"]
    heap = r["heap_bytes_per_entry"]
    print(f"{label}: reload {r['real_time']:.0f} ms, bare scan {s['real_time']:.0f} ms, ratio {ratio:.2f} "
          f"(target <= 1.50); memory per entry: heap {heap:.1f} B, sample store {r['store_bytes_per_entry']:.1f} B, "
          f"resident {r['rss_bytes_per_entry']:.1f} B (target <= 48)")
    ok = ok and ratio <= 1.5 and heap <= 48
print("targets met" if ok else "targets NOT met")
PY
