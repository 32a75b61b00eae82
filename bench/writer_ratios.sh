#!/bin/sh
# Builds and runs the writer benchmark and prints the median of five interleaved runs each:
#   writes through the StoreWriter interface / the same writes on the SQLite writer
#   (1 within the runs' noise of a few percent: an interface call costs nanoseconds, a cell write
#   into SQLite microseconds)
# Usage: bench/writer_ratios.sh [build dir]   (default: a Release build in build-bench, configured here)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/release_tree.sh"
release_tree "${1:-}" writer_bench
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bin/writer_bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$out" 2>/dev/null
python3 - "$out" <<'PY'
import json, statistics, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "iteration":
        runs.setdefault(b["name"].split("/")[0], []).append(b["real_time"])
def median(name):
    if name not in runs:
        sys.exit("missing " + name)
    return statistics.median(runs[name])
through, direct = median("BM_WritesThroughTheInterface"), median("BM_WritesOnTheFileWriter")
print(f"a shift of 2000 rows, 5 cells each, 50 rows a transaction: through the interface {through:.2f} ms, on the file writer {direct:.2f} ms")
print(f"interface / file writer  {through / direct:.3f} (1 within a few percent of noise)")
PY
