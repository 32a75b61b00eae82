// Marks that explain themselves: where each kind of status mark lands, pixel for pixel, in the
// hatched and the tinted style, against the control's own marks.
#include "chart/marks.h"
#include "chart/curves_fixture.h"

namespace vorel::testing {
namespace {

constexpr std::uint32_t kOther = 0x00008000;  // trend 1 when a second trend carries the marks
// The error colour over white at 30 % (tinted) and 15 % (under the hatch).
constexpr std::uint32_t kTint30 = 0x00B3B3FF, kTint15 = 0x00D9D9FF;

class Marks : public Curves {
 protected:
  void style(std::int16_t s) { trend.put_MarkenStil(s); }
  bool hatchPixel(int x, int y) const { return (x + y) % chart::kHatchStep == 0; }
};

TEST_F(Marks, ValueErrorIsABandToTheNextSampleThroughWhichCurvesStayVisible) {
  // Trend 1 runs flat at 30 (row 140); trend 2 has a value error at column 10, its next sample
  // at column 20.
  trend.Vorgabe(1).Farbe = static_cast<std::int32_t>(kOther);
  store(1, 0, 0, 30);
  store(1, 1, 28000, 30);
  store(2, 0, 0, 50);
  store(2, 1, 720, 0, 57);
  store(2, 2, 1440, 50);
  trend.Eigenschaften.TrendAktiv(1) = kTrue;
  trend.Eigenschaften.TrendAktiv(2) = kTrue;

  struct Case {
    std::int16_t style;
    std::uint32_t inBand;  // a background pixel inside the band
  };
  for (const Case& c : {Case{1, kTint15}, Case{2, kTint30}}) {
    SCOPED_TRACE(c.style);
    style(c.style);
    trend.BildAnzeigen();
    for (int t = 1; t <= 5; ++t) trend.LetzterPunkt(t).X = -9999;
    plot(0, 3, kFalse);
    for (int x = 10; x <= 19; ++x) {
      EXPECT_EQ(gp(x, 140), c.style == 1 && hatchPixel(x, 140) ? kError : kOther) << x;
      for (int y : {1, 60, 199}) {
        const std::uint32_t want = c.style == 1 && hatchPixel(x, y) ? kError : c.inBand;
        EXPECT_EQ(gp(x, y), want) << x << "," << y;
      }
      EXPECT_EQ(gp(x, 150), c.style == 1 && hatchPixel(x, 150) ? kError : kGrid) << "the grid shows through";
    }
    for (int x : {9, 20}) EXPECT_EQ(gp(x, 60), kChartBackground) << x;
    // Trend 2's curve reaches the band and stops there; nothing of it dips to the error's 0.
    EXPECT_EQ(columnsIn(100, kCurve), span(0, 10));
    EXPECT_TRUE(rowsIn(10, kCurve) == std::vector<int>{100});
    EXPECT_TRUE(reports().empty());
  }

  // The control's own mark hides everything from the left edge instead.
  style(0);
  trend.BildAnzeigen();
  for (int t = 1; t <= 5; ++t) trend.LetzterPunkt(t).X = -9999;
  plot(0, 3, kFalse);
  EXPECT_EQ(gp(5, 140), kError);
  EXPECT_EQ(gp(15, 60), kError);
}

TEST_F(Marks, RowErrorIsAFlaggedMarkerLineWhereTheRowWasRecorded) {
  // The error row sits at the shift's start in the store, after the sample at column 20.
  style(1);
  store(1, 0, 0, 50);
  store(1, 1, 1440, 50);
  store(1, 2, 0, 0, 66);
  store(1, 3, 2160, 50);
  plot(0, 4, kFalse);
  std::vector<int> dashed;
  for (int y = 0; y < 200; ++y)
    if (y % 6 < 4 && y != 100) dashed.push_back(y);
  EXPECT_EQ(rowsIn(20, kError), dashed);
  EXPECT_EQ(columnsIn(0, kError), span(17, 23));  // the flag
  EXPECT_EQ(columnsIn(3, kError), std::vector<int>{20});
  // The curve goes on through the row error at its level, and never back to the left edge.
  EXPECT_EQ(columnsIn(100, kCurve), span(0, 30));
  EXPECT_EQ(rowsIn(0, kCurve), std::vector<int>{100});
  EXPECT_TRUE(rowsIn(5, kError).empty());
}

TEST_F(Marks, ShiftStartIsAThinLineAndTheSpanWithoutAShiftIsANeutralHatch) {
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 28800;
  style(2);
  trend.BildAnzeigen();
  store(1, 0, 7200, 0, 68);  // the oldest shift starts at column 100
  store(1, 1, 7200, 50);
  store(1, 2, 14400, 50);
  plot(0, 3, kFalse);
  for (int x = 0; x <= 99; ++x)
    for (int y : {0, 1, 57, 199}) {
      const bool line = ((x - y) % chart::kHatchStep + chart::kHatchStep) % chart::kHatchStep == 0;
      EXPECT_EQ(gp(x, y), line ? kGrid : kChartBackground) << x << "," << y;
    }
  std::vector<int> shiftLine;
  for (int y = 0; y < 200; ++y)
    if (y != 100) shiftLine.push_back(y);
  EXPECT_EQ(rowsIn(100, kScale), shiftLine);
  EXPECT_EQ(gp(100, 100), kCurve);
  for (int x = 0; x < 400; ++x) EXPECT_TRUE(rowsIn(x, kError).empty()) << x;

  // The control's own mark: a solid band from the left edge to the first sample.
  style(0);
  trend.BildAnzeigen();
  trend.LetzterPunkt(1).X = -9999;
  trend.Fehlerbeginn(1) = 0;
  plot(0, 3, kFalse);
  EXPECT_EQ(rowsIn(50, kError).size(), 200u);
}

TEST_F(Marks, AnErrorInAMeasuredColumnLeavesItsValuesAlone) {
  // Column 10 holds samples at 50 and a value error; the control lets the error's 0 into the
  // column's point, the explained marks keep it out.
  store(1, 0, 0, 50);
  store(1, 1, 720, 50);
  store(1, 2, 730, 0, 57);
  store(1, 3, 1440, 50);
  chart::PlotGeometry g;
  chart::chooseView(1, g);
  g.BreitePixel = 400;
  g.HoehePixel = 200;
  g.ZeitBreite = 28800;
  for (bool apart : {false, true}) {
    chart::Punkte P;
    Handler h("test");
    chart::buildPointsStepwise(trend, h, chart::PointRequest{1, &g, 0.0, 100.0, 0, 3, apart}, P);
    ASSERT_EQ(P.n, 3);
    EXPECT_EQ(P.slots[1].YMin, apart ? 100 : 0) << apart;
    EXPECT_EQ(P.slots[1].Y, apart ? 100 : 0) << apart;
  }
  style(2);
  trend.BildAnzeigen();
  plot(0, 4, kFalse);
  EXPECT_EQ(rowsIn(10, kCurve), std::vector<int>{100});
}

TEST_F(Marks, ALastValueErrorReachesTheEdgeOnlyInTheClosingCall) {
  style(2);
  trend.BildAnzeigen();
  store(1, 0, 0, 50);
  store(1, 1, 14400, 0, 57);  // column 200
  plot(0, 2, kFalse);
  EXPECT_EQ(gp(250, 60), kChartBackground);
  trend.LetzterPunkt(1).X = -9999;
  plot(0, 2, kTrue);
  for (int x : {201, 250, 399}) EXPECT_EQ(gp(x, 60), kTint30) << x;
  EXPECT_EQ(gp(199, 60), kChartBackground);
}

TEST_F(Marks, BandsOfSeveralTrendsOverOneSpanDrawTheSamePixels) {
  // A row error 57 is stored for every trend; the bands agree instead of darkening each other.
  for (std::int16_t s : {1, 2}) {
    SCOPED_TRACE(s);
    style(s);
    trend.BildAnzeigen();
    for (int t = 1; t <= 3; ++t) {
      store(t, 0, 0, 50);
      store(t, 1, 1440, 0, 57);
      store(t, 2, 2880, 50);
      trend.Eigenschaften.TrendAktiv(t) = kTrue;
      trend.LetzterPunkt(t).X = -9999;
    }
    onlyTrend(1);
    plot(0, 3, kFalse);
    const Surface once = trend.Grafik.surface();
    for (int t = 1; t <= 3; ++t) trend.Eigenschaften.TrendAktiv(t) = kTrue;
    trend.BildAnzeigen();
    for (int t = 1; t <= 3; ++t) trend.LetzterPunkt(t).X = -9999;
    plot(0, 3, kFalse);
    EXPECT_EQ(trend.Grafik.surface().pixels(), once.pixels());
  }
}

TEST_F(Marks, NarrowBandsKeepAVisibleWidthAndStayInsideGrafik) {
  Surface g;
  g.resizePixels(20, 4);
  g.setBackColor(kChartBackground);
  chart::errorBand(g, chart::MarkStyle::Tinted, 7, 7, kError, kChartBackground);
  std::vector<int> tinted;
  for (int x = 0; x < 20; ++x)
    if (g.pixel(x, 2) == kTint30) tinted.push_back(x);
  EXPECT_EQ(tinted, (std::vector<int>{6, 7, 8}));
  chart::errorBand(g, chart::MarkStyle::Hatched, -50, 500, kError, kChartBackground);  // clipped
  chart::noDataHatch(g, 30, -30, kGrid);
  chart::dashedLine(g, 0, kError);
  chart::dashedLine(g, 19, kError);
  EXPECT_EQ(g.pixel(0, 0), kError);
}

}  // namespace
}  // namespace vorel::testing
