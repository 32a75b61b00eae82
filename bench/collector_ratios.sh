#!/bin/sh
# Builds and runs the collector's benchmark and prints its figures:
#   samples/s on SQLite with five trends at 100 Hz each, and at twice that (target: keeps up with
#   1,000/s on one core, no growing backlog), and how far a PostgreSQL server goes;
#   MQTT publish -> row readable in the store, median and 99th percentile, beside a bare
#   subscriber's receipt and one bare SQLite commit (target: median <= 3 x their sum);
#   the collector's resident memory over an hour of input at 1,000 samples/s (target: flat).
# Usage: bench/collector_ratios.sh [build dir]   (default: a Release build in build-bench, configured here)
# SUSTAIN_SECONDS (default 20) and MEMORY_MINUTES (default 60) shorten a run.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/release_tree.sh"
release_tree "${1:-}" collector_bench trendrecorder
bench="$build/bin/collector_bench"
seconds=${SUSTAIN_SECONDS:-20}
minutes=${MEMORY_MINUTES:-60}
value() { echo "$2" | awk -v k="$1" '$1 == k {print $2}'; }

echo "== store side per transaction (Google Benchmark, real time)"
"$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/_median/ {print "  " $1, $2, $3, $NF}'

echo "== sustained input through the collector (JSON lines, ${seconds} s each)"
for run in "--sustain $seconds 500" "--sustain $seconds 1000" "--sustain $seconds 5000" \
  "--sustain-postgres $seconds 1000" "--sustain-postgres $seconds 5000" "--sustain-postgres $seconds 20000"; do
  # shellcheck disable=SC2086
  out=$("$bench" $run) || true
  awk -v o="$out" 'BEGIN {
    n = split(o, lines, "\n"); for (i = 1; i <= n; i++) { split(lines[i], f, " "); v[f[1]] = f[2] }
    printf "  %-8s %6d samples/s offered: %6.0f written/s, backlog worst %d, at the end %d, drained in %.1f ms, %.1f%% of one core\n",
      v["sustain_store"], v["sustain_rate"], v["sustain_written"] / v["sustain_seconds"], v["sustain_backlog_worst"],
      v["sustain_backlog_last"], v["sustain_drain_ms"], 100 * v["sustain_cpu_share"] }'
done

echo "== as fast as it goes: 200,000 samples written at once"
for run in "--burst 200000" "--burst-postgres 200000"; do
  # shellcheck disable=SC2086
  out=$("$bench" $run) || true
  awk -v o="$out" 'BEGIN {
    n = split(o, lines, "\n"); for (i = 1; i <= n; i++) { split(lines[i], f, " "); v[f[1]] = f[2] }
    printf "  %-8s %6.0f samples/s (%d in %.2f s), %.0f%% of one core\n", v["burst_store"],
      v["burst_samples"] / v["burst_seconds"], v["burst_samples"], v["burst_seconds"], 100 * v["burst_cpu_share"] }'
done

echo "== latency: MQTT publish to a readable row"
lat=$("$bench" --latency 300) || true
sub=$(value subscriber_median_ms "$lat")
commit=$(value bare_commit_median_ms "$lat")
med=$(value store_median_ms "$lat")
p99=$(value store_p99_ms "$lat")
awk -v s="$sub" -v sp="$(value subscriber_p99_ms "$lat")" -v c="$commit" -v m="$med" -v p="$p99" 'BEGIN {
  printf "  bare subscriber median %.3f ms (p99 %.3f), bare SQLite commit median %.3f ms\n", s, sp, c
  printf "  row readable: median %.3f ms, p99 %.3f ms\n", m, p
  printf "  median / (subscriber + commit)  %.2f (target <= 3)\n", m / (s + c) }'

echo "== resident memory over ${minutes} minutes of input at 1,000 samples/s"
mem=$("$bench" --memory "$minutes")
echo "$mem" | awk '$1 == "rss_kib_after_minute" {printf "  minute %3d: %6d KiB\n", $2, $3}'
echo "$mem" | awk '$1 == "rss_kib_after_minute" { if ($2 >= 5 && f == 0) { f = $3 } last = $3 }
  END { printf "  growth from minute 5 to the end: %d KiB (target: flat)\n", last - f }'

# ---- OPC UA through the bridge ------------------------------------------------------------------
# Samples/s from a server through the bridge into the store, and a server-side change to its stored
# row (median, 99th percentile).
echo "== OPC UA through the bridge"
BUILD_DIR="$build" sh "$here/opcua_ratios.sh"
