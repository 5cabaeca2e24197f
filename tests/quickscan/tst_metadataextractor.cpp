/*
 * Tests the deleted-file metadata extractor on a small FAT32 image built once with mkfs.fat and
 * the mtools, and on images made per test. initTestCase must run first, since most tests read
 * m_fat. The run test drives runlistBlockCallback directly through a RunCollector, while the
 * others call extractFilesAsync and watch its signals with QSignalSpy or a connected lambda. Every
 * check straight after extractFilesAsync assumes all signals, extractionFinished included, were
 * emitted before it returned, as no event loop is waited on.
 */
#include "quickscan/TSKMetadataExtractor.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Succeeds only if the program ends within two minutes, exits normally and returns 0. Its stderr
// is forwarded so a failing tool's message shows in the test log.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestMetadataExtractor : public QObject {
    Q_OBJECT
private:
    // Holds every image made by the test case; it is removed with the test object.
    QTemporaryDir m_dir;
    QString m_fat;

private slots:
    void initTestCase()
    {
        // FAT32 with a deleted file, a deleted empty file, a deleted folder
        // with a file, a kept file and a deleted file in a kept folder.
        m_fat = m_dir.filePath(QStringLiteral("small.img"));
        // Creates a 64 MiB image file, mkfs.fat taking the count in 1 KiB blocks.
        QVERIFY(run(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("32"), m_fat, QStringLiteral("65536")}));
        const QString src = m_dir.filePath(QStringLiteral("src"));
        QVERIFY(QDir().mkpath(src + QStringLiteral("/keep")));
        QVERIFY(QDir().mkpath(src + QStringLiteral("/gone")));
        auto write = [&](const QString &rel, int size) {
            QFile f(src + QLatin1Char('/') + rel);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, 'x'));
        };
        write(QStringLiteral("photo.jpg"), 70000);
        write(QStringLiteral("empty.txt"), 0);
        write(QStringLiteral("stays.txt"), 10);
        write(QStringLiteral("keep/inner.pdf"), 3000);
        write(QStringLiteral("gone/lost.doc"), 1500);
        // mcopy -s copies the folders with their contents into the image root "::".
        for (const char *name : {"photo.jpg", "empty.txt", "stays.txt", "keep", "gone"})
            QVERIFY(run(QStringLiteral("mcopy"), {QStringLiteral("-s"), QStringLiteral("-i"), m_fat, src + QLatin1Char('/') + QLatin1String(name), QStringLiteral("::")}));
        // Deletes four files, leaving stays.txt and the keep folder allocated.
        QVERIFY(run(QStringLiteral("mdel"), {QStringLiteral("-i"), m_fat, QStringLiteral("::/photo.jpg"), QStringLiteral("::/empty.txt"),
                                            QStringLiteral("::/keep/inner.pdf"), QStringLiteral("::/gone/lost.doc")}));
        // Removing the now-empty gone folder deletes its entry too, so lost.doc sits in a deleted
        // folder.
        QVERIFY(run(QStringLiteral("mrd"), {QStringLiteral("-i"), m_fat, QStringLiteral("::/gone")}));
    }

    void runsFromBlockAddresses_data()
    {
        QTest::addColumn<QList<quint64>>("blocks");
        QTest::addColumn<QString>("runs");
        // Rows spell the grouping rules: consecutive addresses extend a run, 0 and all-ones are
        // skipped without ending the run (10,0,11 gives 10+2), and going back or repeating an
        // address starts a new run.
        QTest::newRow("two runs") << QList<quint64>{10, 11, 12, 40, 41} << "10+3 40+2";
        QTest::newRow("going back starts a run") << QList<quint64>{10, 11, 5, 12} << "10+2 5+1 12+1";
        QTest::newRow("sparse block inside") << QList<quint64>{10, 0, 11} << "10+2";
        QTest::newRow("no block marker") << QList<quint64>{~quint64(0), 7, ~quint64(0), 8} << "7+2";
        QTest::newRow("only sparse") << QList<quint64>{0, 0} << "";
        QTest::newRow("repeated block") << QList<quint64>{9, 9} << "9+1 9+1";
    }
    void runsFromBlockAddresses()
    {
        QFETCH(QList<quint64>, blocks);
        QFETCH(QString, runs);
        QList<FileRun> list;
        RunCollector c;
        c.runs = &list;
        for (quint64 b : blocks)
            runlistBlockCallback(c, b);
        // The callback appends a run only when the next one begins, so the last open run is
        // flushed here unless it is empty.
        if (c.hasCurrent && c.currentLength != 0)
            list.append(FileRun{c.currentStart, c.currentLength});
        QStringList text;
        for (const FileRun &r : list)
            text << QStringLiteral("%1+%2").arg(r.startCluster).arg(r.lengthClusters);
        QCOMPARE(text.join(QLatin1Char(' ')), runs);
    }

    void reportsDeletedFilesOnly()
    {
        TSKMetadataExtractor extractor(m_fat);
        QSignalSpy found(&extractor, &TSKMetadataExtractor::fileFound);
        QSignalSpy progress(&extractor, &TSKMetadataExtractor::progressUpdated);
        QSignalSpy finished(&extractor, &TSKMetadataExtractor::extractionFinished);
        QSignalSpy walked(&extractor, &TSKMetadataExtractor::entriesWalked);
        extractor.extractFilesAsync();
        QCOMPARE(finished.size(), 1);
        // extractionFinished carries the number of files reported.
        QCOMPARE(finished.first().first().toInt(), int(found.size()));
        // One progressUpdated per reported file; within the loop its first value counts 1, 2, 3
        // and its second stays 0.
        QCOMPARE(progress.size(), found.size());
        // The walk's share ends whole, out of the file system's entry count.
        QVERIFY(!walked.isEmpty());
        QVERIFY(walked.last().at(1).toLongLong() > 0);
        QCOMPARE(walked.last().at(0).toLongLong(), walked.last().at(1).toLongLong());
        QMap<QString, DeletedFileMetadata> byPath;
        for (int i = 0; i < found.size(); ++i) {
            const auto f = found.at(i).first().value<DeletedFileMetadata>();
            QCOMPARE(progress.at(i).at(0).toLongLong(), qint64(i + 1));
            QCOMPARE(progress.at(i).at(1).toLongLong(), qint64(0));
            QVERIFY(!f.isDirectory);
            QVERIFY(f.isValid);
            QCOMPARE(f.fileSystemType, QStringLiteral("fat32"));
            QCOMPARE(f.partitionOffset, qint64(0));
            QCOMPARE(f.id, qint64(f.mftEntryId));
            // FAT marks a deleted short name by its first character.
            byPath.insert(f.fullPath.mid(f.fullPath.lastIndexOf(QLatin1Char('/')) + 2), f);
        }
        // QMap keeps keys sorted, and stays.txt is absent because it was never deleted.
        QCOMPARE(byPath.keys(), (QStringList{"hoto.jpg", "mpty.txt", "nner.pdf", "ost.doc"}));
        QCOMPARE(byPath.value("hoto.jpg").fileSize, quint64(70000));
        QCOMPARE(byPath.value("hoto.jpg").extension, QStringLiteral("jpg"));
        quint64 blocks = 0;
        for (const FileRun &r : byPath.value("hoto.jpg").runlist)
            blocks += r.lengthClusters;
        // Run lengths here are in 512-byte units: (70000 + 511) / 512 = 137, and 137 × 512 = 70144
        // covers the file.
        QCOMPARE(blocks, quint64((70000 + 511) / 512));
        // A zero-byte file owns no clusters, so it has no runs.
        QVERIFY(byPath.value("mpty.txt").runlist.isEmpty());
        QVERIFY(byPath.value("nner.pdf").fullPath.startsWith(QLatin1String("keep/")));
    }

    void readingContentsGivesTheSameRuns()
    {
        // Index 0 collects runs without reading block contents, index 1 with reading; files are
        // compared in report order.
        QList<QList<FileRun>> runs[2];
        for (int read = 0; read < 2; ++read) {
            TSKMetadataExtractor extractor(m_fat);
            extractor.setReadBlockContents(read == 1);
            connect(&extractor, &TSKMetadataExtractor::fileFound, this,
                    [&runs, read](const DeletedFileMetadata &f) { runs[read].append(f.runlist); });
            extractor.extractFilesAsync();
        }
        QCOMPARE(runs[0].size(), runs[1].size());
        for (int i = 0; i < runs[0].size(); ++i) {
            QCOMPARE(runs[0][i].size(), runs[1][i].size());
            for (int r = 0; r < runs[0][i].size(); ++r) {
                QCOMPARE(runs[0][i][r].startCluster, runs[1][i][r].startCluster);
                QCOMPARE(runs[0][i][r].lengthClusters, runs[1][i][r].lengthClusters);
            }
        }
    }

    // A deleted ext2 entry that claims 16 GiB, every block pointer leading to
    // one block: libtsk would build sixteen million runs before the first
    // block came back. It is reported without runs, to be read through
    // libtsk and cut at the volume's size.
    void entryClaimingMoreThanItsVolume()
    {
        const QString image = m_dir.filePath(QStringLiteral("claims.img"));
        // The script writes the ext2 image to the given path.
        QVERIFY(run(QStringLiteral("python3"), {QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_ext2_claims.py"), image}));
        TSKMetadataExtractor extractor(image);
        QSignalSpy found(&extractor, &TSKMetadataExtractor::fileFound);
        // Besides silencing it, the expected warning fails the test if it is never printed.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[TSKMetadataExtractor\\] Size beyond the volume's")));
        extractor.extractFilesAsync();
        QCOMPARE(found.size(), 1);
        const auto f = found.first().first().value<DeletedFileMetadata>();
        QCOMPARE(f.fileName, QStringLiteral("victim.bin"));
        // 16 << 30 bytes is 16 GiB.
        QCOMPARE(f.fileSize, quint64(16) << 30);
        QVERIFY(f.runlist.isEmpty());
        QVERIFY(f.readThroughMetadata);
        QCOMPARE(f.blockSize, quint32(1024));
    }

    void badSourcesEndCleanly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("warning");
        // For "missing" no file is written, so opening the source fails with this warning; the
        // other rows expect no warning.
        QTest::newRow("unmappable") << "missing" << "[TSK] Cannot map drive to PhysicalDrive!";
        QTest::newRow("random bytes") << "random" << "";
        QTest::newRow("truncated file system") << "truncated" << "";
        QTest::newRow("zeroed boot sector") << "noboot" << "";
    }
    void badSourcesEndCleanly()
    {
        QFETCH(QString, kind);
        QFETCH(QString, warning);
        QString path = m_dir.filePath(kind + QStringLiteral(".img"));
        QFile src(m_fat);
        QVERIFY(src.open(QIODevice::ReadOnly));
        QByteArray bytes;
        if (kind == QLatin1String("random")) {
            // 4 MiB of bytes computed from their index, so every run sees the same content.
            bytes.resize(4 << 20);
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 2654435761u) >> 13);
        } else if (kind == QLatin1String("truncated")) {
            // Keeps only the first 600 KiB of the FAT image.
            bytes = src.read(600 * 1024);
        } else if (kind == QLatin1String("noboot")) {
            bytes = src.readAll();
            // Zeroes the first 512-byte sector, leaving the rest of the file system intact.
            bytes.replace(0, 512, QByteArray(512, '\0'));
        }
        if (kind != QLatin1String("missing")) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        TSKMetadataExtractor extractor(path);
        QSignalSpy finished(&extractor, &TSKMetadataExtractor::extractionFinished);
        QSignalSpy found(&extractor, &TSKMetadataExtractor::fileFound);
        extractor.extractFilesAsync();
        // Even when nothing can be opened, exactly one extractionFinished must arrive, with a
        // count matching the files found.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(found.size()));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestMetadataExtractor)
#include "tst_metadataextractor.moc"
