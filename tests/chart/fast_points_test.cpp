#include "chart/fast_points.h"

#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "chart/chart_state.h"
#include "chart/curves_fixture.h"
#include "chart/pixel_map.h"
#include "chart/summaries.h"

namespace vorel::testing {
namespace {

bool buildFast(Trend& trend, const chart::PointRequest& request, chart::Punkte& P) {
  return chart::buildPointsFast(
      trend.Daten, request, trend.chart_->caches, [] { return false; }, P);
}

// Builds the points both ways from the same start (`fast` and `stepwise` as the caller set them)
// and compares them field for field, and the slot after the last point.
::testing::AssertionResult buildsAgree(Trend& trend, const chart::PointRequest& request, chart::Punkte fast,
                                       chart::Punkte stepwise) {
  if (!buildFast(trend, request, fast)) return ::testing::AssertionFailure() << "the fast build declined";
  Handler h("test");
  chart::buildPointsStepwise(trend, h, request, stepwise);
  if (fast.n != stepwise.n) return ::testing::AssertionFailure() << fast.n << " points, not " << stepwise.n;
  for (std::int32_t k = 0; k <= stepwise.n; ++k) {
    const Punkt &s = fast.slots[static_cast<std::size_t>(k)],
                &r = stepwise.slots[static_cast<std::size_t>(k)];
    if (std::tie(s.X, s.Y, s.YMin, s.YMax, s.Status) != std::tie(r.X, r.Y, r.YMin, r.YMax, r.Status))
      return ::testing::AssertionFailure()
             << "point " << k << ": X " << s.X << " Y " << s.Y << " YMin " << s.YMin << " YMax " << s.YMax
             << " Status " << s.Status << ", not X " << r.X << " Y " << r.Y << " YMin " << r.YMin << " YMax "
             << r.YMax << " Status " << r.Status;
  }
  if (fast.slots[static_cast<std::size_t>(stepwise.n) + 1].X != 0)
    return ::testing::AssertionFailure() << "the slot after the last point is not zeroed";
  return ::testing::AssertionSuccess();
}

// Builds entries a..b of `request` in parts as a redraw cuts them, side by side in no particular
// order, and joins their points in order: false where a part fails. The entries where parts
// begin go to *cutEntries.
bool buildInParts(Trend& trend, const chart::PointRequest& request, const Punkt* carried, int parts,
                  std::vector<Punkt>& joined, std::vector<std::int32_t>* cutEntries = nullptr) {
  const chart::PlotGeometry& g = *request.g;
  EXPECT_TRUE(
      chart::nonDecreasing(trend.chart_->caches, trend.Daten, request.t, g.cycles, request.a, request.b));
  const chart::PositionSummaries& s =
      chart::summaries(trend.chart_->caches, trend.Daten, request.t, g.cycles);
  std::vector<double> cuts(static_cast<std::size_t>(parts));
  const int n = chart::cutColumns(trend.Daten, request, carried, parts, cuts.data());
  const chart::ColumnMap columns{g.BreitePixel, g.ZeitBreite};
  std::vector<std::int32_t> begin{request.a};
  for (int k = 0; k < n; ++k)
    begin.push_back(chart::firstEntryAt(trend.Daten, s, request.t, g.cycles, request.a + 1, request.b,
                                        columns.firstWith(cuts[static_cast<std::size_t>(k)])));
  begin.push_back(request.b + 1);
  if (cutEntries != nullptr) *cutEntries = std::vector<std::int32_t>(begin.begin() + 1, begin.end() - 1);
  std::vector<std::vector<Punkt>> out(begin.size() - 1);
  bool built = true;
  for (std::size_t k = out.size(); k-- > 0;) {  // the last first: no part leans on one before it
    chart::PointRequest part = request;
    part.a = begin[k];
    part.b = begin[k + 1] - 1;
    chart::ColumnStartTable starts;
    built = chart::buildPointsPart(trend.Daten, part, s, starts, k == 0 ? carried : nullptr, out[k]) && built;
  }
  joined.clear();
  for (const auto& o : out) joined.insert(joined.end(), o.begin(), o.end());
  return built;
}

// The fast build must give the step-wise build's points for any mix of samples.
TEST_F(Curves, FastAndStepwiseBuildsAgree) {
  std::mt19937 rng(11);
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 400000;
  const std::int32_t n = 3 * chart::kSummaryMinRange;
  // Sparse positions, unsorted ones, and dense ones (several entries a second), whose columns
  // cover hundreds of entries and so are reduced through the chunks' min/max index, the last
  // without special entries, so that whole chunks fall into one column.
  for (auto [sorted, maxStep, kinds] : {std::tuple{true, 40u, 2000u}, std::tuple{false, 40u, 200u},
                                        std::tuple{true, 2u, 2000u}, std::tuple{true, 2u, 1u << 30}}) {
    std::int32_t pos = 0;
    for (std::int32_t e = 0; e < n; ++e) {
      pos += static_cast<std::int32_t>(rng() % maxStep) - (!sorted && rng() % 50 == 0 ? 300 : 0);
      const unsigned kind = rng() % kinds;
      std::int16_t status = kind == 0 ? 57 : kind == 1 ? 66 : kind == 2 ? 68 : kind == 3 ? 5 : 0;
      const double value = kind == 6 ? -0.0 : static_cast<double>(rng() % 2000) / 10.0 - 50.0;
      store(1, e, pos, value, status);
      if (kind == 4) trend.Daten.put(1, e, Datensatz{});  // empty
    }
    chart::PlotGeometry g;
    chart::chooseView(3, g);
    g.HoehePixel = 200;
    // Many samples per column, columns skipped, and columns of uneven length; switching between
    // them must not reuse the column starts of another window.
    for (auto [width, zeitBreite, startPixel] :
         {std::tuple{400, 400000.0, 0.0}, std::tuple{400, 400000.0, 37.0}, std::tuple{400, 4000.0, 0.0},
          std::tuple{370, 123457.5, 11.0}, std::tuple{3, 40000.0, 0.0}, std::tuple{400, 400000.0, 0.0}}) {
      g.BreitePixel = static_cast<std::int16_t>(width);
      g.ZeitBreite = zeitBreite;
      g.StartPixel = startPixel;
      for (bool carried : {false, true}) {
        for (auto [a, b] : {std::pair{0, n - 1}, std::pair{1000, 1200}, std::pair{5, n / 2}}) {
          for (bool errorsApart : {false, true}) {
            chart::PointRequest request{1, &g, 0.0, 100.0, a, b, errorsApart};
            chart::Punkte fast, stepwise;
            if (carried) {
              fast.slots[0] = stepwise.slots[0] = Punkt{chart::spalte(g, 0), 33.3, 20, 40, 0};
              fast.n = stepwise.n = 1;
            }
            ASSERT_TRUE(buildsAgree(trend, request, fast, stepwise))
                << width << " " << zeitBreite << " " << startPixel << " " << a << ".." << b
                << (errorsApart ? ", errors apart" : "");
          }
        }
      }
    }
  }
  EXPECT_TRUE(reports().empty());
}

// The min/max index of a chunk follows every write to it: a new extreme inside a column of whole
// chunks, written after a first build, must reach the next build's points.
TEST_F(Curves, TheFastBuildSeesValuesWrittenAfterItsLastRun) {
  trend.Eigenschaften.AufnahmeArt = 3;
  const std::int32_t n = 2 * chart::kSummaryMinRange;
  for (std::int32_t e = 0; e < n; ++e) store(1, e, e / 10, 40.0 + (e % 7));
  chart::PlotGeometry g;
  chart::chooseView(3, g);
  g.HoehePixel = 200;
  g.BreitePixel = 2;  // a column covers two whole chunks
  g.ZeitBreite = n / 10.0;
  const chart::PointRequest request{1, &g, 0.0, 100.0, 0, n - 1};
  for (auto [entry, value] :
       {std::pair{0, 40.0}, std::pair{1000, 99.0}, std::pair{5000, 1.0}, std::pair{n - 1, 98.5}}) {
    store(1, entry, entry / 10, value);
    EXPECT_TRUE(buildsAgree(trend, request, chart::Punkte(), chart::Punkte()))
        << "after writing entry " << entry;
  }
}

// Columns of thousands of samples take their extremes from the index's groups and blocks and read
// a partial block at either end only where its block's extremes leave the column's range. An
// extreme written (after the index was built) on either side of a column's boundary, beside a
// block, group or chunk edge, must reach the points all the same, and so must an error there.
TEST_F(Curves, ExtremesBesideEveryEdgeOfTheIndexReachThePoints) {
  trend.Eigenschaften.AufnahmeArt = 3;
  constexpr std::int32_t kChunk = SampleStore::kChunkSize;
  const std::int32_t n = 4 * kChunk;
  auto base = [](std::int32_t e) { return 50.0 + 10.0 * std::sin(e / 37.0); };
  for (std::int32_t e = 0; e < n; ++e) store(1, e, e / 10, base(e));
  chart::PlotGeometry g;
  chart::chooseView(3, g);
  g.HoehePixel = 200;
  g.ZeitBreite = 1640;  // n / 10 positions and a few more
  // Column boundaries (every 10 * ZeitBreite / width entries) fall beside chunk edges for 8 (4100,
  // 8200), inside groups for 5 and 13, and 3 puts more than a chunk in each column.
  for (int width : {8, 5, 13, 3}) {
    g.BreitePixel = static_cast<std::int16_t>(width);
    std::vector<std::int32_t> places;
    for (std::int32_t k = 1; k < width; ++k) {
      const auto boundary = static_cast<std::int32_t>(std::ceil(k * 1640.0 / width)) * 10;
      for (std::int32_t d : {-65, -64, -63, -2, -1, 0, 1, 63, 64})
        if (boundary + d >= 0 && boundary + d < n) places.push_back(boundary + d);
    }
    for (std::int32_t edge : {511, 512, 1023, 2559, 4095, 4096, 8191, 12288, n - 1}) places.push_back(edge);
    const chart::PointRequest request{1, &g, 0.0, 100.0, 0, n - 1};
    // An error entry splits the run there, and its value (0 as recorded) stays in its block's
    // extremes: the partial blocks beside it must still be read where they matter.
    for (std::int32_t e : places) {
      for (auto [extreme, status] : {std::pair{99.0, 0}, std::pair{1.0, 0}, std::pair{0.0, 66}}) {
        store(1, e, e / 10, extreme, static_cast<std::int16_t>(status));
        ASSERT_TRUE(buildsAgree(trend, request, chart::Punkte(), chart::Punkte()))
            << "width " << width << ", " << extreme << " (status " << status << ") at entry " << e;
        store(1, e, e / 10, base(e));
      }
    }
  }
  EXPECT_TRUE(reports().empty());
}

// A range whose positions never decrease, cut where columns begin and built in parts, must give
// the step-wise build's points, whatever lies at or just before a cut (a status, an error kept
// apart or not, an empty entry), with a point carried in before the range or inside it, and must
// fail where any part meets a value that fails the build.
TEST_F(Curves, PartsCutWhereColumnsBeginGiveTheWholeBuildsPoints) {
  trend.Eigenschaften.AufnahmeArt = 3;
  const std::int32_t n = 5 * SampleStore::kChunkSize + 123;
  chart::PlotGeometry g;
  chart::chooseView(3, g);
  g.HoehePixel = 200;
  struct Case {
    const char* name;
    unsigned maxStep;  // positions rise by 0..maxStep - 1 from one entry to the next
    int width;
    std::int32_t offset;  // where the special entry lies, from the first entry of a part
    std::int16_t status;  // -1: an empty entry
    bool errorsApart;
    Punkt carried;  // X = -1: none
  };
  const Punkt none{-1, 0, 0, 0, 0};
  const std::vector<Case> cases = {
      {"plain, dense", 2, 400, 0, 0, false, none},
      {"plain, sparse", 40, 400, 0, 0, false, none},
      {"plain, columns of whole chunks", 2, 3, 0, 0, false, none},
      {"a status at a part's first entry", 2, 400, 0, 68, false, none},
      {"a status just before a cut", 2, 400, -1, 68, false, none},
      {"an error at a part's first entry", 3, 400, 0, 66, false, none},
      {"an error kept apart at a part's first entry", 3, 400, 0, 66, true, none},
      {"an error kept apart just before a cut", 3, 400, -1, 57, true, none},
      {"an empty entry at a part's first entry", 2, 400, 0, -1, false, none},
      {"an empty entry just before a cut", 2, 400, -1, -1, false, none},
      {"a status after a part's first entry", 2, 400, 1, 5, false, none},
      {"carried, before the range", 2, 400, 0, 0, false, Punkt{0, 33.3, 20, 40, 0}},
      {"carried, with a status", 2, 400, 0, 68, false, Punkt{0, 33.3, 20, 40, 66}},
      {"carried, inside the range", 2, 400, -1, 68, false, Punkt{250, 33.3, 20, 40, 0}},
      {"carried, at the range's last column", 2, 400, 0, 0, false, Punkt{1e9, 33.3, 20, 40, 0}},
  };
  for (const Case& f : cases) {
    std::mt19937 rng(5);
    std::int32_t pos = 0;
    for (std::int32_t e = 0; e < n; ++e) {
      pos += static_cast<std::int32_t>(rng() % f.maxStep);
      store(1, e, pos, static_cast<double>(rng() % 2000) / 10.0 - 50.0);
    }
    g.BreitePixel = static_cast<std::int16_t>(f.width);
    g.ZeitBreite = pos + 1.0;
    const Punkt* carried = f.carried.X >= 0 ? &f.carried : nullptr;
    Punkt carriedPoint = f.carried;
    if (carried != nullptr && f.carried.X == 1e9) carriedPoint.X = std::floor(pos * f.width / g.ZeitBreite);
    if (carried != nullptr) carried = &carriedPoint;
    const chart::PointRequest request{1, &g, 0.0, 100.0, 0, n - 1, f.errorsApart};
    std::vector<Punkt> joined;
    std::vector<std::int32_t> cutAt;
    ASSERT_TRUE(buildInParts(trend, request, carried, 5, joined, &cutAt)) << f.name;
    if (f.carried.X == 1e9) {
      EXPECT_TRUE(cutAt.empty()) << f.name;  // no cut at or before the carried point's column
      continue;
    }
    ASSERT_FALSE(cutAt.empty()) << f.name;
    for (std::int32_t c : cutAt) {
      const std::int32_t e = c + f.offset;
      Datensatz d = trend.Daten.get(1, e);
      if (f.status < 0)
        d.Zeitpunkt = 0;  // empty where it stands
      else
        d.Status = f.status;
      trend.Daten.put(1, e, d);
    }
    chart::Punkte stepwise;
    if (carried != nullptr) {
      stepwise.slots[0] = *carried;
      stepwise.n = 1;
    }
    Handler h("test");
    chart::buildPointsStepwise(trend, h, request, stepwise);
    std::vector<std::int32_t> cutAgain;
    ASSERT_TRUE(buildInParts(trend, request, carried, 5, joined, &cutAgain)) << f.name;
    EXPECT_EQ(cutAgain, cutAt) << f.name;
    ASSERT_EQ(static_cast<std::int32_t>(joined.size()), stepwise.n + 1) << f.name;
    for (std::size_t k = 0; k < joined.size(); ++k) {
      const Punkt &p = joined[k], &r = stepwise.slots[k];
      ASSERT_EQ(std::tie(p.X, p.Y, p.YMin, p.YMax, p.Status), std::tie(r.X, r.Y, r.YMin, r.YMax, r.Status))
          << f.name << ", point " << k;
    }
    // A value no build takes, in the last part: the joined build fails as the whole one does.
    const std::int32_t late = cutAt.back() + 7;
    Datensatz d = trend.Daten.get(1, late);
    d.Wert = std::numeric_limits<double>::quiet_NaN();
    trend.Daten.put(1, late, d);
    EXPECT_FALSE(buildInParts(trend, request, carried, 5, joined)) << f.name;
    chart::Punkte whole;
    EXPECT_FALSE(buildFast(trend, request, whole)) << f.name;
    trend.Daten.reset();
  }
  EXPECT_TRUE(reports().empty());
}

// The entry where a part begins is the first at or past its column's first position, also where
// many entries share a position across a chunk's edge and where the range begins or ends inside a
// chunk.
TEST_F(Curves, TheCutEntryIsTheFirstAtItsPosition) {
  constexpr std::int32_t kChunk = SampleStore::kChunkSize;
  const std::int32_t n = 3 * kChunk + 50;
  auto position = [](std::int32_t e) { return e / 7 + (e >= kChunk + 3 ? 100 : 0); };  // and a jump
  for (std::int32_t e = 0; e < n; ++e) store(1, e, position(e), 1.0);
  chart::RedrawCaches& caches = trend.chart_->caches;
  for (auto [from, last] : {std::pair{0, n - 1}, std::pair{5, 2 * kChunk - 1}, std::pair{kChunk + 3, n - 1},
                            std::pair{kChunk - 2, kChunk + 1}}) {
    ASSERT_TRUE(chart::nonDecreasing(caches, trend.Daten, 1, false, from, last));
    const chart::PositionSummaries& s = chart::summaries(caches, trend.Daten, 1, false);
    for (std::int64_t at = position(from) - 1; at <= position(last) + 1; ++at) {
      std::int32_t expected = from;
      while (expected <= last && position(expected) < at) ++expected;
      ASSERT_EQ(chart::firstEntryAt(trend.Daten, s, 1, false, from, last, at), expected)
          << from << ".." << last << ", position " << at;
    }
  }
}

TEST_F(Curves, TheFastBuildStepsAsideWhereAStepWouldFail) {
  chart::PlotGeometry g;
  chart::chooseView(1, g);
  g.BreitePixel = 400;
  g.HoehePixel = 200;
  g.ZeitBreite = 28800;
  store(1, 0, 0, 50);
  store(1, 1, 10, 1e300);  // its height does not fit 32 bits once rounded
  chart::Punkte P;
  EXPECT_FALSE(buildFast(trend, chart::PointRequest{1, &g, 0.0, 100.0, 0, 1}, P));
  chart::Punkte Q;
  // A value range of 0 leaves nothing to divide by, so even the ordinary entry 0 has no height.
  EXPECT_FALSE(buildFast(trend, chart::PointRequest{1, &g, 0.0, 0.0, 0, 1}, Q));
}

}  // namespace
}  // namespace vorel::testing
