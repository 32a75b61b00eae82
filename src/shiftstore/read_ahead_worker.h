#pragma once
#include <sqlite3.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/variant.h"
#include "shiftstore/item_grammar.h"

namespace vorel {

// The reader's connection as its threads borrow it: whoever holds `mutex` may use `db`, sets
// `deadline` for its read, and is broken off by the progress handler once `breakOff` is set.
struct LentConnection {
  sqlite3* db = nullptr;
  std::mutex* mutex = nullptr;
  std::chrono::steady_clock::time_point* deadline = nullptr;
  std::atomic<bool>* breakOff = nullptr;
};

// Reads the blocks of data rows that follow a reader's last block request of a layout-2 store, on
// threads that borrow the reader's connection for the records of a run and decode them outside
// its lock, while the reader's caller works through the replies it already has.
//
// A reply read here is only handed out when it is what the reader's own read at the request would
// answer. The reader reads data_version on a second connection of its own (the basis), and only
// then lets the worker begin a transaction on the lent one. At the request, the reader reads
// data_version on the second connection again, in a new read transaction: when it equals the
// basis, no other connection committed between the two, and the worker's snapshot, taken between
// them, is the store as it is at the request. Neither connection ever writes, and the second one
// is refused unless it opened the reader's file (device and inode, looked at after opening), so
// its data_version counts the commits to the file the lent connection reads. A run whose layout is
// not the reader's is dropped.
//
// Replies pass between the threads only under the mutex, and the worker never copies or releases
// one: every change of their use counts happens on the reader's thread, which can therefore tell
// a reply no caller holds any more and build it again.
class ReadAheadWorker {
 public:
  struct Reply {
    std::shared_ptr<CellArray> cells;
    std::int64_t basis = -1;
  };

  // Prepares its statements on the lent connection, which the caller holds, and starts the
  // threads. Raises the statements' error, or std::system_error when no thread can be started.
  explicit ReadAheadWorker(LentConnection lent);
  // Stops the thread, breaking off a read in progress, and joins it.
  ~ReadAheadWorker();
  ReadAheadWorker(const ReadAheadWorker&) = delete;
  ReadAheadWorker& operator=(const ReadAheadWorker&) = delete;

  // The reply read ahead for the item, waiting for it while it is being read, but not past
  // `until`; empty where there is none (not the next one, dropped, not read yet).
  Reply take(const ParsedItem& item, std::chrono::steady_clock::time_point until);
  // The reader answered `item` at data_version `basis` under user_version `layout`: read on after
  // it. `blank` makes a reply of the item's size that nobody else holds.
  void follow(const ParsedItem& item, std::int64_t basis, int layout,
              const std::function<std::shared_ptr<CellArray>()>& blank);
  // False once a thread ran short of memory, and in a child made by fork().
  bool usable() const { return !broken_.load(std::memory_order_relaxed) && !forkedSince(); }
  // The replies read and good to hand out now.
  std::size_t ready();
  // In a child made by fork() its threads do not exist: it is then neither used nor joined, and
  // the lent connection's mutex may be held by one of them.
  bool forkedSince() const;

 private:
  struct Entry {
    ParsedItem item;
    std::shared_ptr<CellArray> cells;
    std::int64_t basis = -1;
    std::uint64_t run = 0;  // the run that reads it
    bool reading = true;
    bool ok = false;
  };
  struct Connection;
  struct Record {
    std::int64_t block;
    std::size_t offset, length;
  };
  struct Records {
    std::vector<char> bytes;
    std::vector<Record> records;
    bool found = false;  // the workbook exists
  };
  void run(Records& records);
  // The records from `first`'s block to `last`'s in one transaction under the lent mutex; false
  // where the read failed or the layout is not `layout`.
  bool fetch(const ParsedItem& first, const ParsedItem& last, int layout, Records& out);
  // Reads the targets, through raw pointers taken under the lock, which stay valid as the entries
  // keep their owners. Never throws; false where the plan should end.
  bool readRun(const std::vector<std::pair<ParsedItem, CellArray*>>& targets, int layout,
               std::vector<char>& ok, Records& fetched);
  bool continues(const ParsedItem& next) const;
  void restart();
  void stopAll();
  bool workWaiting() const;

  unsigned forks_ = 0;  // fork() calls seen when it was made
  std::atomic<bool> broken_{false};

  struct Sync {
    std::mutex mutex;
    std::condition_variable work;  // the threads wait for room and a plan
    std::condition_variable done;  // the reader waits for the run of its reply to end
  };
  // Apart, so that a forked child can leave it as it is: its waiters do not exist there.
  std::unique_ptr<Sync> sync_ = std::make_unique<Sync>();
  bool stop_ = false;
  int idle_ = 0;          // threads waiting on work
  bool planned_ = false;  // next_ is to be read
  ParsedItem next_;
  std::int64_t basis_ = -1;
  int layout_ = -1;
  std::uint64_t runs_ = 0;
  std::deque<Entry> pipeline_;  // in the order the requests are expected, being read or read
  std::vector<Entry> stale_;    // still being read for a plan given up
  std::vector<std::shared_ptr<CellArray>> blanks_;

  const LentConnection lent_;
  std::unique_ptr<Connection> connection_;  // its statements on the lent connection

  std::vector<Records> records_;  // one for each thread
  std::vector<std::thread> threads_;
};

}  // namespace vorel
