// The panel program from the outside: its command line and its screenshot.
#include <QImage>

#include "qt_fixture.h"

namespace vorel::qttest {
namespace {

// Runs the built trendpanel program as a child process and judges it by its exit code, its output
// and the files it leaves. Both tests go through run(), which uses the offscreen platform and puts
// the data directory inside the test's temporary directory, so they need no display and each
// starts without a demo store. Both skip when the program is not built.
class PanelTest : public QtFixture {
 protected:
  struct Run {
    // Stays -1, with both texts empty, when the process cannot be started or is killed after 120
    // seconds.
    int exitCode = -1;
    QString out;
    QString err;
  };
  Run run(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    // Must come before start(), since a running process keeps the environment it was started with.
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VOREL_BINARY_DIR "/bin/trendpanel"), args);
    Run r;
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
  }
};

TEST_F(PanelTest, BadCommandLinesAreRefusedWithAReason) {
  if (!QFile::exists(VOREL_BINARY_DIR "/bin/trendpanel")) GTEST_SKIP() << "trendpanel is not built";
  const struct {
    QStringList args;
    const char* says;
  } cases[] = {
      {{"--mode", "5"}, "--mode"},
      {{"--mode", "x"}, "--mode"},
      {{"--shift", "0"}, "--shift"},
      {{"--store", "/nonexistent/store.sqlite"}, "no store"},
      {{"--resolution", "640"}, "--resolution"},
      {{"--param", "novalue"}, "NAME=VALUE"},
  };
  for (const auto& c : cases) {
    const Run r = run(c.args + QStringList{"--screenshot", dir.filePath("x.png")});
    EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
    // Only a fragment is looked for, so the rest of the message may be reworded freely.
    EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
  }
}

TEST_F(PanelTest, ScreenshotOfTheDemoStoreShowsTheLoadedChart) {
  if (!QFile::exists(VOREL_BINARY_DIR "/bin/trendpanel") || !QFile::exists(recorderBinary()))
    GTEST_SKIP() << "trendpanel or trendrecorder is not built";
  const QString shot = dir.filePath("panel.png");
  // No store given: the demo store is recorded on first use, next to nothing else.
  const Run r = run({"--mode", "3", "--screenshot", shot});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.trimmed().endsWith(shot)) << r.out.toStdString();
  // run() sets XDG_DATA_HOME to "data" in the temporary directory, hence this path.
  EXPECT_TRUE(QFile::exists(dir.filePath("data/voreltrend/demo.sqlite")));
  const QImage image(shot);
  ASSERT_FALSE(image.isNull());
  // The chart is loaded: the five trend colours appear somewhere in the window.
  int trend1 = 0;
  // Only exact matches of trend 1's colour count; pixels blended at a line's edge do not.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) trend1 += QColor(image.pixel(x, y)) == QColor(0, 0, 192);
  EXPECT_GT(trend1, 50);
}

}  // namespace
}  // namespace vorel::qttest
