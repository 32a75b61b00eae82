// trendpanel: the operator panel with the trend control on a shift store.
#include <sys/stat.h>

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <cstdio>

#include "panel_language.h"
#include "panel_options.h"
#include "panel_window.h"
#include "process_guard.h"
#include "qt/first_paint.h"
#include "qt/qt_components.h"
#include "qt/qt_host.h"
#include "recorder_process.h"
#include "services/resolution.h"

namespace {

// Gives this class a tr function with the context trendpanel without making it a QObject.
struct Texts {
  Q_DECLARE_TR_FUNCTIONS(trendpanel)
};

// Exit code 2 stands for a start or a tool step that could not be carried out; failed stores,
// loads and image files end with 1.
int fail(const QString& message) {
  std::fprintf(stderr, "trendpanel: %s\n", qPrintable(message));
  return 2;
}

// The resolution class: the command line's; for a screenshot the design resolution, since the
// offscreen screen is small; else the screen's.
vorel::QtComponentSettings components(const PanelOptions& o, PanelSetup& setup) {
  vorel::QtComponentSettings c;
  c.parameters = o.parameters;
  // 0 means that no resolution was given. Any other value replaces one that came in with the
  // parameters.
  if (o.resolution != 0)
    c.parameters[vorel::kParameterAufloesung] = std::to_string(o.resolution);
  else if (!o.screenshot.isEmpty() && !c.parameters.count(vorel::kParameterAufloesung))
    c.parameters[vorel::kParameterAufloesung] = "1280";
  // The window's class is worked out from the same parameter the components get, so the two agree.
  // Without it the screen width decides, and with no screen either setup.resolution keeps its
  // default.
  if (c.parameters.count(vorel::kParameterAufloesung))
    setup.resolution =
        vorel::resolutionClassForWidth(std::atoi(c.parameters[vorel::kParameterAufloesung].c_str()));
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    setup.resolution = vorel::resolutionClassForWidth(screen->size().width());
  c.storeFile = o.store;
  c.pictureRoot = o.pictures;
  c.journalFile = o.journal;
  return c;
}

int screenshot(PanelWindow& window, const PanelOptions& o, QProcess& recorder) {
  window.applyAndStart();
  // No event loop is running yet, so pending layout and paint events have to be handled by hand
  // before the chart size is final.
  QApplication::processEvents();
  // The layout may have resized the chart after its load: draw that size before tools and grab.
  window.trend()->settleResize();
  QApplication::processEvents();
  QString toolsError;
  if (!window.tools()->runSteps(o.tools, &toolsError)) return fail(toolsError);
  for (const QString& m : window.trend()->host().messages())
    std::fprintf(stderr, "trendpanel: %s\n", qPrintable(m));
  const bool saved = window.grab().save(o.screenshot, "PNG");
  stopRecorder(recorder);
  if (!saved) {
    std::fprintf(stderr, "trendpanel: cannot write %s\n", qPrintable(o.screenshot));
    return 1;
  }
  std::printf("%s\n", qPrintable(QFileInfo(o.screenshot).absoluteFilePath()));
  // The image is kept and its path printed even when the load failed; only the message and exit
  // code 1 tell the caller.
  if (window.loadFailed()) {
    std::fprintf(stderr, "trendpanel: the load failed (%s); the screenshot shows the failed chart\n",
                 qPrintable(window.statusText()));
    return 1;
  }
  return 0;
}

int runPanel(const PanelOptions& o) {
  struct stat s {};
  // The demo store is created only when nothing can be found at that path, so an existing store is
  // left as it is.
  if (o.demoStore && ::stat(o.store.c_str(), &s) != 0 &&
      !createDemoStore(o.store, o.view.network.toStdString()))
    return 1;
  PanelSetup setup;
  setup.view = o.view;
  setup.storeName = o.storeName;
  setup.notes = o.viewNotes;
  setup.fitScreen = o.screenshot.isEmpty();
  setup.keepLastView = o.screenshot.isEmpty();
  // components also fills setup.resolution, so this has to run before the window is built from
  // setup.
  vorel::registerQtComponents(components(o, setup));
  for (const QString& note : o.viewNotes) std::fprintf(stderr, "trendpanel: %s\n", qPrintable(note));

  QProcess recorder;
  quitOnTerminatingSignals(QCoreApplication::instance());
  if (o.live) startLiveRecorder(recorder, o.store, o.view.network.toStdString(), o.speed);

  PanelWindow window(setup);
  window.show();
  if (!o.screenshot.isEmpty()) return screenshot(window, o, recorder);
  // The window is on the screen before the reload opens the store.
  vorel::runAfterFirstPaint(window.trend(), [&window] { window.applyAndStart(); });
  const int rc = QApplication::exec();
  // Ended by a signal the window was not closed: its view is kept all the same.
  window.keepView();
  stopRecorder(recorder);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  const bool noDisplay = needsNoDisplay(argc, argv);
  // Qt reads this variable while QApplication is constructed, so it has to be set before that. A
  // platform chosen by the user is left alone.
  if (noDisplay && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Without a display the QApplication constructor would abort the process, so the case is caught
  // here with a readable message.
  if (!noDisplay && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    return fail(QStringLiteral("no display (DISPLAY is not set); --screenshot FILE renders without one"));
  // Paired with displayReady: the two enclose the construction of QApplication, where connecting
  // to the display happens.
  guardDisplayStart();
  QApplication app(argc, argv);
  displayReady();
  QApplication::setApplicationName(QStringLiteral("trendpanel"));
  QApplication::setOrganizationName(QStringLiteral("VorelTrend"));
  QString note;
  // The language is read from the arguments ahead of the real parsing, so that messages from
  // parseOptions can already be translated.
  installLanguage(languageOption(argc, argv), &note);
  if (!note.isEmpty()) std::fprintf(stderr, "trendpanel: %s\n", qPrintable(note));

  PanelOptions options;
  QString error;
  if (!parseOptions(app, argc, argv, options, &error)) return fail(error);
  return runPanel(options);
}
