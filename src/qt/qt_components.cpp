/*
 * Fills the registry that controls draw on: first the journal, then the panel parameters, the
 * picture root and, if one is named, the store. Parameters given by the caller win over the
 * derived defaults.
 */
#include "qt/qt_components.h"

#include <QGuiApplication>
#include <QScreen>

#include "pgstore/store_choice.h"
#include "qt/qt_host.h"
#include "qt/report_relay.h"
#include "qt/store_binding.h"
#include "services/parameter_object.h"
#include "services/path_resolution.h"
#include "services/resolution.h"

namespace vorel {

// Rounds down to a known class, so 1100 gives 1024; anything below 1024 gives 800.
int resolutionClassForWidth(int screenWidth) {
  if (screenWidth >= 1280) return 1280;
  if (screenWidth >= 1024) return 1024;
  return 800;
}

std::shared_ptr<ErrorJournal> registerQtComponents(const QtComponentSettings& settings) {
  auto journal = settings.journalFile.empty() ? std::make_shared<ErrorJournal>()
                                              : std::make_shared<ErrorJournal>(settings.journalFile);
  journal->setQuiet(settings.quietJournal);
  registerRelayingErrorJournal(journal);

  std::map<std::string, std::string> parameters = settings.parameters;
  if (!parameters.count(kParameterAufloesung)) {
    int width = 1280;
    // Screens can be queried only with a QGuiApplication, so a console program, or one without a
    // primary screen, keeps the width 1280.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
      if (QScreen* screen = QGuiApplication::primaryScreen()) width = screen->size().width();
    parameters.try_emplace(kParameterAufloesung, std::to_string(resolutionClassForWidth(width)));
  }
  parameters.try_emplace(kParameterArabisch, std::string(1, '0'));
  registerSettingsParameterObject(std::move(parameters));

  registerPictureRoot(settings.pictureRoot.empty() ? defaultPictureRoot() : settings.pictureRoot);
  if (!settings.storeFile.empty()) {
    registerStore(settings.storeFile, QtTimers::instance());
    noteRegisteredStore(settings.storeFile);
  }
  return journal;
}

}  // namespace vorel
