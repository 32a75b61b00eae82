#include "chart/worker_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vorel::chart {
namespace {

// Runs `child` in a forked child and answers its exit status, or -1 where it did not end within
// ten seconds (it is killed then).
int inForkedChild(const std::function<bool()>& child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child() ? 0 : 1);
  if (pid < 0) return -2;
  int status = 0;
  for (int waited = 0; waited < 10000; ++waited) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(WorkerPool, RunsJobsAndRefusesABusyWorker) {
  WorkerPool pool(2);
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  ASSERT_TRUE(pool.run(0, [&] {
    while (!release) std::this_thread::yield();
    ++ran;
  }));
  EXPECT_FALSE(pool.run(0, [&] { ++ran; }));
  ASSERT_TRUE(pool.run(1, [&] { ++ran; }));
  EXPECT_TRUE(pool.wait(1));
  release = true;
  EXPECT_TRUE(pool.wait(0));
  EXPECT_EQ(ran, 2);
}

// Queued jobs go to whichever worker is free, lowest rank first and in order within a rank, after
// a worker's own job; a caller may take one of a rank it waits for; the pool runs what is queued
// before it ends; nothing is queued before a worker was started.
TEST(WorkerPool, RunsQueuedJobsLowestRankFirst) {
  std::mutex m;
  std::string order;
  auto note = [&](char c) {
    std::lock_guard lock(m);
    order += c;
  };
  {
    WorkerPool pool(1);
    EXPECT_FALSE(pool.post(1, [] {}));
    std::atomic<bool> release{false};
    ASSERT_TRUE(pool.run(0, [&] {
      while (!release) std::this_thread::yield();
      note('o');
    }));
    ASSERT_TRUE(pool.post(3, [&] { note('c'); }));
    ASSERT_TRUE(pool.post(1, [&] { note('a'); }));
    ASSERT_TRUE(pool.post(2, [&] { note('b'); }));
    ASSERT_TRUE(pool.post(1, [&] { note('A'); }));
    EXPECT_FALSE(pool.runQueued(0));  // none of rank 0 or lower
    EXPECT_TRUE(pool.runQueued(1));   // the first of rank 1, here
    note('|');
    release = true;
    EXPECT_TRUE(pool.wait(0));
  }
  EXPECT_EQ(order, "a|oAbc");
}

// A child of a fork has none of the pool's threads: it is refused work, is never left waiting, and
// ends without joining them, whether a job was running at the fork or not.
TEST(WorkerPool, AForkedChildNeitherUsesNorWaitsForTheParentsThreads) {
  auto pool = std::make_unique<WorkerPool>(2);
  ASSERT_TRUE(pool->run(0, [] {}));
  ASSERT_TRUE(pool->wait(0));
  std::atomic<bool> release{false};
  ASSERT_TRUE(pool->run(1, [&] {
    while (!release) std::this_thread::yield();
  }));
  EXPECT_EQ(inForkedChild([&] {
              const bool refused = !pool->run(0, [] {}) && !pool->post(0, [] {}) && !pool->runQueued(9);
              const bool idleDone = pool->wait(0);
              const bool busyCut = !pool->wait(1);
              pool.reset();
              return refused && idleDone && busyCut;
            }),
            0);
  release = true;
  EXPECT_TRUE(pool->wait(1));
  EXPECT_TRUE(pool->run(0, [] {}));
  EXPECT_TRUE(pool->wait(0));
}

}  // namespace
}  // namespace vorel::chart
