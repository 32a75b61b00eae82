#include "shiftstore/reader_connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <filesystem>

#include "shiftstore/packed_replies.h"
#include "shiftstore/row_block.h"
#include "shiftstore/store_schema.h"

namespace vorel {
namespace {

std::atomic<std::int64_t> readLimitMs{10000};
std::atomic<bool> readAheadThread{true};
// The most text room a reply reserves before its first text: the rest grows as texts come.
constexpr std::size_t kReservedTexts = 64 * 1024;

// A file: URI for the path, so that query parameters can follow it.
std::string fileUri(const std::string& path, const char* parameters) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri + "?" + parameters;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::int64_t fileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

bool folderWritable(const std::string& file) {
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (folder.empty()) folder = ".";
  return ::access(folder.c_str(), W_OK) == 0;
}

// Reads the first page, which opens the write-ahead log of a WAL store.
int touch(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(s) == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(db);
  sqlite3_finalize(s);
  return rc;
}

[[noreturn]] void cannotOpen(const std::string& file, const std::string& why) {
  sqlite::fail(err::kCannotCreateComponent, "cannot open " + file + ": " + why);
}

sqlite3* openUri(const std::string& file, const std::string& uri, int cacheKiB, int& rc) {
  sqlite3* db = nullptr;
  rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                       nullptr);
  if (rc != SQLITE_OK) {
    const std::string why = sqlite::message(db);
    sqlite3_close(db);
    cannotOpen(file, why);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, sqlite::kBusyTimeoutMs);
  // Before the first page: the cache sizes its first allocation by the setting it meets then.
  if (cacheKiB > 0)
    sqlite3_exec(db, ("PRAGMA cache_size = -" + std::to_string(cacheKiB)).c_str(), nullptr, nullptr, nullptr);
  rc = touch(db);
  return db;
}

}  // namespace

void setShiftStoreReadLimit(std::chrono::milliseconds limit) {
  readLimitMs = limit.count();
}

void setShiftStoreReadAheadThread(bool on) {
  readAheadThread = on;
}

std::chrono::milliseconds shiftStoreReadLimit() {
  return std::chrono::milliseconds(readLimitMs.load());
}

// A write cut short in rollback-journal mode (a migration's rewrite into new pages) leaves a hot
// journal that only a connection able to write may roll back; the file itself is half written
// until then. Rolling it back restores the last commit, which is what every reader must see.
bool rollBackHotJournal(const std::string& file) {
  sqlite3* db = nullptr;
  bool done = false;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, sqlite::kBusyTimeoutMs);
    done = touch(db) == SQLITE_OK;
  }
  sqlite3_close(db);
  return done;
}

sqlite3* openReadOnly(const std::string& file, int cacheKiB) {
  int rc = SQLITE_OK;
  sqlite3* db = openUri(file, fileUri(file, "mode=ro"), cacheKiB, rc);
  if (rc == SQLITE_OK) return db;
  if (rc == SQLITE_READONLY_ROLLBACK) {
    sqlite3_close(db);
    if (!rollBackHotJournal(file))
      cannotOpen(file, "a write to it was cut short and must be rolled back from " + file +
                           "-journal first, which needs write access to the store and its folder");
    db = openUri(file, fileUri(file, "mode=ro"), cacheKiB, rc);
    if (rc == SQLITE_OK) return db;
  }
  const std::string why = sqlite::message(db);
  sqlite3_close(db);
  // A WAL store needs a -shm file beside it, which a read-only folder (a mounted or copied store)
  // cannot take. Without a log to apply, the file alone is the store and nobody can change it.
  const std::string wal = file + "-wal";
  if (folderWritable(file) || exists(file + "-shm")) cannotOpen(file, why);
  if (fileSize(file + "-journal") > 0)
    cannotOpen(file, "its folder is read-only, and a write to it was cut short: " + file +
                         "-journal must be rolled back first, in a writable folder");
  if (fileSize(wal) > 0)
    cannotOpen(file, "its folder is read-only, and its write-ahead log " + wal +
                         " cannot be read without a -shm file beside it; copy the store with its -wal file "
                         "to a writable folder");
  db = openUri(file, fileUri(file, "mode=ro&immutable=1"), cacheKiB, rc);
  if (rc == SQLITE_OK) return db;
  const std::string second = sqlite::message(db);
  sqlite3_close(db);
  cannotOpen(file, second);
}

