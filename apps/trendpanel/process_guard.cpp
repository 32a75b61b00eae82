/*
 * Ends the panel in an orderly way when Qt cannot open a display or a signal asks it to stop, and
 * reads options straight from argv. guardDisplayStart() puts a message handler in front of Qt's
 * platform start, and displayReady() puts the former one back. A terminating signal sends one byte
 * through a socket pair, whose notifier then quits the event loop.
 */
#include "process_guard.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>

namespace {

bool ready = false;
QtMessageHandler previous = nullptr;

void beforeDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && !ready) {
    const QByteArray display = qgetenv("DISPLAY"), platform = qgetenv("QT_QPA_PLATFORM");
    std::fprintf(stderr,
                 "trendpanel: cannot open a window (DISPLAY=\"%s\", QT_QPA_PLATFORM=\"%s\"): %s\n"
                 "trendpanel: start it on a reachable display, or render with --screenshot FILE\n",
                 display.constData(), platform.constData(),
                 qPrintable(message.section(QLatin1Char('\n'), 0, 0)));
    // _exit() flushes no stdio buffers, so the message goes out first; returning instead would let
    // Qt abort.
    std::fflush(stderr);
    ::_exit(2);
  }
  if (previous != nullptr)
    previous(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

int signalPipe[2] = {-1, -1};

// A signal can interrupt the program anywhere, even inside malloc, so this calls only write(),
// which is async-signal-safe.
void onTerminatingSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void guardDisplayStart() {
  previous = qInstallMessageHandler(beforeDisplay);
}

void displayReady() {
  ready = true;
  qInstallMessageHandler(previous);
}

void quitOnTerminatingSignals(QObject* owner) {
  // The handler only writes to a socket; the event loop reads it.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  struct sigaction action {};
  action.sa_handler = onTerminatingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
    QCoreApplication::quit();
  });
}

std::optional<std::string> rawOption(int argc, char** argv, const char* name) {
  std::optional<std::string> value;
  const std::size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strncmp(argv[i], name, length) != 0) continue;
    // The character after the name decides: for "--store", both "--store=a" and "--store a" give
    // a, while "--storeX" is skipped. A name at the very end has no value and leaves an earlier
    // one standing.
    if (argv[i][length] == '=')
      value = std::string(argv[i] + length + 1);
    else if (argv[i][length] == '\0' && i + 1 < argc)
      value = std::string(argv[++i]);
  }
  return value;
}

bool hasOption(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], name) == 0) return true;
  }
  return false;
}
