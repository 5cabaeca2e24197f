#include "core/ScanStateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class TestScanStateFolder : public QObject {
    Q_OBJECT
private slots:
    // Which root wins, and what happens to a candidate somebody else prepared.
    void picksPrivateFolder_data()
    {
        QTest::addColumn<bool>("runtimeSet");
        QTest::addColumn<bool>("runtimeExists");
        QTest::addColumn<QString>("shmTrap");  // "", "symlink", "foreign", "file"
        QTest::addColumn<QString>("expected"); // "runtime", "shm", "appdata"
        QTest::newRow("runtime folder") << true << true << "" << "runtime";
        QTest::newRow("no runtime variable") << false << false << "" << "shm";
        QTest::newRow("runtime variable names a missing folder") << true << false << "" << "shm";
        QTest::newRow("shm candidate is a link") << false << false << "symlink" << "appdata";
        QTest::newRow("shm candidate belongs to another user") << false << false << "foreign" << "appdata";
        QTest::newRow("shm candidate is a file") << false << false << "file" << "appdata";
    }
    void picksPrivateFolder()
    {
        QFETCH(bool, runtimeSet);
        QFETCH(bool, runtimeExists);
        QFETCH(QString, shmTrap);
        QFETCH(QString, expected);

        QTemporaryDir root;
        const QString runtime = root.filePath(QStringLiteral("run"));
        const QString shm = root.filePath(QStringLiteral("shm"));
        const QString appData = root.filePath(QStringLiteral("home/.local/share/dataRecovery"));
        if (runtimeExists)
            QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QDir().mkpath(shm));

        ScanStateRoots roots;
        roots.runtimeDir = runtimeSet ? runtime : QString();
        roots.shmDir = shm;
        roots.appDataDir = appData;
        roots.userId = quint32(::getuid());

        const QString shmCandidate = shm + QStringLiteral("/dataRecovery-%1").arg(roots.userId);
        const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        if (shmTrap == QLatin1String("symlink")) {
            QVERIFY(QFile::link(elsewhere, shmCandidate));
        } else if (shmTrap == QLatin1String("foreign")) {
            if (::getuid() != 0)
                QSKIP("needs root to hand a folder to another user");
            QVERIFY(QDir().mkdir(shmCandidate));
            QCOMPARE(::chown(QFile::encodeName(shmCandidate).constData(), 65534, 65534), 0);
        } else if (shmTrap == QLatin1String("file")) {
            QFile f(shmCandidate);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }

        const QString folder = prepareScanStateFolder(roots);
        const QString want = expected == QLatin1String("runtime") ? runtime + QStringLiteral("/dataRecovery")
                             : expected == QLatin1String("shm")   ? shmCandidate
                                                                  : appData;
        QCOMPARE(folder, want);
        for (const QString &dir : {folder, folder + QStringLiteral("/savedState")}) {
            const QFileInfo info(dir);
            QVERIFY2(info.isDir() && !info.isSymLink(), qPrintable(dir));
            // Owner, group and other bits (Qt's "user" bits repeat the caller's).
            QCOMPARE(int(info.permissions()) & 0x7077, 0x7000);
        }
        // Nothing was written through the planted link.
        QVERIFY(QDir(elsewhere).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestScanStateFolder)
#include "tst_scanstatefolder.moc"
