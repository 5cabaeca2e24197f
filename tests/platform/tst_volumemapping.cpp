// The volume-to-disk mapping on a real partitioned block device: an image with
// an MBR table attached to a loop device with its partitions scanned.

#include "drives/DevicePathUtils.h"
#include "platform/RawDevice.h"
#include "LoopDevice.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>


class TestVolumeMapping : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_image;
    QString m_loop;

private slots:
    void initTestCase()
    {
        // 64 MiB is 131072 sectors of 512 bytes; the two partitions end at sector 65536, so the
        // back half stays unpartitioned.
        m_image = m_dir.filePath(QStringLiteral("mbr.img"));
        QFile f(m_image);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(64 * 1024 * 1024));
        // Mark each partition's first sector so reads can be checked.
        f.seek(2048 * 512);
        f.write("FIRST-PARTITION");
        f.seek(34816LL * 512);
        f.write("SECOND-PARTITION");
        f.close();
        if (QStandardPaths::findExecutable(QStringLiteral("sfdisk")).isEmpty())
            QSKIP("sfdisk is not installed");
        // The first partition runs from sector 2048 for 32768 sectors, ending where the second
        // starts at 34816. The second runs 30720 sectors, to 65536. The markers written above sit
        // at those two starts.
        QCOMPARE(LoopDevice::run(QStringLiteral("sfdisk"), {QStringLiteral("-q"), m_image}, nullptr,
                     "label: dos\nstart=2048, size=32768, type=c\nstart=34816, size=30720, type=7\n"),
                 0);
    }

    void plainImageMapsToItself()
    {
        // A regular file is not a partition, so it maps to itself at offset 0.
        const PhysicalDriveMapping m = DevicePathUtils::getPhysicalDriveAndOffset(m_image);
        QVERIFY(m.ok);
        QCOMPARE(m.physicalDrivePath, m_image);
        QCOMPARE(m.partitionOffset, qint64(0));
    }

    void partitionsOfALoopDevice()
    {
        LoopDevice loop(m_image, true);
        if (!loop.isAttached())
            QSKIP(qPrintable(loop.whyNot()));
        m_loop = loop.device();
        const QString p1 = loop.partition(1), p2 = loop.partition(2);
        if (p1.isEmpty() || p2.isEmpty())
            QSKIP("partition nodes of loop devices do not appear here");

        struct Row {
            QString device;
            qint64 offset;
        };
        // Offsets are the partition starts in bytes: 2048 × 512 = 1048576 and 34816 × 512 =
        // 17825792. Every device, the whole disk included, must name the loop device as its disk.
        for (const Row &row : {Row{m_loop, 0}, Row{p1, 2048LL * 512}, Row{p2, 34816LL * 512}}) {
            const PhysicalDriveMapping m = DevicePathUtils::getPhysicalDriveAndOffset(row.device);
            QVERIFY2(m.ok, qPrintable(row.device));
            QCOMPARE(m.physicalDrivePath, m_loop);
            QCOMPARE(m.partitionOffset, row.offset);
        }

        QString error;
        const auto disk = RawDevice::open(m_loop, &error);
        QVERIFY2(disk, qPrintable(error));
        QCOMPARE(disk->size(), qint64(64 * 1024 * 1024));
        QCOMPARE(disk->sectorSize(), 512);
        const auto second = RawDevice::open(p2, &error);
        QVERIFY2(second, qPrintable(error));
        // The partition reports its own 30720 sectors, 15728640 bytes, not the disk's size. Its
        // first bytes are the marker, and a read starting at its size returns 0.
        QCOMPARE(second->size(), qint64(30720) * 512);
        QByteArray head(16, '\0');
        QCOMPARE(second->readAt(0, head.data(), 16), qint64(16));
        QCOMPARE(head, QByteArray("SECOND-PARTITION"));
        QCOMPARE(second->readAt(second->size(), head.data(), 16), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestVolumeMapping)
#include "tst_volumemapping.moc"
