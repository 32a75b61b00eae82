#pragma once
// An X server of its own for one test: Xvfb picks a free display and says which (-displayfd),
// so that tests running side by side never meet on one display.
#include <poll.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <memory>

class XvfbDisplay {
 public:
  // Starts a server with one screen of `size` ("800x600"); `display()` is empty when it did not
  // come up, with the reason in `error()`.
  explicit XvfbDisplay(const QString& size) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
      error_ = QStringLiteral("Xvfb is not installed");
      return;
    }
    int pipe[2];
    if (::pipe(pipe) != 0) {
      error_ = QStringLiteral("no pipe");
      return;
    }
    server_ = std::make_unique<QProcess>();
    server_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_->start(xvfb, {QStringLiteral("-displayfd"), QString::number(pipe[1]), QStringLiteral("-screen"),
                          QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
    ::close(pipe[1]);
    QByteArray number;
    // A loaded machine may take a while to start the server: wait long, fail rather than skip.
    pollfd p{pipe[0], POLLIN, 0};
    while (server_->waitForStarted(30000) && ::poll(&p, 1, 60000) > 0) {
      char c = 0;
      if (::read(pipe[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(pipe[0]);
    if (number.isEmpty()) {
      error_ = QStringLiteral("Xvfb did not say its display");
      return;
    }
    display_ = QStringLiteral(":") + QString::fromLatin1(number);
  }
  ~XvfbDisplay() {
    if (!server_) return;
    server_->terminate();
    if (!server_->waitForFinished(5000)) server_->kill();
    server_->waitForFinished(2000);
  }
  QString display() const { return display_; }
  QString error() const { return error_; }

 private:
  std::unique_ptr<QProcess> server_;
  QString display_;
  QString error_;
};
