#include "shiftstore/shift_store.h"

#include <sys/stat.h>
#include <cassert>

#include <map>

#include "platform/registry.h"
#include "shiftstore/reader_connection.h"
#include "shiftstore/sqlite_util.h"

namespace vorel {

namespace {

std::map<std::string, std::shared_ptr<ReaderConnection>>& connectionCache() {
  thread_local std::map<std::string, std::shared_ptr<ReaderConnection>> cache;
  return cache;
}

std::shared_ptr<ReaderConnection> sharedConnection(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    sqlite::fail(err::kCannotCreateComponent, "cannot open " + file + ": no such file");
  auto& cache = connectionCache();
  auto it = cache.find(file);
  // A file replaced under the same name needs a connection of its own.
  if (it != cache.end() && it->second->sameFile(info.st_dev, info.st_ino)) return it->second;
  auto made = std::make_shared<ReaderConnection>(file, info.st_dev, info.st_ino);
  cache[file] = made;
  return made;
}

// The item, checked for everything a read refuses.
ParsedItem checkedItem(const std::string& item) {
  auto parsed = parseItem(item);
  if (!parsed) sqlite::fail(err::kInvalidCall, "malformed item \"" + item + "\"");
  if (parsed->reversed()) sqlite::fail(err::kInvalidCall, "reversed range in item \"" + item + "\"");
  if (parsed->cellCount() > kMaxCellsPerRead)
    sqlite::fail(err::kInvalidCall,
                 "range of item \"" + item + "\" exceeds " + std::to_string(kMaxCellsPerRead) + " cells");
  return *parsed;
}

std::string workbookName(const ParsedItem& item) {
  return item.network + "_" + std::to_string(item.number);
}

}  // namespace

ShiftStoreSource::ShiftStoreSource(const std::string& storeFile, TimerService& timers)
    : connection_(sharedConnection(storeFile)), timers_(&timers) {}

ShiftStoreSource::~ShiftStoreSource() {
  *alive_ = false;
  Abmelden();
}

namespace {

// Index of a cell in a range's cells, row by row; -1 outside the range.
std::int64_t cellIndex(const ParsedItem& range, std::int64_t row, std::int64_t column) {
  if (row < range.firstRow || row > range.lastRow || column < range.firstColumn || column > range.lastColumn)
    return -1;
  return (row - range.firstRow) * range.columns() + (column - range.firstColumn);
}

}  // namespace

void ShiftStoreSource::Lesen(const std::string& item, Variant& ergebnis, std::int16_t, std::int32_t) {
  const ParsedItem parsed = checkedItem(item);
  assert(!parsed.reversed() && parsed.cellCount() <= kMaxCellsPerRead);
  auto cells = connection_->readReply(parsed);
  if (!cells) sqlite::fail(kStoreCallFailed, "no workbook " + workbookName(parsed));
  ergebnis = Variant(std::move(cells));
}

void ShiftStoreSource::Anmelden(const std::string& item, std::int32_t, std::int32_t rateMs) {
  const ParsedItem parsed = checkedItem(item);
  assert(!parsed.reversed() && parsed.cellCount() <= kMaxCellsPerRead);
  Abmelden();
  watched_ = parsed;
  firstTick_ = true;
  snapshot_.assign(static_cast<std::size_t>(parsed.cellCount()), StoredValue{});
  // The cells as they are on subscribing: a change before the first tick is a change too (a
  // shift change while the subscriber's reload still runs, say).
  subscribedKnown_ = readWatched(snapshot_);
  ++subscription_;
  timerId_ = timers_->startTimer(rateMs > 0 ? rateMs : 1000, [this] { poll(); });
}

void ShiftStoreSource::Abmelden() {
  if (timerId_ == 0) return;
  const int id = timerId_;
  timerId_ = 0;
  timers_->stopTimer(id);
}

bool ShiftStoreSource::readWatched(std::vector<StoredValue>& now) {
  assert(now.size() == static_cast<std::size_t>(watched_.cellCount()));
  // An absent workbook reads as empty cells: only a change of the values counts.
  try {
    struct Sink : CellSink {
      const ParsedItem& range;
      std::vector<StoredValue>& cells;
      Sink(const ParsedItem& r, std::vector<StoredValue>& c) : range(r), cells(c) {}
      void cell(std::int32_t row, std::int32_t column, const CellView& value) override {
        // Checked here too: the position comes from the file.
        const std::int64_t i = cellIndex(range, row, column);
        if (i >= 0 && static_cast<std::size_t>(i) < cells.size())
          cells[static_cast<std::size_t>(i)] = storedOf(value);
      }
    } sink(watched_, now);
    connection_->readRange(watched_, sink);
    return true;
  } catch (const RuntimeError&) {
    return false;
  }
}

void ShiftStoreSource::poll() {
  if (timerId_ == 0) return;
  // Anmelden sized the snapshot for the watched range, and every tick keeps that size.
  assert(snapshot_.size() == static_cast<std::size_t>(watched_.cellCount()));
  std::vector<StoredValue> now(static_cast<std::size_t>(watched_.cellCount()));
  if (!readWatched(now)) {
    // A store that cannot be read this time (locked past the timeout, being replaced) is no change.
    if (!firstTick_) return;
    now = snapshot_;
  }
  // The first tick delivers the current value, as servers do on subscribing (and subscribers
  // ignore); a change since the subscription follows it as a notification of its own.
  const bool changedSinceSubscribing = firstTick_ && subscribedKnown_ && now != snapshot_;
  const bool changed = firstTick_ || now != snapshot_;
  firstTick_ = false;
  snapshot_ = std::move(now);
  if (!changed) return;
  const std::shared_ptr<bool> alive = alive_;
  const std::uint64_t subscription = subscription_;
  raiseOnNewData();
  // The handler may have released this instance or subscribed anew: then nothing more is due.
  if (changedSinceSubscribing && *alive && subscription_ == subscription && timerId_ != 0) raiseOnNewData();
}

ShiftStoreReader::ShiftStoreReader(const std::string& storeFile) {
  struct stat info {};
  if (::stat(storeFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    sqlite::fail(err::kCannotCreateComponent, "cannot open " + storeFile + ": no such file");
  connection_ = std::make_unique<ReaderConnection>(storeFile, info.st_dev, info.st_ino);
}

ShiftStoreReader::~ShiftStoreReader() = default;

std::vector<WorkbookInfo> ShiftStoreReader::workbooks() {
  return connection_->workbooks();
}

std::vector<StoredCell> ShiftStoreReader::cells(std::int64_t workbook, char sheet,
                                                std::vector<std::string>& unusable) {
  return connection_->sheetCells(workbook, sheet, unusable);
}

int ShiftStoreReader::layout() {
  return connection_->layout();
}

void registerShiftStore(const std::string& storeFile, TimerService& timers) {
  TimerService* service = &timers;
  ComponentRegistry::current().registerFactory<Datenquelle>(
      kDatenquelleClass, [storeFile, service]() -> std::shared_ptr<Datenquelle> {
        return std::make_shared<ShiftStoreSource>(storeFile, *service);
      });
}

void closeShiftStoreConnections() {
  connectionCache().clear();
}

}  // namespace vorel
