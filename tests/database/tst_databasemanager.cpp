/*
 * Exercises DatabaseManager against real SQLite files in a temporary folder. init gives each test
 * a freshly opened manager, and cleanup deletes it and checks that the saved scan file is gone.
 * The tests store quick-scan records (deleted files with cluster runs) and deep-scan records
 * (scanned files), then read them back whole, by type, by offset page and by id cursor. The
 * maintained per-type counts are compared with grouping statements run directly on the tables
 * through currentConnection. Other tests cover reset, worker threads, deferred index builds, a
 * disk that fills up and a folder that cannot be opened.
 */
#include "database/DatabaseManager.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <random>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The grouping statements the maintained counts stand for, as the scan
// database's written behaviour runs them.
const QString kDeletedCountStatement = QStringLiteral(
    "SELECT extension, COUNT(*) AS count FROM deleted_files WHERE isDirectory = 0 AND extension != '' GROUP BY extension "
    "ORDER BY count DESC");
// Groups by LOWER(extension) but selects the bare column, so SQLite reports the spelling of one
// row it picks from each group. There is no ORDER BY, so the getter must match this spelling
// choice and SQLite's group order as well as the counts.
const QString kScannedCountStatement = QStringLiteral(
    "SELECT extension, COUNT(*) as count FROM scanned_files WHERE extension IS NOT NULL AND extension != '' GROUP BY "
    "LOWER(extension)");

// Renders each result row as "extension=count" so it can be compared directly with getterResult. A
// failed statement yields a single "failed: ..." entry, which makes the comparison fail and shows
// the error text.
QStringList statementResult(DatabaseManager &db, const QString &statement)
{
    QStringList rows;
    QSqlQuery q(db.currentConnection());
    if (!q.exec(statement))
        return {QStringLiteral("failed: ") + q.lastError().text()};
    while (q.next())
        rows << QStringLiteral("%1=%2").arg(q.value(0).toString()).arg(q.value(1).toInt());
    return rows;
}

// Uses the same "extension=count" format as statementResult, keeping the getter's order, so a list
// comparison checks spelling, count and order together.
QStringList getterResult(const QList<DatabaseManager::FileTypeCount> &counts)
{
    QStringList rows;
    for (const auto &c : counts)
        rows << QStringLiteral("%1=%2").arg(c.extension).arg(c.count);
    return rows;
}

// Builds a valid quick-scan record under /docs/ with a fixed size, file system and entry id 77,
// and callers override the fields a test examines. On reading, the id 77 is replaced by the row
// id, as deletedFileRoundTrip checks.
DeletedFileMetadata makeDeleted(const QString &name, const QString &ext, QList<FileRun> runs = {}, bool dir = false)
{
    DeletedFileMetadata f;
    f.fileName = name;
    f.extension = ext;
    f.fullPath = QStringLiteral("/docs/") + name;
    f.fileSize = 1234;
    f.fileSystemType = QStringLiteral("ntfs");
    f.isDirectory = dir;
    f.isValid = true;
    f.mftEntryId = 77;
    f.id = 77;
    f.runlist = std::move(runs);
    return f;
}

// Builds a deep-scan record of 4096 bytes at the given sector, with 512-byte sectors. endFound
// keeps the value ScannedFile starts with unless a test sets it.
ScannedFile makeScanned(const QString &description, const QString &ext, quint64 sector)
{
    ScannedFile s;
    s.description = description;
    s.extension = ext;
    s.sectorNumber = sector;
    s.size = 4096;
    s.sectorSize = 512;
    return s;
}

} // namespace

class TestDatabaseManager : public QObject {
    Q_OBJECT
private:
    // All test functions share this folder, so each new manager from init opens a database at the
    // same path. cleanup's check that the file is removed keeps one test's rows out of the next.
    QTemporaryDir m_dir;
    DatabaseManager *m_db = nullptr;

private slots:
    void init()
    {
        m_db = new DatabaseManager;
        QVERIFY(m_db->openDatabase(m_dir.path()));
    }
    void cleanup()
    {
        delete m_db;
        m_db = nullptr;
        // Destroying the manager must remove savedState/savedScan.ovra. Otherwise the next init
        // could find it left over.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("savedState/savedScan.ovra"))));
    }

