/*
 * Tests DriveManager's listing and classification against a fake machine built once in
 * initTestCase; every later slot reads the resulting DriveInfo list from m_drives. Table slots
 * check per-drive facts, the list order, the image-file entry, cache expiry keyed on diskseq and
 * on the write counters in stat, and the pure rules in detectDriveType, getMediaTypeString,
 * detectDriveCategory and the VolumeSignatures parsers. The cache slots rewrite fake files and put
 * them back. This matters because QTest runs slots in declaration order. The last slot drops the
 * fake root and lists the running machine with a real loop device.
 */
#include "FakeSystem.h"
#include "LoopDevice.h"

#include "drives/DriveManager.h"
#include "drives/VolumeSignatures.h"
#include "platform/BlockDevices.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Finds the first drive whose path matches and returns a pointer into the given list, or nullptr
// when none matches. The pointer is valid only while that list lives.
const DriveInfo *find(const QList<DriveInfo> &drives, const QString &path)
{
    for (const DriveInfo &d : drives) {
        if (d.path == path)
            return &d;
    }
    return nullptr;
}

} // namespace

class TestDriveManager : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_imagesFolder;
    QString m_image;
    // Filled once by initTestCase from the fake root, then read by the classification, order and
    // image slots.
    QList<DriveInfo> m_drives;

    // One machine with every kind of disk: a USB stick, an NVMe system disk,
    // an SD card, a SATA HDD and SSD, a virtio disk and a loop device.
    void buildSystem(FakeSystem &sys)
    {
        // These are real folders, so each mount point written to mountinfo exists on disk. The
        // blank in "my disk" exercises the \040 escaping.
        const QString mnt = m_dir.filePath(QStringLiteral("mnt"));
        m_imagesFolder = mnt + QStringLiteral("/images");
        QDir().mkpath(m_imagesFolder);
        QDir().mkpath(mnt + QStringLiteral("/fast"));
        QDir().mkpath(mnt + QStringLiteral("/my disk"));

        // Removable and rotating on a usb2 path: the rows expect USB, External, Removable media
        // and no SSD.
        sys.addDisk(QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0"),
                    QStringLiteral("sdb"), 31260672, 1, 1);
        sys.addPartition(QStringLiteral("sdb"), QStringLiteral("sdb1"), 1, 2048, 31258624, FakeSystem::fat32());

        sys.addDisk(QStringLiteral("pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0"), QStringLiteral("nvme0n1"),
                    1000215216, 0, 0);
        sys.addPartition(QStringLiteral("nvme0n1"), QStringLiteral("nvme0n1p1"), 1, 2048, 1048576, FakeSystem::fat32());
        sys.addPartition(QStringLiteral("nvme0n1"), QStringLiteral("nvme0n1p2"), 2, 1050624, 999164592, FakeSystem::ext4());
        sys.addMount(QStringLiteral("/dev/nvme0n1p2"), QStringLiteral("/"), QStringLiteral("ext4"));
        // The same partition is mounted at a second point, yet it must be listed only once, named
        // "/".
        sys.addMount(QStringLiteral("/dev/nvme0n1p2"), m_imagesFolder, QStringLiteral("ext4")); // a second mount of it

        sys.addDisk(QStringLiteral("pci0000:00/0000:00:14.5/mmc_host/mmc0/mmc0:aaaa"), QStringLiteral("mmcblk0"),
                    62333952, 0, 0);
        // removable is 0, yet the rows expect SD Card and External; this device/type file is the
        // only SD marker given.
        sys.setDiskFile(QStringLiteral("mmcblk0"), QStringLiteral("device/type"), "SD");
        sys.addPartition(QStringLiteral("mmcblk0"), QStringLiteral("mmcblk0p1"), 1, 32768, 62301184, FakeSystem::exfat());

        sys.addDisk(QStringLiteral("pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0"), QStringLiteral("sda"),
                    3907029168, 1, 0);
        sys.addPartition(QStringLiteral("sda"), QStringLiteral("sda1"), 1, 2048, 2097152, FakeSystem::ntfs());
        sys.addPartition(QStringLiteral("sda"), QStringLiteral("sda2"), 2, 2099200, 2097152, FakeSystem::bitlocker());
        // Neither swap nor the all-zero sda4 carries a recognised file system, and neither appears
        // in the expected list, while the whole sda does.
        sys.addPartition(QStringLiteral("sda"), QStringLiteral("sda3"), 3, 4196352, 2097152, FakeSystem::swap());
        sys.addPartition(QStringLiteral("sda"), QStringLiteral("sda4"), 4, 6293504, 2097152, QByteArray(4096, '\0'));

        sys.addDisk(QStringLiteral("pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0"), QStringLiteral("sdc"),
                    976773168, 0, 0);
        sys.addPartition(QStringLiteral("sdc"), QStringLiteral("sdc1"), 1, 2048, 976771120, FakeSystem::ext4());
        sys.addMount(QStringLiteral("/dev/sdc1"), mnt + QStringLiteral("/fast"), QStringLiteral("ext4"));

        // A virtio disk formatted whole, mounted read-only at a folder with a blank in its name.
        sys.addDisk(QStringLiteral("pci0000:00/0000:00:04.0/virtio1"), QStringLiteral("vda"), 41943040, 1, 0,
                    FakeSystem::ext4());
        // Mounted read-only, so the entry must report isReadOnly. Because the whole disk is
        // mounted, it is listed once as a volume and not again among the whole disks.
        sys.addMount(QStringLiteral("/dev/vda"), mnt + QStringLiteral("/my disk"), QStringLiteral("ext4"), true);

        // The loop device's own queue says rotating; its file lives on the NVMe disk.
        m_image = m_imagesFolder + QStringLiteral("/disk.img");
        // A QVERIFY failure here returns only from buildSystem, not from initTestCase.
        QFile image(m_image);
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(FakeSystem::fat16());
        image.close();
        // loop0's queue says rotating, yet the rows expect SSD, which comes from the NVMe disk
        // that holds m_image.
        sys.addDisk(QStringLiteral("virtual"), QStringLiteral("loop0"), 131072, 1, 0);
        sys.setDiskFile(QStringLiteral("loop0"), QStringLiteral("loop/backing_file"), m_image.toUtf8());
        sys.addPartition(QStringLiteral("loop0"), QStringLiteral("loop0p1"), 1, 2048, 129024, FakeSystem::fat16());
        // The empty loop1 and zram0 are both absent from the expected list, though they still take
        // disk numbers 1 and 8.
        sys.addDisk(QStringLiteral("virtual"), QStringLiteral("loop1"), 0, 1, 0); // nothing attached
        sys.addDisk(QStringLiteral("virtual"), QStringLiteral("zram0"), 8388608, 0, 0);
    }

