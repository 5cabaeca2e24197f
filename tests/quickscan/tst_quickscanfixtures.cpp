// The quick scan and the metadata restore on real FAT12/16/32, exFAT and NTFS
// images, partitioned (MBR, GPT) and not, checked against The Sleuth Kit's own
// tools: every deleted file that fls lists is reported once with the runs
// istat gives, and every deleted file whose clusters are intact is restored
// byte-identical.

#include "quickscan/TSKMetadataExtractor.h"
#include "recovery/TSKRecoveryWorker.h"
#include "LoopDevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kFixtures = QStringLiteral(DR_BINARY_DIR "/fixtures/quickscan");

struct ManifestRow {
    qint64 offset;
    QString path; // as libtsk names it
    QByteArray sha;
    bool deleted;
    bool intact;
};

QList<ManifestRow> readManifest(const QString &image)
{
    QList<ManifestRow> rows;
    QFile f(image + QStringLiteral(".manifest.tsv"));
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    f.readLine();
    while (!f.atEnd()) {
        const QStringList c = QString::fromUtf8(f.readLine()).chopped(1).split(QLatin1Char('\t'));
        if (c.size() >= 8)
            rows.append({c[0].toLongLong(), c[7], c[4].toLatin1(), c[5] == QLatin1String("1"), c[6] == QLatin1String("1")});
    }
    return rows;
}

QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// "Docs//a.txt", "//a.txt" and "Docs/a.txt" name the same file.
QString normalised(QString path)
{
    path.replace(QRegularExpression(QStringLiteral("/+")), QStringLiteral("/"));
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

// The deleted regular files fls lists at a file system's offset, by address,
// without orphans and names beginning with "$".
QMap<quint64, QString> flsDeletedFiles(const QString &image, qint64 offset)
{
    QMap<quint64, QString> files;
    const QString out = runTool(QStringLiteral("fls"), {QStringLiteral("-rdp"), QStringLiteral("-o"), QString::number(offset / 512), image});
    static const QRegularExpression line(QStringLiteral(R"(^(\S)/(\S) \* (\d+)[^:]*:\t(.*)$)"));
    for (const QString &l : out.split(QLatin1Char('\n'))) {
        const auto m = line.match(l);
        if (!m.hasMatch() || m.captured(2) != QLatin1String("r"))
            continue;
        const QString path = m.captured(4);
        if (path.startsWith(QLatin1String("$OrphanFiles/")) || path.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('$')))
            continue;
        files.insert(m.captured(3).toULongLong(), path);
    }
    return files;
}

// The runs istat lists for an address: the default data attribute's blocks
// (NTFS) or the sectors (FAT, exFAT), grown into runs the way the scan does.
QList<FileRun> istatRuns(const QString &image, qint64 offset, quint64 address)
{
    const QStringList lines = runTool(QStringLiteral("istat"), {QStringLiteral("-o"), QString::number(offset / 512), image, QString::number(address)})
                                  .split(QLatin1Char('\n'));
    QList<quint64> blocks;
    bool inList = false;
    static const QRegularExpression numbers(QStringLiteral(R"(^[\d ]+$)"));
    for (const QString &l : lines) {
        if (!inList) {
            inList = l.startsWith(QLatin1String("Sectors:")) || (l.startsWith(QLatin1String("Type: $DATA")) && l.contains(QLatin1String("Non-Resident")));
            continue;
        }
        if (!numbers.match(l).hasMatch())
            break;
        for (const QString &n : l.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            blocks << n.toULongLong();
    }
    QList<FileRun> runs;
    RunCollector c;
    c.runs = &runs;
    for (quint64 b : blocks)
        runlistBlockCallback(c, b);
    if (c.hasCurrent)
        runs.append(FileRun{c.currentStart, c.currentLength});
    return runs;
}

QList<DeletedFileMetadata> extract(const QString &image, bool readContents = false)
{
    QList<DeletedFileMetadata> records;
    TSKMetadataExtractor extractor(image);
    extractor.setReadBlockContents(readContents);
    QObject::connect(&extractor, &TSKMetadataExtractor::fileFound, [&records](const DeletedFileMetadata &f) { records << f; });
    extractor.extractFilesAsync();
    return records;
}

} // namespace

