// The axis extensions: dates on the time labels (ZeitachseDatum) and the trend whose scale the
// value labels show (SkalaTrend).
#include "chart/chart_fixture.h"
#include "chart/date_labels.h"

namespace vorel::testing {
namespace {

using Texts = std::vector<std::string>;

// Switches the dates on for every test here; a test that needs plain clock times switches them off
// itself.
class AxisExtensions : public ChartFixture {
 protected:
  void SetUp() override { trend.put_ZeitachseDatum(kTrue); }
  // From top to bottom: index 0 is the upper end of the scale, index 4 the lower.
  std::vector<std::string> leftLabels() {
    std::vector<std::string> r;
    for (int i = 0; i <= 4; ++i) r.push_back(trend.ScalaLinks(i).text());
    return r;
  }
};

// Day 45000 is 15 March 2023.
TEST_F(AxisExtensions, ClockLabelsCarryTheDateWhereTheWindowCrossesMidnight) {
  trend.Eigenschaften.AufnahmeArt = 1;
  onlyTrend(0);
  struct Case {
    const char* what;
    // Day numbers with the time as fraction, so 45000.25 is 06:00 on day 45000.
    double begin, end;
    // A date replaces the time on the first label and wherever the day differs from the label
    // before. From 22:00 to 06:00 the labels stand two hours apart, so the first and the one at
    // midnight show dates. A window within one day shows none.
    Texts texts;
  } cases[] = {
      {"within a day: as without dates",
       45000 + 6 / 24.0,
       45000 + 14 / 24.0,
       {"06:00:00", "08:00:00", "10:00:00", "12:00:00", "14:00:00"}},
      {"across midnight",
       45000 + 22 / 24.0,
       45001 + 6 / 24.0,
       {"15.03.", "16.03.", "02:00:00", "04:00:00", "06:00:00"}},
      {"over three days", 45000.5, 45003.5, {"15.03.", "16.03.", "17.03.", "18:00:00", "18.03."}},
      {"a day exactly, one date change",
       45000.25,
       45001.25,
       {"15.03.", "12:00:00", "18:00:00", "16.03.", "06:00:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trend.SchichtBeginn(1) = c.begin;
    trend.SchichtEnde(1) = c.end;
    plot(0, 0);
    EXPECT_EQ(bottomLabels(), c.texts);
  }
  // Replots the window of the last case, whose two ends both read 06:00:00 without dates.
  trend.put_ZeitachseDatum(kFalse);
  plot(0, 0);
  EXPECT_EQ(bottomLabels(), (Texts{"06:00:00", "12:00:00", "18:00:00", "00:00:00", "06:00:00"}));
  EXPECT_TRUE(reports().empty());
}

TEST_F(AxisExtensions, RollingViewLabelsClockTimesOrCounterReadings) {
  trend.Eigenschaften.VorgabeSekTakt = 3600;
  trend.Eigenschaften.ScalaXAnzeigeFaktor = 60;
  store(1, 0, 0, 0);
  onlyTrend(1);
  trend.Eigenschaften.AufnahmeArt = 3;
  // The rolling window ends at the shift's end and reaches back VorgabeSekTakt: 14:00 less 3600
  // seconds is 13:00, with labels every 15 minutes.
  trend.SchichtEnde(1) = 45000 + 14 / 24.0;
  plot(0, 1);
  EXPECT_EQ(bottomLabels(), (Texts{"13:00:00", "13:15:00", "13:30:00", "13:45:00", "14:00:00"}));
  trend.SchichtEnde(1) = 45001 + 0.25 / 24.0;  // 00:15 of the next day
  plot(0, 1);
  EXPECT_EQ(bottomLabels(), (Texts{"15.03.", "23:30:00", "23:45:00", "16.03.", "00:15:00"}));

  trend.Eigenschaften.AufnahmeArt = 4;
  trend.Eigenschaften.VorgabeSekTakt = 400;
  trend.Eigenschaften.ScalaXAnzeigeFaktor = 1;
  // In mode 4 the window hangs on the end reading: 5000 - 400 = 4600, in steps of 100. The start
  // reading of 1000 plays no part.
  trend.TaktStand(1, 1) = {1000, 5000};
  plot(0, 1);
  EXPECT_EQ(bottomLabels(), (Texts{"4600 Takte", "4700 Takte", "4800 Takte", "4900 Takte", "5000 Takte"}));
  EXPECT_TRUE(reports().empty());
}

TEST_F(AxisExtensions, DatedLabelsOfAWindowOutsideTheDateRangeFailAsTheLabelsDo) {
  trend.Eigenschaften.AufnahmeArt = 1;
  onlyTrend(0);
  // Far beyond the last day that can be written as a date. The plot reports it and goes on, and
  // the text function returns an empty string.
  trend.SchichtBeginn(1) = 1e9;
  trend.SchichtEnde(1) = 1e9 + 1;
  plot(0, 0);
  EXPECT_GT(reportsNamed("DatenAnzeigen # "), 0);
  EXPECT_EQ(chart::dateTimeText(1e9), "");
  EXPECT_EQ(chart::dateTimeText(45000.5), "15.03.2023 12:00:00");
}

TEST_F(AxisExtensions, ScaleTrendLabelsTheValueAxisInItsColourAndUnitAndRelabelsAtOnce) {
  trend.Vorgabe(2).ScalaMin = -50;
  trend.Vorgabe(2).ScalaMax = 50;
  trend.Vorgabe(2).Farbe = 0x00008000;
  trend.put_TrendEinheit(2, "mm");
  // Draws once first, because choosing a scale trend relabels at once only when the chart has been
  // drawn.
  trend.BildAnzeigen();
  EXPECT_EQ(leftLabels(), (Texts{"100", "75", "50", "25", "0"}));  // the reference trend

  // Chosen while the chart is shown: the labels change in the same call.
  trend.put_SkalaTrend(2);
  // The unit stands on the lowest label alone.
  EXPECT_EQ(leftLabels(), (Texts{"50", "25", "0", "-25", "-50 mm"}));
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(trend.ScalaLinks(i).foreColor(), 0x00008000u);
  trend.BildAnzeigen();  // and every later background keeps them
  EXPECT_EQ(trend.ScalaLinks(4).text(), "-50 mm");

  // Back to the reference trend, in the scale colour; a number that names no trend is the same.
  for (std::int16_t off : {0, 7, -1}) {
    trend.put_SkalaTrend(off);
    EXPECT_EQ(leftLabels(), (Texts{"100", "75", "50", "25", "0"})) << off;
    EXPECT_EQ(trend.ScalaLinks(0).foreColor(), kScale);
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(AxisExtensions, AUnitFromOutsideStaysOnOneShortLine) {
  trend.BildAnzeigen();
  trend.put_TrendEinheit(1, "m\tm\n" + std::string(1000, 'x'));
  trend.put_SkalaTrend(1);
  // Tab and line break become blanks, and the unit is cut to eight characters: "m m xxxx".
  EXPECT_EQ(trend.ScalaLinks(4).text(), "0 m m xxxx");
  // The literal is split after \xB0 because C is a hex digit and would otherwise be read as part
  // of the escape.
  trend.put_TrendEinheit(1,
                         "\xC2\xB0"
                         "C" +
                             std::string(10, '\xC3'));  // cut at whole characters
  trend.put_SkalaTrend(1);
  // Five bytes: "0", a blank, two for the degree sign and one for C. What becomes of the
  // incomplete characters behind them is left open.
  EXPECT_EQ(trend.ScalaLinks(4).text().substr(0, 5),
            "0 \xC2\xB0"
            "C");
  EXPECT_TRUE(reports().empty());
}

TEST_F(AxisExtensions, ScaleTrendBeforeTheFirstDrawingOnlyStores) {
  const std::string before = trend.ScalaLinks(0).text();
  trend.put_SkalaTrend(3);
  EXPECT_EQ(trend.ScalaLinks(0).text(), before);
  EXPECT_EQ(trend.get_SkalaTrend(), 3);
}

}  // namespace
}  // namespace vorel::testing
