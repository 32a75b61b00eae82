# Sourced by the ratio scripts. start_xvfb: starts an X server on a display it picks itself
# (-displayfd), so that scripts and tests running at the same time never race for a number, and
# sets $display (":N") and $xvfb_pid once it accepts connections; fails when it does not come up
# within a minute.
start_xvfb() {
  xvfb_number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$xvfb_number" >/dev/null 2>&1 &
  xvfb_pid=$!
  xvfb_tries=0
  while [ ! -s "$xvfb_number" ] && [ $xvfb_tries -lt 600 ] && kill -0 "$xvfb_pid" 2>/dev/null; do
    sleep 0.1
    xvfb_tries=$((xvfb_tries + 1))
  done
  display=:$(head -n 1 "$xvfb_number")
  rm -f "$xvfb_number"
  if [ "$display" = ":" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    echo "Xvfb did not come up" >&2
    return 1
  fi
}
