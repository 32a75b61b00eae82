#!/bin/sh
# Builds and runs the OPC UA benchmark and prints its figures:
#   samples/s from a server's stream of cycle events through the bridge into the store (SQLite),
#   beside the bridge's own output of the same stream;
#   a change on the server to its row readable in the store, median and 99th percentile, beside the
#   same change's line on the bridge's output (the collector's and the store's share is the rest).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD_DIR:-$root/build-bench}
node=${NODE:-$(command -v node)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" opcua_bench trendrecorder >/dev/null
out=$("$build/bin/opcua_bench" --node "$node" --bridge-dir "$root/tools/opcua-bridge" \
  --recorder "$build/bin/trendrecorder" --benchmark_format=console 2>/dev/null)
counter() { echo "$out" | awk -v b="$1" -v k="$2" '$1 ~ "^"b"/" { for (i = 1; i <= NF; i++) if (index($i, k"=") == 1) { v = substr($i, length(k) + 2); m = 1; if (v ~ /k$/) { m = 1000; sub(/k$/, "", v) } print v * m } }'; }
store_rate=$(counter BM_CyclesIntoStore samples_per_s)
bridge_rate=$(counter BM_CyclesThroughBridge samples_per_s)
store_med=$(counter BM_ChangeToStoredRow median_ms)
store_p99=$(counter BM_ChangeToStoredRow p99_ms)
bridge_med=$(counter BM_ChangeToBridgeLine median_ms)
bridge_p99=$(counter BM_ChangeToBridgeLine p99_ms)
echo "== OPC UA: cycle events (five values each) from the server through the bridge into the store"
awk -v s="$store_rate" -v b="$bridge_rate" 'BEGIN {
  printf "  into the store: %8.0f samples/s\n  bridge output:  %8.0f samples/s\n  store / bridge: %8.2f\n", s, b, s / b }'
echo "== OPC UA: a change on the server to its row readable in the store"
awk -v m="$store_med" -v p="$store_p99" -v bm="$bridge_med" -v bp="$bridge_p99" 'BEGIN {
  printf "  stored row:  median %7.2f ms, p99 %7.2f ms\n  bridge line: median %7.2f ms, p99 %7.2f ms\n", m, p, bm, bp
  printf "  median stored / bridge line %.2f (the subscription'"'"'s sampling and publishing interval set the floor)\n", m / bm }'
