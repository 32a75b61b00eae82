#include <cmath>
#include <random>
#include <tuple>

#include "chart/chart_fixture.h"
#include "chart/chart_state.h"
#include "chart/points.h"
#include "chart/summaries.h"

namespace vorel::testing {
namespace {

// Shift of 8 hours over 400 columns: column = seconds / 72; row = 200 - 2 x value.
class Curves : public ChartFixture {
 public:
  Curves() {
    schicht8h();
    nurTrend(1);
  }
  std::vector<int> bereich(int von, int bis) const {
    std::vector<int> r;
    for (int i = von; i <= bis; ++i) r.push_back(i);
    return r;
  }
};

TEST_F(Curves, SamplesOfOneColumnMergeIntoOneStep) {
  fuelle(1, 0, 0, 50);
  fuelle(1, 1, 720, 10);
  fuelle(1, 2, 730, 20);
  fuelle(1, 3, 1440, 30);
  plotte(0, 4, kFalse);
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(reihen(5, kKurve), std::vector<int>{100});
  EXPECT_EQ(reihen(10, kKurve), bereich(100, 180));      // spans 10, 20 and joins the level before
  EXPECT_EQ(reihen(15, kKurve), std::vector<int>{160});  // held at the latest value, 20
  EXPECT_EQ(reihen(20, kKurve), bereich(141, 160));
  EXPECT_TRUE(reihen(21, kKurve).empty());
  const Punkt& lp = trend.LetzterPunkt(1);
  EXPECT_EQ(lp.X, 20);
  EXPECT_EQ(lp.Y, 60);
  EXPECT_EQ(lp.YMin, 40);
  EXPECT_EQ(lp.YMax, 60);

  // The closing call draws the carried point on to the right edge.
  plotte(4, 4, kTrue);
  std::vector<int> erwartet = bereich(20, 399);
  erwartet.insert(erwartet.begin(), 10);  // the earlier vertical stroke crosses the row
  EXPECT_EQ(spalten(140, kKurve), erwartet);
}

TEST_F(Curves, StatusMarksInTheShiftView) {
  fuelle(1, 0, 0, 50);
  fuelle(1, 1, 720, 0, 66);
  fuelle(1, 2, 1440, 0, 68);
  fuelle(1, 3, 2160, 50);
  fuelle(1, 4, 2880, 0, 57);
  plotte(0, 5, kFalse);
  EXPECT_EQ(reihen(10, kFehler), bereich(0, 100));  // the 66 line, its own stroke over its lower part
  EXPECT_EQ(reihen(10, kKurve), bereich(101, 199));
  for (int x : {20, 25, 29}) EXPECT_EQ(reihen(x, kFehler).size(), 200u) << x;  // 68 band to the next column
  EXPECT_EQ(reihen(30, kKurve), std::vector<int>{100});
  EXPECT_EQ(reihen(40, kKurve), bereich(100, 199));  // reached by the stroke before, joined down to 0
  EXPECT_TRUE(reihen(45, kFehler).empty());          // no band to the edge before the closing call

  // With Abschluss a last 57 fills all of Grafik, grid and earlier strokes included.
  trend.LetzterPunkt(1).X = -9999;
  plotte(0, 5, kTrue);
  EXPECT_EQ(reihen(5, kFehler).size(), 200u);
  EXPECT_EQ(reihen(399, kFehler).size(), 200u);
  EXPECT_EQ(reihen(40, kKurve), bereich(101, 199));
}

TEST_F(Curves, RollingViewBandsStartWhereTheCurveStopped) {
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 28800;
  fuelle(1, 0, 0, 50);
  fuelle(1, 1, 720, 0, 68);
  fuelle(1, 2, 1440, 50);
  plotte(0, 3, kFalse);
  EXPECT_EQ(spalten(100, kKurve), bereich(0, 10));
  EXPECT_EQ(spalten(0, kFehler), bereich(11, 20));
  EXPECT_EQ(reihen(20, kKurve), std::vector<int>{});  // no stroke back to the 68 point's level
  EXPECT_EQ(trend.Fehlerbeginn(1), 300);
  EXPECT_EQ(host.messageRounds, 4);  // once per point and once at the end
}

TEST_F(Curves, ClosingStrokeDependsOnTheShiftNumberInTheRollingViewOnly) {
  fuelle(1, 0, 0, 50);
  fuelle(1, 1, 720, 25);
  trend.Eigenschaften.SchichtNummer = 1;
  plotte(0, 2, kTrue);
  EXPECT_EQ(spalten(150, kKurve), bereich(10, 399));  // the shift view's own check
  trend.BildAnzeigen();
  trend.LetzterPunkt(1).X = -9999;
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 28800;
  plotte(0, 2, kTrue);
  EXPECT_EQ(spalten(150, kKurve), std::vector<int>{10});
}

TEST_F(Curves, ValuesBeyondTheRangeAreNotClamped) {
  fuelle(1, 0, 0, 150);
  fuelle(1, 1, 720, 50);
  plotte(0, 2, kFalse);
  EXPECT_EQ(reihen(10, kKurve), bereich(0, 100));  // from 50 up past the top edge
  EXPECT_TRUE(reihen(5, kKurve).empty());          // the level of 150 lies above Grafik
}

TEST_F(Curves, AColumnZeroNeighbourGetsNoHorizontalStroke) {
  fuelle(1, 0, 720, 50);
  fuelle(1, 1, 10, 25);  // column 0
  plotte(0, 2, kFalse);
  EXPECT_EQ(spalten(100, kKurve), std::vector<int>{});
}

TEST_F(Curves, NothingIsPlottedInAnUnknownMode) {
  fuelle(1, 0, 0, 50);
  for (std::int16_t art : {0, 5}) {
    trend.Eigenschaften.AufnahmeArt = art;
    for (int i = 0; i <= 4; ++i) trend.ScalaUnten(i).setText("x");
    const int runden = host.messageRounds;
    plotte(0, 1);
    EXPECT_EQ(host.messageRounds, runden + 1);
    EXPECT_EQ(unten()[2], "x");
    EXPECT_EQ(trend.LetzterPunkt(1).X, -9999);
  }
}

TEST_F(Curves, BeendenStopsTheTrendAtTheNextPointAndNoFurtherTrendIsDrawn) {
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 28800;
  for (int t : {1, 2}) {
    trend.Eigenschaften.TrendAktiv(t) = kTrue;
    for (int e = 0; e < 10; ++e) fuelle(t, e, 720 * e, 10 * t);
  }
  host.at(2, [&] { trend.Eigenschaften.Beenden = kTrue; });
  plotte(0, 10, kTrue);
  // Trend 1: points 0 and 1 drawn, then the closing stroke from point 1; its last built point kept.
  EXPECT_EQ(spalten(180, kKurve), bereich(0, 399));
  EXPECT_EQ(trend.LetzterPunkt(1).X, 90);
  EXPECT_EQ(trend.LetzterPunkt(2).X, -9999);
  EXPECT_TRUE(spalten(160, kKurve).empty());
}

TEST_F(Curves, AnUnusableWindowIsRefusedOncePerTrend) {
  fuelle(1, 0, 0, 50);
  fuelle(1, 1, 720, 50);
  trend.SchichtEnde(1) = trend.SchichtBeginn(1) - 1.0 / 24;  // ZeitBreite below 0
  plotte(0, 2);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].procedure, "DatenAnzeigen # ");
  EXPECT_EQ(trend.LetzterPunkt(1).X, -9999);

  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 3600;
  trend.Eigenschaften.ScalaXBreite = 0;  // the division fails too
  plotte(0, 2);
  EXPECT_EQ(reports().size(), 3u);
  EXPECT_TRUE(spalten(100, kKurve).empty());
}

