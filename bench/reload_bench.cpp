// A reload from the SQLite shift store into the sample store, against a bare scan of the same
// cells in the same run: one 8-hour shift at one sample per second per trend (144,000 rows) in
// mode 1, and 21 such shifts in mode 3. Plotting is left out by keeping every trend inactive.
// Each reload runs on the store in layout 1 and on a copy migrated to layout 2, in the same run.
//
// Memory is measured apart from the timing, each reload in a process of its own (this binary run
// again with --reload-memory-child=<mode>): the peak of a process that has built the store or run
// the scan is already above anything a reload reaches, and memory it has freed would hide the
// reload's own demand.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "acquisition/ordinary_rows.h"
#include "bench_shifts.h"
#include "control/trend.h"
#include "platform/host.h"
#include "services/error_journal.h"
#include "services/module_state.h"
#include "shiftstore/reader_connection.h"
#include "shiftstore/row_block.h"
#include "shiftstore/shift_store.h"

// Counting replacement of the global allocation functions: current and peak bytes handed out by
// operator new, as malloc_usable_size sees them. Only the memory child turns it on, so the timed
// runs pay one branch per allocation.
namespace heap {

bool counting = false;
std::atomic<std::int64_t> current{0};
std::atomic<std::int64_t> peak{0};

void* counted(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  if (counting) {
    const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t now = current.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t high = peak.load(std::memory_order_relaxed);
    while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
  }
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  if (counting)
    current.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

void* aligned(std::size_t n, std::align_val_t a) {
  void* p = nullptr;
  if (posix_memalign(&p, std::max(sizeof(void*), static_cast<std::size_t>(a)), n == 0 ? 1 : n) != 0)
    p = nullptr;
  return counted(p);
}

}  // namespace heap

void* operator new(std::size_t n) {
  return heap::counted(std::malloc(n == 0 ? 1 : n));
}
void* operator new[](std::size_t n) {
  return heap::counted(std::malloc(n == 0 ? 1 : n));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new[](n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) {
  return heap::aligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return heap::aligned(n, a);
}
void operator delete(void* p) noexcept {
  heap::release(p);
}
void operator delete[](void* p) noexcept {
  heap::release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  heap::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  heap::release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  heap::release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  heap::release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  heap::release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  heap::release(p);
}

namespace {

using vorel::Variant;

using bench::dateText;
using bench::kLastRow;
using bench::kRows;
using bench::kSeconds;
using bench::kShifts;
using bench::timeText;

// Shift n (1 = running) starts 8 hours before shift n - 1; shift 1 starts at 06:00 on 1 March.
// In layout 1 the documented tables are made first, so that the writer keeps to them; otherwise
// the writer makes the store as the recorder does.
void writeStore(const std::string& file, bool layout1) {
  if (layout1) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE mappe (id INTEGER PRIMARY KEY, netz TEXT NOT NULL, nummer INTEGER NOT NULL,"
                 " UNIQUE (netz, nummer));"
                 "CREATE TABLE zelle (mappe INTEGER NOT NULL REFERENCES mappe(id), blatt TEXT NOT NULL,"
                 " zeile INTEGER NOT NULL, spalte INTEGER NOT NULL, wert,"
                 " PRIMARY KEY (mappe, blatt, zeile, spalte)) WITHOUT ROWID;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  vorel::ShiftStoreWriter writer(file);
  writer.transaction([&] { bench::writeShifts(writer); });
}

// A marker file's name that changes with the physical form of layout 2, so that a store kept from
// a run of another form is made again.
std::string completeMarker(const std::string& file) {
  return file + ".complete-rowid-p" + std::to_string(vorel::rowblock::kNewStorePageSize);
}

// The benchmark store in layout 1 (1), a copy of it migrated to layout 2 (2), and the same shifts
// written in layout 2 by the recorder's writer (3); each made once and kept in the temporary
// folder for later runs.
const std::string& storeFile(int layout) {
  static const std::string first = [] {
    std::string f = (std::filesystem::temp_directory_path() / "voreltrend_reload_bench_layout1.db").string();
    std::string done = f + ".complete";
    if (!std::filesystem::exists(done)) {
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(f + suffix);
      writeStore(f, true);
      std::FILE* marker = std::fopen(done.c_str(), "w");
      if (marker) std::fclose(marker);
    }
    return f;
  }();
  if (layout == 1) return first;
  if (layout == 3) {
    static const std::string written = [] {
      std::string f =
          (std::filesystem::temp_directory_path() / "voreltrend_reload_bench_layout2_written.db").string();
      std::string done = completeMarker(f);
      if (!std::filesystem::exists(done)) {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(f + suffix);
        writeStore(f, false);
        { vorel::ShiftStoreWriter checkpointed(f); }
        std::FILE* marker = std::fopen(done.c_str(), "w");
        if (marker) std::fclose(marker);
      }
      return f;
    }();
    return written;
  }
  static const std::string second = [] {
    std::string f =
        (std::filesystem::temp_directory_path() / "voreltrend_reload_bench_layout2_migrated.db").string();
    std::string done = completeMarker(f) + "-compacted";  // as migrate leaves a store it has alone
    if (!std::filesystem::exists(done)) {
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(f + suffix);
      { vorel::ShiftStoreWriter checkpointed(first); }  // the last writer folds the log into the file
      std::filesystem::copy_file(first, f);
      vorel::migrateToLayout2(f);
      std::FILE* marker = std::fopen(done.c_str(), "w");
      if (marker) std::fclose(marker);
    }
    return f;
  }();
  return second;
}

struct Fixture {
  bench::QuietHost host;
  std::shared_ptr<vorel::ErrorJournal> journal = std::make_shared<vorel::ErrorJournal>();
  std::unique_ptr<vorel::Trend> trend;
  const std::int16_t art;
  Fixture(std::int16_t mode, int layout) : art(mode) {
    vorel::resetModuleState();
    journal->setQuiet(true);
    vorel::registerErrorJournal(journal);
    vorel::registerShiftStore(storeFile(layout), host);
    trend = std::make_unique<vorel::Trend>(host);
    trend->UserControl_Initialize();
    trend->setSize(11835, 7260);
    auto& p = trend->Eigenschaften;
    p.NetzwerkBezeichnung = "L1";
    p.SchichtNummer = 1;
    p.AufnahmeArt = art;
    p.MaxSchichten = kShifts;
    p.VorgabeSekTakt = art == 3 ? kShifts * kSeconds : 0;
    // As a host sets it (trendpanel does): at its default of 0 every plotting call, after each
    // block in mode 1, fails its time labels with a division by zero.
    p.ScalaXAnzeigeFaktor = 1;
  }
  // Reports of the data path itself; the chart's own (no parameter object here) do not count.
  std::uint64_t acquisitionReports() const {
    std::uint64_t n = 0;
    for (const auto& run : journal->runs()) {
      const std::string& p = run.report.procedure;
      if (p == "NeuEinlesen " || p == "HoleDaten" || p == "DatenInFeld" || p == "DatensatzDimensionierung" ||
          p == "ZeitFormat")
        n += run.count;
    }
    return n;
  }
  std::int64_t entries() const {
    std::int64_t n = 0;
    for (int t = 1; t <= 5; ++t) n += trend->Zeiger(t) + 1;
    return n;
  }
  // Mode 3 loads every shift of the store, mode 1 the running one.
  int shifts() const { return art == 3 ? kShifts : 1; }
  // Every row of those shifts loaded (kRows + 5 entries a shift) and no report of the data path.
  bool loadedCleanly() const {
    return entries() == static_cast<std::int64_t>(shifts()) * (kRows + 5) && acquisitionReports() == 0;
  }
};

void reload(benchmark::State& state, std::int16_t art, int layout, bool careful = false,
            bool readAheadThread = true) {
  Fixture f(art, layout);
  vorel::acquisition::setCarefulRowsOnly(*f.trend, careful);
  // A connection of its own, made with the setting asked for.
  vorel::closeShiftStoreConnections();
  vorel::setShiftStoreReadAheadThread(readAheadThread);
  f.trend->HoleDaten("L1_1t!A1-F12", 2000);  // the store open before the clock runs
  for (auto _ : state) f.trend->NeuEinlesen();
  const int shifts = f.shifts();
  if (!f.loadedCleanly())
    state.SkipWithError(("the reload did not load every row cleanly: " + std::to_string(f.entries()) +
                         " entries, " + std::to_string(f.acquisitionReports()) + " reports")
                            .c_str());
  state.counters["rows"] = static_cast<double>(shifts) * kRows;
  state.counters["entries"] = static_cast<double>(f.entries());
  state.SetItemsProcessed(state.iterations() * shifts * kRows);
  vorel::closeShiftStoreConnections();
  vorel::setShiftStoreReadAheadThread(true);
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM", "RssFile"), -1 when missing.
double statusBytes(const char* field) {
  double kb = -1;
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return kb;
  char line[256];
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atof(line + n + 1);
  std::fclose(f);
  return kb < 0 ? kb : kb * 1024;
}

// Resets VmHWM to the current resident size (Linux 4.0 and later).
bool resetPeakRss() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

std::int64_t sqliteMemory(bool resetPeak, std::int64_t* peak) {
  sqlite3_int64 now = 0, high = 0;
  sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &high, resetPeak ? 1 : 0);
  if (peak != nullptr) *peak = high;
  return now;
}

// What one reload in this process needs above its baseline: the control made and the store
// registered, nothing opened or loaded. Prints the figures on one line; the exit status tells
// whether the reload loaded every row cleanly.
constexpr const char* kChildFlag = "--reload-memory-child=";
constexpr int kChildFigures = 9;

int memoryChild(std::int16_t art, int layout) {
  heap::counting = true;
  storeFile(layout);
  Fixture f(art, layout);
  const double rssBefore = statusBytes("VmRSS");
  const double fileBefore = statusBytes("RssFile");
  const std::int64_t sqliteBefore = sqliteMemory(true, nullptr);
  const std::int64_t heapBefore = heap::current.load();
  heap::peak.store(heapBefore);
  if (rssBefore < 0 || !resetPeakRss()) {
    std::fprintf(stderr, "cannot reset the peak resident size through /proc/self/clear_refs\n");
    return 2;
  }
  f.trend->NeuEinlesen();
  const double rssPeak = statusBytes("VmHWM");
  const double rssAfter = statusBytes("VmRSS");
  const double fileAfter = statusBytes("RssFile");
  std::int64_t sqlitePeak = 0;
  const std::int64_t sqliteAfter = sqliteMemory(false, &sqlitePeak);
  const double n = static_cast<double>(f.entries());
  // A large store's slabs are mapped apart from the heap; a first reload only adds slabs, so those
  // it holds at the end are its peak.
  const auto slabs = static_cast<std::int64_t>(f.trend->Daten.slabBytes());
  std::printf("%.0f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", n,
              static_cast<double>(heap::peak.load() - heapBefore + slabs) / n,
              static_cast<double>(heap::current.load() - heapBefore + slabs) / n, (rssPeak - rssBefore) / n,
              (rssAfter - rssBefore) / n, (fileAfter - fileBefore) / n,
              static_cast<double>(sqlitePeak - sqliteBefore) / n,
              static_cast<double>(sqliteAfter - sqliteBefore) / n,
              static_cast<double>(f.trend->Daten.allocatedBytes()) / n);
  std::fflush(stdout);
  return f.loadedCleanly() ? 0 : 3;
}

// Runs memoryChild in a fresh process and reads its line.
bool runMemoryChild(std::int16_t art, int layout, double (&figures)[kChildFigures], std::string& why) {
  int out[2];
  if (pipe(out) != 0) {
    why = "pipe failed";
    return false;
  }
  const std::string flag = kChildFlag + std::to_string(art * 10 + layout);
  const pid_t pid = fork();
  if (pid < 0) {
    why = "fork failed";
    close(out[0]);
    close(out[1]);
    return false;
  }
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl("/proc/self/exe", "reload_bench", flag.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "the memory child failed (status " + std::to_string(status) + "): " +
          (WIFEXITED(status) && WEXITSTATUS(status) == 3 ? "the reload did not load every row cleanly"
                                                         : "see its standard error");
    return false;
  }
  int parsed = 0;
  const char* p = text.c_str();
  for (double& v : figures) {
    char* end = nullptr;
    v = std::strtod(p, &end);
    if (end == p) break;
    p = end;
    ++parsed;
  }
  if (parsed != kChildFigures) {
    why = "the memory child printed \"" + text + "\"";
    return false;
  }
  return true;
}

void reloadMemory(benchmark::State& state, std::int16_t art, int layout) {
  storeFile(layout);  // built here, so that the child only opens it
  double v[kChildFigures] = {};
  for (auto _ : state) {
    std::string why;
    if (!runMemoryChild(art, layout, v, why)) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  const char* names[kChildFigures] = {"entries",
                                      "peak_heap_per_entry",
                                      "retained_heap_per_entry",
                                      "peak_rss_per_entry",
                                      "retained_rss_per_entry",
                                      "file_rss_per_entry",
                                      "peak_sqlite_per_entry",
                                      "retained_sqlite_per_entry",
                                      "store_bytes_per_entry"};
  for (int i = 0; i < kChildFigures; ++i) state.counters[names[i]] = v[i];
}

// Every cell of the same rows (A to E of rows 13 to the last), read with sqlite3_step.
void bareScan(benchmark::State& state, int shifts) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(storeFile(1).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT zeile, spalte, wert FROM zelle JOIN mappe ON mappe.id = zelle.mappe "
                     "WHERE netz = 'L1' AND nummer = ?1 AND blatt = 't' AND zeile BETWEEN 13 AND ?2 "
                     "AND spalte BETWEEN 1 AND 5 ORDER BY zeile, spalte",
                     -1, &stmt, nullptr);
  std::int64_t cells = 0;
  for (auto _ : state) {
    cells = 0;
    std::int64_t sum = 0;
    for (int n = shifts; n >= 1; --n) {
      sqlite3_bind_int(stmt, 1, n);
      sqlite3_bind_int(stmt, 2, kLastRow);
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        sum += sqlite3_column_int(stmt, 0) + sqlite3_column_int(stmt, 1);
        switch (sqlite3_column_type(stmt, 2)) {
          case SQLITE_INTEGER:
            sum += sqlite3_column_int64(stmt, 2);
            break;
          case SQLITE_FLOAT:
            sum += static_cast<std::int64_t>(sqlite3_column_double(stmt, 2));
            break;
          case SQLITE_TEXT:
            sum += sqlite3_column_bytes(stmt, 2) + *sqlite3_column_text(stmt, 2);
            break;
          default:
            break;
        }
        ++cells;
      }
      sqlite3_reset(stmt);
    }
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.counters["cells"] = static_cast<double>(cells);
  state.SetItemsProcessed(state.iterations() * shifts * kRows);
}

// Each iteration steps through the data-row records of the shifts, one statement per shift, and
// hands every record with its block to `record`; `finish` sees the iteration's end.
template <class Record, class Finish>
void scanRecords(benchmark::State& state, int shifts, int layout, Record record, Finish finish) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(storeFile(layout).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT block, cells FROM row_block JOIN mappe ON mappe.id = row_block.mappe "
                     "WHERE netz = 'L1' AND nummer = ?1 AND blatt = 't' AND block BETWEEN ?2 AND ?3",
                     -1, &stmt, nullptr);
  for (auto _ : state) {
    for (int n = shifts; n >= 1; --n) {
      sqlite3_bind_int(stmt, 1, n);
      sqlite3_bind_int64(stmt, 2, vorel::rowblock::blockOf(13));
      sqlite3_bind_int64(stmt, 3, vorel::rowblock::blockOf(kLastRow));
      while (sqlite3_step(stmt) == SQLITE_ROW)
        record(sqlite3_column_int64(stmt, 0),
               std::string_view(static_cast<const char*>(sqlite3_column_blob(stmt, 1)),
                                static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1))));
      sqlite3_reset(stmt);
    }
    finish();
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * shifts * kRows);
}

// The same rows of layout 2: each row block's record read with sqlite3_step and decoded.
void bareScanLayout2(benchmark::State& state, int shifts, int layout) {
  std::int64_t cells = 0, sum = 0, counted = 0;
  scanRecords(
      state, shifts, layout,
      [&](std::int64_t block, std::string_view record) {
        vorel::rowblock::decode(record, block,
                                [&](std::int32_t row, std::int32_t column, const vorel::CellView& v) {
                                  if (row < 13 || column > 5) return;
                                  sum += row + column + v.integer + static_cast<std::int64_t>(v.real) +
                                         static_cast<std::int64_t>(v.text.size());
                                  ++counted;
                                });
      },
      [&] {
        benchmark::DoNotOptimize(sum);
        cells = counted;
        counted = 0;
      });
  state.counters["cells"] = static_cast<double>(cells);
}

// The floor of a layout-2 reload: the same records read with sqlite3_step, one statement per
// shift, each record's bytes touched but not decoded.
void bareRecordScan(benchmark::State& state, int shifts, int layout) {
  std::int64_t bytes = 0, counted = 0;
  std::uint64_t sum = 0;
  scanRecords(
      state, shifts, layout,
      [&](std::int64_t block, std::string_view record) {
        sum += static_cast<std::uint64_t>(block) +
               (record.empty() ? 0u : static_cast<unsigned char>(record.back()));
        counted += static_cast<std::int64_t>(record.size());
      },
      [&] {
        benchmark::DoNotOptimize(sum);
        bytes = counted;
        counted = 0;
      });
  state.counters["record_bytes"] = static_cast<double>(bytes);
}

// What SQLite alone costs the store's reads: the same requests, each in a read transaction of its
// own with the reader's statements (its layout check and its range query), fetching each record
// without decoding it. Store reads less this is the decoding and the building of the replies.
void recordFetches(benchmark::State& state, int shifts, int layout) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(storeFile(layout).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_exec(db, "PRAGMA cache_size = -512", nullptr, nullptr, nullptr);
  sqlite3_stmt *begin = nullptr, *commit = nullptr, *version = nullptr, *range = nullptr;
  sqlite3_prepare_v3(db, "BEGIN", -1, SQLITE_PREPARE_PERSISTENT, &begin, nullptr);
  sqlite3_prepare_v3(db, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &commit, nullptr);
  sqlite3_prepare_v3(db, "PRAGMA user_version", -1, SQLITE_PREPARE_PERSISTENT, &version, nullptr);
  sqlite3_prepare_v3(db,
                     "SELECT m.id, b.block, b.cells FROM mappe AS m"
                     " LEFT JOIN row_block AS b ON b.mappe = m.id AND b.blatt = ?3"
                     " AND b.block BETWEEN ?4 AND ?5 WHERE m.netz = ?1 AND m.nummer = ?2",
                     -1, SQLITE_PREPARE_PERSISTENT, &range, nullptr);
  const auto request = [&](int number, int first, int last, std::int64_t& bytes) {
    sqlite3_step(begin);
    sqlite3_reset(begin);
    sqlite3_step(version);
    sqlite3_reset(version);
    sqlite3_bind_text(range, 1, "L1", 2, SQLITE_STATIC);
    sqlite3_bind_int(range, 2, number);
    sqlite3_bind_text(range, 3, "t", 1, SQLITE_STATIC);
    sqlite3_bind_int64(range, 4, vorel::rowblock::blockOf(first));
    sqlite3_bind_int64(range, 5, vorel::rowblock::blockOf(last));
    while (sqlite3_step(range) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_blob(range, 2));
      bytes += sqlite3_column_bytes(range, 2);
    }
    sqlite3_reset(range);
    sqlite3_step(commit);
    sqlite3_reset(commit);
  };
  std::int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (int n = shifts; n >= 1; --n) {
      request(n, 1, 12, bytes);
      for (int first = 13; first <= kLastRow; first += 500) request(n, first, first + 499, bytes);
    }
  }
  for (auto* s : {begin, commit, version, range}) sqlite3_finalize(s);
  sqlite3_close(db);
  state.counters["record_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * shifts * kRows);
}

