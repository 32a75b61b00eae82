// A reload from the SQLite shift store into the sample store, against a bare scan of the same
// cells in the same run: one 8-hour shift at one sample per second per trend (144,000 rows) in
// mode 1, and 21 such shifts in mode 3. Plotting is left out by keeping every trend inactive.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/trend.h"
#include "platform/host.h"
#include "services/error_journal.h"
#include "services/module_state.h"
#include "shiftstore/shift_store.h"

namespace {

using vorel::Variant;

constexpr int kShifts = 21;
constexpr int kSeconds = 8 * 3600;
constexpr int kRows = kSeconds * 5;
constexpr int kLastRow = 12 + kRows;

class BenchHost : public vorel::Host, public vorel::TimerService {
 public:
  void processPendingMessages() override {}
  void messageBox(const std::string& text) override {
    std::fprintf(stderr, "message box: %s\n", text.c_str());
  }
  float twipsPerPixelX() const override { return 15; }
  float twipsPerPixelY() const override { return 15; }
  void neuEinlesen(vorel::Boolean&) override {}
  vorel::PicturePtr loadPicture(const std::string&) override { vorel::raiseError(vorel::err::kFileNotFound); }
  int startTimer(int, std::function<void()>) override { return 1; }
  void stopTimer(int) override {}
};

std::string timeText(int seconds) {
  seconds = ((seconds % 86400) + 86400) % 86400;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

std::string dateText(int day) {  // day 0 = 01.03.2024, negative days back into February
  static const int kFebruary = 29;
  int d = day + 1, m = 3;
  while (d < 1) {
    d += kFebruary;
    m = 2;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.2024", d, m);
  return text;
}

// Shift n (1 = running) starts 8 hours before shift n - 1; shift 1 starts at 06:00 on 1 March.
void writeStore(const std::string& file) {
  vorel::ShiftStoreWriter writer(file);
  for (int n = 1; n <= kShifts; ++n) {
    int start = 6 * 3600 - (n - 1) * kSeconds;
    int day = static_cast<int>(std::floor(start / 86400.0));
    std::vector<std::vector<Variant>> header(12, std::vector<Variant>(6));
    header[6][1] = dateText(day);
    header[6][2] = "DD.MM.YYYY";
    header[7][1] = timeText(start);
    header[7][2] = timeText(start + kSeconds);
    header[8][1] = kLastRow;
    writer.writeSheet("L1", n, 't', header, 1);
    std::vector<std::vector<Variant>> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      int s = i / 5, t = i % 5 + 1;
      rows.push_back({timeText(start + s), std::int32_t{t * 100000 + s}, std::int32_t{t},
                      std::sin(s * 0.001 * t) * 100.0});
    }
    writer.writeSheet("L1", n, 't', rows, 13);
    std::int64_t id = writer.workbook("L1", n);
    for (int t = 1; t <= 5; ++t) {
      writer.setCell(id, 'd', 7, 7 + t, std::int32_t{t * 100000});
      writer.setCell(id, 'd', 15, 7 + t, std::int32_t{t * 100000 + kSeconds - 1});
    }
    writer.setCell(id, 'd', 19, 2, timeText(start + kSeconds));
  }
}

const std::string& storeFile() {
  static const std::string file = [] {
    std::string f = (std::filesystem::temp_directory_path() / "voreltrend_reload_bench_v1.db").string();
    std::string done = f + ".complete";
    if (!std::filesystem::exists(done)) {
      std::filesystem::remove(f);
      writeStore(f);
      std::FILE* marker = std::fopen(done.c_str(), "w");
      if (marker) std::fclose(marker);
    }
    return f;
  }();
  return file;
}

struct Fixture {
  BenchHost host;
  std::shared_ptr<vorel::ErrorJournal> journal = std::make_shared<vorel::ErrorJournal>();
  std::unique_ptr<vorel::Trend> trend;
  explicit Fixture(std::int16_t art) {
    vorel::resetModuleState();
    journal->setQuiet(true);
    vorel::registerErrorJournal(journal);
    vorel::registerShiftStore(storeFile(), host);
    trend = std::make_unique<vorel::Trend>(host);
    trend->UserControl_Initialize();
    trend->setSize(11835, 7260);
    auto& p = trend->Eigenschaften;
    p.NetzwerkBezeichnung = "L1";
    p.SchichtNummer = 1;
    p.AufnahmeArt = art;
    p.MaxSchichten = kShifts;
    p.VorgabeSekTakt = art == 3 ? kShifts * kSeconds : 0;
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
};

// Resident set size now, in bytes.
double rssBytes() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void reload(benchmark::State& state, std::int16_t art, int shifts) {
  Fixture f(art);
  // Baseline: the store open, the control made, nothing loaded yet. The first reload is the one
  // whose memory counts: it starts from the empty store.
  f.trend->HoleDaten("L1_1t!A1-F12", 2000);
  malloc_trim(0);
  std::size_t heapBefore = mallinfo2().uordblks;
  double rssBefore = rssBytes();
  bool first = true;
  double heapPerEntry = 0, storePerEntry = 0, rssPerEntry = 0;
  for (auto _ : state) {
    f.trend->NeuEinlesen();
    if (first) {
      first = false;
      double n = static_cast<double>(f.entries());
      heapPerEntry = (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heapBefore)) / n;
      storePerEntry = static_cast<double>(f.trend->Daten.allocatedBytes()) / n;
      rssPerEntry = (rssBytes() - rssBefore) / n;
    }
  }
  if (f.entries() != static_cast<std::int64_t>(shifts) * (kRows + 5) || f.acquisitionReports() != 0)
    state.SkipWithError(("the reload did not load every row cleanly: " + std::to_string(f.entries()) +
                         " entries, " + std::to_string(f.acquisitionReports()) + " reports")
                            .c_str());
  state.counters["rows"] = static_cast<double>(shifts) * kRows;
  state.counters["entries"] = static_cast<double>(f.entries());
  state.counters["heap_bytes_per_entry"] = heapPerEntry;
  state.counters["store_bytes_per_entry"] = storePerEntry;
  state.counters["rss_bytes_per_entry"] = rssPerEntry;
  state.SetItemsProcessed(state.iterations() * shifts * kRows);
}

// Every cell of the same rows (A to E of rows 13 to the last), read with sqlite3_step.
void bareScan(benchmark::State& state, int shifts) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(storeFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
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

void BM_ReloadOneShiftMode1(benchmark::State& state) {
  reload(state, 1, 1);
}
void BM_BareScanOneShift(benchmark::State& state) {
  bareScan(state, 1);
}
void BM_ReloadShiftsMode3(benchmark::State& state) {
  reload(state, 3, kShifts);
}
void BM_BareScanShifts(benchmark::State& state) {
  bareScan(state, kShifts);
}

BENCHMARK(BM_BareScanOneShift)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadOneShiftMode1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareScanShifts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReloadShiftsMode3)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