// The first moments of every running shift: its end is its start, or the reference trend has
// not yet cycled. Every active trend and every plotting call of the reload meet that span.
TEST_F(Curves, AShiftWithoutSpanYetIsAnEmptyChartWithoutReports) {
  struct Case {
    const char* was;
    std::int16_t art;
    std::int32_t referenzEnde;  // cycles of the reference trend at the shift's end (start 1000)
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
    trend.Eigenschaften.AufnahmeArt = c.art;
    trend.SchichtBeginn(1) = trend.SchichtEnde(1) = 45000.25;
    trend.TaktStand(1, 1) = {1000, c.referenzEnde};
    for (int t = 1; t <= 5; ++t) {
      trend.Eigenschaften.TrendAktiv(t) = kTrue;
      trend.LetzterPunkt(t).X = -9999;
      fuelle(t, 0, 0, 50, 68);  // the entry that opens the shift
    }
    Grafik().surface().setBackColor(kGrafikHinter);
    plotte(0, 1, kFalse);
    plotte(1, 1, kTrue);
    EXPECT_EQ(reports().size() - before, c.reports);
    EXPECT_TRUE(spalten(100, kKurve).empty());
    EXPECT_TRUE(spalten(100, kFehler).empty());
    EXPECT_EQ(trend.LetzterPunkt(3).X, -9999);
    if (c.label) {
      EXPECT_EQ(unten(), std::vector<std::string>(5, c.label));
    }
  }
}

