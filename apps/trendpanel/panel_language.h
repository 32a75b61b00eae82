#pragma once
#include <QString>
#include <QStringList>

// The panel's languages: German and English are shipped (the translations are built into the
// program); the system's locale chooses, or --language.

QStringList shippedLanguages();
// Installs the panel's translation and Qt's own (for its dialogs) for `language` ("de", "en";
// empty: the system's first shipped one). A language that is not shipped falls back to English
// with a message in `note`. Answers the language installed.
QString installLanguage(const QString& language, QString* note);
