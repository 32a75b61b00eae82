#pragma once
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>

#include "panel_view.h"

class QApplication;

// The panel's command line, read into what the setup needs. Paths are kept as the bytes given.
struct PanelOptions {
  PanelView view;
  QStringList viewNotes;   // what loading the view left out, or why it was not loaded
  std::string store;       // empty: the demo store
  QString storeName;       // the same for people
  bool demoStore = false;  // the default store, recorded on first use
  std::string pictures, journal;
  bool live = false;
  double speed = 60;
  QString screenshot;  // empty: a window
  QString tools;
  int resolution = 0;  // 0: the screen's
  std::map<std::string, std::string> parameters;
};

// The language asked for with --language, read before the application exists so that the
// usage is already translated.
QString languageOption(int argc, char** argv);
// True when the command line asks only for the usage or the version, or renders a screenshot:
// no display is needed.
bool needsNoDisplay(int argc, char** argv);
// Reads the command line; false with the message for the operator. The last view comes from the
// panel's settings unless --view names a file or a screenshot is taken.
bool parseOptions(QApplication& app, int argc, char** argv, PanelOptions& options, QString* error);
