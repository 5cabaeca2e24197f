// Restore targets checked before anything is written: a plan table (what
// fits, what is too large for the file system, what to restore when not all
// fits), then real targets: a small tmpfs and a FAT volume, mounted here by
// the kernel or through FUSE (skipped where neither can mount).

#include "recovery/DestinationCheck.h"

#include <QDir>

#include <optional>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sizes in bytes for the plan rows and the mounted targets.
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGiB = 1024 * kMiB;

// Waits up to one minute; a missing program or a failed run gives false, which Mount uses to tell
// whether mounting worked.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A mount that is undone when the test ends.
class Mount {
public:
    // Creates the mount point, then runs the program with the mount point added as its last
    // argument; ok() tells whether that run succeeded.
    Mount(const QString &where, const QStringList &args, const QString &program = QStringLiteral("mount")) : m_where(where)
    {
        QDir().mkpath(where);
        m_ok = run(program, args + QStringList{where});
    }
    // Unmounts only what this object mounted.
    ~Mount()
    {
        if (m_ok)
            run(QStringLiteral("umount"), {m_where});
    }
    bool ok() const { return m_ok; }

private:
    QString m_where;
    bool m_ok = false;
};

} // namespace

class TestDestinationCheck : public QObject {
    Q_OBJECT
private slots:
    void plan_data()
    {
        QTest::addColumn<qint64>("available");
        QTest::addColumn<qint64>("maxFile");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QList<int>>("tooLarge");
        QTest::addColumn<QList<int>>("fitting");
        const QList<int> none;
        // maxFile -1 means no limit per file. fitting stays empty whenever everything fits.
        QTest::newRow("all fit") << 100 * kMiB << qint64(-1) << QList<qint64>{10 * kMiB, 20 * kMiB} << true << none << none;
        // With the default reserve, 30 MiB does not fit in 32 MiB free, so more than 2 MiB is held
        // back; since nothing fits, fitting is empty too.
        QTest::newRow("reserve counts") << 32 * kMiB << qint64(-1) << QList<qint64>{30 * kMiB} << false << none << none;
        // 30 MiB fits, adding 40 would go past 54 so that file is skipped, and 20 brings the total
        // to 50. This only works if the reserve is at most 4 MiB.
        QTest::newRow("what fits, in order") << 54 * kMiB << qint64(-1) << QList<qint64>{30 * kMiB, 40 * kMiB, 20 * kMiB} << false << none
                                             << QList<int>{0, 2};
        // 0xFFFFFFFF is one byte under 4 GiB, so the 5 GiB and 4 GiB files are too large, and fits
        // judges only the 1 GiB that is left.
        QTest::newRow("too large for FAT, the rest fits") << 100 * kGiB << qint64(0xFFFFFFFFLL) << QList<qint64>{5 * kGiB, kGiB, 4 * kGiB}
                                                          << true << QList<int>{0, 2} << none;
        // Free space of -1, meaning unknown, is not treated as too little.
        QTest::newRow("free space unknown") << qint64(-1) << qint64(-1) << QList<qint64>{5 * kGiB} << true << none << none;
    }

    void plan()
    {
        QFETCH(qint64, available);
        QFETCH(qint64, maxFile);
        QFETCH(QList<qint64>, sizes);
        QFETCH(bool, fits);
        QFETCH(QList<int>, tooLarge);
        QFETCH(QList<int>, fitting);
        // The target is given as a path, its free bytes and its largest file size.
        const DestinationCheck::Plan p = DestinationCheck::plan({QStringLiteral("x"), available, maxFile}, sizes);
        QCOMPARE(p.fits, fits);
        QCOMPARE(p.tooLarge, tooLarge);
        QCOMPARE(p.fitting, fitting);
    }

    void smallTmpfsRefusesALargerSelection()
    {
        QTemporaryDir dir;
        // Mounting needs privileges, and the test is skipped without them.
        Mount tmpfs(dir.filePath(QStringLiteral("small")), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=8m"), QStringLiteral("tmpfs")});
        if (!tmpfs.ok())
            QSKIP("tmpfs cannot be mounted here");
        const DestinationCheck::Target target = DestinationCheck::targetOf(dir.filePath(QStringLiteral("small")));
        QCOMPARE(target.fileSystemType, QStringLiteral("tmpfs"));
        QVERIFY(target.availableBytes > 6 * kMiB && target.availableBytes <= 8 * kMiB);
        // With a reserve of 0, the first two files (6 MiB) fit, but all three (9 MiB) do not.
        const DestinationCheck::Plan p = DestinationCheck::plan(target, {3 * kMiB, 3 * kMiB, 3 * kMiB}, 0);
        QVERIFY(!p.fits);
        QCOMPARE(p.fitting, (QList<int>{0, 1}));
    }

    void fatTargetLeavesOutFilesOver4GiB()
    {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("fat.img"));
        // A 16 MiB image; mkfs.vfat chooses the FAT type.
        QVERIFY(run(QStringLiteral("mkfs.vfat"), {QStringLiteral("-C"), image, QStringLiteral("16384")}));
        // The kernel's FAT driver where it has one, else the FUSE one.
        std::optional<Mount> fat;
        fat.emplace(dir.filePath(QStringLiteral("fat")), QStringList{QStringLiteral("-o"), QStringLiteral("loop"), image});
        if (!fat->ok())
            fat.emplace(dir.filePath(QStringLiteral("fat")), QStringList{QStringLiteral("-o"), QStringLiteral("rw+"), image}, QStringLiteral("fusefat"));
        if (!fat->ok())
            QSKIP("a FAT image cannot be mounted here (no FAT driver, no fusefat)");
        const DestinationCheck::Target target = DestinationCheck::targetOf(dir.filePath(QStringLiteral("fat")));
        // Either driver must report the type as vfat.
        QCOMPARE(target.fileSystemType, QStringLiteral("vfat"));
        QCOMPARE(target.maxFileSize, qint64(0xFFFFFFFFLL));
        // A reserve of 0, so the 1 MiB file fits on the small volume.
        const DestinationCheck::Plan p = DestinationCheck::plan(target, {5 * kGiB, kMiB}, 0);
        QCOMPARE(p.tooLarge, QList<int>{0});
        QVERIFY(p.fits);
    }
};

QTEST_GUILESS_MAIN(TestDestinationCheck)
#include "tst_destinationcheck.moc"
