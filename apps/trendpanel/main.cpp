// trendpanel: the operator panel with the trend control on a shift store.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>

#include "panel_window.h"
#include "pgstore/pg_store.h"
#include "qt/first_paint.h"
#include "qt/qt_components.h"
#include "qt/qt_host.h"
#include "services/resolution.h"

namespace {

// Looks beside the running panel, not in PATH. Qt can tell that directory only once the
// application object exists, so this mustn't be called before main() has created it.
QString recorderBinary() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("trendrecorder"));
}

// A variable that is set but empty counts as unset. With neither set nor filled, the store is
// .local/share/voreltrend/demo.sqlite in the home directory.
QString defaultStore() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".local/share"));
  return QDir(base).filePath(QStringLiteral("voreltrend/demo.sqlite"));
}

// The demo store is recorded once, by the recorder installed next to the panel.
bool createDemoStore(const QString& store, const QString& network) {
  QDir().mkpath(QFileInfo(store).absolutePath());
  const QString recorder = recorderBinary();
  // Tested up front so that the message can name the missing program; a failed start would
  // otherwise look like a failed recording.
  if (!QFileInfo(recorder).isExecutable()) {
    std::fprintf(stderr, "trendpanel: cannot create the demo store: %s is missing\n", qPrintable(recorder));
    return false;
  }
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(recorder, {QStringLiteral("create"), QStringLiteral("--store"), store, QStringLiteral("--network"),
                     network, QStringLiteral("--errors"), QStringLiteral("0")});
  // Blocks for up to two minutes. The order of the tests matters: the exit code means something
  // only after the process has finished and didn't crash. On a timeout, the QProcess destructor
  // kills the recorder when the function returns.
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "trendpanel: the recorder could not create %s\n", qPrintable(store));
    return false;
  }
  std::printf("trendpanel: created the demo store %s\n", qPrintable(store));
  return true;
}

// Does nothing if no recorder was started, so callers needn't check for --live. It asks with
// SIGTERM and waits up to 5 seconds, so that the recorder can finish by itself, and only then
// kills it and waits up to 2 more.
void stopRecorder(QProcess& recorder) {
  if (recorder.state() == QProcess::NotRunning) return;
  recorder.terminate();
  if (!recorder.waitForFinished(5000)) {
    recorder.kill();
    recorder.waitForFinished(2000);
  }
}

// Gives exit status 2, for a command line or environment that can't be used. Work that fails
// later, such as creating the demo store or writing the screenshot, ends with 1.
int fail(const QString& message) {
  std::fprintf(stderr, "trendpanel: %s\n", qPrintable(message));
  return 2;
}

// SIGTERM, SIGINT and SIGHUP end the event loop like closing the window, so that the live recorder
// is stopped on every way the panel ends. The handler only writes to a socket; the loop reads it.
int signalPipe[2] = {-1, -1};

// write() is among the few functions a signal handler may call; Qt's quit() isn't, as the signal
// can interrupt any code, even one holding a lock. Nothing could be done here about a failed
// write, so its result is dropped.
void onTerminatingSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void quitOnTerminatingSignals(QObject* owner) {
  // The sockets come before the handlers, so that a handler finds a valid descriptor. If they
  // can't be made, the signals keep their default action. Close-on-exec keeps them out of the
  // recorder process.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  struct sigaction action {};
  action.sa_handler = onTerminatingSignal;
  sigemptyset(&action.sa_mask);
  // System calls interrupted by one of these signals are restarted where the system supports it,
  // instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  // The notifier belongs to owner and goes with it. A signal that arrives before the event loop
  // runs isn't lost: its byte stays in the socket until the loop looks.
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
    char byte = 0;
    // The byte has to be taken out, because the notifier fires again as long as there is something
    // to read.
    [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
    QCoreApplication::quit();
  });
}

