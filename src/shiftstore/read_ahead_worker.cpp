#include "shiftstore/read_ahead_worker.h"

#include <algorithm>
#include <climits>

#include "platform/forks.h"
#include "shiftstore/packed_replies.h"
#include "shiftstore/reader_connection.h"
#include "shiftstore/row_block.h"
#include "shiftstore/sqlite_util.h"

namespace vorel {
namespace {

// Replies kept read ahead of the requests (enough to ride out a slow step of the caller), and
// how many one transaction reads.
constexpr std::size_t kWindow = 10;
constexpr std::size_t kRun = 3;
// Threads that decode side by side. They borrow the reader's connection, taking turns with it for
// the records of a run: a connection of their own would cost a page cache and a schema, more
// memory than a reload of a shift holds.
constexpr std::size_t kThreads = 2;
// The records of a run as the recorder writes them (64 rows of about 2 KB each), with room to
// spare: the copies are made here, in the reader's malloc arena, where the threads' own would each
// keep pages of their own.
constexpr std::size_t kRecordRoom = 64 * 1024;

// The item after `item`, or false where its rows would pass the last row of a sheet.
bool advance(ParsedItem& item) {
  const std::int32_t rows = static_cast<std::int32_t>(item.rows());
  if (item.lastRow > INT32_MAX - rows) return false;
  item.firstRow += rows;
  item.lastRow += rows;
  return true;
}

}  // namespace

// Statements of the lent connection, finalized under its mutex.
struct ReadAheadWorker::Connection {
  sqlite::Statement begin, end, version, range;
};

ReadAheadWorker::ReadAheadWorker(LentConnection lent) : lent_(lent) {
  forks_ = forkCount();
  // Room for every reply it can hold, so that handing one back never allocates.
  blanks_.reserve(kWindow);
  stale_.reserve(kWindow);
  auto c = std::make_unique<Connection>();
  c->begin = sqlite::Statement(lent_.db, "BEGIN");
  c->end = sqlite::Statement(lent_.db, "COMMIT");
  c->version = sqlite::Statement(lent_.db, "PRAGMA user_version");
  c->range = sqlite::Statement(lent_.db, replies::kBlockRangeQuery);
  connection_ = std::move(c);
  records_.resize(kThreads);
  for (Records& r : records_) {
    r.bytes.reserve(kRecordRoom);
    r.records.reserve(kRecordRoom / 1024);
  }
  try {
    for (std::size_t n = 0; n < kThreads; ++n) threads_.emplace_back([this, n] { run(records_[n]); });
  } catch (...) {
    // The caller holds the connection: the statements go with the members, without its mutex.
    stopAll();
    throw;
  }
}

ReadAheadWorker::~ReadAheadWorker() {
  stopAll();
  if (!forkedSince()) {
    std::lock_guard hold(*lent_.mutex);
    connection_.reset();
  } else if (lent_.mutex->try_lock()) {
    connection_.reset();
    lent_.mutex->unlock();
  } else {
    // A thread was stepping them at the fork: their state is its own.
    (void)connection_.release();
  }
}

bool ReadAheadWorker::forkedSince() const {
  return forkCount() != forks_;
}

void ReadAheadWorker::stopAll() {
  if (forkedSince()) {
    for (auto& t : threads_) t.detach();
    threads_.clear();
    (void)sync_.release();
    return;
  }
  {
    std::lock_guard lock(sync_->mutex);
    stop_ = true;
  }
  lent_.breakOff->store(true);
  sync_->work.notify_all();
  for (auto& t : threads_) t.join();
  threads_.clear();
  lent_.breakOff->store(false);
}

bool ReadAheadWorker::continues(const ParsedItem& next) const {
  if (!pipeline_.empty()) return pipeline_.front().item == next;
  return planned_ && next_ == next;
}

void ReadAheadWorker::restart() {
  planned_ = false;
  for (auto& e : pipeline_) {
    if (e.reading)
      stale_.push_back(std::move(e));
    else
      blanks_.push_back(std::move(e.cells));
  }
  pipeline_.clear();
}

// Half the window free is worth a wake-up; a first run after a new plan at once.
bool ReadAheadWorker::workWaiting() const {
  return planned_ && !blanks_.empty() && (blanks_.size() >= kWindow / 2 || pipeline_.empty());
}

ReadAheadWorker::Reply ReadAheadWorker::take(const ParsedItem& item,
                                             std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(sync_->mutex);
  // The one being read is waited for: reading it twice costs more than the rest of its run.
  const auto due = [&] {
    return pipeline_.empty() || !(pipeline_.front().item == item) || !pipeline_.front().reading;
  };
  sync_->done.wait_until(lock, until, due);
  if (pipeline_.empty() || !(pipeline_.front().item == item) || pipeline_.front().reading) return {};
  Entry e = std::move(pipeline_.front());
  pipeline_.pop_front();
  if (!e.ok) {
    blanks_.push_back(std::move(e.cells));
    return {};
  }
  return {std::move(e.cells), e.basis};
}

void ReadAheadWorker::follow(const ParsedItem& item, std::int64_t basis, int layout,
                             const std::function<std::shared_ptr<CellArray>()>& blank) {
  bool wake = false;
  {
    std::lock_guard lock(sync_->mutex);
    if (broken_) return;
    ParsedItem next = item;
    const bool more = advance(next);
    if (!more || layout != layout_ || !continues(next)) {
      restart();
      planned_ = more;
      next_ = next;
      layout_ = layout;
    }
    // Runs begun from now on take the newest basis; those begun before keep theirs, which is still
    // good where nothing was committed since.
    basis_ = basis;
    // Short of memory, it reads ahead less.
    try {
      for (std::size_t n = pipeline_.size() + stale_.size() + blanks_.size(); n < kWindow; ++n)
        blanks_.push_back(blank());
    } catch (...) {
    }
    wake = idle_ > 0 && workWaiting();
  }
  if (wake) sync_->work.notify_one();
}

std::size_t ReadAheadWorker::ready() {
  std::lock_guard lock(sync_->mutex);
  return static_cast<std::size_t>(
      std::count_if(pipeline_.begin(), pipeline_.end(), [](const Entry& e) { return !e.reading && e.ok; }));
}

void ReadAheadWorker::run(Records& records) {
  std::unique_lock lock(sync_->mutex);
  std::vector<std::pair<ParsedItem, CellArray*>> targets;
  std::vector<char> ok;
  try {
    targets.reserve(kRun);
    ok.reserve(kRun);
    // Once woken, a thread reads on while there is room for a run: the reader wakes it seldom.
    bool going = false;
    for (;;) {
      if (!going || stop_ || !planned_ || blanks_.size() < kRun) {
        ++idle_;
        sync_->work.wait(lock, [&] { return stop_ || workWaiting(); });
        --idle_;
      }
      if (stop_) return;
      going = true;
      targets.clear();
      const std::uint64_t run = ++runs_;
      const int layout = layout_;
      while (planned_ && targets.size() < kRun && !blanks_.empty()) {
        pipeline_.push_back({next_, std::move(blanks_.back()), basis_, run});
        blanks_.pop_back();
        targets.emplace_back(next_, pipeline_.back().cells.get());
        planned_ = advance(next_);
      }
      // Another thread may take the next run meanwhile.
      if (idle_ > 0 && planned_ && blanks_.size() >= kRun) sync_->work.notify_one();
      lock.unlock();
      ok.assign(targets.size(), 0);
      const bool more = readRun(targets, layout, ok, records);
      lock.lock();
      std::size_t k = 0;
      for (auto& e : pipeline_)
        if (e.run == run) {
          e.reading = false;
          e.ok = ok[k++] != 0;
        }
      if (k == 0) {
        // Read for a plan given up meanwhile.
        for (auto it = stale_.begin(); it != stale_.end();) {
          if (it->run != run) {
            ++it;
            continue;
          }
          blanks_.push_back(std::move(it->cells));
          it = stale_.erase(it);
        }
      } else if (!more) {
        // A failed run or the end of the sheet's records: the requests after it read for
        // themselves, and the reader's next block request plans anew.
        planned_ = false;
      }
      sync_->done.notify_all();
    }
  } catch (...) {
    // Out of memory on the way: what was read is dropped, and the reader reads for itself from now on.
    if (!lock.owns_lock()) lock.lock();
    broken_ = true;
    restart();
    sync_->done.notify_all();
  }
}

// The records of a run, fetched in one transaction: copied out, so that another thread may use
// the connection while these are decoded.
bool ReadAheadWorker::fetch(const ParsedItem& first, const ParsedItem& last, int layout, Records& out) {
  std::lock_guard hold(*lent_.mutex);
  Connection& c = *connection_;
  out.bytes.clear();
  out.records.clear();
  out.found = false;
  bool good = true;
  // A lock held by a writer drops the run at once: the reader's own read then waits as it always did.
  sqlite3_busy_timeout(lent_.db, 0);
  *lent_.deadline = std::chrono::steady_clock::now() + shiftStoreReadLimit();
  try {
    if (sqlite3_step(c.begin.get()) != SQLITE_DONE) good = false;
    sqlite3_reset(c.begin.get());
    if (good) {
      sqlite::Use version(c.version);
      good = sqlite3_step(*version) == SQLITE_ROW && sqlite3_column_int(*version, 0) == layout;
    }
    if (good) {
      sqlite::Use use(c.range);
      sqlite3_stmt* s = *use;
      sqlite3_bind_text(s, 1, first.network.data(), static_cast<int>(first.network.size()), SQLITE_STATIC);
      sqlite3_bind_int(s, 2, first.number);
      sqlite3_bind_text(s, 3, &first.sheet, 1, SQLITE_STATIC);
      sqlite3_bind_int64(s, 4, rowblock::blockOf(first.firstRow));
      sqlite3_bind_int64(s, 5, rowblock::blockOf(last.lastRow));
      for (;;) {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
          good = false;
          break;
        }
        out.found = true;
        if (sqlite3_column_type(s, 1) != SQLITE_INTEGER) continue;
        const std::int64_t block = sqlite3_column_int64(s, 1);
        if (block < 0 || block > rowblock::blockOf(INT32_MAX)) {
          good = false;
          break;
        }
        const std::string_view bytes = replies::blobOf(s, 2);
        out.records.push_back({block, out.bytes.size(), bytes.size()});
        out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
      }
    }
  } catch (...) {
    good = false;
  }
  {
    sqlite::Use commit(c.end);
    sqlite3_step(*commit);
  }
  sqlite3_busy_timeout(lent_.db, sqlite::kBusyTimeoutMs);
  return good;
}

