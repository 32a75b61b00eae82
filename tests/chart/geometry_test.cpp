/*
 * Checks the arithmetic that turns sample positions and values into columns, rows and twips, and
 * the search for the entries a window needs. The tests fill a PlotGeometry from the control's
 * settings and pass it to the mapping and search functions. Small hand-computed cases fix the
 * numbers, including those where a RuntimeError is due. A random comparison then holds the
 * bisecting search against the linear one.
 */
#include <random>

#include "chart/chart_fixture.h"
#include "chart/geometry.h"

namespace vorel::testing {
namespace {

using chart::PlotGeometry;
using Geometry = ChartFixture;

// The order matters: chooseView sets rolling, which decides whether an overflow is computed, and
// startPixel comes last because it builds on the width and the overflow.
PlotGeometry geometry(Trend& tr, std::int16_t schicht = 1) {
  PlotGeometry g;
  chart::chooseView(tr.Eigenschaften.AufnahmeArt, g);
  g.BreitePixel = chart::breitePixel(tr);
  g.HoehePixel = chart::hoehePixel(tr);
  g.ZeitBreite = chart::zeitBreite(tr, schicht);
  if (g.rolling) g.Ueberlauf = chart::ueberlauf(tr);
  g.StartPixel = chart::startPixel(tr, g);
  return g;
}

TEST_F(Geometry, ShiftViewMapsPositionsAndValues) {
  shift8h();
  trend.Eigenschaften.ScalaXAnfang = 25;
  trend.Eigenschaften.ScalaXBreite = 50;
  PlotGeometry g = geometry(trend);
  EXPECT_EQ(g.BreitePixel, 400);
  EXPECT_EQ(g.HoehePixel, 200);
  EXPECT_NEAR(g.ZeitBreite, 14400, 1e-6);
  EXPECT_NEAR(g.StartPixel, 200, 1e-9);
  // Half of the shift, 14400 seconds, fills 400 columns, so 10800 x 400 / 14400 = 300. The column
  // counts from the start of the shift; xTwips takes off the start pixel: (300 - 200) x 15 = 1500.
  EXPECT_EQ(chart::spalte(g, 10800), 300);
  EXPECT_FLOAT_EQ(chart::xTwips(g, 300, 15), 1500);
  EXPECT_EQ(chart::hoehe(g, 0, 100, 50), 100);
  EXPECT_EQ(chart::yTwips(3000, 100, 15), 1500);
  EXPECT_EQ(chart::yTwips(3000, chart::hoehe(g, 0, 100, 0), 15), 3000);
  // 150 on a scale of 100 is 300 rows high, and 3000 - 300 x 15 = -1500 lies above the top edge.
  EXPECT_EQ(chart::yTwips(3000, chart::hoehe(g, 0, 100, 150), 15), -1500);  // not clamped

  trend.Eigenschaften.ScalaXAnfang = 0;
  trend.Eigenschaften.ScalaXBreite = 100;
  g = geometry(trend);
  EXPECT_EQ(g.StartPixel, 0);
  EXPECT_EQ(chart::spalte(g, 28800), 400);
}

TEST_F(Geometry, RollingViewShiftsByTheOverflow) {
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 3600;
  trend.Summe = 4500;
  PlotGeometry g = geometry(trend);
  // (4500 - 3600) / 3600 is 25 percent, which moves the start by 100 of 400 columns. The newest
  // position, column 500, then lands at (500 - 100) x 15 = 6000, the right edge.
  EXPECT_EQ(g.Ueberlauf, 25);
  EXPECT_EQ(g.ZeitBreite, 3600);
  EXPECT_EQ(g.StartPixel, 100);
  EXPECT_EQ(chart::spalte(g, 4500), 500);
  EXPECT_FLOAT_EQ(chart::xTwips(g, 500, 15), 6000);
  trend.Summe = 3600;
  EXPECT_EQ(geometry(trend).Ueberlauf, 0);
}

TEST_F(Geometry, CycleViewSpansTheReferenceTrendsCycles) {
  trend.Eigenschaften.AufnahmeArt = 2;
  trend.Eigenschaften.VorgabeReferenzTakt = 2;
  trend.TaktStand(2, 3) = {1000, 1400};
  PlotGeometry g = geometry(trend, 3);
  EXPECT_TRUE(g.cycles);
  EXPECT_EQ(g.ZeitBreite, 400);
  // There are only trends 1 to 5, so 6 cannot serve as reference.
  trend.Eigenschaften.VorgabeReferenzTakt = 6;
  EXPECT_THROW(chart::zeitBreite(trend, 3), RuntimeError);
}

TEST_F(Geometry, FailuresRaiseAsTheRuntimeDoes) {
  shift8h();
  trend.Eigenschaften.ScalaXBreite = 0;
  PlotGeometry g;
  chart::chooseView(1, g);
  EXPECT_THROW(chart::startPixel(trend, g), RuntimeError);
  g.BreitePixel = 400;
  g.ZeitBreite = 1;
  // 5368710 x 400 = 2147484000 passes the 32-bit limit of 2147483647; one position less gives
  // 2147483600 and still fits.
  EXPECT_THROW(chart::product(g, 5368710), RuntimeError);
  EXPECT_EQ(chart::product(g, 5368709), 2147483600);
  EXPECT_THROW(chart::hoehe(g, 5, 0, 7), RuntimeError);
  // 40000 pixels do not fit the 16-bit width, which ends at 32767.
  Grafik().setWidth(15 * 40000);
  EXPECT_THROW(chart::breitePixel(trend), RuntimeError);
}

// Entries 10..29 left of the window, 30..79 inside, 80.. right of it.
TEST_F(Geometry, RangeSearchStartsTwoBeforeAndEndsOneAfter) {
  shift8h();
  trend.Eigenschaften.ScalaXAnfang = 25;
  trend.Eigenschaften.ScalaXBreite = 50;
  // The window covers 7200 to 21600 seconds. Entry 29 lies at 2900, entry 30 at 7200, entry 79 at
  // 12100 and entry 80 at 21780.
  for (int e = 0; e < 120; ++e) store(1, e, e < 30 ? 100 * e : e < 80 ? 7200 + 100 * (e - 30) : 21700 + e, 1);
  PlotGeometry g = geometry(trend);
  auto sb = chart::visibleEntries(trend, 1, g, 10, 100);
  EXPECT_EQ(sb.a, 28);
  // Entry 80 is the first to the right of the window, and the search goes one further.
  EXPECT_EQ(sb.b, 81);
  struct Case {
    std::int32_t von, bis, a, b;
  } cases[] = {{0, 0, 0, 0}, {40, 41, 40, 40}, {10, 11, 10, 10}, {85, 100, 85, 86}, {50, 60, 50, 59}};
  // Both ends stay within the range asked for: 50 to 60 lies wholly inside the window and gives 50
  // and 59, as bis is exclusive. An empty range gives von for both.
  for (const Case& f : cases) {
    auto r = chart::visibleEntries(trend, 1, g, f.von, f.bis);
    EXPECT_EQ(r.a, f.a) << f.von << ".." << f.bis;
    EXPECT_EQ(r.b, f.b) << f.von << ".." << f.bis;
  }
}

TEST_F(Geometry, RangeSearchRefusesMissingEntriesAndWideProducts) {
  shift8h();
  store(1, 0, 10, 1);
  store(1, 1, 6000000, 1);
  PlotGeometry g = geometry(trend);
  EXPECT_THROW(chart::visibleEntries(trend, 1, g, 5000, 5001), RuntimeError);
  // Entry 1 fails here, since 6000000 x 400 exceeds 32 bits.
  EXPECT_THROW(chart::visibleEntries(trend, 1, g, 0, 3), RuntimeError);
}

// Bisection must give the linear search's a and b on every range, sorted or not.
TEST_F(Geometry, BisectionAgreesWithTheLinearSearch) {
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 20000;
  trend.Summe = 30000;
  std::mt19937 rng(7);
  const std::int32_t n = 30000;
  std::int32_t pos = 0;
  for (std::int32_t e = 0; e < n; ++e) {
    pos += static_cast<std::int32_t>(rng() % 3);  // runs of equal positions included
    store(2, e, pos, 1);
  }
  std::uniform_int_distribution<std::int32_t> idx(0, n);
  for (int round = 0; round < 2; ++round) {
    for (double start : {0.0, 10.0, 47.5, 90.0}) {
      for (double width : {100.0, 25.0, 6.25, 1.0}) {
        trend.Eigenschaften.ScalaXAnfang = start;
        trend.Eigenschaften.ScalaXBreite = width;
        PlotGeometry g = geometry(trend);
        for (int k = 0; k < 20; ++k) {
          // The first pass takes the full range. Later ones draw both ends independently, so von
          // may also lie behind bis.
          std::int32_t von = k == 0 ? 0 : idx(rng), bis = k == 0 ? n : idx(rng);
          auto linear = chart::visibleEntriesLinear(trend, 2, g, von, bis);
          auto fast = chart::visibleEntries(trend, 2, g, von, bis);
          EXPECT_EQ(fast.a, linear.a) << von << ".." << bis << " " << start << "/" << width;
          EXPECT_EQ(fast.b, linear.b) << von << ".." << bis << " " << start << "/" << width;
          if (k == 0) {
            // Only the full range is sure to contain the step back made after round 0, so the
            // choice of method is checked for it alone.
            EXPECT_EQ(fast.bisected, round == 0);
          }
        }
      }
    }
    store(2, 20000, 5, 1);  // one step back: bisection no longer applies
  }
}

}  // namespace
}  // namespace vorel::testing