class ReaderConnection::ReadTransaction {
 public:
  explicit ReadTransaction(ReaderConnection& c) : c_(c), hold_(c.hold()) {
    c_.deadline_ = std::chrono::steady_clock::now() + shiftStoreReadLimit();
    sqlite::Use begin(c_.begin_);
    if (sqlite3_step(*begin) != SQLITE_DONE) c_.failRead(sqlite::message(c_.db_));
    // The layout is read in the same snapshot as the cells: a migration is seen whole or not at all.
    sqlite::Use version(c_.version_);
    if (sqlite3_step(*version) != SQLITE_ROW) {
      const std::string why = sqlite::message(c_.db_);
      end();
      c_.failRead(why);
    }
    const int layout = sqlite3_column_int(*version, 0);
    if (layout != c_.layout_) {
      try {
        c_.useLayout(layout);
      } catch (...) {
        end();
        throw;
      }
    }
  }
  ~ReadTransaction() { end(); }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  void end() {
    if (done_) return;
    done_ = true;
    sqlite3_reset(c_.version_.get());
    sqlite::Use commit(c_.end_);
    sqlite3_step(*commit);
  }
  ReaderConnection& c_;
  std::unique_lock<std::mutex> hold_;
  bool done_ = false;
};

std::unique_lock<std::mutex> ReaderConnection::hold() {
  if (worker_ && worker_->forkedSince()) return {};
  return std::unique_lock(use_);
}

ReaderConnection::ReaderConnection(const std::string& file, dev_t device, ino_t inode)
    : file_(file), device_(device), inode_(inode) {
  db_ = openReadOnly(file);
  // Range reads walk the primary key once: a small page cache serves them as well as the default.
  sqlite3_exec(db_, "PRAGMA cache_size = -512", nullptr, nullptr, nullptr);
  sqlite3_progress_handler(
      db_, 4096,
      [](void* self) -> int {
        const auto& c = *static_cast<ReaderConnection*>(self);
        return c.breakOff_.load(std::memory_order_relaxed) || std::chrono::steady_clock::now() > c.deadline_;
      },
      this);
  try {
    begin_ = sqlite::Statement(db_, "BEGIN");
    end_ = sqlite::Statement(db_, "COMMIT");
    version_ = sqlite::Statement(db_, "PRAGMA user_version");
    dataVersion_ = sqlite::Statement(db_, "PRAGMA data_version");
    // The schema alone tells a foreign or damaged file; damage below it is met by the read that
    // reaches it, so that opening costs no more than reading the schema.
    deadline_ = std::chrono::steady_clock::now() + shiftStoreReadLimit();
    useLayout(schema::markedLayout(db_));
  } catch (const RuntimeError& e) {
    closeStatements();
    sqlite3_close(db_);
    sqlite::fail(err::kCannotCreateComponent,
                 "cannot use " + file + ": " + e.description().substr(sizeof("shift store: ") - 1));
  }
}

ReaderConnection::~ReaderConnection() {
  worker_.reset();
  closeVersionCheck();
  closeStatements();
  sqlite3_close(db_);
}

void ReaderConnection::closeStatements() {
  for (auto* s : {&begin_, &end_, &version_, &dataVersion_, &range_, &books_, &sheet_})
    *s = sqlite::Statement();
}

void ReaderConnection::failRead(const std::string& why) {
  const bool late = std::chrono::steady_clock::now() > deadline_;
  sqlite::fail(kStoreCallFailed,
               "cannot read " + file_ + ": " +
                   (late ? "the read took longer than " + std::to_string(readLimitMs.load()) + " ms" : why));
}

