/*
 * Checks the chart's background pixel by pixel: frame and ticks on the control's own surface, the
 * grid on Grafik's, and the labels and buttons around them. sp reads the control's surface, while
 * gp, columnsIn and rowsIn read Grafik's. Positions are given in twips at 15 to the pixel, so
 * Grafik's left edge of 1500 is pixel 100. Where a value cannot be computed, the tests expect a
 * report and the remaining drawing steps to go on. The last suite repeats the tick checks for two
 * smaller screen classes, whose factors scale the lengths.
 */
#include <cmath>
#include <string>

#include "chart/chart_fixture.h"
#include "services/module_state.h"

namespace vorel::testing {
namespace {

using Background = ChartFixture;

TEST_F(Background, RahmenPaintsTheBevelPixelForPixel) {
  // 1500 twips are 100 pixels and the right edge is exclusive, so the last column is 99. The
  // bottom is inclusive: 600 / 15 = 40 is still painted.
  Variant X1(0.0f), Y1(0.0f), X2(1500.0f);
  std::int16_t Y2 = 600;
  std::int32_t F1 = 0x111111, F2 = 0x222222;
  trend.Rahmen(X1, Y1, X2, Y2, F1, F2);
  // The bands meet on a diagonal at the corners: column 0 keeps F1 down to row 39, column 1 only
  // to row 38, and F2 begins below.
  EXPECT_EQ(sp(0, 39), 0x111111u);
  EXPECT_EQ(sp(0, 40), 0x222222u);
  EXPECT_EQ(sp(1, 39), 0x222222u);
  EXPECT_EQ(sp(99, 0), 0x111111u);
  EXPECT_EQ(sp(99, 1), 0x222222u);
  EXPECT_EQ(sp(0, 0), 0x111111u);
  EXPECT_EQ(sp(99, 40), 0x222222u);
  EXPECT_EQ(sp(98, 2), 0x222222u);
  EXPECT_EQ(sp(1, 38), 0x111111u);
  // Nothing beyond column 99 and row 40, nothing inside the bevel.
  EXPECT_EQ(sp(100, 0), 0x00C0C0C0u);
  EXPECT_EQ(sp(0, 41), 0x00C0C0C0u);
  EXPECT_EQ(sp(50, 20), 0x00C0C0C0u);
  EXPECT_EQ(sp(2, 2), 0x00C0C0C0u);
  EXPECT_EQ(sp(97, 38), 0x00C0C0C0u);
  EXPECT_TRUE(reports().empty());
}

TEST_F(Background, RahmenSkipsWhatAnOverflowingBottomRowWouldNeed) {
  Variant X1(0.0f), Y1(0.0f), X2(1500.0f);
  // The smallest 16-bit number, so any row computed above it no longer fits. The steps that need
  // such a row are left out, one report each.
  std::int16_t Y2 = -32768;
  std::int32_t F1 = 0x111111, F2 = 0x222222;
  trend.Rahmen(X1, Y1, X2, Y2, F1, F2);
  ASSERT_EQ(reportsNamed("Rahmen"), 2);
  EXPECT_EQ(reports()[0].number, 6);
  EXPECT_EQ(sp(5, 0), 0x111111u);  // the top band still stands
}

TEST_F(Background, BildAnzeigenFramesGridsAndTicksAroundGrafik) {
  trend.Vorgabe(1).ScalaMin = 0;
  trend.Vorgabe(1).ScalaMax = 100;
  trend.BildAnzeigen();
  EXPECT_TRUE(reports().empty());
  // Frame (1470, 570, 7530, 3615): two pixels on each side of Grafik (pixels 100..499 x 40..239).
  for (int x : {98, 99}) EXPECT_EQ(sp(x, 100), kLight) << x;
  for (int y : {38, 39}) EXPECT_EQ(sp(200, y), kLight) << y;
  // The frame follows the same edge rule as Rahmen: 7530 / 15 = 502 is exclusive, so the right
  // band is 500 and 501, while 3615 / 15 = 241 is inclusive.
  for (int x : {500, 501}) EXPECT_EQ(sp(x, 100), kDark) << x;
  for (int y : {240, 241}) EXPECT_EQ(sp(250, y), kDark) << y;
  EXPECT_EQ(sp(97, 100), kBackground);
  EXPECT_EQ(sp(502, 100), kBackground);
  EXPECT_EQ(sp(250, 242), kBackground);
  EXPECT_EQ(sp(250, 37), kBackground);
  // Grid at y = 3000, 2250, 1500, 750 and x = 6000, 4500, 3000, 1500: the lines at the far
  // edges label just outside Grafik's 400 x 200 pixels.
  for (int y : {50, 100, 150}) EXPECT_EQ(columnsIn(y, kGrid).size(), 400u) << y;
  for (int x : {100, 200, 300}) EXPECT_EQ(rowsIn(x, kGrid).size(), 200u) << x;
  EXPECT_EQ(columnsIn(199, kGrid), (std::vector<int>{100, 200, 300}));
  EXPECT_EQ(rowsIn(399, kGrid), (std::vector<int>{50, 100, 150}));
  EXPECT_EQ(gp(0, 0), kChartBackground);
  EXPECT_EQ(gp(1, 1), kChartBackground);
  // Left ticks at yt = 600, 1350, 2100, 2850, 3600, three rows, columns 90..97.
  for (int yt : {40, 90, 140, 190, 240}) {
    for (int y = yt - 1; y <= yt + 1; ++y) {
      EXPECT_EQ(sp(90, y), kLight) << y;
      EXPECT_EQ(sp(97, y), kLight) << y;
    }
    EXPECT_EQ(sp(89, yt), kBackground);
    EXPECT_EQ(sp(95, yt + 2), kBackground);
  }
  // Bottom ticks at xt = 1500, 3000, 4500, 6000, 7500, three columns, rows 240..250.
  for (int xt : {100, 200, 300, 400, 500}) {
    // The ticks reach 150 twips below Grafik: (3600 + 150) / 15 = 250 is their last row.
    for (int x = xt - 1; x <= xt + 1; ++x) EXPECT_EQ(sp(x, 250), kDark) << x;
    EXPECT_EQ(sp(xt, 251), kBackground);
    EXPECT_EQ(sp(xt + 2, 250), kBackground);
  }
  const char* left[] = {"100", "75", "50", "25", "0"};
  for (int i = 0; i <= 4; ++i) {
    EXPECT_EQ(trend.ScalaLinks(i).text(), left[i]);
    // The background has no time window yet, so these labels stay at 0 until a plotting call
    // writes them.
    EXPECT_EQ(trend.ScalaUnten(i).text(), "0");
    EXPECT_EQ(trend.ScalaLinks(i).foreColor(), kScale);
    EXPECT_EQ(trend.ScalaUnten(i).backColor(), kBackground);
    EXPECT_EQ(trend.ScalaLinks(i).visible(), kTrue);
    EXPECT_EQ(trend.ScalaUnten(i).visible(), kTrue);
  }
  EXPECT_EQ(trend.Grafik.visible(), kTrue);
  for (auto id : {ButtonId::ZoomPlus, ButtonId::ZoomMinus, ButtonId::Links, ButtonId::Rechts,
                  ButtonId::Aktualisieren}) {
    EXPECT_EQ(trend.button(id).visible(), kTrue);
    // The buttons appear with the background but cannot be pressed yet.
    EXPECT_EQ(trend.button(id).enabled(), kFalse);
  }
}

TEST_F(Background, BildAnzeigenClearsWhatWasDrawnBefore) {
  // Both surfaces are dirtied because each has to be cleared separately.
  trend.Grafik.surface().box(0, 0, 6000, 3000, 0x123456);
  trend.surface().box(0, 0, 300, 300, 0x123456);
  trend.BildAnzeigen();
  EXPECT_EQ(gp(10, 10), kChartBackground);
  EXPECT_EQ(sp(5, 5), kBackground);
}

TEST_F(Background, GridSnapsDownToWholeDesignPixels) {
  // The quarters of 1000 are 1000, 750, 500 and 250. Rounded down to multiples of 15 they become
  // 990, 750, 495 and 240, which are rows 66, 50, 33 and 16.
  Grafik().setHeight(1000);
  trend.BildAnzeigen();
  // y = 990, 750, 495, 240
  for (int y : {66, 50, 33, 16}) EXPECT_EQ(columnsIn(y, kGrid).size(), 400u) << y;
  EXPECT_EQ(rowsIn(399, kGrid), (std::vector<int>{16, 33, 50, 66}));
}

TEST_F(Background, ValueLabelsFollowTheReferenceTrend) {
  // A reversed scale is allowed: the top label shows ScalaMax even when it is the smaller value,
  // and the steps run upwards by 5.
  trend.Vorgabe(3).ScalaMin = 10;
  trend.Vorgabe(3).ScalaMax = -10;
  trend.Eigenschaften.VorgabeReferenzTakt = 3;
  trend.BildAnzeigen();
  const char* expected[] = {"-10", "-5", "0", "5", "10"};
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(trend.ScalaLinks(i).text(), expected[i]);
}

TEST_F(Background, ReferenceTrendOutsideItsRangeLeavesZerosAndFiveReports) {
  // There are five trends, so 6 names none. Each of the five labels fails on its own and is left
  // at 0.
  trend.Eigenschaften.VorgabeReferenzTakt = 6;
  trend.BildAnzeigen();
  ASSERT_EQ(reports().size(), 5u);
  for (const auto& r : reports()) {
    EXPECT_EQ(r.number, 9);
    EXPECT_EQ(r.procedure, "BildAnzeigen");
  }
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(trend.ScalaLinks(i).text(), "0");
  EXPECT_EQ(sp(90, 40), kLight);  // ticks still drawn
}

TEST_F(Background, ABottomBeyondSixteenBitsDrawsNoFrame) {
  // The bottom edge lies at 600 + 40000 = 40600, above the 16-bit limit of 32767. That costs the
  // frame, but not the grid.
  Grafik().setGeometry(1500, 600, 6000, 40000);
  trend.BildAnzeigen();
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].number, 6);
  EXPECT_EQ(sp(98, 100), kBackground);
  EXPECT_EQ(gp(100, 0), kGrid);  // grid still drawn
}

