/*
 * The run looks for an unused display number, starts the server there, waits until its socket
 * appears, runs the child against it and then stops the server. Settings reach the child through
 * its environment, and the result comes back by value in one XvfbRun. Callers look at skipped
 * first: when it is set, no child was started and the fields after why keep their defaults.
 */
#pragma once
// Runs one disabled test of this executable as a child on a fresh Xvfb display, since this
// process already runs on the offscreen platform.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "qt_fixture.h"

namespace vorel::qttest {

inline constexpr const char* kXvfbChildFlag = "VOREL_XVFB_CHILD";
inline constexpr const char* kXvfbChildStore = "VOREL_XVFB_STORE";

struct XvfbRun {
  bool skipped = false;
  QString why;  // when skipped
  // False when the child did not end within 120 seconds or did not start; exitCode is then no
  // verdict on the test.
  bool finished = false;
  int exitCode = -1;
  QString output;
};

inline XvfbRun skippedRun(const QString& why) {
  XvfbRun run;
  run.skipped = true;
  run.why = why;
  return run;
}

inline XvfbRun runOnXvfb(const QString& filter, const QString& store, const QString& scratch) {
  XvfbRun run;
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) return skippedRun("Xvfb is not installed");
  int display = 120;
  // A socket or a lock file alone marks a number as taken: with 120 and 121 in use the search
  // stops at 122.
  while (display < 250 && (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) ||
                           QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display))))
    ++display;
  QProcess server;
  server.start(xvfb,
               {QStringLiteral(":%1").arg(display), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
  if (!server.waitForStarted(5000)) return skippedRun("Xvfb did not start");
  // A started process is not yet listening. The child would fail to connect if it ran before the
  // socket exists.
  if (!waitFor([&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); }, 10000)) {
    server.kill();
    server.waitForFinished();
    return skippedRun(QStringLiteral("Xvfb did not come up on :%1").arg(display));
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QStringLiteral(":%1").arg(display));
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert(kXvfbChildFlag, "1");
  env.insert(kXvfbChildStore, store);
  // Under a sanitizer: the session bus library that the X platform loads keeps a buffer to exit.
  const QString suppressions = scratch + QStringLiteral("/xvfb-lsan.supp");
  QFile supp(suppressions);
  if (supp.open(QIODevice::WriteOnly)) supp.write("leak:libdbus-1.so\n");
  supp.close();
  const QString lsan = env.value("LSAN_OPTIONS");
  // Options already set are kept in front: "a=1" becomes "a=1:suppressions=<path>".
  env.insert("LSAN_OPTIONS", (lsan.isEmpty() ? QString() : lsan + ":") + "suppressions=" + suppressions);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=" + filter, "--gtest_also_run_disabled_tests"});
  run.finished = child.waitForFinished(120000);
  if (!run.finished) child.kill();
  // After a kill this collects the ended process; after a normal end it returns at once.
  child.waitForFinished(2000);
  run.exitCode = child.exitCode();
  run.output = QString::fromLocal8Bit(child.readAll());
  server.terminate();
  server.waitForFinished(5000);
  return run;
}

}  // namespace vorel::qttest
