#!/usr/bin/env bash
# The main job: sets up, builds, creates the demo store, starts the recorder live and opens the panel.
# scripts/demo.sh --mqtt shows the collector instead (scripts/demo_mqtt.sh).
# Without a display the panel renders its screen to a PNG and says where.
set -euo pipefail
cd "$(dirname "$0")/.."
# --mqtt: a real data path instead of the simulator (broker, machine, collector, panel).
if [ "${1:-}" = "--mqtt" ]; then
  exec scripts/demo_mqtt.sh
fi
scripts/setup.sh
scripts/build.sh
demo_dir=${VOREL_DEMO_DIR:-$PWD/demo}
mkdir -p "$demo_dir"
store="$demo_dir/demo.sqlite"
if [ ! -f "$store" ]; then
  build/bin/trendrecorder create --store "$store" --errors 0
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/trendpanel --store "$store" --live
fi
build/bin/trendpanel --store "$store" --screenshot "$demo_dir/panel.png" >/dev/null
echo "No display: the panel's screen was rendered to $demo_dir/panel.png"
