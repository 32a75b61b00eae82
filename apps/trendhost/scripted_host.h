#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/components.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace vorel::trendhost {

class RecordingSource;

// One call of the control on a data-acquisition instance, in call order.
struct Request {
  std::string op;  // "Lesen", "Anmelden", "Abmelden"
  std::optional<std::string> item;
  bool ok = false;
};

// A host without a screen: host time is virtual and passes only when the script waits; timers
// run in time order then; message processing runs what the script scheduled for that round.
class ScriptedHost : public Host, public TimerService {
 public:
  ScriptedHost(float twipsPerPixelX, float twipsPerPixelY);
  ~ScriptedHost() override;

  // ---- Host.
  void processPendingMessages() override;
  void messageBox(const std::string& text) override { messages_.push_back(text); }
  float twipsPerPixelX() const override { return tppX_; }
  float twipsPerPixelY() const override { return tppY_; }
  void neuEinlesen(Boolean& besetzt) override { events_.push_back(besetzt); }
  PicturePtr loadPicture(const std::string& file, int descriptor) override;

  // ---- TimerService.
  int startTimer(int intervalMs, std::function<void()> callback) override;
  void stopTimer(int id) override;

  // MS milliseconds pass: due timers run in time order (ties in start order), then pending
  // messages are processed once.
  void wait(std::int64_t ms);
  std::int64_t now() const { return now_; }

  // Runs `action` inside the round-th processing of pending messages, counted from the start.
  void at(int round, int line, std::function<void()> action);
  int rounds() const { return rounds_; }
  struct Scheduled {
    int line;
    std::function<void()> action;
  };
  // What was scheduled for a round that has not come (or had passed when it was scheduled).
  std::vector<std::pair<int, int>> unrunScheduled() const;  // (round, line)

  // Replaces the registered data-acquisition factory by one that wraps every instance it makes
  // in a recorder of its requests. Call after the real factory is registered.
  void wrapSources();
  // The subscribed instance raises OnNewData; false when none is subscribed. `skip` (the control's
  // watch of live following) is passed over.
  bool notifySubscribed(const Datenquelle* skip = nullptr);
  void recordRequest(std::string op, std::optional<std::string> item, bool ok);

  const std::vector<std::string>& messages() const { return messages_; }
  const std::vector<Boolean>& events() const { return events_; }
  const std::vector<Request>& requests() const { return requests_; }

 private:
  struct Timer {
    std::int64_t interval;
    std::int64_t due;
    std::function<void()> callback;
  };
  float tppX_, tppY_;
  std::int64_t now_ = 0;
  int rounds_ = 0;
  std::map<int, Timer> timers_;
  int lastTimer_ = 0;
  std::map<int, std::vector<Scheduled>> scheduled_;
  std::vector<std::string> messages_;
  std::vector<Boolean> events_;
  std::vector<Request> requests_;
  ComponentRegistry realSources_;  // holds the real factory once it is wrapped
  std::vector<std::weak_ptr<RecordingSource>> sources_;
};

}  // namespace vorel::trendhost
