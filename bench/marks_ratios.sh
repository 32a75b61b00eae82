#!/bin/sh
# Runs the marks benchmark with TrendWidget shown offscreen and under Xvfb, and prints a whole-span
# redraw with explained marks against the same redraw with the control's own marks:
#   hatched / control marks, tinted / control marks
# (what the operator pays for marks that explain themselves; the issue sets no target)
# Usage: bench/marks_ratios.sh [build dir]   (default: a Release build in build-bench, configured here)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/release_tree.sh"
release_tree "${1:-}" qt_marks_bench
bench="$build/bin/qt_marks_bench"
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

run() {  # platform, then the environment to run it in
  platform=$1
  shift
  env "$@" "$bench" --benchmark_format=csv --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    >"$work/$platform.csv" 2>"$work/$platform.err" ||
    { echo "the benchmark failed on $platform:" >&2; cat "$work/$platform.err" >&2; exit 1; }
}

run offscreen QT_QPA_PLATFORM=offscreen
platforms=offscreen
if command -v Xvfb >/dev/null; then
  # The server picks a free display and writes its number: other runs may hold the usual ones.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  tries=0
  while [ ! -s "$work/display" ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
  run xcb QT_QPA_PLATFORM=xcb DISPLAY=":$(cat "$work/display")"
  platforms="offscreen xcb"
else
  echo "Xvfb is not installed: the shown widget is measured offscreen only" >&2
fi

for platform in $platforms; do
  awk -F, -v p="$platform" '
    $1 ~ /_median"$/ { split($1, n, "/"); sub(/_median"/, "", n[2]); t[n[2]] = $3 }
    END {
      printf "TrendWidget shown %s, whole-span redraw of 24 hours: control marks %.1f ms, hatched %.1f ms, tinted %.1f ms\n",
        (p == "xcb" ? "under Xvfb" : "offscreen"), t[0], t[1], t[2]
      printf "  hatched / control marks %.2f, tinted / control marks %.2f\n", t[1] / t[0], t[2] / t[0]
    }' "$work/$platform.csv"
done
