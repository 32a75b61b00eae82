/*
 * Checks the five texts below the chart, which divide the visible window into four equal parts.
 * Each test chooses a view, plots and reads the labels back from left to right. The cycle view
 * shows counters, the clock view times of day and the rolling view the distance from the right
 * end. Most plots cover no samples, because only the rolling view needs an active trend for its
 * labels.
 */
#include "chart/chart_fixture.h"
#include "platform/number_formatting.h"

namespace vorel::testing {
namespace {

using Labels = ChartFixture;
using Texts = std::vector<std::string>;

TEST_F(Labels, CycleViewLabelsTheReferenceTrendsCounters) {
  trend.Eigenschaften.AufnahmeArt = 2;
  trend.TaktStand(1, 1) = {1000, 1400};
  onlyTrend(0);
  plot(0, 0);
  EXPECT_EQ(bottomLabels(), (Texts{"1000", "1100", "1200", "1300", "1400"}));
  trend.Eigenschaften.ScalaXAnfang = 50;
  trend.Eigenschaften.ScalaXBreite = 25;
  plot(0, 0);
  // The window starts at 1000 + 50 percent of 400 = 1200 and is 25 percent or 100 cycles wide,
  // which makes steps of 25.
  EXPECT_EQ(bottomLabels(), (Texts{"1200", "1225", "1250", "1275", "1300"}));
  EXPECT_TRUE(reports().empty());
}

// The second shift runs past midnight: two hours after 22:00 the value is 45001.0, whose day
// fraction is 0, so the label reads 00:00:00.
TEST_F(Labels, ClockViewLabelsTimesOfDay) {
  trend.Eigenschaften.AufnahmeArt = 1;
  onlyTrend(0);
  struct Case {
    double begin, end;
    Texts texts;
  } cases[] = {
      {45000 + 6 / 24.0, 45000 + 14 / 24.0, {"06:00:00", "08:00:00", "10:00:00", "12:00:00", "14:00:00"}},
      {45000 + 22 / 24.0, 45001 + 6 / 24.0, {"22:00:00", "00:00:00", "02:00:00", "04:00:00", "06:00:00"}},
  };
  for (const Case& f : cases) {
    trend.SchichtBeginn(3) = f.begin;
    trend.SchichtEnde(3) = f.end;
    trend.SchichtBeginn(1) = f.begin;
    trend.SchichtEnde(1) = f.end;
    plot(0, 0, kTrue, 3);
    EXPECT_EQ(bottomLabels(), f.texts);
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(Labels, RollingViewCountsBackFromTheRightEnd) {
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 3600;
  // The factor divides the seconds, so the left end reads 3600 / 60 = 60.
  trend.Eigenschaften.ScalaXAnzeigeFaktor = 60;
  store(1, 0, 0, 0);
  onlyTrend(1);
  plot(0, 1);
  EXPECT_EQ(bottomLabels(), (Texts{"60", "45", "30", "15", "0"}));
}

// The same values again, in another pattern or with other separators, must not keep old texts.
TEST_F(Labels, TextsFollowPatternAndSeparatorsForTheSameValues) {
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 3600;
  trend.Eigenschaften.ScalaXAnzeigeFaktor = 1;
  store(1, 0, 0, 0);
  onlyTrend(1);
  struct Case {
    std::string pattern;
    char decimal, grouping;
    Texts texts;
  };
  // From the second to the third case only the separators change, and from the third to the fourth
  // only the pattern. In a pattern the comma always means grouping and the point the decimal
  // place, whichever separators are set.
  for (const Case& f : {Case{"0", '.', ',', {"3600", "2700", "1800", "900", "0"}},
                        Case{"#,##0.0", '.', ',', {"3,600.0", "2,700.0", "1,800.0", "900.0", "0.0"}},
                        Case{"#,##0.0", ',', '.', {"3.600,0", "2.700,0", "1.800,0", "900,0", "0,0"}},
                        Case{"0", ',', '.', {"3600", "2700", "1800", "900", "0"}}}) {
    trend.Eigenschaften.ScalaXAnzeigeFormat = f.pattern;
    setDecimalSeparator(f.decimal);
    setGroupingSeparator(f.grouping);
    plot(0, 1);
    EXPECT_EQ(bottomLabels(), f.texts) << f.pattern << " " << f.decimal;
  }
  // The separators are set outside the fixture, so they must be put back for later tests. A failed
  // EXPECT does not leave the test, so these lines still run.
  setDecimalSeparator('.');
  setGroupingSeparator(',');
}

TEST_F(Labels, RollingViewWithoutActiveTrendKeepsTheTexts) {
  trend.Eigenschaften.AufnahmeArt = 4;
  trend.Eigenschaften.VorgabeSekTakt = 3600;
  onlyTrend(0);
  // The preset text would be overwritten by any label update, so finding it again proves that none
  // took place.
  for (int i = 0; i <= 4; ++i) trend.ScalaUnten(i).setText("alt");
  plot(0, 0);
  EXPECT_EQ(bottomLabels(), (Texts{"alt", "alt", "alt", "alt", "alt"}));
}

TEST_F(Labels, FactorZeroGivesTwoReportsAndZeros) {
  trend.Eigenschaften.ScalaXAnzeigeFaktor = 0;
  onlyTrend(0);
  trend.Eigenschaften.AufnahmeArt = 2;
  trend.TaktStand(1, 1) = {1000, 1400};
  plot(0, 0);
  EXPECT_EQ(bottomLabels(), (Texts{"0", "0", "0", "0", "0"}));
  EXPECT_EQ(reportsNamed("DatenAnzeigen # "), 2);
  trend.Eigenschaften.AufnahmeArt = 1;
  trend.SchichtBeginn(1) = 45000.25;
  trend.SchichtEnde(1) = 45000.5;
  plot(0, 0);
  EXPECT_EQ(bottomLabels(), (Texts{"00:00:00", "00:00:00", "00:00:00", "00:00:00", "00:00:00"}));
  // The count includes the two reports of the first plot, so the clock view adds two of its own.
  EXPECT_EQ(reportsNamed("DatenAnzeigen # "), 4);
}

}  // namespace
}  // namespace vorel::testing
