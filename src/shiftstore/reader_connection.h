#pragma once
#include <sqlite3.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shiftstore/item_grammar.h"
#include "shiftstore/read_ahead_worker.h"
#include "shiftstore/shift_store.h"
#include "shiftstore/sqlite_util.h"

namespace vorel {

// One stored cell as a read delivers it; a text views memory that lasts until the next cell.
struct CellView {
  enum class Kind : std::uint8_t { Empty, Integer, Real, Text };
  Kind kind = Kind::Empty;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

inline StoredValue storedOf(const CellView& v) {
  switch (v.kind) {
    case CellView::Kind::Integer:
      return v.integer;
    case CellView::Kind::Real:
      return v.real;
    case CellView::Kind::Text:
      return std::string(v.text);
    case CellView::Kind::Empty:
      break;
  }
  return std::monostate{};
}

// Receives the cells of a read, each once, inside the range that was asked for.
class CellSink {
 public:
  virtual void cell(std::int32_t row, std::int32_t column, const CellView& value) = 0;

 protected:
  ~CellSink() = default;
};

// A read-only connection to one store file. It never writes the file: it creates no table and
// changes no mode, and where the folder is read-only it reads the file as it lies.
class ReaderConnection {
 public:
  // Raises 429 with the reason when the file cannot be opened or holds no usable store.
  ReaderConnection(const std::string& file, dev_t device, ino_t inode);
  ~ReaderConnection();
  ReaderConnection(const ReaderConnection&) = delete;
  ReaderConnection& operator=(const ReaderConnection&) = delete;

  bool sameFile(dev_t device, ino_t inode) const { return device == device_ && inode == inode_; }

  // The stored cells of the item's range, in one consistent snapshot; false when the workbook
  // does not exist. A failure raises kStoreCallFailed with the reason.
  bool readRange(const ParsedItem& item, CellSink& sink);
  // The same into a reply of the range's size, (column, row) from its first cell: integers as
  // 32-bit integers (doubles when they do not fit), reals as doubles, texts as strings.
  //
  // The blocks of data rows (A to E, 500 rows) that follow a block request of a layout-2 store
  // are read ahead on threads of the connection's own (ReadAheadWorker), which borrow its SQLite
  // connection between the caller's reads, while the caller works through this one. Where they
  // cannot run, they are read together with the request, in
  // one query of the same transaction. Either way their replies are handed out for the requests
  // that name them while no other connection has committed since (data_version), which is then
  // what a read of their own would answer.
  bool readReply(const ParsedItem& item, CellArray& reply);
  // The same as a packed reply of the item's size, null where the workbook does not exist: a
  // reply read ahead is handed on as it is.
  std::shared_ptr<CellArray> readReply(const ParsedItem& item);

  std::vector<WorkbookInfo> workbooks();
  // The sheet's cells ordered by row and column; a stored cell whose position is no cell of a
  // sheet is described in `unusable` instead.
  std::vector<StoredCell> sheetCells(std::int64_t workbook, char sheet, std::vector<std::string>& unusable);
  // The layout the file holds now: 1 or 2.
  int layout();
  // The replies its threads have read ahead and could hand out now; -1 where no thread reads
  // ahead (none started yet, switched off, or its second connection refused). For tests.
  int repliesReadAhead() { return worker_ && worker_->usable() ? static_cast<int>(worker_->ready()) : -1; }

