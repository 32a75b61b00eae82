// The peer of the redraw benchmark: QCustomPlot (Qt 5) draws the same five series as step lines
// with adaptive sampling into an image of Grafik's size. Prints the best time of a full replot
// and paint, in milliseconds, as "qcustomplot_ms <value>". Arguments: the size as shifts and samples
// per second (default 21 1), then optionally a file for the last image.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "../redraw_data.h"
#include "qcustomplot.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  redraw_data::Size size;
  if (argc > 2) size = redraw_data::Size{std::atoi(argv[1]), std::atoi(argv[2])};
  const int width = 670, height = 369;  // Grafik at the design size, in pixels
  QCustomPlot plot;
  plot.resize(width, height);
  plot.setNoAntialiasingOnDrag(true);
  plot.setNotAntialiasedElements(QCP::aeAll);
  plot.xAxis->setRange(0, size.span());
  plot.yAxis->setRange(0, 100);
  for (int t = 1; t <= redraw_data::kTrends; ++t) {
    // One trend's series at a time: the graph keeps its own copy.
    QVector<double> keys, values;
    keys.reserve(static_cast<int>(size.entriesPerTrend()));
    values.reserve(static_cast<int>(size.entriesPerTrend()));
    redraw_data::generate(size, [&](int trend, const redraw_data::Sample& s) {
      if (trend != t) return;
      keys.push_back(s.seconds);
      values.push_back(s.value);
    });
    QCPGraph* g = plot.addGraph();
    g->setLineStyle(QCPGraph::lsStepLeft);
    g->setAdaptiveSampling(true);
    g->setPen(QPen(QColor::fromRgb(0x20 * t, 0x20 * t, 0x20 * t)));
    g->setData(keys, values, true);
  }
  QImage image(width, height, QImage::Format_RGB32);
  double best = 1e9;
  for (int run = 0; run < 30; ++run) {
    const auto start = std::chrono::steady_clock::now();
    // toPixmap replots at the given size: axes, grid and the five graphs, sampled per pixel.
    image = plot.toPixmap(width, height).toImage();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, ms);
    if (run == 0) std::fprintf(stderr, "first run %.3f ms\n", ms);
  }
  if (argc > 3) image.save(argv[3]);
  std::printf("qcustomplot_ms %.3f\n", best);
  return 0;
}