void ReaderConnection::useLayout(int layout) {
  if (auto why = schema::problem(db_, layout)) sqlite::fail(kStoreCallFailed, *why);
  books_ = sqlite::Statement(db_, "SELECT id, netz, nummer FROM mappe ORDER BY netz, nummer");
  if (schema::layoutOf(layout) == schema::kLayout2) {
    range_ = sqlite::Statement(db_, replies::kBlockRangeQuery);
    sheet_ = sqlite::Statement(db_,
                               "SELECT block, cells, typeof(block) FROM row_block"
                               " WHERE mappe = ?1 AND blatt = ?2 ORDER BY block");
  } else {
    range_ = sqlite::Statement(db_,
                               "SELECT m.id, z.zeile, z.spalte, z.wert FROM mappe AS m"
                               " LEFT JOIN zelle AS z ON z.mappe = m.id AND z.blatt = ?3"
                               " AND z.zeile BETWEEN ?4 AND ?5 AND z.spalte BETWEEN ?6 AND ?7"
                               " WHERE m.netz = ?1 AND m.nummer = ?2");
    sheet_ = sqlite::Statement(db_,
                               "SELECT zeile, spalte, wert, typeof(zeile), typeof(spalte) FROM zelle"
                               " WHERE mappe = ?1 AND blatt = ?2 ORDER BY zeile, spalte");
  }
  layout_ = layout;
}

namespace {

CellView viewOf(sqlite3_stmt* s, int column) {
  CellView v;
  switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
      v.kind = CellView::Kind::Integer;
      v.integer = sqlite3_column_int64(s, column);
      break;
    case SQLITE_FLOAT:
      v.kind = CellView::Kind::Real;
      v.real = sqlite3_column_double(s, column);
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      v.kind = CellView::Kind::Text;
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
      v.text = std::string_view(text != nullptr ? text : "",
                                static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
      break;
    }
    default:
      break;
  }
  return v;
}

using replies::blobOf;
using replies::InRange;
using replies::PackedReply;
using replies::putInteger;

}  // namespace

void ReaderConnection::failDamaged(sqlite3_stmt* s, int blockColumn, const std::string& why) {
  failRead("damaged record of block " + std::to_string(sqlite3_column_int64(s, blockColumn)) + ": " + why);
}

namespace {

// The same into a reply of variants, through its checked members.
struct VariantReply {
  CellArray& reply;
  const std::int32_t firstRow, firstColumn;
  void integer(std::int32_t row, std::int32_t column, std::int64_t v) {
    const std::int32_t x = column - firstColumn, y = row - firstRow;
    putInteger(
        v, [&](std::int32_t n) { reply.putInt32(x, y, n); }, [&](double d) { reply.putDouble(x, y, d); });
  }
  void real(std::int32_t row, std::int32_t column, double v) {
    reply.putDouble(column - firstColumn, row - firstRow, v);
  }
  void text(std::int32_t row, std::int32_t column, std::string_view v) {
    reply.putText(column - firstColumn, row - firstRow, v);
  }
};

// Hands each cell to a sink as a CellView.
struct ToSink {
  CellSink& sink;
  void operator()(std::int32_t row, std::int32_t column, const CellView& view) const {
    sink.cell(row, column, view);
  }
};

// Records between two looks at the clock: decoding one takes about a microsecond.
constexpr unsigned kRecordsPerClockCheck = 16;
// The rows of a block request, and how many blocks after it are read with it.
constexpr std::int32_t kAheadRows = 500;
constexpr int kAheadBlocks = 3;
// Replies kept for building again: those read ahead, the one the control holds, and room for a
// header and a few more.
constexpr std::size_t kKeptReplies = 12;

}  // namespace

template <class Visitor>
[[gnu::always_inline]] inline bool ReaderConnection::readCells(const ParsedItem& item, Visitor& visitor) {
  ReadTransaction transaction(*this);
  return readCellsIn(item, visitor);
}

namespace {

void bindSheet(sqlite3_stmt* s, const ParsedItem& item) {
  sqlite3_bind_text(s, 1, item.network.data(), static_cast<int>(item.network.size()), SQLITE_STATIC);
  sqlite3_bind_int(s, 2, item.number);
  sqlite3_bind_text(s, 3, &item.sheet, 1, SQLITE_STATIC);
}

}  // namespace

