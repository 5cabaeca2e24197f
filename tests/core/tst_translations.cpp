/*
 * Checks that loadFirstTranslation goes through a language list in order, loads the first language
 * that has a compiled catalogue in the search folder, and returns that language's locale.
 * initTestCase builds German and French catalogues once in a temporary folder. Each data row then
 * loads into a fresh translator and reads back one message.
 */
#include "core/Translations.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

class TestTranslations : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Writes a .ts source with one message, named dataRecovery_<locale>.ts, and compiles it with
    // the lrelease tool at LRELEASE. The tool must exit with 0, or the catalogue does not exist.
    void makeTranslation(const QString &locale, const QString &greeting)
    {
        const QString ts = m_dir.filePath(QStringLiteral("dataRecovery_%1.ts").arg(locale));
        QFile f(ts);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"%1\">"
                               "<context><name>Test</name><message><source>Hello</source><translation>%2</translation>"
                               "</message></context></TS>\n").arg(locale, greeting).toUtf8());
        f.close();
        QCOMPARE(QProcess::execute(QStringLiteral(LRELEASE), {QStringLiteral("-silent"), ts}), 0);
    }

private slots:
    void initTestCase()
    {
        makeTranslation(QStringLiteral("de_DE"), QStringLiteral("Hallo"));
        makeTranslation(QStringLiteral("fr_FR"), QStringLiteral("Bonjour"));
    }

    void firstAvailableLanguageWins_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("hello");
        // Languages are given with hyphens, but the expected result uses the underscore form of
        // the file name. An empty result and an empty translation mean that nothing was loaded.
        QTest::newRow("first has one") << QStringList{"de-DE", "fr-FR"} << "de_DE" << "Hallo";
        QTest::newRow("second has one") << QStringList{"es-ES", "fr-FR", "de-DE"} << "fr_FR" << "Bonjour";
        QTest::newRow("none") << QStringList{"es-ES", "it-IT"} << "" << "";
        QTest::newRow("no languages") << QStringList{} << "" << "";
    }
    void firstAvailableLanguageWins()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, loaded);
        QFETCH(QString, hello);
        QTranslator translator;
        QCOMPARE(loadFirstTranslation(translator, languages, {m_dir.path()}), loaded);
        QCOMPARE(translator.translate("Test", "Hello"), hello);
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
