// The reload and two redraws as an operator meets them: through TrendWidget, shown on the
// platform this process runs on (xcb under Xvfb, or offscreen), against the same work with a quiet
// host whose message processing does nothing, in the same run. The store holds 21 shifts of one
// sample a second per trend; the view is mode 3 over 24 hours (VorgabeSekTakt 86400,
// MaxSchichten 5). bench/qt_host_ratios.sh runs it on both platforms and prints the ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_shifts.h"
#include "control/trend.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "qt/image_io.h"
#include "qt/qt_components.h"
#include "qt/qt_host.h"
#include "qt/trend_widget.h"
#include "services/error_journal.h"
#include "services/module_state.h"
#include "services/parameter_object.h"
#include "services/path_resolution.h"
#include "services/resolution.h"
#include "shiftstore/shift_store.h"

namespace {

using vorel::Variant;

using bench::dateText;
using bench::kLastRow;
using bench::kRows;
using bench::kSeconds;
using bench::kShifts;
using bench::timeText;

// The path comes from a function-local static, so the lambda runs once per process, on the first
// call; later calls only return the string. The database survives between runs in the temporary
// folder and is reused when its marker file is there.
const std::string& storeFile() {
  static const std::string file = [] {
    const std::string f =
        (std::filesystem::temp_directory_path() / "voreltrend_qt_host_bench_v1.db").string();
    const std::string done = f + ".complete";
    // Without the marker, a database left under this name may be only partly written, so it is
    // removed and built again from nothing. The marker is made only after writeShifts has
    // returned; an interrupted build therefore leaves none, and the next run starts over.
    if (!std::filesystem::exists(done)) {
      std::filesystem::remove(f);
      vorel::ShiftStoreWriter writer(f);
      bench::writeShifts(writer);
      if (std::FILE* marker = std::fopen(done.c_str(), "w")) std::fclose(marker);
    }
    return f;
  }();
  return file;
}

// The benchmarks' quiet host: message processing and timers do nothing.
class QuietHost : public bench::QuietHost {
 public:
  // Unlike message processing, pictures are really read from disk here. The two arguments change
  // places between this interface and loadPictureFile.
  vorel::PicturePtr loadPicture(const std::string& file, int descriptor) override {
    return vorel::loadPictureFile(descriptor, file);
  }
};

// Shared by both fixtures, so that the quiet chart and the widget run under the same parameters.
const std::map<std::string, std::string> kParameters = {{vorel::kParameterAufloesung, "1280"},
                                                        {vorel::kParameterArabisch, "0"}};

// The view of the table, written through the dispatch interface.
template <class Put>
void configure(Put&& put) {
  put("NetzwerkBezeichnung", Variant(std::string("L1")), std::nullopt);
  put("AufnahmeArt", Variant(std::int32_t{3}), std::nullopt);
  put("SchichtNummer", Variant(std::int32_t{1}), std::nullopt);
  put("MaxSchichten", Variant(std::int32_t{5}), std::nullopt);
  put("VorgabeSekTakt", Variant(std::int32_t{86400}), std::nullopt);
  put("VorgabeReferenzTakt", Variant(std::int32_t{1}), std::nullopt);
  put("ScalaXAnzeigeFaktor", Variant(std::int32_t{3600}), std::nullopt);
  put("ScalaXAnzeigeFormat", Variant(std::string("0.0")), std::nullopt);
  const std::pair<const char*, std::int32_t> colours[] = {
      {"FarbeHinterGrund", 0xC0C0C0},   {"FarbeGrafikHintergrund", 0xFFFFFF},
      {"FarbeHilfsLinien", 0xA0A0A0},   {"FarbeScala", 0},
      {"FarbeRandLinksOben", 0x808080}, {"FarbeRandRechtsUnten", 0xFFFFFF},
      {"FarbeFehler", 0x0000FF}};
  for (const auto& [name, colour] : colours) put(name, Variant(colour), std::nullopt);
  const std::int32_t trendColours[5] = {0xC00000, 0x008000, 0x0080FF, 0x800080, 0x808000};
  // Trends are numbered from 1 and the colour array from 0: trend 1 takes trendColours[0],
  // 0xC00000, and trend 5 takes trendColours[4], 0x808000. These four properties carry an index;
  // those set above pass std::nullopt.
  for (std::int16_t n = 1; n <= 5; ++n) {
    put("TrendAktiv", Variant::fromBoolean(vorel::kTrue), n);
    put("Farbe", Variant(trendColours[n - 1]), n);
    put("ScalaMin", Variant(-100.0), n);
    put("ScalaMax", Variant(100.0), n);
  }
}

// What is measured: the reload, or a redraw of the loaded data for a window.
enum class Work { Reload, RedrawHalf, RedrawWhole };

// The chart without a window: it registers each service by hand, then makes a Trend on its own
// host. The host is declared before the trend because members are destroyed in reverse order, so
// it outlives the chart built on it.
struct QuietFixture {
  QuietHost host;
  std::unique_ptr<vorel::Trend> trend;
  QuietFixture() {
    vorel::resetModuleState();
    vorel::ComponentRegistry::current().clear();
    auto journal = std::make_shared<vorel::ErrorJournal>();
    journal->setQuiet(true);
    vorel::registerErrorJournal(journal);
    vorel::registerSettingsParameterObject(kParameters);
    vorel::registerPictureRoot(vorel::defaultPictureRoot());
    vorel::registerShiftStore(storeFile(), host);
    trend = std::make_unique<vorel::Trend>(host);
    trend->UserControl_Initialize();
    trend->setSize(vorel::Trend::kDesignBreite, vorel::Trend::kDesignHoehe);
    configure([&](const char* name, const Variant& v, std::optional<std::int16_t> i) {
      trend->putProperty(name, v, i);
    });
  }
  // Teardown runs against the order of construction: the chart first, then the registered
  // components, then the store's connections. The next fixture in this process starts from an
  // empty registry.
  ~QuietFixture() {
    trend.reset();
    vorel::ComponentRegistry::current().clear();
    vorel::closeShiftStoreConnections();
  }
  void put(const char* name, const Variant& v) { trend->putProperty(name, v); }
};

// The same chart inside a real widget, with the services registered through registerQtComponents.
// It needs the QApplication that main creates first.
struct WidgetFixture {
  std::unique_ptr<vorel::TrendWidget> widget;
  WidgetFixture() {
    vorel::resetModuleState();
    vorel::ComponentRegistry::current().clear();
    vorel::QtComponentSettings s;
    s.storeFile = storeFile();
    s.quietJournal = true;
    s.parameters = kParameters;
    vorel::registerQtComponents(s);
    widget = std::make_unique<vorel::TrendWidget>();
    vorel::TrendWidget* w = widget.get();
    configure([&](const char* name, const Variant& v, std::optional<std::int16_t> i) {
      w->trend().putProperty(name, v, i);
    });
    w->show();
    // The window is on the screen before anything is measured.
    QElapsedTimer t;
    t.start();
    // Shown is not yet exposed: the native window appears and is mapped only as events are
    // handled. The loop ends once the window is exposed, or after 5000 ms at the latest.
    while ((w->windowHandle() == nullptr || !w->windowHandle()->isExposed()) && t.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle();
  }
  ~WidgetFixture() {
    widget.reset();
    // No event loop runs through exec() here, so objects handed to deleteLater would stay behind;
    // this deletes them before the registry is cleared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vorel::ComponentRegistry::current().clear();
    vorel::closeShiftStoreConnections();
  }
  // Several passes, since handling one batch of events can queue another.
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

// RedrawHalf shows 50 to 100, the right half; any other work passed here shows 0 to 100.
void setWindow(auto& put, Work work) {
  put("ScalaXAnfang", Variant(work == Work::RedrawHalf ? 50.0 : 0.0));
  put("ScalaXBreite", Variant(work == Work::RedrawHalf ? 50.0 : 100.0));
}

void quiet(benchmark::State& state, Work work) {
  QuietFixture f;
  auto put = [&](const char* name, const Variant& v) { f.put(name, v); };
  // A redraw needs loaded data, so the load happens once, before the clock runs. For Reload the
  // load is itself the timed step.
  if (work != Work::Reload) put("Start", Variant::fromBoolean(vorel::kTrue));
  long rounds = 0;
  for (auto _ : state) {
    if (work != Work::Reload) setWindow(put, work);
    // Taken after setWindow, so that only the message rounds of the reload or redraw count. The
    // counter reported is that of the last iteration.
    const long before = f.host.rounds;
    put(work == Work::Reload ? "Start" : "BildZeigen", Variant::fromBoolean(vorel::kTrue));
    rounds = f.host.rounds - before;
  }
  state.counters["rounds"] = static_cast<double>(rounds);
  // Zeiger holds the index of the last entry, hence the + 1; only trend 1 is reported.
  state.counters["entries"] = static_cast<double>(f.trend->Zeiger(1) + 1);
}

void widget(benchmark::State& state, Work work) {
  WidgetFixture f;
  vorel::TrendWidget& w = *f.widget;
  // Turns the names setWindow uses into the widget's typed setters; other names are ignored.
  auto put = [&](const char* name, const Variant& v) {
    if (std::string_view(name) == "ScalaXAnfang") w.setScalaXAnfang(v.toDouble());
    if (std::string_view(name) == "ScalaXBreite") w.setScalaXBreite(v.toDouble());
  };
  if (work != Work::Reload) w.setStart(true);
  WidgetFixture::settle();
  long rounds = 0;
  for (auto _ : state) {
    if (work != Work::Reload) setWindow(put, work);
    const int before = w.host().messageRounds();
    // The picture is on the screen when the call returns.
    if (work == Work::Reload)
      w.setStart(true);
    else
      w.BildZeigen(true);
    rounds = w.host().messageRounds() - before;
    // Events left over from this iteration are handled with the clock stopped, so they do not fall
    // into the next one's time.
    state.PauseTiming();
    WidgetFixture::settle();
    state.ResumeTiming();
  }
  // A message the host collected at any point marks the run as failed, with the texts joined as
  // the reason.
  if (!w.host().messages().isEmpty()) state.SkipWithError(qPrintable(w.host().messages().join("; ")));
  state.counters["rounds"] = static_cast<double>(rounds);
  state.counters["entries"] = static_cast<double>(w.trend().Zeiger(1) + 1);
  state.counters["frame_ms"] = w.frameIntervalMs();
  state.counters["twips_per_pixel"] = w.host().twipsPerPixelX();
}

void BM_ReloadQuiet(benchmark::State& s) {
  quiet(s, Work::Reload);
}
void BM_ReloadWidget(benchmark::State& s) {
  widget(s, Work::Reload);
}
void BM_RedrawHalfQuiet(benchmark::State& s) {
  quiet(s, Work::RedrawHalf);
}
void BM_RedrawHalfWidget(benchmark::State& s) {
  widget(s, Work::RedrawHalf);
}
void BM_RedrawWholeQuiet(benchmark::State& s) {
  quiet(s, Work::RedrawWhole);
}
void BM_RedrawWholeWidget(benchmark::State& s) {
  widget(s, Work::RedrawWhole);
}

// Reloads are held to 3 iterations; for the redraws the library picks the count. Each quiet run is
// registered just before its widget counterpart.
BENCHMARK(BM_ReloadQuiet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReloadWidget)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RedrawHalfQuiet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawHalfWidget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawWholeQuiet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawWholeWidget)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt takes its own options, such as -platform, out of argv here, so the check for unrecognized
  // arguments below does not reject them.
  QApplication app(argc, argv);
  // Builds the store, if needed, before any benchmark starts.
  storeFile();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Goes to standard error, which keeps standard output for the benchmark results.
  std::fprintf(stderr, "platform: %s\n", qPrintable(QGuiApplication::platformName()));
  benchmark::AddCustomContext("platform", QGuiApplication::platformName().toStdString());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
