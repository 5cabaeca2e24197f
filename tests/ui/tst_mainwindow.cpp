// The main window: pages, language switching, the shutdown paths and the
// drive tiles, on the offscreen platform.

#include "UiTestHelpers.h"

#include "ui/CustomTitleBar.h"
#include "ui/MainWindow.h"

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

const char *const kSidebarButtons[] = {"pcRecoveryButton",        "sdCardRecoveryButton", "nasRecoveryButton",
                                       "phoneRecoveryButton",     "crashedPcRecoveryButton", "helpButton"};

QString labelTextStartingWith(const QWidget &root, const QStringList &candidates)
{
    for (QLabel *label : root.findChildren<QLabel *>()) {
        if (candidates.contains(label->text()))
            return label->text();
    }
    return {};
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_state;

    static QString titleOf(const MainWindow &window)
    {
        for (QLabel *label : window.findChild<CustomTitleBar *>()->findChildren<QLabel *>()) {
            if (label->text().startsWith(QLatin1String("Corvantis")))
                return label->text();
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        QFile style(QStringLiteral(":/resources/styles.qss"));
        QVERIFY(style.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
        QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/translations/dataRecovery_de_DE.qm")));
    }

    void sidebarShowsOnePageAtATime_data()
    {
        QTest::addColumn<int>("page");
        for (int i = 0; i < 6; ++i)
            QTest::newRow(kSidebarButtons[i]) << i;
    }
    void sidebarShowsOnePageAtATime()
    {
        QFETCH(int, page);
        MainWindow window(m_state.path());
        auto *stack = window.findChild<QStackedWidget *>();
        QCOMPARE(stack->currentIndex(), 0);
        // Start from another page so a click on the first button shows a change.
        window.findChild<QPushButton *>(QLatin1String(kSidebarButtons[(page + 1) % 6]))->click();
        window.findChild<QPushButton *>(QLatin1String(kSidebarButtons[page]))->click();
        QCOMPARE(stack->currentIndex(), page);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(window.findChild<QPushButton *>(QLatin1String(kSidebarButtons[i]))->isChecked(), i == page);
    }

    // A switch reaches the window and the title bar, and a later switch back
    // to English really brings English back.
    void languageSwitch()
    {
        MainWindow window(m_state.path());
        const QStringList heading = {QStringLiteral("Select a Drive to start recovering"),
                                     QStringLiteral("Wählen Sie ein Laufwerk, um die Wiederherstellung zu starten")};

        window.onLanguageChanged(QStringLiteral("de_DE"));
        QCOMPARE(labelTextStartingWith(window, heading), heading[1]);
        QCOMPARE(titleOf(window), QStringLiteral("Corvantis Tools - Datenrettung"));
        QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("closeButton"))->toolTip(), QStringLiteral("Schließen"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Hauptfenster"));

        window.onLanguageChanged(QStringLiteral("en_US"));
        QCOMPARE(labelTextStartingWith(window, heading), heading[0]);
        QCOMPARE(titleOf(window), QStringLiteral("Corvantis Tools - Data Recovery"));
    }

    void missingLocaleChangesNothing()
    {
        MainWindow window(m_state.path());
        window.onLanguageChanged(QStringLiteral("fr_FR"));
        const QString before = titleOf(window);
        QCOMPARE(before, QStringLiteral("Corvantis Tools - Récupération de données"));

        QTest::ignoreMessage(QtWarningMsg, "[MainWindow] Failed to load translation for locale: \"it_IT\"");
        window.onLanguageChanged(QStringLiteral("it_IT"));
        QCOMPARE(titleOf(window), before);
        // The French file stays installed for texts set later.
        QCOMPARE(QCoreApplication::translate("MainWindow", "Drives Detected"), QStringLiteral("Lecteurs détectés"));
        window.onLanguageChanged(QStringLiteral("en_US"));
    }

    // The sidebar is 260 px wide: every entry must fit in every language,
    // also in the bold face of the checked entry.
    void sidebarTextsFit_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char *locale : {"en_US", "es_ES", "fr_FR", "de_DE"})
            QTest::newRow(locale) << locale;
    }
    void sidebarTextsFit()
    {
        QFETCH(QString, locale);
        MainWindow window(m_state.path());
        window.onLanguageChanged(locale);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const char *name : kSidebarButtons) {
            auto *button = window.findChild<QPushButton *>(QLatin1String(name));
            button->click();
            QCoreApplication::processEvents();
            QVERIFY2(button->sizeHint().width() <= button->width(),
                     qPrintable(QStringLiteral("%1: \"%2\" needs %3 px of %4")
                                    .arg(QLatin1String(name), button->text())
                                    .arg(button->sizeHint().width())
                                    .arg(button->width())));
        }
        window.onLanguageChanged(QStringLiteral("en_US"));
    }

    // Each way out removes the scan database file by itself.
    void everyShutdownPathRemovesTheDatabase_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("close") << "close";
        QTest::newRow("application quits") << "aboutToQuit";
        QTest::newRow("destructor") << "destructor";
    }
    void everyShutdownPathRemovesTheDatabase()
    {
        QFETCH(QString, path);
        UrlRecorder urls;
        auto *window = new MainWindow(m_state.path());
        const QString database = window->databasePath();
        QCOMPARE(database, m_state.path() + QStringLiteral("/savedState/savedScan.ovra"));
        QVERIFY(QFile::exists(database));

        if (path == QLatin1String("close")) {
            window->show();
            QVERIFY(window->close());
            QVERIFY(!QFile::exists(database));
        } else if (path == QLatin1String("aboutToQuit")) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            QCoreApplication::exec();
            QVERIFY(!QFile::exists(database));
        }
        delete window;
        QVERIFY(!QFile::exists(database));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
