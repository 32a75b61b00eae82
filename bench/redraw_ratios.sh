#!/bin/sh
# Builds and runs the redraw benchmark and its QCustomPlot peer on the same samples, and prints
# the ratios, each from one run:
#   whole-span redraw / floor at 605 k   (target <= 1.5)
#   whole-span redraw 8 M / 605 k        (target <= 1.5: the cost does not grow with the samples)
#   the same for the points alone (built on one thread), and for the stroke pixels the pictures paint
#   QCustomPlot / whole-span redraw      (target >= 20 at 8 M)
#   zoomed-1/16 / whole at every size    (target <= 1)
# and the FNV-1a hashes of the pictures the whole and the zoomed redraw leave at each size.
# The peer uses Qt 5 (Debian's libqcustomplot-dev), so it is built apart from the Qt 6 project;
# the script installs it where it is missing and it may (as root or through sudo).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD_DIR:-$root/build-bench}
peer_packages="libqcustomplot-dev qtbase5-dev pkg-config"
if ! pkg-config --exists Qt5Widgets Qt5PrintSupport 2>/dev/null || [ ! -f /usr/include/qcustomplot.h ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y -qq --no-install-recommends $peer_packages >/dev/null || true
  elif command -v sudo >/dev/null; then
    sudo apt-get install -y -qq --no-install-recommends $peer_packages >/dev/null || true
  fi
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" redraw_bench >/dev/null
peer="$build/qcustomplot_peer"
if pkg-config --exists Qt5Widgets Qt5PrintSupport && [ -f /usr/include/qcustomplot.h ]; then
  g++ -O2 -std=c++17 -fPIC "$here/qcustomplot_peer/main.cpp" -o "$peer" \
    $(pkg-config --cflags Qt5Widgets Qt5PrintSupport) -I/usr/include \
    $(pkg-config --libs Qt5Widgets Qt5PrintSupport) -lQCustomPlot
else
  echo "Qt 5 or QCustomPlot is missing: the QCustomPlot peer is left out" >&2
  peer=
fi

out=$("$build/bin/redraw_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null)
qcp() { [ -n "$peer" ] && "$peer" "$1" "$2" 2>/dev/null | awk '/qcustomplot_ms/ {print $2}'; }
qcp605=$(qcp 21 1 || true)
qcp8M=$(qcp 28 10 || true)
# Medians in milliseconds.
median() { echo "$out" | awk -F, -v n="\"$1_median\"" '$1 == n {print $3}'; }
hashes=$("$build/bin/redraw_bench" --picture_hashes)
echo "$hashes" | grep -v column_heights
pixels() { echo "$hashes" | awk -v n="column_heights_whole/$1" '$1 == n {print $2}'; }
for size in 115k 605k 605kx10 8M; do
  echo "$size: floor $(median BM_Floor/$size) ms, whole $(median BM_RedrawWhole/$size) ms," \
    "zoomed 1/16 $(median BM_RedrawZoomed16/$size) ms, the whole span's points alone" \
    "$(median BM_PointsWhole/$size) ms, its columns span $(pixels $size) pixels of height"
done
echo "QCustomPlot: 605k ${qcp605:-(not built)} ms, 8M ${qcp8M:-(not built)} ms"
cold=$(median BM_RedrawWholeAfterChange)
closing=$(median BM_ClosingCallAfterChange)
reload=$(median BM_RedrawWholeAfterReload)
echo "605k after a store change: redraw ${cold} ms; the reload's closing call ${closing} ms, then the redraw ${reload} ms"
awk -v f="$(median BM_Floor/605k)" -v w="$(median BM_RedrawWhole/605k)" -v W="$(median BM_RedrawWhole/8M)" \
  -v ws="$(median BM_RedrawWhole/115k)" -v zs="$(median BM_RedrawZoomed16/115k)" \
  -v z="$(median BM_RedrawZoomed16/605k)" -v Z="$(median BM_RedrawZoomed16/8M)" \
  -v q="$qcp605" -v Q="$qcp8M" -v r="$reload" \
  -v pw="$(median BM_PointsWhole/605k)" -v PW="$(median BM_PointsWhole/8M)" -v sp="$(pixels 605k)" \
  -v x="$(median BM_RedrawWhole/605kx10)" -v px="$(median BM_PointsWhole/605kx10)" \
  -v SP="$(pixels 8M)" 'BEGIN {
  printf "whole-span redraw / floor, 605k          %.2f (target <= 1.5)\n", w / f
  printf "whole-span redraw 8M / 605k              %.2f (target <= 1.5)\n", W / w
  printf "  its points alone 8M / 605k             %.2f (built on one thread; in the redraw they overlap the drawing)\n", PW / pw
  printf "  its column height spans 8M / 605k     %.2f (pixels the vertical strokes paint)\n", SP / sp
  printf "whole-span redraw 605kx10 / 605k         %.2f (the same picture from ten times the entries)\n", x / w
  printf "  its points alone 605kx10 / 605k        %.2f\n", px / pw
  printf "whole-span redraw 8M / 605kx10           %.2f (the 8M picture, a third more entries)\n", W / x
  if (q != "") printf "QCustomPlot / whole-span redraw, 605k    %.1f\n", q / w
  if (Q != "") printf "QCustomPlot / whole-span redraw, 8M      %.1f (target >= 20)\n", Q / W
  printf "zoomed-1/16 / whole: 115k %.2f, 605k %.2f, 8M %.2f (target <= 1)\n", zs / ws, z / w, Z / W
  printf "first redraw after a reload / floor, 605k %.2f (the closing call has described the store)\n", r / f
}'
