/*
 * Counts forks by a handler registered once, on the first call.
 */
#include "platform/forks.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

namespace vorel {

namespace {
std::atomic<unsigned> forks{0};
}  // namespace

unsigned forkCount() {
  static std::once_flag once;
  // Only the child handler is set, so a parent's count stays unchanged.
  std::call_once(once, [] { pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1); }); });
  return forks.load(std::memory_order_relaxed);
}

}  // namespace vorel
