#pragma once
#include <map>
#include <memory>
#include <string>

// The outside components a Qt program registers before it creates controls.
namespace vorel {

class ErrorJournal;

struct QtComponentSettings {
  // The shift store of every widget without its own (TrendWidget::setStore): a file's path in
  // UTF-8 or a server address. Empty: none is registered, an earlier registration stays.
  std::string storeFile;
  std::string pictureRoot;  // empty: the installed (or build-tree) pictures
  std::string journalFile;  // empty: error reports go to standard error
  bool quietJournal = false;
  // The panel runtime's parameters. Without a resolution class it is derived from the screen's
  // width; without the right-to-left flag the panel reads left to right.
  std::map<std::string, std::string> parameters;
};

// The resolution class of a screen this many pixels wide: 1280, 1024 or 800.
int resolutionClassForWidth(int screenWidth);

// Registers the error journal, the parameter object, the picture root and (with a store file)
// the shift store in the registry of the calling thread, which must run a Qt application. The
// store's subscriptions run on the thread's Qt timers. Answers the journal.
std::shared_ptr<ErrorJournal> registerQtComponents(const QtComponentSettings& settings);

}  // namespace vorel
