/*
 * Finds and installs translation files. translationFolders() lists where the program's .qm files
 * sit relative to the executable. loadFirstTranslation() and loadTranslation() load one of them
 * into a caller's QTranslator, and installQtTranslation() swaps Qt's own texts in a single static
 * translator.
 */
#include "core/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QStringList translationFolders()
{
    const QDir exeDir(QCoreApplication::applicationDirPath());
    return {exeDir.filePath(QStringLiteral("translations")),
            QDir::cleanPath(exeDir.filePath(QStringLiteral("../share/dataRecovery/translations")))};
}

QString loadFirstTranslation(QTranslator &translator, const QStringList &uiLanguages, const QStringList &folders)
{
    for (const QString &language : uiLanguages) {
        // QLocale normalises each UI language, so "de-DE" becomes "de_DE" and dataRecovery_de_DE
        // is tried first. QTranslator::load also falls back to shorter names such as
        // dataRecovery_de before moving to the next folder.
        const QString name = QLocale(language).name();
        for (const QString &folder : folders) {
            if (translator.load(QStringLiteral("dataRecovery_") + name, folder))
                return name;
        }
    }
    return {};
}

bool loadTranslation(QTranslator &translator, const QString &locale, const QStringList &folders)
{
    const QString fileName = QStringLiteral("dataRecovery_%1.qm").arg(locale);
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        // Existence is checked before loading, so a missing file moves on to the next folder. A
        // file that exists but fails to load ends the search with false.
        if (QFileInfo::exists(path))
            return translator.load(path);
    }
    return false;
}

bool installQtTranslation(const QString &locale)
{
    // Static so the installed translator outlives this call. It is removed first so a second call
    // replaces it rather than installing it twice.
    static QTranslator qtTranslator;
    QCoreApplication::removeTranslator(&qtTranslator);
    // "de_DE" finds qtbase_de.qm: Qt ships one file per language.
    if (!qtTranslator.load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(&qtTranslator);
    return true;
}
