#!/bin/sh
# Builds and runs the operator tools' benchmark on the offscreen platform and, when Xvfb is
# installed, with the widget shown on an X server, and prints per platform:
#   ruler move / frame at 60 Hz   (target <= 1: the ruler follows the pointer at the frame rate)
#   redraw for a zoom / ruler move (how much a redraw the tools avoid would cost)
#   redraw with the tools / without (target <= 1.05: the tools add nothing to a redraw)
# The build tree is BUILD_DIR (default build-bench, Release), as for the other scripts.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j4 tools_bench >/dev/null

run() {
  "$build/bin/tools_bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null
}
report() {
  platform=$1
  out=$2
  median() { echo "$out" | awk -F, -v n="\"$1/min_time:1.000_median\"" '$1 == n {print $3}'; }
  move=$(median BM_RulerFollowsPointer)
  ref=$(median BM_RulerWithReference)
  redraw=$(median BM_RedrawForAZoom)
  bare=$(median BM_RedrawWithoutTools)
  echo "$platform: ruler move ${move} ms, with a reference ${ref} ms, redraw for a zoom ${redraw} ms (21 shifts, 604,821 entries a trend)"
  awk -v m="$move" -v r="$ref" -v d="$redraw" -v b="$bare" -v p="$platform" 'BEGIN {
    printf "%s: ruler move / frame at 60 Hz        %.3f (target <= 1)\n", p, m / 16.667
    printf "%s: ruler with reference / frame       %.3f (target <= 1)\n", p, r / 16.667
    printf "%s: redraw for a zoom / ruler move     %.0f\n", p, d / m
    printf "%s: redraw with tools / without        %.3f (target <= 1.05)\n", p, d / b
  }'
}

report offscreen "$(QT_QPA_PLATFORM=offscreen run)"

if command -v Xvfb >/dev/null 2>&1; then
  . "$here/xvfb_display.sh"
  start_xvfb
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  report "X server (Xvfb)" "$(DISPLAY=$display QT_QPA_PLATFORM=xcb run)"
else
  echo "Xvfb is not installed: the X server figures are left out"
fi
