#!/bin/sh
# Renders the operator panel in each recording mode into docs/panel-mode<N>.png, and the operator
# tools (readout, legend, box zoom) into docs/tools-*.png, from a store recorded for the purpose
# (3 completed shifts and the running one, network L1).
#   docs/make_screenshots.sh [BUILD_DIR]
set -eu
docs=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$docs/../build"}
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/trendrecorder" create --store "$work/store.sqlite" --network L1 --shifts 3 --seed 7 --errors 0 >/dev/null
for mode in 1 2 3 4; do
  QT_QPA_PLATFORM=offscreen "$bin/trendpanel" --store "$work/store.sqlite" --mode "$mode" \
    --resolution 1280 --screenshot "$docs/panel-mode$mode.png"
done
# The tools on mode 1: two rulers, the legend after a box zoom, a box being dragged.
for shot in "readout ruler=62,reference=35" "legend box=30:55" "box-zoom band=30:55"; do
  QT_QPA_PLATFORM=offscreen "$bin/trendpanel" --store "$work/store.sqlite" --mode 1 --resolution 1280 \
    --tools "${shot#* }" --screenshot "$docs/tools-${shot%% *}.png"
done
