/*
 * Tests RestoreLayout's folder naming and README, the keys that identify quick-scan and carved
 * files, how the quick list is thinned against carved files, and whether a restore target shares
 * storage with the scanned source. The storage checks first run against fake sysfs trees that
 * buildSysfs writes from a short description. Where root and the tools allow, they then run
 * against real loop devices, FUSE-served NTFS images and device-mapper stacks, and skip when the
 * host cannot make them. Each real-device test builds its stack from the bottom up and tears it
 * down in reverse through destructors, so a failed check still unmounts and detaches.
 */
#include "platform/Platform.h"
#include "recovery/RestoreLayout.h"
#include "LoopDevice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Only the name and size are set; every other field keeps its default, and the keys expected in
// keysAndLists are written against those defaults.
DeletedFileMetadata quick(const QString &name, quint64 size)
{
    DeletedFileMetadata f;
    f.fileName = name;
    f.fileSize = size;
    return f;
}

// Size and extension are fixed at 4096 and jpg, so deep("JPG_004", 2048) gives the key
// "JPG_004|2048|4096|jpg": description, sector, size, extension.
ScannedFile deep(const QString &description, quint64 sector)
{
    ScannedFile f;
    f.description = description;
    f.sectorNumber = sector;
    f.size = 4096;
    f.extension = QStringLiteral("jpg");
    return f;
}

// A folder laid out like sysfs's block devices, from a description such as
// "sda; sda1@sda; dm-0>sda1; loop0=IMG; IMG-on=sda2":
//   x         a device x
//   x@d       x is a partition of disk d
//   x>a,b     x is built on a and b (its "slaves")
//   loopN=F   loop device N with backing file F (IMG or OTHER, files in `files`)
//   F-on=x    the file F lies on device x
void buildSysfs(const QString &root, const QString &tree, const QMap<QString, QString> &files)
{
    // A partition's folder is nested inside its disk's folder, so the path is recorded here
    // instead of being rebuilt from the name.
    QMap<QString, QString> dirs; // device -> its folder
    // The first use of a name creates its folder under devices/virtual/block and a class/block
    // link to it, so a device named only as a slave or as a "-on=" target still exists; later
    // calls return the stored path.
    auto dirOf = [&](const QString &name) {
        if (!dirs.contains(name)) {
            dirs[name] = root + QStringLiteral("/devices/virtual/block/") + name;
            QDir().mkpath(dirs[name]);
            QDir().mkpath(root + QStringLiteral("/class/block"));
            QFile::link(dirs[name], root + QStringLiteral("/class/block/") + name);
        }
        return dirs[name];
    };
    // A failing QVERIFY here returns only from the lambda; the test is marked failed but
    // buildSysfs goes on.
    auto touch = [](const QString &path, const QByteArray &text) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Items are split on ';' and trimmed, and the empty item after a trailing "; " is skipped. The
    // order of the tests matters: "-on=" also contains '=', so it must be matched before the loop
    // form.
    for (const QString &raw : tree.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString item = raw.trimmed();
        if (item.contains(QLatin1String("-on="))) {
            // The device number of the file system holding F becomes a dev/block/MAJOR:MINOR link
            // to x, so a lookup by that file's st_dev lands on x.
            struct stat st {};
            QVERIFY(::stat(QFile::encodeName(files.value(item.section(QLatin1String("-on="), 0, 0))).constData(), &st) == 0);
            QDir().mkpath(root + QStringLiteral("/dev/block"));
            QFile::link(dirOf(item.section(QLatin1String("-on="), 1)),
                        QStringLiteral("%1/dev/block/%2:%3").arg(root).arg(major(st.st_dev)).arg(minor(st.st_dev)));
        } else if (item.contains(QLatin1Char('@'))) {
            // For "sda1@sda" the partition folder goes inside the disk's folder and holds a
            // partition file, as in sysfs.
            const QString part = item.section(QLatin1Char('@'), 0, 0), disk = item.section(QLatin1Char('@'), 1);
            const QString dir = dirOf(disk) + QLatin1Char('/') + part;
            QDir().mkpath(dir);
            dirs[part] = dir;
            QFile::link(dir, root + QStringLiteral("/class/block/") + part);
            touch(dir + QStringLiteral("/partition"), "1\n");
        } else if (item.contains(QLatin1Char('>'))) {
            // For "md0>sdb,sdc" the upper device gets one slaves link per lower device; lower
            // devices not named before are created on the way.
            const QString dir = dirOf(item.section(QLatin1Char('>'), 0, 0));
            QDir().mkpath(dir + QStringLiteral("/slaves"));
            for (const QString &lower : item.section(QLatin1Char('>'), 1).split(QLatin1Char(',')))
                QFile::link(dirOf(lower), dir + QStringLiteral("/slaves/") + lower);
        } else if (item.contains(QLatin1Char('='))) {
            // For "loop0=IMG" backing_file holds the path mapped to IMG in files, followed by a
            // newline; a name missing from files gives an empty path.
            const QString dir = dirOf(item.section(QLatin1Char('='), 0, 0));
            QDir().mkpath(dir + QStringLiteral("/loop"));
            touch(dir + QStringLiteral("/loop/backing_file"), QFile::encodeName(files.value(item.section(QLatin1Char('='), 1))) + "\n");
        } else {
            // A bare name only creates the device.
            dirOf(item);
        }
    }
}

} // namespace

