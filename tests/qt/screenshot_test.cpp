// The widget on a real X server: what the window system shows is the control's drawing.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include "xvfb_child.h"

namespace vorel::qttest {
namespace {

class XvfbScreenshot : public QtFixture {};

// Runs the drawing half of this test in a child of this executable on a fresh Xvfb display
// (this process already runs on the offscreen platform).
TEST_F(XvfbScreenshot, FrameAndCurveReachTheScreen) {
  const QString store = storeOrSkip();
  if (store.isEmpty()) GTEST_SKIP() << "trendrecorder is not built";
  VOREL_EXPECT_PASSES_ON_XVFB("XvfbScreenshot.DISABLED_OnTheXServer", store, dir.path());
}

TEST_F(XvfbScreenshot, DISABLED_OnTheXServer) {
  if (qEnvironmentVariable(kXvfbChildFlag) != "1")
    GTEST_SKIP() << "runs as the child of FrameAndCurveReachTheScreen";
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  registerComponents(qEnvironmentVariable(kXvfbChildStore));
  TrendWidget w;
  configure(w);
  w.show();
  ASSERT_TRUE(waitFor([&] { return w.windowHandle() != nullptr && w.windowHandle()->isExposed(); }, 30000));
  w.setStart(true);
  wait(300);  // the last repaint reaches the server

  const QImage shot = w.screen()->grabWindow(w.winId()).toImage();
  ASSERT_FALSE(shot.isNull());
  const QRect g = w.grafikRect();
  // The bevel: two grey columns left of Grafik and two grey rows above it.
  for (const QPoint p : {QPoint(g.left() - 2, g.center().y()), QPoint(g.left() - 1, g.center().y()),
                         QPoint(g.center().x(), g.top() - 2), QPoint(g.center().x(), g.top() - 1)})
    EXPECT_EQ(QColor(shot.pixel(p)), QColor(128, 128, 128)) << p.x() << "," << p.y();
  EXPECT_EQ(QColor(shot.pixel(g.left() - 3, g.center().y() + 7)), QColor(192, 192, 192));
  // Trend 1's curve, in its own colour, inside the chart.
  int curve = 0;
  for (int y = g.top(); y <= g.bottom(); ++y)
    for (int x = g.left(); x <= g.right(); ++x) curve += QColor(shot.pixel(x, y)) == QColor(0, 0, 192);
  EXPECT_GT(curve, 20);
  // And the screen matches the control's raster pixel for pixel at a curve point.
  const Surface& raster = w.trend().Grafik.surface();
  int same = 0, compared = 0;
  for (int y = 0; y < raster.height(); y += 7)
    for (int x = 0; x < raster.width(); x += 7, ++compared)
      same += QColor(shot.pixel(g.left() + x, g.top() + y)) ==
              TrendWidget::toQColor(static_cast<std::int32_t>(raster.pixel(x, y)));
  EXPECT_EQ(same, compared);

  // A resize, and once it has settled the chart fills the new width on the screen.
  const int oldWidth = w.grafikRect().width();
  w.resize(w.width() + 300, w.height());
  wait(TrendWidget::kResizeSettleMs + 400);
  const QRect grown = w.grafikRect();
  ASSERT_GT(grown.width(), oldWidth + 200);
  const QImage after = w.screen()->grabWindow(w.winId()).toImage();
  const QRect newPart(grown.left() + oldWidth + 10, grown.top(), grown.width() - oldWidth - 10,
                      grown.height());
  EXPECT_GT(countPixels(after, newPart, QColor(0, 0, 192)), 20);

  // A shift change in the store reloads from the store's timer; the buttons come back on screen.
  EventLog log(&w);
  wait(1500);  // the first notification after subscribing is ignored
  changeShift(qEnvironmentVariable(kXvfbChildStore));
  ASSERT_TRUE(waitFor([&] { return log.besetzt.size() >= 2; }, 10000)) << log.besetzt.size();
  EXPECT_FALSE(log.besetzt.back());
  wait(100);
  EXPECT_TRUE(w.buttonWidget(ButtonId::Aktualisieren)->isEnabled());
  EXPECT_TRUE(w.buttonWidget(ButtonId::ZoomPlus)->isEnabled());
}

}  // namespace
}  // namespace vorel::qttest
