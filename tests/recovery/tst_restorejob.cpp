// Restore jobs on a real FAT32 image, scanned by the real quick and deep
// scans: every file a job reports restored is checked on disk by sha256, and
// the files on disk are counted against the report.

#include "database/DatabaseManager.h"
#include "deepscan/DeepScanner.h"
#include "quickscan/QuickScanWorker.h"
#include "recovery/RestoreJob.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

namespace {

// Streams the file into the hash. An unreadable file gives an empty string.
QString sha256Of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

// Every restored file below `folder` (not the README, nor the record of
// what was written), by path relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // A report that made no folder gives an empty list instead of iterating an empty path.
    if (folder.isEmpty())
        return files;
    // Hidden and System are included so no written file escapes the count.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // This path is in the same relative form as item.outputPath, so the two can be compared
        // directly.
        const QString rel = QDir(folder).relativeFilePath(it.next());
        if (rel != QLatin1String("README.txt") && rel != QLatin1String("report.csv") && rel != QLatin1String("report.dfxml"))
            files << rel;
    }
    return files;
}

// The scan joins folder and name with a separator of its own: "Left//x".
QString cleanPath(const QString &fullPath)
{
    // The leading slash gives every path one absolute form, so "Left//x.txt" becomes "/Left/x.txt"
    // and matches prefixes such as "/Left/".
    return QDir::cleanPath(QLatin1Char('/') + fullPath);
}

// Counts of the Restored, Failed, NotAttempted and Skipped outcomes that a row expects. -1 entries
// are checked loosely: at least three restored, and some not attempted.
struct Expected {
    int restored, failed, notAttempted, skipped; // -1: depends on timing
};

} // namespace

// Lets Expected be a QTest data column.
Q_DECLARE_METATYPE(Expected)

