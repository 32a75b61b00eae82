#!/bin/sh
# Builds and runs the redraw benchmark and its QCustomPlot peer, and prints the ratios:
#   whole-span redraw / floor        (target <= 1.5)
#   whole-span redraw / QCustomPlot  (target <= 1.0)
#   whole / zoomed-1/16              (target >= 10)
# and the FNV-1a hashes of the pictures the whole and the zoomed redraw leave.
# The peer uses Qt 5 (Debian's libqcustomplot-dev), so it is built apart from the Qt 6 project.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" redraw_bench >/dev/null
peer="$build/qcustomplot_peer"
if pkg-config --exists Qt5Widgets Qt5PrintSupport; then
  g++ -O2 -std=c++17 -fPIC "$here/qcustomplot_peer/main.cpp" -o "$peer" \
    $(pkg-config --cflags Qt5Widgets Qt5PrintSupport) -I/usr/include \
    $(pkg-config --libs Qt5Widgets Qt5PrintSupport) -lQCustomPlot
else
  echo "Qt 5 is missing: the QCustomPlot peer is left out" >&2
  peer=
fi

out=$("$build/bin/redraw_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null)
qcp=
[ -n "$peer" ] && qcp=$("$peer" 2>/dev/null | awk '/qcustomplot_ms/ {print $2}')
# Medians in milliseconds.
median() { echo "$out" | awk -F, -v n="\"$1_median\"" '$1 == n {print $3}'; }
floor=$(median BM_Floor)
whole=$(median BM_RedrawWhole)
zoomed=$(median BM_RedrawZoomed16)
cold=$(median BM_RedrawWholeAfterChange)
closing=$(median BM_ClosingCallAfterChange)
reload=$(median BM_RedrawWholeAfterReload)
"$build/bin/redraw_bench" --picture_hashes
echo "floor ${floor} ms, whole ${whole} ms, zoomed 1/16 ${zoomed} ms, QCustomPlot ${qcp:-(not built)} ms"
echo "after a store change: redraw ${cold} ms; the reload's closing call ${closing} ms, then the redraw ${reload} ms"
awk -v w="$whole" -v f="$floor" -v q="$qcp" -v z="$zoomed" -v c="$cold" -v r="$reload" 'BEGIN {
  printf "whole-span redraw / floor       %.2f (target <= 1.5)\n", w / f
  if (q != "") printf "whole-span redraw / QCustomPlot %.2f (target <= 1.0)\n", w / q
  printf "whole / zoomed-1/16             %.2f (target >= 10)\n", w / z
  printf "first redraw after a reload / floor %.2f (the closing call has described the store)\n", r / f
  printf "redraw after a change without a closing call / floor %.2f\n", c / f
}'