 private:
  class ReadTransaction;
  template <class Visitor>
  bool readCells(const ParsedItem& item, Visitor& visitor);
  // The same inside a transaction already begun.
  template <class Visitor>
  bool readCellsIn(const ParsedItem& item, Visitor& visitor);
  // Steps the range query bound in `s`, handing each row that names a cell position to onRow;
  // false where the workbook is not there.
  template <class OnRow>
  bool stepRange(sqlite3_stmt* s, OnRow onRow);
  // The layout-2 records of the item's sheet from its first row's block to lastRow's, each handed
  // to onBlock with its statement and block number; false where the workbook is not there.
  template <class OnBlock>
  bool readBlockRecords(const ParsedItem& item, std::int32_t lastRow, OnBlock onBlock);
  // A block request and the blocks after it into `reply` and the read-ahead.
  bool readBlocksAhead(const ParsedItem& item, CellArray& reply);
  // The reply read ahead for the item, null when there is none or a commit came since; in a
  // transaction already begun.
  std::shared_ptr<CellArray> replyReadAhead(const ParsedItem& item);
  // A packed reply of exactly the item's range, in a transaction already begun.
  bool readPackedIn(const ParsedItem& item, CellArray& reply);
  std::int64_t dataVersion();
  // The worker's reply for a block request, taken before the request's transaction begins.
  ReadAheadWorker::Reply takeReadAhead(const ParsedItem& item);
  // Starts the worker on the first block request of a layout-2 store; in a transaction begun.
  void startWorker(const ParsedItem& item);
  bool workerFollows(const ParsedItem& item) const;
  // The worker's reply where nothing was committed since its basis, checked in a read
  // transaction of its own; null otherwise, for the request to read as it would without it.
  std::shared_ptr<CellArray> servedEarly(const ParsedItem& item, ReadAheadWorker::Reply& early);
  // A block request while the worker follows: its reply where still good at data_version, else
  // read here; then the worker reads on. In a transaction already begun; null where the workbook
  // does not exist.
  std::shared_ptr<CellArray> answerFollowed(const ParsedItem& item, ReadAheadWorker::Reply early);

  // Replies read ahead, in the order they are expected, valid at dataVersion.
  struct ReadAhead {
    std::int64_t dataVersion = -1;
    std::vector<std::pair<ParsedItem, std::shared_ptr<CellArray>>> replies;  // the next one last
  };
  ReadAhead ahead_;
  // Replies handed out, kept to be built again once their last holder lets them go: a reload asks
  // for thousands of replies of one size, and fresh ones cost allocations and page faults.
  std::vector<std::shared_ptr<CellArray>> made_;
  // `fresh` is set where the reply was made new.
  std::shared_ptr<CellArray> newReply(std::int32_t columns, std::int32_t rows, bool* fresh = nullptr);
  // A reply of a block for the worker to read into.
  std::shared_ptr<CellArray> blankForWorker();
  void open(const std::string& uri);
  void useLayout(int layout);
  void closeStatements();
  [[noreturn]] void failRead(const std::string& why);
  [[noreturn]] void failDamaged(sqlite3_stmt* s, int blockColumn, const std::string& why);

  // Holds db_ for the reader against its threads, which borrow it for the records they read ahead;
  // in a child made by fork() nothing, as one of the parent's threads may have held it there.
  std::unique_lock<std::mutex> hold();

  std::string file_;
  dev_t device_;
  ino_t inode_;
  sqlite3* db_ = nullptr;
  int layout_ = -1;
  std::mutex use_;                     // held by whoever uses db_, the reader or one of its threads
  std::atomic<bool> breakOff_{false};  // ends the holder's read: its threads are being stopped
  std::chrono::steady_clock::time_point deadline_{};  // of the holder's read
  sqlite::Statement begin_, end_, version_, dataVersion_, range_, books_, sheet_;
  // Opens versionDb_, refused unless it opened the reader's file; raises otherwise.
  void openVersionCheck();
  void closeVersionCheck();
  // data_version as versionDb_ sees it, -1 where it cannot be read.
  std::int64_t versionSeen();

  std::unique_ptr<ReadAheadWorker> worker_;
  bool workerTried_ = false;
  // A second connection to the file, for data_version alone: the threads hold db_ most of the
  // time, and a request served from them then waits for nothing.
  sqlite3* versionDb_ = nullptr;
  sqlite::Statement versionCheck_;
};

// Whether block requests of layout-2 stores are read ahead on a thread (on by default); off, they
// are read ahead with the request. For comparisons; connections made before keep their setting.
void setShiftStoreReadAheadThread(bool on);

// How long one read may take before it fails.
std::chrono::milliseconds shiftStoreReadLimit();

// Opens the file for reading alone: no -wal or -shm file is made where the folder is read-only.
// Raises 429 with the reason. Answers the connection ready for use; with a page cache of at most
// `cacheKiB` where given.
sqlite3* openReadOnly(const std::string& file, int cacheKiB = 0);

}  // namespace vorel
