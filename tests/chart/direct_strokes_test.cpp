#include "chart/direct_strokes.h"

#include <random>
#include <string>

#include "chart/chart_state.h"
#include "chart/curves_fixture.h"

namespace vorel::testing {
namespace {

// The curve strokes drawn straight to the pixels must leave what the guarded steps leave: pixels,
// bands that start where the curve stopped, last points, reports (heights beyond single
// precision fail there) and label texts, in every view and window.
TEST_F(Curves, DirectStrokesLeaveWhatTheGuardedStepsLeave) {
  // The fixed seed yields the same samples on every run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (int t = 1; t <= 3; ++t) {
    trend.Eigenschaften.TrendAktiv(t) = kTrue;
    trend.Vorgabe(t).Farbe = static_cast<std::int32_t>(0x100000 * t);
    std::int32_t pos = 0;
    for (std::int32_t e = 0; e < 3000; ++e) {
      // In the full shift view a column spans 28800 / 400 = 72 seconds. Dense steps average 9.5,
      // so several samples share a column; sparse ones average 199.5 and mostly skip columns.
      pos += static_cast<std::int32_t>(rng() % (e % 1000 < 500 ? 20 : 400));  // dense, then sparse
      const unsigned kind = rng() % 150;
      const std::int16_t status = kind == 0 ? 57 : kind == 1 ? 66 : kind == 2 ? 68 : kind == 3 ? 5 : 0;
      // 1e40 exceeds single precision by itself, while -3e38 does so only as a height: at two rows
      // per unit it becomes about 6e38. Ordinary values run from -20.0 to 119.9 and so cross both
      // ends of the 0 to 100 scale.
      const double wert = kind == 4   ? 1e40
                          : kind == 5 ? -3e38
                                      : static_cast<double>(rng() % 1400) / 10.0 - 20.0;
      store(t, e, pos, wert, status);
    }
  }
  struct Window {
    std::int16_t kind;
    double start, width;
  };
  // The arrays have four places so that trends 1 to 3 keep their own numbers as index; place 0
  // stays unused.
  struct Result {
    std::vector<std::uint32_t> pixel;
    std::vector<std::pair<double, std::string>> reportList;
    double errorStart[4];
    Punkt last[4];
    std::vector<std::string> texts;
  };
  auto draw = [&](bool guardedOnly, Boolean abschluss, bool carried) {
    trend.chart_->guardedStrokesOnly = guardedOnly;
    trend.BildAnzeigen();
    for (int t = 1; t <= 3; ++t) {
      // An X of -9999 means that there is no earlier point. The carried case starts trend 1 at
      // column 6 instead, as if a previous call had stopped there.
      trend.LetzterPunkt(t) = carried ? Punkt{5.0 + t, 40.5, 30, 90, 0} : Punkt{-9999, 0, 0, 0, 0};
      trend.Fehlerbeginn(t) = 0;
    }
    // Reports pile up over all draws of the test, so only those behind this count belong to the
    // current one.
    const std::size_t before = reports().size();
    plot(0, 3000, abschluss);
    Result r{trend.Grafik.surface().pixels(), {}, {}, {}, bottomLabels()};
    const auto all = reports();
    for (std::size_t k = before; k < all.size(); ++k)
      r.reportList.push_back({all[k].number, all[k].procedure});
    for (int t = 1; t <= 3; ++t) {
      r.errorStart[t] = trend.Fehlerbeginn(t);
      r.last[t] = trend.LetzterPunkt(t);
    }
    return r;
  };
  trend.Eigenschaften.VorgabeSekTakt = 200000;
  // The sum exceeds the 200000 of the rolling view by half, so that view is shifted by an overflow
  // of 50 percent.
  trend.Summe = 300000;
  for (const Window& f : {Window{1, 0, 100}, Window{1, 30, 12.5}, Window{3, 0, 100}, Window{3, 40, 6.25},
                          Window{4, 10, 33.3}}) {
    trend.Eigenschaften.AufnahmeArt = f.kind;
    trend.Eigenschaften.ScalaXAnfang = f.start;
    trend.Eigenschaften.ScalaXBreite = f.width;
    for (Boolean abschluss : {kTrue, kFalse}) {
      for (bool carried : {false, true}) {
        const Result guarded = draw(true, abschluss, carried), direct = draw(false, abschluss, carried);
        const std::string label = std::to_string(f.kind) + " " + std::to_string(f.start) + "/" +
                                  std::to_string(f.width) + (abschluss ? " final" : "") +
                                  (carried ? " carried" : "");
        EXPECT_EQ(direct.pixel, guarded.pixel) << label;
        EXPECT_EQ(direct.reportList, guarded.reportList) << label;
        EXPECT_EQ(direct.texts, guarded.texts) << label;
        for (int t = 1; t <= 3; ++t) {
          EXPECT_EQ(direct.errorStart[t], guarded.errorStart[t]) << label << " trend " << t;
          EXPECT_EQ(direct.last[t].X, guarded.last[t].X) << label;
          EXPECT_EQ(direct.last[t].YMin, guarded.last[t].YMin) << label;
          EXPECT_EQ(direct.last[t].YMax, guarded.last[t].YMax) << label;
        }
      }
    }
  }
  // Without this check the comparison could pass with two empty report lists.
  EXPECT_FALSE(reports().empty());  // the heights beyond single precision were met
}

// The direct strokes remember mapped columns and rows; a host that rescales the surface or resizes
// Grafik while messages go through must still get what the guarded steps draw.
TEST_F(Curves, DirectStrokesFollowAHostThatRescalesMidway) {
  trend.Eigenschaften.TrendAktiv(1) = kTrue;
  std::mt19937 rng(5);
  // Positions reach 13993 of 20000, and at 50 per column that makes about 280 points. With one
  // message round per point, the changes at rounds 60, 150 and 250 all fall within the plot.
  for (std::int32_t e = 0; e < 2000; ++e) store(1, e, e * 7, static_cast<double>(rng() % 1000) / 10.0);
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 20000;
  trend.Summe = 20000;
  auto draw = [&](bool guardedOnly) {
    trend.chart_->guardedStrokesOnly = guardedOnly;
    // The previous draw ends with the height at 2400, so size and scale must be put back before
    // the next one.
    Grafik().setGeometry(1500, 600, 6000, 3000);
    trend.Grafik.surface().setTwipsPerPixel(15, 15);
    trend.BildAnzeigen();
    trend.LetzterPunkt(1) = Punkt{-9999, 0, 0, 0, 0};
    trend.Fehlerbeginn(1) = 0;
    // The changes are keyed by round number, so counting must restart for both draws to meet them
    // at the same points.
    host.messageRounds = 0;
    host.onMessages[60].push_back([&] { trend.Grafik.surface().setTwipsPerPixel(12, 10); });
    host.onMessages[150].push_back([&] { Grafik().setGeometry(1500, 600, 6000, 2400); });
    host.onMessages[250].push_back([&] { trend.Grafik.surface().setTwipsPerPixel(15, 15); });
    plot(0, 2000);
    return std::pair{trend.Grafik.surface().pixels(), trend.Fehlerbeginn(1)};
  };
  const auto guarded = draw(true), direct = draw(false);
  EXPECT_EQ(direct.first, guarded.first);
  EXPECT_EQ(direct.second, guarded.second);
}

// The vertical strokes of neighbouring points wait to be painted together; a host that looks at
// the picture while messages go through (the rolling views let them through after every point)
// must see at each look what the guarded steps have painted by then, errors and bands included.
TEST_F(Curves, AHostLookingMidwaySeesWhatTheGuardedStepsPainted) {
  struct Case {
    const char* name;
    std::int16_t kind;
    int entries;
    int every;         // the host looks at every n-th round of messages
    bool wholeRaster;  // else at one pixel that moves
  };
  std::mt19937 rng(9);
  for (const Case& f :
       {Case{"rolling, every round", 3, 1200, 1, true}, Case{"rolling, every 5th", 3, 2500, 5, true},
        Case{"rolling, pixels", 3, 2500, 2, false}, Case{"rolling cycles", 4, 2500, 3, true},
        Case{"shift view", 1, 2500, 1, true}, Case{"one point", 3, 1, 1, true}}) {
    trend.Daten.reset();
    for (int t = 1; t <= 2; ++t) {
      trend.Eigenschaften.TrendAktiv(t) = kTrue;
      trend.Vorgabe(t).Farbe = static_cast<std::int32_t>(0x30000 * t);
      std::int32_t pos = 0;
      for (std::int32_t e = 0; e < f.entries; ++e) {
        pos += static_cast<std::int32_t>(rng() % 40);
        const unsigned kind = rng() % 60;
        const std::int16_t status = kind == 0 ? 57 : kind == 1 ? 66 : kind == 2 ? 68 : 0;
        store(t, e, pos, kind == 1 ? 0.0 : static_cast<double>(rng() % 1000) / 10.0, status);
      }
    }
    trend.Eigenschaften.AufnahmeArt = f.kind;
    trend.Eigenschaften.VorgabeSekTakt = 60000;
    trend.Summe = 60000;
    auto draw = [&](bool guardedOnly) {
      trend.chart_->guardedStrokesOnly = guardedOnly;
      trend.BildAnzeigen();
      for (int t = 1; t <= 2; ++t) {
        trend.LetzterPunkt(t) = Punkt{-9999, 0, 0, 0, 0};
        trend.Fehlerbeginn(t) = 0;
      }
      std::vector<std::vector<std::uint32_t>> seen;
      host.messageRounds = 0;
      host.everyRound.push_back([&] {
        const Surface& g = trend.Grafik.surface();
        if (host.messageRounds % f.every != 0) return;
        if (f.wholeRaster)
          seen.push_back(g.pixels());
        else
          seen.push_back({g.pixel(host.messageRounds % g.width(), host.messageRounds * 7 % g.height())});
      });
      plot(0, f.entries);
      host.everyRound.clear();
      seen.push_back(trend.Grafik.surface().pixels());
      return seen;
    };
    const auto guarded = draw(true), direct = draw(false);
    ASSERT_EQ(direct.size(), guarded.size()) << f.name;
    for (std::size_t k = 0; k < guarded.size(); ++k)
      ASSERT_EQ(direct[k], guarded[k]) << f.name << " look " << k;
  }
}

}  // namespace
}  // namespace vorel::testing
