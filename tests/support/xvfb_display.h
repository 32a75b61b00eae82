#pragma once
// An X server of its own for one test. Xvfb picks a free display itself and writes its number to
// its standard output once it accepts connections (-displayfd), so tests running side by side
// never race for a display and no socket is polled. Where Xvfb is installed, a server that does
// not come up is a failure with Xvfb's own message, not a reason to skip.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <chrono>
#include <memory>

namespace vorel::testing {

class XvfbDisplay {
 public:
  // A loaded machine running the whole suite at once may take its time to start a server.
  static constexpr int kStartMs = 60000;

  static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

  // Starts a server with one screen of `size` ("800x600"); display() is empty when it did not come
  // up, with the reason in error().
  explicit XvfbDisplay(const QString& size = QStringLiteral("1280x1024")) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
      error_ = QStringLiteral("Xvfb is not installed (package xvfb)");
      return;
    }
    server_ = std::make_unique<QProcess>();
    server_->setProcessChannelMode(QProcess::SeparateChannels);
    server_->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
    QString number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    if (server_->waitForStarted(kStartMs)) {
      while (!server_->canReadLine() && server_->state() == QProcess::Running &&
             std::chrono::steady_clock::now() < deadline)
        server_->waitForReadyRead(200);
      if (server_->canReadLine()) number = QString::fromLatin1(server_->readLine()).trimmed();
    }
    bool isNumber = false;
    number.toInt(&isNumber);
    if (!isNumber) {
      error_ = QStringLiteral("Xvfb did not come up within %1 ms: %2")
                   .arg(kStartMs)
                   .arg(QString::fromLocal8Bit(server_->readAllStandardError()));
      server_->kill();
      server_->waitForFinished();
      server_.reset();
      return;
    }
    display_ = QStringLiteral(":") + number;
  }
  ~XvfbDisplay() {
    if (!server_) return;
    server_->terminate();
    if (!server_->waitForFinished(5000)) {
      server_->kill();
      server_->waitForFinished();
    }
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // ":N", or empty when the server did not come up.
  QString display() const { return display_; }
  QString error() const { return error_; }

 private:
  std::unique_ptr<QProcess> server_;
  QString display_;
  QString error_;
};

}  // namespace vorel::testing
