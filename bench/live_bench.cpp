// Live following against the work it saves, in one run: 21 eight-hour shifts held in mode 3 (one
// sample per second per trend, the running shift half recorded), five trends drawn. Measured: a
// full reload of the same data, a whole-span redraw, an update that adds 5 rows (one interval of
// five trends), and an update that finds nothing new, with the rows it reads from the store.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_shifts.h"
#include "control/trend.h"
#include "platform/registry.h"
#include "services/error_journal.h"
#include "services/module_state.h"
#include "shiftstore/shift_store.h"

namespace {

using bench::dateText;
using bench::timeText;
using vorel::Variant;

constexpr int kShifts = 21;
constexpr int kSeconds = 8 * 3600;
constexpr int kRecordedSeconds = kSeconds / 2;  // of the running shift
constexpr int kShiftStart = 6 * 3600;

std::vector<Variant> row(int start, int s, int t) {
  return {timeText(start + s), std::int32_t{t * 100000 + s}, std::int32_t{t},
          std::sin(s * 0.001 * t) * 40.0 + 50};
}

// Shift n (1 = running) starts 8 hours before shift n - 1; shift 1 starts at 06:00 on 1 March and
// holds its first half; its planned end stands in b19, so new rows fall inside the span.
void writeStore(const std::string& file) {
  vorel::ShiftStoreWriter writer(file);
  for (int n = 1; n <= kShifts; ++n) {
    const int start = kShiftStart - (n - 1) * kSeconds;
    const int day = static_cast<int>(std::floor(start / 86400.0));
    const int seconds = n == 1 ? kRecordedSeconds : kSeconds;
    std::vector<std::vector<Variant>> header(12, std::vector<Variant>(6));
    header[5][1] = std::int32_t{n};
    header[6][1] = dateText(day);
    header[6][2] = "DD.MM.YYYY";
    header[7][1] = timeText(start);
    header[7][2] = timeText(start + kSeconds);
    header[8][1] = std::int32_t{12 + seconds * 5};
    writer.writeSheet("L1", n, 't', header, 1);
    std::vector<std::vector<Variant>> rows;
    rows.reserve(static_cast<std::size_t>(seconds) * 5);
    for (int s = 0; s < seconds; ++s)
      for (int t = 1; t <= 5; ++t) rows.push_back(row(start, s, t));
    writer.writeSheet("L1", n, 't', rows, 13);
    const std::int64_t id = writer.workbook("L1", n);
    for (int t = 1; t <= 5; ++t) {
      writer.setCell(id, 'd', 7, 7 + t, std::int32_t{t * 100000});
      writer.setCell(id, 'd', 15, 7 + t, std::int32_t{t * 100000 + kSeconds - 1});
    }
    writer.setCell(id, 'd', 19, 2, timeText(start + kSeconds));
  }
}

// Counts the store reads that name data rows, passing everything to the real instance.
std::int64_t rowReads = 0;
class CountingSource : public vorel::Datenquelle {
 public:
  explicit CountingSource(std::shared_ptr<vorel::Datenquelle> inner) : inner_(std::move(inner)) {}
  void Anmelden(const std::string& item, std::int32_t mode, std::int32_t rate) override {
    inner_->Anmelden(item, mode, rate);
  }
  void Abmelden() override { inner_->Abmelden(); }
  void Lesen(const std::string& item, Variant& ergebnis, std::int16_t p, std::int32_t f) override {
    if (item.find("t!A") != std::string::npos && item.find("t!A1-") == std::string::npos) ++rowReads;
    inner_->Lesen(item, ergebnis, p, f);
  }

 private:
  std::shared_ptr<vorel::Datenquelle> inner_;
};

struct Fixture {
  std::string file = (std::filesystem::temp_directory_path() / "voreltrend_live_bench.db").string();
  bench::QuietHost host;  // notifications come from the benchmark
  std::unique_ptr<vorel::Trend> trend;
  int recorded = kRecordedSeconds;  // seconds of the running shift in the store

  Fixture() {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
    writeStore(file);
    vorel::resetModuleState();
    vorel::ComponentRegistry::current().clear();
    vorel::registerErrorJournal(std::make_shared<vorel::ErrorJournal>("/dev/null"));
    vorel::registerShiftStore(file, host);
    vorel::ComponentRegistry real = vorel::ComponentRegistry::current();
    vorel::ComponentRegistry::current().registerFactory<vorel::Datenquelle>(
        vorel::kDatenquelleClass, [real]() mutable -> std::shared_ptr<vorel::Datenquelle> {
          return std::make_shared<CountingSource>(real.create<vorel::Datenquelle>(vorel::kDatenquelleClass));
        });
    trend = std::make_unique<vorel::Trend>(host);
    trend->UserControl_Initialize();
    trend->setSize(vorel::Trend::kDesignBreite, vorel::Trend::kDesignHoehe);
    trend->put_NetzwerkBezeichnung("L1");
    trend->put_SchichtNummer(1);
    trend->put_AufnahmeArt(3);
    trend->put_VorgabeSekTakt(kShifts * kSeconds);
    trend->put_MaxSchichten(kShifts);
    trend->put_VorgabeReferenzTakt(1);
    trend->put_ScalaXAnzeigeFaktor(1);
    for (std::int16_t t = 1; t <= 5; ++t) {
      trend->put_TrendAktiv(t, vorel::kTrue);
      trend->put_ScalaMin(t, 0);
      trend->put_ScalaMax(t, 100);
      trend->put_Farbe(t, 0x2040A0 * t);
    }
    trend->put_Mitlaufen(vorel::kTrue);
    trend->put_Start(vorel::kTrue);
  }

  // The recorder's next interval: one row per trend, then B9.
  void appendInterval() {
    vorel::ShiftStoreWriter writer(file);
    std::vector<std::vector<Variant>> rows;
    for (int t = 1; t <= 5; ++t) rows.push_back(row(kShiftStart, recorded, t));
    const std::int32_t first = 13 + recorded * 5;
    writer.writeSheet("L1", 1, 't', rows, first);
    writer.setCell(writer.workbook("L1", 1), 't', 9, 2, std::int32_t{first + 4});
    ++recorded;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_FullReload(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.trend->put_Start(vorel::kTrue);
  state.counters["entries"] = f.trend->Zeiger(1);
}
BENCHMARK(BM_FullReload)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RedrawWhole(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.trend->put_BildZeigen(vorel::kTrue);
}
BENCHMARK(BM_RedrawWhole)->Unit(benchmark::kMillisecond);

void BM_UpdateFiveRows(benchmark::State& state) {
  Fixture& f = fixture();
  f.trend->put_BildZeigen(vorel::kTrue);  // the picture as an operator last saw it
  f.trend->put_Start(vorel::kTrue);
  std::int64_t reads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.appendInterval();
    const std::int64_t before = rowReads;
    state.ResumeTiming();
    f.trend->DCSMitlaufen_OnNewData();
    state.PauseTiming();
    reads += rowReads - before;
    state.ResumeTiming();
  }
  state.counters["row_reads_per_update"] =
      static_cast<double>(reads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UpdateFiveRows)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_UpdateNothingNew(benchmark::State& state) {
  Fixture& f = fixture();
  const std::int64_t before = rowReads;
  for (auto _ : state) f.trend->DCSMitlaufen_OnNewData();
  state.counters["row_reads_per_update"] =
      static_cast<double>(rowReads - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UpdateNothingNew)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
