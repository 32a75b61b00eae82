#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shift_calendar.h"

// What a source reports to the collector, through one queue that the sources' threads fill and
// the recording loop drains.
namespace trendrecorder::collector {

enum class Quality { good, uncertain, bad };

struct Event {
  // ended: the source has nothing more to give (standard input closed); the collector stops.
  enum class Kind { sample, counter, lost, restored, ended } kind = Kind::sample;
  std::optional<Millis> at;  // the source's time stamp; the collector's clock when absent
  std::optional<std::int64_t> counter;
  int trend = 0;
  std::optional<double> value;  // empty with a quality other than good
  Quality quality = Quality::good;
  std::string reason;  // why a value is bad or a connection lost
};

class EventQueue {
 public:
  explicit EventQueue(std::size_t limit = 1 << 20) : limit_(limit) {}
  // Answers false when the queue is full; the event is then dropped and counted.
  bool push(Event e);
  // Waits up to `wait` for at least one event and takes all that are there.
  std::vector<Event> takeAll(std::chrono::milliseconds wait);
  std::size_t dropped();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Event> events_;
  std::size_t limit_;
  std::size_t dropped_ = 0;
};

// The collector's log: one line per message on standard error, with a time stamp.
void logLine(const std::string& message);

class Source {
 public:
  virtual ~Source() = default;
  // Starts the source's own threads; events go to `queue` until stop() returns.
  virtual void start(EventQueue& queue) = 0;
  virtual void stop() = 0;
};

// Doubling waits between reconnection attempts, from 0.5 s up to 30 s; reset by a success.
class Backoff {
 public:
  std::chrono::milliseconds next() {
    const auto wait = current_;
    current_ = std::min(current_ * 2, std::chrono::milliseconds(30000));
    return wait;
  }
  void reset() { current_ = std::chrono::milliseconds(500); }

 private:
  std::chrono::milliseconds current_{500};
};

}  // namespace trendrecorder::collector
