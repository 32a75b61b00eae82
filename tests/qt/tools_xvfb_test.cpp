// The operator tools on a real X server: the rulers reach the screen over the chart, the chart's
// raster stays as it was, and a box dragged with the mouse zooms.
#include <QScreen>
#include <QWindow>

#include "qt/chart_tools.h"
#include "qt/trend_readout.h"
#include "xvfb_child.h"

namespace vorel::qttest {
namespace {

class ToolsOnX : public QtFixture {};

TEST_F(ToolsOnX, RulersAndBoxZoomOnTheXServer) {
  const QString store = storeOrSkip();
  if (store.isEmpty()) GTEST_SKIP() << "trendrecorder is not built";
  VOREL_EXPECT_PASSES_ON_XVFB("ToolsOnX.DISABLED_Child", store, dir.path());
}

TEST_F(ToolsOnX, DISABLED_Child) {
  if (qEnvironmentVariable(kXvfbChildFlag) != "1")
    GTEST_SKIP() << "runs as the child of RulersAndBoxZoomOnTheXServer";
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  registerComponents(qEnvironmentVariable(kXvfbChildStore));
  TrendWidget w;
  configure(w);
  auto* tools = new ChartTools(&w);
  w.show();
  ASSERT_TRUE(waitFor([&] { return w.windowHandle() != nullptr && w.windowHandle()->isExposed(); }, 30000));
  w.setStart(true);
  wait(200);
  const QRect g = w.grafikRect();
  const Surface& raster = w.trend().Grafik.surface();
  const std::uint64_t drawn = raster.generation();

  const auto move = [&](QPointF p, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent e(QEvent::MouseMove, p, w.mapToGlobal(p), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
  };
  // The ruler at the right third, its readout on the left of it.
  const int rx = 10 + (g.width() * 2 / 3 - 10) / 5 * 5;
  for (int x = 10; x <= rx; x += 5) move(QPointF(g.left() + x, g.center().y()));
  wait(200);
  ASSERT_EQ(tools->readout()->rulerX(), rx);
  QImage shot = w.screen()->grabWindow(w.winId()).toImage();
  ASSERT_FALSE(shot.isNull());
  int ruler = 0;
  for (int y = g.height() / 2; y < g.height(); ++y)
    ruler += QColor(shot.pixel(g.left() + rx, g.top() + y)) == QColor(40, 40, 40);
  EXPECT_GT(ruler, g.height() / 3);  // the line, where no readout box covers it
  EXPECT_EQ(raster.generation(), drawn);
  // Away from the ruler and its box, the screen is the chart's raster.
  int same = 0, compared = 0;
  for (int y = g.height() / 2; y < raster.height(); y += 7)
    for (int x = 0; x < rx - 2; x += 7, ++compared)
      same += QColor(shot.pixel(g.left() + x, g.top() + y)) ==
              TrendWidget::toQColor(static_cast<std::int32_t>(raster.pixel(x, y)));
  EXPECT_EQ(same, compared);

  // Out of the chart the rulers go, and the whole chart on screen is the raster again.
  move(QPointF(2, 2));
  wait(200);
  shot = w.screen()->grabWindow(w.winId()).toImage();
  same = compared = 0;
  for (int y = 0; y < raster.height(); y += 5)
    for (int x = 0; x < raster.width(); x += 5, ++compared)
      same += QColor(shot.pixel(g.left() + x, g.top() + y)) ==
              TrendWidget::toQColor(static_cast<std::int32_t>(raster.pixel(x, y)));
  EXPECT_EQ(same, compared);

  // A box dragged over the left half shows it.
  const QPointF a(g.left() + 1, g.center().y()), b(g.left() + 1 + g.width() / 2.0, g.center().y());
  QMouseEvent press(QEvent::MouseButtonPress, a, w.mapToGlobal(a), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
  move(b, Qt::LeftButton);
  QMouseEvent release(QEvent::MouseButtonRelease, b, w.mapToGlobal(b), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&w, &release);
  wait(100);
  EXPECT_NEAR(w.scalaXBreite(), 50.0, 0.5);
  EXPECT_NE(raster.generation(), drawn);
}

}  // namespace
}  // namespace vorel::qttest
