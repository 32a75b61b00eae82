#pragma once
// Runs one disabled test of this executable as a child on a fresh Xvfb display, since this
// process already runs on the offscreen platform. Where Xvfb is installed, a server that does not
// come up is a failure, not a reason to skip: a test of the real screen that skips proves nothing.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "qt_fixture.h"
#include "support/xvfb_display.h"

namespace vorel::qttest {

inline constexpr const char* kXvfbChildFlag = "VOREL_XVFB_CHILD";
inline constexpr const char* kXvfbChildStore = "VOREL_XVFB_STORE";

inline constexpr int kXvfbChildMs = 180000;

struct XvfbRun {
  bool started = false;  // the server came up
  bool finished = false;
  int exitCode = -1;
  QString output;  // the child's, or why the server did not come up
};

inline bool xvfbInstalled() {
  return ::vorel::testing::XvfbDisplay::installed();
}

inline XvfbRun runOnXvfb(const QString& filter, const QString& store, const QString& scratch) {
  XvfbRun run;
  const ::vorel::testing::XvfbDisplay server;
  if (server.display().isEmpty()) {
    run.output = server.error();
    return run;
  }
  run.started = true;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", server.display());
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
