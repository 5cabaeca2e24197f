#include "recovery/RestoreLayout.h"
#include "LoopDevice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

DeletedFileMetadata quick(const QString &name, quint64 size)
{
    DeletedFileMetadata f;
    f.fileName = name;
    f.fileSize = size;
    return f;
}

ScannedFile deep(const QString &description, quint64 sector)
{
    ScannedFile f;
    f.description = description;
    f.sectorNumber = sector;
    f.size = 4096;
    f.extension = QStringLiteral("jpg");
    return f;
}

} // namespace

class TestRestoreLayout : public QObject {
    Q_OBJECT
private slots:
    void foldersAndReadme()
    {
        QTemporaryDir dir;
        const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
        auto folders = RestoreLayout::foldersFor(dir.path() + QStringLiteral("/target/"), now);
        QCOMPARE(folders.recoveryFolder, dir.path() + QStringLiteral("/target/DataRecovery_2026-03-04_05-06-07"));
        QCOMPARE(folders.quickScanFolder, folders.recoveryFolder + QStringLiteral("/Quick-Scan-Files"));
        QCOMPARE(folders.deepScanFolder, folders.recoveryFolder + QStringLiteral("/Deep-Scan-Files"));
        QVERIFY(RestoreLayout::createFolders(folders));
        QVERIFY(RestoreLayout::writeReadme(folders.recoveryFolder, now));

        QFile readme(folders.recoveryFolder + QStringLiteral("/README.txt"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        QCOMPARE(text, RestoreLayout::readmeText(now));
        QVERIFY(text.startsWith(QLatin1String("Data Recovery Results - 2026-03-04 05:06:07\n\n")));
        QVERIFY(text.endsWith(QLatin1String("- Files are automatically organized by type for easier management\n")));
        const QStringList lines = text.split(QLatin1Char('\n'));
        const int tree = int(lines.indexOf(QStringLiteral("Folder Structure:")));
        QVERIFY(tree > 0);
        // The tree's descriptions line up: each hyphen is the 27th character.
        for (int i = tree + 1; i <= tree + 18; ++i)
            QVERIFY2(lines.at(i).indexOf(QLatin1String(" - ")) == 25, qPrintable(lines.at(i)));
        auto unwritable = RestoreLayout::foldersFor(QStringLiteral("/proc/none"), now);
        QVERIFY(!RestoreLayout::createFolders(unwritable));
        QVERIFY(!RestoreLayout::writeReadme(QStringLiteral("/proc/none"), now));
    }

    void keysAndLists()
    {
        DeletedFileMetadata a = quick(QStringLiteral("a.jpg"), 2048);
        QCOMPARE(RestoreLayout::quickFileKey(a), QStringLiteral("a.jpg|2048|0|"));
        a.modified = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QCOMPARE(RestoreLayout::quickFileKey(a), QStringLiteral("a.jpg|2048|0|2020-01-02T03:04:05Z"));
        QCOMPARE(RestoreLayout::deepFileKey(deep(QStringLiteral("JPG_004"), 2048)), QStringLiteral("JPG_004|2048|4096|jpg"));
        // A "%2" in a name is part of the name: "x%2" and "x5" of five bytes
        // are two files, not one taken twice.
        QCOMPARE(RestoreLayout::quickFileKey(quick(QStringLiteral("x%2"), 5)), QStringLiteral("x%2|5|0|"));
        QVERIFY(RestoreLayout::quickFileKey(quick(QStringLiteral("x%2"), 5)) != RestoreLayout::quickFileKey(quick(QStringLiteral("x5"), 5)));
        QCOMPARE(RestoreLayout::deepFileKey(deep(QStringLiteral("a%3b"), 7)), QStringLiteral("a%3b|7|4096|jpg"));

        const QList<DeletedFileMetadata> q{quick("JPG_001", 1), quick("b.png", 2), quick("b.png", 3)};
        const QList<ScannedFile> d{deep("JPG_001", 8), deep("JPG_002", 16)};
        const auto final = RestoreLayout::finalQuickList(q, d);
        QCOMPARE(final.size(), 2);
        QCOMPARE(final.first().fileName, QStringLiteral("b.png"));
        QCOMPARE(RestoreLayout::distinctNameCount(q, d), 3);
    }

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

    // A disk image with two partitions on a loop device, the first one
    // mounted: a target inside it is refused for that partition and for the
    // whole disk, and allowed when the other partition or the image file is
    // the source.
    void sameDriveOnBlockDevices()
    {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("disk.img"));
        QFile f(image);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(48 << 20));
        f.close();
        QCOMPARE(LoopDevice::run(QStringLiteral("sfdisk"), {QStringLiteral("-q"), image}, nullptr,
                                 "label: dos\nstart=2048, size=40960, type=c\nstart=43008, size=51200, type=c\n"),
                 0);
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
        const QString onPartition = RestoreLayout::sameDriveConflict(p1, target);
        const QString onDisk = RestoreLayout::sameDriveConflict(loop.device(), target);
        const QString otherPartition = RestoreLayout::sameDriveConflict(p2, target);
        const QString imageSource = RestoreLayout::sameDriveConflict(image, target);
        LoopDevice::run(QStringLiteral("umount"), {mountPoint});
        QCOMPARE(onPartition, p1);
        QCOMPARE(onDisk, loop.device());
        QCOMPARE(otherPartition, QString());
        QCOMPARE(imageSource, QString());
    }
};

QTEST_GUILESS_MAIN(TestRestoreLayout)
#include "tst_restorelayout.moc"
