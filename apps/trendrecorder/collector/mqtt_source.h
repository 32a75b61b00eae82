#pragma once
#include <atomic>
#include <memory>
#include <thread>

#include "config.h"
#include "source.h"

namespace trendrecorder::collector {

// Subscribes to the counter's and the trends' topics on an MQTT broker (libmosquitto), and
// reconnects with back-off whenever the broker is lost, refuses or stalls.
class MqttSource : public Source {
 public:
  explicit MqttSource(const Config& config);
  ~MqttSource() override;
  void start(EventQueue& queue) override;
  void stop() override;

  struct Session;  // the callbacks' view of the connection

 private:
  void run();

  const Config& config_;
  EventQueue* queue_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace trendrecorder::collector
