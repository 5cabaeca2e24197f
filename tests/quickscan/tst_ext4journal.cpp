// Deleted files on real ext3/ext4 images (made by tests/fixtures/
// make_ext4_journal.sh through a loop mount: written, committed, deleted,
// unmounted), found by the quick scan through the journal and read the way
// the restore reads them: every file whose blocks were not reused comes back
// byte-identical with its name, folder and time; a file whose blocks went to
// another file is refused as such; after the journal went round many times,
// what is still found is right and nothing false is reported.

#include "QuickFileBytes.h"
#include "quickscan/TSKMetadataExtractor.h"
#include "quickscan/TskAdapter.h"
#include "recovery/QuickFileReader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// Folder the fixture script writes its images and their .manifest.tsv files into; initTestCase
// passes it as the script's only argument.
const QString kFixtures = QStringLiteral(DR_BINARY_DIR "/fixtures/ext4journal");

struct Expected {
    QByteArray sha;
    quint64 size;
    QString state; // intact, reused or any
    qint64 mtime;  // seconds since the epoch, 0 when not set
};

// Reads <image>.manifest.tsv and skips its first line as a header. Each further line is split on
// tabs into path, hex SHA-256, size, state and mtime, and a line with fewer than five columns is
// dropped. A missing file yields an empty hash, which deletedFilesFromTheJournal rejects.
QHash<QString, Expected> manifest(const QString &image)
{
    QHash<QString, Expected> rows;
    QFile f(kFixtures + QLatin1Char('/') + image + QStringLiteral(".manifest.tsv"));
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    f.readLine();
    while (!f.atEnd()) {
        const QStringList c = QString::fromUtf8(f.readLine()).chopped(1).split(QLatin1Char('\t'));
        if (c.size() >= 5)
            rows.insert(c[0], {c[1].toLatin1(), c[2].toULongLong(), c[3], c[4].toLongLong()});
    }
    return rows;
}

