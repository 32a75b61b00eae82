// The operator panel with every extension of the chart read at a glance on, on a real X server:
// a store recorded with errors shows its curves through the marks instead of one red block.
#include <QImage>
#include <QProcess>

#include "panel_palette.h"
#include "qt/qt_fixture.h"
#include "support/xvfb_display.h"

namespace vorel::qttest {
namespace {

class PanelGlanceOnX : public QtFixture {};

TEST_F(PanelGlanceOnX, AStoreWithErrorsStaysReadable) {
  if (!testing::XvfbDisplay::installed()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(QFile::exists(VOREL_BINARY_DIR "/bin/trendpanel"));
  const QString store = recordStore(dir.path(), {"--errors", "0.01"});
  ASSERT_FALSE(store.isEmpty());
  const testing::XvfbDisplay server;
  ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();

  const QString shot = dir.filePath("panel.png");
  QProcess panel;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", server.display());
  panel.setProcessEnvironment(env);
  panel.setProcessChannelMode(QProcess::MergedChannels);
  panel.start(QStringLiteral(VOREL_BINARY_DIR "/bin/trendpanel"),
              {"--store", store, "--resolution", "1280", "--screenshot", shot, "--tools", "ruler=40"});
  ASSERT_TRUE(panel.waitForFinished(120000));
  ASSERT_EQ(panel.exitCode(), 0) << panel.readAll().toStdString();

  const QImage image(shot);
  ASSERT_FALSE(image.isNull());
  // The chart is the largest white area at the left, below the menu and tool bars; its pixels are
  // mostly background and curves.
  const QRect chart(110, 70, 600, 380);
  const int red = countPixels(image, chart, kErrorColor);
  EXPECT_GT(red, 0) << "the marks are drawn";
  EXPECT_LT(red, chart.width() * chart.height() / 5) << "no red block hides the curves";
  EXPECT_GT(countPixels(image, chart, QColor(255, 255, 255)), chart.width() * chart.height() / 3);
}

}  // namespace
}  // namespace vorel::qttest