TEST_F(Curves, APositionBeyondThirtyTwoBitProductsIsRefused) {
  fuelle(1, 0, 0, 50);
  fuelle(1, 1, 6000000, 50);  // x 400 pixels passes 2^31
  plotte(0, 2);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].number, 6);
  EXPECT_TRUE(spalten(100, kKurve).empty());
  EXPECT_EQ(trend.LetzterPunkt(1).X, -9999);
}

TEST_F(Curves, AnEmptyRangeOfATrendWithoutRangeReportsEverySample) {
  trend.Vorgabe(1).ScalaMax = 0;  // Spanne 0
  for (int e = 0; e < 3; ++e) fuelle(1, e, 720 * e, 50);
  plotte(0, 3, kFalse);
  EXPECT_EQ(reportsNamed("DatenAnzeigen # "), 3);
  EXPECT_EQ(trend.LetzterPunkt(1).Y, 0);
}

// A plotting call nested in the message processing of another one leaves its own picture; the
// outer call stops instead of drawing its old window over it.
TEST_F(Curves, ANestedRedrawWinsOverTheCallItInterrupts) {
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 28800;
  for (int e = 0; e < 40; ++e) fuelle(1, e, 720 * e, e % 2 ? 20 : 80);
  std::vector<std::uint32_t> verschachtelt;
  Punkt nachher;
  host.at(3, [&] {
    trend.BildAnzeigen();
    trend.LetzterPunkt(1).X = -9999;
    trend.Eigenschaften.ScalaXAnfang = 50;
    trend.Eigenschaften.ScalaXBreite = 50;
    plotte(0, 40, kTrue);
    verschachtelt = trend.Grafik.surface().pixels();
    nachher = trend.LetzterPunkt(1);
  });
  plotte(0, 40, kTrue);
  ASSERT_FALSE(verschachtelt.empty());
  EXPECT_EQ(trend.Grafik.surface().pixels(), verschachtelt);
  EXPECT_EQ(trend.LetzterPunkt(1).X, nachher.X);
  EXPECT_TRUE(reports().empty());
}

