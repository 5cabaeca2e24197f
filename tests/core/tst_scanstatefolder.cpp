// The private folder that holds a running instance's scan database: which
// root it goes to, what somebody else prepared there beforehand, two
// instances side by side, the folders of instances that died, and no silent
// step onto a disk.

#include "core/ScanStateFolder.h"
#include "platform/InstanceFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owner, group and other bits of a folder that must be private.
int privateBits(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList entries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestScanStateFolder : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_root;
    QString m_runtime, m_shm, m_elsewhere;

    ScanStateRoots roots(bool runtimeSet, bool shmInMemory = true) const
    {
        ScanStateRoots r;
        r.runtimeDir = runtimeSet ? m_runtime : QString();
        r.shmDir = m_shm;
        r.userId = quint32(::geteuid());
        r.ramBacked = [shmInMemory](const QString &) { return shmInMemory; };
        return r;
    }
    QString sharedPrefix() const { return m_shm + QStringLiteral("/dataRecovery-%1-").arg(::geteuid()); }

private slots:
    void init()
    {
        QVERIFY(m_root.isValid());
        for (const QString &name : entries(m_root.path())) {
            const QString path = m_root.filePath(name);
            if (QFileInfo(path).isSymLink() || !QFileInfo(path).isDir())
                QFile::remove(path);
            else
                QDir(path).removeRecursively();
        }
        m_runtime = m_root.filePath(QStringLiteral("run"));
        m_shm = m_root.filePath(QStringLiteral("shm"));
        m_elsewhere = m_root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(m_runtime));
        QVERIFY(QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(m_shm));
        QVERIFY(::chmod(QFile::encodeName(m_shm).constData(), 01777) == 0);
        QVERIFY(QDir().mkpath(m_elsewhere));
    }

    // Which root wins, and what happens to a name somebody else prepared.
    void picksPrivateFolder_data()
    {
        QTest::addColumn<bool>("runtimeSet");
        QTest::addColumn<QString>("trap");     // what is planted before the start
        QTest::addColumn<QString>("expected"); // "runtime", "shm"
        QTest::newRow("runtime folder") << true << "" << "runtime";
        QTest::newRow("no runtime variable (pkexec)") << false << "" << "shm";
        QTest::newRow("runtime variable names a missing folder") << true << "runtime missing" << "shm";
        QTest::newRow("runtime candidate open to others") << true << "runtime open" << "shm";
        QTest::newRow("runtime candidate is a link") << true << "runtime link" << "shm";
        QTest::newRow("runtime candidate belongs to another user") << true << "runtime foreign" << "shm";
        QTest::newRow("old shm name is a link") << false << "shm link" << "shm";
        QTest::newRow("old shm name belongs to another user") << false << "shm foreign" << "shm";
        QTest::newRow("a planted folder of the pattern") << false << "shm pattern" << "shm";
    }
    void picksPrivateFolder()
    {
        QFETCH(bool, runtimeSet);
        QFETCH(QString, trap);
        QFETCH(QString, expected);

        const QString runtimeCandidate = m_runtime + QStringLiteral("/dataRecovery");
        const QString oldShmName = m_shm + QStringLiteral("/dataRecovery-%1").arg(::geteuid());
        const QString planted = sharedPrefix() + QStringLiteral("window-AAAAAA");
        const bool foreign = trap.endsWith(QLatin1String("foreign")) || trap == QLatin1String("shm pattern");
        if (foreign && ::geteuid() != 0)
            QSKIP("needs root to hand a folder to another user");
        if (trap == QLatin1String("runtime missing"))
            QVERIFY(QDir(m_runtime).removeRecursively());
        else if (trap == QLatin1String("runtime open"))
            QVERIFY(QDir().mkdir(runtimeCandidate) && ::chmod(QFile::encodeName(runtimeCandidate).constData(), 0777) == 0);
        else if (trap == QLatin1String("runtime link"))
            QVERIFY(QFile::link(m_elsewhere, runtimeCandidate));
        else if (trap == QLatin1String("shm link"))
            QVERIFY(QFile::link(m_elsewhere, oldShmName));
        for (const QString &path : {runtimeCandidate, oldShmName, planted}) {
            const bool plant = (path == runtimeCandidate && trap == QLatin1String("runtime foreign"))
                || (path == oldShmName && trap == QLatin1String("shm foreign")) || (path == planted && trap == QLatin1String("shm pattern"));
            if (plant) {
                QVERIFY(QDir().mkdir(path));
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
                QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
            }
        }

        QString error;
        std::unique_ptr<ScanStateFolder> state = ScanStateFolder::create(roots(runtimeSet), ScanStateFolder::Kind::Window, &error);
        QVERIFY2(state, qPrintable(error));
        const QString folder = state->path();
        const QString parent = expected == QLatin1String("runtime") ? runtimeCandidate : m_shm;
        QCOMPARE(QFileInfo(folder).absolutePath(), parent);
        const QString name = QFileInfo(folder).fileName();
        QVERIFY2(expected == QLatin1String("runtime") ? name.startsWith(QLatin1String("window-"))
                                                      : (m_shm + QLatin1Char('/') + name).startsWith(sharedPrefix() + QStringLiteral("window-")),
                 qPrintable(folder));
        QVERIFY(folder != planted);
        for (const QString &dir : {folder, folder + QStringLiteral("/savedState")}) {
            QVERIFY2(QFileInfo(dir).isDir() && !QFileInfo(dir).isSymLink(), qPrintable(dir));
            QCOMPARE(QFileInfo(dir).ownerId(), uint(::geteuid()));
            QCOMPARE(privateBits(dir), 0700);
        }
        // Nothing was written through a planted link, and what others
        // planted is left as it was.
        QVERIFY(QDir(m_elsewhere).isEmpty());
        if (trap == QLatin1String("shm pattern"))
            QVERIFY(QFileInfo(planted).isDir());

        state.reset();
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Two instances side by side get folders of their own; neither start
    // takes the other's folder for a dead one's; a folder whose instance
    // died (no lock held) is removed at the next start, with what is in it,
    // without following links inside it.
    void instancesAndStaleFolders()
    {
        const QString runtimeCandidate = m_runtime + QStringLiteral("/dataRecovery");
        QString error;
        auto window = ScanStateFolder::create(roots(true), ScanStateFolder::Kind::Window, &error);
        QVERIFY2(window, qPrintable(error));
        // A dead instance's folder: nobody holds its lock.
        const QString dead = runtimeCandidate + QStringLiteral("/cli-dead01");
        QVERIFY(QDir().mkpath(dead + QStringLiteral("/savedState")));
        QFile db(dead + QStringLiteral("/savedState/savedScan.ovra"));
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.write("findings of another run");
        db.close();
        QFile keep(m_elsewhere + QStringLiteral("/keep.txt"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        QVERIFY(QFile::link(m_elsewhere, dead + QStringLiteral("/link")));
        // Not a folder of an instance: left alone.
        QVERIFY(QDir().mkpath(runtimeCandidate + QStringLiteral("/other")));

        auto cli = ScanStateFolder::create(roots(true), ScanStateFolder::Kind::Cli, &error);
        QVERIFY2(cli, qPrintable(error));
        QVERIFY(cli->path() != window->path());
        QVERIFY(QFileInfo(window->path() + QStringLiteral("/savedState")).isDir());
        QVERIFY(!QFileInfo::exists(dead));
        QVERIFY(QFileInfo::exists(m_elsewhere + QStringLiteral("/keep.txt")));
        QVERIFY(QFileInfo(runtimeCandidate + QStringLiteral("/other")).isDir());

        const QString windowPath = window->path();
        window.reset();
        QVERIFY(!QFileInfo::exists(windowPath));
        QVERIFY(QFileInfo(cli->path()).isDir());
    }

    // No RAM-backed folder: nothing is made anywhere, and the caller hears
    // why; a disk folder is used only when named.
    void noFolderInMemory()
    {
        QString error;
        auto state = ScanStateFolder::create(roots(false, false), ScanStateFolder::Kind::Cli, &error);
        QVERIFY(!state);
        QVERIFY2(error.contains(QLatin1String("XDG_RUNTIME_DIR")) && error.contains(m_shm), qPrintable(error));
        QCOMPARE(entries(m_shm), QStringList());

        const QString disk = m_root.filePath(QStringLiteral("disk/state"));
        state = ScanStateFolder::createOnDisk(disk, quint32(::geteuid()), ScanStateFolder::Kind::Cli, &error);
        QVERIFY2(state, qPrintable(error));
        QCOMPARE(QFileInfo(state->path()).absolutePath(), disk);
        QCOMPARE(privateBits(state->path()), 0700);
    }
};

QTEST_GUILESS_MAIN(TestScanStateFolder)
#include "tst_scanstatefolder.moc"
