// Saved scans in the desktop program: a scan run by a ScanSession and saved
// opens in the window with its findings; one whose source is gone opens for
// browsing but refuses to restore; one cut short is resumed from the window
// and ends with the findings of one uninterrupted scan, and with the same
// conditions and hashes once the checks that run beside it have ended. With DR_SHOT_DIR set
// (under Xvfb) it also leaves screenshots of the menu and an opened scan.

#include "UiTestHelpers.h"

#include "core/FindingCondition.h"
#include "scan/FindingChecks.h"
#include "scan/SavedScan.h"
#include "scan/ScanSession.h"
#include "ui/CustomTitleBar.h"
#include "ui/FileExplorerWidget.h"
#include "ui/MainWindow.h"
#include "ui/ScanResultsModel.h"
#include "ui/ScanWindow.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kSamples = QStringLiteral(DR_BINARY_DIR "/fixtures/samples");

bool makeImage(const QString &path)
{
    QFile image(path);
    if (!image.open(QIODevice::WriteOnly | QIODevice::Truncate) || !image.resize(qint64(32) << 20))
        return false;
    const QStringList samples{QStringLiteral("photo.jpg"), QStringLiteral("picture.png"), QStringLiteral("plain.pdf"),
                              QStringLiteral("clip.mp4"), QStringLiteral("commented.zip"), QStringLiteral("animation.gif")};
    for (int k = 0; k < samples.size(); ++k) {
        QFile in(kSamples + QLatin1Char('/') + samples[k]);
        // Every 5 MiB, some across the 1 MiB range boundaries of the scan.
        const qint64 offset = qint64(k + 1) * (5 << 20) - (k % 2 ? 2000 : 0);
        if (!in.open(QIODevice::ReadOnly) || !image.seek(offset) || image.write(in.readAll()) != in.size())
            return false;
    }
    return true;
}

// The carved findings of a scan database: "ext sector+byte size end".
QStringList carved(DatabaseManager &db)
{
    QStringList found;
    for (const ScannedFile &f : db.getAllScannedFiles())
        found << QStringLiteral("%1 %2 %3 %4").arg(f.extension).arg(carvedStartByte(f)).arg(f.size).arg(f.endFound);
    found.sort();
    return found;
}

// What the checks stored for each carved finding: "ext start condition sha256".
QStringList checked(DatabaseManager &db)
{
    QStringList found;
    for (const ScannedFile &f : db.getAllScannedFiles())
        found << QStringLiteral("%1 %2 %3 %4").arg(f.extension).arg(carvedStartByte(f)).arg(QString(conditionKey(conditionOf(f))), f.contentHash);
    found.sort();
    return found;
}

void shoot(const QString &name)
{
    const QString dir = qEnvironmentVariable("DR_SHOT_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QTest::qWait(400);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath(name));
}

} // namespace

class TestSavedScanWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void openShowsTheSavedFindings();
    void goneSourceBrowsesButRefusesRestore();
    void cutShortScanResumesFromTheWindow();

private:
    QTemporaryDir m_work{QStringLiteral(DR_BINARY_DIR "/savedscanwindow-XXXXXX")};
    QString m_image;
    QString m_saved;
    QStringList m_whole;
    QStringList m_wholeChecked; // m_whole after the checks
};

void TestSavedScanWindow::initTestCase()
{
    if (!QFile::exists(kSamples + QStringLiteral("/photo.jpg")))
        QSKIP("the carving samples are missing (ctest makes them with the fixture carving_samples)");
    m_image = m_work.filePath(QStringLiteral("card.img"));
    QVERIFY(makeImage(m_image));
    m_saved = m_work.filePath(QStringLiteral("card.drscan"));

    ScanSession session(m_work.filePath(QStringLiteral("session")));
    QDir().mkpath(m_work.filePath(QStringLiteral("session")));
    QSignalSpy finished(&session, &ScanSession::finished);
    QVERIFY(session.start(m_image, QStringLiteral("SSD")));
    QVERIFY(finished.wait(120000));
    m_whole = carved(*session.database());
    QVERIFY(m_whole.size() >= 5);
    // The save holds the checks' results as well.
    FindingChecks checks(session.database(), m_image);
    checks.run();
    m_wholeChecked = checked(*session.database());
    QVERIFY(m_wholeChecked.join(u'\n').contains(QStringLiteral("verified")));
    SavedScanInfo info = session.prepareSave();
    info.source = SourceIdentity::of(m_image);
    QString error;
    QVERIFY2(SavedScan::save(*session.database(), m_saved, info, &error), qPrintable(error));
}