// The fast build must give the step-wise build's points for any mix of samples.
TEST_F(Curves, FastAndStepwiseBuildsAgree) {
  std::mt19937 rng(11);
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 400000;
  const std::int32_t n = 3 * chart::kSummaryMinRange;
  for (bool sortiert : {true, false}) {
    std::int32_t pos = 0;
    for (std::int32_t e = 0; e < n; ++e) {
      pos += static_cast<std::int32_t>(rng() % 40) - (!sortiert && rng() % 50 == 0 ? 300 : 0);
      const unsigned art = rng() % (sortiert ? 2000 : 200);
      std::int16_t status = art == 0 ? 57 : art == 1 ? 66 : art == 2 ? 68 : art == 3 ? 5 : 0;
      fuelle(1, e, pos, static_cast<double>(rng() % 2000) / 10.0 - 50.0, status);
      if (art == 4) trend.Daten.put(1, e, Datensatz{});  // empty
    }
    chart::Geometrie g;
    chart::ansicht(3, g);
    g.HoehePixel = 200;
    // Many samples per column, columns skipped, and columns of uneven length; switching between
    // them must not reuse the column starts of another window.
    for (auto [breite, zeitBreite, startPixel] :
         {std::tuple{400, 400000.0, 0.0}, std::tuple{400, 400000.0, 37.0}, std::tuple{400, 4000.0, 0.0},
          std::tuple{370, 123457.5, 11.0}, std::tuple{400, 400000.0, 0.0}}) {
      g.BreitePixel = static_cast<std::int16_t>(breite);
      g.ZeitBreite = zeitBreite;
      g.StartPixel = startPixel;
      for (bool getragen : {false, true}) {
        for (auto [a, b] : {std::pair{0, n - 1}, std::pair{1000, 1200}, std::pair{5, n / 2}}) {
          chart::Bauauftrag auftrag{1, &g, 0.0, 100.0, a, b};
          chart::Punkte schnell, genau;
          if (getragen) {
            schnell.slots[0] = genau.slots[0] = Punkt{chart::spalte(g, 0), 33.3, 20, 40, 0};
            schnell.n = genau.n = 1;
          }
          ASSERT_TRUE(chart::bauePunkteSchnell(trend, auftrag, schnell));
          Handler h("test");
          chart::bauePunkteSchrittweise(trend, h, auftrag, genau);
          ASSERT_EQ(schnell.n, genau.n);
          for (std::int32_t k = 0; k <= genau.n; ++k) {
            const Punkt &s = schnell.slots[static_cast<std::size_t>(k)],
                        &r = genau.slots[static_cast<std::size_t>(k)];
            ASSERT_EQ(s.X, r.X) << k;
            ASSERT_EQ(s.Y, r.Y) << k;
            ASSERT_EQ(s.YMin, r.YMin) << k;
            ASSERT_EQ(s.YMax, r.YMax) << k;
            ASSERT_EQ(s.Status, r.Status) << k;
          }
          EXPECT_EQ(schnell.slots[static_cast<std::size_t>(genau.n) + 1].X, 0);
        }
      }
    }
  }
  EXPECT_TRUE(reports().empty());
}

