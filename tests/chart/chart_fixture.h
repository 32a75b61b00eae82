/*
 * Sets up a trend control with known colours, scales and geometry, so that derived tests can read
 * the drawn result back pixel by pixel. A test picks a view, fills the trend's sample memory
 * through store, calls plot and then looks at columns, rows, labels or reports. All of them work
 * on the one trend member, so samples, last points and reports carry over from one plot call to
 * the next within a test.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/trend.h"
#include "services/parameter_object.h"
#include "services/resolution.h"
#include "support/fake_host.h"

namespace vorel::testing {

// The values differ from one another, so a pixel's colour tells which part of the chart painted it
// last.
inline constexpr std::uint32_t kBackground = 0x00C0C0C0, kChartBackground = 0x00FFFFFF, kGrid = 0x00808080,
                               kScale = 0x00000000, kLight = 0x00F0F0F0, kDark = 0x00404040,
                               kError = 0x000000FF, kCurve = 0x00FF0000;

// A control at a given resolution class with Grafik placed at 1500/600/6000/3000 (400 x 200 pixels).
class ChartFixture : public ControlFixtureBase, public ::testing::Test {
 public:
  explicit ChartFixture(const std::string& resolutionClass = "1280") {
    registerSettingsParameterObject(
        {{"parameter<.aufloesung>", resolutionClass}, {"Ch-1.param_client<.arabisch>", "0"}});
    HoleAufloesung(host, 1280);
    Grafik().setGeometry(1500, 600, 6000, 3000);
    auto& p = trend.Eigenschaften;
    p.FarbeHinterGrund = kBackground;
    p.FarbeGrafikHintergrund = kChartBackground;
    p.FarbeHilfsLinien = kGrid;
    p.FarbeScala = kScale;
    p.FarbeRandLinksOben = kLight;
    p.FarbeRandRechtsUnten = kDark;
    p.FarbeFehler = kError;
    p.VorgabeReferenzTakt = 1;
    p.ScalaXAnfang = 0;
    p.ScalaXBreite = 100;
    p.ScalaXAnzeigeFaktor = 1;
    p.ScalaXAnzeigeFormat.assign(1, '0');  // assigning the literal trips a false -Wrestrict in GCC 12
    // With 2 the rolling view draws its closing stroke to the right edge; with 1 it leaves that
    // out.
    p.SchichtNummer = 2;
    for (int t = 1; t <= 5; ++t) {
      trend.Vorgabe(t).Farbe = static_cast<std::int32_t>(kCurve);
      trend.Vorgabe(t).ScalaMin = 0;
      trend.Vorgabe(t).ScalaMax = 100;
    }
  }

  PictureBox& Grafik() { return trend.Grafik; }
  std::uint32_t gp(int x, int y) const { return trend.Grafik.surface().pixel(x, y); }
  std::uint32_t sp(int x, int y) { return trend.surface().pixel(x, y); }

  // Mode 1: a shift of 8 hours, positions in seconds.
  void shift8h(std::int16_t kind = 1) {
    trend.Eigenschaften.AufnahmeArt = kind;
    trend.SchichtBeginn(1) = 0.0;  // so that the span is exactly 28800 seconds
    trend.SchichtEnde(1) = 1.0 / 3.0;
  }
  // Sekunden and Takte get the same position, so one set of samples serves views that count
  // seconds and views that count cycles.
  void store(int t, std::int32_t e, std::int32_t sekunden, double wert, std::int16_t status = 0) {
    while (trend.Daten.Kapazitaet() < e + 1) trend.Daten.grow();
    Datensatz d;
    d.Zeitpunkt = 45000.5;
    d.Sekunden = sekunden;
    d.Takte = sekunden;
    d.Wert = wert;
    d.Status = status;
    trend.Daten.put(t, e, d);
  }
  // Passing 0 matches no trend and so switches all five off.
  void onlyTrend(int t) {
    for (int k = 1; k <= 5; ++k) trend.Eigenschaften.TrendAktiv(k) = k == t ? kTrue : kFalse;
  }
  // bis is one past the last entry: plot(0, 4) covers entries 0 to 3. An equal von and bis plots
  // no samples.
  void plot(std::int32_t von, std::int32_t bis, Boolean abschluss = kTrue, std::int16_t schicht = 1) {
    Bereich b;
    for (int t = 1; t <= 5; ++t) {
      b.Von(t) = von;
      b.Bis(t) = bis;
    }
    trend.DatenAnzeigen(b, schicht, abschluss);
  }
  // Pixel rows of Grafik's column x painted in colour c.
  std::vector<int> rowsIn(int x, std::uint32_t c) const {
    std::vector<int> r;
    for (int y = 0; y < trend.Grafik.surface().height(); ++y)
      if (gp(x, y) == c) r.push_back(y);
    return r;
  }
  std::vector<int> columnsIn(int y, std::uint32_t c) const {
    std::vector<int> r;
    for (int x = 0; x < trend.Grafik.surface().width(); ++x)
      if (gp(x, y) == c) r.push_back(x);
    return r;
  }
  std::vector<std::string> bottomLabels() {
    std::vector<std::string> r;
    for (int i = 0; i <= 4; ++i) r.push_back(trend.ScalaUnten(i).text());
    return r;
  }
  int reportsNamed(const std::string& procedure) const {
    int n = 0;
    for (const auto& r : reports()) n += r.procedure == procedure;
    return n;
  }

  // host comes from a base class, so it exists before trend is built and outlives it.
  Trend trend{host};
};

}  // namespace vorel::testing
