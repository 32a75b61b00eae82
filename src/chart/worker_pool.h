#pragma once
// A few threads kept for the control's lifetime, each running one job at a time, so that a
// redraw hands work to other cores without starting a thread.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorel::chart {

class WorkerPool {
 public:
  explicit WorkerPool(int workers);
  // Waits for the jobs that run, then ends the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()); }
  // Hands `job` to worker k, started on first use; false (the job not taken) where the worker is
  // still busy, no thread can be started, or the process is a child forked since. The job must
  // not throw.
  bool run(int k, std::function<void()> job);
  // Returns once worker k has no job: true where its last job ran to its end, false in a child
  // forked meanwhile, where the worker is the parent's and what its job wrote may be half done.
  bool wait(int k);

 private:
  struct Worker {
    std::mutex m;
    std::condition_variable cv;
    std::function<void()> job;
    bool busy = false, quit = false;
    std::thread thread;
  };
  static void loop(Worker& w);
  bool forked() const;
  std::vector<std::unique_ptr<Worker>> workers_;
  const unsigned forks_;  // fork() calls seen when the pool was made
};

}  // namespace vorel::chart
