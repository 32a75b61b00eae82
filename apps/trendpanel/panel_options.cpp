/*
 * Reads the command line in two stages. languageOption and needsNoDisplay scan the raw arguments
 * and need no application object; parseOptions takes a QApplication and starts from a loaded view,
 * whose fields the given options then override. A wrong option ends in false with a message, while
 * a view that cannot be loaded leaves a note and the defaults stand. The store is settled last,
 * because it may come from the command line, the view or the default.
 */
#include "panel_options.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <cstring>

#include "panel_language.h"
#include "pgstore/pg_store.h"
#include "process_guard.h"

namespace {

struct Texts {
  Q_DECLARE_TR_FUNCTIONS(PanelOptions)
};

// An unset and an empty XDG_DATA_HOME are treated alike: both lead to .local/share in the home
// directory. The path is only put together here; no file or directory is created.
std::string defaultStore() {
  QByteArray base = qgetenv("XDG_DATA_HOME");
  if (base.isEmpty()) base = QFile::encodeName(QDir::home().filePath(QStringLiteral(".local/share")));
  return base.toStdString() + "/voreltrend/demo.sqlite";
}

// stat follows symbolic links, so a link to a regular file counts. A directory or a path that
// cannot be reached does not.
bool isFile(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// The descriptions are translated when a Parsed is constructed, so the translators have to be
// installed before parseOptions runs. A new member must also join the addOptions list there, or
// the parser rejects the option as unknown.
struct Parsed {
  QCommandLineOption store{
      QStringLiteral("store"),
      Texts::tr("The shift store: a file, or a PostgreSQL server as a postgresql:// URI or\n"
                "a libpq connection string (default: a demo store)."),
      QStringLiteral("FILE")};
  QCommandLineOption network{QStringLiteral("network"), Texts::tr("Network name (default L1)."),
                             QStringLiteral("NAME")};
  QCommandLineOption mode{QStringLiteral("mode"),
                          Texts::tr("What to show: 1 one shift over the clock, 2 over the cycles,\n"
                                    "3 the last hours, 4 the last cycles (default 1)."),
                          QStringLiteral("N")};
  QCommandLineOption shift{QStringLiteral("shift"), Texts::tr("Shift number, 1 = running (default 1)."),
                           QStringLiteral("N")};
  QCommandLineOption span{QStringLiteral("span"),
                          Texts::tr("Span of modes 3 (seconds) and 4 (cycles) (default per mode)."),
                          QStringLiteral("N")};
  QCommandLineOption live{QStringLiteral("live"), Texts::tr("Run 'trendrecorder live' on the store.")};
  // The "60" is the parser's default value, which is why parseOptions can convert the speed
  // without asking isSet first.
  QCommandLineOption speed{QStringLiteral("speed"), Texts::tr("Speed of the live recorder (default 60)."),
                           QStringLiteral("X"), QStringLiteral("60")};
  QCommandLineOption shot{QStringLiteral("screenshot"),
                          Texts::tr("Render the panel offscreen after loading, write it, exit."),
                          QStringLiteral("FILE")};
  QCommandLineOption resolution{QStringLiteral("resolution"),
                                Texts::tr("Resolution class 800, 1024 or 1280 (default: the screen's)."),
                                QStringLiteral("N")};
  QCommandLineOption pictures{QStringLiteral("pictures"), Texts::tr("Root of the button pictures."),
                              QStringLiteral("DIR")};
  QCommandLineOption journal{QStringLiteral("journal"), Texts::tr("Error journal file (default stderr)."),
                             QStringLiteral("FILE")};
  QCommandLineOption param{QStringLiteral("param"), Texts::tr("A panel runtime parameter."),
                           QStringLiteral("NAME=VALUE")};
  QCommandLineOption tools{QStringLiteral("tools"),
                           Texts::tr("Operator tool steps before the screenshot (box=A:B,ruler=X,...)."),
                           QStringLiteral("STEPS")};
  QCommandLineOption view{QStringLiteral("view"), Texts::tr("Start with the view saved in this file."),
                          QStringLiteral("FILE")};
  QCommandLineOption language{QStringLiteral("language"),
                              Texts::tr("Language of the panel: de or en (default: the system's)."),
                              QStringLiteral("LANG")};
};

// Leaves `into` untouched when the option is absent or wrong, so the starting view's value
// survives. The bounds are inclusive: with 1 to 4, "4" is taken, while "0", "5" and "x" return
// false.
bool readNumber(const QCommandLineParser& p, const QCommandLineOption& o, int low, int high, int& into) {
  if (!p.isSet(o)) return true;
  bool ok = false;
  const int v = p.value(o).toInt(&ok);
  if (!ok || v < low || v > high) return false;
  into = v;
  return true;
}

// The view to start from: a file named with --view, else the last one (not for screenshots,
// which show what their command line says).
void startingView(const QCommandLineParser& parser, const Parsed& o, PanelOptions& options) {
  QString error;
  if (parser.isSet(o.view)) {
    if (const auto v = readViewFile(parser.value(o.view), &error))
      options.view = *v;
    else
      options.viewNotes << error + QLatin1Char('.');
  } else if (!parser.isSet(o.shot)) {
    QSettings settings;
    // lastView leaves the error empty when nothing has been saved yet; that is a normal first
    // start and gets no note.
    if (const auto v = lastView(settings, &error))
      options.view = *v;
    else if (!error.isEmpty())
      options.viewNotes << error + QLatin1Char('.');
  }
}

}  // namespace

QString languageOption(int argc, char** argv) {
  const std::optional<std::string> l = rawOption(argc, argv, "--language");
  return l ? QString::fromLocal8Bit(l->c_str()) : QString();
}

bool needsNoDisplay(int argc, char** argv) {
  for (const char* o : {"-h", "--help", "--help-all", "-?", "-v", "--version"})
    if (hasOption(argc, argv, o)) return true;
  return rawOption(argc, argv, "--screenshot").has_value();
}

bool parseOptions(QApplication& app, int argc, char** argv, PanelOptions& options, QString* error) {
  QCommandLineParser parser;
  parser.setApplicationDescription(Texts::tr("The operator panel: trend curves of a machine's shift store."));
  parser.addHelpOption();
  const Parsed o;
  parser.addOptions({o.store, o.network, o.mode, o.shift, o.span, o.live, o.speed, o.shot, o.resolution,
                     o.pictures, o.journal, o.param, o.tools, o.view, o.language});
  // process() ends the program by itself after --help or an unknown option, so the code below sees
  // a command line that parsed.
  parser.process(app);

  // The view has to be loaded before the options are read: loaded later, it would overwrite what
  // the command line asked for.
  startingView(parser, o, options);
  PanelView& v = options.view;
  if (!readNumber(parser, o.mode, 1, 4, v.mode))
    return *error = Texts::tr("--mode wants 1, 2, 3 or 4"), false;
  if (!readNumber(parser, o.shift, 1, 28, v.shift)) return *error = Texts::tr("--shift wants 1 to 28"), false;
  // A saved identity outranks the number once the view meets the store, so it has to go: otherwise
  // --shift 3 could be turned back into the saved shift.
  if (parser.isSet(o.shift)) v.shiftIdentity.clear();
  if (!readNumber(parser, o.span, 0, 100000000, v.span))
    return *error = Texts::tr("--span wants a positive number"), false;
  // For example, a view saved in mode 4 with a span of 200 cycles would, with --mode 3, otherwise
  // show 200 seconds.
  if (parser.isSet(o.mode) && !parser.isSet(o.span)) {
    // A mode from the command line starts with its own defaults, not a saved view's.
    v.span = 0;
    v.faktor = 0;
    v.format.clear();
  }
  if (parser.isSet(o.network)) v.network = parser.value(o.network);
  if (v.network.isEmpty()) return *error = Texts::tr("--network must not be empty"), false;
  bool ok = false;
  options.speed = parser.value(o.speed).toDouble(&ok);
  if (!ok || !(options.speed > 0)) return *error = Texts::tr("--speed wants a positive number"), false;
  for (const QString& p : parser.values(o.param)) {
    const qsizetype eq = p.indexOf(QLatin1Char('='));
    // The index is -1 without an equals sign and 0 with an empty name. The first sign splits, so
    // "a=b=c" sets a to "b=c", and a repeated name keeps its last value.
    if (eq <= 0) return *error = Texts::tr("--param wants NAME=VALUE, not \"%1\"").arg(p), false;
    options.parameters[p.left(eq).toStdString()] = p.mid(eq + 1).toStdString();
  }
  if (parser.isSet(o.resolution)) {
    const int r = parser.value(o.resolution).toInt(&ok);
    if (!ok || (r != 800 && r != 1024 && r != 1280))
      return *error = Texts::tr("--resolution wants 800, 1024 or 1280"), false;
    options.resolution = r;
  }
  options.live = parser.isSet(o.live);
  options.screenshot = parser.value(o.shot);
  options.tools = parser.value(o.tools);
  // Taken from the raw arguments, because the parser's QString could not give back bytes that are
  // invalid in the local encoding.
  options.pictures = rawOption(argc, argv, "--pictures").value_or(std::string());
  options.journal = rawOption(argc, argv, "--journal").value_or(std::string());

  // The store: the command line's, else the view's (where it still exists), else the demo store.
  if (const auto store = rawOption(argc, argv, "--store")) {
    options.store = *store;
    if (options.store.empty()) return *error = Texts::tr("--store must not be empty"), false;
    // A name that namesServerStore accepts is not looked up as a file; whether it can be reached
    // does not show here.
    if (!vorel::namesServerStore(options.store) && !isFile(options.store))
      return *error = Texts::tr("no store %1 (create one with: trendrecorder create --store %1)")
                          .arg(QString::fromLocal8Bit(store->c_str())),
             false;
  } else if (!v.store.isEmpty()) {
    // A view only chooses what to read: the live recorder writes only where the command line says.
    if (options.live)
      return *error = Texts::tr("--live records into a store named with --store, not into a view's store"),
             false;
    // A view holds its store as text, so the name is encoded into file name bytes before it is
    // checked and used.
    const std::string named = QFile::encodeName(v.store).toStdString();
    if (vorel::namesServerStore(named) || isFile(named))
      options.store = named;
    else
      options.viewNotes
          << Texts::tr("The view's store %1 no longer exists; the demo store is shown.").arg(v.store);
  }
  // Also reached when the view's store was a file that is gone, not just when no store was named.
  if (options.store.empty()) {
    options.store = defaultStore();
    options.demoStore = true;
  }
  // This readable form also goes into saved views (currentView) and is what showView compares a
  // view's store with.
  options.storeName = QString::fromLocal8Bit(options.store.c_str());
  return true;
}