// The curve strokes drawn straight to the pixels must leave what the guarded steps leave: pixels,
// bands that start where the curve stopped, last points, reports (heights beyond single
// precision fail there) and label texts, in every view and window.
TEST_F(Curves, DirectStrokesLeaveWhatTheGuardedStepsLeave) {
  std::mt19937 rng(3);
  for (int t = 1; t <= 3; ++t) {
    trend.Eigenschaften.TrendAktiv(t) = kTrue;
    trend.Vorgabe(t).Farbe = static_cast<std::int32_t>(0x100000 * t);
    std::int32_t pos = 0;
    for (std::int32_t e = 0; e < 3000; ++e) {
      pos += static_cast<std::int32_t>(rng() % (e % 1000 < 500 ? 20 : 400));  // dense, then sparse
      const unsigned art = rng() % 150;
      const std::int16_t status = art == 0 ? 57 : art == 1 ? 66 : art == 2 ? 68 : art == 3 ? 5 : 0;
      const double wert = art == 4   ? 1e40
                          : art == 5 ? -3e38
                                     : static_cast<double>(rng() % 1400) / 10.0 - 20.0;
      fuelle(t, e, pos, wert, status);
    }
  }
  struct Fenster {
    std::int16_t art;
    double anfang, breite;
  };
  struct Ergebnis {
    std::vector<std::uint32_t> pixel;
    std::vector<std::pair<double, std::string>> meldungen;
    double fehlerbeginn[4];
    Punkt letzter[4];
    std::vector<std::string> texte;
  };
  auto zeichne = [&](bool geschuetzt, Boolean abschluss, bool getragen) {
    trend.chart_->nurGeschuetzt = geschuetzt;
    trend.BildAnzeigen();
    for (int t = 1; t <= 3; ++t) {
      trend.LetzterPunkt(t) = getragen ? Punkt{5.0 + t, 40.5, 30, 90, 0} : Punkt{-9999, 0, 0, 0, 0};
      trend.Fehlerbeginn(t) = 0;
    }
    const std::size_t vorher = reports().size();
    plotte(0, 3000, abschluss);
    Ergebnis r{trend.Grafik.surface().pixels(), {}, {}, {}, unten()};
    const auto alle = reports();
    for (std::size_t k = vorher; k < alle.size(); ++k)
      r.meldungen.push_back({alle[k].number, alle[k].procedure});
    for (int t = 1; t <= 3; ++t) {
      r.fehlerbeginn[t] = trend.Fehlerbeginn(t);
      r.letzter[t] = trend.LetzterPunkt(t);
    }
    return r;
  };
  trend.Eigenschaften.VorgabeSekTakt = 200000;
  trend.Summe = 300000;
  for (const Fenster& f : {Fenster{1, 0, 100}, Fenster{1, 30, 12.5}, Fenster{3, 0, 100}, Fenster{3, 40, 6.25},
                           Fenster{4, 10, 33.3}}) {
    trend.Eigenschaften.AufnahmeArt = f.art;
    trend.Eigenschaften.ScalaXAnfang = f.anfang;
    trend.Eigenschaften.ScalaXBreite = f.breite;
    for (Boolean abschluss : {kTrue, kFalse}) {
      for (bool getragen : {false, true}) {
        const Ergebnis genau = zeichne(true, abschluss, getragen),
                       direkt = zeichne(false, abschluss, getragen);
        const std::string fall = std::to_string(f.art) + " " + std::to_string(f.anfang) + "/" +
                                 std::to_string(f.breite) + (abschluss ? " final" : "") +
                                 (getragen ? " carried" : "");
        EXPECT_EQ(direkt.pixel, genau.pixel) << fall;
        EXPECT_EQ(direkt.meldungen, genau.meldungen) << fall;
        EXPECT_EQ(direkt.texte, genau.texte) << fall;
        for (int t = 1; t <= 3; ++t) {
          EXPECT_EQ(direkt.fehlerbeginn[t], genau.fehlerbeginn[t]) << fall << " trend " << t;
          EXPECT_EQ(direkt.letzter[t].X, genau.letzter[t].X) << fall;
          EXPECT_EQ(direkt.letzter[t].YMin, genau.letzter[t].YMin) << fall;
          EXPECT_EQ(direkt.letzter[t].YMax, genau.letzter[t].YMax) << fall;
        }
      }
    }
  }
  EXPECT_FALSE(reports().empty());  // the heights beyond single precision were met
}

// The direct strokes remember mapped columns and rows; a host that rescales the surface or resizes
// Grafik while messages go through must still get what the guarded steps draw.
TEST_F(Curves, DirectStrokesFollowAHostThatRescalesMidway) {
  trend.Eigenschaften.TrendAktiv(1) = kTrue;
  std::mt19937 rng(5);
  for (std::int32_t e = 0; e < 2000; ++e) fuelle(1, e, e * 7, static_cast<double>(rng() % 1000) / 10.0);
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 20000;
  trend.Summe = 20000;
  auto zeichne = [&](bool geschuetzt) {
    trend.chart_->nurGeschuetzt = geschuetzt;
    Grafik().setGeometry(1500, 600, 6000, 3000);
    trend.Grafik.surface().setTwipsPerPixel(15, 15);
    trend.BildAnzeigen();
    trend.LetzterPunkt(1) = Punkt{-9999, 0, 0, 0, 0};
    trend.Fehlerbeginn(1) = 0;
    host.messageRounds = 0;
    host.onMessages[60].push_back([&] { trend.Grafik.surface().setTwipsPerPixel(12, 10); });
    host.onMessages[150].push_back([&] { Grafik().setGeometry(1500, 600, 6000, 2400); });
    host.onMessages[250].push_back([&] { trend.Grafik.surface().setTwipsPerPixel(15, 15); });
    plotte(0, 2000);
    return std::pair{trend.Grafik.surface().pixels(), trend.Fehlerbeginn(1)};
  };
  const auto genau = zeichne(true), direkt = zeichne(false);
  EXPECT_EQ(direkt.first, genau.first);
  EXPECT_EQ(direkt.second, genau.second);
}

