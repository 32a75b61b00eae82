/*
 * Chooses one shipped language and installs its translators, Qt's texts first and the panel's
 * second. Qt asks the translator installed last first, so the panel's texts win where both have
 * one.
 */
#include "panel_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
struct Texts {
  Q_DECLARE_TR_FUNCTIONS(PanelLanguage)
};
}  // namespace

QStringList shippedLanguages() {
  return {QStringLiteral("de"), QStringLiteral("en")};
}

QString installLanguage(const QString& language, QString* note) {
  QString chosen;
  if (!language.isEmpty()) {
    // Keeps what stands before the first underscore or hyphen, so "de_AT" and "DE-ch" both give
    // "de".
    const QString wanted = language.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    if (shippedLanguages().contains(wanted)) {
      chosen = wanted;
    } else {
      chosen = QStringLiteral("en");
      *note = Texts::tr("the language \"%1\" is not shipped (shipped: %2); the panel speaks English")
                  .arg(language, shippedLanguages().join(QStringLiteral(", ")));
    }
    QLocale::setDefault(QLocale(chosen));
  } else {
    chosen = QStringLiteral("en");
    for (const QString& ui : QLocale::system().uiLanguages()) {
      // The system lists its languages by preference and the first shipped one wins: fr-FR, de-DE,
      // en-US gives "de".
      const QString l = ui.section(QLatin1Char('-'), 0, 0).toLower();
      if (shippedLanguages().contains(l)) {
        chosen = l;
        break;
      }
    }
  }
  // Qt's own texts (the file and colour dialogs) from the system's Qt translations.
  auto* qt = new QTranslator(QCoreApplication::instance());
  if (qt->load(QLocale(chosen), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  auto* panel = new QTranslator(QCoreApplication::instance());
  // The application object owns the translator, so it stays valid once installed.
  if (panel->load(QStringLiteral(":/i18n/trendpanel_%1.qm").arg(chosen)))
    QCoreApplication::installTranslator(panel);
  return chosen;
}