template <class OnRow>
[[gnu::always_inline]] inline bool ReaderConnection::stepRange(sqlite3_stmt* s, OnRow onRow) {
  bool found = false;
  for (;;) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) failRead(sqlite::message(db_));
    found = true;
    if (sqlite3_column_type(s, 1) != SQLITE_INTEGER) continue;  // the workbook without cells in range
    onRow();
  }
  return found;
}

template <class OnBlock>
[[gnu::always_inline]] inline bool ReaderConnection::readBlockRecords(const ParsedItem& item,
                                                                      std::int32_t lastRow, OnBlock onBlock) {
  sqlite::Use use(range_);
  sqlite3_stmt* s = *use;
  bindSheet(s, item);
  sqlite3_bind_int64(s, 4, rowblock::blockOf(item.firstRow));
  sqlite3_bind_int64(s, 5, rowblock::blockOf(lastRow));
  unsigned records = 0;
  return stepRange(s, [&] {
    if (++records % kRecordsPerClockCheck == 0 && std::chrono::steady_clock::now() > deadline_) failRead("");
    const std::int64_t block = sqlite3_column_int64(s, 1);
    if (block < 0 || block > rowblock::blockOf(INT32_MAX)) failDamaged(s, 1, "no block of a sheet");
    onBlock(s, block);
  });
}

// Inlined into each read, so that the visitor's state stays in registers through the loop.
template <class Visitor>
[[gnu::always_inline]] inline bool ReaderConnection::readCellsIn(const ParsedItem& item, Visitor& visitor) {
  InRange<Visitor> inRange(visitor, item);
  if (schema::layoutOf(layout_) == schema::kLayout2) {
    return readBlockRecords(item, item.lastRow, [&](sqlite3_stmt* s, std::int64_t block) {
      if (const rowblock::Damage damage = rowblock::decodeCells<true>(blobOf(s, 2), block, inRange))
        failDamaged(s, 1, rowblock::describe(damage));
    });
  }
  sqlite::Use use(range_);
  sqlite3_stmt* s = *use;
  bindSheet(s, item);
  sqlite3_bind_int(s, 4, item.firstRow);
  sqlite3_bind_int(s, 5, item.lastRow);
  sqlite3_bind_int(s, 6, item.firstColumn);
  sqlite3_bind_int(s, 7, item.lastColumn);
  return stepRange(s, [&] {
    if (sqlite3_column_type(s, 2) != SQLITE_INTEGER) return;  // a position that names no cell
    const sqlite3_int64 row = sqlite3_column_int64(s, 1), column = sqlite3_column_int64(s, 2);
    if (!inRange.inside(row, column)) return;
    inRange.cell(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column), viewOf(s, 3));
  });
}

bool ReaderConnection::readRange(const ParsedItem& item, CellSink& sink) {
  ToSink toSink{sink};
  rowblock::CellViews<ToSink> views{toSink};
  return readCells(item, views);
}

std::int64_t ReaderConnection::dataVersion() {
  sqlite::Use use(dataVersion_);
  if (sqlite3_step(*use) != SQLITE_ROW) failRead(sqlite::message(db_));
  return sqlite3_column_int64(*use, 0);
}

namespace {

// A request for one block of data rows, as the reload makes them.
bool isBlockRequest(const ParsedItem& item) {
  return item.sheet == 't' && item.firstColumn == 1 && item.lastColumn == 5 && item.rows() == kAheadRows;
}

void reserveReplyTexts(CellArray& reply) {
  reply.reserveTexts(std::min<std::size_t>(static_cast<std::size_t>(reply.rows()) * 8, kReservedTexts));
}

}  // namespace

bool ReaderConnection::readReply(const ParsedItem& item, CellArray& reply) {
  if (!reply.packed()) {
    ahead_ = {};
    VariantReply cells{reply, item.firstRow, item.firstColumn};
    return readCells(item, cells);
  }
  if (reply.columns() != item.columns() || reply.rows() != item.rows()) raiseError(err::kSubscriptOutOfRange);
  // A copy: a reply read ahead stays whole for the connection to build again.
  const std::shared_ptr<CellArray> packed = readReply(item);
  if (!packed) return false;
  reply = *packed;
  return true;
}