class TestRestoreJob : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_image;
    DatabaseManager m_db;
    // A TSV line whose path lies in /Left gives the key "/Left|<size column>", built the same way
    // as expectedSha builds it from an item.
    QHash<QString, QString> m_shaByKey; // "<folder>|<size>" of each original -> sha256
    QList<DeletedFileMetadata> m_quick;
    QList<ScannedFile> m_deep;

    // The original a record stands for: quick records by their folder and
    // size (the deleted names lost their first letter), carved ones by size.
    QString expectedSha(const RestoreItem &item) const
    {
        // A quick item is looked up by the folder of its cleaned location and its size. A carved
        // item takes the first original whose key ends in its size, so it is checked against an
        // original of that size.
        if (item.fromQuick) {
            const QString folder = QFileInfo(cleanPath(item.location)).path();
            return m_shaByKey.value(folder + QLatin1Char('|') + QString::number(item.bytes));
        }
        for (auto it = m_shaByKey.cbegin(); it != m_shaByKey.cend(); ++it) {
            if (it.key().endsWith(QLatin1Char('|') + QString::number(item.bytes)))
                return it.value();
        }
        return {};
    }

    QSet<qint64> quickIds(const QStringList &folders) const
    {
        QSet<qint64> ids;
        for (const DeletedFileMetadata &f : m_quick) {
            for (const QString &folder : folders) {
                // This is a plain prefix test, so "/_ig" selects the root file whose deleted name
                // begins "_ig", and "/Left/" selects only files inside Left.
                if (cleanPath(f.fullPath).startsWith(folder))
                    ids.insert(f.id);
            }
        }
        return ids;
    }

    static RestoreReport waitForReport(RestoreJob &job, QSignalSpy &spy)
    {
        // Returns a report only after exactly one emission. None within two minutes, or more than
        // one, gives a default report that fails the checks.
        if (spy.isEmpty())
            spy.wait(120000);
        if (spy.size() != 1)
            return {};
        return spy.first().first().value<RestoreReport>();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCOMPARE(QProcess::execute(QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_restorejob_image.sh"), {m_dir.path()}), 0);
        m_image = m_dir.filePath(QStringLiteral("restorejob.img"));
        QFile tsv(m_dir.filePath(QStringLiteral("restorejob.tsv")));
        QVERIFY(tsv.open(QIODevice::ReadOnly));
        for (const QByteArray &line : tsv.readAll().split('\n')) {
            const QList<QByteArray> cols = line.split('\t');
            // Lines without three tab-separated columns, such as the empty piece at the end, are
            // ignored.
            if (cols.size() == 3)
                m_shaByKey.insert(QFileInfo(QString::fromUtf8(cols[0])).path() + QLatin1Char('|') + QString::fromLatin1(cols[1]),
                                  QString::fromLatin1(cols[2]));
        }
        QVERIFY(m_db.openDatabase(m_dir.filePath(QStringLiteral("db"))));

        QThread quickThread;
        auto *quick = new QuickScanWorker;
        quick->setDatabaseManager(&m_db);
        quick->setDrivePath(m_image);
        quick->moveToThread(&quickThread);
        connect(&quickThread, &QThread::finished, quick, &QObject::deleteLater);
        QSignalSpy quickDone(quick, &QuickScanWorker::quickScanFinished);
        quickThread.start();
        QMetaObject::invokeMethod(quick, &QuickScanWorker::startQuickScan, Qt::QueuedConnection);
        QVERIFY(quickDone.wait(60000));
        quickThread.quit();
        quickThread.wait();

        QThread deepThread;
        auto *deep = new DeepScanner;
        deep->setDatabaseManager(&m_db);
        deep->setDriveType(QStringLiteral("SSD"));
        deep->moveToThread(&deepThread);
        connect(&deepThread, &QThread::finished, deep, &QObject::deleteLater);
        QSignalSpy deepDone(deep, &DeepScanner::scanCompleted);
        deepThread.start();
        QMetaObject::invokeMethod(deep, "startScanWithDrivePath", Qt::QueuedConnection, Q_ARG(QString, m_image));
        QVERIFY(deepDone.wait(120000));
        deepThread.quit();
        deepThread.wait();

        for (const DeletedFileMetadata &f : m_db.getAllDeletedFiles()) {
            if (!f.isDirectory)
                m_quick << f;
        }
        // Only carved jpg records are kept. The deep-scan rows use jpg as their only carved type.
        m_deep = m_db.getScannedFilesByType(QStringLiteral("jpg"));
        QCOMPARE(m_quick.size(), 5); // the twins, the photo, the big and the empty file
        QCOMPARE(m_deep.size(), 2);  // the deleted photo and the live one
    }

    void restore_data()
    {
        QTest::addColumn<QStringList>("quickFolders"); // quick records checked one by one, by where they were
        QTest::addColumn<QStringList>("quickTypes");
        QTest::addColumn<QStringList>("deepTypes");
        QTest::addColumn<QString>("drive");  // "image" or "missing"
        QTest::addColumn<QString>("target"); // "folder", "full" (a 1 MiB tmpfs) or "small" (a 24 MiB one)
        QTest::addColumn<QString>("action"); // "none", "stop", "second", "cancel", "fit" (restore what fits)
        QTest::addColumn<int>("items");
        QTest::addColumn<Expected>("expected");
        QTest::addColumn<bool>("jobError");

        const QStringList none;
        const QStringList jpg{QStringLiteral("jpg")};
        const QStringList twins{QStringLiteral("/Left/"), QStringLiteral("/Right/")};
        const QStringList twinsBigPhoto = twins + QStringList{QStringLiteral("/_ig"), QStringLiteral("/Photos/")};
        const QStringList all{QStringLiteral("bin"), QStringLiteral("jpg"), QStringLiteral("txt")};

        QTest::newRow("same name, size and time in two folders are two files")
            << twins << none << none << "image" << "folder" << "none" << 2 << Expected{2, 0, 0, 0} << false;
        // The carved deleted photo is linked to the checked /Photos/ record, so the two items are
        // that record and the live photo's carved copy.
        QTest::newRow("a carved file that is a checked quick file is written once, by name")
            << QStringList{QStringLiteral("/Photos/")} << none << jpg << "image" << "folder" << "none" << 2 << Expected{2, 0, 0, 0} << false;
        QTest::newRow("a checked carved type brings its linked quick file in, once")
            << none << none << jpg << "image" << "folder" << "none" << 2 << Expected{2, 0, 0, 0} << false;
        // Five quick files plus the live photo's carved copy make six items. The zero-byte file is
        // the one skipped.
        QTest::newRow("everything; the empty file is skipped")
            << none << all << jpg << "image" << "folder" << "none" << 6 << Expected{5, 0, 0, 1} << false;
        // The items are the twins, the photo brought in by the jpg link, and the live photo's
        // carved copy. All four fail because the image cannot be opened.
        QTest::newRow("the disk cannot be opened")
            << twins << none << jpg << "missing" << "folder" << "none" << 4 << Expected{0, 4, 0, 0} << true;
        QTest::newRow("stopped in the middle")
            << twinsBigPhoto << none << jpg << "image" << "folder" << "stop" << 5 << Expected{-1, 0, -1, 0} << false;
        QTest::newRow("a second job while one runs is refused")
            << none << all << jpg << "image" << "folder" << "second" << 6 << Expected{5, 0, 0, 1} << false;
        QTest::newRow("answered No: nothing is made")
            << none << all << jpg << "image" << "folder" << "cancel" << 6 << Expected{0, 0, 6, 0} << false;
        // Checked before anything is written: the big file alone is larger
        // than the target's free space.
        QTest::newRow("a selection larger than the target is refused")
            << twinsBigPhoto << none << jpg << "image" << "full" << "none" << 5 << Expected{0, 0, 5, 0} << true;
        // The 24 MiB target takes everything except the big file, which becomes the one Skipped
        // item.
        QTest::newRow("only what fits: the big file is left out")
            << twinsBigPhoto << none << jpg << "image" << "small" << "fit" << 5 << Expected{4, 0, 0, 1} << false;
    }

    void restore()
    {
        QFETCH(QStringList, quickFolders);
        QFETCH(QStringList, quickTypes);
        QFETCH(QStringList, deepTypes);
        QFETCH(QString, drive);
        QFETCH(QString, target);
        QFETCH(QString, action);
        QFETCH(int, items);
        QFETCH(Expected, expected);
        QFETCH(bool, jobError);

        QTemporaryDir targetDir;
        QVERIFY(targetDir.isValid());
        // Declared after targetDir, so it is destroyed first and unmounts before the temporary
        // directory is removed.
        struct Unmount {
            QString path;
            ~Unmount()
            {
                if (!path.isEmpty())
                    QProcess::execute(QStringLiteral("umount"), {path});
            }
        } unmount;
        if (target != QLatin1String("folder")) {
            const QString size = target == QLatin1String("full") ? QStringLiteral("size=1m") : QStringLiteral("size=24m");
            if (::geteuid() != 0
                || QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                               size, QStringLiteral("tmpfs"), targetDir.path()})
                    != 0)
                QSKIP("no tmpfs can be mounted here");
            unmount.path = targetDir.path();
        }

        RestoreSelection selection;
        selection.quickIds = quickIds(quickFolders);
        selection.quickTypes = QSet<QString>(quickTypes.cbegin(), quickTypes.cend());
        selection.deepTypes = QSet<QString>(deepTypes.cbegin(), deepTypes.cend());
        RestoreJob::Options options;
        options.databasePath = m_db.databasePath();
        // The missing row points at a file that the test never creates.
        options.drivePath = drive == QLatin1String("image") ? m_image : m_dir.filePath(QStringLiteral("gone.img"));
        options.chosenFolder = targetDir.path();

        RestoreJob job(options, selection);
        QSignalSpy resolved(&job, &RestoreJob::resolved);
        QSignalSpy finished(&job, &RestoreJob::finished);
        job.resolve();
        QVERIFY(resolved.wait(30000));
        const RestoreSummary summary = resolved.first().first().value<RestoreSummary>();
        // The question is on screen: nothing is made yet.
        QVERIFY(QDir(targetDir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

        std::unique_ptr<RestoreJob> second;
        RestoreReport secondReport;
        if (action == QLatin1String("cancel")) {
            // Cancelling before start() leaves every item NotAttempted and marks the report
            // stopped.
            job.cancel();
        } else {
            if (action == QLatin1String("stop"))
                // In the big file, after the small ones before it.
                connect(&job, &RestoreJob::progress, &job, [&job](int, int, const QString &name) {
                    if (name == QLatin1String("_ig.bin"))
                        job.stop();
                });
            if (action == QLatin1String("fit"))
                job.setChoices(true, true, true);
            job.start();
            // Right after start(), the job counts as running, which the second job's refusal
            // relies on.
            QVERIFY(RestoreJob::isAnyRunning());
            if (action == QLatin1String("second")) {
                // A second job with the same options and selection is started while the first
                // runs. It must be refused with an error and write nothing.
                second = std::make_unique<RestoreJob>(options, selection);
                QSignalSpy secondFinished(second.get(), &RestoreJob::finished);
                second->resolve();
                second->start();
                secondReport = waitForReport(*second, secondFinished);
            }
        }
        const RestoreReport report = waitForReport(job, finished);
        // A short wait lets any extra emission of finished arrive, so the count of exactly one can
        // catch it.
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!RestoreJob::isAnyRunning());

        QCOMPARE(report.items.size(), items);
        int empty = 0;
        for (const RestoreItem &item : report.items)
            empty += item.fromQuick && item.bytes == 0 ? 1 : 0;
        // Zero-byte quick files are in the report but not in the summary's file count.
        QCOMPARE(summary.files, items - empty);
        QSet<QPair<bool, qint64>> seen;
        for (const RestoreItem &item : report.items)
            seen.insert({item.fromQuick, item.id});
        // Distinct (fromQuick, id) pairs equal to the item count mean no record is reported twice.
        QCOMPARE(seen.size(), items);
        if (expected.restored >= 0)
            QCOMPARE(report.count(RestoreOutcome::Restored), expected.restored);
        else
            QVERIFY(report.count(RestoreOutcome::Restored) >= 3);
        QCOMPARE(report.count(RestoreOutcome::Failed), expected.failed);
        if (expected.notAttempted >= 0)
            QCOMPARE(report.count(RestoreOutcome::NotAttempted), expected.notAttempted);
        else
            QVERIFY(report.count(RestoreOutcome::NotAttempted) > 0);
        QCOMPARE(report.count(RestoreOutcome::Skipped), expected.skipped);
        QCOMPARE(report.error.isEmpty(), !jobError);
        QCOMPARE(report.stopped, action == QLatin1String("stop") || action == QLatin1String("cancel"));
        // Empty files count as done here, so allRestored holds only when every other item was
        // restored, with no error and no stop.
        QCOMPARE(report.allRestored(), report.count(RestoreOutcome::Restored) + empty == items && !jobError && !report.stopped);
        for (const RestoreItem &item : report.items) {
            if (item.outcome != RestoreOutcome::Restored)
                QVERIFY2(!item.reason.isEmpty(), qPrintable(item.name));
        }

        // What is on disk is what the report says, byte for byte.
        const QStringList onDisk = filesBelow(report.recoveryFolder);
        // Files on disk, apart from README.txt and the two reports, must equal the Restored count
        // exactly.
        QCOMPARE(onDisk.size(), report.count(RestoreOutcome::Restored));
        for (const RestoreItem &item : report.items) {
            if (item.outcome != RestoreOutcome::Restored)
                continue;
            QVERIFY2(onDisk.contains(item.outputPath), qPrintable(item.outputPath));
            QCOMPARE(sha256Of(QDir(report.recoveryFolder).filePath(item.outputPath)), expectedSha(item));
            // The hash taken on the way to the disk is that of the file there.
            QCOMPARE(QString::fromLatin1(item.sha256), expectedSha(item));
            // A linked carved file comes back under the quick record's name.
            QCOMPARE(item.outputPath.startsWith(QLatin1String("Quick-Scan-Files/")), item.fromQuick);
        }
        if (report.recoveryFolder.isEmpty())
            QVERIFY(QDir(targetDir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

        if (second) {
            QVERIFY(!secondReport.error.isEmpty());
            QVERIFY(secondReport.recoveryFolder.isEmpty());
            QCOMPARE(secondReport.items.size(), items);
            QCOMPARE(secondReport.count(RestoreOutcome::NotAttempted), items);
            // Only the first job's folder exists.
            QCOMPARE(QDir(targetDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestRestoreJob)
#include "tst_restorejob.moc"
