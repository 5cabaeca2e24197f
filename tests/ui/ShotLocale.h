#pragma once

// The language of a screenshot program's windows: DR_SHOT_LOCALE (de_DE,
// fr_FR, ...) loads that translation from the translations built beside the
// program, as the desktop program loads its own at start; unset, the windows
// stay English.

#include <QCoreApplication>
#include <QTranslator>

inline void installShotLocale(QTranslator &translator)
{
    const QString locale = qEnvironmentVariable("DR_SHOT_LOCALE");
    if (locale.isEmpty())
        return;
    if (translator.load(QCoreApplication::applicationDirPath() + QStringLiteral("/translations/dataRecovery_") + locale))
        QCoreApplication::installTranslator(&translator);
    else
        qWarning("no translation for %s beside the program", qPrintable(locale));
}
