/*
 * Tests the quick scan worker against FAT images built in a temporary folder with mkfs.fat and
 * mtools: one holding thousands of deleted files, one with none, and one where a single deleted
 * file comes before hundreds of live names. Each test drives QuickScanWorker, or
 * TSKMetadataExtractor on its own, and checks that the list sent by quickScanFinished and the rows
 * in DatabaseManager agree. initTestCase must run first, because every test reads the image paths
 * it fills in. Scans started by a direct call have finished by the time startQuickScan returns,
 * while the last test runs one on its own thread and stops it partway.
 */
#include "database/DatabaseManager.h"
#include "quickscan/QuickScanWorker.h"
#include "quickscan/TSKMetadataExtractor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Waits up to five minutes. A program that is missing, crashes or exits non-zero gives false, so a
// setup step that cannot run fails the test case.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Counts the rows the database holds by adding up its per-type counts, so an empty database gives
// 0.
int storedFiles(DatabaseManager &db)
{
    int n = 0;
    for (const auto &c : db.getDeletedFileTypeCounts())
        n += c.count;
    return n;
}

} // namespace

class TestQuickScanWorker : public QObject {
    Q_OBJECT
private:
    // Holds every image and source folder; all of them are removed with it when the test object
    // goes away.
    QTemporaryDir m_dir;
    QString m_many;  // thousands of deleted files
    QString m_clean; // a file system without deleted files
    QString m_live;  // one deleted file first, then hundreds of live names
    // Both the number of files copied into the "many" image and the number that each full scan of
    // it must report.
    static constexpr int kManyFiles = 4000;

private slots:
    void initTestCase()
    {
        registerScanRecordTypes();
        const QString src = m_dir.filePath(QStringLiteral("many"));
        QVERIFY(QDir().mkpath(src));
        // Each file holds its own index as text, so none of them is empty.
        for (int i = 0; i < kManyFiles; ++i) {
            QFile f(src + QStringLiteral("/f%1.txt").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(i));
        }
        m_many = m_dir.filePath(QStringLiteral("many.img"));
        // mkfs.fat counts blocks in KiB, so 65536 makes a 64 MiB FAT32 image; -C creates the image
        // file.
        QVERIFY(run(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("32"), m_many, QStringLiteral("65536")}));
        QVERIFY(run(QStringLiteral("mcopy"), {QStringLiteral("-i"), m_many, src, QStringLiteral("::")}));
        // Deleting every file in the folder inside the image leaves 4000 directory entries marked
        // deleted, the count the scans expect.
        QVERIFY(run(QStringLiteral("mdel"), {QStringLiteral("-i"), m_many, QStringLiteral("::/many/*")}));

