#include "qt/qt_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QObject>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>
#include <cmath>
#include <exception>
#include <map>

#include "qt/image_io.h"
#include "qt/reentry.h"

namespace vorel {

namespace {
struct TimerEntry {
  int qtId = 0;
  std::function<void()> callback;
};

// Delivers the Qt timers of this thread. It belongs to the application object, so it never
// outlives the event loop, and no control's host owns it, so that a host may go away inside a
// callback.
class TimerRelay : public QObject {
 public:
  using QObject::QObject;

  int start(int intervalMs, std::function<void()> callback) {
    const int id = ++lastId_;
    TimerEntry& entry = timers_[id];
    entry.callback = std::move(callback);
    entry.qtId = QObject::startTimer(std::max(intervalMs, 0));
    if (entry.qtId != 0) byQtId_[entry.qtId] = id;
    return id;
  }

  void stop(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    if (it->second.qtId != 0) {
      killTimer(it->second.qtId);
      byQtId_.erase(it->second.qtId);
    }
    timers_.erase(it);
  }

  int active() const { return static_cast<int>(timers_.size()); }

 protected:
  void timerEvent(QTimerEvent* event) override {
    auto id = byQtId_.find(event->timerId());
    if (id == byQtId_.end()) return;
    auto it = timers_.find(id->second);
    if (it == timers_.end()) return;
    // The callback may stop this timer, start others, or delete the control that owns it.
    std::function<void()> callback = it->second.callback;
    ControlEntry entry;
    try {
      callback();
    } catch (const std::exception& e) {
      qWarning("VorelTrend: a timer callback failed: %s", e.what());
    } catch (...) {
      qWarning("VorelTrend: a timer callback failed");
    }
  }

 private:
  int lastId_ = 0;
  std::map<int, TimerEntry> timers_;
  std::map<int, int> byQtId_;
};

TimerRelay* relay(bool create) {
  thread_local QPointer<TimerRelay> instance;
  if (!instance && create && QCoreApplication::instance() != nullptr)
    instance = new TimerRelay(QCoreApplication::instance());
  return instance.data();
}

float twipsPerPixel(double dpi) {
  return (std::isfinite(dpi) && dpi > 1.0) ? static_cast<float>(1440.0 / dpi) : 15.0f;
}
}  // namespace

QtTimers& QtTimers::instance() {
  thread_local QtTimers timers;
  return timers;
}

int QtTimers::startTimer(int intervalMs, std::function<void()> callback) {
  TimerRelay* r = relay(true);
  if (r == nullptr) return 0;  // no event loop to run it
  return r->start(intervalMs, std::move(callback));
}

void QtTimers::stopTimer(int id) {
  if (TimerRelay* r = relay(false)) r->stop(id);
}

int QtTimers::activeTimers() const {
  TimerRelay* r = relay(false);
  return r != nullptr ? r->active() : 0;
}

QtHost::QtHost(QWidget* dpiSource) {
  double dpiX = 96, dpiY = 96;
  if (dpiSource != nullptr) {
    dpiX = dpiSource->logicalDpiX();
    dpiY = dpiSource->logicalDpiY();
  } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      dpiX = screen->logicalDotsPerInchX();
      dpiY = screen->logicalDotsPerInchY();
    }
  }
  tppX_ = twipsPerPixel(dpiX);
  tppY_ = twipsPerPixel(dpiY);
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal" ||
      qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    messageMode_ = MessageMode::Record;
}

QtHost::~QtHost() {
  detach();
}

void QtHost::detach() {
  detached_ = true;
  beforeMessages_ = nullptr;
  onEvent_ = nullptr;
  onInvalidate_ = nullptr;
  onMessage_ = nullptr;
  messageParent_ = nullptr;
}

namespace {
constexpr std::chrono::microseconds kEventPassInterval{250};
}  // namespace

void QtHost::processPendingMessages() {
  ++messageRounds_;
  if (beforeMessages_) {
    auto hook = beforeMessages_;
    hook();
  }
  if (QCoreApplication::instance() == nullptr) return;
  // A reload asks for a round every few microseconds, and one pass of the event loop (a poll and
  // its locks) costs about as much as parsing a row: a pass every quarter millisecond keeps
  // clicks, timers and notifications as prompt as a person or a recorder can tell.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastEventPass_ < kEventPassInterval) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  lastEventPass_ = std::chrono::steady_clock::now();
}

void QtHost::messageBox(const std::string& text) {
  const QString message = QString::fromStdString(text);
  messages_.append(message);
  if (onMessage_) {
    auto hook = onMessage_;  // a listener may delete the widget and with it this hook
    hook(message);
  }
  if (messageMode_ != MessageMode::Modal || detached()) return;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), message, QMessageBox::Ok,
                  messageParent_.data());
  box.exec();
}

void QtHost::neuEinlesen(Boolean& besetzt) {
  if (onEvent_) {
    auto hook = onEvent_;  // a listener may delete the widget and with it this hook
    hook(besetzt != 0);
  }
}

PicturePtr QtHost::loadPicture(const std::string& file, int descriptor) {
  return loadPictureFile(descriptor, file);
}

void QtHost::invalidate() {
  if (onInvalidate_) {
    auto hook = onInvalidate_;
    hook();
  }
}

}  // namespace vorel
