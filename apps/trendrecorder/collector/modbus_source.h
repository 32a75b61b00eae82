#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "source.h"

namespace trendrecorder::collector {

// A value of one or two 16-bit registers as its type reads them; the second register holds the
// low word unless `lowWordFirst`. Empty with `why` where the value cannot be used.
std::optional<double> registerValue(const std::uint16_t* words, RegisterType type, bool lowWordFirst,
                                    std::string& why);
int registerCount(RegisterType type);

// Polls the counter's and the trends' registers of a Modbus TCP server (libmodbus) every poll_ms,
// and reconnects with back-off whenever the server is lost or answers garbage.
class ModbusSource : public Source {
 public:
  explicit ModbusSource(const Config& config) : config_(config) {}
  ~ModbusSource() override { stop(); }
  void start(EventQueue& queue) override;
  void stop() override;

 private:
  void run();

  const Config& config_;
  EventQueue* queue_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace trendrecorder::collector
