#include "chart/curves_fixture.h"

namespace vorel::testing {
namespace {

TEST_F(Curves, SamplesOfOneColumnMergeIntoOneStep) {
  store(1, 0, 0, 50);
  store(1, 1, 720, 10);
  store(1, 2, 730, 20);
  store(1, 3, 1440, 30);
  plot(0, 4, kFalse);
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(rowsIn(5, kCurve), std::vector<int>{100});
  EXPECT_EQ(rowsIn(10, kCurve), span(100, 180));         // spans 10, 20 and joins the level before
  EXPECT_EQ(rowsIn(15, kCurve), std::vector<int>{160});  // held at the latest value, 20
  EXPECT_EQ(rowsIn(20, kCurve), span(141, 160));
  EXPECT_TRUE(rowsIn(21, kCurve).empty());
  const Punkt& lp = trend.LetzterPunkt(1);
  EXPECT_EQ(lp.X, 20);
  EXPECT_EQ(lp.Y, 60);
  EXPECT_EQ(lp.YMin, 40);
  EXPECT_EQ(lp.YMax, 60);

  // The closing call draws the carried point on to the right edge.
  plot(4, 4, kTrue);
  std::vector<int> expected = span(20, 399);
  expected.insert(expected.begin(), 10);  // the earlier vertical stroke crosses the row
  EXPECT_EQ(columnsIn(140, kCurve), expected);
}

TEST_F(Curves, StatusMarksInTheShiftView) {
  store(1, 0, 0, 50);
  store(1, 1, 720, 0, 66);
  store(1, 2, 1440, 0, 68);
  store(1, 3, 2160, 50);
  store(1, 4, 2880, 0, 57);
  plot(0, 5, kFalse);
  EXPECT_EQ(rowsIn(10, kError), span(0, 100));  // the 66 line, its own stroke over its lower part
  EXPECT_EQ(rowsIn(10, kCurve), span(101, 199));
  for (int x : {20, 25, 29}) EXPECT_EQ(rowsIn(x, kError).size(), 200u) << x;  // 68 band to the next column
  EXPECT_EQ(rowsIn(30, kCurve), std::vector<int>{100});
  EXPECT_EQ(rowsIn(40, kCurve), span(100, 199));  // reached by the stroke before, joined down to 0
  EXPECT_TRUE(rowsIn(45, kError).empty());        // no band to the edge before the closing call

  // With Abschluss a last 57 fills all of Grafik, grid and earlier strokes included.
  trend.LetzterPunkt(1).X = -9999;
  plot(0, 5, kTrue);
  EXPECT_EQ(rowsIn(5, kError).size(), 200u);
  EXPECT_EQ(rowsIn(399, kError).size(), 200u);
  EXPECT_EQ(rowsIn(40, kCurve), span(101, 199));
}

TEST_F(Curves, RollingViewBandsStartWhereTheCurveStopped) {
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 28800;
  store(1, 0, 0, 50);
  store(1, 1, 720, 0, 68);
  store(1, 2, 1440, 50);
  plot(0, 3, kFalse);
  EXPECT_EQ(columnsIn(100, kCurve), span(0, 10));
  EXPECT_EQ(columnsIn(0, kError), span(11, 20));
  EXPECT_EQ(rowsIn(20, kCurve), std::vector<int>{});  // no stroke back to the 68 point's level
  EXPECT_EQ(trend.Fehlerbeginn(1), 300);
  EXPECT_EQ(host.messageRounds, 4);  // once per point and once at the end
}

TEST_F(Curves, ClosingStrokeDependsOnTheShiftNumberInTheRollingViewOnly) {
  store(1, 0, 0, 50);
  store(1, 1, 720, 25);
  trend.Eigenschaften.SchichtNummer = 1;
  plot(0, 2, kTrue);
  EXPECT_EQ(columnsIn(150, kCurve), span(10, 399));  // the shift view's own check
  trend.BildAnzeigen();
  trend.LetzterPunkt(1).X = -9999;
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 28800;
  plot(0, 2, kTrue);
  EXPECT_EQ(columnsIn(150, kCurve), std::vector<int>{10});
}

TEST_F(Curves, ValuesBeyondTheRangeAreNotClamped) {
  store(1, 0, 0, 150);
  store(1, 1, 720, 50);
  plot(0, 2, kFalse);
  EXPECT_EQ(rowsIn(10, kCurve), span(0, 100));  // from 50 up past the top edge
  EXPECT_TRUE(rowsIn(5, kCurve).empty());       // the level of 150 lies above Grafik
}

TEST_F(Curves, AColumnZeroNeighbourGetsNoHorizontalStroke) {
  store(1, 0, 720, 50);
  store(1, 1, 10, 25);  // column 0
  plot(0, 2, kFalse);
  EXPECT_EQ(columnsIn(100, kCurve), std::vector<int>{});
}

TEST_F(Curves, NothingIsPlottedInAnUnknownMode) {
  store(1, 0, 0, 50);
  for (std::int16_t kind : {0, 5}) {
    trend.Eigenschaften.AufnahmeArt = kind;
    for (int i = 0; i <= 4; ++i) trend.ScalaUnten(i).setText("x");
    const int rounds = host.messageRounds;
    plot(0, 1);
    EXPECT_EQ(host.messageRounds, rounds + 1);
    EXPECT_EQ(bottomLabels()[2], "x");
    EXPECT_EQ(trend.LetzterPunkt(1).X, -9999);
  }
}

TEST_F(Curves, BeendenStopsTheTrendAtTheNextPointAndNoFurtherTrendIsDrawn) {
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 28800;
  for (int t : {1, 2}) {
    trend.Eigenschaften.TrendAktiv(t) = kTrue;
    for (int e = 0; e < 10; ++e) store(t, e, 720 * e, 10 * t);
  }
  host.at(2, [&] { trend.Eigenschaften.Beenden = kTrue; });
  plot(0, 10, kTrue);
  // Trend 1: points 0 and 1 drawn, then the closing stroke from point 1; its last built point kept.
  EXPECT_EQ(columnsIn(180, kCurve), span(0, 399));
  EXPECT_EQ(trend.LetzterPunkt(1).X, 90);
  EXPECT_EQ(trend.LetzterPunkt(2).X, -9999);
  EXPECT_TRUE(columnsIn(160, kCurve).empty());
}

TEST_F(Curves, AnUnusableWindowIsRefusedOncePerTrend) {
  store(1, 0, 0, 50);
  store(1, 1, 720, 50);
  trend.SchichtEnde(1) = trend.SchichtBeginn(1) - 1.0 / 24;  // ZeitBreite below 0
  plot(0, 2);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].procedure, "DatenAnzeigen # ");
  EXPECT_EQ(trend.LetzterPunkt(1).X, -9999);

  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 3600;
  trend.Eigenschaften.ScalaXBreite = 0;  // the division fails too
  plot(0, 2);
  EXPECT_EQ(reports().size(), 3u);
  EXPECT_TRUE(columnsIn(100, kCurve).empty());
}

