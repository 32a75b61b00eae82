// A redraw of the rolling view over all shifts of five trends, at the whole span and zoomed to 1/16
// in the middle, against the floor: the fastest bare loop over the same stored entries that
// computes each entry's pixel column and the per-column minimum, maximum and last value. Sizes per
// trend: 4 shifts at one sample a second (115 k), 21 shifts (605 k), the same with every ordinary
// sample stored ten times (605kx10: the 605 k picture) and 28 shifts at ten samples a second (8 M).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart_state.h"
#include "chart/fast_points.h"
#include "control/trend.h"
#include "redraw_data.h"
#include "services/module_state.h"
#include "services/parameter_object.h"
#include "services/resolution.h"

namespace {

using namespace vorel;

class QuietHost : public Host {
 public:
  void processPendingMessages() override {}
  void messageBox(const std::string&) override {}
  float twipsPerPixelX() const override { return 15; }
  float twipsPerPixelY() const override { return 15; }
  void neuEinlesen(Boolean&) override {}
  PicturePtr loadPicture(const std::string&, int) override { return nullptr; }
};

struct Chart {
  explicit Chart(const redraw_data::Size& size) : size(size) {
    registerSettingsParameterObject(
        {{"parameter<.aufloesung>", "1280"}, {"Ch-1.param_client<.arabisch>", "0"}});
    trend = std::make_unique<Trend>(host);
    trend->setSize(11835, 7260);  // Grafik 10050 x 5535 twips, 670 x 369 pixels
    tproperty& p = trend->Eigenschaften;
    p.AufnahmeArt = 3;
    p.VorgabeSekTakt = size.span();
    p.SchichtNummer = 1;
    p.VorgabeReferenzTakt = 1;
    p.ScalaXAnzeigeFaktor = 3600;
    p.ScalaXAnzeigeFormat.assign(1, '0');  // assigning the literal trips a false -Wrestrict in GCC 12
    p.FarbeGrafikHintergrund = 0xFFFFFF;
    p.FarbeFehler = 0x0000FF;
    for (int t = 1; t <= 5; ++t) {
      p.TrendAktiv(t) = kTrue;
      trend->Vorgabe(t) = trendvorgaben{static_cast<std::int32_t>(0x202020 * t), 0.0, 100.0};
    }
    std::int32_t zeiger[6] = {};
    redraw_data::generate(size, [&](int t, const redraw_data::Sample& s) {
      while (trend->Daten.Kapazitaet() < zeiger[t]) trend->Daten.grow();
      Datensatz d;
      d.Zeitpunkt = 45000 + s.seconds / 86400.0;
      d.Sekunden = s.seconds;
      d.Takte = s.seconds;
      d.Wert = s.value;
      d.Status = s.status;
      trend->Daten.put(t, zeiger[t]++, d);
    });
    trend->Summe = size.span();
    for (int t = 1; t <= 5; ++t) {
      trend->Zeiger(t) = zeiger[t] - 1;
      trend->ZeichenBereich.Von(t) = 0;
      trend->ZeichenBereich.Bis(t) = zeiger[t];
    }
  }

  // As after a zoom: the empty chart, then everything stored.
  void redraw(double windowStart, double windowWidth) {
    trend->Eigenschaften.ScalaXAnfang = windowStart;
    trend->Eigenschaften.ScalaXBreite = windowWidth;
    for (int t = 1; t <= 5; ++t) {
      trend->LetzterPunkt(t).X = -9999;
      trend->Fehlerbeginn(t) = 0;
    }
    trend->BildAnzeigen();
    trend->DatenAnzeigen(trend->ZeichenBereich, trend->Eigenschaften.SchichtNummer, kTrue);
  }

