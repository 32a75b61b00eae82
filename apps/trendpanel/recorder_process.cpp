#include "recorder_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <filesystem>

std::string recorderProgram() {
  return QFile::encodeName(
             QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("trendrecorder")))
      .toStdString();
}

bool startRecorder(QProcess& process, const std::vector<std::string>& args, QString* error) {
  const std::string program = recorderProgram();
  if (::access(program.c_str(), X_OK) != 0) {
    *error = QStringLiteral("%1 is missing").arg(QFile::decodeName(program.c_str()));
    return false;
  }
  // QProcess would pass its arguments through QString; the child replaces itself with the
  // recorder from the bytes instead. Should the panel die without stopping it, it ends too.
  // Qt may start the child with vfork, sharing this process's memory until the exec: the child
  // must not allocate, so its argument vector is built here.
  const pid_t panel = ::getpid();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char* const* childArgv = argv.data();
  const char* childProgram = program.c_str();
  process.setChildProcessModifier([childProgram, childArgv, panel] {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != panel) ::_exit(1);
    ::execv(childProgram, childArgv);
    ::_exit(127);
  });
  process.start(QFile::decodeName(program.c_str()), {});
  process.setChildProcessModifier({});  // its pointers end with this call
  if (!process.waitForStarted(5000)) {
    *error = process.errorString();
    return false;
  }
  return true;
}

bool createDemoStore(const std::string& store, const std::string& network) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(store).parent_path(), ec);
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  QString error;
  if (!startRecorder(p, {"create", "--store", store, "--network", network, "--errors", "0"}, &error)) {
    std::fprintf(stderr, "trendpanel: cannot create the demo store: %s\n", qPrintable(error));
    return false;
  }
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "trendpanel: the recorder could not create %s\n", store.c_str());
    return false;
  }
  std::printf("trendpanel: created the demo store %s\n", store.c_str());
  return true;
}

bool startLiveRecorder(QProcess& process, const std::string& store, const std::string& network,
                       double speed) {
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QString error;
  if (!startRecorder(process,
                     {"live", "--store", store, "--network", network, "--speed",
                      QByteArray::number(speed).toStdString(), "--errors", "0"},
                     &error)) {
    std::fprintf(stderr, "trendpanel: the live recorder did not start: %s\n", qPrintable(error));
    return false;
  }
  return true;
}

void stopRecorder(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(2000);
  }
}