        const QString live = m_dir.filePath(QStringLiteral("live"));
        // i % 6 spreads the 600 files over the folders d0 to d5, 100 in each.
        for (int i = 0; i < 600; ++i) {
            const QString folder = live + QStringLiteral("/d%1").arg(i % 6);
            QVERIFY(QDir().mkpath(folder));
            QFile f(folder + QStringLiteral("/kept%1.txt").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(i));
        }
        // 3000 bytes of 'j', closed so that all of its bytes are on disk before mcopy reads the
        // file.
        QFile first(m_dir.filePath(QStringLiteral("first.jpg")));
        QVERIFY(first.open(QIODevice::WriteOnly));
        first.write(QByteArray(3000, 'j'));
        first.close();
        m_live = m_dir.filePath(QStringLiteral("live.img"));
        QVERIFY(run(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("32"), m_live, QStringLiteral("65536")}));
        // Copied before the folder tree so its entry comes first in the root directory; deleting
        // it afterwards leaves one deleted file ahead of all the live names.
        QVERIFY(run(QStringLiteral("mcopy"), {QStringLiteral("-i"), m_live, first.fileName(), QStringLiteral("::")}));
        QVERIFY(run(QStringLiteral("mcopy"), {QStringLiteral("-s"), QStringLiteral("-i"), m_live, live, QStringLiteral("::")}));
        QVERIFY(run(QStringLiteral("mdel"), {QStringLiteral("-i"), m_live, QStringLiteral("::/first.jpg")}));

        m_clean = m_dir.filePath(QStringLiteral("clean.img"));
        // A 16 MiB FAT16 image that is formatted and never written to, so a scan of it must find
        // nothing.
        QVERIFY(run(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("16"), m_clean, QStringLiteral("16384")}));
    }

    // Without a database the worker still ends the scan with exactly one empty list and prints the
    // warning that ignoreMessage declares; no child objects may be left on the worker.
    void noDatabaseNoScan()
    {
        QuickScanWorker worker;
        worker.setDrivePath(m_many);
        QSignalSpy finished(&worker, &QuickScanWorker::quickScanFinished);
        QTest::ignoreMessage(QtWarningMsg, "[QuickScanWorker] DatabaseManager is NULL! Cannot proceed with scan.");
        worker.startQuickScan();
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.first().first().value<QList<DeletedFileMetadata>>().isEmpty());
        QVERIFY(worker.findChildren<QObject *>().isEmpty());
    }

    // Runs one worker three times: on the clean image, on the full image, and on the clean image
    // again after a reset, checking the list and the database after each run.
    void scansStoreWhatTheyList()
    {
        QTemporaryDir dbDir;
        DatabaseManager db;
        QVERIFY(db.openDatabase(dbDir.path()));
        QuickScanWorker worker;
        worker.setDatabaseManager(&db);

        worker.setDrivePath(m_clean);
        QSignalSpy finished(&worker, &QuickScanWorker::quickScanFinished);
        worker.startQuickScan();
        QCOMPARE(finished.size(), 1);
        // takeFirst empties the spy, so the next scan's emission is again its first entry.
        QVERIFY(finished.takeFirst().first().value<QList<DeletedFileMetadata>>().isEmpty());
        QVERIFY(db.getAllDeletedFiles().isEmpty());

        worker.setDrivePath(m_many);
        worker.startQuickScan();
        QCOMPARE(finished.size(), 1);
        // Each of the 4000 deleted files is listed once and stored once.
        QCOMPARE(finished.takeFirst().first().value<QList<DeletedFileMetadata>>().size(), kManyFiles);
        QCOMPARE(storedFiles(db), kManyFiles);

        // A second scan starts from an empty list.
        db.resetDatabase();
        worker.setDrivePath(m_clean);
        worker.startQuickScan();
        QVERIFY(finished.takeFirst().first().value<QList<DeletedFileMetadata>>().isEmpty());
        // The worker's own list is empty as well, so nothing from the 4000-file scan is carried
        // into the next one.
        QVERIFY(worker.getQuickScanFiles().isEmpty());
    }

    // A database that refuses the findings stops the scan with the reason,
    // before the scan's end, instead of ending as if the list were complete:
    // from the first file on, and once the scan's commits have moved to its
    // writer thread.
    void databaseThatCannotStoreStopsTheScan_data()
    {
        // The trigger refuses inserts once the table holds this many rows: 0 refuses the very
        // first insert, and 300 lets 300 rows in and refuses the 301st.
        QTest::addColumn<int>("refuseFrom");
        QTest::newRow("from the first file") << 0;
        QTest::newRow("after the first commits") << 300;
    }
    void databaseThatCannotStoreStopsTheScan()
    {
        QFETCH(int, refuseFrom);
        QTemporaryDir dbDir;
        DatabaseManager db;
        QVERIFY(db.openDatabase(dbDir.path()));
        // The trigger's RAISE(ABORT) text, "no room left", is what the failure signal must pass
        // on.
        QVERIFY(QSqlQuery(db.currentConnection())
                    .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON deleted_files WHEN (SELECT COUNT(*) FROM deleted_files) >= %1 "
                                         "BEGIN SELECT RAISE(ABORT, 'no room left'); END")
                              .arg(refuseFrom)));
        QuickScanWorker worker;
        worker.setDatabaseManager(&db);
        worker.setDrivePath(m_many);
        // Both signals append to one list, so their order can be checked: the failure first, then
        // the finish.
        QStringList events;
        connect(&worker, &QuickScanWorker::quickScanFailed, this, [&events](const QString &error) { events << QStringLiteral("failed: ") + error; });
        connect(&worker, &QuickScanWorker::quickScanFinished, this,
                [&events](const QList<DeletedFileMetadata> &files) { events << QStringLiteral("finished with %1").arg(files.size()); });
        worker.startQuickScan();
        QCOMPARE(events.size(), 2);
        QVERIFY2(events.first().startsWith(QStringLiteral("failed: the scan database could not store the files found: "))
                     && events.first().contains(QStringLiteral("no room left")),
                 qPrintable(events.first()));
        QVERIFY(events.last().startsWith(QStringLiteral("finished with ")));
        // Stopped at once when nothing could be stored; the writer's refusal
        // may come when the walk is through.
        if (refuseFrom == 0)
            QVERIFY2(worker.getQuickScanFiles().size() < kManyFiles, qPrintable(events.last()));
        // No row past the trigger's limit is left in the table.
        QCOMPARE(storedFiles(db), refuseFrom);
    }

    // Records held back for one commit reach the database when the walk says
    // it is alive, not only when the next record arrives: the results pane
    // polls the database while a long walk finds nothing more.
    void heldRecordsAreStoredWhileTheWalkFindsNothing_data()
    {
        // waitMs is slept between the find and the progress call; stored is the row count expected
        // after that call.
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<bool>("longStepAhead");
        QTest::addColumn<int>("stored");
        QTest::newRow("a batch interval later") << 250 << false << 1;
        QTest::newRow("right before a long step") << 0 << true << 1;
        QTest::newRow("after a stop") << 250 << false << 0;
    }
    void heldRecordsAreStoredWhileTheWalkFindsNothing()
    {
        QFETCH(int, waitMs);
        QFETCH(bool, longStepAhead);
        QFETCH(int, stored);
        QTemporaryDir dbDir;
        DatabaseManager db;
        QVERIFY(db.openDatabase(dbDir.path()));
        QuickScanWorker worker;
        worker.setDatabaseManager(&db);
        DeletedFileMetadata f;
        f.fileName = QStringLiteral("first.jpg");
        f.extension = QStringLiteral("jpg");
        // Called directly, with no walk running, using a record that has only a name and an
        // extension.
        worker.onFileFound(f);
        QCOMPARE(storedFiles(db), 0); // held for the next commit
        // 250 ms stands for at least one batch interval; with 0 ms, only longStepAhead can force
        // the commit.
        QThread::msleep(waitMs);
        if (stored == 0)
            worker.stop();
        worker.onWalkProgress(longStepAhead);
        QCOMPARE(storedFiles(db), stored);
    }

    // The walk says it is alive while names go by without a find, and once
    // more right before the orphan search, which reports nothing for long.
    void walkReportsProgressBetweenFinds()
    {
        // The events are read right after extractFilesAsync returns, so the walk and the slots
        // below have all run by then.
        TSKMetadataExtractor extractor(m_live);
        QStringList events;
        connect(&extractor, &TSKMetadataExtractor::fileFound, this, [&events](const DeletedFileMetadata &f) {
            events << f.fileName;
            // Longer than the walk's progress interval, so the live names
            // that follow must report progress.
            QThread::msleep(100);
        });
        connect(&extractor, &TSKMetadataExtractor::walkProgress, this,
                [&events](bool longStepAhead) { events << (longStepAhead ? QStringLiteral("long step") : QStringLiteral("alive")); });
        extractor.extractFilesAsync();
        // At least the find, one "alive" and the final "long step".
        QVERIFY2(events.size() >= 3, qPrintable(events.join(QLatin1Char(','))));
        QCOMPARE(events.first(), QStringLiteral("_irst.jpg")); // FAT marks a deleted short name by its first letter
        QCOMPARE(events.at(1), QStringLiteral("alive"));
        QCOMPARE(events.last(), QStringLiteral("long step"));
    }

    void stopEndsTheScanAndKeepsListAndDatabaseEqual()
    {
        QTemporaryDir dbDir;
        DatabaseManager db;
        QVERIFY(db.openDatabase(dbDir.path()));
        QThread thread;
        auto *worker = new QuickScanWorker;
        worker->setDatabaseManager(&db);
        worker->setDrivePath(m_many);
        worker->moveToThread(&thread);
        // The scan starts in the worker's thread once that thread runs, and the worker is deleted
        // there when the thread ends.
        connect(&thread, &QThread::started, worker, &QuickScanWorker::startQuickScan);
        connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        QSignalSpy finished(worker, &QuickScanWorker::quickScanFinished);
        thread.start();

        // Polls until 200 rows are stored, or until the scan ends early, which the check that
        // follows then reports.
        while (storedFiles(db) < 200 && finished.isEmpty())
            QThread::msleep(2);
        QVERIFY2(finished.isEmpty(), "the scan ended before it could be stopped");
        // stop() is called from the test thread while the scan runs in the other thread.
        worker->stop();
        QVERIFY(finished.wait(60000));
        // Gives any late second emission time to arrive before the count is checked.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
        const auto listed = finished.first().first().value<QList<DeletedFileMetadata>>();
        QVERIFY(listed.size() < kManyFiles);
        // A stopped scan lists exactly what it stored.
        QCOMPARE(storedFiles(db), int(listed.size()));
        // Ends the worker's thread and waits for it, so it has finished before the database it
        // writes to is destroyed.
        thread.quit();
        thread.wait();
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestQuickScanWorker)
#include "tst_quickscanworker.moc"
