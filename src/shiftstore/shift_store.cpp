#include "shiftstore/shift_store.h"

#include <sys/stat.h>

#include <map>

#include "platform/registry.h"
#include "shiftstore/sqlite_util.h"

namespace vorel {

// A read-only connection with its prepared range query, shared by the instances of one thread.
class ReaderConnection {
 public:
  ReaderConnection(const std::string& file, dev_t device, ino_t inode)
      : file_(file), device_(device), inode_(inode) {
    const int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      const std::string why = sqlite::message(db_);
      sqlite3_close(db_);
      sqlite::fail(err::kCannotCreateComponent, "cannot open " + file + ": " + why);
    }
    sqlite3_busy_timeout(db_, sqlite::kBusyTimeoutMs);
    // Range reads walk the primary key once: a small page cache serves them as well as the default,
    // and the check below would otherwise leave the whole default cache filled for the reader's life.
    sqlite3_exec(db_, "PRAGMA cache_size = -512", nullptr, nullptr, nullptr);
    try {
      // Preparing reads the schema, which tells a foreign or headless file at once; the quick
      // check finds damage below it (truncation, broken pages) before any read relies on it.
      range_ = sqlite::Statement(db_,
                                 "SELECT m.id, z.zeile, z.spalte, z.wert FROM mappe AS m"
                                 " LEFT JOIN zelle AS z ON z.mappe = m.id AND z.blatt = ?3"
                                 " AND z.zeile BETWEEN ?4 AND ?5 AND z.spalte BETWEEN ?6 AND ?7"
                                 " WHERE m.netz = ?1 AND m.nummer = ?2");
      sqlite::Statement check(db_, "PRAGMA quick_check(1)");
      const int step = sqlite3_step(check.get());
      if (step != SQLITE_ROW) sqlite::fail(kStoreCallFailed, sqlite::message(db_));
      const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
      if (verdict == nullptr || std::string(verdict) != "ok")
        sqlite::fail(kStoreCallFailed, std::string("damaged (") + (verdict ? verdict : "?") + ")");
    } catch (const RuntimeError& e) {
      range_ = sqlite::Statement();
      sqlite3_close(db_);
      sqlite::fail(err::kCannotCreateComponent,
                   "cannot use " + file + ": " + e.description().substr(sizeof("shift store: ") - 1));
    }
  }
  ~ReaderConnection() {
    range_ = sqlite::Statement();
    sqlite3_close(db_);
  }
  ReaderConnection(const ReaderConnection&) = delete;
  ReaderConnection& operator=(const ReaderConnection&) = delete;

  bool sameFile(dev_t device, ino_t inode) const { return device == device_ && inode == inode_; }

  // Calls cell(zeile, spalte, stmt, column) for every stored cell of the range; false when the
  // workbook does not exist. One statement, so one consistent snapshot.
  template <class OnCell>
  bool readRange(const ParsedItem& item, OnCell&& cell) {
    sqlite::Use use(range_);
    sqlite3_stmt* s = *use;
    sqlite3_bind_text(s, 1, item.netz.data(), static_cast<int>(item.netz.size()), SQLITE_STATIC);
    sqlite3_bind_int(s, 2, item.nummer);
    sqlite3_bind_text(s, 3, &item.blatt, 1, SQLITE_STATIC);
    sqlite3_bind_int(s, 4, item.ersteZeile);
    sqlite3_bind_int(s, 5, item.letzteZeile);
    sqlite3_bind_int(s, 6, item.ersteSpalte);
    sqlite3_bind_int(s, 7, item.letzteSpalte);
    bool found = false;
    for (;;) {
      const int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW)
        sqlite::fail(kStoreCallFailed, "cannot read " + file_ + ": " + sqlite::message(db_));
      found = true;
      if (sqlite3_column_type(s, 1) == SQLITE_NULL) continue;  // the workbook without cells in range
      cell(sqlite3_column_int(s, 1), sqlite3_column_int(s, 2), s, 3);
    }
    return found;
  }

 private:
  std::string file_;
  dev_t device_;
  ino_t inode_;
  sqlite3* db_ = nullptr;
  sqlite::Statement range_;
};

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
  return item.netz + "_" + std::to_string(item.nummer);
}

}  // namespace

ShiftStoreSource::ShiftStoreSource(const std::string& storeFile, TimerService& timers)
    : connection_(sharedConnection(storeFile)), timers_(&timers) {}

ShiftStoreSource::~ShiftStoreSource() {
  *alive_ = false;
  Abmelden();
}

void ShiftStoreSource::Lesen(const std::string& item, Variant& ergebnis, std::int16_t, std::int32_t) {
  const ParsedItem parsed = checkedItem(item);
  auto cells =
      makeCellArray(static_cast<std::int32_t>(parsed.columns()), static_cast<std::int32_t>(parsed.rows()));
  const bool found = connection_->readRange(
      parsed, [&](std::int32_t zeile, std::int32_t spalte, sqlite3_stmt* s, int column) {
        cells->at(spalte - parsed.ersteSpalte, zeile - parsed.ersteZeile) = sqlite::columnVariant(s, column);
      });
  if (!found) sqlite::fail(kStoreCallFailed, "no workbook " + workbookName(parsed));
  ergebnis = Variant(std::move(cells));
}

void ShiftStoreSource::Anmelden(const std::string& item, std::int32_t, std::int32_t rateMs) {
  const ParsedItem parsed = checkedItem(item);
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
  // An absent workbook reads as empty cells: only a change of the values counts.
  try {
    const auto columns = watched_.columns();
    connection_->readRange(
        watched_, [&](std::int32_t zeile, std::int32_t spalte, sqlite3_stmt* s, int column) {
          now[static_cast<std::size_t>((zeile - watched_.ersteZeile) * columns +
                                       (spalte - watched_.ersteSpalte))] = sqlite::columnStored(s, column);
        });
    return true;
  } catch (const RuntimeError&) {
    return false;
  }
}

void ShiftStoreSource::poll() {
  if (timerId_ == 0) return;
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