// The first moments of every running shift: its end is its start, or the reference trend has
// not yet cycled. Every active trend and every plotting call of the reload meet that span.
TEST_F(Curves, AShiftWithoutSpanYetIsAnEmptyChartWithoutReports) {
  struct Case {
    const char* was;
    std::int16_t kind;
    std::int32_t referenceEnd;  // cycles of the reference trend at the shift's end (start 1000)
    std::size_t reports;
    const char* label;  // every time label names the shift's start
  };
  const Case cases[] = {{"mode 1, end = start", 1, 1000, 0, "06:00:00"},
                        {"mode 2, no cycle yet", 2, 1000, 0, "1000"},
                        // A span below zero is damaged data, and still reported once per trend and call.
                        {"mode 2, counter ran back", 2, 900, 10, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.was);
    const std::size_t before = reports().size();
    trend.Eigenschaften.AufnahmeArt = c.kind;
    trend.SchichtBeginn(1) = trend.SchichtEnde(1) = 45000.25;
    trend.TaktStand(1, 1) = {1000, c.referenceEnd};
    for (int t = 1; t <= 5; ++t) {
      trend.Eigenschaften.TrendAktiv(t) = kTrue;
      trend.LetzterPunkt(t).X = -9999;
      store(t, 0, 0, 50, 68);  // the entry that opens the shift
    }
    Grafik().surface().setBackColor(kChartBackground);
    plot(0, 1, kFalse);
    plot(1, 1, kTrue);
    EXPECT_EQ(reports().size() - before, c.reports);
    EXPECT_TRUE(columnsIn(100, kCurve).empty());
    EXPECT_TRUE(columnsIn(100, kError).empty());
    EXPECT_EQ(trend.LetzterPunkt(3).X, -9999);
    if (c.label) {
      EXPECT_EQ(bottomLabels(), std::vector<std::string>(5, c.label));
    }
  }
}

TEST_F(Curves, APositionBeyondThirtyTwoBitProductsIsRefused) {
  store(1, 0, 0, 50);
  store(1, 1, 6000000, 50);  // x 400 pixels passes 2^31
  plot(0, 2);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].number, 6);
  EXPECT_TRUE(columnsIn(100, kCurve).empty());
  EXPECT_EQ(trend.LetzterPunkt(1).X, -9999);
}

TEST_F(Curves, AnEmptyRangeOfATrendWithoutRangeReportsEverySample) {
  trend.Vorgabe(1).ScalaMax = 0;  // Spanne 0
  for (int e = 0; e < 3; ++e) store(1, e, 720 * e, 50);
  plot(0, 3, kFalse);
  EXPECT_EQ(reportsNamed("DatenAnzeigen # "), 3);
  EXPECT_EQ(trend.LetzterPunkt(1).Y, 0);
}

// A plotting call nested in the message processing of another one leaves its own picture; the
// outer call stops instead of drawing its old window over it.
TEST_F(Curves, ANestedRedrawWinsOverTheCallItInterrupts) {
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 28800;
  for (int e = 0; e < 40; ++e) store(1, e, 720 * e, e % 2 ? 20 : 80);
  std::vector<std::uint32_t> nested;
  Punkt after;
  host.at(3, [&] {
    trend.BildAnzeigen();
    trend.LetzterPunkt(1).X = -9999;
    trend.Eigenschaften.ScalaXAnfang = 50;
    trend.Eigenschaften.ScalaXBreite = 50;
    plot(0, 40, kTrue);
    nested = trend.Grafik.surface().pixels();
    after = trend.LetzterPunkt(1);
  });
  plot(0, 40, kTrue);
  ASSERT_FALSE(nested.empty());
  EXPECT_EQ(trend.Grafik.surface().pixels(), nested);
  EXPECT_EQ(trend.LetzterPunkt(1).X, after.X);
  EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace vorel::testing