std::shared_ptr<CellArray> ReaderConnection::readReply(const ParsedItem& item) {
  ReadAheadWorker::Reply early = takeReadAhead(item);
  if (auto served = servedEarly(item, early)) return served;
  ReadTransaction transaction(*this);
  startWorker(item);
  if (workerFollows(item)) return answerFollowed(item, std::move(early));
  if (auto ahead = replyReadAhead(item)) return ahead;
  auto reply = newReply(static_cast<std::int32_t>(item.columns()), static_cast<std::int32_t>(item.rows()));
  if (!readPackedIn(item, *reply)) return nullptr;
  return reply;
}

std::shared_ptr<CellArray> ReaderConnection::newReply(std::int32_t columns, std::int32_t rows, bool* fresh) {
  for (auto& made : made_)
    // Held here alone: no caller and no read-ahead holds it, and every holder lives on this thread.
    if (made.use_count() == 1 && made->columns() == columns && made->rows() == rows && made->clearPacked())
      return made;
  auto reply = makePackedCellArray(columns, rows);
  if (fresh != nullptr) *fresh = true;
  if (made_.size() < kKeptReplies) {
    made_.push_back(reply);
  } else {
    // One no reader holds any more gives way.
    for (auto& made : made_)
      if (made.use_count() == 1) {
        made = reply;
        break;
      }
  }
  return reply;
}

std::shared_ptr<CellArray> ReaderConnection::blankForWorker() {
  bool fresh = false;
  auto reply = newReply(5, kAheadRows, &fresh);
  if (fresh) {
    // Its room for whole rows made here, on this thread, as a row written makes it: made on a
    // thread of the worker, it would lie in that thread's own malloc arena, beside the others'.
    {
      CellArray::PackedWriter cells(*reply);
      cells.sampleRow(0, "00:00:00", 0, 0, 0);
    }
    reply->clearPacked();
  }
  return reply;
}

ReadAheadWorker::Reply ReaderConnection::takeReadAhead(const ParsedItem& item) {
  if (!worker_ || !isBlockRequest(item) || !worker_->usable()) return {};
  // Bounded as a read of its own is: past that the request reads for itself.
  return worker_->take(item, std::chrono::steady_clock::now() + shiftStoreReadLimit());
}

void ReaderConnection::startWorker(const ParsedItem& item) {
  if (workerTried_ || schema::layoutOf(layout_) != schema::kLayout2 || !isBlockRequest(item)) return;
  workerTried_ = true;
  if (!readAheadThread) return;
  try {
    openVersionCheck();
    worker_ = std::make_unique<ReadAheadWorker>(LentConnection{db_, &use_, &deadline_, &breakOff_});
    ahead_ = {};
  } catch (...) {
    // No thread to be had, or no second connection: the blocks are read ahead with the requests,
    // as without one.
    closeVersionCheck();
  }
}

void ReaderConnection::openVersionCheck() {
  // It reads page 1 alone, and no schema: a page cache setting would read the schema first.
  versionDb_ = openReadOnly(file_);
  // Opened first, looked at after: a file put in place of the reader's at any moment before is
  // seen, and its data_version would tell nothing of the reader's.
  struct stat info {};
  if (::stat(file_.c_str(), &info) != 0 || info.st_dev != device_ || info.st_ino != inode_)
    throw std::runtime_error("not the reader's file");
  versionCheck_ = sqlite::Statement(versionDb_, "PRAGMA data_version");
}

void ReaderConnection::closeVersionCheck() {
  versionCheck_ = sqlite::Statement();
  sqlite3_close(versionDb_);
  versionDb_ = nullptr;
}

std::int64_t ReaderConnection::versionSeen() {
  sqlite::Use use(versionCheck_);
  if (sqlite3_step(*use) != SQLITE_ROW) return -1;
  return sqlite3_column_int64(*use, 0);
}

bool ReaderConnection::workerFollows(const ParsedItem& item) const {
  return worker_ && worker_->usable() && schema::layoutOf(layout_) == schema::kLayout2 &&
         isBlockRequest(item);
}

