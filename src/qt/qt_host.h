#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

#include "platform/host.h"
#include "qt/message_mode.h"

namespace vorel {

// Timers of the Qt event loop. One instance serves the whole thread, so that a component
// registered once (the shift store) keeps working whichever widget created it; ids stay valid
// until stopped, and stopping is allowed from inside the timer's own callback.
class QtTimers : public TimerService {
 public:
  static QtTimers& instance();
  int startTimer(int intervalMs, std::function<void()> callback) override;
  void stopTimer(int id) override;
  int activeTimers() const;
};

// The host of one control in a Qt program: message processing, message boxes, twips per pixel,
// picture loading and the control's event. Its timers are the thread's QtTimers.
class QtHost : public Host {
 public:
  using MessageMode = vorel::MessageMode;

  // dpiSource: the widget whose logical DPI gives the twips per pixel (the primary screen if null).
  explicit QtHost(QWidget* dpiSource = nullptr);
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  // ---- vorel::Host
  void processPendingMessages() override;
  void messageBox(const std::string& text) override;
  float twipsPerPixelX() const override { return tppX_; }
  float twipsPerPixelY() const override { return tppY_; }
  void neuEinlesen(Boolean& besetzt) override;
  PicturePtr loadPicture(const std::string& file, int descriptor) override;
  void invalidate() override;

  // ---- Settings of the embedding program.
  const QStringList& messages() const { return messages_; }
  void setMessageParent(QWidget* parent) { messageParent_ = parent; }
  // Modal on a screen, Record on the offscreen and minimal platforms unless set here.
  MessageMode messageMode() const { return messageMode_; }
  void setMessageMode(MessageMode mode) { messageMode_ = mode; }

  // Called before each round of message processing (a widget copies the models to the screen).
  void setBeforeMessages(std::function<void()> hook) { beforeMessages_ = std::move(hook); }
  void setOnEvent(std::function<void(bool besetzt)> hook) { onEvent_ = std::move(hook); }
  void setOnInvalidate(std::function<void()> hook) { onInvalidate_ = std::move(hook); }
  // Called with each message of the control before it is shown or recorded.
  void setOnMessage(std::function<void(const QString&)> hook) { onMessage_ = std::move(hook); }
  // Drops every hook: the embedding widget is gone while the control may still be running.
  void detach();
  bool detached() const { return detached_; }

  int messageRounds() const { return messageRounds_; }

 private:
  float tppX_ = 15.0f;
  float tppY_ = 15.0f;
  // Record on the offscreen and minimal platforms, where nobody could close a box.
  MessageMode messageMode_ = MessageMode::Modal;
  QStringList messages_;
  QPointer<QWidget> messageParent_;
  std::function<void()> beforeMessages_;
  std::function<void(bool)> onEvent_;
  std::function<void()> onInvalidate_;
  std::function<void(const QString&)> onMessage_;
  bool detached_ = false;
  int messageRounds_ = 0;
  std::chrono::steady_clock::time_point lastEventPass_{};
};

}  // namespace vorel
