#!/usr/bin/env bash
# The real data path end to end: a Mosquitto broker, a small simulated machine publishing over
# MQTT, the collector writing the shift store, and the panel following it (Mitlaufen). Without a
# display the panel renders its screen to a PNG after a few seconds of data and says where.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
demo_dir=${VOREL_DEMO_DIR:-$PWD/demo}/mqtt
mkdir -p "$demo_dir"
store="$demo_dir/mqtt.sqlite"
# A fresh store whose running shift begins now: three 8-hour shifts from this minute on, so that
# the panel shows the machine from the shift's first minute.
rm -f "$store" "$store.lock"
shifts=$(for h in 0 8 16; do date -d "+$h hours" +%H:%M; done | sort | sed 's/.*/"&"/' | paste -sd, -)

# A loopback port nobody listens on.
port=
for _ in $(seq 1 50); do
  candidate=$((20000 + RANDOM % 40000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    port=$candidate
    break
  fi
done
[ -n "$port" ] || { echo "no free loopback port found" >&2; exit 1; }

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" >"$demo_dir/mosquitto.conf"
/usr/sbin/mosquitto -c "$demo_dir/mosquitto.conf" >"$demo_dir/mosquitto.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

cat >"$demo_dir/collector.toml" <<TOML
network = "L1"
shifts = [$shifts]
max_interval_s = 30
[source]
kind = "mqtt"
url = "mqtt://127.0.0.1:$port"
[counter]
topic = "demo/press1/cycles"
[[trend]]
number = 1
name = "Drehzahl"
unit = "1/min"
topic = "demo/press1/speed"
max = 100
[[trend]]
number = 2
name = "Temperatur"
unit = "°C"
topic = "demo/press1/temp"
json_pointer = "/value"
quality_pointer = "/quality"
deadband = 0.5
max = 250
[[trend]]
number = 3
name = "Druck"
unit = "bar"
topic = "demo/press1/pressure"
max = 10
[[trend]]
number = 4
name = "Kraft"
unit = "kN"
topic = "demo/press1/force"
max = 1000
[[trend]]
number = 5
name = "Lage"
unit = "mm"
topic = "demo/press1/position"
min = -50
max = 50
TOML
build/bin/trendrecorder collect --store "$store" --config "$demo_dir/collector.toml" 2>"$demo_dir/collector.log" &
pids+=($!)

# The simulated machine: a cycle every half second, five values following it.
(
  cycle=100000
  step=0
  pub() { mosquitto_pub -h 127.0.0.1 -p "$port" -q 1 -t "$1" -m "$2" 2>/dev/null || true; }
  while true; do
    cycle=$((cycle + 1))
    step=$((step + 1))
    read -r speed temp pressure force position < <(awk -v s="$step" 'BEGIN {
      printf "%.1f %.1f %.2f %.0f %.1f\n", 50 + 30 * sin(s / 15), 180 + 20 * sin(s / 40), 5 + 3 * sin(s / 7),
        500 + 300 * sin(s / 11), 40 * sin(s / 25) }')
    pub demo/press1/cycles "$cycle"
    pub demo/press1/speed "$speed"
    pub demo/press1/temp "{\"value\": $temp, \"quality\": \"good\"}"
    pub demo/press1/pressure "$pressure"
    pub demo/press1/force "$force"
    pub demo/press1/position "$position"
    sleep 0.5
  done
) &
pids+=($!)

echo "Broker on 127.0.0.1:$port, collector log in $demo_dir/collector.log, store $store"
sleep 2
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/bin/trendpanel --store "$store"
  exit 0
fi
sleep 6
build/bin/trendpanel --store "$store" --screenshot "$demo_dir/panel.png" >/dev/null
echo "No display: the panel's screen was rendered to $demo_dir/panel.png"
