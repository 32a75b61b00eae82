#include "scripted_host.h"

#include <algorithm>
#include <cstdio>

#include "platform/components.h"
#include "qt/image_io.h"
#include "recording_source.h"

namespace vorel::trendhost {

namespace {
// A wait over a long span with a short timer must still end: past this many timer runs in one
// wait the remaining due runs are dropped, as a blocked event loop coalesces timer events.
constexpr int kMaxTimerRunsPerWait = 1000000;
}  // namespace

ScriptedHost::ScriptedHost(float twipsPerPixelX, float twipsPerPixelY)
    : tppX_(twipsPerPixelX), tppY_(twipsPerPixelY) {}

ScriptedHost::~ScriptedHost() = default;

void ScriptedHost::processPendingMessages() {
  ++rounds_;
  auto it = scheduled_.find(rounds_);
  if (it == scheduled_.end()) return;
  std::vector<Scheduled> due = std::move(it->second);
  scheduled_.erase(it);
  for (Scheduled& s : due) s.action();
}

PicturePtr ScriptedHost::loadPicture(const std::string& file, int descriptor) {
  return loadPictureFile(descriptor, file);
}

int ScriptedHost::startTimer(int intervalMs, std::function<void()> callback) {
  std::int64_t interval = std::max(1, intervalMs);
  timers_[++lastTimer_] = Timer{interval, now_ + interval, std::move(callback)};
  return lastTimer_;
}

void ScriptedHost::stopTimer(int id) {
  timers_.erase(id);
}

void ScriptedHost::wait(std::int64_t ms) {
  const std::int64_t target = now_ + std::max<std::int64_t>(0, ms);
  int runs = 0;
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due)) next = it;
    if (next == timers_.end()) break;
    if (++runs > kMaxTimerRunsPerWait) {
      std::fprintf(stderr, "trendhost: wait %lld: more than %d timer runs, the rest are skipped\n",
                   static_cast<long long>(ms), kMaxTimerRunsPerWait);
      for (auto& [id, timer] : timers_)
        if (timer.due <= target) timer.due = target + timer.interval;
      break;
    }
    now_ = std::max(now_, next->second.due);
    next->second.due += next->second.interval;
    // The callback may stop or start timers, this one included.
    std::function<void()> callback = next->second.callback;
    if (callback) callback();
  }
  now_ = std::max(now_, target);
  processPendingMessages();
}

void ScriptedHost::at(int round, int line, std::function<void()> action) {
  scheduled_[round].push_back(Scheduled{line, std::move(action)});
}

std::vector<std::pair<int, int>> ScriptedHost::unrunScheduled() const {
  std::vector<std::pair<int, int>> left;
  for (const auto& [round, list] : scheduled_)
    for (const Scheduled& s : list) left.emplace_back(round, s.line);
  return left;
}

void ScriptedHost::wrapSources() {
  ComponentRegistry& registry = ComponentRegistry::current();
  if (!registry.has(kDatenquelleClass)) return;
  // A copy of the registry keeps the real factory, which the wrapping one then replaces.
  realSources_ = registry;
  registry.registerFactory<Datenquelle>(kDatenquelleClass, [this]() -> std::shared_ptr<Datenquelle> {
    auto recorder = RecordingSource::wrap(realSources_.create<Datenquelle>(kDatenquelleClass), *this);
    std::erase_if(sources_, [](const auto& weak) { return weak.expired(); });
    sources_.push_back(recorder);
    return recorder;
  });
}

bool ScriptedHost::notifySubscribed(const Datenquelle* skip) {
  // The most recently created instance that is still subscribed: the control's current one.
  for (auto it = sources_.rbegin(); it != sources_.rend(); ++it) {
    std::shared_ptr<RecordingSource> source = it->lock();
    if (source && source->subscribed() && source.get() != skip) {
      source->notify();
      return true;
    }
  }
  return false;
}

void ScriptedHost::recordRequest(std::string op, std::optional<std::string> item, bool ok) {
  requests_.push_back(Request{std::move(op), std::move(item), ok});
}

}  // namespace vorel::trendhost