    void leftoverIsReplacedByEmptyDatabase()
    {
        // The shared manager is destroyed first and recreated at the end in m_dir, so cleanup
        // still has a manager to delete and check.
        delete m_db;
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("savedState"));
        QVERIFY(QDir().mkpath(folder));
        {
            auto old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("leftover"));
            old.setDatabaseName(folder + QStringLiteral("/savedScan.ovra"));
            QVERIFY(old.open());
            QSqlQuery(old).exec(QStringLiteral("CREATE TABLE junk(x)"));
            QSqlQuery(old).exec(QStringLiteral("CREATE TABLE scanned_files(x)"));
            QSqlQuery(old).exec(QStringLiteral("INSERT INTO scanned_files VALUES (1)"));
            old.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("leftover"));

        m_db = new DatabaseManager;
        QVERIFY(m_db->openDatabase(dir.path()));
        QSqlQuery q(m_db->currentConnection());
        // Opening must have replaced the file. junk is gone, scanned_files is empty, and a new
        // insert gets id 1, so neither the old row nor its id sequence survived.
        QVERIFY(q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name='junk'")));
        QVERIFY(!q.next());
        QVERIFY(m_db->getAllScannedFiles().isEmpty());
        QVERIFY(m_db->insertScannedFile(makeScanned(QStringLiteral("JPG_001"), QStringLiteral("jpg"), 8)));
        QCOMPARE(m_db->getAllScannedFiles().first().id, qint64(1));
        delete m_db;
        QVERIFY(!QFile::exists(folder + QStringLiteral("/savedScan.ovra")));
        m_db = new DatabaseManager;
        QVERIFY(m_db->openDatabase(m_dir.path()));
    }

    void deletedFileRoundTrip()
    {
        // Several values go beyond 32 bits: start cluster 5000000000, size 6000000000 and entry id
        // 123456789012. These check that 64-bit values round-trip. The accented name checks that
        // text round-trips. The second record has no runs and keeps the default foundBy.
        DeletedFileMetadata f = makeDeleted(QStringLiteral("Ünïcode name.JPG"), QStringLiteral("jpg"),
                                            {{5000000000ULL, 3}, {17, 1}, {9, 2}});
        f.fileSize = 6000000000ULL;
        f.mftEntryId = 123456789012ULL;
        f.parentEntryId = 5;
        f.partitionOffset = 1048576;
        f.modified = QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15), Qt::UTC);
        f.foundBy = DeletedFileMetadata::FoundBy::FreedIndexSlot;
        f.blockSize = 4096;
        f.readThroughMetadata = true;
        QVERIFY(m_db->insertDeletedFile(f));
        QVERIFY(m_db->insertDeletedFile(makeDeleted(QStringLiteral("empty.txt"), QStringLiteral("txt"))));

        const auto all = m_db->getAllDeletedFiles();
        QCOMPARE(all.size(), 2);
        const DeletedFileMetadata &back = all.first();
        QCOMPARE(back.id, qint64(1)); // the row id, not the metadata address
        QCOMPARE(back.mftEntryId, f.mftEntryId);
        QCOMPARE(back.fileName, f.fileName);
        QCOMPARE(back.fullPath, f.fullPath);
        QCOMPARE(back.fileSize, f.fileSize);
        QCOMPARE(back.parentEntryId, f.parentEntryId);
        QCOMPARE(back.partitionOffset, f.partitionOffset);
        QCOMPARE(back.fileSystemType, f.fileSystemType);
        QVERIFY(back.isValid);
        QVERIFY(!back.isDirectory);
        // created was never set, so it must come back invalid rather than as some default time.
        QVERIFY(!back.created.isValid());
        QCOMPARE(back.modified, f.modified);
        QCOMPARE(back.foundBy, f.foundBy);
        QCOMPARE(back.blockSize, f.blockSize);
        QCOMPARE(back.readThroughMetadata, true);
        QCOMPARE(all.at(1).foundBy, DeletedFileMetadata::FoundBy::DeletedName);
        QCOMPARE(all.at(1).readThroughMetadata, false);
        QCOMPARE(back.runlist.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(back.runlist[i].startCluster, f.runlist[i].startCluster);
            QCOMPARE(back.runlist[i].lengthClusters, f.runlist[i].lengthClusters);
        }
        QVERIFY(all.at(1).runlist.isEmpty());
        QSqlQuery q(m_db->currentConnection());
        // The cross join counts the runs with fileId 2 once per deleted_files row. A result of 0
        // therefore means the record without runs stored none.
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), MIN(created) FROM deleted_file_runs, deleted_files WHERE fileId = 2")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        // An unset creation time is stored as empty text (or NULL), both of which read back as an
        // empty string.
        QVERIFY(q.exec(QStringLiteral("SELECT created FROM deleted_files WHERE id = 1")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString());
    }

    void countsAndPages()
    {
        // "noext" has an empty suffix and folder.zip is a directory, so neither is counted. U.JPG
        // counts separately from jpg, which gives jpg=3, png=2 and JPG=1 with the largest first.
        for (const char *name : {"b.jpg", "a.jpg", "c.jpg", "x.png", "y.png", "noext"})
            QVERIFY(m_db->insertDeletedFile(makeDeleted(QLatin1String(name), QFileInfo(QLatin1String(name)).suffix())));
        QVERIFY(m_db->insertDeletedFile(makeDeleted(QStringLiteral("folder.zip"), QStringLiteral("zip"), {}, true)));
        QVERIFY(m_db->insertDeletedFile(makeDeleted(QStringLiteral("U.JPG"), QStringLiteral("JPG"))));

        const auto counts = m_db->getDeletedFileTypeCounts();
        QCOMPARE(counts.size(), 3); // jpg, png, JPG; no directory, no empty extension
        QCOMPARE(counts.first().extension, QStringLiteral("jpg"));
        QCOMPARE(counts.first().count, 3);
        QCOMPARE(counts.first().description, QStringLiteral("JPEG Images"));

        // Pages are ordered by file name, not by insertion order (b, a, c). Offset 0 with size 2
        // gives a.jpg and b.jpg, offset 2 gives c.jpg, and offset 10 is past the end, so the page
        // is empty.
        const auto page1 = m_db->getDeletedFilesByTypeBatch(QStringLiteral("jpg"), 0, 2);
        const auto page2 = m_db->getDeletedFilesByTypeBatch(QStringLiteral("jpg"), 2, 2);
        QCOMPARE(page1.size(), 2);
        QCOMPARE(page1.at(0).fileName, QStringLiteral("a.jpg"));
        QCOMPARE(page1.at(1).fileName, QStringLiteral("b.jpg"));
        QCOMPARE(page2.size(), 1);
        QCOMPARE(page2.at(0).fileName, QStringLiteral("c.jpg"));
        QVERIFY(m_db->getDeletedFilesByTypeBatch(QStringLiteral("jpg"), 10, 100).isEmpty());
        QVERIFY(m_db->getDeletedFilesByType(QStringLiteral("zip")).isEmpty()); // directories never listed
        QCOMPARE(m_db->getDeletedFilesByType(QStringLiteral("JPG")).size(), 1); // exact case
        QCOMPARE(m_db->getAllDeletedFiles().size(), 8);

        for (int i = 0; i < 5; ++i) {
            // Five deep-scan JPEGs at sectors 100 to 104, named JPG_001 to JPG_005, alternate
            // between the spellings jpg and JPG. Only i = 1 is marked as missing its end.
            ScannedFile s = makeScanned(QStringLiteral("JPG_%1").arg(i + 1, 3, 10, QLatin1Char('0')),
                                        i % 2 ? QStringLiteral("JPG") : QStringLiteral("jpg"), 100 + i);
            s.endFound = i != 1; // a partial file
            QVERIFY(m_db->insertScannedFile(s));
        }
        QVERIFY(m_db->insertScannedFile(makeScanned(QStringLiteral("PDF_001"), QStringLiteral("pdf"), 7)));
        QCOMPARE(m_db->getScannedFilesByType(QStringLiteral("JPG")).size(), 5); // any case
        const auto scannedCounts = m_db->getScannedFileTypeCounts();
        // Deep-scan counts group regardless of case, so the five JPEG rows form one group and pdf
        // forms the other, giving two entries.
        QCOMPARE(scannedCounts.size(), 2);
        // With offset 1 and limit 3 in insertion order, the first row is JPG_002 (sector 101, the
        // partial one), followed by JPG_003. Offset 5 is past the five matching rows.
        const auto sPage = m_db->getScannedFilesByTypeBatch(QStringLiteral("jpg"), 1, 3);
        QCOMPARE(sPage.size(), 3);
        QCOMPARE(sPage.first().description, QStringLiteral("JPG_002")); // insertion order
        QCOMPARE(sPage.first().sectorNumber, quint64(101));
        QCOMPARE(sPage.first().sectorSize, quint64(512));
        QCOMPARE(sPage.first().endFound, false);
        QCOMPARE(sPage.at(1).endFound, true);
        QVERIFY(m_db->getScannedFilesByTypeBatch(QStringLiteral("jpg"), 5, 3).isEmpty());
    }

    void resetEmptiesAndRestartsIds()
    {
        QVERIFY(m_db->insertDeletedFile(makeDeleted(QStringLiteral("a.jpg"), QStringLiteral("jpg"), {{3, 1}})));
        QVERIFY(m_db->insertDeletedFile(makeDeleted(QStringLiteral("b.jpg"), QStringLiteral("jpg"), {{4, 1}})));
        QVERIFY(m_db->insertScannedFile(makeScanned(QStringLiteral("PNG_001"), QStringLiteral("png"), 1)));
        // Reset must empty the runs table as well as both record tables. After reset, ids in both
        // tables start again at 1, and new runs attach to the new record.
        m_db->resetDatabase();
        QVERIFY(m_db->getAllDeletedFiles().isEmpty());
        QVERIFY(m_db->getAllScannedFiles().isEmpty());
        QSqlQuery q(m_db->currentConnection());
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM deleted_file_runs")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QVERIFY(m_db->insertDeletedFile(makeDeleted(QStringLiteral("c.jpg"), QStringLiteral("jpg"), {{8, 1}})));
        QVERIFY(m_db->insertScannedFile(makeScanned(QStringLiteral("PNG_001"), QStringLiteral("png"), 1)));
        QCOMPARE(m_db->getAllDeletedFiles().first().id, qint64(1));
        QCOMPARE(m_db->getAllDeletedFiles().first().runlist.first().startCluster, quint64(8));
        QCOMPARE(m_db->getAllScannedFiles().first().id, qint64(1));
    }

    // A worker thread that outlives a reset keeps writing into the database the
    // user interface reads, not into the file of the previous scan.
    void workerThreadSeesReset()
    {
        // go lets the worker do one insert, and done reports it. The main thread waits on done
        // before each read, so every read sees the worker's latest insert.
        QSemaphore go, done;
        bool stop = false;
        QThread *worker = QThread::create([&] {
            while (true) {
                go.acquire();
                if (stop)
                    return;
                m_db->insertScannedFile(makeScanned(QStringLiteral("GIF_001"), QStringLiteral("gif"), 3));
                done.release();
            }
        });
        worker->start();
        go.release();
        done.acquire();
        QCOMPARE(m_db->getAllScannedFiles().size(), 1);
        // After the reset the worker inserts again. The only row must have id 1, which shows the
        // insert went into the reset database and not the previous one.
        m_db->resetDatabase();
        go.release();
        done.acquire();
        const auto files = m_db->getAllScannedFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().id, qint64(1));
        // stop is set before the last release of go, so the worker sees it right after acquiring
        // and returns. wait then joins the thread before it is deleted.
        stop = true;
        go.release();
        worker->wait();
        delete worker;
    }

    void concurrentInsertsKeepRunsWithTheirFile()
    {
        // Eight threads each store 150 deleted records with 1 to 5 runs, plus one scanned record,
        // all through the same manager at once.
        const int threads = 8, perThread = 150;
        QList<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers << QThread::create([this, t] {
                for (int i = 0; i < perThread; ++i) {
                    // Since i < 150, i*10 stays below 100000, and since r < 5, the runs stay
                    // within a step of 10, so every start cluster is unique. For example, t=2 and
                    // i=7 give key 200070 with runs 200070+1, 200071+2 and 200072+3.
                    const quint64 key = quint64(t) * 100000 + quint64(i) * 10;
                    QList<FileRun> runs;
                    for (int r = 0; r < 1 + i % 5; ++r)
                        runs.append(FileRun{key + quint64(r), quint64(r + 1)});
                    m_db->insertDeletedFile(makeDeleted(QStringLiteral("f_%1_%2.bin").arg(t).arg(i), QStringLiteral("bin"), runs));
                    m_db->insertScannedFile(makeScanned(QStringLiteral("BIN_%1").arg(key), QStringLiteral("bin"), key));
                }
            });
            workers.last()->start();
        }
        for (QThread *w : workers) {
            w->wait();
            delete w;
        }
        const auto files = m_db->getAllDeletedFiles();
        QCOMPARE(files.size(), threads * perThread);
        QCOMPARE(m_db->getAllScannedFiles().size(), threads * perThread);
        for (const DeletedFileMetadata &f : files) {
            // Recovers t and i from "f_t_i.bin" (chopped(4) drops ".bin") and recomputes the
            // expected runs. Any run attached to the wrong record, or out of order, fails the
            // check.
            const QStringList parts = f.fileName.chopped(4).split(QLatin1Char('_'));
            const int t = parts.at(1).toInt(), i = parts.at(2).toInt();
            const quint64 key = quint64(t) * 100000 + quint64(i) * 10;
            QCOMPARE(f.runlist.size(), 1 + i % 5);
            for (int r = 0; r < f.runlist.size(); ++r) {
                QCOMPARE(f.runlist[r].startCluster, key + quint64(r));
                QCOMPARE(f.runlist[r].lengthClusters, quint64(r + 1));
            }
        }
    }

    // Every way of reading records a page at a time gives each record its
    // own runs, in order: records without runs, with several, and pages
    // longer than the statements the runs are read in.
    void pagesCarryTheirRuns()
    {
        QList<DeletedFileMetadata> files;
        // Each of the 1300 records gets i%4 runs whose start clusters i*100+3-r fall as r rises,
        // so a reader that reordered runs by cluster would not match. Every third record is png,
        // and each i%97 == 0 is a directory.
        for (int i = 0; i < 1300; ++i) {
            QList<FileRun> runs;
            for (int r = 0; r < i % 4; ++r)
                runs << FileRun{quint64(i) * 100 + quint64(3 - r), quint64(r + 1)};
            files << makeDeleted(QStringLiteral("f%1").arg(i), i % 3 ? QStringLiteral("jpg") : QStringLiteral("png"), runs, i % 97 == 0);
        }
        QCOMPARE(m_db->insertDeletedFiles(files), int(files.size()));
        const auto text = [](const QList<FileRun> &runs) {
            QStringList parts;
            for (const FileRun &r : runs)
                parts << QStringLiteral("%1+%2").arg(r.startCluster).arg(r.lengthClusters);
            return parts.join(QLatin1Char(' '));
        };
        // Names are "f<i>", so mid(1) gives the record's index in the inserted list, which holds
        // the expected runs.
        const auto runsOf = [&](const DeletedFileMetadata &f) { return text(files.at(f.fileName.mid(1).toInt()).runlist); };
        int seen = 0;
        qint64 after = -1;
        // Cursor paging: each page asks for ids after the last id of the previous page, and the
        // loop ends on the first empty page. At 700 per page the 1286 listed records take two
        // pages.
        for (QList<DeletedFileMetadata> page; !(page = m_db->getDeletedFilesAfter(after, 700)).isEmpty(); after = page.last().id) {
            for (const DeletedFileMetadata &f : page) {
                QCOMPARE(text(f.runlist), runsOf(f));
                ++seen;
            }
        }
        // i%97 == 0 for i from 0 to 1299 hits 0, 97, ..., 1261, which is 14 directories.
        QCOMPARE(seen, 1300 - 14); // folders left out
        // The by-type cursor read fetches one page of 1000, and the png offset page starts at 10.
        // Both must carry the same runs as the cursor read.
        for (const DeletedFileMetadata &f : m_db->getDeletedFilesByTypeAfter(QStringLiteral("jpg"), -1, 1000))
            QCOMPARE(text(f.runlist), runsOf(f));
        for (const DeletedFileMetadata &f : m_db->getDeletedFilesByTypeBatch(QStringLiteral("png"), 10, 600))
            QCOMPARE(text(f.runlist), runsOf(f));
    }

    // The counts kept as rows are inserted answer exactly what the grouping
    // statements over the rows answer: the same types, spellings, numbers and
    // order. An extension that starts with '/' stands for a directory of the
    // quick scan (the deep scan stores it without the '/'). A database that
    // an earlier build wrote counts its quick-scan rows by a trigger; rows
    // added to it are counted once.
    void countsEqualTheGroupingStatements_data()
    {
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<bool>("earlierTrigger");
        QTest::newRow("empty database") << QStringList{} << false;
        QTest::newRow("one type") << QStringList{"jpg", "jpg", "jpg"} << false;
        // These rows check which spelling a group reports, including a first row whose spelling is
        // rare, ties in count, and non-ASCII letters that LOWER leaves as they are.
        QTest::newRow("mixed case") << QStringList{"jpg", "JPG", "Jpg", "png", "jpg", "PNG", "JPG"} << false;
        QTest::newRow("first spelling is the rare one") << QStringList{"Pdf", "pdf", "pdf", "PDF", "pdf"} << false;
        QTest::newRow("empty and null extensions") << QStringList{"", QString(), "txt", ""} << false;
        QTest::newRow("directories") << QStringList{"/zip", "zip", "/zip", "/jpg"} << false;
        QTest::newRow("equal counts") << QStringList{"b", "a", "zz", "c", "B", "A", "zz", "a", "m"} << false;
        QTest::newRow("non-ASCII letters keep their case") << QStringList{"jpé", "JPÉ", "jpé", "JPé"} << false;
        QTest::newRow("spaces and digits") << QStringList{" jpg", "jpg", "7z", "001", "1", "jpg "} << false;
        QStringList mix;
        const QStringList spellings{"jpg", "JPG", "Jpg", "png", "PNG", "pdf", "", "/jpg", "/png", "mp4", "MP4", "é", "É"};
        // The fixed seed 16 makes the 3000-row mix the same on every run. The mix is used twice:
        // once with the manager counting alone, and once with the earlier triggers as well.
        std::mt19937 rng(16);
        for (int i = 0; i < 3000; ++i)
            mix << spellings.at(int(rng() % spellings.size()));
        QTest::newRow("3000 rows of 13 spellings") << mix << false;
        QTest::newRow("3000 rows, counted by an earlier build's trigger") << mix << true;
        QTest::newRow("directories and empty, earlier trigger") << QStringList{"/zip", "zip", "", QString(), "/jpg", "zip"} << true;
    }
    void countsEqualTheGroupingStatements()
    {
        QFETCH(QStringList, extensions);
        QFETCH(bool, earlierTrigger);
        // Recreates the earlier build's counting triggers on this database before any inserts, so
        // both the triggers and the manager meet every row. The comparison below then requires
        // each row to be counted once.
        if (earlierTrigger) {
            QSqlQuery q(m_db->currentConnection());
            QVERIFY2(q.exec(QStringLiteral(
                         "CREATE TRIGGER deleted_files_counted AFTER INSERT ON deleted_files WHEN NEW.isDirectory = 0 AND NEW.extension != '' "
                         "BEGIN INSERT INTO deleted_file_type_counts (extension, count) VALUES (NEW.extension, 1) "
                         "ON CONFLICT (extension) DO UPDATE SET count = count + 1; END")),
                     qPrintable(q.lastError().text()));
            QVERIFY2(q.exec(QStringLiteral("CREATE TRIGGER scanned_files_counted AFTER INSERT ON scanned_files "
                                           "WHEN NEW.extension IS NOT NULL AND NEW.extension != '' "
                                           "BEGIN INSERT INTO scanned_file_type_counts (lowerExtension, extension, count) "
                                           "VALUES (LOWER(NEW.extension), NEW.extension, 1) "
                                           "ON CONFLICT (lowerExtension) DO UPDATE SET count = count + 1; END")),
                     qPrintable(q.lastError().text()));
        }
        QList<DeletedFileMetadata> deleted;
        QList<ScannedFile> scanned;
        for (int i = 0; i < extensions.size(); ++i) {
            QString ext = extensions.at(i);
            // A leading '/' is removed, and the deleted record is marked as a directory. The
            // scanned record gets the same extension without the slash, since it has no directory
            // flag.
            const bool directory = ext.startsWith(QLatin1Char('/'));
            if (directory)
                ext.remove(0, 1);
            deleted << makeDeleted(QStringLiteral("f%1").arg(i), ext, {{quint64(i), 1}}, directory);
            scanned << makeScanned(QStringLiteral("F_%1").arg(i), ext, quint64(i));
        }
        // Both ways in: one row at a time, and batches as the scans store them.
        const int singles = int(qMin<qsizetype>(5, deleted.size()));
        for (int i = 0; i < singles; ++i) {
            QVERIFY(m_db->insertDeletedFile(deleted.at(i)));
            QVERIFY(m_db->insertScannedFile(scanned.at(i)));
        }
        for (int i = singles; i < deleted.size(); i += 256) {
            QCOMPARE(m_db->insertDeletedFiles(deleted.mid(i, 256)), int(deleted.mid(i, 256).size()));
            QCOMPARE(m_db->insertScannedFiles(scanned.mid(i, 256)), int(scanned.mid(i, 256).size()));
        }

        const auto deletedCounts = m_db->getDeletedFileTypeCounts();
        const auto scannedCounts = m_db->getScannedFileTypeCounts();
        // The getters must equal the grouping statements row for row, including order and
        // spelling, and each entry's description must equal the description lookup for its
        // extension.
        QCOMPARE(getterResult(deletedCounts), statementResult(*m_db, kDeletedCountStatement));
        QCOMPARE(getterResult(scannedCounts), statementResult(*m_db, kScannedCountStatement));
        for (const auto &c : deletedCounts + scannedCounts)
            QCOMPARE(c.description, m_db->getFileTypeDescription(c.extension));

        m_db->resetDatabase();
        // Reset must also clear the maintained counts, not just the rows.
        QVERIFY(m_db->getDeletedFileTypeCounts().isEmpty());
        QVERIFY(m_db->getScannedFileTypeCounts().isEmpty());
    }

    // The per-type page statements walk an index in the order they return,
    // so the first page of a type costs the same at ten rows and at a million.
    void pageStatementsUseAnIndex_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("index");
        // These statements mirror the ones the manager pages with. Each row names the index the
        // plan must use.
        const QString deleted = QStringLiteral(
            "SELECT id, fileName, fullPath, fileSize, created, modified, extension,        fileSystemType, isDirectory, "
            "isValid, mftEntryId, parentEntryId, partitionOffset FROM deleted_files WHERE extension = 'jpg' AND "
            "isDirectory = 0 ORDER BY fileName ASC");
        const QString scanned = QStringLiteral("SELECT id, description, extension, sectorNumber, sectorSize, size FROM "
                                               "scanned_files WHERE LOWER(extension) = LOWER('JPG')");
        QTest::newRow("quick-scan page") << deleted + QStringLiteral(" LIMIT 100 OFFSET 500") << "idx_deleted_files_type_page";
        QTest::newRow("quick-scan type") << deleted << "idx_deleted_files_type_page";
        QTest::newRow("deep-scan page") << scanned + QStringLiteral(" LIMIT 100 OFFSET 500") << "idx_scanned_files_lower_extension";
        QTest::newRow("deep-scan type") << scanned << "idx_scanned_files_lower_extension";
    }
    void pageStatementsUseAnIndex()
    {
        QFETCH(QString, statement);
        QFETCH(QString, index);
        QSqlQuery q(m_db->currentConnection());
        // EXPLAIN QUERY PLAN puts its detail text in column 3. A single line that starts with
        // SEARCH and names the index means rows come from the index already in order. A separate
        // sort step would add a second line.
        QVERIFY2(q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + statement), qPrintable(q.lastError().text()));
        QStringList plan;
        while (q.next())
            plan << q.value(3).toString();
        QCOMPARE(plan.size(), 1);
        QVERIFY2(plan.first().startsWith(QStringLiteral("SEARCH")) && plan.first().contains(index), qPrintable(plan.first()));
    }

    // A writer that builds the quick-scan indexes after its inserts ends
    // with the schema of one that kept them up row by row, and the same rows
    // with their runs; before the build the rows read the same, unindexed.
    void deferredIndexesEndAsTheSameSchema()
    {
        // Lists every table, index and trigger with its SQL, sorted by name. Internal sqlite_
        // objects are excluded, so the result differs exactly when an index is missing or defined
        // differently.
        const auto schema = [](DatabaseManager &db) {
            QStringList rows;
            QSqlQuery q(db.currentConnection());
            if (!q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name")))
                return QStringList{q.lastError().text()};
            while (q.next())
                rows << QStringLiteral("%1 %2: %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
            return rows;
        };
        // Reduces each record to its id, path, extension and runs in order, so two databases can
        // be compared row by row.
        const auto listing = [](const QList<DeletedFileMetadata> &files) {
            QStringList rows;
            for (const DeletedFileMetadata &f : files) {
                QString runs;
                for (const FileRun &r : f.runlist)
                    runs += QStringLiteral(" %1+%2").arg(r.startCluster).arg(r.lengthClusters);
                rows << QStringLiteral("%1 %2 %3%4").arg(f.id).arg(f.fullPath, f.extension, runs);
            }
            return rows;
        };
        QList<DeletedFileMetadata> files;
        for (int i = 0; i < 600; ++i)
            files << makeDeleted(QStringLiteral("f%1").arg(i), i % 3 ? QStringLiteral("jpg") : QStringLiteral("png"),
                                 {{quint64(i) * 10, 2}, {quint64(i) * 10 + 5, 1}}, i % 50 == 0);
        QCOMPARE(m_db->insertDeletedFiles(files), int(files.size()));

        QTemporaryDir other;
        DatabaseManager deferred;
        // Set before openDatabase, so the second database is created without the quick-scan
        // indexes.
        deferred.setDeferQuickScanIndexes(true);
        QVERIFY(deferred.openDatabase(other.path()));
        QCOMPARE(deferred.insertDeletedFiles(files), int(files.size()));
        // Before the build, the schemas differ, yet reading by id cursor gives identical rows and
        // runs.
        QVERIFY(schema(deferred) != schema(*m_db));
        QCOMPARE(listing(deferred.getDeletedFilesAfter(-1, 1000)), listing(m_db->getDeletedFilesAfter(-1, 1000)));
        QVERIFY(deferred.buildDeferredIndexes());
        // After the build, the schema matches table for table and index for index, including the
        // index SQL.
        QCOMPARE(schema(deferred), schema(*m_db));
        QCOMPARE(listing(deferred.getDeletedFilesByTypeAfter(QStringLiteral("jpg"), -1, 1000)),
                 listing(m_db->getDeletedFilesByTypeAfter(QStringLiteral("jpg"), -1, 1000)));
        // Built once: a second call and a manager that never deferred have
        // nothing to do.
        QVERIFY(deferred.buildDeferredIndexes());
        QVERIFY(m_db->buildDeferredIndexes());
        QCOMPARE(schema(deferred), schema(*m_db));
    }

    // A folder that runs full: every batch is stored whole or not at all, the
    // counts follow exactly the rows that were stored, and the reason is told.
    void fullFolderRefusesWholeBatchesAndKeepsCountsTrue()
    {
        // Mounting a tmpfs requires root, so the test is skipped otherwise.
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        QTemporaryDir mountPoint;
        if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=320k") != 0)
            QSKIP("cannot mount a tmpfs here");
        // The scope guard detaches the 320 KiB tmpfs whenever the test leaves, including through a
        // failed check.
        auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH); });

        DatabaseManager db;
        QVERIFY(db.openDatabase(mountPoint.path()));
        int stored = 0;
        int refused = 0;
        // Inserts batches of 100 until one batch is not stored in full, with a limit of 1000
        // batches.
        for (int batch = 0; batch < 1000 && refused == 0; ++batch) {
            QList<ScannedFile> files;
            for (int i = 0; i < 100; ++i)
                files << makeScanned(QStringLiteral("JPG_%1").arg(batch * 100 + i), i % 3 ? QStringLiteral("jpg") : QStringLiteral("Png"),
                                     quint64(batch * 100 + i));
            const int n = db.insertScannedFiles(files);
            if (n == files.size())
                stored += n;
            else
                refused = files.size() - n;
        }
        // Exactly 100 refused means the failing batch stored nothing. The stored row count and the
        // maintained counts must then match only the batches that succeeded.
        QVERIFY2(refused == 100, "the folder never ran full, or a batch was stored in part");
        QVERIFY2(db.lastWriteError().contains(QStringLiteral("full"), Qt::CaseInsensitive), qPrintable(db.lastWriteError()));
        QVERIFY(stored > 0);
        QCOMPARE(int(db.getAllScannedFiles().size()), stored);
        QCOMPARE(getterResult(db.getScannedFileTypeCounts()), statementResult(db, kScannedCountStatement));
    }

    void descriptions_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("description");
        // The lookup ignores case (JPEG maps to JPEG Images). "Raw" expects "RAW Files", and an
        // empty extension expects "Unknown Files".
        QTest::newRow("jpg") << "jpg" << "JPEG Images";
        QTest::newRow("JPEG upper") << "JPEG" << "JPEG Images";
        QTest::newRow("docx") << "docx" << "Word Documents";
        QTest::newRow("log") << "log" << "Text Files";
        QTest::newRow("7z") << "7z" << "7-Zip Archives";
        QTest::newRow("msi") << "msi" << "Windows Installers";
        QTest::newRow("heic") << "heic" << "HEIC Images";
        QTest::newRow("dng") << "dng" << "DNG Files";
        QTest::newRow("Mixed unknown") << "Raw" << "RAW Files";
        QTest::newRow("empty") << "" << "Unknown Files";
    }
    void descriptions()
    {
        QFETCH(QString, extension);
        QFETCH(QString, description);
        QCOMPARE(m_db->getFileTypeDescription(extension), description);
    }

    void unopenableDatabaseIsLoggedAndReported()
    {
        DatabaseManager broken;
        // A database cannot be created under /proc, so opening fails. ignoreMessage expects each
        // warning in order, and the test fails if an expected warning is not logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[DatabaseManager\\] Failed to open thread-local DB:")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[DatabaseManager\\] Create deleted_files failed:")));
        QVERIFY(!broken.openDatabase(QStringLiteral("/proc/no/such/place")));
        // Each later operation also tries to open the thread's database first. It logs that
        // failure and then its own, and returns false.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[DatabaseManager\\] Failed to open thread-local DB:")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[DatabaseManager\\] Insert scanned_file failed:")));
        QVERIFY(!broken.insertScannedFile(makeScanned(QStringLiteral("X"), QStringLiteral("x"), 1)));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseManager)
#include "tst_databasemanager.moc"