// Folds runs of slashes and adds a leading one, so "docs//a.txt" becomes "/docs/a.txt" and matches
// the manifest's keys.
QString normalPath(QString path)
{
    static const QRegularExpression repeated(QStringLiteral("/{2,}"));
    path.replace(repeated, QStringLiteral("/"));
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

// Collects every fileFound emission into a list. Only files reported before extractFilesAsync
// returns are in it, because the list is returned right after that call.
QList<DeletedFileMetadata> scan(const QString &image)
{
    QList<DeletedFileMetadata> found;
    TSKMetadataExtractor extractor(image);
    QObject::connect(&extractor, &TSKMetadataExtractor::fileFound,
                     [&found](const DeletedFileMetadata &file) { found.append(file); });
    extractor.extractFilesAsync();
    return found;
}

// Lowercase hex, the form in which the manifest's sha column is compared.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class TestExt4Journal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_ext4_journal.sh"), kFixtures});
        // waitForFinished(-1) waits without a timeout. Exit code 3 means this host cannot build
        // the images, so the test is skipped rather than failed.
        QVERIFY(p.waitForFinished(-1));
        if (p.exitCode() == 3)
            QSKIP("ext4 images cannot be made here (needs root and loop mounts)");
        QCOMPARE(p.exitCode(), 0);
    }

    void deletedFilesFromTheJournal_data()
    {
        QTest::addColumn<QString>("image");
        QTest::newRow("ext4, nested folders, a fragmented file") << QStringLiteral("ext4_deleted.img");
        QTest::newRow("ext3, block maps") << QStringLiteral("ext3_deleted.img");
        QTest::newRow("ext4, blocks reused by a later file") << QStringLiteral("ext4_reused.img");
    }

    void deletedFilesFromTheJournal()
    {
        QFETCH(QString, image);
        const QString path = kFixtures + QLatin1Char('/') + image;
        const QHash<QString, Expected> expected = manifest(image);
        QVERIFY(!expected.isEmpty());

        QHash<QString, DeletedFileMetadata> byPath;
        for (const DeletedFileMetadata &file : scan(path)) {
            // A path the scan reports twice fails here, before the second report could replace the
            // first in byPath.
            QVERIFY2(!byPath.contains(normalPath(file.fullPath)), qPrintable(file.fullPath + QStringLiteral(" reported twice")));
            byPath.insert(normalPath(file.fullPath), file);
        }
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString &name = it.key();
            QVERIFY2(byPath.contains(name), qPrintable(name + QStringLiteral(" not found; found: ") + QStringList(byPath.keys()).join(QLatin1Char(' '))));
            const DeletedFileMetadata &file = byPath.value(name);
            QCOMPARE(file.foundBy, DeletedFileMetadata::FoundBy::Journal);
            QCOMPARE(file.fileSize, it->size);
            QCOMPARE(file.fileName, name.section(QLatin1Char('/'), -1));
            if (it->mtime != 0)
                QCOMPARE(file.modified.toSecsSinceEpoch(), it->mtime);
            QString error;
            const QByteArray bytes = readQuickFile(path, file, &error);
            // A reused file must be refused, with no bytes and a message about the other file's
            // use. Any other state, "any" included, must read back without error and match the
            // manifest's hash.
            if (it->state == QLatin1String("reused")) {
                QVERIFY(bytes.isEmpty());
                QVERIFY2(error.contains(QLatin1String("now used by another file")), qPrintable(error));
            } else {
                QVERIFY2(error.isEmpty(), qPrintable(name + QStringLiteral(": ") + error));
                QCOMPARE(sha256(bytes), it->sha);
            }
        }
    }

    void fragmentedFileNeedsItsIndexBlock()
    {
        const QString path = kFixtures + QStringLiteral("/ext4_deleted.img");
        for (const DeletedFileMetadata &file : scan(path)) {
            if (file.fileName == QLatin1String("fragmented.mov")) {
                // More pieces than the inode itself holds: the tree's index
                // block came from the journal.
                QVERIFY2(file.runlist.size() > 4, qPrintable(QString::number(file.runlist.size())));
                return;
            }
        }
        QFAIL("fragmented.mov not found");
    }

    // Walks every journal-found file in the wrapped image. A refused read is skipped. A churn file
    // must hold a round number and its own file number, and anything else must be a manifest file
    // with matching bytes.
    void wrappedJournalReportsNothingFalse()
    {
        const QString path = kFixtures + QStringLiteral("/ext4_wrapped.img");
        const QHash<QString, Expected> expected = manifest(QStringLiteral("ext4_wrapped.img"));
        // The churn files held "<round> <n>\n" each round.
        static const QRegularExpression churn(QStringLiteral("^/churn/(\\d+)$"));
        int checked = 0;
        for (const DeletedFileMetadata &file : scan(path)) {
            if (file.foundBy != DeletedFileMetadata::FoundBy::Journal)
                continue;
            QString error;
            const QByteArray bytes = readQuickFile(path, file, &error);
            if (!error.isEmpty())
                continue; // refused is honest; wrong bytes are not
            const QString name = normalPath(file.fullPath);
            const QRegularExpressionMatch m = churn.match(name);
            if (m.hasMatch()) {
                // For /churn/7 the bytes must be digits, a space, 7 and a newline, such as "12
                // 7\n"; the hex dump in the message shows what came back.
                QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ %1\\n$").arg(m.captured(1))).match(QString::fromLatin1(bytes)).hasMatch(),
                         qPrintable(name + QStringLiteral(": ") + QString::fromLatin1(bytes.toHex())));
            } else {
                // A readable journal file that is missing from the manifest is reported as false.
                QVERIFY2(expected.contains(name), qPrintable(name + QStringLiteral(" is no file that was written")));
                QCOMPARE(sha256(bytes), expected.value(name).sha);
            }
            ++checked;
        }
        // Fails a run in which every file was refused or none was found.
        QVERIFY(checked > 0);
    }
};

QTEST_GUILESS_MAIN(TestExt4Journal)
#include "tst_ext4journal.moc"
