// The widget on a real X server: what the window system shows is the control's drawing.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include "qt_fixture.h"

namespace vorel::qttest {
namespace {

constexpr const char* kChildFlag = "VOREL_XVFB_CHILD";
constexpr const char* kChildStore = "VOREL_XVFB_STORE";

class XvfbScreenshot : public QtFixture {};

// Runs the drawing half of this test in a child of this executable on a fresh Xvfb display
// (this process already runs on the offscreen platform).
TEST_F(XvfbScreenshot, FrameAndCurveReachTheScreen) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
  const QString store = storeOrSkip();
  if (store.isEmpty()) GTEST_SKIP() << "trendrecorder is not built";

  int display = 99;
  while (display < 200 && (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) ||
                           QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display))))
    ++display;
  QProcess server;
  server.start(xvfb,
               {QStringLiteral(":%1").arg(display), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
  ASSERT_TRUE(server.waitForStarted(5000));
  const bool up =
      waitFor([&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); }, 10000);
  if (!up) {
    server.kill();
    server.waitForFinished();
    GTEST_SKIP() << "Xvfb did not come up on :" << display;
  }

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QStringLiteral(":%1").arg(display));
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert(kChildFlag, "1");
  env.insert(kChildStore, store);
  // Under a sanitizer: the session bus library that the X platform loads keeps a buffer to exit.
  const QString suppressions = dir.filePath("lsan.supp");
  QFile supp(suppressions);
  if (supp.open(QIODevice::WriteOnly)) supp.write("leak:libdbus-1.so\n");
  supp.close();
  QString lsan = env.value("LSAN_OPTIONS");
  env.insert("LSAN_OPTIONS", (lsan.isEmpty() ? QString() : lsan + ":") + "suppressions=" + suppressions);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=XvfbScreenshot.DISABLED_OnTheXServer", "--gtest_also_run_disabled_tests"});
  const bool finished = child.waitForFinished(120000);
  const QString output = QString::fromLocal8Bit(child.readAll());
  server.terminate();
  server.waitForFinished(5000);
  ASSERT_TRUE(finished) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(XvfbScreenshot, DISABLED_OnTheXServer) {
  if (qEnvironmentVariable(kChildFlag) != "1")
    GTEST_SKIP() << "runs as the child of FrameAndCurveReachTheScreen";
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  registerComponents(qEnvironmentVariable(kChildStore));
  TrendWidget w;
  configure(w);
  w.show();
  ASSERT_TRUE(waitFor([&] { return w.windowHandle() != nullptr && w.windowHandle()->isExposed(); }, 10000));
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
  changeShift(qEnvironmentVariable(kChildStore));
  ASSERT_TRUE(waitFor([&] { return log.besetzt.size() >= 2; }, 10000)) << log.besetzt.size();
  EXPECT_FALSE(log.besetzt.back());
  wait(100);
  EXPECT_TRUE(w.buttonWidget(ButtonId::Aktualisieren)->isEnabled());
  EXPECT_TRUE(w.buttonWidget(ButtonId::ZoomPlus)->isEnabled());
}

}  // namespace
}  // namespace vorel::qttest
