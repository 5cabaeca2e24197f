#include "core/Translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

QString loadFirstTranslation(QTranslator &translator, const QStringList &uiLanguages, const QString &folder)
{
    for (const QString &language : uiLanguages) {
        const QString name = QLocale(language).name();
        if (translator.load(QStringLiteral("dataRecovery_") + name, folder))
            return name;
    }
    return {};
}

QString translationsFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations/");
}
