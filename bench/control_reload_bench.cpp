// The control's share of a reload alone: DatenInFeld parsing packed block replies of 500 rows, as
// the SQLite store builds them, into the sample store, with no store read and no plotting. The
// rows are those of the reload benchmark's store: a time text, a counter, the trend, a value.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/ordinary_rows.h"
#include "bench_shifts.h"
#include "control/trend.h"
#include "services/error_journal.h"
#include "services/module_state.h"

namespace {

using vorel::CellArray;
using vorel::Variant;

constexpr int kBlockRows = 500;
// Entries per trend before the positions start again, about a 21-shift reload's worth, so that the
// writes go to memory already touched, as a reload into reused chunks does.
constexpr std::int32_t kEntriesPerPass = 600'000;

// Block b of shift 1: rows 13 + 500 b to 512 + 500 b. The sample rows are held whole, as the
// store's reader holds the common row.
Variant blockReply(int b, int start, bool asErrors) {
  auto cells = std::make_shared<CellArray>(5, kBlockRows, CellArray::Packed{});
  for (int r = 0; r < kBlockRows; ++r) {
    const int i = b * kBlockRows + r, s = i / 5, t = i % 5 + 1;
    const std::string time = bench::timeText(start + s);
    if (asErrors) {
      cells->putText(0, r, time);
      cells->putText(1, r, "Error");
      cells->putInt32(2, r, 57);
      continue;
    }
    CellArray::PackedWriter(*cells).sampleRow(cells->packedIndex(0, r), time.data(), t * 100000 + s, t,
                                              std::sin(s * 0.001 * t) * 100.0);
  }
  return Variant(cells);
}

struct Fixture {
  bench::QuietHost host;
  std::shared_ptr<vorel::ErrorJournal> journal = std::make_shared<vorel::ErrorJournal>();
  std::unique_ptr<vorel::Trend> trend;
  std::vector<Variant> replies;

  explicit Fixture(bool asErrors) {
    vorel::resetModuleState();
    journal->setQuiet(true);
    vorel::registerErrorJournal(journal);
    trend = std::make_unique<vorel::Trend>(host);
    vorel::Trend& T = *trend;
    const int start = 6 * 3600;
    auto header = std::make_shared<CellArray>(6, 12);
    header->at(1, 6) = bench::dateText(0);
    header->at(2, 6) = "DD.MM.YYYY";
    T.Kopfdaten(1) = Variant(header);
    T.SchichtBeginn(1) = 45352.0 + start / 86400.0;  // 1 March 2024, 06:00
    T.SchichtEnde(1) = T.SchichtBeginn(1) + 8.0 / 24.0;
    for (int t = 1; t <= 5; ++t) T.TaktStand(t, 1) = vorel::CounterPair{t * 100000, t * 100000 + 28799};
    T.ZeitFormat("DD.MM.YYYY");
    // Two in turn: a real reply is parsed just after the store built it, its cells still cached.
    for (int b = 0; b < 2; ++b) replies.push_back(blockReply(b, start, asErrors));
  }
};

void parseBlocks(benchmark::State& state, bool asErrors, bool careful = false) {
  Fixture f(asErrors);
  vorel::Trend& T = *f.trend;
  vorel::acquisition::setCarefulRowsOnly(T, careful);
  std::size_t next = 0;
  for (auto _ : state) {
    if (T.Zeiger(1) >= kEntriesPerPass)
      for (int t = 1; t <= 5; ++t) T.Zeiger(t) = 0;
    T.DatenInFeld(f.replies[next], 1, vorel::kFalse);
    next = (next + 1) % f.replies.size();
  }
  std::uint64_t reports = 0;
  for (const auto& run : f.journal->runs()) reports += run.count;
  if (reports != 0) state.SkipWithError("DatenInFeld reported an error");
  state.SetItemsProcessed(state.iterations() * kBlockRows);
  state.counters["ns_per_row"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlockRows,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DatenInFeldSamples(benchmark::State& state) {
  parseBlocks(state, false);
}
BENCHMARK(BM_DatenInFeldSamples)->Unit(benchmark::kMicrosecond);

// The same rows, every one through the steps.
void BM_DatenInFeldSamplesCareful(benchmark::State& state) {
  parseBlocks(state, false, true);
}
BENCHMARK(BM_DatenInFeldSamplesCareful)->Unit(benchmark::kMicrosecond);

// Error rows write all five trends each; their share of a real reload is small.
void BM_DatenInFeldErrorRows(benchmark::State& state) {
  parseBlocks(state, true);
}
BENCHMARK(BM_DatenInFeldErrorRows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
