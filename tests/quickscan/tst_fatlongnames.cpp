// Deleted FAT32 files in deleted folders nested up to six deep, each folder
// spanning many clusters (tests/fixtures/make_fat_longnames.sh, written with
// mtools): the quick scan stores every file once in the scan database, under
// its long name and its folder's path, including the files libtsk only finds
// as nameless orphans (their entries sit past a deleted folder's first
// cluster), and the restore reads each back byte-identical, whichever way
// the folders grew. Long-name slots whose checksum does not fit their short
// entry name nothing.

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

const QString kFixtures = QStringLiteral(DR_BINARY_DIR "/fixtures/fatlongnames");
const QString kImage = kFixtures + QStringLiteral("/fat32_longnames.img");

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

QString normalPath(QString path)
{
    static const QRegularExpression repeated(QStringLiteral("/{2,}"));
    path.replace(repeated, QStringLiteral("/"));
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

QByteArray readBack(const DeletedFileMetadata &file, QString *error)
{
    return readQuickFile(kImage, file, error);
}

} // namespace

class TestFatLongNames : public QObject {
    Q_OBJECT
    QHash<QString, Expected> m_expected;
    QHash<QString, DeletedFileMetadata> m_stored; // by path, as the scan database gives them back

private slots:
    void initTestCase()
    {
        registerScanRecordTypes();
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_fat_longnames.sh"), kFixtures});
        QVERIFY(p.waitForFinished(-1));
        if (p.exitCode() == 3)
            QSKIP("FAT images cannot be made here (needs mtools and dosfstools)");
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
        const QList<DeletedFileMetadata> stored = db.getAllDeletedFiles();
        QSet<QString> folders;
        for (auto it = m_expected.cbegin(); it != m_expected.cend(); ++it) {
            for (QString folder = it.key().section(QLatin1Char('/'), 0, -2); !folder.isEmpty(); folder = folder.section(QLatin1Char('/'), 0, -2))
                folders.insert(folder);
        }
        for (const DeletedFileMetadata &file : stored) {
            const QString path = normalPath(file.fullPath);
            if (file.isDirectory) {
                QVERIFY2(folders.contains(path), qPrintable(QStringLiteral("no such folder was deleted: ") + path));
                continue;
            }
            QVERIFY2(!m_stored.contains(path), qPrintable(path + QStringLiteral(" stored twice")));
            QVERIFY2(!addresses.contains(file.mftEntryId), qPrintable(path + QStringLiteral(": its entry was stored before")));
            QVERIFY2(m_expected.contains(path), qPrintable(QStringLiteral("not deleted here, or named or placed wrongly: ") + path));
            m_stored.insert(path, file);
            addresses.insert(file.mftEntryId);
        }
    }

    void namesFoldersAndContent_data()
    {
        QTest::addColumn<QString>("folder");
        // One file at a time into one folder, three levels below Notes.
        QTest::newRow("grown file by file") << QStringLiteral("/Notes/Beta notes/");
        QTest::newRow("grown file by file, 30 clusters") << QStringLiteral("/Notes/Alpha notes/");
        // Four folders written in turn: their clusters interleave.
        QTest::newRow("grown in turn, A") << QStringLiteral("/Notes from last year/Round A/");
        QTest::newRow("grown in turn, D") << QStringLiteral("/Notes from last year/Round D/");
        // A tree copied at once, six levels below the root: each folder's
        // later clusters lie in one run after all of its files.
        QTest::newRow("copied at once") << QStringLiteral("/Notes from last year/Copied tree/");
        QTest::newRow("copied at once, deepest") << QStringLiteral("/Notes from last year/Copied tree/level one/level two/level three/level four/");
        // Files beside the subfolders, in the parent's later clusters.
        QTest::newRow("beside subfolders") << QStringLiteral("/Notes from last year/summary");
        // A live folder whose chain jumps; a name starts in its first cluster.
        QTest::newRow("kept folders") << QStringLiteral("/Straddle/");
        QTest::newRow("mismatched checksum") << QStringLiteral("/Keep/");
        QTest::newRow("everything") << QStringLiteral("/");
    }

    void namesFoldersAndContent()
    {
        QFETCH(QString, folder);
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
            QString error;
            const QByteArray bytes = readBack(file, &error);
            QVERIFY2(error.isEmpty(), qPrintable(path + QStringLiteral(": ") + error));
            QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), it->sha);
        }
        QVERIFY2(checked > 0, qPrintable(QStringLiteral("the fixture deleted nothing in ") + folder));
    }
};

QTEST_GUILESS_MAIN(TestFatLongNames)
#include "tst_fatlongnames.moc"
