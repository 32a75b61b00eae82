// trendhost: a headless host that plays a script against one Trend control and writes what
// happened as JSON, and the control's rasters as PNG files.
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

const char* const kUsage =
    "usage: trendhost [--store STORE] [--pictures DIR] [--param NAME=VALUE]... [--twips X[,Y]]\n"
    "                 [--state FILE] [--png FILE] [--surface-png FILE] [--grafik-png FILE]\n"
    "                 [--daten all|none|N] [--journal FILE] SCRIPT|-\n"
    "  --param sets a panel parameter; unset, \"parameter<.aufloesung>\" is 1280 and\n"
    "  \"Ch-1.param_client<.arabisch>\" is 0.\n";

struct Options {
  std::optional<std::string> store, pictures, state, png, surfacePng, grafikPng, journal;
  std::map<std::string, std::string> params;
  // 15 twips per pixel is a 96 dpi screen: 1440 twips to the inch, divided by 15.
  float tppX = 15.0f, tppY = 15.0f;
  // An unset limit and a limit of 0 differ: unset hands out every entry, 0 hands out none.
  std::optional<std::int64_t> datenLimit;  // none: all entries
  std::string script;
};

// Takes the text only if strtod consumes all of it, so "15px" is refused because the read stops at
// the "p". The range test is written in the negative so that a NaN, for which each comparison is
// false, is refused too. On failure `out` keeps its old value.
bool parseTwips(const std::string& text, float& out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !(v > 0 && v <= 10000)) return false;
  out = static_cast<float>(v);
  return true;
}

