#pragma once
// A timer service that runs only when the test says so, for the stores' subscriptions.
#include <functional>
#include <map>
#include <vector>

#include "platform/host.h"

namespace vorel::testing {

class ManualTimers : public TimerService {
 public:
  int startTimer(int intervalMs, std::function<void()> callback) override {
    timers[++last] = {intervalMs, std::move(callback)};
    return last;
  }
  void stopTimer(int id) override { timers.erase(id); }
  // One tick of every timer; a timer stopped by an earlier callback does not run.
  void tick() {
    std::vector<int> ids;
    for (const auto& [id, timer] : timers) ids.push_back(id);
    for (int id : ids) {
      auto it = timers.find(id);
      if (it == timers.end()) continue;
      auto callback = it->second.callback;  // the callback may stop its own timer
      callback();
    }
  }
  struct Timer {
    int intervalMs;
    std::function<void()> callback;
  };
  std::map<int, Timer> timers;
  int last = 0;
};

}  // namespace vorel::testing