  redraw_data::Size size;
  QuietHost host;
  std::unique_ptr<Trend> trend;
};

// One chart at a time: the largest holds about 1.2 GB of samples.
Chart& chart(const redraw_data::Size& size = {}) {
  static std::unique_ptr<Chart> c;
  if (!c || !(c->size == size)) {
    c.reset();
    c = std::make_unique<Chart>(size);
  }
  return *c;
}

struct NamedSize {
  const char* name;
  redraw_data::Size size;
};
// 605kx10 stores each ordinary sample of 605k ten times: the picture of 605k from 6 M entries a
// trend, so that what grows with the entries shows apart from what the 8 M picture adds.
constexpr NamedSize kSizes[] = {
    {"115k", {4, 1}}, {"605k", {21, 1}}, {"605kx10", {21, 1, 10}}, {"8M", {28, 10}}};

void redrawWhole(benchmark::State& state, const redraw_data::Size& size) {
  Chart& c = chart(size);
  for (auto _ : state) c.redraw(0, 100);
}

void redrawZoomed16(benchmark::State& state, const redraw_data::Size& size) {
  Chart& c = chart(size);
  for (auto _ : state) c.redraw(50 - 100.0 / 32, 100.0 / 16);
}

// The first redraw after the store changed: the chunk summaries are rebuilt as well.
// Rewrites one entry as it was: the store counts as changed, its contents are the same.
void touchStore(Chart& c) {
  const Datensatz d = c.trend->Daten.get(1, 0);
  c.trend->Daten.put(1, 0, d);
}

void BM_RedrawWholeAfterChange(benchmark::State& state) {
  Chart& c = chart();
  for (auto _ : state) {
    state.PauseTiming();
    touchStore(c);
    state.ResumeTiming();
    c.redraw(0, 100);
  }
}

// The reload's closing call (only the carried points, up to the right edge) after the store changed:
// it also describes the stored chunks for the redraws that follow.
void closingCall(Chart& c) {
  Bereich tail;
  for (int t = 1; t <= 5; ++t) tail.Von(t) = tail.Bis(t) = c.trend->ZeichenBereich.Bis(t);
  c.trend->DatenAnzeigen(tail, 1, kTrue);
}

void BM_ClosingCallAfterChange(benchmark::State& state) {
  Chart& c = chart();
  for (auto _ : state) {
    state.PauseTiming();
    touchStore(c);
    state.ResumeTiming();
    closingCall(c);
  }
}

// The first redraw after a reload, as an operator's first zoom meets it.
void BM_RedrawWholeAfterReload(benchmark::State& state) {
  Chart& c = chart();
  for (auto _ : state) {
    state.PauseTiming();
    touchStore(c);
    closingCall(c);
    state.ResumeTiming();
    c.redraw(0, 100);
  }
}

// The whole span's points of every trend, as the redraw reduces them, without drawing them: the
// part of the redraw that reads the samples. Columns of more samples span more of the height, so
// the drawing of their strokes grows with the samples where this part should not; the sum of the
// columns' spans in pixels (YMax - YMin) shows by how much.
chart::PlotGeometry wholeSpan(const Chart& c) {
  chart::PlotGeometry g;
  chart::chooseView(c.trend->Eigenschaften.AufnahmeArt, g);
  g.BreitePixel = 670;
  g.HoehePixel = 369;
  g.ZeitBreite = c.size.span();
  return g;
}

std::int64_t buildAllPoints(Chart& c, const chart::PlotGeometry& g, std::vector<Punkt>& pool) {
  std::int64_t spans = 0;
  for (int t = 1; t <= 5; ++t) {
    chart::Punkte P(pool);
    const chart::PointRequest request{t, &g, 0.0, 100.0, 0, c.trend->Zeiger(t)};
    if (!chart::buildPointsFast(
            c.trend->Daten, request, c.trend->chart_->caches, [] { return false; }, P))
      return -1;
    for (std::int32_t k = 0; k <= P.n; ++k)
      spans += P.slots[static_cast<std::size_t>(k)].YMax - P.slots[static_cast<std::size_t>(k)].YMin;
    pool.swap(P.slots);
  }
  return spans;
}

void pointsWhole(benchmark::State& state, const redraw_data::Size& size) {
  Chart& c = chart(size);
  const chart::PlotGeometry g = wholeSpan(c);
  std::vector<Punkt> pool;
  for (auto _ : state)
    if (buildAllPoints(c, g, pool) < 0) state.SkipWithError("the fast build declined");
}

void floorLoop(benchmark::State& state, const redraw_data::Size& size) {
  Chart& c = chart(size);
  const SampleStore& store = c.trend->Daten;
  const int windowWidth = 670;
  const double k = windowWidth / static_cast<double>(size.span());
  std::vector<double> mn(windowWidth + 2), mx(windowWidth + 2), last(windowWidth + 2);
  for (auto _ : state) {
    for (int t = 1; t <= 5; ++t) {
      const std::int32_t n = c.trend->ZeichenBereich.Bis(t);
      int column = -1;
      double lo = 0, hi = 0, lastValue = 0;
      for (std::int32_t e = 0; e < n; e += SampleStore::kChunkSize) {
        const SampleStore::Chunk* ch = store.chunk(t, e >> SampleStore::kChunkShift);
        const std::int32_t m = std::min<std::int32_t>(SampleStore::kChunkSize, n - e);
        const std::int32_t* pos = ch->Sekunden.data();
        const double* value = ch->Wert.data();
        for (std::int32_t i = 0; i < m; ++i) {
          const int s = static_cast<int>(pos[i] * k);
          const double v = value[i];
          if (s != column) {
            if (column >= 0 && column <= windowWidth) {
              mn[column] = lo;
              mx[column] = hi;
              last[column] = lastValue;
            }
            column = s;
            lo = hi = v;
          }
          lo = v < lo ? v : lo;
          hi = v > hi ? v : hi;
          lastValue = v;
        }
      }
      if (column >= 0 && column <= windowWidth) {
        mn[column] = lo;
        mx[column] = hi;
        last[column] = lastValue;
      }
    }
    benchmark::DoNotOptimize(mn.data());
    benchmark::DoNotOptimize(mx.data());
    benchmark::DoNotOptimize(last.data());
    benchmark::ClobberMemory();
  }
}

// Grouped by size, so that each chart is built once.
void registerBySize() {
  for (const NamedSize& s : kSizes) {
    const std::string suffix = std::string("/") + s.name;
    const redraw_data::Size size = s.size;
    benchmark::RegisterBenchmark(("BM_Floor" + suffix).c_str(), floorLoop, size)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_RedrawWhole" + suffix).c_str(), redrawWhole, size)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_RedrawZoomed16" + suffix).c_str(), redrawZoomed16, size)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_PointsWhole" + suffix).c_str(), pointsWhole, size)
        ->Unit(benchmark::kMillisecond);
    if (std::string(s.name) != "605k") continue;
    benchmark::RegisterBenchmark("BM_RedrawWholeAfterChange", BM_RedrawWholeAfterChange)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ClosingCallAfterChange", BM_ClosingCallAfterChange)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RedrawWholeAfterReload", BM_RedrawWholeAfterReload)
        ->Unit(benchmark::kMillisecond);
  }
}