std::shared_ptr<CellArray> ReaderConnection::servedEarly(const ParsedItem& item,
                                                         ReadAheadWorker::Reply& early) {
  if (!early.cells) return nullptr;
  // data_version alone, in a read transaction of its own on the second connection, which the
  // threads never hold: the same value as the basis means that nothing was committed since, so
  // neither cells nor layout changed, and the reply stands. A failed look leaves it to the
  // request's own read to tell why.
  const std::int64_t version = versionSeen();
  if (version < 0 || version != early.basis) return nullptr;
  worker_->follow(item, version, layout_, [this] { return blankForWorker(); });
  return std::move(early.cells);
}

std::shared_ptr<CellArray> ReaderConnection::answerFollowed(const ParsedItem& item,
                                                            ReadAheadWorker::Reply early) {
  const std::int64_t version = versionSeen();
  std::shared_ptr<CellArray> reply;
  if (early.cells && version >= 0 && early.basis == version) {
    reply = std::move(early.cells);
  } else {
    early = {};
    reply = newReply(static_cast<std::int32_t>(item.columns()), static_cast<std::int32_t>(item.rows()));
    if (!readPackedIn(item, *reply)) return nullptr;
  }
  // Only now, with data_version read, may the worker begin its next transaction.
  if (version >= 0) worker_->follow(item, version, layout_, [this] { return blankForWorker(); });
  return reply;
}

std::shared_ptr<CellArray> ReaderConnection::replyReadAhead(const ParsedItem& item) {
  std::shared_ptr<CellArray> reply;
  if (schema::layoutOf(layout_) == schema::kLayout2 && !ahead_.replies.empty() &&
      ahead_.replies.back().first == item && dataVersion() == ahead_.dataVersion) {
    reply = std::move(ahead_.replies.back().second);
    ahead_.replies.pop_back();
  } else {
    ahead_ = {};
  }
  return reply;
}

bool ReaderConnection::readPackedIn(const ParsedItem& item, CellArray& reply) {
  const bool packedLayout = schema::layoutOf(layout_) == schema::kLayout2;
  if (packedLayout && isBlockRequest(item) && !workerFollows(item)) return readBlocksAhead(item, reply);
  // Texts of layout 1 are mostly times of 8 characters; layout 2 holds them in rows held whole.
  if (!packedLayout) reserveReplyTexts(reply);
  PackedReply cells(reply, item);
  return readCellsIn(item, cells);
}

// One query over the block and the kAheadBlocks after it. A record can hold rows of two replies
// and is then decoded into each, as two requests of their own would. Damage in a record that holds
// no row of the request fails only the replies it reaches, which are then not kept: their own
// requests read it again and fail there.
bool ReaderConnection::readBlocksAhead(const ParsedItem& item, CellArray& reply) {
  const std::int64_t most = (std::int64_t{INT32_MAX} - item.lastRow) / kAheadRows;
  const int count = static_cast<int>(std::min<std::int64_t>(kAheadBlocks, most));
  std::vector<std::pair<ParsedItem, std::shared_ptr<CellArray>>> next;
  next.reserve(static_cast<std::size_t>(count));
  for (int k = 1; k <= count; ++k) {
    ParsedItem shifted = item;
    shifted.firstRow = item.firstRow + k * kAheadRows;
    shifted.lastRow = item.lastRow + k * kAheadRows;
    next.emplace_back(shifted, newReply(5, kAheadRows));
  }
  const ParsedItem& last = next.empty() ? item : next.back().first;
  const auto target = [&](int k) -> std::pair<const ParsedItem&, CellArray&> {
    if (k == 0) return {item, reply};
    return {next[static_cast<std::size_t>(k - 1)].first, *next[static_cast<std::size_t>(k - 1)].second};
  };

  int spoiled = count + 1;  // the first reply ahead that damage reached
  int reached = 0;          // the last reply ahead that a record reached: those after it stay empty
  const bool found = readBlockRecords(item, last.lastRow, [&](sqlite3_stmt* s, std::int64_t block) {
    const auto [k0, k1] = replies::repliesReached(block, item.firstRow, kAheadRows, count);
    reached = std::max(reached, k1);
    if (k0 >= spoiled) return;
    auto [range, cells] = target(k0);
    auto [nextRange, nextCells] = target(k1);
    const rowblock::Damage damage =
        replies::decodeRecord(blobOf(s, 2), block, range, cells, k1 == k0 ? nullptr : &nextRange, &nextCells);
    if (damage) {
      if (k0 == 0) failDamaged(s, 1, rowblock::describe(damage));
      spoiled = k0;
    }
  });
  if (!found) return false;
  const std::int64_t version = dataVersion();
  // Replies no record reached are not kept: rows beyond a shift's last are rarely asked for, and
  // a read of them costs little.
  next.resize(static_cast<std::size_t>(std::min({spoiled - 1, count, reached})));
  ahead_.dataVersion = version;
  for (auto it = next.rbegin(); it != next.rend(); ++it) ahead_.replies.push_back(std::move(*it));
  return true;
}