// Options that need no window system: the usage is printed without a display.
bool wantsOnlyUsage(int argc, char** argv) {
  // Compares the raw arguments, since the command line parser runs only after QApplication has
  // been created, and that is the step that needs a display.
  for (int i = 1; i < argc; ++i)
    for (const char* o : {"-h", "--help", "--help-all", "-?", "-v", "--version"})
      if (std::strcmp(argv[i], o) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A screenshot and the usage need no display.
  bool screenshot = wantsOnlyUsage(argc, argv);
  // Both spellings count, "--screenshot FILE" and "--screenshot=FILE"; 13 is the length of the
  // second one's prefix with its equals sign.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--screenshot") == 0 || std::strncmp(argv[i], "--screenshot=", 13) == 0)
      screenshot = true;
  // Has to be set before QApplication is constructed, which is when Qt picks its platform plugin.
  // A platform the user has chosen is left alone.
  if (screenshot && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Reported here because Qt aborts the process when it can't connect to a display.
  if (!screenshot && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM") &&
      qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    return fail(QStringLiteral("no display (DISPLAY is not set); --screenshot FILE renders without one"));
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("trendpanel"));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("The operator panel: trend curves of a machine's shift store."));
  parser.addHelpOption();
  const QCommandLineOption storeOpt(
      QStringLiteral("store"),
      QStringLiteral("The shift store: a file, or a PostgreSQL server as a postgresql:// URI or\n"
                     "a libpq connection string (default: a demo store)."),
      QStringLiteral("FILE"));
  const QCommandLineOption networkOpt(QStringLiteral("network"), QStringLiteral("Network name (default L1)."),
                                      QStringLiteral("NAME"), QStringLiteral("L1"));
  const QCommandLineOption modeOpt(QStringLiteral("mode"),
                                   QStringLiteral("Recording mode 1 to 4 (default 1)."), QStringLiteral("N"),
                                   QStringLiteral("1"));
  const QCommandLineOption shiftOpt(QStringLiteral("shift"),
                                    QStringLiteral("Shift number, 1 = running (default 1)."),
                                    QStringLiteral("N"), QStringLiteral("1"));
  const QCommandLineOption spanOpt(QStringLiteral("span"),
                                   QStringLiteral("VorgabeSekTakt (default per mode)."), QStringLiteral("N"),
                                   QStringLiteral("0"));
  const QCommandLineOption liveOpt(QStringLiteral("live"),
                                   QStringLiteral("Run 'trendrecorder live' on the store."));
  const QCommandLineOption speedOpt(QStringLiteral("speed"),
                                    QStringLiteral("Speed of the live recorder (default 60)."),
                                    QStringLiteral("X"), QStringLiteral("60"));
  const QCommandLineOption shotOpt(
      QStringLiteral("screenshot"),
      QStringLiteral("Render the panel offscreen after loading, write it, exit."), QStringLiteral("FILE"));
  const QCommandLineOption resolutionOpt(
      QStringLiteral("resolution"),
      QStringLiteral("Resolution class 800, 1024 or 1280 (default: the screen's)."), QStringLiteral("N"));
  const QCommandLineOption picturesOpt(QStringLiteral("pictures"),
                                       QStringLiteral("Root of the button pictures."), QStringLiteral("DIR"));
  const QCommandLineOption journalOpt(QStringLiteral("journal"),
                                      QStringLiteral("Error journal file (default stderr)."),
                                      QStringLiteral("FILE"));
  const QCommandLineOption paramOpt(QStringLiteral("param"), QStringLiteral("A panel runtime parameter."),
                                    QStringLiteral("NAME=VALUE"));
  const QCommandLineOption toolsOpt(
      QStringLiteral("tools"),
      QStringLiteral("Operator tool steps before the screenshot (box=A:B,ruler=X,...)."),
      QStringLiteral("STEPS"));
  parser.addOptions({storeOpt, networkOpt, modeOpt, shiftOpt, spanOpt, liveOpt, speedOpt, shotOpt,
                     resolutionOpt, picturesOpt, journalOpt, paramOpt, toolsOpt});
  // Prints the usage or an error and exits by itself for --help or an unknown option, so the code
  // below sees only options declared above.
  parser.process(app);

  bool ok = false;
  PanelSettings settings;
  // Each conversion overwrites ok, so it has to be tested before the next one.
  settings.mode = parser.value(modeOpt).toInt(&ok);
  if (!ok || settings.mode < 1 || settings.mode > 4) return fail(QStringLiteral("--mode wants 1, 2, 3 or 4"));
  settings.shift = parser.value(shiftOpt).toInt(&ok);
  if (!ok || settings.shift < 1 || settings.shift > 28) return fail(QStringLiteral("--shift wants 1 to 28"));
  // 0, the default, is accepted and leaves the span to the mode.
  settings.span = parser.value(spanOpt).toInt(&ok);
  if (!ok || settings.span < 0) return fail(QStringLiteral("--span wants a positive number"));
  settings.network = parser.value(networkOpt);
  if (settings.network.isEmpty()) return fail(QStringLiteral("--network must not be empty"));
  const double speed = parser.value(speedOpt).toDouble(&ok);
  // Written as a negation so that NaN, which compares false with everything, is refused as well.
  if (!ok || !(speed > 0)) return fail(QStringLiteral("--speed wants a positive number"));

  vorel::QtComponentSettings components;
  for (const QString& p : parser.values(paramOpt)) {
    const qsizetype eq = p.indexOf(QLatin1Char('='));
    // Refuses a missing equals sign (-1) and an empty name (0). Only the first sign splits, so
    // "A=B=C" sets A to "B=C", and "A=" sets it to an empty text. If a name is repeated, the last
    // value stays.
    if (eq <= 0) return fail(QStringLiteral("--param wants NAME=VALUE, not \"%1\"").arg(p));
    components.parameters[p.left(eq).toStdString()] = p.mid(eq + 1).toStdString();
  }
  // Handled after --param, so --resolution wins over the same parameter given there.
  if (parser.isSet(resolutionOpt)) {
    const int r = parser.value(resolutionOpt).toInt(&ok);
    if (!ok || (r != 800 && r != 1024 && r != 1280))
      return fail(QStringLiteral("--resolution wants 800, 1024 or 1280"));
    components.parameters[vorel::kParameterAufloesung] = std::to_string(r);
  } else if (parser.isSet(shotOpt) && !components.parameters.count(vorel::kParameterAufloesung)) {
    // The offscreen screen is small; screenshots show the design resolution.
    components.parameters[vorel::kParameterAufloesung] = "1280";
  }
  // The window fits the screen of the panel's class (the screen's own when none is given).
  if (components.parameters.count(vorel::kParameterAufloesung))
    settings.resolution = vorel::resolutionClassForWidth(
        QString::fromStdString(components.parameters[vorel::kParameterAufloesung]).toInt());
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    settings.resolution = vorel::resolutionClassForWidth(screen->size().width());
  settings.fitScreen = !parser.isSet(shotOpt);

  QString store = parser.value(storeOpt);
  if (store.isEmpty()) {
    store = defaultStore();
    // Only the default store is created on demand, and an existing one is used as it is, whatever
    // --network says. A store named by the user must already exist, so a mistyped path is reported
    // instead of starting an empty chart.
    if (!QFileInfo::exists(store) && !createDemoStore(store, settings.network)) return 1;
  } else if (!vorel::namesServerStore(store.toStdString()) && !QFileInfo(store).isFile()) {
    return fail(QStringLiteral("no store %1 (create one with: trendrecorder create --store %1)").arg(store));
  }
  components.storeFile = store.toStdString();
  components.pictureRoot = parser.value(picturesOpt).toStdString();
  components.journalFile = parser.value(journalOpt).toStdString();
  vorel::registerQtComponents(components);

  QProcess recorder;
  // Set up before the recorder starts, so that a signal arriving while it runs goes through the
  // event loop and on to stopRecorder().
  quitOnTerminatingSignals(&app);
  if (parser.isSet(liveOpt)) {
    // Only the recorder's error output is passed on; its standard output isn't mixed into the
    // panel's.
    recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Should the panel die without stopping it (SIGKILL, a crash), the recorder ends too.
    const pid_t panel = ::getpid();
    // This runs in the child between fork and exec, where only async-signal-safe calls are
    // allowed, so it makes bare system calls and uses a process id fetched beforehand.
    recorder.setChildProcessModifier([panel] {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      // Covers the gap before prctl() took effect: if the panel died by then, no signal will come,
      // but the child already has another parent and ends itself.
      if (::getppid() != panel) ::_exit(1);
    });
    recorder.start(recorderBinary(),
                   {QStringLiteral("live"), QStringLiteral("--store"), store, QStringLiteral("--network"),
                    settings.network, QStringLiteral("--speed"), QString::number(speed),
                    QStringLiteral("--errors"), QStringLiteral("0")});
    // A recorder that doesn't start is only reported; the panel goes on with the store as it is.
    if (!recorder.waitForStarted(5000))
      std::fprintf(stderr, "trendpanel: the live recorder did not start: %s\n",
                   qPrintable(recorder.errorString()));
  }

  PanelWindow window(settings);
  window.show();
  if (parser.isSet(shotOpt)) {
    window.applyAndStart();
    // Handles the events queued by showing and loading before the tools and the picture depend on
    // their result.
    QApplication::processEvents();
    QString toolsError;
    // --tools is read only on this path and has no effect without --screenshot.
    if (!window.tools()->runSteps(parser.value(toolsOpt), &toolsError)) return fail(toolsError);
    for (const QString& m : window.trend()->host().messages())
      std::fprintf(stderr, "trendpanel: %s\n", qPrintable(m));
    const QString file = parser.value(shotOpt);
    // The format is fixed, so the file is a PNG whatever its extension says.
    const bool saved = window.grab().save(file, "PNG");
    stopRecorder(recorder);
    if (!saved) {
      std::fprintf(stderr, "trendpanel: cannot write %s\n", qPrintable(file));
      return 1;
    }
    std::printf("%s\n", qPrintable(QFileInfo(file).absoluteFilePath()));
    // A failed load still leaves a picture and prints its path; only the exit status and this
    // message tell a calling script.
    if (window.loadFailed()) {
      std::fprintf(stderr, "trendpanel: the load failed (%s); the screenshot shows the failed chart\n",
                   qPrintable(window.statusText()));
      return 1;
    }
    return 0;
  }
  // The window is on the screen before the reload opens the store.
  vorel::runAfterFirstPaint(window.trend(), [&window] { window.applyAndStart(); });
  // Returns when the window is closed or a termination signal calls quit(), and both ways lead to
  // stopRecorder().
  const int rc = QApplication::exec();
  stopRecorder(recorder);
  return rc;
}
