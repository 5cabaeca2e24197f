// The quick scan and the metadata restore on real FAT12/16/32, exFAT and NTFS
// images, partitioned (MBR, GPT) and not, checked against The Sleuth Kit's own
// tools: every deleted file that fls lists is reported once with the runs
// istat gives, NTFS metadata files never; every deleted file whose clusters
// are intact is restored byte-identical to the original and to icat, also
// where the runs are not the whole file (compressed, sparse, resident,
// zero-length) and for orphans after a quick format; a file whose clusters
// went to another file is reported as failed.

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
    QString fsType;
    QString path; // as libtsk names it
    QString original; // as it was written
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
            rows.append({c[0].toLongLong(), c[1], c[7], c[2], c[4].toLatin1(), c[5] == QLatin1String("1"), c[6] == QLatin1String("1")});
    }
    return rows;
}

QByteArray runToolBytes(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    return p.readAllStandardOutput();
}

QString runTool(const QString &program, const QStringList &args)
{
    return QString::fromUtf8(runToolBytes(program, args));
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// "Docs//a.txt", "//a.txt" and "Docs/a.txt" name the same file.
QString normalised(QString path)
{
    path.replace(QRegularExpression(QStringLiteral("/+")), QStringLiteral("/"));
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

// NTFS metadata files: the first 24 records and everything under $Extend.
bool ntfsSystemFile(quint64 address, const QString &path)
{
    return address < 24 || path.startsWith(QLatin1String("$Extend/"));
}

// The regular files fls lists at a file system's offset, by address: with
// "-d" the deleted ones (orphans included), with "-u" the allocated names.
// NTFS metadata files are left out.
QMap<quint64, QString> flsFiles(const QString &image, qint64 offset, const QString &which, bool ntfs)
{
    QMap<quint64, QString> files;
    const QString out = runTool(QStringLiteral("fls"), {QStringLiteral("-rp") + which, QStringLiteral("-o"), QString::number(offset / 512), image});
    static const QRegularExpression line(QStringLiteral(R"(^(\S)/(\S) (?:\* )?(\d+)[^:]*:\t(.*)$)"));
    for (const QString &l : out.split(QLatin1Char('\n'))) {
        const auto m = line.match(l);
        if (!m.hasMatch() || m.captured(2) != QLatin1String("r"))
            continue;
        const quint64 address = m.captured(3).toULongLong();
        if (ntfs && ntfsSystemFile(address, m.captured(4)))
            continue;
        if (!files.contains(address))
            files.insert(address, m.captured(4));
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
        for (const char *name : {"fat12", "fat16", "fat32", "exfat", "ntfs", "mbr", "gpt", "notable", "ntfs_special", "fat_formatted"})
            QTest::newRow(name) << kFixtures + QStringLiteral("/%1.img").arg(QLatin1String(name));
    }

    void reportsWhatFlsListsWithItsRuns_data() { images_data(); }
    void reportsWhatFlsListsWithItsRuns()
    {
        QFETCH(QString, image);
        if (!QFile::exists(image))
            QSKIP("image not built here (its file system could not be made)");
        QMap<qint64, bool> offsets; // partition offset -> NTFS
        QSet<QPair<qint64, QString>> writtenNames;
        for (const ManifestRow &r : readManifest(image)) {
            offsets.insert(r.offset, r.fsType == QLatin1String("ntfs"));
            writtenNames.insert(qMakePair(r.offset, r.original.section(QLatin1Char('/'), -1)));
        }
        // A FAT short name libtsk shows where the long name's slots are still
        // there and tie to the entry: the scan shows the name as written.
        static const QRegularExpression shortName(QStringLiteral("^[^a-z]{1,8}~\\d[^a-z]*(\\.[^a-z]{1,3})?$"));

        const QList<DeletedFileMetadata> records = extract(image);
        QMap<QPair<qint64, quint64>, DeletedFileMetadata> byAddress;
        for (const DeletedFileMetadata &f : records) {
            const auto key = qMakePair(f.partitionOffset, f.mftEntryId);
            QVERIFY2(!byAddress.contains(key), qPrintable(QStringLiteral("reported twice: %1").arg(f.fullPath)));
            byAddress.insert(key, f);
            QVERIFY2(!(offsets.value(f.partitionOffset) && ntfsSystemFile(f.mftEntryId, normalised(f.fullPath))),
                     qPrintable(QStringLiteral("NTFS metadata file reported: %1").arg(f.fullPath)));
        }
        int expected = 0;
        for (auto o = offsets.cbegin(); o != offsets.cend(); ++o) {
            const qint64 offset = o.key();
            const QMap<quint64, QString> listed = flsFiles(image, offset, QStringLiteral("d"), o.value());
            const QMap<quint64, QString> allocatedNames = flsFiles(image, offset, QStringLiteral("u"), o.value());
            expected += int(listed.size());
            for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
                const auto key = qMakePair(offset, it.key());
                QVERIFY2(byAddress.contains(key), qPrintable(QStringLiteral("missing: %1 at %2").arg(it.value()).arg(offset)));
                const DeletedFileMetadata f = byAddress.value(key);
                const QString flsName = it.value().section(QLatin1Char('/'), -1);
                if (f.fileName != flsName && shortName.match(flsName).hasMatch()
                    && writtenNames.contains(qMakePair(offset, f.fileName))) {
                    QCOMPARE(normalised(f.fullPath).section(QLatin1Char('/'), 0, -2), it.value().section(QLatin1Char('/'), 0, -2));
                } else {
                    QCOMPARE(normalised(f.fullPath), it.value());
                    QCOMPARE(f.fileName, flsName);
                }
                QVERIFY(!f.fileSystemType.isEmpty());
                QVERIFY(f.blockSize > 0);
                const bool orphan = it.value().startsWith(QLatin1String("$OrphanFiles/"));
                QCOMPARE(f.foundBy, orphan ? DeletedFileMetadata::FoundBy::Orphan : DeletedFileMetadata::FoundBy::DeletedName);
                // A zero-length file has no runs whatever its entry points to.
                const QList<FileRun> runs = f.fileSize == 0 ? QList<FileRun>() : istatRuns(image, offset, it.key());
                QVERIFY2(runs.size() == f.runlist.size(), qPrintable(f.fullPath));
                for (int i = 0; i < runs.size(); ++i) {
                    QCOMPARE(f.runlist[i].startCluster, runs[i].startCluster);
                    QCOMPARE(f.runlist[i].lengthClusters, runs[i].lengthClusters);
                }
            }
            // Names left in freed index slots: fls shows them as allocated.
            for (const DeletedFileMetadata &f : records) {
                if (f.partitionOffset != offset || f.foundBy != DeletedFileMetadata::FoundBy::FreedIndexSlot)
                    continue;
                QVERIFY2(allocatedNames.contains(f.mftEntryId), qPrintable(f.fullPath));
                QVERIFY(!listed.contains(f.mftEntryId));
                ++expected;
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

    void restoresDeletedFiles_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("everyFileComesBack"); // nothing was written after the deletions
        for (const char *name : {"fat12", "fat16", "fat32", "exfat", "ntfs", "mbr", "gpt", "notable"})
            QTest::newRow(name) << kFixtures + QStringLiteral("/%1.img").arg(QLatin1String(name)) << false;
        QTest::newRow("ntfs compressed, sparse, resident, empty, recycle bin")
            << kFixtures + QStringLiteral("/ntfs_special.img") << true;
        QTest::newRow("fat32 orphans after a quick format") << kFixtures + QStringLiteral("/fat_formatted.img") << true;
    }
    void restoresDeletedFiles()
    {
        QFETCH(QString, image);
        QFETCH(bool, everyFileComesBack);
        if (!QFile::exists(image))
            QSKIP("image not built here (its file system could not be made)");
        QHash<QPair<qint64, QString>, ManifestRow> listed;
        QList<ManifestRow> deleted;
        for (const ManifestRow &r : readManifest(image)) {
            if (!r.deleted)
                continue;
            deleted << r;
            if (!r.path.isEmpty())
                listed.insert(qMakePair(r.offset, r.path), r);
        }
        const QList<DeletedFileMetadata> records = extract(image);
        QVERIFY(!records.isEmpty());

        // One job holds the files of every partition of the image.
        QTemporaryDir out;
        TSKRecoveryWorker worker;
        worker.setParameters(records, openOutputFolder(out.path()), image);
        QSignalSpy results(&worker, &TSKRecoveryWorker::fileRecovered);
        QSignalSpy finished(&worker, &TSKRecoveryWorker::recoveryFinished);
        worker.startRecovery();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(results.size(), records.size());
        QSet<QByteArray> restored;
        for (int i = 0; i < records.size(); ++i) {
            const DeletedFileMetadata &f = records[i];
            const auto r = results.at(i).first().value<RecoveryResult>();
            const auto row = listed.constFind(qMakePair(f.partitionOffset, normalised(f.fullPath)));
            if (row != listed.cend() && !row->intact) {
                // Its clusters went to another file: neither the restore
                // nor the preview hands out that file's bytes.
                QVERIFY2(!r.success, qPrintable(f.fullPath));
                QVERIFY2(worker.recoverFileToBuffer(f, image, 4096).isEmpty(), qPrintable(f.fullPath));
                continue;
            }
            if (f.fileSize == 0) {
                // An empty file is listed, but there is nothing to write.
                QVERIFY2(!r.success && r.skippedEmpty, qPrintable(f.fullPath + QStringLiteral(": ") + r.errorMessage));
                QVERIFY(r.outputPath.isEmpty() || !QFile::exists(r.outputPath));
                if (row != listed.cend())
                    restored.insert(row->sha);
                continue;
            }
            QVERIFY2(r.success, qPrintable(f.fullPath + QStringLiteral(": ") + r.errorMessage));
            QVERIFY(r.outputPath.startsWith(out.path() + QLatin1Char('/')));
            QFile file(r.outputPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QCOMPARE(quint64(bytes.size()), f.fileSize);
            if (row != listed.cend())
                QVERIFY2(sha256(bytes) == row->sha, qPrintable(f.fullPath));
            const QByteArray icat = runToolBytes(QStringLiteral("icat"), {QStringLiteral("-o"), QString::number(f.partitionOffset / 512),
                                                                          image, QString::number(f.mftEntryId)});
            QVERIFY2(bytes == icat, qPrintable(f.fullPath));
            restored.insert(sha256(bytes));
            // The preview reads the same file through its metadata entry.
            if (f.fileSize != 0 && f.fileSize < (4 << 20))
                QCOMPARE(worker.recoverFileToBuffer(f, image, 4096), bytes.left(4096));
        }
        if (everyFileComesBack) {
            for (const ManifestRow &r : deleted)
                QVERIFY2(restored.contains(r.sha), qPrintable(r.path));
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
