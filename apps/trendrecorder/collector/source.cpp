/*
 * Hands events from the sources' threads to the recording loop in batches, and writes the log
 * lines. A full queue turns away the new event rather than pushing out an old one.
 */
#include "source.h"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <utility>

namespace trendrecorder::collector {

bool EventQueue::push(Event e) {
  {
    std::lock_guard lock(mutex_);
    if (events_.size() >= limit_) {
      ++dropped_;
      return false;
    }
    events_.push_back(std::move(e));
  }
  ready_.notify_one();
  return true;
}

std::vector<Event> EventQueue::takeAll(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, wait, [&] { return !events_.empty(); });
  std::vector<Event> out(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  events_.clear();
  return out;
}

std::size_t EventQueue::dropped() {
  std::lock_guard lock(mutex_);
  // Reading the count also sets it to zero, so a caller gets only the drops since the last call.
  return std::exchange(dropped_, 0);
}

void logLine(const std::string& message) {
  static std::mutex mutex;
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &parts);
  std::lock_guard lock(mutex);
  std::cerr << stamp << " trendrecorder collect: " << message << std::endl;
}

}  // namespace trendrecorder::collector
