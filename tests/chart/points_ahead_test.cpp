#include "chart/points_ahead.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>

#include "chart/chart_state.h"
#include "chart/curves_fixture.h"
#include "chart/fast_points.h"
#include "chart/geometry.h"

namespace vorel::testing {
namespace {

// The points of trends built on other cores must leave what each trend's own build leaves:
// pixels, reports, last points and error starts, in every view, also where the host changes the
// store, a trend's scale or its carried point, asks for a stop or plots anew while messages go
// through (the rolling views let them through after every point), and where a trend reports.
TEST_F(Curves, PointsBuiltAheadLeaveWhatEachTrendBuilds) {
  struct Case {
    std::string name;
    std::int16_t kind;
    bool carried;
    bool explained;  // explained error marks: error samples kept apart from the columns
    int round;       // the message round the host acts in
    std::function<void(Trend&)> host;
    bool meetsAhead;  // some trend takes points built ahead
    std::int32_t minRange = 0;
    std::int32_t partEntries = 1 << 16;          // ranges of twice this many entries are built in parts
    std::function<void(Trend&)> edit = nullptr;  // of the filled store
    bool meetsParts = false;                     // some trend takes points built in parts
  };
  auto nanLate = [](Trend& tr) {  // in trend 4's last part: its own build fails and reports
    Datensatz d = tr.Daten.get(4, 11500);
    d.Wert = std::numeric_limits<double>::quiet_NaN();
    tr.Daten.put(4, 11500, d);
  };
  auto unsorted = [](Trend& tr) {  // trend 3's positions fall back once: it is built whole
    for (std::int32_t e = 6000; e < 6010; ++e) {
      Datensatz d = tr.Daten.get(3, e);
      d.Sekunden = d.Takte = 0;
      tr.Daten.put(3, e, d);
    }
  };
  auto append = [](Trend& tr) {  // what a later trend's built points would miss
    for (std::int32_t e = 0; e < 20000; e += 3) {
      Datensatz d = tr.Daten.get(4, e);
      d.Wert = 99 - d.Wert;
      tr.Daten.put(4, e, d);
    }
  };
  const std::vector<Case> cases = {
      {"shift view", 1, false, false, 0, nullptr, true},
      {"shift view, carried", 1, true, false, 0, nullptr, true},
      {"shift view, explained marks", 1, false, true, 0, nullptr, true},
      {"rolling", 3, false, false, 0, nullptr, true},
      {"rolling, ranges too short to hand over", 3, false, false, 0, nullptr, false, 30000},
      {"rolling cycles, carried", 4, true, false, 0, nullptr, true},
      {"rolling, the store changes", 3, false, false, 40, append, false},
      {"rolling, the store is reset", 3, false, false, 40, [](Trend& tr) { tr.Daten.reset(); }, false},
      {"rolling, a later scale changes", 3, false, false, 40, [](Trend& tr) { tr.Vorgabe(5).ScalaMax = 80; },
       true},
      {"rolling, a carried point changes", 3, true, false, 40,
       [](Trend& tr) {
         tr.LetzterPunkt(4) = Punkt{12, 30, 20, 40, 0};
       },
       true},
      {"rolling, a stop", 3, false, false, 40, [](Trend& tr) { tr.Abbruch = kTrue; }, false},
      {"rolling, a nested plotting call", 3, false, false, 40,
       [](Trend& tr) {
         Bereich b;
         for (int t = 1; t <= 5; ++t) b.Bis(t) = 9000;
         tr.DatenAnzeigen(b, 1, kFalse);
       },
       true},  // the nested call's own
      {"shift view, in parts", 1, false, false, 0, nullptr, true, 0, 2000, nullptr, true},
      {"shift view, in parts, explained marks", 1, false, true, 0, nullptr, true, 0, 2000, nullptr, true},
      {"rolling cycles, in parts, carried", 4, true, false, 0, nullptr, true, 0, 2000, nullptr, true},
      {"rolling, in parts, a NaN in a later part", 3, false, false, 0, nullptr, true, 0, 2000, nanLate, true},
      {"rolling, in parts, one trend unsorted", 3, false, false, 0, nullptr, true, 0, 2000, unsorted, true},
      {"rolling, in parts, the store changes", 3, false, false, 40, append, false, 0, 2000},
      {"rolling, in parts, a nested plotting call", 3, false, false, 40,
       [](Trend& tr) {
         Bereich b;
         for (int t = 1; t <= 5; ++t) b.Bis(t) = 9000;
         tr.DatenAnzeigen(b, 1, kFalse);
       },
       true, 0, 2000, nullptr, true},
  };
  trend.Eigenschaften.VorgabeSekTakt = 20000;
  trend.Summe = 20000;
  for (const Case& f : cases) {
    auto fill = [&] {
      trend.Daten.reset();
      std::mt19937 rng(11);
      for (int t = 1; t <= 5; ++t) {
        trend.Eigenschaften.TrendAktiv(t) = t == 2 ? kFalse : kTrue;
        trend.Vorgabe(t).Farbe = static_cast<std::int32_t>(0x10203 * t);
        trend.Vorgabe(t).ScalaMax = t == 1 ? std::numeric_limits<double>::infinity() : 100;  // reports
        std::int32_t pos = 0;
        double walk = 0;  // each trend in a band of its own, so that none covers another
        for (std::int32_t e = 0; e < 20000; ++e) {
          walk = std::clamp(walk + static_cast<double>(rng() % 21) / 10.0 - 1.0, -9.0, 9.0);
          pos += static_cast<std::int32_t>(rng() % 3);
          const unsigned kind = rng() % 400;  // in the shift view a band of 57 covers all to its left
          const std::int16_t status = e == 19990 && f.kind >= 3 ? 57
                                      : kind == 1               ? 66
                                      : kind == 2 && e % 4 == 0 ? 68
                                                                : 0;
          const double wert = t == 3 && e == 15000 ? 1e40 : 20.0 * t - 10.0 + walk;
          store(t, e, pos, kind == 1 ? 0.0 : wert, status);  // trend 3's far value reports
        }
        trend.Zeiger(t) = 19999;
      }
      if (f.edit) f.edit(trend);
    };
    struct Result {
      std::vector<std::uint32_t> pixel;
      std::vector<std::pair<double, std::string>> reportList;
      Punkt last[6];
      double errorStart[6];
    };
    auto draw = [&](bool ahead) {
      fill();
      trend.Eigenschaften.AufnahmeArt = f.kind;
      trend.MarkenStil = f.explained ? 1 : 0;
      trend.Abbruch = kFalse;
      trend.chart_->pointsAhead = ahead;
      trend.chart_->aheadMinRange = f.minRange;
      trend.chart_->ahead.setPartEntries(f.partEntries);
      trend.BildAnzeigen();
      for (int t = 1; t <= 5; ++t) {
        trend.LetzterPunkt(t) = f.carried ? Punkt{3.0 + t, 40.5, 30, 60, 0} : Punkt{-9999, 0, 0, 0, 0};
        trend.Fehlerbeginn(t) = 0;
      }
      host.messageRounds = 0;
      if (f.host) host.at(f.round, [&] { f.host(trend); });
      const std::size_t before = reports().size();
      plot(0, 12000);  // the closing call describes the chunks beyond
      host.onMessages.clear();
      Result r{trend.Grafik.surface().pixels(), {}, {}, {}};
      const auto all = reports();
      for (std::size_t k = before; k < all.size(); ++k)
        r.reportList.push_back({all[k].number, all[k].procedure});
      for (int t = 1; t <= 5; ++t) {
        r.last[t] = trend.LetzterPunkt(t);
        r.errorStart[t] = trend.Fehlerbeginn(t);
      }
      return r;
    };
    const Result own = draw(false);
    const std::uint64_t given = trend.chart_->ahead.given(), inParts = trend.chart_->ahead.givenInParts();
    const Result ahead = draw(true);
    // The closing call leaves every stored chunk of the active trends described, as without.
    for (int t = 1; t <= 5 && !f.name.ends_with("call"); ++t) {
      if (trend.Eigenschaften.TrendAktiv(t) == 0) continue;
      const auto& chunks = trend.chart_->caches.summaries[t][f.kind % 2 == 0 ? 1 : 0].chunks;
      ASSERT_GE(chunks.size(), 5u) << f.name;
      for (std::int32_t c = 0; c < 5; ++c)
        EXPECT_TRUE(chunks[c].sortedPrefix >= 0 && chunks[c].generation == trend.Daten.chunkGeneration(t, c))
            << f.name << " trend " << t << " chunk " << c;
    }
    EXPECT_EQ(trend.chart_->ahead.given() > given, f.meetsAhead) << f.name;
    EXPECT_EQ(trend.chart_->ahead.givenInParts() > inParts, f.meetsParts) << f.name;
    EXPECT_EQ(ahead.pixel, own.pixel) << f.name;
    EXPECT_EQ(ahead.reportList, own.reportList) << f.name;
    EXPECT_FALSE(own.reportList.empty()) << f.name;
    for (int t = 1; t <= 5; ++t) {
      EXPECT_EQ(ahead.last[t].X, own.last[t].X) << f.name << " trend " << t;
      EXPECT_EQ(ahead.last[t].Y, own.last[t].Y) << f.name << " trend " << t;
      EXPECT_EQ(ahead.last[t].YMin, own.last[t].YMin) << f.name << " trend " << t;
      EXPECT_EQ(ahead.last[t].YMax, own.last[t].YMax) << f.name << " trend " << t;
      EXPECT_EQ(ahead.errorStart[t], own.errorStart[t]) << f.name << " trend " << t;
    }
  }
}

// Points built in parts are the trend's own fast build, point for point (a picture can hide a
// point too many in a column): with statuses, errors and empty entries all along, a carried
// point, errors kept apart, in either position field; and none are given where the store changed
// while the parts ran.
TEST_F(Curves, PointsBuiltInPartsAreTheTrendsOwnBuild) {
  constexpr std::int32_t n = 60000;
  std::mt19937 rng(3);
  std::int32_t pos = 0;
  for (std::int32_t e = 0; e < n; ++e) {
    pos += static_cast<std::int32_t>(rng() % 3);
    const unsigned kind = rng() % 60;
    store(1, e, pos, static_cast<double>(rng() % 1000) / 10.0,
          kind == 0   ? 57
          : kind == 1 ? 66
          : kind == 2 ? 68
                      : 0);
    if (kind == 3) {
      Datensatz d = trend.Daten.get(1, e);
      d.Zeitpunkt = 0;  // empty
      trend.Daten.put(1, e, d);
    }
  }
  struct Case {
    const char* name;
    std::int16_t kind;
    bool carried, errorsApart, storeChanges;
    std::int32_t partEntries;
    double startPixel = 0;  // the window's first column: the range begins and ends inside the entries
  };
  for (const Case& f :
       {Case{"shift view", 1, false, false, false, 5000},
        Case{"shift view, parts of few columns", 1, false, false, false, 1000},
        Case{"carried", 1, true, false, false, 5000}, Case{"errors apart", 1, false, true, false, 5000},
        Case{"cycles, carried", 4, true, true, false, 3000},
        Case{"a window from column 123.5", 3, false, false, false, 3000, 123.5},
        Case{"a window from column 480, carried", 3, true, false, false, 2000, 480},
        Case{"a window before the entries", 3, false, false, false, 2000, -200},
        Case{"the store changes while the parts run", 1, false, false, true, 5000}}) {
    chart::PlotGeometry g;
    chart::chooseView(f.kind, g);
    g.BreitePixel = 700;
    g.HoehePixel = 200;
    g.ZeitBreite = pos + 1.0;
    g.StartPixel = f.startPixel;
    chart::RedrawCaches& caches = trend.chart_->caches;
    chart::PointsAhead& ahead = trend.chart_->ahead;
    ahead.setPartEntries(f.partEntries);
    const Punkt carried{37, 44.5, 30, 60, 0};
    caches.dropStale(trend.Daten);
    const std::uint64_t inParts = ahead.givenInParts();
    ahead.start(trend, caches,
                chart::PointsAhead::Ask{1, g, 0.0, 100.0, 0, n, f.errorsApart, carried, f.carried});
    if (f.storeChanges) store(1, n - 1, pos, 50.0);
    ahead.settle(1, caches, trend.Daten);
    const chart::VisibleRange range = chart::visibleEntries(trend, 1, g, 0, n);
    const chart::PointRequest request{1, &g, 0.0, 100.0, range.a, range.b, f.errorsApart};
    chart::Punkte P, own;
    if (f.carried) {
      P.slots[0] = own.slots[0] = carried;
      P.n = own.n = 1;
    }
    const bool taken = ahead.take(
        request, [] { return false; }, P);
    ahead.finishAll(caches, trend.Daten);
    EXPECT_EQ(taken, !f.storeChanges) << f.name;
    EXPECT_EQ(ahead.givenInParts() > inParts, !f.storeChanges) << f.name;
    if (!taken) continue;
    ASSERT_TRUE(chart::buildPointsFast(
        trend.Daten, request, caches, [] { return false; }, own))
        << f.name;
    ASSERT_EQ(P.n, own.n) << f.name;
    for (std::int32_t k = 0; k <= own.n + 1; ++k) {
      const Punkt &p = P.slots[static_cast<std::size_t>(k)], &r = own.slots[static_cast<std::size_t>(k)];
      ASSERT_EQ(std::tie(p.X, p.Y, p.YMin, p.YMax, p.Status), std::tie(r.X, r.Y, r.YMin, r.YMax, r.Status))
          << f.name << ", point " << k;
    }
  }
}

// A closing call over a store described before skips the pass over its chunks, but not once the
// store has changed since: the chunks written between must be described again, whether a build
// ahead describes them or the plotting thread does.
TEST_F(Curves, TheClosingCallDescribesChunksWrittenSinceTheLastOne) {
  trend.Eigenschaften.VorgabeSekTakt = 20000;
  trend.Summe = 20000;
  for (const bool ahead : {true, false}) {
    trend.Daten.reset();
    for (std::int32_t e = 0; e < 20000; ++e) store(1, e, e, 20.0 + e % 7);
    trend.Zeiger(1) = 19999;
    trend.chart_->pointsAhead = ahead;
    trend.chart_->aheadMinRange = 0;
    auto described = [&] {
      const auto& chunks = trend.chart_->caches.summaries[1][0].chunks;
      if (chunks.size() < 5) return false;
      for (std::int32_t c = 0; c < 5; ++c)
        if (chunks[c].sortedPrefix < 0 || chunks[c].generation != trend.Daten.chunkGeneration(1, c))
          return false;
      return true;
    };
    for (const std::int32_t e : {-1, 5000, 13000, 19999}) {
      if (e >= 0) store(1, e, e, 90.0, e == 13000 ? 66 : 0);  // a sample changed, or an error written
      trend.BildAnzeigen();
      trend.LetzterPunkt(1) = Punkt{-9999, 0, 0, 0, 0};
      plot(0, 12000);
      EXPECT_TRUE(described()) << (ahead ? "ahead" : "own") << ", after entry " << e;
    }
  }
}

}  // namespace
}  // namespace vorel::testing