// Heights are rounded by the conversion instruction: it must round as toInt32 does, halves to even,
// and refuse exactly what toInt32 refuses.
TEST(Rundung, ConversionRoundsAsToInt32) {
  std::mt19937_64 rng(23);
  std::vector<double> werte = {0.0,           -0.0,          0.5,
                               -0.5,          1.5,           -1.5,
                               2.5,           -2.5,          0.49999999999999994,
                               1e-300,        -1e-300,       1999999999.5,
                               -1999999999.5, 2e9,           -2e9,
                               2147483647.0,  2147483647.4,  2147483647.5,
                               -2147483648.0, -2147483648.5, -2147483649.0,
                               1e300,         -1e300,        HUGE_VAL,
                               -HUGE_VAL,     std::nan("")};
  for (int k = -3000; k <= 3000; ++k) {
    const double halb = k + 0.5;
    werte.insert(werte.end(), {halb, std::nextafter(halb, -HUGE_VAL), std::nextafter(halb, HUGE_VAL)});
  }
  for (int k = 0; k < 200000; ++k) {
    werte.push_back(std::uniform_real_distribution<double>(-3e9, 3e9)(rng));
    werte.push_back(std::uniform_real_distribution<double>(-400.0, 400.0)(rng));
  }
  for (double w : werte) {
    std::int32_t schnell = 0;
    const bool ok = chart::rundeInt32(w, schnell);
    try {
      const std::int32_t genau = toInt32(w);
      ASSERT_TRUE(ok) << std::hexfloat << w;
      ASSERT_EQ(schnell, genau) << std::hexfloat << w;
    } catch (const RuntimeError&) {
      ASSERT_FALSE(ok) << std::hexfloat << w;
    }
  }
}

// The multiplying shortcut against the quotient it stands for, where the two lie closest: quotients
// at and beside halves, for spans whose reciprocals are inexact.
TEST(Rundung, MultiplyingByTheReciprocalRoundsAsTheQuotient) {
  std::mt19937_64 rng(29);
  std::vector<double> spannen = {1.0, 3.0, 7.0, 100.0, 0.1, 1e-300, -3.0, 1e300, 4.9e-324};
  for (int k = 0; k < 40; ++k) spannen.push_back(std::uniform_real_distribution<double>(-1e4, 1e4)(rng));
  std::vector<double> quotienten = {0.0, 1e9, -1e9, 2.1e9, -2.1e9, 1e300, HUGE_VAL, -HUGE_VAL, std::nan("")};
  for (int k = -600; k <= 600; ++k) quotienten.push_back(k + 0.5);
  for (int k = 0; k < 2000; ++k) quotienten.push_back(std::uniform_real_distribution<double>(-3e9, 3e9)(rng));
  for (double spanne : spannen) {
    const double kehrwert = 1.0 / spanne;
    for (double q : quotienten) {
      const double mitte = q * spanne;
      for (double m : {mitte, std::nextafter(mitte, -HUGE_VAL), std::nextafter(mitte, HUGE_VAL)}) {
        std::int32_t schnell = 0, genau = 0;
        const double h = m / spanne;
        const bool erwartet = std::isfinite(h) && chart::rundeInt32(h, genau);
        ASSERT_EQ(chart::gerundeterQuotient(m, spanne, kehrwert, schnell), erwartet)
            << std::hexfloat << m << " / " << spanne;
        if (erwartet) {
          ASSERT_EQ(schnell, genau) << std::hexfloat << m << " / " << spanne;
        }
      }
    }
  }
}

TEST_F(Curves, TheFastBuildStepsAsideWhereAStepWouldFail) {
  chart::Geometrie g;
  chart::ansicht(1, g);
  g.BreitePixel = 400;
  g.HoehePixel = 200;
  g.ZeitBreite = 28800;
  fuelle(1, 0, 0, 50);
  fuelle(1, 1, 10, 1e300);  // its height does not fit 32 bits once rounded
  chart::Punkte P;
  EXPECT_FALSE(chart::bauePunkteSchnell(trend, chart::Bauauftrag{1, &g, 0.0, 100.0, 0, 1}, P));
  chart::Punkte Q;
  EXPECT_FALSE(chart::bauePunkteSchnell(trend, chart::Bauauftrag{1, &g, 0.0, 0.0, 0, 1}, Q));
}

}  // namespace
}  // namespace vorel::testing