// Returns an error message, empty when the command line is good.
std::string parseOptions(int argc, char** argv, Options& o) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool haveScript = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" means standard input and therefore counts as the script name, not as an option.
    if (a == "-" || a.empty() || a[0] != '-') {
      if (haveScript) return "more than one script given ('" + o.script + "' and '" + a + "')";
      o.script = a;
      haveScript = true;
      continue;
    }
    std::string name = a, value;
    bool inlineValue = false;
    // Only the first "=" ends the option name. "--param=A=B" gives the name "--param" and the
    // value "A=B", which the --param branch then splits again.
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inlineValue = true;
    }
    static const char* const kWithValue[] = {"--store", "--pictures", "--param",       "--twips",
                                             "--state", "--png",      "--surface-png", "--grafik-png",
                                             "--daten", "--journal"};
    // Checked before a value is fetched, so a mistyped option is reported as unknown and not as
    // one that lacks a value. An option added below has to be entered in this table as well.
    if (std::find(std::begin(kWithValue), std::end(kWithValue), name) == std::end(kWithValue))
      return "unknown option '" + a + "'";
    if (!inlineValue) {
      if (i + 1 >= args.size()) return "option " + name + " needs a value";
      // The next argument is taken whatever it looks like: "--state -x" names a file "-x".
      // Advancing `i` here keeps the loop from reading the value as an option or a script name.
      value = args[++i];
    }
    // A repeated option overwrites the earlier value, so the last one counts.
    if (name == "--store") o.store = value;
    if (name == "--pictures") o.pictures = value;
    if (name == "--state") o.state = value;
    if (name == "--png") o.png = value;
    if (name == "--surface-png") o.surfacePng = value;
    if (name == "--grafik-png") o.grafikPng = value;
    if (name == "--journal") o.journal = value;
    if (name == "--param") {
      // The name ends at the first "=", so the value may contain further ones or be empty; an
      // empty name is refused. Repeated --param options add up, and for the same name the last
      // value stays.
      auto eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return "--param needs NAME=VALUE, got '" + value + "'";
      o.params[value.substr(0, eq)] = value.substr(eq + 1);
    }
    if (name == "--twips") {
      auto comma = value.find(',');
      // Without a comma, substr(0, npos) is the whole value and serves both axes: "15" gives 15
      // and 15, "15,12" gives X 15 and Y 12. "15," fails because the Y part is empty.
      std::string x = value.substr(0, comma), y = comma == std::string::npos ? x : value.substr(comma + 1);
      if (!parseTwips(x, o.tppX) || !parseTwips(y, o.tppY))
        return "--twips needs one or two positive numbers (X[,Y]), got '" + value + "'";
    }
    if (name == "--daten") {
      if (value == "all") {
        // Resetting matters when an earlier --daten on the same command line has already set a
        // limit.
        o.datenLimit.reset();
      } else if (value == "none") {
        o.datenLimit = 0;
      } else {
        char* end = nullptr;
        long long n = std::strtoll(value.c_str(), &end, 10);
        if (value.empty() || end != value.c_str() + value.size() || n < 0)
          return "--daten needs all, none or a number of entries, got '" + value + "'";
        o.datenLimit = n;
      }
    }
  }
  if (!haveScript) return "no script given";
  return {};
}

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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (std::string problem = parseOptions(argc, argv, options); !problem.empty()) {
    std::fprintf(stderr, "trendhost: %s\n%s", problem.c_str(), kUsage);
    return kExitUsage;
  }
  std::string text;
  if (!readScript(options.script, text)) {
    std::fprintf(stderr, "trendhost: cannot read the script '%s'\n", options.script.c_str());
    return kExitFailure;
  }
  // The script is parsed in full before the application, the journal or the control exist, so a
  // malformed line ends the run with nothing executed and no output file touched.
  std::vector<Command> script;
  try {
    script = parseScript(text);
  } catch (const ScriptError& e) {
    std::fprintf(stderr, "trendhost: %s:%d: malformed line: %s\n",
                 options.script == "-" ? "<stdin>" : options.script.c_str(), e.line(), e.what());
    return kExitUsage;
  }

  // Fonts and the image readers need an application; without a display it renders offscreen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt gets only the program name, so it does not try to interpret the host's own options.
  // QGuiApplication keeps references to both variables, which therefore have to live as long as
  // `app`.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);

  resetModuleState();
  // Emptied before anything is registered; a clear further down would drop the factories that the
  // store brings in.
  ComponentRegistry::current().clear();
  auto journal =
      options.journal ? std::make_shared<ErrorJournal>(*options.journal) : std::make_shared<ErrorJournal>();
  registerErrorJournal(journal);
  ScriptedHost host(options.tppX, options.tppY);
  // A panel runtime answers both parameters; an unscaled left-to-right panel unless told otherwise.
  options.params.try_emplace(kParameterAufloesung, "1280");
  // try_emplace leaves an entry from --param alone, even one with an empty value, and only fills a
  // gap.
  options.params.try_emplace(kParameterArabisch, "0");
  registerSettingsParameterObject(options.params);
  // Without --pictures the path resolution falls back to the library's default root.
  if (options.pictures) registerPictureRoot(*options.pictures);
  // wrapSources replaces a factory that is already registered, so it has to follow registerStore;
  // the other way round it would find nothing to wrap.
  if (options.store) {
    registerStore(*options.store, host);
    host.wrapSources();
  }

  int status = kExitOk;
  {
    // The block ends the session before the journal is closed and the registry emptied.
    Session session(host, journal, options.datenLimit);
    session.setStore(options.store);
    session.createControl();
    session.run(script);

    if (!writeText(options.state, session.stateText(true))) {
      std::fprintf(stderr, "trendhost: cannot write the state to '%s'\n", options.state->c_str());
      status = kExitFailure;
    }
    Trend* trend = session.trend();
    // A raster without pixels (a control sized 0) has no PNG form: that is an output not written.
    auto image = [&](const std::optional<std::string>& file, const char* what, const Surface* raster,
                     auto&& write) {
      if (!file) return;
      // Tested before the raster is touched, since both raster pointers are null when the control
      // is gone. A script that terminates its control is no failure, so the status stays as it is.
      if (trend == nullptr) {
        std::fprintf(stderr, "trendhost: no %s written: the control was terminated\n", what);
      } else if (raster->width() == 0 || raster->height() == 0) {
        std::fprintf(stderr, "trendhost: no %s written to '%s': it has no pixels (%d x %d)\n", what,
                     file->c_str(), raster->width(), raster->height());
        // The failure is only noted: the remaining outputs are still tried, and the exit code
        // tells at the end that one is missing.
        status = kExitFailure;
      } else if (!write(*file)) {
        std::fprintf(stderr, "trendhost: cannot write the %s to '%s'\n", what, file->c_str());
        status = kExitFailure;
      }
    };
    // These point into the control, so the images have to be written before destroyControl below.
    const Surface* surface = trend ? &trend->surface() : nullptr;
    const Surface* grafik = trend ? &trend->Grafik.surface() : nullptr;
    image(options.png, "picture of the control", surface, [&](const std::string& f) {
      return renderComposite(*trend).save(QString::fromStdString(f), "PNG");
    });
    image(options.surfacePng, "control surface", surface,
          [&](const std::string& f) { return writeSurfacePng(*surface, f); });
    image(options.grafikPng, "Grafik raster", grafik,
          [&](const std::string& f) { return writeSurfacePng(*grafik, f); });
    // The host closes: the control is destroyed as a window's host would.
    session.destroyControl();
  }
  // Closed only after the control is destroyed, so that errors during its teardown can still be
  // journalled.
  journal->close();
  // The factory installed by wrapSources holds a pointer to `host`, so it is dropped while `host`
  // still exists.
  ComponentRegistry::current().clear();
  return status;
}