private slots:
    void initTestCase()
    {
        // sys is destroyed at the end of this slot, but the files it wrote stay in m_dir for the
        // whole run.
        FakeSystem sys(m_dir.filePath(QStringLiteral("root")));
        buildSystem(sys);
        // The root is set first and the caches cleared after it, so no answer cached for the real
        // machine carries over into the fake one. The missing image path checks that an absent
        // file is left out of the list.
        platform::setSystemRoot(sys.root());
        DriveManager::clearCaches();
        DriveManager::setImageFiles({m_image, m_dir.filePath(QStringLiteral("missing.img"))});
        m_drives = DriveManager::getDrives();
    }
    void cleanupTestCase()
    {
        // Returns to the real root with no images and empty caches, so nothing of the fake machine
        // outlives the test case.
        platform::setSystemRoot({});
        DriveManager::setImageFiles({});
        DriveManager::clearCaches();
    }

    void classification_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<QString>("driveType");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<bool>("ssd");
        QTest::addColumn<int>("disk");

        // Disk numbers follow the names of sys/block: loop0 loop1 mmcblk0 nvme0n1 sda sdb sdc vda zram0.
        QTest::newRow("USB stick, unmounted FAT32") << "/dev/sdb1" << "FAT32" << "USB" << "External" << "Removable" << false << 5;
        QTest::newRow("USB stick, whole") << "/dev/sdb" << "RAW (Physical)" << "USB" << "External" << "" << false << 5;
        QTest::newRow("NVMe system volume") << "/dev/nvme0n1p2" << "ext4" << "NVMe SSD" << "Internal" << "Fixed" << true << 3;
        QTest::newRow("NVMe EFI partition") << "/dev/nvme0n1p1" << "FAT32" << "NVMe SSD" << "Internal" << "Fixed" << true << 3;
        QTest::newRow("NVMe whole") << "/dev/nvme0n1" << "RAW (Physical)" << "NVMe SSD" << "Internal" << "" << true << 3;
        QTest::newRow("SD card volume") << "/dev/mmcblk0p1" << "exFAT" << "SD Card" << "External" << "Fixed" << true << 2;
        QTest::newRow("SD card whole") << "/dev/mmcblk0" << "RAW (Physical)" << "SD Card" << "External" << "" << true << 2;
        QTest::newRow("SATA HDD NTFS") << "/dev/sda1" << "NTFS" << "HDD" << "Internal" << "Fixed" << false << 4;
        // A BitLocker volume on the rotating sda changes the drive type to BitLocker HDD, while
        // the whole sda stays HDD.
        QTest::newRow("SATA HDD BitLocker") << "/dev/sda2" << "BitLocker" << "BitLocker HDD" << "Internal" << "Fixed" << false << 4;
        QTest::newRow("SATA HDD whole") << "/dev/sda" << "RAW (Physical)" << "HDD" << "Internal" << "" << false << 4;
        QTest::newRow("SATA SSD volume") << "/dev/sdc1" << "ext4" << "SSD" << "Internal" << "Fixed" << true << 6;
        QTest::newRow("SATA SSD whole") << "/dev/sdc" << "RAW (Physical)" << "SSD" << "Internal" << "" << true << 6;
        // Rotational 1 in sysfs gives HDD, even for a virtio disk.
        QTest::newRow("virtio disk mounted whole") << "/dev/vda" << "ext4" << "HDD" << "Internal" << "Fixed" << false << 7;
        QTest::newRow("loop partition") << "/dev/loop0p1" << "FAT16" << "SSD" << "Internal" << "Fixed" << true << 0;
        QTest::newRow("loop whole") << "/dev/loop0" << "RAW (Physical)" << "SSD" << "Internal" << "" << true << 0;
    }
    void classification()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileSystem);
        QFETCH(QString, driveType);
        QFETCH(QString, category);
        QFETCH(QString, mediaType);
        QFETCH(bool, ssd);
        QFETCH(int, disk);
        const DriveInfo *d = find(m_drives, path);
        QVERIFY2(d, qPrintable(path));
        QCOMPARE(d->fileSystem, fileSystem);
        QCOMPARE(d->driveType, driveType);
        QCOMPARE(d->category, category);
        QCOMPARE(d->mediaType, mediaType);
        QCOMPARE(d->isSSD, ssd);
        QCOMPARE(d->physicalDriveNumber, disk);
        // These flags must agree with the strings: BitLocker alone counts as encrypted, and only
        // Removable media sets isRemovable.
        QCOMPARE(d->isBitLocker, fileSystem == QLatin1String("BitLocker"));
        QCOMPARE(d->isEncrypted, d->isBitLocker);
        QCOMPARE(d->isRaw, fileSystem == QLatin1String("RAW (Physical)"));
        QCOMPARE(d->isRemovable, mediaType == QLatin1String("Removable"));
    }

    void listOrderAndFacts()
    {
        QStringList paths;
        for (const DriveInfo &d : m_drives)
            paths << d.path;
        // Mounted volumes, unmounted partitions, whole disks, image files.
        const QStringList expected{QStringLiteral("/dev/nvme0n1p2"), QStringLiteral("/dev/sdc1"), QStringLiteral("/dev/vda"),
                                   QStringLiteral("/dev/loop0p1"), QStringLiteral("/dev/mmcblk0p1"),
                                   QStringLiteral("/dev/nvme0n1p1"), QStringLiteral("/dev/sda1"), QStringLiteral("/dev/sda2"),
                                   QStringLiteral("/dev/sdb1"), QStringLiteral("/dev/loop0"), QStringLiteral("/dev/mmcblk0"),
                                   QStringLiteral("/dev/nvme0n1"), QStringLiteral("/dev/sda"), QStringLiteral("/dev/sdb"),
                                   QStringLiteral("/dev/sdc"), m_image};
        // Paths are alphabetical within each group; sda3, sda4, loop1, zram0 and missing.img are
        // all absent.
        QCOMPARE(paths, expected);

        const DriveInfo *system = find(m_drives, QStringLiteral("/dev/nvme0n1p2"));
        // Two mounts of nvme0n1p2 still give one entry, named "/" and with a known free space.
        QVERIFY(system->isSystem);
        QCOMPARE(system->displayName, QStringLiteral("/"));
        QVERIFY(system->totalBytes > 0);
        QVERIFY(system->freeSpaceKnown);
        QVERIFY(!find(m_drives, QStringLiteral("/dev/sdc1"))->isSystem);

        const DriveInfo *virtio = find(m_drives, QStringLiteral("/dev/vda"));
        QVERIFY(virtio->isReadOnly);
        QCOMPARE(virtio->displayName, m_dir.filePath(QStringLiteral("mnt/my disk")));

        const DriveInfo *locked = find(m_drives, QStringLiteral("/dev/sda2"));
        // An unmounted BitLocker volume is expected to be read-only and unnamed, with zero free
        // bytes.
        QVERIFY(locked->isReadOnly);
        QVERIFY(locked->displayName.isEmpty());
        // 2097152 sectors of 512 bytes is 1073741824 bytes, taken from the size file since nothing
        // is mounted.
        QCOMPARE(locked->totalBytes, quint64(2097152) * 512);
        QCOMPARE(locked->freeBytes, quint64(0));
        // Only a mounted file system tells its free space.
        for (const char *unmounted : {"/dev/sda2", "/dev/sdb1", "/dev/sda"})
            QVERIFY2(!find(m_drives, QLatin1String(unmounted))->freeSpaceKnown, unmounted);
        QVERIFY(!find(m_drives, m_image)->freeSpaceKnown);

        const DriveInfo *whole = find(m_drives, QStringLiteral("/dev/sda"));
        // An unnamed whole disk is called by its disk number, 4 for sda. Its size is 3907029168 ×
        // 512 = 2000398934016 bytes.
        QCOMPARE(whole->displayName, QStringLiteral("Physical Disk 4"));
        QCOMPARE(whole->totalBytes, quint64(3907029168) * 512);
    }

    void imageFileTakesItsHoldingDisk()
    {
        // The image sits in the images folder, a second mount of nvme0n1p2, so it takes NVMe SSD
        // from that disk. Its size is that of the 4096-byte file, and as it is no disk its number
        // is -1.
        const DriveInfo *image = find(m_drives, m_image);
        QVERIFY(image);
        QCOMPARE(image->category, QStringLiteral("Virtual"));
        QCOMPARE(image->driveType, QStringLiteral("NVMe SSD"));
        QCOMPARE(image->fileSystem, QStringLiteral("FAT16"));
        QCOMPARE(image->displayName, QStringLiteral("disk.img"));
        QCOMPARE(image->totalBytes, quint64(4096));
        QVERIFY(image->isSSD);
        QCOMPARE(image->physicalDriveNumber, -1);
    }

    void cacheKeepsAnswerUntilAnotherMediumTakesTheName()
    {
        const QString sysDisk = m_dir.filePath(QStringLiteral(
            "root/sys/devices/pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sdc"));
        bool ssd = false;
        // The getDrives call in initTestCase has already stored sdc as an SSD.
        QVERIFY(DriveManager::cachedIsSSD(QStringLiteral("/dev/sdc"), ssd));
        QVERIFY(ssd);
        auto write = [&](const QString &file, const QByteArray &value) {
            QFile f(sysDisk + QLatin1Char('/') + file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(value);
        };
        // QVERIFY inside the lambda returns only from the lambda. With diskseq still 1, rotational
        // is not read again, so the cached SSD answer stands.
        write(QStringLiteral("queue/rotational"), "1");
        QVERIFY(DriveManager::detectSSD(QStringLiteral("/dev/sdc")));
        QCOMPARE(DriveManager::getBusType(QStringLiteral("/dev/sdc")), QStringLiteral("SATA"));

        // A new sequence number drops the cached answers, so detectSSD reads rotational 1 and
        // returns false.
        write(QStringLiteral("diskseq"), "2"); // an HDD now answers to sdc
        QVERIFY(!DriveManager::cachedIsSSD(QStringLiteral("/dev/sdc"), ssd));
        QVERIFY(!DriveManager::detectSSD(QStringLiteral("/dev/sdc")));
        // Restores sdc as an SSD with sequence 1 for the slots that follow.
        write(QStringLiteral("queue/rotational"), "0");
        write(QStringLiteral("diskseq"), "1");
    }

    // A device's first bytes are read again only after a write reached its
    // disk (or another medium took the name).
    void probedBytesFollowDiskWrites()
    {
        platform::setSystemRoot(m_dir.filePath(QStringLiteral("root")));
        const QString node = m_dir.filePath(QStringLiteral("root/dev/sda1"));
        const QString stat = m_dir.filePath(QStringLiteral(
            "root/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/stat"));
        auto write = [](const QString &path, const QByteArray &bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        };
        // In the kernel's stat line, the fifth and seventh fields count writes completed and
        // sectors written. A change in them is what marks the disk as written.
        write(stat, "10 0 80 1 5 0 40 1 0 1 2");
        QVERIFY(!DriveManager::detectRAWFileSystem(QStringLiteral("/dev/sda1"))); // NTFS, now remembered
        // Zeroing the node without touching stat leaves the remembered NTFS answer in place.
        write(node, QByteArray(4096, '\0'));
        QVERIFY(!DriveManager::detectRAWFileSystem(QStringLiteral("/dev/sda1")));
        // Writes go from 5 to 6 and sectors from 40 to 48, so the node is probed again, finds
        // zeros and reports RAW.
        write(stat, "10 0 80 1 6 0 48 1 0 1 2");
        QVERIFY(DriveManager::detectRAWFileSystem(QStringLiteral("/dev/sda1")));
        // The NTFS bytes are put back and the counters bumped again, so sda1 ends as NTFS for
        // later slots.
        write(node, FakeSystem::ntfs());
        write(stat, "10 0 80 1 7 0 56 1 0 1 2");
        QVERIFY(!DriveManager::detectRAWFileSystem(QStringLiteral("/dev/sda1")));
    }

    void unknownDeviceIsNotCached()
    {
        QString bus;
        // A name with no sysfs entry answers Unknown and false, and neither answer is stored.
        QCOMPARE(DriveManager::getBusType(QStringLiteral("/dev/nosuch")), QStringLiteral("Unknown"));
        QVERIFY(!DriveManager::cachedBusType(QStringLiteral("/dev/nosuch"), bus));
        QVERIFY(!DriveManager::detectSSD(QStringLiteral("/dev/nosuch")));
        bool ssd = false;
        QVERIFY(!DriveManager::cachedIsSSD(QStringLiteral("/dev/nosuch"), ssd));
    }

    void detectDriveType_data()
    {
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ssd");
        QTest::addColumn<bool>("bitLocker");
        QTest::addColumn<QString>("expected");
        // Paths that name no device: the bus answer is "Unknown", so the later rules decide.
        QTest::newRow("RAM disk") << "RAMDisk" << "NTFS" << "" << "/x" << true << false << "RAM";
        QTest::newRow("remote") << "Remote" << "" << "" << "/x" << false << false << "Network";
        // A label containing Network is enough, even with Fixed media.
        QTest::newRow("network label") << "Fixed" << "NTFS" << "My Network Box" << "/x" << false << false << "Network";
        // At run time this is \\server\share, a share path, which decides Network with no other
        // facts.
        QTest::newRow("share path") << "Fixed" << "" << "" << "\\\\server\\share" << false << false << "Network";
        QTest::newRow("CD-ROM") << "CDROM" << "" << "" << "/x" << false << false << "Optical";
        QTest::newRow("UDF") << "Unknown" << "udf" << "" << "/x" << false << false << "Optical";
        // BitLocker with isSSD gives BitLocker SSD. The next row shows that BitLocker wins over
        // Removable media.
        QTest::newRow("BitLocker SSD") << "Fixed" << "BitLocker" << "" << "/x" << true << true << "BitLocker SSD";
        QTest::newRow("BitLocker HDD") << "Removable" << "BitLocker" << "" << "/x" << false << true << "BitLocker HDD";
        // For Removable media, FAT32 and exFAT give USB, while other file systems such as NTFS
        // stay Removable.
        QTest::newRow("removable FAT32, bus unknown") << "Removable" << "FAT32" << "" << "/x" << false << false << "USB";
        QTest::newRow("removable exfat") << "Removable" << "exFAT" << "" << "/x" << false << false << "USB";
        QTest::newRow("removable NTFS") << "Removable" << "NTFS" << "" << "/x" << false << false << "Removable";
        QTest::newRow("fixed SSD") << "Fixed" << "ext4" << "" << "/x" << true << false << "SSD";
        QTest::newRow("fixed HDD") << "Fixed" << "ext4" << "" << "/x" << false << false << "HDD";
        QTest::newRow("ReFS, media unknown") << "" << "ReFS" << "" << "/x" << true << false << "SSD";
        // With no media type and no SSD flag, a label containing Solid still gives SSD.
        QTest::newRow("label says solid") << "" << "ext4" << "Solid Store" << "/x" << false << false << "SSD";
        QTest::newRow("nothing known") << "" << "" << "" << "/x" << false << false << "Unknown";
    }
    void detectDriveType()
    {
        QFETCH(QString, mediaType);
        QFETCH(QString, fileSystem);
        QFETCH(QString, label);
        QFETCH(QString, path);
        QFETCH(bool, ssd);
        QFETCH(bool, bitLocker);
        QFETCH(QString, expected);
        DriveInfo d;
        d.mediaType = mediaType;
        d.fileSystem = fileSystem;
        d.displayName = label;
        d.path = path;
        d.isSSD = ssd;
        d.isBitLocker = bitLocker;
        QCOMPARE(DriveManager::detectDriveType(d), expected);
    }

    void windowsDriveType_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("category");
        // Codes 0, 1 and anything past 6 fall back to Unknown for both media and category; CDROM
        // counts as External.
        QTest::newRow("0") << 0u << "Unknown" << "Unknown";
        QTest::newRow("1 no root") << 1u << "Unknown" << "Unknown";
        QTest::newRow("2") << 2u << "Removable" << "External";
        QTest::newRow("3") << 3u << "Fixed" << "Internal";
        QTest::newRow("4") << 4u << "Remote" << "Network";
        QTest::newRow("5") << 5u << "CDROM" << "External";
        QTest::newRow("6") << 6u << "RAMDisk" << "Virtual";
        QTest::newRow("7") << 7u << "Unknown" << "Unknown";
    }
    void windowsDriveType()
    {
        QFETCH(uint, type);
        QFETCH(QString, media);
        QFETCH(QString, category);
        QCOMPARE(DriveManager::getMediaTypeString(type), media);
        // A default DriveInfo leaves only the type code to decide the category.
        QCOMPARE(DriveManager::detectDriveCategory(DriveInfo(), type), category);
    }

    void signatures_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QString>("fileSystem");
        auto ext = [](int compat, int incompat) {
            QByteArray b = FakeSystem::volume("\x53\xEF", 1080);
            b[1024 + 0x5C] = char(compat);
            b[1024 + 0x60] = char(incompat);
            return b;
        };
        // BitLocker text sits at offset 3 and FAT32 text at 82. The expected BitLocker result
        // shows its signature is checked before the FAT fields.
        QByteArray bitlockerOverFat = FakeSystem::bitlocker();
        bitlockerOverFat.replace(82, 8, "FAT32   ");
        QTest::newRow("NTFS") << FakeSystem::ntfs() << "NTFS";
        QTest::newRow("exFAT") << FakeSystem::exfat() << "exFAT";
        QTest::newRow("FAT32") << FakeSystem::fat32() << "FAT32";
        QTest::newRow("FAT16") << FakeSystem::fat16() << "FAT16";
        QTest::newRow("FAT12") << FakeSystem::volume("FAT12   ", 54) << "FAT12";
        QTest::newRow("BitLocker before its FAT fields") << bitlockerOverFat << "BitLocker";
        // 0x4 at 1024 + 0x5C separates ext3 from ext2, and 0x40 at 1024 + 0x60 makes ext4.
        QTest::newRow("ext4") << ext(0x4, 0x40) << "ext4";
        QTest::newRow("ext3") << ext(0x4, 0) << "ext3";
        QTest::newRow("ext2") << ext(0, 0) << "ext2";
        QTest::newRow("xfs") << FakeSystem::volume("XFSB", 0) << "xfs";
        QTest::newRow("LUKS") << FakeSystem::volume("LUKS\xBA\xBE", 0) << "crypto_LUKS";
        QTest::newRow("swap is no file system") << FakeSystem::swap() << "";
        QTest::newRow("zeros") << QByteArray(4096, '\0') << "";
        // Six bytes are fewer than the eight-byte NTFS text at offset 3 needs, so they give no
        // file system.
        QTest::newRow("short read") << QByteArray("\xEB\x52\x90NTF") << "";
    }
    void signatures()
    {
        QFETCH(QByteArray, start);
        QFETCH(QString, fileSystem);
        QCOMPARE(VolumeSignatures::fileSystemOf(start), fileSystem);
    }

    void labels_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QString>("label");
        auto with = [](QByteArray bytes, int offset, const QByteArray &label) {
            bytes.replace(offset, label.size(), label);
            return bytes;
        };
        // FAT labels are 11 bytes, at 71 for FAT32 and 43 for FAT16, with trailing blanks dropped;
        // "NO NAME" counts as no label.
        QTest::newRow("FAT32") << with(FakeSystem::fat32(), 71, "DATA       ") << "DATA";
        QTest::newRow("FAT16") << with(FakeSystem::fat16(), 43, "CAMERA CARD") << "CAMERA CARD";
        QTest::newRow("FAT without label") << with(FakeSystem::fat32(), 71, "NO NAME    ") << "";
        // ext labels fill 16 bytes at 1024 + 0x78 and are NUL-padded when shorter. A full 16 bytes
        // with no NUL is kept whole.
        QTest::newRow("ext4") << with(FakeSystem::ext4(), 1024 + 0x78, QByteArray("home\0\0\0\0\0\0\0\0\0\0\0\0", 16)) << "home";
        QTest::newRow("ext4 full 16") << with(FakeSystem::ext4(), 1024 + 0x78, "0123456789abcdef") << "0123456789abcdef";
        // NTFS boot bytes hold no label, so an empty string is expected.
        QTest::newRow("NTFS keeps it elsewhere") << FakeSystem::ntfs() << "";
    }
    void labels()
    {
        QFETCH(QByteArray, start);
        QFETCH(QString, label);
        QCOMPARE(VolumeSignatures::labelOf(start), label);
    }

    // The running machine: its disks are listed, and a loop device attached to
    // a partitioned image appears with both partitions, while nothing is
    // opened for writing.
    void realMachineWithLoopDevice()
    {
        // With the real root and no image files, only the running machine's devices are listed.
        platform::setSystemRoot({});
        DriveManager::setImageFiles({});
        const QString image = m_dir.filePath(QStringLiteral("parted.img"));
        {
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 24 MiB is 49152 sectors of 512 bytes.
            QVERIFY(f.resize(24 * 1024 * 1024));
        }
        // Partition 1 takes sectors 2048 to 18431, which is 16384 sectors or 8 MiB. Partition 2
        // runs from 20480 to the end, 28672 sectors.
        if (LoopDevice::run(QStringLiteral("sfdisk"), {QStringLiteral("-q"), image}, nullptr,
                            "label: dos\nstart=2048, size=16384, type=6\nstart=20480, type=c\n") != 0)
            QSKIP("sfdisk is not available");
        // mkfs.fat counts 1 KiB blocks and takes its offset in 512-byte sectors. So 8192 blocks
        // fill partition 1, and 14336 blocks (28672 sectors) fill partition 2.
        if (LoopDevice::run(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-s"), QStringLiteral("1"), QStringLiteral("-n"), QStringLiteral("DATA"), QStringLiteral("--offset=2048"), image, QStringLiteral("8192")}) != 0
            || LoopDevice::run(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("--offset=20480"), image, QStringLiteral("14336")}) != 0)
            QSKIP("mkfs.fat is not available");

        LoopDevice loop(image, true);
        // Skips with LoopDevice's own reason when it could not attach.
        if (!loop.isAttached())
            QSKIP(qPrintable(loop.whyNot()));
        const QString p1 = loop.partition(1);
        const QString p2 = loop.partition(2);
        QVERIFY(!p1.isEmpty() && !p2.isEmpty());

        // Non-blocking, so the read loop below ends once the event queue is empty instead of
        // waiting.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // Watches are set before getDrives, so every open of the three nodes during the listing is
        // recorded. IN_CLOSE_WRITE also catches a node opened for writing and then closed without
        // a write.
        for (const QString &node : {loop.device(), p1, p2})
            QVERIFY(inotify_add_watch(watch, QFile::encodeName(node).constData(), IN_OPEN | IN_CLOSE_WRITE | IN_MODIFY) >= 0);

        const QList<DriveInfo> drives = DriveManager::getDrives();

        char buffer[4096];
        int opens = 0;
        bool written = false;
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char *p = buffer; p < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                opens += (event->mask & IN_OPEN) ? 1 : 0;
                written = written || (event->mask & (IN_CLOSE_WRITE | IN_MODIFY));
                // Events vary in length: each one is the fixed header plus len bytes of name.
                p += sizeof(inotify_event) + event->len;
            }
        }
        ::close(watch);
        QVERIFY(opens > 0); // the partitions were looked at
        QVERIFY(!written);

        const DriveInfo *whole = find(drives, loop.device());
        QVERIFY(whole);
        QCOMPARE(whole->fileSystem, QStringLiteral("RAW (Physical)"));
        QCOMPARE(whole->totalBytes, quint64(24 * 1024 * 1024));
        const DriveInfo *first = find(drives, p1);
        QVERIFY(first);
        QCOMPARE(first->fileSystem, QStringLiteral("FAT16"));
        QCOMPARE(first->displayName, QStringLiteral("DATA"));
        QCOMPARE(first->totalBytes, quint64(16384) * 512);
        const DriveInfo *second = find(drives, p2);
        QVERIFY(second);
        QCOMPARE(second->fileSystem, QStringLiteral("FAT32"));
        // Both partitions must carry the disk number of the loop device itself.
        QCOMPARE(second->physicalDriveNumber, whole->physicalDriveNumber);

        // Every real disk with a size is there, as itself or as a mounted volume.
        for (const platform::BlockDevice &device : platform::blockDevices()) {
            if (device.isPartition || device.sizeBytes == 0 || device.name.startsWith(QLatin1String("zram"))
                || device.name.startsWith(QLatin1String("ram")) || device.name.startsWith(QLatin1String("sr")))
                continue;
            QVERIFY2(find(drives, device.node), qPrintable(device.node));
        }
        // Printed so the real machine's list can be read in the test log; nothing is checked here.
        for (const DriveInfo &d : drives)
            qInfo().noquote() << d.path << d.fileSystem << d.driveType << d.category << d.displayName;
    }
};

QTEST_GUILESS_MAIN(TestDriveManager)
#include "tst_drivemanager.moc"
