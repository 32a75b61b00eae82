#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <map>

#include "pgstore/cell_codec.h"
#include "pgstore/pg_connection.h"
#include "pgstore/pg_schema.h"
#include "pgstore/pg_store.h"
#include "platform/registry.h"

namespace vorel {
namespace pgstore {

// A reader's connection, checked to hold a shift store, with the range statement prepared.
class ReaderLink {
 public:
  explicit ReaderLink(std::unique_ptr<Connection> connection) : c_(std::move(connection)) {
    if (checkLayout(*c_) == LayoutState::Absent) c_->fail("the database holds no shift store");
    c_->prepare("range", kRangeQuery);
  }

  Connection& connection() { return *c_; }
  bool broken() const { return c_->broken(); }

  // Calls cell(row, column, reader, tag) for every stored cell of the range; false when the
  // workbook does not exist.
  template <class OnCell>
  bool readRange(const ParsedItem& item, OnCell&& cell) {
    // Text parameters end at a NUL byte; no stored name holds one.
    if (item.network.find('\0') != std::string::npos) return false;
    Params p;
    p.text(item.network)
        .integer(item.number)
        .text(std::string(1, item.sheet))
        .integer(item.firstRow)
        .integer(item.lastRow);
    Result r = c_->execPrepared("range", std::move(p), true);
    for (int i = 0; i < r.rows(); ++i) {
      if (r.isNull(i, 1)) continue;
      const auto row = static_cast<std::int32_t>(r.integer(i, 1));
      forEachCell(r.value(i, 2), item.firstColumn, item.lastColumn,
                  [&](std::int32_t column, RecordReader& in, CellTag t) { cell(row, column, in, t); });
    }
    return r.rows() > 0;
  }