// The store's share of a reload: the component answering the items a reload asks for (each
// shift's header, then its rows in blocks of 500), with no parsing into the sample store.
void storeReads(benchmark::State& state, int shifts, int layout) {
  bench::QuietHost host;
  vorel::ShiftStoreSource source(storeFile(layout), host);
  std::int64_t cells = 0;
  for (auto _ : state) {
    cells = 0;
    for (int n = shifts; n >= 1; --n) {
      const std::string book = "L1_" + std::to_string(n);
      Variant reply;
      source.Lesen(book + "t!A1-F12", reply, 2000, 0);
      for (int first = 13; first <= kLastRow; first += 500) {
        source.Lesen(book + "t!A" + std::to_string(first) + "-E" + std::to_string(first + 499), reply, 2000,
                     0);
        cells += reply.array().columns() * reply.array().rows();
      }
    }
  }
  state.counters["cells"] = static_cast<double>(cells);
  state.SetItemsProcessed(state.iterations() * shifts * kRows);
}

// Opening the store and reading one header, as the first request of a reload does.
void openStore(benchmark::State& state, int layout) {
  bench::QuietHost host;
  for (auto _ : state) {
    vorel::closeShiftStoreConnections();
    vorel::ShiftStoreSource source(storeFile(layout), host);
    Variant reply;
    source.Lesen("L1_1t!A1-F12", reply, 2000, 0);
    benchmark::DoNotOptimize(reply);
  }
}