class TestRestoreLayout : public QObject {
    Q_OBJECT
private slots:
    // The timestamp 2026-03-04 05:06:07 becomes the name DataRecovery_2026-03-04_05-06-07; the
    // trailing slash on the target leaves no doubled separator.
    void foldersAndReadme()
    {
        QTemporaryDir dir;
        const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
        auto folders = RestoreLayout::foldersFor(dir.path() + QStringLiteral("/target/"), now);
        QCOMPARE(folders.recoveryFolder, dir.path() + QStringLiteral("/target/DataRecovery_2026-03-04_05-06-07"));
        QCOMPARE(folders.quickScanFolder, folders.recoveryFolder + QStringLiteral("/Quick-Scan-Files"));
        QCOMPARE(folders.deepScanFolder, folders.recoveryFolder + QStringLiteral("/Deep-Scan-Files"));
        // The folders must exist before the README can be written into the job folder.
        QVERIFY(RestoreLayout::createFolders(folders));
        QVERIFY(RestoreLayout::writeReadme(folders, now));

        QFile readme(folders.recoveryFolder + QStringLiteral("/README.txt"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        // The file equals readmeText exactly, so the checks on text below also hold for what was
        // written.
        QCOMPARE(text, RestoreLayout::readmeText(now));
        QVERIFY(text.startsWith(QLatin1String("Data Recovery Results - 2026-03-04 05:06:07\n\n")));
        QVERIFY(text.endsWith(QLatin1String("- Files are automatically organized by type for easier management\n")));
        const QStringList lines = text.split(QLatin1Char('\n'));
        // The 18 lines after this heading are the folder tree whose alignment is checked.
        const int tree = int(lines.indexOf(QStringLiteral("Folder Structure:")));
        QVERIFY(tree > 0);
        // The tree's descriptions line up: each hyphen is the 27th character.
        for (int i = tree + 1; i <= tree + 18; ++i)
            QVERIFY2(lines.at(i).indexOf(QLatin1String(" - ")) == 25, qPrintable(lines.at(i)));
        // A chosen folder reached through a link is the user's choice.
        QVERIFY(QFile::link(dir.path() + QStringLiteral("/target"), dir.path() + QStringLiteral("/shortcut")));
        // The link points at target, which already holds the first job folder, so the name taken
        // through the link gets " (1)". The path keeps its link form rather than being resolved.
        auto throughLink = RestoreLayout::foldersFor(dir.path() + QStringLiteral("/shortcut"), now);
        QVERIFY(RestoreLayout::createFolders(throughLink));
        QCOMPARE(throughLink.recoveryFolder, dir.path() + QStringLiteral("/shortcut/DataRecovery_2026-03-04_05-06-07 (1)"));
        QVERIFY(QFileInfo(throughLink.deepScanFolder).isDir());
        // A folder under /proc cannot be created, so both calls report failure instead of throwing
        // or writing elsewhere.
        auto unwritable = RestoreLayout::foldersFor(QStringLiteral("/proc/none"), now);
        QVERIFY(!RestoreLayout::createFolders(unwritable));
        QVERIFY(!RestoreLayout::writeReadme(unwritable, now));
    }

    // Keys join the fields with '|' and do not expand '%' sequences, so a name holding "%2" stays
    // literal.
    void keysAndLists()
    {
        DeletedFileMetadata a = quick(QStringLiteral("a.jpg"), 2048);
        QCOMPARE(RestoreLayout::quickFileKey(a), QStringLiteral("a.jpg|2048|0|"));
        // A UTC modification time fills the last field in ISO form with a trailing Z.
        a.modified = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QCOMPARE(RestoreLayout::quickFileKey(a), QStringLiteral("a.jpg|2048|0|2020-01-02T03:04:05Z"));
        QCOMPARE(RestoreLayout::deepFileKey(deep(QStringLiteral("JPG_004"), 2048)), QStringLiteral("JPG_004|2048|4096|jpg"));
        // A "%2" in a name is part of the name: "x%2" and "x5" of five bytes
        // are two files, not one taken twice.
        QCOMPARE(RestoreLayout::quickFileKey(quick(QStringLiteral("x%2"), 5)), QStringLiteral("x%2|5|0|"));
        QVERIFY(RestoreLayout::quickFileKey(quick(QStringLiteral("x%2"), 5)) != RestoreLayout::quickFileKey(quick(QStringLiteral("x5"), 5)));
        QCOMPARE(RestoreLayout::deepFileKey(deep(QStringLiteral("a%3b"), 7)), QStringLiteral("a%3b|7|4096|jpg"));

        // JPG_001 appears both as a quick name and as a carved description, and finalQuickList
        // drops it. Both b.png records, of sizes 2 and 3, stay, which gives 2. distinctNameCount
        // counts JPG_001, b.png and JPG_002, which gives 3.
        const QList<DeletedFileMetadata> q{quick("JPG_001", 1), quick("b.png", 2), quick("b.png", 3)};
        const QList<ScannedFile> d{deep("JPG_001", 8), deep("JPG_002", 16)};
        const auto final = RestoreLayout::finalQuickList(q, d);
        QCOMPARE(final.size(), 2);
        QCOMPARE(final.first().fileName, QStringLiteral("b.png"));
        QCOMPARE(RestoreLayout::distinctNameCount(q, d), 3);
    }

    // Drive letters compare without regard to case, and the conflict is reported as the source's
    // letter "C:". A source that is neither a letter nor a device, such as an empty path or an
    // ordinary file, gives no conflict.
    void sameDriveByName_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("conflict");
        QTest::newRow("letter on same drive") << "C:/" << "c:/Users/me/out" << "C:";
        QTest::newRow("letter on other drive") << "C:/" << "D:/out" << "";
        QTest::newRow("no source") << "" << "/tmp" << "";
        QTest::newRow("image file source") << QString::fromUtf8(DR_BINARY_DIR "/CMakeCache.txt") << "/tmp" << "";
    }
    void sameDriveByName()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, conflict);
        QCOMPARE(RestoreLayout::sameDriveConflict(source, target), conflict);
    }

    // Stacked devices, read from a sysfs-like tree: a target is refused when
    // writing to it can change what the scan reads.
    void sharesStorage_data()
    {
        // Each row builds its own tree; refused says whether sharesStorage must report shared
        // storage.
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("source"); // a device, or IMG: the image file
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("refused");
        // A disk with two partitions; the trailing "; " lets rows append more items.
        const QString disk = QStringLiteral("sda; sda1@sda; sda2@sda; ");
        QTest::newRow("the scanned partition") << disk << "sda1" << "sda1" << true;
        QTest::newRow("a partition of the scanned disk") << disk << "sda" << "sda2" << true;
        QTest::newRow("another partition") << disk << "sda1" << "sda2" << false;
        QTest::newRow("the disk of a scanned partition") << disk << "sda1" << "sda" << true;
        QTest::newRow("dm on the scanned partition") << disk + "dm-0>sda1" << "sda1" << "dm-0" << true;
        QTest::newRow("dm on a partition of the scanned disk") << disk + "dm-0>sda2" << "sda" << "dm-0" << true;
        QTest::newRow("dm on another partition") << disk + "dm-0>sda2" << "sda1" << "dm-0" << false;
        QTest::newRow("dm on dm on the scanned partition") << disk + "dm-0>sda1; dm-1>dm-0" << "sda1" << "dm-1" << true;
        QTest::newRow("dm on dm on another partition") << disk + "dm-0>sda2; dm-1>dm-0" << "sda1" << "dm-1" << false;
        QTest::newRow("scanned dm, target on it") << disk + "dm-0>sda1" << "dm-0" << "dm-0" << true;
        QTest::newRow("scanned dm, target beside it") << disk + "dm-0>sda1" << "dm-0" << "sda2" << false;
        // md0 is built on sdb and sdc, so writing to it reaches the scanned sdc.
        QTest::newRow("md over two disks, one scanned") << "sdb; sdc; md0>sdb,sdc" << "sdc" << "md0" << true;
        QTest::newRow("md over partitions of the scanned disk") << "sdb; sdb1@sdb; sdc; sdc1@sdc; md0>sdb1,sdc1" << "sdc" << "md0" << true;
        QTest::newRow("md over other disks") << "sdb; sdc; sdd; md0>sdb,sdc" << "sdd" << "md0" << false;
        QTest::newRow("dm on md on the scanned disk") << "sdb; sdc; md0>sdb,sdc; dm-3>md0" << "sdb" << "dm-3" << true;
        // An IMG source is replaced by the loop devices backed by the image file before the check.
        QTest::newRow("image attached, target on its loop device") << "loop0=IMG" << "IMG" << "loop0" << true;
        QTest::newRow("image attached, target on a partition of it") << "loop0=IMG; loop0p1@loop0" << "IMG" << "loop0p1" << true;
        QTest::newRow("image attached, dm on its loop device") << "loop0=IMG; dm-0>loop0" << "IMG" << "dm-0" << true;
        QTest::newRow("another image attached") << "loop0=OTHER" << "IMG" << "loop0" << false;
        QTest::newRow("image not attached") << "sda; sda1@sda" << "IMG" << "sda1" << false;
        // OTHER lies on sda1, so writes to loop1 end up on the scanned partition.
        QTest::newRow("target in an image on the scanned partition") << disk + "loop1=OTHER; OTHER-on=sda1" << "sda1" << "loop1" << true;
        QTest::newRow("target in an image on another partition") << disk + "loop1=OTHER; OTHER-on=sda2" << "sda1" << "loop1" << false;
    }
    void sharesStorage()
    {
        QFETCH(QString, tree);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, refused);
        // Both image files are created empty because the "-on=" items stat them and backing_file
        // records their paths.
        QTemporaryDir dir;
        QMap<QString, QString> files{{QStringLiteral("IMG"), dir.filePath(QStringLiteral("scanned.img"))},
                                     {QStringLiteral("OTHER"), dir.filePath(QStringLiteral("other.img"))}};
        for (const QString &file : files) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString root = dir.filePath(QStringLiteral("sys"));
        buildSysfs(root, tree, files);
        // The fake root is passed so the loop lookup reads backing_file from the tree built above.
        const QStringList sources = source == QLatin1String("IMG") ? platform::loopDevicesBackedBy(files.value(source), root) : QStringList{source};
        // The same root makes sharesStorage walk the fake slaves, partitions and dev/block links.
        QCOMPARE(RestoreLayout::sharesStorage(sources, target, root), refused);
    }

    // A disk image with two partitions on a loop device, the first one
    // mounted: a target inside it is refused for that partition, for the
    // whole disk and for the image file that backs the loop device, and
    // allowed when the other partition or an unattached image is the source.
    void sameDriveOnBlockDevices()
    {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("disk.img"));
        QFile f(image);
        // 48 << 20 is 48 MiB. The partitions start at sectors 2048 and 43008 (2048 + 40960) and
        // end at sector 94208, which is 46 MiB, so both fit.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(48 << 20));
        f.close();
        QCOMPARE(LoopDevice::run(QStringLiteral("sfdisk"), {QStringLiteral("-q"), image}, nullptr,
                                 "label: dos\nstart=2048, size=40960, type=c\nstart=43008, size=51200, type=c\n"),
                 0);
        // Attaching the image needs privileges and a loop driver; without them the test is skipped
        // with the reason given.
        LoopDevice loop(image);
        if (!loop.isAttached())
            QSKIP(qPrintable(loop.whyNot()));
        const QString p1 = loop.partition(1), p2 = loop.partition(2);
        if (p1.isEmpty() || p2.isEmpty())
            QSKIP("partition nodes of loop devices do not appear here");
        const QString mountPoint = dir.filePath(QStringLiteral("mnt"));
        QDir().mkpath(mountPoint);
        QCOMPARE(LoopDevice::run(QStringLiteral("mkfs.ext2"), {QStringLiteral("-q"), p1}), 0);
        if (LoopDevice::run(QStringLiteral("mount"), {p1, mountPoint}) != 0)
            QSKIP("cannot mount a file system here");
        const QString target = mountPoint + QStringLiteral("/restore/here");
        // All results are gathered before the unmount and compared after it, because a failing
        // QCOMPARE returns at once and would leave the mount behind.
        const QString onPartition = RestoreLayout::sameDriveConflict(p1, target);
        const QString onDisk = RestoreLayout::sameDriveConflict(loop.device(), target);
        const QString otherPartition = RestoreLayout::sameDriveConflict(p2, target);
        const QString imageSource = RestoreLayout::sameDriveConflict(image, target);
        const QString copy = dir.filePath(QStringLiteral("copy.img"));
        // The copy holds the same bytes but backs no loop device, so it must not conflict; the
        // check follows the device, not the content.
        QVERIFY(QFile::copy(image, copy));
        const QString unattached = RestoreLayout::sameDriveConflict(copy, target);
        LoopDevice::run(QStringLiteral("umount"), {mountPoint});
        QCOMPARE(onPartition, p1);
        QCOMPARE(onDisk, loop.device());
        QCOMPARE(otherPartition, QString());
        QCOMPARE(imageSource, image);
        QCOMPARE(unattached, QString());
    }

    // Targets on NTFS file systems that ntfs-3g serves through FUSE from an
    // image file, without a loop device: the scanned image itself (also when
    // named through a link), and an image that lies on the scanned
    // partition. A copy of the image, or another partition, is not refused.
    void sameDriveOnFuseMounts()
    {
        // ntfs-3g mounts need root and the FUSE device; the test is skipped otherwise.
        if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/dev/fuse")))
            QSKIP("FUSE mounts need root and /dev/fuse");
        QTemporaryDir dir;
        // loop is declared before mounts, so it is destroyed after it: the mounts on its partition
        // are gone before it detaches.
        std::unique_ptr<LoopDevice> loop; // detached after the mounts on it are gone
        struct Mounts {
            QStringList points;
            ~Mounts()
            {
                // Newest mounts come off first, because the inner image lies on the outer file
                // system. A lazy unmount is the fallback when a plain one fails.
                for (auto it = points.crbegin(); it != points.crend(); ++it) {
                    if (LoopDevice::run(QStringLiteral("umount"), {*it}) != 0)
                        LoopDevice::run(QStringLiteral("umount"), {QStringLiteral("-l"), *it});
                }
            }
        } mounts;
        // An NTFS image at `image`, served by ntfs-3g at `point`.
        auto serve = [&mounts](const QString &image, const QString &point) {
            QFile f(image);
            if (!f.open(QIODevice::WriteOnly) || !f.resize(8 << 20))
                return false;
            f.close();
            QDir().mkpath(point);
            if (LoopDevice::run(QStringLiteral("mkntfs"), {QStringLiteral("-F"), QStringLiteral("-Q"), QStringLiteral("-q"), image}) != 0
                || LoopDevice::run(QStringLiteral("ntfs-3g"), {image, point}) != 0)
                return false;
            mounts.points << point;
            return true;
        };

        const QString image = dir.filePath(QStringLiteral("scanned.img"));
        if (!serve(image, dir.filePath(QStringLiteral("mnt"))))
            QSKIP("ntfs-3g cannot mount an image here");
        const QString target = dir.filePath(QStringLiteral("mnt/restore/here"));
        const QString alias = dir.filePath(QStringLiteral("alias.img"));
        QVERIFY(QFile::link(image, alias));
        const QString copy = dir.filePath(QStringLiteral("copy.img"));
        QVERIFY(QFile::copy(image, copy));
        // The conflict is reported as the source as given, so the alias comes back as the link's
        // path, not the image it names.
        QCOMPARE(RestoreLayout::sameDriveConflict(image, target), image);
        QCOMPARE(RestoreLayout::sameDriveConflict(alias, target), alias);
        QCOMPARE(RestoreLayout::sameDriveConflict(copy, target), QString());

        // An image file on the scanned partition, served by FUSE.
        const QString disk = dir.filePath(QStringLiteral("disk.img"));
        QFile f(disk);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(48 << 20));
        f.close();
        // The same two-partition layout as the block-device test, with type 83 partitions.
        QCOMPARE(LoopDevice::run(QStringLiteral("sfdisk"), {QStringLiteral("-q"), disk}, nullptr,
                                 "label: dos\nstart=2048, size=40960, type=83\nstart=43008, size=51200, type=83\n"),
                 0);
        loop = std::make_unique<LoopDevice>(disk);
        if (!loop->isAttached())
            QSKIP(qPrintable(loop->whyNot()));
        const QString p1 = loop->partition(1), p2 = loop->partition(2);
        if (p1.isEmpty() || p2.isEmpty())
            QSKIP("partition nodes of loop devices do not appear here");
        const QString outer = dir.filePath(QStringLiteral("outer"));
        QDir().mkpath(outer);
        QCOMPARE(LoopDevice::run(QStringLiteral("mkfs.ext2"), {QStringLiteral("-q"), p1}), 0);
        if (LoopDevice::run(QStringLiteral("mount"), {p1, outer}) != 0)
            QSKIP("cannot mount a file system here");
        // outer is recorded before serve records inner, so the destructor unmounts inner first.
        mounts.points << outer;
        QVERIFY(serve(outer + QStringLiteral("/inner.img"), dir.filePath(QStringLiteral("inner"))));
        const QString innerTarget = dir.filePath(QStringLiteral("inner/restore"));
        // inner.img lies on p1, so writing under the FUSE mount reaches p1 and the loop disk but
        // not p2.
        QCOMPARE(RestoreLayout::sameDriveConflict(p1, innerTarget), p1);
        QCOMPARE(RestoreLayout::sameDriveConflict(loop->device(), innerTarget), loop->device());
        QCOMPARE(RestoreLayout::sameDriveConflict(p2, innerTarget), QString());
    }

    // The same through real device-mapper devices: a linear mapping on the
    // first partition and a second mapping on top of that one, the upper
    // one mounted.
    void sameDriveThroughDeviceMapper()
    {
        // Device-mapper needs root and a working dmsetup.
        if (::geteuid() != 0 || LoopDevice::run(QStringLiteral("dmsetup"), {QStringLiteral("version")}) != 0)
            QSKIP("device-mapper is not usable here");
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("disk.img"));
        QFile f(image);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(48 << 20));
        f.close();
        QCOMPARE(LoopDevice::run(QStringLiteral("sfdisk"), {QStringLiteral("-q"), image}, nullptr,
                                 "label: dos\nstart=2048, size=40960, type=83\nstart=43008, size=51200, type=83\n"),
                 0);
        LoopDevice loop(image);
        if (!loop.isAttached())
            QSKIP(qPrintable(loop.whyNot()));
        const QString p1 = loop.partition(1), p2 = loop.partition(2);
        if (p1.isEmpty() || p2.isEmpty())
            QSKIP("partition nodes of loop devices do not appear here");
        // The process id keeps mapping names apart between concurrent runs.
        const QString lower = QStringLiteral("drtest-lower-%1").arg(::getpid());
        const QString upper = QStringLiteral("drtest-upper-%1").arg(::getpid());
        // Removal runs in reverse, upper before lower, because upper is stacked on lower; --retry
        // covers a mapping still briefly held open.
        struct Mappings {
            QStringList names;
            ~Mappings()
            {
                for (auto it = names.crbegin(); it != names.crend(); ++it)
                    LoopDevice::run(QStringLiteral("dmsetup"), {QStringLiteral("remove"), QStringLiteral("--retry"), *it});
            }
        } mappings;
        // The table maps sectors 0 to 40960 of the new device straight onto p1 from offset 0,
        // which covers the whole first partition.
        if (LoopDevice::run(QStringLiteral("dmsetup"), {QStringLiteral("create"), lower, QStringLiteral("--table"),
                                                        QStringLiteral("0 40960 linear %1 0").arg(p1)})
            != 0)
            QSKIP("cannot create a device-mapper device here");
        mappings.names << lower;
        // The upper mapping takes the lower one as its only device, which makes a two-level stack
        // over p1.
        QCOMPARE(LoopDevice::run(QStringLiteral("dmsetup"), {QStringLiteral("create"), upper, QStringLiteral("--table"),
                                                             QStringLiteral("0 40960 linear /dev/mapper/%1 0").arg(lower)}),
                 0);
        mappings.names << upper;
        const QString top = QStringLiteral("/dev/mapper/") + upper;
        // The node under /dev/mapper can appear late; this waits up to 40 × 50 ms = 2 s before
        // mkfs needs it.
        for (int i = 0; i < 40 && !QFile::exists(top); ++i)
            QTest::qWait(50);
        QCOMPARE(LoopDevice::run(QStringLiteral("mkfs.ext2"), {QStringLiteral("-q"), top}), 0);
        const QString mountPoint = dir.filePath(QStringLiteral("mnt"));
        QDir().mkpath(mountPoint);
        if (LoopDevice::run(QStringLiteral("mount"), {top, mountPoint}) != 0)
            QSKIP("cannot mount a file system here");
        const QString target = mountPoint + QStringLiteral("/restore");
        // As in the loop test, the results are collected before the unmount so a failed comparison
        // cannot leave it mounted.
        const QString onPartition = RestoreLayout::sameDriveConflict(p1, target);
        const QString onDisk = RestoreLayout::sameDriveConflict(loop.device(), target);
        const QString onImage = RestoreLayout::sameDriveConflict(image, target);
        // The lower mapping as source conflicts too, since the mounted upper mapping writes
        // through it.
        const QString onLower = RestoreLayout::sameDriveConflict(QStringLiteral("/dev/mapper/") + lower, target);
        const QString otherPartition = RestoreLayout::sameDriveConflict(p2, target);
        LoopDevice::run(QStringLiteral("umount"), {mountPoint});
        QCOMPARE(onPartition, p1);
        QCOMPARE(onDisk, loop.device());
        QCOMPARE(onImage, image);
        QCOMPARE(onLower, QStringLiteral("/dev/mapper/") + lower);
        QCOMPARE(otherPartition, QString());
    }
};

// No GUI is needed, so the test runs with a core application.
QTEST_GUILESS_MAIN(TestRestoreLayout)
#include "tst_restorelayout.moc"
