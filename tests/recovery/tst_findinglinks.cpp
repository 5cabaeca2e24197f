// Which deep findings are the quick scan's files: matched by disk position of
// the first byte and by length, one quick record to one finding.

#include "recovery/FindingLinks.h"

#include <QTest>

namespace {

// Builds a quick-scan record whose first run starts at firstCluster and spans four clusters,
// followed by a one-cluster run ten clusters later; a firstCluster of 0 gives no runs. Its first
// byte lies at partitionOffset + firstCluster × blockSize.
DeletedFileMetadata quick(qint64 id, qint64 partitionOffset, quint64 firstCluster, quint64 size, quint32 blockSize = 4096)
{
    DeletedFileMetadata f;
    f.id = id;
    f.partitionOffset = partitionOffset;
    f.fileSize = size;
    f.blockSize = blockSize;
    if (firstCluster > 0)
        f.runlist = {FileRun{firstCluster, 4}, FileRun{firstCluster + 10, 1}};
    return f;
}

// Builds a deep-scan finding that starts at a sector; endFound false marks a finding whose end was
// not found.
ScannedFile deep(quint64 sector, quint64 size, bool endFound = true, quint64 sectorSize = 512)
{
    ScannedFile f;
    f.sectorNumber = sector;
    f.size = size;
    f.endFound = endFound;
    f.sectorSize = sectorSize;
    return f;
}

} // namespace

using Quick = QList<DeletedFileMetadata>;
using Deep = QList<ScannedFile>;
using Ids = QList<qint64>;

class TestFindingLinks : public QObject {
    Q_OBJECT
private slots:
    void link_data()
    {
        QTest::addColumn<Quick>("quickFiles");
        QTest::addColumn<Deep>("deepFiles");
        QTest::addColumn<qint64>("deepBase");
        QTest::addColumn<Ids>("linked"); // linkedQuickId per deep finding

        const qint64 part = 1048576; // a partition at 1 MiB; cluster 10 of 4 KiB lies at disk byte part + 40960
        // 1048576 + 40960 = 1089536 bytes, which is sector 2128 in 512-byte sectors.
        const quint64 sector = (part + 40960) / 512;
        QTest::newRow("same place, same length") << Quick{quick(7, part, 10, 5000)} << Deep{deep(sector, 5000)} << qint64(0) << Ids{7};
        QTest::newRow("other length") << Quick{quick(7, part, 10, 5000)} << Deep{deep(sector, 5001)} << qint64(0) << Ids{-1};
        QTest::newRow("partial finding") << Quick{quick(7, part, 10, 5000)} << Deep{deep(sector, 5000, false)} << qint64(0) << Ids{-1};
        QTest::newRow("one sector off") << Quick{quick(7, part, 10, 5000)} << Deep{deep(sector + 1, 5000)} << qint64(0) << Ids{-1};
        // With the deep scan starting at the partition, sector 80 (40960 / 512) plus the base
        // reaches the same byte.
        QTest::newRow("partition scanned on its own") << Quick{quick(7, part, 10, 5000)} << Deep{deep(40960 / 512, 5000)} << part << Ids{7};
        // 1089536 / 4096 = 266, the same byte counted in 4096-byte sectors.
        QTest::newRow("4096-byte sectors") << Quick{quick(7, part, 10, 5000)} << Deep{deep((part + 40960) / 4096, 5000, true, 4096)} << qint64(0) << Ids{7};
        // A blockSize of 0 leaves the first byte unknown.
        QTest::newRow("cluster size unknown") << Quick{quick(7, part, 10, 5000, 0)} << Deep{deep(sector, 5000)} << qint64(0) << Ids{-1};
        QTest::newRow("no runs") << Quick{quick(7, part, 0, 5000)} << Deep{deep(part / 512, 5000)} << qint64(0) << Ids{-1};
        // 2^62 clusters of 4096 bytes overflow 64 bits, and the record links to nothing.
        QTest::newRow("cluster past any disk") << Quick{quick(7, part, quint64(1) << 62, 5000)} << Deep{deep(0, 5000)} << qint64(0) << Ids{-1};
        // A cluster reused by a later deleted file: the one whose size fits.
        QTest::newRow("two records, one place") << Quick{quick(3, part, 10, 9000), quick(4, part, 10, 5000)} << Deep{deep(sector, 5000)}
                                                << qint64(0) << Ids{4};
        QTest::newRow("a record links once") << Quick{quick(7, part, 10, 5000)} << Deep{deep(sector, 5000), deep(sector, 5000)} << qint64(0)
                                             << Ids{7, -1};
        // Record 1 starts at byte 8192 (sector 16), record 2 at 12288 (sector 24) and record 3 at
        // part + 8192; sector 3000 matches no record.
        QTest::newRow("several files") << Quick{quick(1, 0, 2, 100), quick(2, 0, 3, 700), quick(3, part, 2, 100)}
                                       << Deep{deep(24, 100), deep(16, 100), deep(3000, 100), deep((part + 8192) / 512, 100)} << qint64(0)
                                       << Ids{-1, 1, -1, 3}; // 24: record 2 starts there but is 700 bytes
    }
    void link()
    {
        QFETCH(Quick, quickFiles);
        QFETCH(Deep, deepFiles);
        QFETCH(qint64, deepBase);
        QFETCH(Ids, linked);
        for (ScannedFile &f : deepFiles)
            f.linkedQuickId = 99; // stale links are cleared
        // Writes each finding's link in place, or -1 for no link.
        FindingLinks::link(deepFiles, quickFiles, deepBase);
        Ids got;
        for (const ScannedFile &f : deepFiles)
            got << f.linkedQuickId;
        QCOMPARE(got, linked);
    }
};

QTEST_GUILESS_MAIN(TestFindingLinks)
#include "tst_findinglinks.moc"
