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
      store(t, e, pos, wert, status);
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
    trend.chart_->guardedStrokesOnly = geschuetzt;
    trend.BildAnzeigen();
    for (int t = 1; t <= 3; ++t) {
      trend.LetzterPunkt(t) = getragen ? Punkt{5.0 + t, 40.5, 30, 90, 0} : Punkt{-9999, 0, 0, 0, 0};
      trend.Fehlerbeginn(t) = 0;
    }
    const std::size_t vorher = reports().size();
    plot(0, 3000, abschluss);
    Ergebnis r{trend.Grafik.surface().pixels(), {}, {}, {}, bottomLabels()};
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
  for (std::int32_t e = 0; e < 2000; ++e) store(1, e, e * 7, static_cast<double>(rng() % 1000) / 10.0);
  trend.Eigenschaften.AufnahmeArt = 3;
  trend.Eigenschaften.VorgabeSekTakt = 20000;
  trend.Summe = 20000;
  auto zeichne = [&](bool geschuetzt) {
    trend.chart_->guardedStrokesOnly = geschuetzt;
    Grafik().setGeometry(1500, 600, 6000, 3000);
    trend.Grafik.surface().setTwipsPerPixel(15, 15);
    trend.BildAnzeigen();
    trend.LetzterPunkt(1) = Punkt{-9999, 0, 0, 0, 0};
    trend.Fehlerbeginn(1) = 0;
    host.messageRounds = 0;
    host.onMessages[60].push_back([&] { trend.Grafik.surface().setTwipsPerPixel(12, 10); });
    host.onMessages[150].push_back([&] { Grafik().setGeometry(1500, 600, 6000, 2400); });
    host.onMessages[250].push_back([&] { trend.Grafik.surface().setTwipsPerPixel(15, 15); });
    plot(0, 2000);
    return std::pair{trend.Grafik.surface().pixels(), trend.Fehlerbeginn(1)};
  };
  const auto genau = zeichne(true), direkt = zeichne(false);
  EXPECT_EQ(direkt.first, genau.first);
  EXPECT_EQ(direkt.second, genau.second);
}

}  // namespace
}  // namespace vorel::testing