void TestSavedScanWindow::openShowsTheSavedFindings()
{
    MainWindow window(m_work.filePath(QStringLiteral("state")));
    window.show();
    QVERIFY(window.openSavedScanFile(m_saved, false));
    ScanWindow *scan = window.currentScanWindow();
    QVERIFY(scan);
    auto *model = scan->getFileExplorerWidget()->findChild<ScanResultsModel *>();
    QVERIFY(model);
    QTRY_COMPARE(model->totalFileCount(), int(m_whole.size()));
    QCOMPARE(window.currentScanSession()->sourceMatch().status, SavedScan::SourceMatch::Found);
    shoot(QStringLiteral("saved-scan-opened.png"));

    // The scan window's menu saves the opened scan under another name.
    const QString copy = m_work.filePath(QStringLiteral("copy.drscan"));
    window.saveScanToFile(copy);
    QTRY_VERIFY(scan->statusBar()->currentMessage().contains(copy));
    QString error;
    const std::optional<SavedScanInfo> reopened = SavedScan::open(copy, m_work.filePath(QStringLiteral("reopened.sqlite")), &error);
    QVERIFY2(reopened, qPrintable(error));
    QVERIFY(reopened->complete());
    QVERIFY(reopened->source.sameMedium(SourceIdentity::of(m_image)));
    scan->close();

    if (!qEnvironmentVariableIsEmpty("DR_SHOT_DIR")) {
        auto *bar = window.findChild<CustomTitleBar *>();
        QTimer::singleShot(600, [] {
            shoot(QStringLiteral("saved-scan-menu.png"));
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                menu->close();
        });
        QMetaObject::invokeMethod(bar, "onMenuClicked");
    }
}

void TestSavedScanWindow::goneSourceBrowsesButRefusesRestore()
{
    const QString away = m_image + QStringLiteral(".away");
    QVERIFY(QFile::rename(m_image, away));
    const auto back = qScopeGuard([&] { QFile::rename(away, m_image); });
    MainWindow window(m_work.filePath(QStringLiteral("state")));
    window.show();
    QVERIFY(window.openSavedScanFile(m_saved, false));
    ScanWindow *scan = window.currentScanWindow();
    auto *model = scan->getFileExplorerWidget()->findChild<ScanResultsModel *>();
    QTRY_COMPARE(model->totalFileCount(), int(m_whole.size()));
    QCOMPARE(window.currentScanSession()->sourceMatch().status, SavedScan::SourceMatch::Missing);
    QVERIFY(scan->statusBar()->currentMessage().contains(QStringLiteral("Source not found")));

    BoxAnswerer answers(QMessageBox::Ok);
    QMetaObject::invokeMethod(scan->getFileExplorerWidget(), "onRestoreSelectedClicked");
    QTRY_COMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen.first().title, QStringLiteral("Source Not Found"));
    QVERIFY(answers.seen.first().text.contains(m_image));
    QVERIFY(!scan->getFileExplorerWidget()->isRestoring());
    scan->close();
}

void TestSavedScanWindow::cutShortScanResumesFromTheWindow()
{
    // A save whose deep scan had reached sector 30720 (15 MiB, between two
    // placed files): what it holds past that point is found again.
    const QString cut = m_work.filePath(QStringLiteral("cut.drscan"));
    QFile::remove(cut);
    QVERIFY(QFile::copy(m_saved, cut));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cut"));
        db.setDatabaseName(cut);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("UPDATE scan_progress SET finishedBelowSector = 30720, done = 0, reach = '' WHERE stage = 'deep'")));
        QCOMPARE(q.numRowsAffected(), 1);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cut"));

    MainWindow window(m_work.filePath(QStringLiteral("state")));
    window.show();
    QVERIFY(window.openSavedScanFile(cut, true));
    ScanSession *session = window.currentScanSession();
    QVERIFY(session);
    QTRY_VERIFY_WITH_TIMEOUT(session->state() == ScanSession::State::Finished, 120000);
    QCOMPARE(carved(*session->database()), m_whole);
    // The files found again past the resume point are checked like those
    // before it.
    QTRY_VERIFY_WITH_TIMEOUT(!session->followUpRunning(), 120000);
    QCOMPARE(checked(*session->database()), m_wholeChecked);
    window.currentScanWindow()->close();
}

QTEST_MAIN(TestSavedScanWindow)
#include "tst_savedscanwindow.moc"
