#pragma once
// A few threads kept for the control's lifetime, so that a redraw hands work to other cores
// without starting a thread: each runs its own job (run) or else the next of a shared queue
// (post), so that the parts of one long build spread over whichever workers are free.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorel::chart {

class WorkerPool {
 public:
  explicit WorkerPool(int workers);
  // Runs what is queued and waits for the jobs that run, then ends the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()); }
  // Hands `job` to worker k, started on first use; false (the job not taken) where the worker is
  // still busy, no thread can be started, or the process is a child forked since. The job must
  // not throw. A worker runs its own job before queued ones.
  bool run(int k, std::function<void()> job);
  // Returns once worker k has no job: true where its last job ran to its end, false in a child
  // forked meanwhile, where the worker is the parent's and what its job wrote may be half done.
  bool wait(int k);

  // Starts the workers not yet started; from the pool's owner only. Whether any runs.
  bool start();
  // Queues `job` for the first free worker, lower ranks first, in order within a rank; from the
  // owner or from a job. False (not queued) where no worker was started, the process is a child
  // forked since, or memory runs out. The job must not throw; the caller learns of its end itself.
  bool post(int rank, std::function<void()> job) noexcept;
  // Runs the next queued job on the caller where its rank is `rank` or lower: whether it ran one.
  // A caller waiting for such jobs works on them rather than waiting for a worker to wake.
  bool runQueued(int rank);
  // Whether this process is a child forked since the pool was made: none of its workers is here.
  bool forked() const;

 private:
  struct Worker {
    std::condition_variable cv;
    std::function<void()> job;
    bool busy = false, idle = false, started = false;
    std::thread thread;
  };
  struct Queued {
    int rank;
    std::uint64_t order;
    std::function<void()> job;
  };
  bool startLocked(Worker& w);
  // The queued job to run next, lowest rank first; queue_ must not be empty.
  std::vector<Queued>::iterator next();
  void loop(Worker& w);
  // One lock for the workers' states and the queue: each job takes it twice, so it is never held
  // for long.
  std::mutex m_;
  std::vector<std::unique_ptr<Worker>> workers_;  // made with the pool, their threads on first use
  std::vector<Queued> queue_;
  std::uint64_t posted_ = 0;
  bool quit_ = false;
  const unsigned forks_;  // fork() calls seen when the pool was made
};

}  // namespace vorel::chart