 private:
  std::unique_ptr<Connection> c_;
};

}  // namespace pgstore

namespace {

using pgstore::CellTag;
using pgstore::ReaderLink;
using pgstore::RecordReader;

using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t> stallLimitMs{kPgStallLimit.count()};

std::chrono::milliseconds stallLimit() {
  return std::chrono::milliseconds(stallLimitMs.load());
}

// The waits of this thread's reads that ended without an answer, per server.
struct StallRecord {
  Clock::duration lost{};    // time waited in vain since the record was last forgiven
  int waits = 0;             // the waits that came to nothing
  Clock::time_point last{};  // when the last of them ended
};

std::map<std::string, StallRecord>& stallRecords() {
  thread_local std::map<std::string, StallRecord> records;
  return records;
}

// The thread's journal learns why a read failed where the control's retry keeps it silent: a
// reload that ends with only "fehler " would otherwise give no reason. Nothing when no journal
// is registered.
void tellJournal(const std::string& description) {
  try {
    const ComponentRegistry& registry = ComponentRegistry::current();
    if (!registry.has(kErrorMessageClass)) return;
    double number = kStoreCallFailed;
    std::string text = description, source = kDatenquelleClass, procedure = "Lesen";
    registry.create<ErrorMessageComponent>(kErrorMessageClass)
        ->ErrMessage(number, text, source, procedure, kFalse);
  } catch (...) {
    // A journal that cannot take the line must not turn a failed read into another failure.
  }
}

// The record of a server that stalls, or null while it may be tried.
const StallRecord* stalling(const std::string& conninfo) {
  auto& records = stallRecords();
  auto it = records.find(conninfo);
  if (it == records.end()) return nullptr;
  if (Clock::now() - it->second.last >= stallLimit()) {
    records.erase(it);  // a pause without a stall forgives what came before
    return nullptr;
  }
  return it->second.lost >= stallLimit() ? &it->second : nullptr;
}

std::string stallCause(const StallRecord& r, const std::string& serverName) {
  const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(r.lost).count() / 1000.0;
  char waited[32];
  std::snprintf(waited, sizeof waited, "%.1f", seconds);
  return "shift store: server \"" + serverName + "\" stalls: " + std::to_string(r.waits) +
         " read(s) got no answer, " + waited + " s waited in vain; reads fail at once until it has gone " +
         std::to_string(stallLimit().count() / 1000) + " s without a stall";
}

// Counts a call that waited `waited` for an answer that did not come.
void noteStall(const std::string& conninfo, Clock::duration waited, const std::string& description) {
  StallRecord& r = stallRecords()[conninfo];
  if (r.waits > 0 && Clock::now() - r.last >= stallLimit()) r = StallRecord{};
  r.lost += waited;
  ++r.waits;
  r.last = Clock::now();
  tellJournal(description);
}

std::map<std::string, std::shared_ptr<ReaderLink>>& linkCache() {
  thread_local std::map<std::string, std::shared_ptr<ReaderLink>> cache;
  return cache;
}

std::shared_ptr<ReaderLink> makeLink(std::unique_ptr<pgstore::Connection> c, std::int32_t failureNumber) {
  try {
    return std::make_shared<ReaderLink>(std::move(c));
  } catch (const RuntimeError& e) {
    throw RuntimeError(failureNumber, e.description(), e.source());
  }
}

std::shared_ptr<ReaderLink> sharedLink(const std::string& conninfo) {
  auto& cache = linkCache();
  const StallRecord* stalled = stalling(conninfo);
  auto it = cache.find(conninfo);
  if (!stalled && it != cache.end() && it->second && !it->second->broken()) return it->second;
  const pgstore::ConnectionSettings settings(conninfo, err::kCannotCreateComponent);
  if (stalled)
    throw RuntimeError(err::kCannotCreateComponent, stallCause(*stalled, settings.serverName()),
                       kDatenquelleClass);
  const auto started = Clock::now();
  std::shared_ptr<ReaderLink> made;
  try {
    made = makeLink(
        std::make_unique<pgstore::Connection>(settings, pgstore::Role::Reader, err::kCannotCreateComponent),
        err::kCannotCreateComponent);
  } catch (const RuntimeError& e) {
    // A connection refused at once is no stall; one that ran into a time-out is.
    if (Clock::now() - started >= std::chrono::seconds(1))
      noteStall(conninfo, Clock::now() - started, e.description());
    throw;
  }
  cache[conninfo] = made;
  return made;
}

[[noreturn]] void refuse(const std::string& what) {
  throw RuntimeError(err::kInvalidCall, "shift store: " + what, kDatenquelleClass);
}

ParsedItem checkedItem(const std::string& item) {
  auto parsed = parseItem(item);
  if (!parsed) refuse("malformed item \"" + item + "\"");
  if (parsed->reversed()) refuse("reversed range in item \"" + item + "\"");
  if (parsed->cellCount() > kMaxCellsPerRead)
    refuse("range of item \"" + item + "\" exceeds " + std::to_string(kMaxCellsPerRead) + " cells");
  return *parsed;
}

StoredValue storedValue(RecordReader& in, CellTag t) {
  switch (t) {
    case CellTag::Integer:
      return in.integer();
    case CellTag::Real:
      return in.real();
    case CellTag::Text:
      return std::string(in.text());
    case CellTag::Empty:
      break;
  }
  return std::monostate{};
}

}  // namespace

bool namesServerStore(const std::string& store) {
  if (store.rfind("postgresql://", 0) == 0 || store.rfind("postgres://", 0) == 0) return true;
  // A key=value string begins with a keyword and "=".
  std::size_t i = 0;
  while (i < store.size() && store[i] == ' ') ++i;
  const std::size_t start = i;
  while (i < store.size() && (std::isalnum(static_cast<unsigned char>(store[i])) || store[i] == '_')) ++i;
  if (i == start) return false;
  while (i < store.size() && store[i] == ' ') ++i;
  return i < store.size() && store[i] == '=';
}

std::string notificationChannel(const std::string& network) {
  static const char* digits = "0123456789abcdef";
  std::string channel = "voreltrend_";
  const std::uint64_t h = pgstore::nameHash(network);
  for (int shift = 60; shift >= 0; shift -= 4) channel.push_back(digits[(h >> shift) & 0xF]);
  return channel;
}

PgStoreSource::PgStoreSource(const std::string& conninfo, TimerService& timers)
    : conninfo_(conninfo), link_(sharedLink(conninfo)), timers_(&timers) {}

PgStoreSource::~PgStoreSource() {
  Abmelden();
}

void PgStoreSource::Lesen(const std::string& item, Variant& ergebnis, std::int16_t, std::int32_t) {
  const ParsedItem parsed = checkedItem(item);
  assert(!parsed.reversed() && parsed.cellCount() <= kMaxCellsPerRead);
  if (const StallRecord* stalled = stalling(conninfo_))
    throw RuntimeError(kStoreCallFailed, stallCause(*stalled, link_->connection().serverName()),
                       kDatenquelleClass);
  auto cells =
      makeCellArray(static_cast<std::int32_t>(parsed.columns()), static_cast<std::int32_t>(parsed.rows()));
  bool found = false;
  const auto started = Clock::now();
  try {
    found = link_->readRange(parsed, [&](std::int32_t row, std::int32_t column, RecordReader& in, CellTag t) {
      cells->at(column - parsed.firstColumn, row - parsed.firstRow) = pgstore::replyValue(in, t);
    });
  } catch (const RuntimeError& e) {
    // A read the connection was closed for, since the server did not answer in time.
    const pgstore::Connection& c = link_->connection();
    if (c.broken() && c.lastError().rfind("no answer within", 0) == 0)
      noteStall(conninfo_, Clock::now() - started, e.description());
    throw;
  }
  if (!found) link_->connection().fail("no workbook " + parsed.network + "_" + std::to_string(parsed.number));
  ergebnis = Variant(std::move(cells));
}

void PgStoreSource::Anmelden(const std::string& item, std::int32_t, std::int32_t rateMs) {
  const ParsedItem parsed = checkedItem(item);
  assert(!parsed.reversed() && parsed.cellCount() <= kMaxCellsPerRead);
  Abmelden();
  watched_ = parsed;
  channel_ = notificationChannel(parsed.network);
  firstTick_ = true;
  recheck_ = false;
  readEveryTick_ = false;
  snapshot_.assign(static_cast<std::size_t>(parsed.cellCount()), StoredValue{});
  // Listening before the first read, so that no change between the two goes unseen.
  startListening();
  timerId_ = timers_->startTimer(rateMs > 0 ? rateMs : 1000, [this] { poll(); });
}

void PgStoreSource::Abmelden() {
  reconnecting_.reset();
  stopListening();
  if (timerId_ == 0) return;
  const int id = timerId_;
  timerId_ = 0;
  timers_->stopTimer(id);
}

void PgStoreSource::startListening() {
  if (listening_) return;
  try {
    link_->connection().listen(channel_);
    listening_ = true;
    announced_ = link_->connection().notifications(channel_, watched_.network);
  } catch (const RuntimeError&) {
    // A server that refuses LISTEN (a hot standby does) is watched by reading the cells on
    // every tick instead; a lost connection is made anew by the timer.
    if (!link_->broken()) readEveryTick_ = true;
  }
}

void PgStoreSource::stopListening() {
  if (!listening_) return;
  listening_ = false;
  link_->connection().unlisten(channel_);
}

// Moves a lost connection's replacement on, never waiting; true once it is there.
bool PgStoreSource::reconnected() {
  // Another instance of this thread may have made a new connection already.
  auto& cached = linkCache()[conninfo_];
  if (cached && cached != link_ && !cached->broken()) {
    reconnecting_.reset();
    stopListening();
    link_ = cached;
    recheck_ = true;
    return true;
  }
  if (!reconnecting_) {
    try {
      const pgstore::ConnectionSettings settings(conninfo_, kStoreCallFailed);
      reconnecting_ = std::make_unique<pgstore::Connection>(settings, pgstore::Role::Reader,
                                                            pgstore::Connection::Deferred{});
    } catch (const RuntimeError&) {
      return false;
    }
  }
  switch (reconnecting_->advance()) {
    case pgstore::Connection::Progress::Pending:
      return false;
    case pgstore::Connection::Progress::Failed:
      reconnecting_.reset();  // the next tick starts over
      return false;
    case pgstore::Connection::Progress::Ready:
      break;
  }
  try {
    auto fresh = makeLink(std::move(reconnecting_), kStoreCallFailed);
    if (!cached || cached->broken()) cached = fresh;
    stopListening();
    link_ = cached;
  } catch (const RuntimeError&) {
    reconnecting_.reset();
    return false;
  }
  // Announcements sent while the connection was away are lost: the cells tell instead.
  recheck_ = true;
  return true;
}

void PgStoreSource::poll() {
  if (timerId_ == 0) return;
  if (link_->broken() && !reconnected()) return;
  bool check = firstTick_ || recheck_;
  if (!listening_ && !readEveryTick_) {
    startListening();
    if (!listening_ && !readEveryTick_) return;
    check = true;
  }
  check = check || readEveryTick_;
  if (!link_->connection().consumeInput()) return;  // lost: the next tick reconnects
  const std::uint64_t announced = link_->connection().notifications(channel_, watched_.network);
  if (announced != announced_) {
    announced_ = announced;
    check = true;
  }
  if (!check) return;
  // An absent workbook reads as empty cells: only a change of the values counts.
  std::vector<StoredValue> now(static_cast<std::size_t>(watched_.cellCount()));
  bool readFailed = false;
  try {
    const auto columns = watched_.columns();
    link_->readRange(watched_, [&](std::int32_t row, std::int32_t column, RecordReader& in, CellTag t) {
      now[static_cast<std::size_t>((row - watched_.firstRow) * columns + (column - watched_.firstColumn))] =
          storedValue(in, t);
    });
  } catch (const RuntimeError&) {
    // Not readable this time: tried again on the next tick.
    recheck_ = true;
    if (!firstTick_) return;
    now = snapshot_;
    readFailed = true;
  }
  const bool changed = firstTick_ || now != snapshot_;
  firstTick_ = false;
  recheck_ = readFailed;
  snapshot_ = std::move(now);
  // The handler may release this instance: nothing of it is touched afterwards.
  if (changed) raiseOnNewData();
}

void setPgStallLimit(std::chrono::milliseconds limit) {
  stallLimitMs = limit.count() > 0 ? limit.count() : kPgStallLimit.count();
}

void registerPgStore(const std::string& conninfo, TimerService& timers) {
  TimerService* service = &timers;
  ComponentRegistry::current().registerFactory<Datenquelle>(
      kDatenquelleClass, [conninfo, service]() -> std::shared_ptr<Datenquelle> {
        return std::make_shared<PgStoreSource>(conninfo, *service);
      });
}

void closePgStoreConnections() {
  linkCache().clear();
  stallRecords().clear();
}

}  // namespace vorel
