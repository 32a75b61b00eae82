#pragma once
#include <functional>
#include <memory>

// Calls from the Qt event loop into controls may nest (message processing inside a reload runs
// clicks, timers and deletions). A control whose widget is deleted inside such a call must live
// until the outermost call has returned: its procedures are still on the stack.
namespace vorel {

// Marks one call from the event loop into a control for the lifetime of the scope.
class ControlEntry {
 public:
  ControlEntry();
  ~ControlEntry();
  ControlEntry(const ControlEntry&) = delete;
  ControlEntry& operator=(const ControlEntry&) = delete;

  // True while any call from the event loop into a control of this thread is running.
  static bool inside();
};

// Keeps `owner` until no call from the event loop is running and `busy` is false, then drops it.
// `busy` is asked only while `owner` is held.
void releaseWhenIdle(std::shared_ptr<void> owner, std::function<bool()> busy);

// Owners waiting for release (for tests).
int pendingReleases();

// Called each time the outermost call from the event loop into a control of this thread has
// returned (a widget's call, a timer callback, a notification), so that screens show the state
// the call left, whoever made it. `key` identifies the listener for removal.
void addEntryEndListener(const void* key, std::function<void()> listener);
void removeEntryEndListener(const void* key);

}  // namespace vorel
