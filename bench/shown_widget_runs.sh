# Sourced by the ratio scripts that measure the widget shown: runs "$bench" offscreen and, where Xvfb
# is installed, under an X server of its own, writing each platform's results to
# "$work/PLATFORM.$bench_format" and the platforms run to $platforms. Needs $here, $bench and
# $bench_format (csv or json).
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
  env "$@" "$bench" --benchmark_format="$bench_format" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true >"$work/$platform.$bench_format" 2>"$work/$platform.err" ||
    { echo "the benchmark failed on $platform:" >&2; cat "$work/$platform.err" >&2; exit 1; }
}

run offscreen QT_QPA_PLATFORM=offscreen
platforms=offscreen
if command -v Xvfb >/dev/null; then
  . "$here/xvfb_display.sh"
  start_xvfb
  run xcb QT_QPA_PLATFORM=xcb DISPLAY="$display"
  platforms="xcb offscreen"
else
  echo "Xvfb is not installed: the shown widget is measured offscreen only" >&2
fi
