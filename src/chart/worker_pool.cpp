#include "chart/worker_pool.h"

#include <system_error>

#include "platform/forks.h"

namespace vorel::chart {

WorkerPool::WorkerPool(int workers) : workers_(static_cast<std::size_t>(workers)), forks_(forkCount()) {}

bool WorkerPool::forked() const {
  return forkCount() != forks_;
}

WorkerPool::~WorkerPool() {
  for (auto& w : workers_) {
    if (!w) continue;
    if (forked()) {
      // The parent's threads: nothing here ends them, and their locks may be held for good.
      w->thread.detach();
      (void)w.release();
      continue;
    }
    {
      std::lock_guard lock(w->m);
      w->quit = true;
    }
    w->cv.notify_all();
    if (w->thread.joinable()) w->thread.join();
  }
}

bool WorkerPool::run(int k, std::function<void()> job) {
  if (forked()) return false;
  std::unique_ptr<Worker>& w = workers_.at(static_cast<std::size_t>(k));
  if (!w) {
    auto fresh = std::make_unique<Worker>();
    try {
      fresh->thread = std::thread(loop, std::ref(*fresh));
    } catch (const std::system_error&) {
      return false;
    }
    w = std::move(fresh);
  }
  {
    std::lock_guard lock(w->m);
    if (w->busy) return false;
    w->job = std::move(job);
    w->busy = true;
  }
  w->cv.notify_one();
  return true;
}

bool WorkerPool::wait(int k) {
  Worker* w = workers_.at(static_cast<std::size_t>(k)).get();
  if (w == nullptr) return true;
  // Alone in a forked child: the flag cannot change, and the lock may never come free.
  if (forked()) return !w->busy;
  std::unique_lock lock(w->m);
  w->cv.wait(lock, [&] { return !w->busy; });
  return true;
}

void WorkerPool::loop(Worker& w) {
  std::unique_lock lock(w.m);
  for (;;) {
    w.cv.wait(lock, [&] { return w.quit || (w.busy && w.job); });
    if (w.busy && w.job) {
      std::function<void()> job = std::move(w.job);
      w.job = nullptr;
      lock.unlock();
      job();
      lock.lock();
      w.busy = false;
      w.cv.notify_all();
    }
    if (w.quit && !w.busy) return;
  }
}

}  // namespace vorel::chart