void BM_ReloadOneShiftMode1(benchmark::State& state) {
  reload(state, 1, 1);
}
void BM_ReloadOneShiftMode1Layout2(benchmark::State& state) {
  reload(state, 1, 2);
}
void BM_ReloadOneShiftMode1Layout2Careful(benchmark::State& state) {
  reload(state, 1, 2, true);
}
// The same without the read-ahead threads, for a comparison in one run.
void BM_ReloadOneShiftMode1Layout2NoThread(benchmark::State& state) {
  reload(state, 1, 2, false, false);
}
void BM_ReloadShiftsMode3Layout2NoThread(benchmark::State& state) {
  reload(state, 3, 2, false, false);
}
void BM_ReloadShiftsMode3Layout2Careful(benchmark::State& state) {
  reload(state, 3, 2, true);
}
void BM_BareRecordScanOneShiftLayout2(benchmark::State& state) {
  bareRecordScan(state, 1, 2);
}
void BM_BareRecordScanShiftsLayout2(benchmark::State& state) {
  bareRecordScan(state, kShifts, 2);
}
void BM_BareScanOneShift(benchmark::State& state) {
  bareScan(state, 1);
}
void BM_ReloadShiftsMode3(benchmark::State& state) {
  reload(state, 3, 1);
}
void BM_ReloadShiftsMode3Layout2(benchmark::State& state) {
  reload(state, 3, 2);
}
void BM_BareScanShifts(benchmark::State& state) {
  bareScan(state, kShifts);
}
void BM_BareScanShiftsLayout2(benchmark::State& state) {
  bareScanLayout2(state, kShifts, 2);
}
void BM_BareScanShiftsWritten(benchmark::State& state) {
  bareScanLayout2(state, kShifts, 3);
}
void BM_ReloadOneShiftMode1Written(benchmark::State& state) {
  reload(state, 1, 3);
}
void BM_ReloadShiftsMode3Written(benchmark::State& state) {
  reload(state, 3, 3);
}
void BM_ReloadMemoryShiftsMode3Written(benchmark::State& state) {
  reloadMemory(state, 3, 3);
}
void BM_StoreReadsShiftsLayout2(benchmark::State& state) {
  storeReads(state, kShifts, 2);
}
void BM_StoreReadsOneShiftLayout2(benchmark::State& state) {
  storeReads(state, 1, 2);
}
void BM_RecordFetchesShiftsLayout2(benchmark::State& state) {
  recordFetches(state, kShifts, 2);
}
void BM_RecordFetchesOneShiftLayout2(benchmark::State& state) {
  recordFetches(state, 1, 2);
}
void BM_OpenStore(benchmark::State& state) {
  openStore(state, 1);
}
void BM_OpenStoreLayout2(benchmark::State& state) {
  openStore(state, 2);
}
void BM_ReloadMemoryOneShiftMode1(benchmark::State& state) {
  reloadMemory(state, 1, 1);
}
void BM_ReloadMemoryShiftsMode3(benchmark::State& state) {
  reloadMemory(state, 3, 1);
}
void BM_ReloadMemoryOneShiftMode1Layout2(benchmark::State& state) {
  reloadMemory(state, 1, 2);
}
void BM_ReloadMemoryShiftsMode3Layout2(benchmark::State& state) {
  reloadMemory(state, 3, 2);
}

BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStoreLayout2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareScanOneShift)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadOneShiftMode1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadOneShiftMode1Layout2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreReadsOneShiftLayout2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordFetchesOneShiftLayout2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareScanShifts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReloadShiftsMode3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReloadShiftsMode3Layout2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StoreReadsShiftsLayout2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecordFetchesShiftsLayout2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareScanShiftsLayout2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReloadOneShiftMode1Written)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadShiftsMode3Written)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareScanShiftsWritten)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareRecordScanOneShiftLayout2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadOneShiftMode1Layout2Careful)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRecordScanShiftsLayout2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReloadShiftsMode3Layout2Careful)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReloadOneShiftMode1Layout2NoThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadShiftsMode3Layout2NoThread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReloadMemoryOneShiftMode1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReloadMemoryShiftsMode3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReloadMemoryOneShiftMode1Layout2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReloadMemoryShiftsMode3Layout2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReloadMemoryShiftsMode3Written)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], kChildFlag, std::strlen(kChildFlag)) == 0) {
    const int code = std::atoi(argv[1] + std::strlen(kChildFlag));
    return memoryChild(static_cast<std::int16_t>(code / 10), code % 10);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
