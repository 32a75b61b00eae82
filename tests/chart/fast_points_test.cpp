#include "chart/fast_points.h"

#include <random>
#include <tuple>

#include "chart/chart_state.h"
#include "chart/curves_fixture.h"
#include "chart/summaries.h"

namespace vorel::testing {
namespace {

bool buildFast(Trend& trend, const chart::PointRequest& request, chart::Punkte& P) {
  return chart::buildPointsFast(
      trend.Daten, request, trend.chart_->caches, [] { return false; }, P);
}

// The fast build must give the step-wise build's points for any mix of samples.
TEST_F(Curves, FastAndStepwiseBuildsAgree) {
  std::mt19937 rng(11);
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 400000;
  const std::int32_t n = 3 * chart::kSummaryMinRange;
  for (bool sorted : {true, false}) {
    std::int32_t pos = 0;
    for (std::int32_t e = 0; e < n; ++e) {
      pos += static_cast<std::int32_t>(rng() % 40) - (!sorted && rng() % 50 == 0 ? 300 : 0);
      const unsigned kind = rng() % (sorted ? 2000 : 200);
      std::int16_t status = kind == 0 ? 57 : kind == 1 ? 66 : kind == 2 ? 68 : kind == 3 ? 5 : 0;
      store(1, e, pos, static_cast<double>(rng() % 2000) / 10.0 - 50.0, status);
      if (kind == 4) trend.Daten.put(1, e, Datensatz{});  // empty
    }
    chart::PlotGeometry g;
    chart::chooseView(3, g);
    g.HoehePixel = 200;
    // Many samples per column, columns skipped, and columns of uneven length; switching between
    // them must not reuse the column starts of another window.
    for (auto [width, zeitBreite, startPixel] :
         {std::tuple{400, 400000.0, 0.0}, std::tuple{400, 400000.0, 37.0}, std::tuple{400, 4000.0, 0.0},
          std::tuple{370, 123457.5, 11.0}, std::tuple{400, 400000.0, 0.0}}) {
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
            ASSERT_TRUE(buildFast(trend, request, fast));
            Handler h("test");
            chart::buildPointsStepwise(trend, h, request, stepwise);
            ASSERT_EQ(fast.n, stepwise.n);
            for (std::int32_t k = 0; k <= stepwise.n; ++k) {
              const Punkt &s = fast.slots[static_cast<std::size_t>(k)],
                          &r = stepwise.slots[static_cast<std::size_t>(k)];
              ASSERT_EQ(s.X, r.X) << k;
              ASSERT_EQ(s.Y, r.Y) << k;
              ASSERT_EQ(s.YMin, r.YMin) << k;
              ASSERT_EQ(s.YMax, r.YMax) << k;
              ASSERT_EQ(s.Status, r.Status) << k;
            }
            EXPECT_EQ(fast.slots[static_cast<std::size_t>(stepwise.n) + 1].X, 0);
          }
        }
      }
    }
  }
  EXPECT_TRUE(reports().empty());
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
  EXPECT_FALSE(buildFast(trend, chart::PointRequest{1, &g, 0.0, 0.0, 0, 1}, Q));
}

}  // namespace
}  // namespace vorel::testing
