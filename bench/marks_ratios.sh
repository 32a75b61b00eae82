#!/bin/sh
# Runs the marks benchmark with TrendWidget shown offscreen and under Xvfb, and prints a whole-span
# redraw with explained marks against the same redraw with the control's own marks:
#   hatched / control marks, tinted / control marks
# (what the operator pays for marks that explain themselves; no target is set)
# Usage: bench/marks_ratios.sh [build dir]   (default: a Release build in build-bench, configured here)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/release_tree.sh"
release_tree "${1:-}" qt_marks_bench
bench="$build/bin/qt_marks_bench"
bench_format=csv
. "$here/shown_widget_runs.sh"

for platform in $platforms; do
  awk -F, -v p="$platform" '
    $1 ~ /_median"$/ { split($1, n, "/"); sub(/_median"/, "", n[2]); t[n[2]] = $3 }
    END {
      printf "TrendWidget shown %s, whole-span redraw of 24 hours: control marks %.1f ms, hatched %.1f ms, tinted %.1f ms\n",
        (p == "xcb" ? "under Xvfb" : "offscreen"), t[0], t[1], t[2]
      printf "  hatched / control marks %.2f, tinted / control marks %.2f\n", t[1] / t[0], t[2] / t[0]
    }' "$work/$platform.csv"
done
