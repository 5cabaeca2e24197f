#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

// The folders searched for "dataRecovery_<locale>.qm", in order: "translations"
// beside the executable (a build tree), then "../share/dataRecovery/translations"
// relative to it (an installed program).
QStringList translationFolders();

// Tries "dataRecovery_<locale name>" in the folders for each user-interface
// language in order and stops at the first that loads. Returns the locale name
// that loaded, or an empty string when the built-in texts stay.
QString loadFirstTranslation(QTranslator &translator, const QStringList &uiLanguages, const QStringList &folders);

// Loads exactly "dataRecovery_<locale>.qm" from the first folder that has it.
bool loadTranslation(QTranslator &translator, const QString &locale, const QStringList &folders);

// Qt's own texts (file dialogs, standard buttons such as Yes and No) come from
// "qtbase_<language>.qm" in the Qt installation's translations folder. Loads
// the one for `locale` into a translator of its own, installs it in place of
// the one installed before and returns true; with no file for `locale` the
// one installed before is removed (English stays) and false is returned.
bool installQtTranslation(const QString &locale);
