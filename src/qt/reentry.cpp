#include "qt/reentry.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace vorel {

namespace {
struct Waiting {
  std::shared_ptr<void> owner;
  std::function<bool()> busy;
};

thread_local int depth = 0;
thread_local std::vector<Waiting> waiting;
thread_local bool retryScheduled = false;
thread_local std::vector<std::pair<const void*, std::function<void()>>> entryEndListeners;

void releaseIdle();

// Drops what still waits when the application goes, before Qt itself is torn down.
class Keeper : public QObject {
 public:
  using QObject::QObject;
  ~Keeper() override {
    std::vector<Waiting> rest;
    rest.swap(waiting);
  }
};

void ensureKeeper() {
  thread_local QPointer<Keeper> keeper;
  if (!keeper && QCoreApplication::instance() != nullptr) keeper = new Keeper(QCoreApplication::instance());
}

// A control kept busy by a direct call (not from the event loop) is looked at again later.
void scheduleRetry() {
  if (retryScheduled || QCoreApplication::instance() == nullptr) return;
  retryScheduled = true;
  QTimer::singleShot(50, QCoreApplication::instance(), [] {
    retryScheduled = false;
    releaseIdle();
  });
}

void releaseIdle() {
  if (depth > 0) return;
  // Destroying a control terminates it, which may call back into Qt; count that as a call too.
  ++depth;
  for (bool released = true; released;) {
    released = false;
    std::vector<Waiting> idle;
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (it->busy && it->busy()) {
        ++it;
      } else {
        idle.push_back(std::move(*it));
        it = waiting.erase(it);
      }
    }
    released = !idle.empty();
    idle.clear();
  }
  --depth;
  if (!waiting.empty()) scheduleRetry();
}
}  // namespace

ControlEntry::ControlEntry() {
  ++depth;
}

ControlEntry::~ControlEntry() {
  if (--depth != 0) return;
  if (!waiting.empty()) releaseIdle();
  if (entryEndListeners.empty()) return;
  // A listener may add or remove listeners; those removed meanwhile are skipped.
  const auto listeners = entryEndListeners;
  for (const auto& [key, listener] : listeners) {
    const bool present = std::any_of(entryEndListeners.begin(), entryEndListeners.end(),
                                     [k = key](const auto& l) { return l.first == k; });
    if (present) listener();
  }
}

bool ControlEntry::inside() {
  return depth > 0;
}

void releaseWhenIdle(std::shared_ptr<void> owner, std::function<bool()> busy) {
  if (!owner) return;
  ensureKeeper();
  waiting.push_back({std::move(owner), std::move(busy)});
  if (depth == 0) releaseIdle();
}

int pendingReleases() {
  return static_cast<int>(waiting.size());
}

void addEntryEndListener(const void* key, std::function<void()> listener) {
  removeEntryEndListener(key);
  entryEndListeners.emplace_back(key, std::move(listener));
}

void removeEntryEndListener(const void* key) {
  std::erase_if(entryEndListeners, [key](const auto& l) { return l.first == key; });
}

}  // namespace vorel
