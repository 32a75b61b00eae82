/*
 * Runs jobs on a fixed set of workers, along two paths that loop serves: run gives a job to one
 * chosen worker, post puts it in a shared queue. The workers' states and the queue change under
 * m_, and jobs run with it released, so a job may itself post. The entry points compare fork
 * counts before they lock m_, because in a forked child it may stay locked by a thread that does
 * not exist there.
 */
#include "chart/worker_pool.h"

#include <algorithm>
#include <system_error>

#include "platform/forks.h"

namespace vorel::chart {

WorkerPool::WorkerPool(int workers) : forks_(forkCount()) {
  for (int k = 0; k < workers; ++k) workers_.push_back(std::make_unique<Worker>());
}

bool WorkerPool::forked() const {
  return forkCount() != forks_;
}

WorkerPool::~WorkerPool() {
  if (forked()) {
    // The parent's threads: nothing here ends them, and the lock may be held for good.
    for (auto& w : workers_) {
      if (w->thread.joinable()) w->thread.detach();
      (void)w.release();
    }
    return;
  }
  {
    std::lock_guard lock(m_);
    quit_ = true;
  }
  for (auto& w : workers_) w->cv.notify_all();
  for (auto& w : workers_)
    if (w->thread.joinable()) w->thread.join();
}

bool WorkerPool::startLocked(Worker& w) {
  if (w.started) return true;
  try {
    // The new thread blocks on m_ in loop until the caller's lock goes, so it first sees the
    // worker with started and any job set.
    w.thread = std::thread([this, &w] { loop(w); });
  } catch (const std::system_error&) {
    return false;
  }
  w.started = true;
  return true;
}

bool WorkerPool::run(int k, std::function<void()> job) {
  if (forked()) return false;
  Worker& w = *workers_.at(static_cast<std::size_t>(k));
  {
    std::lock_guard lock(m_);
    if (w.busy || !startLocked(w)) return false;
    w.job = std::move(job);
    w.busy = true;
    w.idle = false;
  }
  w.cv.notify_all();
  return true;
}

bool WorkerPool::wait(int k) {
  Worker& w = *workers_.at(static_cast<std::size_t>(k));
  // Alone in a forked child: the flag cannot change, and the lock may never come free.
  if (forked()) return !w.busy;
  std::unique_lock lock(m_);
  w.cv.wait(lock, [&] { return !w.busy; });
  return true;
}

bool WorkerPool::start() {
  if (forked()) return false;
  std::lock_guard lock(m_);
  bool any = false;
  // startLocked comes first in the ||, so that one success does not stop the rest from being
  // started.
  for (auto& w : workers_) any = startLocked(*w) || any;
  return any;
}

bool WorkerPool::post(int rank, std::function<void()> job) noexcept {
  if (forked()) return false;
  Worker* wake = nullptr;
  {
    std::lock_guard lock(m_);
    if (std::none_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->started; }))
      return false;
    try {
      queue_.push_back(Queued{rank, posted_++, std::move(job)});
    } catch (...) {
      return false;
    }
    for (auto& w : workers_)
      if (w->started && w->idle) {
        w->idle = false;  // woken for this job: the next post wakes another
        wake = w.get();
        break;
      }
  }
  if (wake != nullptr) wake->cv.notify_all();
  return true;
}

std::vector<WorkerPool::Queued>::iterator WorkerPool::next() {
  // With rank/order pairs 1/3, 0/5 and 0/4, the job 0/4 is chosen: rank decides, then the older
  // post.
  return std::min_element(queue_.begin(), queue_.end(), [](const Queued& a, const Queued& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
  });
}

bool WorkerPool::runQueued(int rank) {
  if (forked()) return false;
  std::function<void()> job;
  {
    std::lock_guard lock(m_);
    if (queue_.empty()) return false;
    const auto first = next();
    if (first->rank > rank) return false;
    job = std::move(first->job);
    queue_.erase(first);
  }
  job();
  return true;
}

void WorkerPool::loop(Worker& w) {
  std::unique_lock lock(m_);
  for (;;) {
    if (w.job) {
      std::function<void()> job = std::move(w.job);
      w.job = nullptr;
      lock.unlock();
      job();
      lock.lock();
      w.busy = false;
      w.cv.notify_all();
      continue;
    }
    if (!queue_.empty()) {
      const auto first = next();
      std::function<void()> job = std::move(first->job);
      queue_.erase(first);
      lock.unlock();
      job();
      job = nullptr;  // what it holds goes before the lock is taken
      lock.lock();
      continue;
    }
    // Checked only with no own job and an empty queue, so quitting drains the queue first.
    if (quit_) return;
    w.idle = true;
    // No predicate is needed: after any wake, spurious or not, the loop looks at job, queue and
    // quit_ again.
    w.cv.wait(lock);
    w.idle = false;
  }
}

}  // namespace vorel::chart
