// The main window: pages, language switching, the shutdown paths and the
// drive tiles, on the offscreen platform.

#include "UiTestHelpers.h"

#include "LoopDevice.h"

#include "ui/CustomTitleBar.h"
#include "ui/DriveCardWidget.h"
#include "ui/MainWindow.h"
#include "ui/ScanWindow.h"
#include "drives/DriveManager.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // The tiles in the grid now (rebuilt ones wait for their deferred delete).
    static QList<DriveCardWidget *> tiles(const MainWindow &window)
    {
        QList<DriveCardWidget *> shown;
        for (DriveCardWidget *card : window.findChildren<DriveCardWidget *>()) {
            if (card->parentWidget() && card->parentWidget()->layout()
                && card->parentWidget()->layout()->indexOf(card) >= 0)
                shown << card;
        }
        return shown;
    }
    static DriveCardWidget *tileFor(const MainWindow &window, const QString &path)
    {
        for (DriveCardWidget *card : tiles(window)) {
            if (card->getDrivePath() == path)
                return card;
        }
        return nullptr;
    }

    static QString makeFatImage(const QString &folder, const QString &name)
    {
        const QString path = folder + QLatin1Char('/') + name;
        if (LoopDevice::run(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), path, QStringLiteral("4096")}) != 0)
            return {};
        return path;
    }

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

    // Qt's own texts switch with the program's.
    void languageSwitchReachesQtsOwnTexts()
    {
        MainWindow window(m_state.path());
        window.onLanguageChanged(QStringLiteral("de_DE"));
        QMessageBox german(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Yes | QMessageBox::No);
        window.onLanguageChanged(QStringLiteral("en_US"));
        QMessageBox english(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(german.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
        QCOMPARE(german.button(QMessageBox::No)->text(), QStringLiteral("&Nein"));
        QCOMPARE(english.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    }

    // Picking a drive this user cannot read asks for administrator rights;
    // declined, refused at the prompt or failed, the window stays and the
    // tile says the drive needs them. A readable image asks nothing. The
    // test reads as user "nobody" (effective id only) while it picks; a
    // stand-in pkexec first on PATH answers as the real one would.
    void pickedDriveAsksForRightsOnlyWhenUnreadable_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("pkexecExit");     // -1: pkexec is not run
        QTest::addColumn<QString>("warning");    // a part of the box after the attempt, or empty
        QTest::newRow("readable image") << true << int(QMessageBox::Yes) << -1 << "";
        QTest::newRow("declined") << false << int(QMessageBox::No) << -1 << "";
        QTest::newRow("refused at the prompt") << false << int(QMessageBox::Yes) << 126 << "Administrator rights were not granted.";
        QTest::newRow("no authentication agent") << false << int(QMessageBox::Yes) << 127
                                                 << "could not be started with administrator rights";
    }
    void pickedDriveAsksForRightsOnlyWhenUnreadable()
    {
        QFETCH(bool, readable);
        QFETCH(int, answer);
        QFETCH(int, pkexecExit);
        QFETCH(QString, warning);
        if (::geteuid() != 0)
            QSKIP("needs root, to read as another user");
        const struct passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("no user 'nobody'");

        QTemporaryDir dir;
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        const QString image = makeFatImage(dir.path(), QStringLiteral("card.img"));
        if (image.isEmpty())
            QSKIP("mkfs.fat is missing");
        QVERIFY(::chmod(QFile::encodeName(image).constData(), readable ? 0644 : 0600) == 0);
        const QString record = dir.filePath(QStringLiteral("pkexec-args"));
        QFile fake(dir.filePath(QStringLiteral("pkexec")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n").arg(record).arg(pkexecExit).toUtf8());
        fake.close();
        QVERIFY(::chmod(QFile::encodeName(fake.fileName()).constData(), 0755) == 0);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()) + ':' + oldPath);

        DriveManager::setImageFiles({image});
        // The scan starts as the user the program runs as, who owns its
        // state folder.
        QTemporaryDir state;
        QVERIFY(::chown(QFile::encodeName(state.path()).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        MainWindow window(state.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The bound only keeps a broken drive list from hanging the suite.
        QTRY_VERIFY_WITH_TIMEOUT(tileFor(window, image), 60000);

        BoxAnswerer answerer{QMessageBox::StandardButton(answer)};
        QVERIFY(::seteuid(nobody->pw_uid) == 0);
        window.onDriveSelected(image);
        if (!warning.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(answerer.seen.size() == 2, 60000);
        QVERIFY(::seteuid(0) == 0);
        qputenv("PATH", oldPath);
        DriveManager::setImageFiles({});

        QVERIFY(window.isVisible());
        if (readable) {
            QVERIFY(answerer.seen.isEmpty());
            QVERIFY(window.findChild<ScanWindow *>());
            QVERIFY(!tileFor(window, image)->needsAdministrator());
            return;
        }
        QVERIFY(!answerer.seen.isEmpty());
        QCOMPARE(answerer.seen.first().title, QStringLiteral("Administrator Rights Needed"));
        QVERIFY2(answerer.seen.first().text.contains(image), qPrintable(answerer.seen.first().text));
        if (warning.isEmpty())
            QCOMPARE(answerer.seen.size(), 1);
        else
            QVERIFY2(answerer.seen.last().text.contains(warning), qPrintable(answerer.seen.last().text));
        QVERIFY(tileFor(window, image)->needsAdministrator());
        QCOMPARE(QFile::exists(record), pkexecExit >= 0);
        if (pkexecExit >= 0) {
            QFile args(record);
            QVERIFY(args.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromLocal8Bit(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1),
                     (QStringList{QStringLiteral("--notify-started"), QStringLiteral("--"), image}));
        }
        QVERIFY(!window.findChild<ScanWindow *>());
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

    // Drives that come and go while the window is open: the tiles follow, the
    // status bar says so, and the selection stays only with its path.
    void tilesFollowLoopDevices()
    {
        QTemporaryDir images;
        const QString first = makeFatImage(images.path(), QStringLiteral("first.img"));
        const QString second = makeFatImage(images.path(), QStringLiteral("second.img"));
        if (first.isEmpty() || second.isEmpty())
            QSKIP("mkfs.fat is missing");

        MainWindow window(m_state.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy messages(window.statusBar(), &QStatusBar::messageChanged);
        auto *watcher = window.findChild<QFutureWatcherBase *>();
        QVERIFY(watcher);
        // Bounds below only keep a broken refresh from hanging the suite.
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isFinished(), 60000);

        // Other tests attach and detach loop devices at the same time; these
        // two stay at numbers of their own, so a path seen here is theirs.
        auto loop1 = LoopDevice::apart(first);
        if (!loop1->isAttached())
            QSKIP(qPrintable(loop1->whyNot()));
        const QString path1 = loop1->device();
        QTRY_VERIFY_WITH_TIMEOUT(tileFor(window, path1), 60000);
        QVERIFY(messages.contains(QVariantList{QStringLiteral("Drive list updated.")}));

        // The tile's "Scan" button reports the click as the tile itself does.
        auto *scan = tileFor(window, path1)->findChild<QPushButton *>();
        QVERIFY(scan);
        scan->click();
        QVERIFY(tileFor(window, path1)->isSelected());
        QCOMPARE(titleOf(window), QStringLiteral("Corvantis Tools - Data Recovery - ") + path1);

        // The title keeps the selected drive through a language switch.
        window.onLanguageChanged(QStringLiteral("de_DE"));
        QCOMPARE(titleOf(window), QStringLiteral("Corvantis Tools - Datenrettung - ") + path1);
        window.onLanguageChanged(QStringLiteral("en_US"));

        // A rebuild for another drive keeps the selected one selected.
        const auto loop2 = LoopDevice::apart(second);
        QVERIFY2(loop2->isAttached(), qPrintable(loop2->whyNot()));
        QTRY_VERIFY_WITH_TIMEOUT(tileFor(window, loop2->device()), 60000);
        QVERIFY(tileFor(window, path1));
        QVERIFY(tileFor(window, path1)->isSelected());
        QVERIFY(!tileFor(window, loop2->device())->isSelected());

        // Once the selected drive is gone, no tile is selected.
        loop1.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!tileFor(window, path1), 60000);
        for (DriveCardWidget *card : tiles(window))
            QVERIFY2(!card->isSelected(), qPrintable(card->getDrivePath()));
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
        QVERIFY(window->databasePath().isEmpty());
        // A scan of a blank image gives the window a session and its database,
        // in a folder of its own inside the state folder.
        const QString image = QDir(m_state.path()).filePath(QStringLiteral("blank.img"));
        QFile blank(image);
        QVERIFY(blank.open(QIODevice::WriteOnly));
        QVERIFY(blank.resize(1 << 20));
        blank.close();
        window->onDriveSelected(image);
        // Quitting closes the windows: the scan window asks whether to stop.
        BoxAnswerer answerer(QMessageBox::Yes);
        const QString database = window->databasePath();
        QVERIFY2(database.startsWith(m_state.path() + QStringLiteral("/scan-")), qPrintable(database));
        QVERIFY(database.endsWith(QStringLiteral("/savedState/savedScan.ovra")));
        QVERIFY(QFile::exists(database));

        if (path == QLatin1String("close")) {
            window->show();
            QVERIFY(window->close());
            QVERIFY(!QFile::exists(database));
        } else if (path == QLatin1String("aboutToQuit")) {
            // The scan of the blank image ends first: quitting closes every
            // window, and a running scan's window would ask first.
            QTRY_VERIFY_WITH_TIMEOUT(!window->currentScanSession() || !window->currentScanSession()->isRunning(), 120000);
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