class TestQuickScanFixtures : public QObject {
    Q_OBJECT
private slots:
    void images_data()
    {
        QTest::addColumn<QString>("image");
        for (const char *name : {"fat12", "fat16", "fat32", "exfat", "ntfs", "mbr", "gpt", "notable"})
            QTest::newRow(name) << kFixtures + QStringLiteral("/%1.img").arg(QLatin1String(name));
    }

    void reportsWhatFlsListsWithItsRuns_data() { images_data(); }
    void reportsWhatFlsListsWithItsRuns()
    {
        QFETCH(QString, image);
        if (!QFile::exists(image))
            QSKIP("image not built here (its file system could not be made)");
        const QList<ManifestRow> manifest = readManifest(image);
        QSet<qint64> offsets;
        for (const ManifestRow &r : manifest)
            offsets.insert(r.offset);

        const QList<DeletedFileMetadata> records = extract(image);
        QMap<QPair<qint64, quint64>, DeletedFileMetadata> byAddress;
        for (const DeletedFileMetadata &f : records) {
            const auto key = qMakePair(f.partitionOffset, f.mftEntryId);
            QVERIFY2(!byAddress.contains(key), qPrintable(QStringLiteral("reported twice: %1").arg(f.fullPath)));
            byAddress.insert(key, f);
        }
        int expected = 0;
        for (qint64 offset : offsets) {
            const QMap<quint64, QString> listed = flsDeletedFiles(image, offset);
            expected += int(listed.size());
            for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
                const auto key = qMakePair(offset, it.key());
                QVERIFY2(byAddress.contains(key), qPrintable(QStringLiteral("missing: %1 at %2").arg(it.value()).arg(offset)));
                const DeletedFileMetadata f = byAddress.value(key);
                QCOMPARE(normalised(f.fullPath), it.value());
                QCOMPARE(f.fileName, it.value().section(QLatin1Char('/'), -1));
                QVERIFY(!f.fileSystemType.isEmpty());
                // A zero-length file has no runs whatever its entry points to.
                const QList<FileRun> runs = f.fileSize == 0 ? QList<FileRun>() : istatRuns(image, offset, it.key());
                QVERIFY2(runs.size() == f.runlist.size(), qPrintable(f.fullPath));
                for (int i = 0; i < runs.size(); ++i) {
                    QCOMPARE(f.runlist[i].startCluster, runs[i].startCluster);
                    QCOMPARE(f.runlist[i].lengthClusters, runs[i].lengthClusters);
                }
            }
        }
        QCOMPARE(int(records.size()), expected);