std::vector<WorkbookInfo> ReaderConnection::workbooks() {
  ReadTransaction transaction(*this);
  std::vector<WorkbookInfo> all;
  sqlite::Use use(books_);
  for (;;) {
    const int rc = sqlite3_step(*use);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) failRead(sqlite::message(db_));
    const auto* network = reinterpret_cast<const char*>(sqlite3_column_text(*use, 1));
    const sqlite3_int64 number = sqlite3_column_int64(*use, 2);
    if (number < INT32_MIN || number > INT32_MAX) continue;  // no item can name it
    all.push_back({sqlite3_column_int64(*use, 0), network != nullptr ? network : "",
                   static_cast<std::int32_t>(number)});
  }
  return all;
}

std::vector<StoredCell> ReaderConnection::sheetCells(std::int64_t workbook, char sheet,
                                                     std::vector<std::string>& unusable) {
  ReadTransaction transaction(*this);
  const bool packed = schema::layoutOf(layout_) == schema::kLayout2;
  std::vector<StoredCell> cells;
  sqlite::Use use(sheet_);
  sqlite3_bind_int64(*use, 1, workbook);
  sqlite3_bind_text(*use, 2, &sheet, 1, SQLITE_STATIC);
  for (;;) {
    const int rc = sqlite3_step(*use);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) failRead(sqlite::message(db_));
    const auto text = [&](int column) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(*use, column));
      return std::string(t != nullptr ? t : "NULL");
    };
    if (packed) {
      const std::int64_t block = sqlite3_column_int64(*use, 0);
      if (sqlite3_column_type(*use, 0) != SQLITE_INTEGER || block < 0 ||
          block > rowblock::blockOf(INT32_MAX)) {
        unusable.push_back("block " + text(0) + " (" + text(2) + ")");
        continue;
      }
      auto why = rowblock::decode(blobOf(*use, 1), block,
                                  [&](std::int32_t row, std::int32_t column, const CellView& v) {
                                    cells.push_back({row, column, storedOf(v)});
                                  });
      if (why) failDamaged(*use, 0, *why);
      continue;
    }
    if (sqlite3_column_type(*use, 2) == SQLITE_NULL) continue;  // an empty cell, as if no row held it
    const bool whole =
        sqlite3_column_type(*use, 0) == SQLITE_INTEGER && sqlite3_column_type(*use, 1) == SQLITE_INTEGER;
    const sqlite3_int64 row = sqlite3_column_int64(*use, 0), column = sqlite3_column_int64(*use, 1);
    if (!whole || row < 1 || row > INT32_MAX || column < 1 || column > INT32_MAX) {
      unusable.push_back("row " + text(0) + " (" + text(3) + "), column " + text(1) + " (" + text(4) + ")");
      continue;
    }
    cells.push_back(
        {static_cast<std::int32_t>(row), static_cast<std::int32_t>(column), storedOf(viewOf(*use, 2))});
  }
  return cells;
}

int ReaderConnection::layout() {
  ReadTransaction transaction(*this);
  return schema::layoutOf(layout_);
}

}  // namespace vorel