// FNV-1a (64 bits) over the bytes of Grafik's raster: a picture that changes changes this.
std::uint64_t pictureHash(const Trend& trend) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint32_t px : trend.Grafik.surface().pixels())
    for (int k = 0; k < 4; ++k) {
      h ^= (px >> (8 * k)) & 0xFFu;
      h *= 0x100000001b3ull;
    }
  return h;
}

// Bytes per stored entry: the sample store's chunks, and the chunk summaries with their min/max
// index that a redraw has built.
void printBytesPerEntry(const char* name, const Chart& c) {
  std::size_t entries = 0, summaryBytes = 0;
  for (int t = 1; t <= 5; ++t) entries += static_cast<std::size_t>(c.trend->Zeiger(t)) + 1;
  for (const auto& trend : c.trend->chart_->caches.summaries)
    for (const chart::PositionSummaries& s : trend) {
      summaryBytes += s.chunks.capacity() * sizeof(chart::ChunkSummary);
      for (const chart::ChunkSummary& cs : s.chunks)
        summaryBytes +=
            cs.special.capacity() * sizeof(std::uint16_t) + cs.valueIndex.capacity() * sizeof(double);
    }
  const double n = static_cast<double>(entries);
  std::printf("bytes_per_entry/%s store %.2f, summaries and index %.2f\n", name,
              static_cast<double>(c.trend->Daten.allocatedBytes()) / n,
              static_cast<double>(summaryBytes) / n);
}

// The process's memory in huge pages (AnonHugePages of /proc/self/smaps_rollup), in MB; -1 where
// the kernel does not say.
double hugePagesMb() {
  std::FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
  if (f == nullptr) return -1;
  char line[256];
  double kb = -1;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "AnonHugePages: %lf kB", &kb) == 1) break;
  std::fclose(f);
  return kb < 0 ? -1 : kb / 1024.0;
}

// The pictures the timed redraws leave, so that a change of speed can be told from a change of
// what is drawn.
void printPictureHashes() {
  for (const NamedSize& s : kSizes) {
    Chart& c = chart(s.size);
    c.redraw(0, 100);
    std::printf("picture_hash_whole/%s %016llx\n", s.name,
                static_cast<unsigned long long>(pictureHash(*c.trend)));
    c.redraw(50 - 100.0 / 32, 100.0 / 16);
    std::printf("picture_hash_zoomed/%s %016llx\n", s.name,
                static_cast<unsigned long long>(pictureHash(*c.trend)));
    printBytesPerEntry(s.name, c);
    std::printf("huge_pages_mb/%s %.0f\n", s.name, hugePagesMb());
    std::vector<Punkt> pool;
    std::printf("column_heights_whole/%s %lld\n", s.name,
                static_cast<long long>(buildAllPoints(c, wholeSpan(c), pool)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--picture_hashes") == 0) {
      printPictureHashes();
      return 0;
    }
  registerBySize();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