        // Reading the blocks' contents during the walk changes nothing.
        const QList<DeletedFileMetadata> reading = extract(image, true);
        QCOMPARE(reading.size(), records.size());
        for (int i = 0; i < records.size(); ++i) {
            QCOMPARE(reading[i].mftEntryId, records[i].mftEntryId);
            QCOMPARE(reading[i].runlist.size(), records[i].runlist.size());
            for (int r = 0; r < records[i].runlist.size(); ++r) {
                QCOMPARE(reading[i].runlist[r].startCluster, records[i].runlist[r].startCluster);
                QCOMPARE(reading[i].runlist[r].lengthClusters, records[i].runlist[r].lengthClusters);
            }
        }
    }

    void restoresIntactFilesIdentically_data() { images_data(); }
    void restoresIntactFilesIdentically()
    {
        QFETCH(QString, image);
        if (!QFile::exists(image))
            QSKIP("image not built here (its file system could not be made)");
        QHash<QPair<qint64, QString>, ManifestRow> intact;
        for (const ManifestRow &r : readManifest(image)) {
            // Names beginning with "$" are system files to the scan.
            if (r.deleted && r.intact && !r.path.isEmpty() && !r.path.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('$')))
                intact.insert(qMakePair(r.offset, r.path), r);
        }
        QList<DeletedFileMetadata> wanted;
        for (const DeletedFileMetadata &f : extract(image)) {
            if (intact.contains(qMakePair(f.partitionOffset, normalised(f.fullPath))))
                wanted << f;
        }
        QCOMPARE(wanted.size(), intact.size());

        // One job holds the files of every partition of the image.
        QTemporaryDir out;
        TSKRecoveryWorker worker;
        worker.setParameters(wanted, out.path(), image);
        QSignalSpy results(&worker, &TSKRecoveryWorker::fileRecovered);
        QSignalSpy finished(&worker, &TSKRecoveryWorker::recoveryFinished);
        worker.startRecovery();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(results.size(), wanted.size());
        for (int i = 0; i < wanted.size(); ++i) {
            const auto r = results.at(i).first().value<RecoveryResult>();
            const ManifestRow row = intact.value(qMakePair(wanted[i].partitionOffset, normalised(wanted[i].fullPath)));
            if (wanted[i].fileSize == 0) {
                QCOMPARE(r.errorMessage, QStringLiteral("No runlist recorded. Cannot recover this file."));
                continue;
            }
            if (wanted[i].runlist.isEmpty()) {
                // Data held inside the metadata entry is read through it.
                const QByteArray bytes = worker.recoverFileToBuffer(wanted[i], image, 0);
                QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), row.sha);
                continue;
            }
            QVERIFY2(r.success, qPrintable(wanted[i].fullPath + QStringLiteral(": ") + r.errorMessage));
            QVERIFY(r.outputPath.startsWith(out.path() + QLatin1Char('/')));
            QFile restored(r.outputPath);
            QVERIFY(restored.open(QIODevice::ReadOnly));
            QVERIFY2(QCryptographicHash::hash(restored.readAll(), QCryptographicHash::Sha256).toHex() == row.sha,
                     qPrintable(wanted[i].fullPath));
            // The preview reads the same file through its metadata entry.
            if (wanted[i].fileSize < (4 << 20)) {
                const QByteArray preview = worker.recoverFileToBuffer(wanted[i], image, 4096);
                QVERIFY(!preview.isEmpty());
            }
        }
    }

    // Partitions found by the table walk are opened at the table's offset
    // plus their start: the same files come out of the image file, of the
    // whole disk as a block device, and of one partition's own device, which
    // maps to the disk at its start.
    void partitionOffsetsOnImagesAndBlockDevices()
    {
        const QString image = kFixtures + QStringLiteral("/mbr.img");
        if (!QFile::exists(image))
            QSKIP("image not built here");
        auto keys = [](const QList<DeletedFileMetadata> &records) {
            QSet<QString> set;
            for (const DeletedFileMetadata &f : records)
                set.insert(QStringLiteral("%1|%2|%3").arg(f.partitionOffset).arg(f.mftEntryId).arg(f.fullPath));
            return set;
        };
        const QSet<QString> fromImage = keys(extract(image));
        QSet<qint64> offsets;
        for (const QString &k : fromImage)
            offsets.insert(k.section(QLatin1Char('|'), 0, 0).toLongLong());
        QCOMPARE(offsets.size(), 2);

        LoopDevice loop(image, true);
        if (!loop.isAttached())
            QSKIP(qPrintable(loop.whyNot()));
        QCOMPARE(keys(extract(loop.device())), fromImage);
        const QString second = loop.partition(2);
        if (second.isEmpty())
            QSKIP("partition nodes of loop devices do not appear here");
        const QSet<QString> fromPartition = keys(extract(second));
        QVERIFY(!fromPartition.isEmpty());
        for (const QString &k : fromPartition) {
            QVERIFY(fromImage.contains(k));
            QCOMPARE(k.section(QLatin1Char('|'), 0, 0).toLongLong(), *std::max_element(offsets.begin(), offsets.end()));
        }
    }

    void hostileImagesEndCleanly_data()
    {
        QTest::addColumn<QString>("image");
        QTest::newRow("random bytes") << kFixtures + QStringLiteral("/random.img");
        QTest::newRow("truncated") << kFixtures + QStringLiteral("/truncated.img");
    }
    void hostileImagesEndCleanly()
    {
        QFETCH(QString, image);
        if (!QFile::exists(image))
            QSKIP("image not built here");
        TSKMetadataExtractor extractor(image);
        QSignalSpy finished(&extractor, &TSKMetadataExtractor::extractionFinished);
        QSignalSpy found(&extractor, &TSKMetadataExtractor::fileFound);
        extractor.extractFilesAsync();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(found.size()));
    }
};

QTEST_GUILESS_MAIN(TestQuickScanFixtures)
#include "tst_quickscanfixtures.moc"
