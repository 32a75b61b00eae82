// The store reader on SQLite files built from the input: varied schemas (declared types, views,
// keys, layout marks) and cells of every kind at any position, or the raw bytes as the file. The
// file is then read as a reload reads it: the component's Lesen of headers and row blocks, a
// subscription's polls, the tools' sheet listing, and a reload of a control over it.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "control/trend.h"
#include "fuzz_support.h"
#include "platform/host.h"
#include "services/error_journal.h"
#include "services/module_state.h"
#include "shiftstore/shift_store.h"

namespace {

// A cursor over the fuzzer's bytes. Reads past the end give zeros instead of failing, so a short
// input still builds a complete store, and the loops that fill tables stop on done().
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t byte() { return done() ? 0 : data_[at_++]; }
  // Eight bytes, highest first: seven zeros and a 5 give 5. If the input ends early the low bytes
  // are zero, so a single last byte 01 gives 2 to the power 56.
  std::int64_t integer() {
    std::int64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
    return v;
  }
  std::string text(std::size_t most) {
    // The length byte wraps into 0 to most: with most = 24, a byte of 30 asks for 5 characters.
    // Fewer come back when the input runs out.
    std::size_t n = byte() % (most + 1);
    std::string s;
    while (n-- > 0 && !done()) s += static_cast<char>(byte());
    return s;
  }
  std::string rest() {
    std::string s(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
    at_ = size_;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The quiet host with the timers a subscription polls through, run by hand.
class QuietHost : public vorel::fuzzing::QuietHost, public vorel::TimerService {
 public:
  int startTimer(int, std::function<void()> callback) override {
    // Ids count up from 1 and are not reused, which lets tick() walk them in order of creation.
    timers[++last] = std::move(callback);
    return last;
  }
  void stopTimer(int id) override { timers.erase(id); }
  void tick() {
    // Goes by id and looks each one up afresh, because a callback may start or stop timers and so
    // invalidate an iterator. A timer started during the tick runs in the same tick, since last is
    // read again on each pass.
    for (int id = 1; id <= last; ++id)
      if (auto it = timers.find(id); it != timers.end()) {
        // A copy, so that a callback which stops its own timer does not destroy the function it is
        // running in.
        auto callback = it->second;
        callback();
      }
  }
  std::map<int, std::function<void()>> timers;
  int last = 0;
};

// The declared type sets SQLite's column affinity: under TEXT an integer 5 is stored as '5', under
// REAL as 5.0, and with no type it stays as bound.
const char* const kPositionTypes[] = {"INTEGER", "TEXT", "NUMERIC", "", "REAL"};

// Errors are ignored on purpose: a statement that fails just leaves another odd store for the
// reader.
void exec(sqlite3* db, const std::string& sql) {
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

void bindValue(sqlite3_stmt* s, int index, Input& in) {
  // Seven choices for six branches: 5 and 6 both end in the default, so text comes up twice as
  // often as any other kind.
  switch (in.byte() % 7) {
    case 0:
      sqlite3_bind_null(s, index);
      break;
    case 1:
      sqlite3_bind_int64(s, index, static_cast<std::int8_t>(in.byte()));
      break;
    case 2:
      sqlite3_bind_int64(s, index, in.integer());
      break;
    case 3: {
      const std::int64_t bits = in.integer();
      double d;
      static_assert(sizeof d == sizeof bits);
      // Any bit pattern can come out, infinities and denormals included. SQLite stores a NaN as
      // NULL.
      std::memcpy(&d, &bits, sizeof d);
      sqlite3_bind_double(s, index, d);
      break;
    }
    case 4: {
      const std::string t = in.text(40);
      // SQLITE_TRANSIENT makes SQLite copy the bytes, as t is gone before the caller steps the
      // statement.
      sqlite3_bind_blob(s, index, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      break;
    }
    default: {
      const std::string t = in.text(24);
      sqlite3_bind_text(s, index, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      break;
    }
  }
}

// A position: mostly small rows and columns of a shift sheet, sometimes anything.
void bindPosition(sqlite3_stmt* s, int index, Input& in, int spread) {
  const std::uint8_t kind = in.byte();
  if (kind < 200) {
    // With a spread of 40, a kind of 37 and a next byte of 5 give 1 + 42 % 40 = 3. Kinds from 200
    // up take a value of any type instead.
    sqlite3_bind_int(s, index, 1 + (kind + in.byte()) % spread);
  } else {
    bindValue(s, index, in);
  }
}

// The first byte decides the store's shape: 0xFF raw bytes, 0x80 row blocks, 0x40 WAL, 0x20 a
// version mark, 0x10 WITHOUT ROWID, 0x08 a view, and the low three bits the position type. 0x51,
// for example, is a WAL store with a WITHOUT ROWID table and TEXT positions.
void buildStore(const std::string& file, Input& in) {
  const std::uint8_t shape = in.byte();
  if (shape == 0xFF) {
    // The rest as the file itself, beginning as a database does.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) return;
    // The length 16 takes in the literal's closing zero byte, which belongs to the SQLite file
    // header.
    const std::string bytes = std::string("SQLite format 3", 16) + in.rest();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    // A failed open can still hand back a handle, which has to be closed.
    sqlite3_close(db);
    return;
  }
  exec(db, "PRAGMA synchronous=OFF");
  if (shape & 0x40) exec(db, "PRAGMA journal_mode=WAL");
  if (shape & 0x80) {
    // Layout 2: row blocks whose records are the input's bytes.
    exec(db,
         "CREATE TABLE mappe (id INTEGER PRIMARY KEY, netz TEXT, nummer INTEGER);"
         "INSERT INTO mappe VALUES (1, 'L1', 1), (2, 'L1', 2), (3, 'L1', 3);"
         "CREATE TABLE row_block (mappe INTEGER, blatt TEXT, block INTEGER, cells BLOB,"
         " PRIMARY KEY (mappe, blatt, block)) WITHOUT ROWID;"
         "PRAGMA user_version = 2;");
    sqlite3_stmt* block = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO row_block VALUES (?1, ?2, ?3, ?4)", -1, &block, nullptr);
    for (int blocks = 0; !in.done() && blocks < 64; ++blocks) {
      sqlite3_bind_int(block, 1, 1 + in.byte() % 3);
      sqlite3_bind_text(block, 2, in.byte() < 160 ? "t" : "d", -1, SQLITE_STATIC);
      bindPosition(block, 3, in, 10);
      const std::string record = in.text(255);
      sqlite3_bind_blob(block, 4, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT);
      sqlite3_step(block);
      sqlite3_reset(block);
    }
    sqlite3_finalize(block);
    sqlite3_close(db);
    return;
  }
  const std::string position = kPositionTypes[(shape & 7) % 5];
  exec(db, "CREATE TABLE mappe (id INTEGER PRIMARY KEY, netz TEXT, nummer INTEGER)");
  const std::string columns =
      "mappe INTEGER, blatt TEXT, zeile " + position + ", spalte " + position + ", wert";
  // The table behind the view has no key, so it can hold the same position several times. The
  // keyed zelle table replaces the earlier cell instead.
  if (shape & 0x08) {
    exec(db, "CREATE TABLE cells (" + columns + ")");
    exec(db, "CREATE VIEW zelle AS SELECT * FROM cells");
  } else {
    exec(db, "CREATE TABLE zelle (" + columns + ", PRIMARY KEY (mappe, blatt, zeile, spalte))" +
                 ((shape & 0x10) ? " WITHOUT ROWID" : ""));
  }
  // Sets 0 to 3 whatever tables exist, so the mark can say layout 2 over a store of single cells.
  if (shape & 0x20) exec(db, "PRAGMA user_version = " + std::to_string(in.byte() % 4));
  exec(db, "BEGIN");
  sqlite3_stmt* book = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO mappe VALUES (?1, ?2, ?3)", -1, &book, nullptr);
  for (int n = 1; n <= 3; ++n) {
    sqlite3_bind_int(book, 1, n);
    sqlite3_bind_text(book, 2, "L1", -1, SQLITE_STATIC);
    if (in.byte() < 240) {
      sqlite3_bind_int(book, 3, n);
    } else {
      bindValue(book, 3, in);
    }
    sqlite3_step(book);
    sqlite3_reset(book);
  }
  sqlite3_finalize(book);
  sqlite3_stmt* cell = nullptr;
  sqlite3_prepare_v2(db,
                     (shape & 0x08) ? "INSERT INTO cells VALUES (?1, ?2, ?3, ?4, ?5)"
                                    : "INSERT OR REPLACE INTO zelle VALUES (?1, ?2, ?3, ?4, ?5)",
                     -1, &cell, nullptr);
  for (int cells = 0; !in.done() && cells < 2000; ++cells) {
    sqlite3_bind_int(cell, 1, 1 + in.byte() % 3);
    const std::uint8_t sheet = in.byte();
    sqlite3_bind_text(cell, 2, sheet < 150 ? "t" : sheet < 250 ? "d" : "T", -1, SQLITE_STATIC);
    bindPosition(cell, 3, in, 40);
    bindPosition(cell, 4, in, 13);
    bindValue(cell, 5, in);
    // The result is not checked: a WITHOUT ROWID key refuses a null position, and that cell is
    // then simply left out.
    sqlite3_step(cell);
    sqlite3_reset(cell);
  }
  sqlite3_finalize(cell);
  exec(db, "COMMIT");
  sqlite3_close(db);
}

void readAsAReloadDoes(const std::string& file, QuietHost& host, std::int16_t mode) {
  // Each input rebuilds the file under the same path, so connections are closed before and after
  // the reads. One left open would keep reading the deleted file.
  vorel::closeShiftStoreConnections();
  try {
    vorel::ShiftStoreSource source(file, host);
    for (const char* item :
         {"L1_1t!A1-F12", "L1_1t!A13-E512", "L1_1d!h7-l16", "L1_1d!b19", "L1_2t!A1-F12", "L1_3t!A13-E40"}) {
      vorel::Variant reply;
      // Caught per item, so that one refused item does not keep the others from being read.
      try {
        source.Lesen(item, reply, 2000, 0);
      } catch (const vorel::RuntimeError&) {
      }
    }
    source.Anmelden("L1_1t!B6-C8", 0, 1000);
    host.tick();
    host.tick();
    source.Abmelden();
  } catch (const vorel::RuntimeError&) {
  }
  try {
    vorel::ShiftStoreReader reader(file);
    for (const auto& book : reader.workbooks())
      for (char sheet : {'t', 'd'}) {
        std::vector<std::string> unusable;
        reader.cells(book.id, sheet, unusable);
      }
  } catch (const vorel::RuntimeError&) {
  }

  auto journal = std::make_shared<vorel::ErrorJournal>();
  journal->setQuiet(true);
  vorel::resetModuleState();
  vorel::registerErrorJournal(journal);
  vorel::registerShiftStore(file, host);
  vorel::Trend trend(host);
  trend.UserControl_Initialize();
  trend.setSize(11835, 7260);
  auto& p = trend.Eigenschaften;
  p.NetzwerkBezeichnung = "L1";
  p.SchichtNummer = 1;
  p.AufnahmeArt = mode;
  p.MaxSchichten = 3;
  // Modes 3 and 4 get a span of 10800 seconds, modes 1 and 2 none.
  p.VorgabeSekTakt = mode >= 3 ? 3 * 3600 : 0;
  // Outside the try blocks above: a RuntimeError that escapes the control's reload ends the
  // process and counts as a finding.
  trend.NeuEinlesen();
  trend.UserControl_Terminate();
  vorel::closeShiftStoreConnections();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietHost host;
  // The process id keeps parallel fuzzing processes off each other's files.
  static const std::string file = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/store_reader_fuzz_" + std::to_string(getpid()) + ".db";
  // The side files must go too, or SQLite could apply a WAL or journal left by the previous input
  // to the new database.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((file + suffix).c_str());
  Input in(data, size);
  const auto mode = static_cast<std::int16_t>(1 + in.byte() % 4);
  buildStore(file, in);
  readAsAReloadDoes(file, host, mode);
  return 0;
}
