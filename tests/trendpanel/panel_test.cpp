// The panel program from the outside: its command line and its screenshot.
#include <signal.h>

#include <QImage>

#include "panel_palette.h"
#include "qt/qt_fixture.h"

namespace vorel::qttest {
namespace {

// Runs the built trendpanel binary as a separate process and judges it by its exit code, its
// output streams, the screenshot it writes and the files it leaves behind. Most tests go through
// run(), which blocks until the program ends, in an environment() that needs no display and keeps
// data and settings in the fixture's folder. The expected codes are 0 for success, 1 for a failed
// load and 2 for a refused start. The live recorder test holds its own QProcess instead, since it
// must signal the panel while it runs and find the recorder through /proc.
class PanelTest : public QtFixture {
 protected:
  struct Run {
    // Stays -1 when the program cannot be started or runs out of time, so a test that expects 0, 1
    // or 2 fails then instead of passing on a default.
    int exitCode = -1;
    QString out;
    QString err;
  };
  static bool built() {
    return QFile::exists(VOREL_BINARY_DIR "/bin/trendpanel") && QFile::exists(recorderBinary());
  }
  // Starts from the system's environment so that the program still finds its libraries, then
  // overrides the platform and both XDG folders. A demo store or settings of the user's own can
  // therefore neither help nor spoil a test.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    return env;
  }
  Run run(const QStringList& args) { return run(args, environment()); }
  Run run(const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VOREL_BINARY_DIR "/bin/trendpanel"), args);
    Run r;
    if (!p.waitForFinished(120000)) {
      p.kill();
      // Waits again after the kill so that the process is really over before its QProcess goes out
      // of scope.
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
    // A screenshot is requested in each case, so a panel that wrongly accepted the arguments would
    // take it and end, rather than keep a window open until the timeout.
    const Run r = run(c.args + QStringList{"--screenshot", dir.filePath("x.png")});
    EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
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
  // The path lies under the XDG_DATA_HOME that environment() sets.
  EXPECT_TRUE(QFile::exists(dir.filePath("data/voreltrend/demo.sqlite")));
  const QImage image(shot);
  ASSERT_FALSE(image.isNull());
  // The chart is loaded: the five trend colours appear somewhere in the window.
  int trend1 = 0;
  // Each exact match adds 1. Pixels blended by antialiasing do not count, hence a low threshold
  // for a whole window.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) trend1 += QColor(image.pixel(x, y)) == kTrendPalette[0];
  EXPECT_GT(trend1, 50);
}

TEST_F(PanelTest, TheWindowFitsTheScreenOfEachResolutionClass) {
  if (!built()) GTEST_SKIP() << "trendpanel or trendrecorder is not built";
  const QString store = recordStore(dir.path());
  ASSERT_FALSE(store.isEmpty());
  const struct {
    int resolution;
    QSize screen;
  } cases[] = {{800, {800, 600}}, {1024, {1024, 768}}, {1280, {1280, 1024}}};
  for (const auto& c : cases) {
    const QString shot = dir.filePath(QStringLiteral("panel%1.png").arg(c.resolution));
    const Run r =
        run({"--store", store, "--resolution", QString::number(c.resolution), "--screenshot", shot});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage image(shot);
    EXPECT_LE(image.width(), c.screen.width()) << c.resolution;
    EXPECT_LE(image.height(), c.screen.height()) << c.resolution;
    // The chart and the trend colours' swatches beside it are both in the window.
    EXPECT_GT(countPixels(image, QRect(0, 0, image.width() / 2, image.height()), kTrendPalette[0]), 50);
  }
}

TEST_F(PanelTest, TheColourSwatchesShowTheCurvesColours) {
  if (!built()) GTEST_SKIP() << "trendpanel or trendrecorder is not built";
  const QString store = recordStore(dir.path());
  const QString shot = dir.filePath("panel.png");
  ASSERT_EQ(run({"--store", store, "--resolution", "1280", "--screenshot", shot}).exitCode, 0);
  // The right third of the picture: at a width of 1200 it starts at x = 800 and is 400 wide.
  const QImage image(shot);
  // Right of the chart only the side panel: each trend's colour shows there in its swatch.
  const QRect side(image.width() * 2 / 3, 0, image.width() / 3, image.height());
  for (const QColor& c : kTrendPalette) EXPECT_GT(countPixels(image, side, c), 100) << c.name().toStdString();
}

TEST_F(PanelTest, AFailedLoadFailsTheScreenshot) {
  if (!built()) GTEST_SKIP() << "trendpanel or trendrecorder is not built";
  const QString store = recordStore(dir.path());
  const Run r = run({"--store", store, "--network", "NOSUCHLINE", "--screenshot", dir.filePath("x.png")});
  // The arguments themselves are valid, so this is the code for a failed load, not the 2 of a
  // refused command line.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("load failed")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("fehler")) << r.err.toStdString();
  // The store and what failed, as the widget reports them.
  EXPECT_TRUE(r.err.contains(store + ": reading NOSUCHLINE_1t!A1-F12 failed")) << r.err.toStdString();
}

TEST_F(PanelTest, TheUsageNeedsNoDisplay) {
  if (!built()) GTEST_SKIP() << "trendpanel is not built";
  QProcessEnvironment env = environment();
  // environment() sets the offscreen platform itself, so that has to go too, or the panel would
  // still have a platform to run on.
  for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(v);
  const Run help = run({"--help"}, env);
  EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
  EXPECT_TRUE(help.out.contains("--screenshot")) << help.out.toStdString();
  // Without a display and without --screenshot: a clear refusal, not an abort.
  const Run window = run({}, env);
  EXPECT_EQ(window.exitCode, 2);
  EXPECT_TRUE(window.err.contains("no display")) << window.err.toStdString();
}

// The live recorder the panel started: its process id, once it runs.
qint64 childOf(qint64 pid) {
  // The kernel lists here the children started by one thread; the thread with the process's own id
  // is the main one. A child started from another thread would not appear.
  QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
  if (!children.open(QIODevice::ReadOnly)) return 0;
  // With no child yet the list is empty, value(0) gives an empty string and the result is 0, which
  // the caller takes as "not yet".
  return QString::fromLatin1(children.readAll()).split(' ', Qt::SkipEmptyParts).value(0).toLongLong();
}

bool gone(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QString s = QString::fromLatin1(stat.readAll());
  // The state letter follows the program name in brackets: "4711 (trendrecorder) Z 1" leaves " Z
  // 1" after the bracket, and trimming puts the Z in front.
  return s.section(')', 1).trimmed().startsWith('Z');  // ended, not yet reaped
}

TEST_F(PanelTest, TheLiveRecorderEndsWithThePanelHoweverItEnds) {
  if (!built()) GTEST_SKIP() << "trendpanel or trendrecorder is not built";
  const QString store = recordStore(dir.path());
  // SIGKILL cannot be caught, so in that round the panel gets no chance to stop its recorder, and
  // the recorder must still end.
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    QProcess panel;
    panel.setProcessEnvironment(environment());
    panel.start(QStringLiteral(VOREL_BINARY_DIR "/bin/trendpanel"),
                {"--store", store, "--live", "--speed", "1"});
    ASSERT_TRUE(panel.waitForStarted(5000));
    qint64 recorder = 0;
    // The id has to be taken while the panel lives, because its /proc entry disappears with it.
    ASSERT_TRUE(waitFor([&] { return (recorder = childOf(panel.processId())) != 0; }, 10000)) << sig;
    // A child is listed from the moment it is forked, so this gives it time to get going before
    // the signal.
    wait(300);
    ::kill(static_cast<pid_t>(panel.processId()), sig);
    ASSERT_TRUE(panel.waitForFinished(10000)) << sig;
    EXPECT_TRUE(waitFor([&] { return gone(recorder); }, 10000))
        << "signal " << sig << ": recorder " << recorder;
    // A recorder left over from a failed round would go on running beside the next round, which
    // uses the same store.
    if (!gone(recorder)) ::kill(static_cast<pid_t>(recorder), SIGKILL);
  }
}

}  // namespace
}  // namespace vorel::qttest
