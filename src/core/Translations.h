#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

// Tries "dataRecovery_<locale name>" in `folder` for each user-interface
// language in order and stops at the first that loads. Returns the locale name
// that loaded, or an empty string when the built-in texts stay.
QString loadFirstTranslation(QTranslator &translator, const QStringList &uiLanguages, const QString &folder);

// The folder "translations" beside the executable.
QString translationsFolder();
