#!/usr/bin/env bash
# Many panels against one server: starts a throwaway PostgreSQL server (Unix socket only), records
# a running shift of 144,000 rows into it, keeps `trendrecorder live` writing, and starts PANELS
# trendhost processes at once, each reloading that shift in mode 1. Prints the median and the
# 99th percentile of the reload times (a trendhost run, process start included), the server's CPU
# over the burst, and the same burst against a SQLite copy of the store as the reference.
# Usage: bench/pg_panels.sh [build dir] [panels]   (default: a Release build in build-bench, 50)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-bench}
panels=${2:-50}
if [ $# -lt 1 ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" trendhost trendrecorder >/dev/null || { echo "cannot build the tools in $build" >&2; exit 1; }

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/pg_ctl" ] || { echo "no PostgreSQL server binaries (Debian package postgresql)" >&2; exit 1; }
work=$(mktemp -d /tmp/vorel-panels-XXXXXX)
as_server=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$work"
  as_server=(runuser -u postgres --)
fi
live_pid=
cleanup() {
  [ -n "$live_pid" ] && kill "$live_pid" 2>/dev/null && wait "$live_pid" 2>/dev/null || true
  "${as_server[@]}" "$bin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
"${as_server[@]}" "$bin/initdb" -D "$work/data" -U postgres -A trust -E UTF8 --locale=C -N >/dev/null
cat >>"$work/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$work'
max_connections = $((panels + 20))
EOF
"${as_server[@]}" "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w start >/dev/null
server="host=$work dbname=postgres user=postgres"

# A running shift of 8 hours at one sample a second, nearly complete: 28,800 samples x 5 trends.
"$build/bin/trendrecorder" create --store "$server" --shifts 0 --interval 1 --shift-hours 8 \
  --now "01.03.2024 13:59:59" --errors 0 >/dev/null
"$build/bin/trendrecorder" copy --store "$server" --to "$work/store.db" >/dev/null
chmod a+r "$work/store.db"

params=(--param "parameter<.aufloesung>=1280" --param "Ch-1.param_client<.arabisch>=False")
script=$work/mode1.trend
{
  echo 'set NetzwerkBezeichnung "L1"'
  echo 'set AufnahmeArt 1'
  echo 'set SchichtNummer 1'
  echo 'set MaxSchichten 1'
  echo 'set VorgabeSekTakt 28800'
  echo 'set ScalaXAnzeigeFaktor 1'
  echo 'set VorgabeReferenzTakt 1'
  for t in 1 2 3 4 5; do echo "set TrendAktiv($t) True"; echo "set ScalaMin($t) 0"; echo "set ScalaMax($t) 1000"; done
  echo 'set Start True'
} >"$script"

# utime + stime + cutime + cstime of every server process, in clock ticks: ended backends are
# counted through the postmaster's children's times.
server_ticks() {
  local total=0 pid
  for pid in $(pgrep -u postgres -f "$work" || true); do
    [ -r "/proc/$pid/stat" ] || continue
    total=$((total + $(awk '{ sub(/^.*\) /, ""); print $12 + $13 + $14 + $15 }' "/proc/$pid/stat")))
  done
  echo "$total"
}

# Starts the panels at once; prints each one's wall time in milliseconds.
burst() {
  local store=$1 i
  rm -f "$work"/time.*
  for i in $(seq "$panels"); do
    (
      start=$(date +%s%N)
      QT_QPA_PLATFORM=offscreen "$build/bin/trendhost" --store "$store" "${params[@]}" --state "$work/state.$i.json" \
        "$script" >/dev/null 2>&1 || echo failed >"$work/failed.$i"
      echo $((($(date +%s%N) - start) / 1000000)) >"$work/time.$i"
    ) &
  done
  wait
  cat "$work"/time.*
}

summary() {
  sort -n | awk -v label="$1" '{ t[NR] = $1 } END {
    p99 = int(NR * 0.99 + 0.999); if (p99 > NR) p99 = NR
    median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%s: %d panels, median %d ms, 99th percentile %d ms, slowest %d ms\n", label, NR, median, t[p99], t[NR] }'
}

"$build/bin/trendrecorder" live --store "$server" --network L1 --speed 1 >/dev/null 2>&1 &
live_pid=$!
sleep 2

single_start=$(date +%s%N)
QT_QPA_PLATFORM=offscreen "$build/bin/trendhost" --store "$server" "${params[@]}" --state "$work/single.json" "$script" >/dev/null 2>&1
echo "one panel alone, server: $((($(date +%s%N) - single_start) / 1000000)) ms"

ticks_before=$(server_ticks)
burst_start=$(date +%s%N)
server_times=$(burst "$server")
burst_ms=$((($(date +%s%N) - burst_start) / 1000000))
ticks_after=$(server_ticks)
echo "$server_times" | summary "server, recorder writing"
echo "  runs failed: $(ls "$work"/failed.* 2>/dev/null | wc -l)"
hz=$(getconf CLK_TCK)
awk -v t=$((ticks_after - ticks_before)) -v hz="$hz" -v ms="$burst_ms" -v n="$panels" 'BEGIN {
  cpu = t / hz
  printf "server CPU over the burst: %.2f s in %.2f s of wall time (%.0f%% of one core), %.0f ms per reload\n",
    cpu, ms / 1000, 100 * cpu / (ms / 1000), 1000 * cpu / n }'
# The control's own reports (the chart's, not the store's) come out alike from both stores.
outcome() {
  python3 - "$1" "$work"/state.*.json <<'PY'
import json, sys
states = [json.load(open(f)) for f in sys.argv[2:]]
reported = [s["reports"][0] for s in states if s["reports"]]
first = ""
if reported:
    r = reported[0]
    first = " (first: %d %s in %s)" % (r["number"], r["description"], r["procedure"])
print("  %s: samples per trend %d, runs with reports %d%s" % (sys.argv[1], len(states[0]["daten"][0]), len(reported), first))
PY
  rm -f "$work"/failed.* "$work"/state.*.json
}
outcome server

kill "$live_pid" && wait "$live_pid" 2>/dev/null || true
live_pid=
burst "$work/store.db" | summary "SQLite file, same shift (reference)"
outcome "SQLite file"
echo "machine: $(nproc) cores"
