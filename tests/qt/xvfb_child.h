#pragma once
// Runs one disabled test of this executable as a child on a fresh Xvfb display, since this
// process already runs on the offscreen platform. Where Xvfb is installed, a server that does not
// come up is a failure, not a reason to skip: a test of the real screen that skips proves nothing.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <chrono>

#include "qt_fixture.h"

namespace vorel::qttest {

inline constexpr const char* kXvfbChildFlag = "VOREL_XVFB_CHILD";
inline constexpr const char* kXvfbChildStore = "VOREL_XVFB_STORE";

// A loaded machine running the whole suite at once may take its time to start a server.
inline constexpr int kXvfbStartMs = 60000;
inline constexpr int kXvfbChildMs = 180000;

struct XvfbRun {
  bool started = false;  // the server came up
  bool finished = false;
  int exitCode = -1;
  QString output;  // the child's, or why the server did not come up
};

inline bool xvfbInstalled() {
  return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

// The server picks a free display itself and writes its number to stdout once it accepts
// connections (-displayfd), so parallel runs never race for a display and no socket is polled.
inline XvfbRun runOnXvfb(const QString& filter, const QString& store, const QString& scratch) {
  XvfbRun run;
  QProcess server;
  server.setProcessChannelMode(QProcess::SeparateChannels);
  server.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
               {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
  QString display;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kXvfbStartMs);
  if (server.waitForStarted(kXvfbStartMs)) {
    while (!server.canReadLine() && server.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < deadline)
      server.waitForReadyRead(200);
    if (server.canReadLine()) display = QString::fromLatin1(server.readLine()).trimmed();
  }
  bool number = false;
  display.toInt(&number);
  if (!number) {
    run.output = QStringLiteral("Xvfb did not come up within %1 ms: %2")
                     .arg(kXvfbStartMs)
                     .arg(QString::fromLocal8Bit(server.readAllStandardError()));
    server.kill();
    server.waitForFinished();
    return run;
  }
  run.started = true;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", ":" + display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert(kXvfbChildFlag, "1");
  env.insert(kXvfbChildStore, store);
  // Under a sanitizer: the session bus library that the X platform loads keeps a buffer to exit.
  const QString suppressions = scratch + QStringLiteral("/xvfb-lsan.supp");
  QFile supp(suppressions);
  if (supp.open(QIODevice::WriteOnly)) supp.write("leak:libdbus-1.so\n");
  supp.close();
  const QString lsan = env.value("LSAN_OPTIONS");
  env.insert("LSAN_OPTIONS", (lsan.isEmpty() ? QString() : lsan + ":") + "suppressions=" + suppressions);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=" + filter, "--gtest_also_run_disabled_tests"});
  run.finished = child.waitForFinished(kXvfbChildMs);
  if (!run.finished) child.kill();
  child.waitForFinished(2000);
  run.exitCode = child.exitCode();
  run.output = QString::fromLocal8Bit(child.readAll());
  server.terminate();
  if (!server.waitForFinished(5000)) {
    server.kill();
    server.waitForFinished();
  }
  return run;
}

// Runs `filter` on a fresh server and expects its one test to pass; skips only without Xvfb.
#define VOREL_EXPECT_PASSES_ON_XVFB(filter, store, scratch)                                        \
  do {                                                                                             \
    if (!::vorel::qttest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)"; \
    const ::vorel::qttest::XvfbRun run_ = ::vorel::qttest::runOnXvfb(filter, store, scratch);      \
    ASSERT_TRUE(run_.started) << run_.output.toStdString();                                        \
    ASSERT_TRUE(run_.finished) << run_.output.toStdString();                                       \
    EXPECT_EQ(run_.exitCode, 0) << run_.output.toStdString();                                      \
    EXPECT_TRUE(run_.output.contains("[  PASSED  ] 1 test")) << run_.output.toStdString();         \
  } while (0)

}  // namespace vorel::qttest