TEST_F(Background, PendingMessagesRunBeforeTheFrame) {
  // Starts with a value that is not the background colour, so the check also fails if the callback
  // is not run.
  std::uint32_t seen = 1;
  host.at(1, [&] { seen = sp(98, 100); });
  trend.BildAnzeigen();
  EXPECT_EQ(host.messageRounds, 1);
  EXPECT_EQ(seen, kBackground);
}

class BackgroundAtClass : public ChartFixture, public ::testing::WithParamInterface<const char*> {
 public:
  // The class name has to reach the fixture before the first drawing, since the factors used below
  // depend on it.
  BackgroundAtClass() : ChartFixture(GetParam()) {}
};

// Two pixels thick below the design class; the left ticks start 10 x FaktorX pixels left of
// Grafik and the bottom ones reach 150 x FaktorY twips down.
TEST_P(BackgroundAtClass, TicksAreThinnerAndScaled) {
  trend.BildAnzeigen();
  const float fx = moduleState().FaktorX, fy = moduleState().FaktorY;
  // Rounded to the nearest pixel. With a factor of 1 this gives (1500 - 150) / 15 = 90, the column
  // of the design class, and the line below gives 250.
  const int leftFrom = static_cast<int>(std::floor((1500 - 10 * fx * 15) / 15 + 0.5));
  const int bottomTo = static_cast<int>(std::floor((3600 + 150 * fy) / 15 + 0.5));
  for (int yt : {40, 140, 240}) {
    EXPECT_EQ(sp(leftFrom, yt), kLight) << yt;
    // The two rows are yt and the one below it; the row above, which the design class also paints,
    // must stay free.
    EXPECT_EQ(sp(97, yt + 1), kLight) << yt;
    EXPECT_EQ(sp(leftFrom - 1, yt), kBackground) << yt;
    EXPECT_NE(sp(95, yt - 1), kLight) << yt;
    EXPECT_NE(sp(95, yt + 2), kLight) << yt;
  }
  for (int xt : {200, 300}) {
    // Upright ticks grow the other way: the two columns are xt and the one to its left.
    EXPECT_EQ(sp(xt - 1, bottomTo), kDark) << xt;
    EXPECT_EQ(sp(xt, bottomTo), kDark) << xt;
    EXPECT_EQ(sp(xt + 1, 245), kBackground) << xt;
    EXPECT_EQ(sp(xt, bottomTo + 1), kBackground) << xt;
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, BackgroundAtClass, ::testing::Values("1024", "800"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           // Puts the class into the test name, for example Class800, instead of a
                           // bare index.
                           return "Class" + std::string(i.param);
                         });

}  // namespace
}  // namespace vorel::testing
