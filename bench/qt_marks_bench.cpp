// The cost of the explained marks where an operator meets them: a whole-span redraw of TrendWidget
// (the control's redraw sequence and the repaint of the widget, shift labels included) with the
// control's own marks, with hatched and with tinted bands. Mode 3 over 24 hours, five trends of
// one sample a second, a shift start every 8 hours, a value error in every 500 samples and a row
// error in every 5,000. bench/marks_ratios.sh runs it shown offscreen and under Xvfb.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <memory>

#include "control/trend.h"
#include "qt/qt_components.h"
#include "qt/trend_widget.h"

namespace {

using namespace vorel;

constexpr std::int32_t kSpan = 86400;

struct Chart {
  Chart() {
    QtComponentSettings s;
    s.quietJournal = true;
    s.parameters["parameter<.aufloesung>"] = "1280";
    registerQtComponents(s);
    widget = std::make_unique<TrendWidget>();
    widget->setMessageMode(MessageMode::Record);
    widget->setAufnahmeArt(3);
    widget->setVorgabeSekTakt(kSpan);
    widget->setVorgabeReferenzTakt(1);
    widget->setScalaXAnzeigeFaktor(3600);
    widget->setScalaXAnzeigeFormat("0");
    widget->setFarbeGrafikHintergrund(Qt::white);
    widget->setFarbeFehler(Qt::red);
    widget->setFarbeHilfsLinien(QColor(160, 160, 160));
    for (int n = 1; n <= 5; ++n) {
      widget->setTrendAktiv(n, true);
      widget->setFarbe(n, QColor(40 * n, 0, 200 - 30 * n));
      widget->setScalaMin(n, 0);
      widget->setScalaMax(n, 100);
    }
    widget->resize(1000, 620);
    widget->show();
    Trend& t = widget->trend();
    t.Eigenschaften.Start = kTrue;
    t.SchichtEnde(1) = 46000.0;
    for (int n = 1; n <= 5; ++n) {
      std::int32_t e = 0;
      const auto put = [&](std::int32_t seconds, double value, std::int16_t status) {
        while (e + 1 > t.Daten.Kapazitaet()) t.Daten.grow();
        Datensatz d;
        d.Zeitpunkt = 46000.0 - (kSpan - seconds) / 86400.0;
        d.Sekunden = seconds;
        d.Takte = seconds;
        d.Wert = value;
        d.Status = status;
        t.Daten.put(n, e++, d);
      };
      for (std::int32_t s = 0; s < kSpan; ++s) {
        if (s % 28800 == 0) put(s, 0, 68);
        put(s, 50 + 40 * ((s / 600 + n) % 7) / 7.0, s % 500 == 250 ? 57 : 0);
        if (s % 5000 == 2500) put(s - s % 28800, 0, 66);  // an error row, stored at its shift's start
      }
      t.Zeiger(n) = e - 1;
      t.ZeichenBereich.Von(n) = 0;
      t.ZeichenBereich.Bis(n) = e;
    }
    t.Summe = kSpan;
    widget->setScalaXAnfang(0);
    widget->setScalaXBreite(100);
    QCoreApplication::processEvents();
  }
  void redraw() {
    widget->BildZeigen(true);
    widget->repaint();
  }
  std::unique_ptr<TrendWidget> widget;
};

// Made on first use and ended before the application, which its widget needs.
std::unique_ptr<Chart> theChart;
Chart& chart() {
  if (!theChart) theChart = std::make_unique<Chart>();
  return *theChart;
}

void BM_WholeRedraw(benchmark::State& state) {
  Chart& c = chart();
  c.widget->setMarkenStil(static_cast<int>(state.range(0)));
  for (auto _ : state) c.redraw();
  c.widget->setMarkenStil(0);
}
BENCHMARK(BM_WholeRedraw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("platform", QGuiApplication::platformName().toStdString());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  theChart.reset();
  return 0;
}
