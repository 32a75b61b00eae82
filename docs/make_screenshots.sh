#!/bin/sh
# Renders the operator panel in each recording mode into docs/panel-mode<N>.png, on the smallest
# screen and in German into docs/panel-800.png and docs/panel-de.png, and the operator tools
# (readout, legend, box zoom) into docs/tools-*.png, from a store recorded for the purpose
# (3 completed shifts and the running one, network L1).
#   docs/make_screenshots.sh [BUILD_DIR]
set -eu
docs=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$docs/../build"}
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/trendrecorder" create --store "$work/store.sqlite" --network L1 --shifts 3 --seed 7 --errors 0 >/dev/null
panel() {
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" "$bin/trendpanel" --store "$work/store.sqlite" "$@"
}
for mode in 1 2 3 4; do
  panel --language en --mode "$mode" --resolution 1280 --screenshot "$docs/panel-mode$mode.png"
done
panel --language en --resolution 800 --screenshot "$docs/panel-800.png"
panel --language de --resolution 1024 --screenshot "$docs/panel-de.png"
# The tools on mode 1: two rulers, the legend after a box zoom, a box being dragged.
for shot in "readout ruler=62,reference=35" "legend box=30:55" "box-zoom band=30:55"; do
  panel --language en --mode 1 --resolution 1280 --tools "${shot#* }" --screenshot "$docs/tools-${shot%% *}.png"
done
