// The operator tools where the operator meets them: the real Qt host with the widget shown (on
// the offscreen platform, or on an X server when QT_QPA_PLATFORM=xcb), 21 shifts held. A ruler
// that follows the pointer (the move, the readout, the legend and the repaint up to the window
// system) against the redraw that a zoom costs. The tools never redraw the curves, so a move
// must fit well inside a frame of the screen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <memory>

#include "control/trend.h"
#include "qt/chart_tools.h"
#include "qt/qt_components.h"
#include "qt/trend_legend.h"
#include "qt/trend_readout.h"
#include "qt/trend_widget.h"
#include "redraw_data.h"
#include "services/resolution.h"

namespace {

using namespace vorel;

struct Panel {
  Panel() {
    QtComponentSettings s;
    s.quietJournal = true;
    s.parameters[kParameterAufloesung] = "1280";
    registerQtComponents(s);
    window = std::make_unique<QWidget>();
    widget = new TrendWidget(window.get());
    widget->resize(widget->sizeHint());
    attach();
    window->resize(widget->width() + 260, widget->height());
    window->show();
    for (int i = 0; i < 50 && !(window->windowHandle() && window->windowHandle()->isExposed()); ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 20);

    Trend& t = widget->trend();
    tproperty& p = t.Eigenschaften;
    p.AufnahmeArt = 3;
    p.VorgabeSekTakt = redraw_data::kSpan;
    p.SchichtNummer = 1;
    p.VorgabeReferenzTakt = 1;
    p.ScalaXAnzeigeFaktor = 3600;
    p.ScalaXAnzeigeFormat.assign(1, '0');
    p.FarbeGrafikHintergrund = 0xFFFFFF;
    p.FarbeFehler = 0x0000FF;
    for (int n = 1; n <= 5; ++n) {
      p.TrendAktiv(n) = kTrue;
      t.Vorgabe(n) = trendvorgaben{static_cast<std::int32_t>(0x202020 * n), 0.0, 100.0};
    }
    std::int32_t zeiger[6] = {};
    redraw_data::generate([&](int n, const redraw_data::Sample& s) {
      while (t.Daten.Kapazitaet() < zeiger[n]) t.Daten.grow();
      Datensatz d;
      d.Zeitpunkt = 45000 + s.seconds / 86400.0;
      d.Sekunden = s.seconds;
      d.Takte = s.seconds;
      d.Wert = s.value;
      d.Status = s.status;
      t.Daten.put(n, zeiger[n]++, d);
    });
    t.Summe = redraw_data::kSpan;
    for (int n = 1; n <= 5; ++n) t.Zeiger(n) = zeiger[n] - 1;
    p.Start = kTrue;
    widget->setScalaXAnfang(0);
    widget->setScalaXBreite(100);
    widget->BildZeigen(true);
    QApplication::processEvents();
  }

  // The tools and the legend as the panel has them, or none at all.
  void attach() {
    if (tools) return;
    tools = new ChartTools(widget);
    legend = new TrendLegend(widget, window.get());
    legend->setReadout(tools->readout());
    legend->setGeometry(widget->width(), 0, 260, widget->height());
    legend->show();
  }
  void detach() {
    delete legend;
    legend = nullptr;
    delete tools;
    tools = nullptr;
  }

  void hover(double x) {
    const QRect g = widget->grafikRect();
    const QPointF pos(g.left() + x, g.center().y());
    QMouseEvent e(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
    // The repaint, up to the window system, as the next frame shows it.
    QApplication::processEvents();
  }

  std::unique_ptr<QWidget> window;
  TrendWidget* widget = nullptr;
  ChartTools* tools = nullptr;
  TrendLegend* legend = nullptr;
};

Panel& panel() {
  static Panel p;
  return p;
}

// The pointer sweeping across the chart, one pixel a frame.
void BM_RulerFollowsPointer(benchmark::State& state) {
  Panel& p = panel();
  p.attach();
  const int width = p.widget->grafikRect().width();
  int x = 0;
  for (auto _ : state) {
    p.hover(x);
    x = (x + 1) % width;
  }
}

// The same with a reference ruler, so the differences are computed too.
void BM_RulerWithReference(benchmark::State& state) {
  Panel& p = panel();
  p.attach();
  p.tools->readout()->setReference(40);
  const int width = p.widget->grafikRect().width();
  int x = 0;
  for (auto _ : state) {
    p.hover(x);
    x = (x + 1) % width;
  }
  p.tools->readout()->setReference(std::nullopt);
}

// What a zoom costs: the control's redraw sequence over everything stored, then the repaint.
void BM_RedrawForAZoom(benchmark::State& state) {
  Panel& p = panel();
  p.attach();
  p.tools->readout()->showRuler(100);  // as under the operator's pointer
  for (auto _ : state) {
    p.widget->BildZeigen(true);
    QApplication::processEvents();
  }
}

// The same redraw with the tools and the legend taken off again: what they add to a redraw.
void BM_RedrawWithoutTools(benchmark::State& state) {
  Panel& p = panel();
  p.detach();
  for (auto _ : state) {
    p.widget->BildZeigen(true);
    QApplication::processEvents();
  }
}

BENCHMARK(BM_RulerFollowsPointer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RulerWithReference)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RedrawForAZoom)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RedrawWithoutTools)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
