// Deleted exFAT folders, nested three deep and each spanning many clusters
// (tests/fixtures/make_exfat_folders.py, written without a mount): the quick
// scan stores every file of them once in the scan database, under its full
// name and its folder's path, including the files libtsk only finds as
// orphans (their entries lie past a deleted folder's first cluster), marks
// the folders deleted, and the restore reads each back byte-identical.
// Folders grown by FAT chains (freed, their recorded size cut) and folders
// in one run (NoFatChain) are both there; a live file that took a freed
// folder cluster and holds copies of folder entries is never read as one
// (its copies would come back twice or in the wrong folder).

#include "QuickFileBytes.h"
#include "database/DatabaseManager.h"
#include "quickscan/QuickScanWorker.h"
#include "quickscan/TskAdapter.h"
#include "recovery/QuickFileReader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kFixtures = QStringLiteral(DR_BINARY_DIR "/fixtures/exfatfolders");
const QString kImage = kFixtures + QStringLiteral("/exfat_folders.img");

struct Expected {
    QByteArray sha;
    quint64 size;
};

QHash<QString, Expected> manifest()
{
    QHash<QString, Expected> rows;
    QFile f(kImage + QStringLiteral(".manifest.tsv"));
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    f.readLine();
    while (!f.atEnd()) {
        const QStringList c = QString::fromUtf8(f.readLine()).chopped(1).split(QLatin1Char('\t'));
        if (c.size() >= 3)
            rows.insert(c[0], {c[1].toLatin1(), c[2].toULongLong()});
    }
    return rows;
}

// File entry addresses of the files whose entries were overwritten: libtsk
// may still list them among its orphans, without a name.
QSet<quint64> lostAddresses()
{
    QSet<quint64> addresses;
    QFile f(kImage + QStringLiteral(".lost.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return addresses;
    while (!f.atEnd())
        addresses.insert(QString::fromUtf8(f.readLine()).section(QLatin1Char('\t'), 1).trimmed().toULongLong());
    return addresses;
}

QString normalPath(QString path)
{
    static const QRegularExpression repeated(QStringLiteral("/{2,}"));
    path.replace(repeated, QStringLiteral("/"));
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

QByteArray readBack(const DeletedFileMetadata &file, QString *error)
{
    return readQuickFile(kImage, file, error);
}

} // namespace

class TestExfatFolders : public QObject {
    Q_OBJECT
    QHash<QString, Expected> m_expected;
    QHash<QString, DeletedFileMetadata> m_stored; // by path, as the scan database gives them back
    QSet<QString> m_deletedFolders;               // the folder rows: folders stored as deleted

private slots:
    void initTestCase()
    {
        registerScanRecordTypes();
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("python3"), {QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_exfat_folders.py"), kFixtures});
        QVERIFY(p.waitForFinished(-1));
        if (p.exitCode() == 3)
            QSKIP("exFAT images cannot be made here (needs exfatprogs)");
        QCOMPARE(p.exitCode(), 0);
        m_expected = manifest();
        QVERIFY(!m_expected.isEmpty());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        DatabaseManager db;
        QVERIFY(db.openDatabase(dir.path()));
        QuickScanWorker worker;
        worker.setDatabaseManager(&db);
        worker.setDrivePath(kImage);
        worker.startQuickScan();

        QSet<quint64> addresses;
        const QSet<quint64> lost = lostAddresses();
        QVERIFY(!lost.isEmpty());
        for (const DeletedFileMetadata &file : db.getAllDeletedFiles()) {
            const QString path = normalPath(file.fullPath);
            if (file.isDirectory) {
                QVERIFY2(!m_deletedFolders.contains(path), qPrintable(path + QStringLiteral(" stored twice")));
                m_deletedFolders.insert(path);
                continue;
            }
            if (path.startsWith(QLatin1String("/$OrphanFiles/"))) {
                QVERIFY2(lost.contains(file.mftEntryId), qPrintable(path + QStringLiteral(" lost its folder")));
                continue;
            }
            QVERIFY2(!m_stored.contains(path), qPrintable(path + QStringLiteral(" stored twice")));
            QVERIFY2(!addresses.contains(file.mftEntryId), qPrintable(path + QStringLiteral(": its entry was stored before")));
            QVERIFY2(m_expected.contains(path), qPrintable(QStringLiteral("not deleted here, or named or placed wrongly: ") + path));
            m_stored.insert(path, file);
            addresses.insert(file.mftEntryId);
        }
    }

    void foldersNamesAndContent_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("deletedFolders");
        // Grown a cluster at a time, chain freed and size cut; holds a
        // nested tree, and a live file took one of its clusters.
        QTest::newRow("chained") << QStringLiteral("/Chained/") << QStringList{QStringLiteral("/Chained")};
        QTest::newRow("nested in a chained folder, three deep")
            << QStringLiteral("/Chained/Nested level one/")
            << QStringList{QStringLiteral("/Chained/Nested level one"), QStringLiteral("/Chained/Nested level one/level two"),
                           QStringLiteral("/Chained/Nested level one/level two/level three, the deepest folder here")};
        // In one run; the inner folder's size cut to its first cluster.
        QTest::newRow("contiguous") << QStringLiteral("/Contiguous letters archive/")
                                    << QStringList{QStringLiteral("/Contiguous letters archive")};
        QTest::newRow("contiguous, size cut") << QStringLiteral("/Contiguous letters archive/Inner run/")
                                              << QStringList{QStringLiteral("/Contiguous letters archive/Inner run")};
        // Two folders written in turn: their clusters interleave.
        QTest::newRow("in turn, A") << QStringLiteral("/Turn A/") << QStringList{QStringLiteral("/Turn A")};
        QTest::newRow("in turn, B") << QStringLiteral("/Turn B/") << QStringList{QStringLiteral("/Turn B")};
        // Made early, filled after the two above.
        QTest::newRow("filled later") << QStringLiteral("/Filled later/") << QStringList{QStringLiteral("/Filled later")};
        // A deleted file in a folder that stays.
        QTest::newRow("live folder") << QStringLiteral("/Keep/") << QStringList{};
    }

    void foldersNamesAndContent()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, deletedFolders);
        for (const QString &deleted : std::as_const(deletedFolders))
            QVERIFY2(m_deletedFolders.contains(deleted), qPrintable(deleted + QStringLiteral(" not marked deleted")));
        QVERIFY2(!m_deletedFolders.contains(normalPath(folder)) || !deletedFolders.isEmpty(),
                 qPrintable(folder + QStringLiteral(" stays, but is stored as deleted")));
        int checked = 0;
        for (auto it = m_expected.cbegin(); it != m_expected.cend(); ++it) {
            const QString &path = it.key();
            if (!path.startsWith(folder))
                continue;
            ++checked;
            QVERIFY2(m_stored.contains(path), qPrintable(path + QStringLiteral(" not found")));
            const DeletedFileMetadata &file = m_stored.value(path);
            QCOMPARE(file.fileName, path.section(QLatin1Char('/'), -1));
            QCOMPARE(file.fileSize, it->size);
            if (it->sha == "-")
                continue; // a live file took its data
            QString error;
            const QByteArray bytes = readBack(file, &error);
            QVERIFY2(error.isEmpty(), qPrintable(path + QStringLiteral(": ") + error));
            QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), it->sha);
        }
        QVERIFY2(checked > 0, qPrintable(QStringLiteral("the fixture deleted nothing in ") + folder));
    }

};

QTEST_GUILESS_MAIN(TestExfatFolders)
#include "tst_exfatfolders.moc"
