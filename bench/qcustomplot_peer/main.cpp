// The peer of the redraw benchmark: QCustomPlot (Qt 5) draws the same five series as step lines
// with adaptive sampling into an image of Grafik's size. Prints the best time of a full replot
// and paint, in milliseconds, as "qcustomplot_ms <value>".
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "../redraw_data.h"
#include "qcustomplot.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int width = 670, height = 369;  // Grafik at the design size, in pixels
  QCustomPlot plot;
  plot.resize(width, height);
  plot.setNoAntialiasingOnDrag(true);
  plot.setNotAntialiasedElements(QCP::aeAll);
  plot.xAxis->setRange(0, redraw_data::kSpan);
  plot.yAxis->setRange(0, 100);
  QVector<double> keys[redraw_data::kTrends + 1], values[redraw_data::kTrends + 1];
  redraw_data::generate([&](int t, const redraw_data::Sample& s) {
    keys[t].push_back(s.seconds);
    values[t].push_back(s.value);
  });
  for (int t = 1; t <= redraw_data::kTrends; ++t) {
    QCPGraph* g = plot.addGraph();
    g->setLineStyle(QCPGraph::lsStepLeft);
    g->setAdaptiveSampling(true);
    g->setPen(QPen(QColor::fromRgb(0x20 * t, 0x20 * t, 0x20 * t)));
    g->setData(keys[t], values[t], true);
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
  if (argc > 1) image.save(argv[1]);
  std::printf("qcustomplot_ms %.3f\n", best);
  return 0;
}
