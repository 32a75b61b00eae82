#!/bin/sh
# Runs the PostgreSQL reload benchmark (it starts its own throwaway server on a Unix socket) and
# prints each reload from the server as a ratio to the same reload from the SQLite store in the
# same run (target <= 2), and the two server layouts measured on the same 3 million rows.
# Usage: bench/pg_ratios.sh [build dir]   (default: a Release build in build-bench, configured here)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/release_tree.sh"
release_tree "${1:-}" pg_reload_bench
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bin/pg_reload_bench" --benchmark_format=json --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true >"$out"
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
def get(name):
    for key, b in runs.items():
        if key.startswith(name + "/") or key.startswith(name + "_"):
            if "error_occurred" in b:
                sys.exit(name + ": " + b.get("error_message", "failed"))
            return b
    sys.exit("missing " + name + " (did it fail? run the benchmark directly to see)")
ok = True
for label, pg, lite in (("mode 1, one shift (144,000 rows)", "BM_PgReloadOneShiftMode1", "BM_SqliteReloadOneShiftMode1"),
                        ("mode 3, 21 shifts (3,024,000 rows)", "BM_PgReloadShiftsMode3", "BM_SqliteReloadShiftsMode3")):
    p, s = get(pg), get(lite)
    ratio = p["real_time"] / s["real_time"]
    print(f"{label}: server {p['real_time']:.0f} ms, SQLite {s['real_time']:.0f} ms, ratio {ratio:.2f} (target <= 2)")
    ok = ok and ratio <= 2
print("server layouts, one shift read in requests of 500 rows (columns A to E):")
for label, name in (("one record per row", "BM_PgLayoutRowsReadShift"), ("one record per 64 rows", "BM_PgLayoutBlocksReadShift")):
    b = get(name)
    print(f"  {label}: {b['real_time']:.1f} ms; table {b['table_bytes_per_row']:.1f} B and indexes "
          f"{b['index_bytes_per_row']:.1f} B per sheet row")
print("targets met" if ok else "targets NOT met")
PY
