// Deleted FAT32 files in deleted folders nested three deep, each folder
// spanning many clusters (tests/fixtures/make_fat_longnames.sh, written with
// mtools): the quick scan lists every file once, under its long name and its
// folder's path, including the files libtsk only finds as nameless orphans
// (their entries sit past a deleted folder's first cluster), and the restore
// reads each back byte-identical. Long-name slots whose checksum does not fit
// their short entry name nothing.

#include "quickscan/TSKMetadataExtractor.h"
#include "quickscan/TskAdapter.h"
#include "recovery/QuickFileReader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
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
    tsk::ImagePtr img = tsk::openImage(kImage);
    tsk::FileSystemPtr fs = img ? tsk::openFileSystem(img.get(), file.partitionOffset) : nullptr;
    if (!fs) {
        *error = QStringLiteral("cannot open the file system");
        return {};
    }
    std::atomic<bool> stop{false};
    QuickFileReader reader(fs.get(), file, stop);
    if (!reader.open()) {
        *error = reader.error();
        return {};
    }
    QByteArray out;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = reader.read(buffer.data(), buffer.size());
        if (n < 0) {
            *error = reader.error();
            return {};
        }
        if (n == 0)
            return out;
        out.append(buffer.constData(), n);
    }
}

} // namespace

class TestFatLongNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_fat_longnames.sh"), kFixtures});
        QVERIFY(p.waitForFinished(-1));
        if (p.exitCode() == 3)
            QSKIP("FAT images cannot be made here (needs mtools and dosfstools)");
        QCOMPARE(p.exitCode(), 0);
    }

    void namesFoldersAndContent()
    {
        const QHash<QString, Expected> expected = manifest();
        QVERIFY(!expected.isEmpty());

        QList<DeletedFileMetadata> found;
        TSKMetadataExtractor extractor(kImage);
        connect(&extractor, &TSKMetadataExtractor::fileFound, this,
                [&found](const DeletedFileMetadata &file) { found.append(file); });
        extractor.extractFilesAsync();

        QHash<QString, DeletedFileMetadata> byPath;
        QSet<quint64> addresses;
        for (const DeletedFileMetadata &file : std::as_const(found)) {
            const QString path = normalPath(file.fullPath);
            QVERIFY2(!byPath.contains(path), qPrintable(path + QStringLiteral(" reported twice")));
            QVERIFY2(!addresses.contains(file.mftEntryId), qPrintable(path + QStringLiteral(": its entry was reported before")));
            QVERIFY2(expected.contains(path), qPrintable(QStringLiteral("not deleted here, or named or placed wrongly: ") + path));
            byPath.insert(path, file);
            addresses.insert(file.mftEntryId);
        }
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString &path = it.key();
            QVERIFY2(byPath.contains(path), qPrintable(path + QStringLiteral(" not found")));
            const DeletedFileMetadata &file = byPath.value(path);
            QCOMPARE(file.fileName, path.section(QLatin1Char('/'), -1));
            QCOMPARE(file.fileSize, it->size);
            QString error;
            const QByteArray bytes = readBack(file, &error);
            QVERIFY2(error.isEmpty(), qPrintable(path + QStringLiteral(": ") + error));
            QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), it->sha);
        }
    }
};

QTEST_GUILESS_MAIN(TestFatLongNames)
#include "tst_fatlongnames.moc"
