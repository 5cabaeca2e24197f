#include "database/DatabaseManager.h"

#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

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
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("savedState/savedScan.ovra"))));
    }

    void leftoverIsReplacedByEmptyDatabase()
    {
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
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), MIN(created) FROM deleted_file_runs, deleted_files WHERE fileId = 2")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QVERIFY(q.exec(QStringLiteral("SELECT created FROM deleted_files WHERE id = 1")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString());
    }

    void countsAndPages()
    {
        for (const char *name : {"b.jpg", "a.jpg", "c.jpg", "x.png", "y.png", "noext"})
            QVERIFY(m_db->insertDeletedFile(makeDeleted(QLatin1String(name), QFileInfo(QLatin1String(name)).suffix())));
        QVERIFY(m_db->insertDeletedFile(makeDeleted(QStringLiteral("folder.zip"), QStringLiteral("zip"), {}, true)));
        QVERIFY(m_db->insertDeletedFile(makeDeleted(QStringLiteral("U.JPG"), QStringLiteral("JPG"))));

        const auto counts = m_db->getDeletedFileTypeCounts();
        QCOMPARE(counts.size(), 3); // jpg, png, JPG; no directory, no empty extension
        QCOMPARE(counts.first().extension, QStringLiteral("jpg"));
        QCOMPARE(counts.first().count, 3);
        QCOMPARE(counts.first().description, QStringLiteral("JPEG Images"));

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

        for (int i = 0; i < 5; ++i)
            QVERIFY(m_db->insertScannedFile(makeScanned(QStringLiteral("JPG_%1").arg(i + 1, 3, 10, QLatin1Char('0')),
                                                        i % 2 ? QStringLiteral("JPG") : QStringLiteral("jpg"), 100 + i)));
        QVERIFY(m_db->insertScannedFile(makeScanned(QStringLiteral("PDF_001"), QStringLiteral("pdf"), 7)));
        QCOMPARE(m_db->getScannedFilesByType(QStringLiteral("JPG")).size(), 5); // any case
        const auto scannedCounts = m_db->getScannedFileTypeCounts();
        QCOMPARE(scannedCounts.size(), 2);
        const auto sPage = m_db->getScannedFilesByTypeBatch(QStringLiteral("jpg"), 1, 3);
        QCOMPARE(sPage.size(), 3);
        QCOMPARE(sPage.first().description, QStringLiteral("JPG_002")); // insertion order
        QCOMPARE(sPage.first().sectorNumber, quint64(101));
        QCOMPARE(sPage.first().sectorSize, quint64(512));
        QVERIFY(m_db->getScannedFilesByTypeBatch(QStringLiteral("jpg"), 5, 3).isEmpty());
    }

    void resetEmptiesAndRestartsIds()
    {
        QVERIFY(m_db->insertDeletedFile(makeDeleted(QStringLiteral("a.jpg"), QStringLiteral("jpg"), {{3, 1}})));
        QVERIFY(m_db->insertDeletedFile(makeDeleted(QStringLiteral("b.jpg"), QStringLiteral("jpg"), {{4, 1}})));
        QVERIFY(m_db->insertScannedFile(makeScanned(QStringLiteral("PNG_001"), QStringLiteral("png"), 1)));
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
        m_db->resetDatabase();
        go.release();
        done.acquire();
        const auto files = m_db->getAllScannedFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().id, qint64(1));
        stop = true;
        go.release();
        worker->wait();
        delete worker;
    }

    void concurrentInsertsKeepRunsWithTheirFile()
    {
        const int threads = 8, perThread = 150;
        QList<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers << QThread::create([this, t] {
                for (int i = 0; i < perThread; ++i) {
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

    void descriptions_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("description");
        QTest::newRow("jpg") << "jpg" << "JPEG Images";
        QTest::newRow("JPEG upper") << "JPEG" << "JPEG Images";
        QTest::newRow("docx") << "docx" << "Word Documents";
        QTest::newRow("log") << "log" << "Text Files";
        QTest::newRow("7z") << "7z" << "7-Zip Archives";
        QTest::newRow("msi") << "msi" << "Windows Installers";
        QTest::newRow("heic") << "heic" << "HEIC Files";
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
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[DatabaseManager\\] Failed to open thread-local DB:")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[DatabaseManager\\] Create deleted_files failed:")));
        QVERIFY(!broken.openDatabase(QStringLiteral("/proc/no/such/place")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[DatabaseManager\\] Failed to open thread-local DB:")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[DatabaseManager\\] Insert scanned_file failed:")));
        QVERIFY(!broken.insertScannedFile(makeScanned(QStringLiteral("X"), QStringLiteral("x"), 1)));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseManager)
#include "tst_databasemanager.moc"