bool ReadAheadWorker::readRun(const std::vector<std::pair<ParsedItem, CellArray*>>& targets, int layout,
                              std::vector<char>& ok, Records& fetched) {
  if (targets.empty()) return false;
  const ParsedItem& first = targets.front().first;
  const std::int32_t rows = static_cast<std::int32_t>(first.rows());
  const int count = static_cast<int>(targets.size());
  std::vector<char> damaged(targets.size(), 0);
  int reached = -1;  // the last target a record reached: those after it are past the sheet's rows
  try {
    if (!fetch(first, targets.back().first, layout, fetched) || !fetched.found) return false;
    for (const auto& [item, cells] : targets)
      if (!cells->clearPacked()) return false;
    for (const Record& r : fetched.records) {
      const std::int64_t block = r.block;
      const std::string_view bytes(fetched.bytes.data() + r.offset, r.length);
      const auto [k0, k1] = replies::repliesReached(block, first.firstRow, rows, count - 1);
      reached = std::max(reached, k1);
      const auto& [range, cells] = targets[static_cast<std::size_t>(k0)];
      const auto& [nextRange, nextCells] = targets[static_cast<std::size_t>(k1)];
      const rowblock::Damage damage =
          replies::decodeRecord(bytes, block, range, *cells, k1 == k0 ? nullptr : &nextRange, nextCells);
      // Its requests read the record themselves and report the damage as they always do.
      if (damage) std::fill(damaged.begin() + k0, damaged.begin() + k1 + 1, 1);
    }
  } catch (...) {
    return false;
  }
  for (int k = 0; k <= reached; ++k)
    ok[static_cast<std::size_t>(k)] = damaged[static_cast<std::size_t>(k)] == 0;
  return reached == count - 1;
}

}  // namespace vorel
