// trendhost: a headless host that plays a script against one Trend control and writes what
// happened as JSON, and the control's rasters as PNG files.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "pgstore/store_choice.h"
#include "platform/registry.h"
#include "qt/composite_render.h"
#include "qt/image_io.h"
#include "script.h"
#include "scripted_host.h"
#include "services/error_journal.h"
#include "services/module_state.h"
#include "services/parameter_object.h"
#include "services/path_resolution.h"
#include "services/resolution.h"
#include "session.h"

namespace {

using namespace vorel;
using namespace vorel::trendhost;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // an input could not be read or an output not written
constexpr int kExitUsage = 2;    // bad command line or malformed script

bool readScript(const std::string& name, std::string& text) {
  if (name == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Reads and parses the script: kExitOk, or the exit status with the message printed.
int loadScript(const Options& options, std::vector<Command>& script) {
  std::string text;
  if (!readScript(options.script, text)) {
    std::fprintf(stderr, "trendhost: cannot read the script '%s'\n", options.script.c_str());
    return kExitFailure;
  }
  try {
    script = parseScript(text);
  } catch (const ScriptError& e) {
    std::fprintf(stderr, "trendhost: %s:%d: malformed line: %s\n",
                 options.script == "-" ? "<stdin>" : options.script.c_str(), e.line(), e.what());
    return kExitUsage;
  }
  return kExitOk;
}

bool writeText(const std::optional<std::string>& file, const std::string& text) {
  if (!file) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0;
  }
  std::ofstream out(*file, std::ios::binary | std::ios::trunc);
  out << text << '\n';
  // Closed before the stream is tested, because buffered text may reach the disk only now; a full
  // disk would go unnoticed if the test came first.
  out.close();
  return static_cast<bool>(out);
}

// A fresh module state and registry, and the error journal the control reports into.
std::shared_ptr<ErrorJournal> startRuntime(const Options& options) {
  resetModuleState();
  ComponentRegistry::current().clear();
  auto journal =
      options.journal ? std::make_shared<ErrorJournal>(*options.journal) : std::make_shared<ErrorJournal>();
  registerErrorJournal(journal);
  return journal;
}

// What a panel runtime gives the control: its parameters, the picture root and the store.
void registerPanelComponents(Options& options, ScriptedHost& host) {
  // A panel runtime answers both parameters; an unscaled left-to-right panel unless told otherwise.
  options.params.try_emplace(kParameterAufloesung, "1280");
  options.params.try_emplace(kParameterArabisch, "0");
  registerSettingsParameterObject(options.params);
  // Without --pictures the path resolution falls back to the library's default root.
  if (options.pictures) registerPictureRoot(*options.pictures);
  if (options.store) {
    registerStore(*options.store, host);
    host.wrapSources();
  }
}

// Writes the state and the pictures the command line asks for: kExitOk, or kExitFailure when one
// could not be written.
int writeOutputs(Session& session, const Options& options) {
  int status = kExitOk;
  if (!writeText(options.state, session.stateText(true))) {
    std::fprintf(stderr, "trendhost: cannot write the state to '%s'\n", options.state->c_str());
    status = kExitFailure;
  }
  Trend* trend = session.trend();
  // A raster without pixels (a control sized 0) has no PNG form: that is an output not written.
  auto image = [&](const std::optional<std::string>& file, const char* what, const Surface* raster,
                   auto&& write) {
    if (!file) return;
    if (trend == nullptr) {
      std::fprintf(stderr, "trendhost: no %s written: the control was terminated\n", what);
    } else if (raster->width() == 0 || raster->height() == 0) {
      std::fprintf(stderr, "trendhost: no %s written to '%s': it has no pixels (%d x %d)\n", what,
                   file->c_str(), raster->width(), raster->height());
      status = kExitFailure;
    } else if (!write(*file)) {
      std::fprintf(stderr, "trendhost: cannot write the %s to '%s'\n", what, file->c_str());
      status = kExitFailure;
    }
  };
  const Surface* surface = trend ? &trend->surface() : nullptr;
  const Surface* grafik = trend ? &trend->Grafik.surface() : nullptr;
  image(options.png, "picture of the control", surface,
        [&](const std::string& f) { return renderComposite(*trend).save(QString::fromStdString(f), "PNG"); });
  image(options.surfacePng, "control surface", surface,
        [&](const std::string& f) { return writeSurfacePng(*surface, f); });
  image(options.grafikPng, "Grafik raster", grafik,
        [&](const std::string& f) { return writeSurfacePng(*grafik, f); });
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (std::string problem = parseOptions(argc, argv, options); !problem.empty()) {
    std::fprintf(stderr, "trendhost: %s\n%s", problem.c_str(), kUsage);
    return kExitUsage;
  }
  std::vector<Command> script;
  if (const int status = loadScript(options, script); status != kExitOk) return status;

  // Fonts and the image readers need an application; without a display it renders offscreen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);

  const std::shared_ptr<ErrorJournal> journal = startRuntime(options);
  ScriptedHost host(options.tppX, options.tppY);
  registerPanelComponents(options, host);
  int status = kExitOk;
  {
    Session session(host, journal, options.datenLimit);
    session.setStore(options.store);
    session.createControl();
    session.run(script);
    status = writeOutputs(session, options);
    // The host closes: the control is destroyed as a window's host would.
    session.destroyControl();
  }
  journal->close();
  ComponentRegistry::current().clear();
  return status;
}
