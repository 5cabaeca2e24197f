// The deep scan engine on real files: sample files laid at sector boundaries
// into random bytes, a quick-formatted FAT32 image, plain random bytes, and
// fake devices that fail or count their reads.

#include "database/DatabaseManager.h"
#include "core/ReadFailures.h"
#include "deepscan/Carver.h"
#include "deepscan/DeepScanTask.h"
#include "deepscan/DeepScanner.h"
#include "deepscan/FileTypeTable.h"
#include "recovery/RecoveryWorker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <random>

namespace {

const QString kSamples = QStringLiteral(DR_BINARY_DIR "/fixtures/samples");

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    std::mt19937 rng(seed);
    auto *words = reinterpret_cast<quint32 *>(data.data());
    for (qint64 i = 0; i < size / 4; ++i)
        words[i] = rng();
    return data;
}

// The smallest picture the carver takes: SOI, a frame header, a scan header,
// entropy-coded filler and EOI, exactly `length` bytes long.
QByteArray tinyJpeg(int length = 1024)
{
    QByteArray jpeg = QByteArray::fromHex("FFD8FFC0000B080001000101011100FFDA000801010000003F00");
    jpeg.append(QByteArray(length - jpeg.size() - 2, '\x55'));
    jpeg.append(QByteArray::fromHex("FFD9"));
    return jpeg;
}

// `count` tiny pictures back to back from the device's first byte.
QByteArray densePictures(int count)
{
    const QByteArray one = tinyJpeg();
    QByteArray data;
    data.reserve(qsizetype(count) * one.size());
    for (int i = 0; i < count; ++i)
        data.append(one);
    return data;
}

struct Placed {
    quint64 sector;
    QString name;
    quint64 size;
    QByteArray sha;
};

QList<Placed> readManifest(const QString &path)
{
    QList<Placed> placed;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return placed;
    f.readLine();
    while (!f.atEnd()) {
        const QList<QByteArray> cols = f.readLine().trimmed().split('\t');
        if (cols.size() == 4)
            placed.append({cols[0].toULongLong(), QString::fromUtf8(cols[1]), cols[2].toULongLong(), cols[3]});
    }
    return placed;
}

// A device in memory that counts its reads and fails those that touch a
// chosen byte range.
class FakeDevice : public RawDevice {
public:
    FakeDevice(QByteArray data, qint64 failFrom = -1, qint64 failTo = -1, bool slow = false, int msPerRead = 0)
        : m_data(std::move(data)), m_failFrom(failFrom), m_failTo(failTo), m_slow(slow), m_msPerRead(msPerRead)
    {
    }
    qint64 readAt(qint64 offset, char *buffer, qint64 length, QString *error) const override
    {
        reads.fetch_add(1);
        if (m_msPerRead > 0)
            QThread::msleep(m_msPerRead);
        bytes.fetch_add(qMax<qint64>(0, qMin(length, m_data.size() - offset)));
        if (length == 512 * 1024) {
            blockReads.fetch_add(1);
            if (m_slow)
                QThread::msleep(5); // keeps the pool busy long enough to pause and stop it
        }
        if (m_failFrom >= 0 && offset < m_failTo && offset + length > m_failFrom) {
            if (error)
                *error = QStringLiteral("Input/output error");
            return -1;
        }
        if (offset >= m_data.size())
            return 0;
        const qint64 n = qMin(length, m_data.size() - offset);
        memcpy(buffer, m_data.constData() + offset, size_t(n));
        return n;
    }
    qint64 size() const override { return m_data.size(); }
    int sectorSize() const override { return 512; }
    QString path() const override { return QStringLiteral("fake"); }

    static inline std::atomic<qint64> reads{0};
    static inline std::atomic<qint64> bytes{0}; // bytes handed out
    static inline std::atomic<qint64> blockReads{0}; // whole blocks of the SSD setting

private:
    QByteArray m_data;
    qint64 m_failFrom, m_failTo;
    bool m_slow;
    int m_msPerRead;
};

// An 8 TiB device of zeros whose reads can be held: while `hold` is set,
// every read waits inside the device.
class BlockingDevice : public RawDevice {
public:
    qint64 readAt(qint64, char *buffer, qint64 length, QString *) const override
    {
        if (hold.load()) {
            waiting.fetch_add(1);
            while (hold.load())
                QThread::msleep(1);
            waiting.fetch_sub(1);
        }
        memset(buffer, 0, size_t(length));
        passed.fetch_add(1);
        return length;
    }
    qint64 size() const override { return qint64(8) << 40; }
    int sectorSize() const override { return 512; }
    QString path() const override { return QStringLiteral("blocking"); }

    static void reset()
    {
        hold.store(false);
        waiting.store(0);
        passed.store(0);
        opens.store(0);
    }
    static inline std::atomic<bool> hold{false};
    static inline std::atomic<int> waiting{0};
    static inline std::atomic<qint64> passed{0};
    static inline std::atomic<qint64> opens{0};
};

// A device of zeros of any size, with a few pictures planted at chosen
// offsets, whose reads fail when they touch [failFrom, failTo).
class FailingDevice : public RawDevice {
public:
    FailingDevice(qint64 size, qint64 failFrom, qint64 failTo, QMap<qint64, QByteArray> plants)
        : m_size(size), m_failFrom(failFrom), m_failTo(failTo), m_plants(std::move(plants))
    {
    }
    qint64 readAt(qint64 offset, char *buffer, qint64 length, QString *error) const override
    {
        if (offset >= m_size)
            return 0;
        length = qMin(length, m_size - offset);
        if (offset < m_failTo && offset + length > m_failFrom) {
            if (length >= 512 * 1024)
                failedBlockReads.fetch_add(1);
            if (error)
                *error = QStringLiteral("Input/output error");
            return -1;
        }
        memset(buffer, 0, size_t(length));
        for (auto it = m_plants.cbegin(); it != m_plants.cend(); ++it) {
            const qint64 from = qMax(offset, it.key());
            const qint64 to = qMin(offset + length, it.key() + it.value().size());
            if (from < to)
                memcpy(buffer + (from - offset), it.value().constData() + (from - it.key()), size_t(to - from));
        }
        return length;
    }
    qint64 size() const override { return m_size; }
    int sectorSize() const override { return 512; }
    QString path() const override { return QStringLiteral("failing"); }

    static inline std::atomic<qint64> failedBlockReads{0};

private:
    qint64 m_size, m_failFrom, m_failTo;
    QMap<qint64, QByteArray> m_plants;
};

// Restores `f` from `image` into memory, as the restore does.
QByteArray restoredBytes(const ScannedFile &f, const QString &image)
{
    return RecoveryWorker::carveDeepScanFileToBuffer(f, image);
}

QByteArray jpegOf(int size, char fill)
{
    // Tables, a frame header, a scan header, entropy data without FF, EOI.
    QByteArray j = QByteArray::fromHex("FFD8FFDB004300") + QByteArray(64, '\x01') + QByteArray::fromHex("FFC0000B080010001001011100")
        + QByteArray::fromHex("FFDA000801010000003F00");
    j += QByteArray(size - j.size() - 2, fill);
    return j + QByteArray::fromHex("FFD9");
}

struct ScanRun {
    QList<ScannedFile> files;
    int completed = 0;
};

// Scans `path` (or the fake device made by `opener`) and waits for the end.
ScanRun scan(const QString &path, const QString &driveType, DeepScanner::DeviceOpener opener = {}, bool offByDefaultTypes = false)
{
    QTemporaryDir dbDir;
    DatabaseManager db;
    db.openDatabase(dbDir.path());
    DeepScanner scanner;
    scanner.setDatabaseManager(&db);
    scanner.setDriveType(driveType);
    scanner.setOffByDefaultTypes(offByDefaultTypes);
    if (opener)
        scanner.setDeviceOpener(opener);
    QSignalSpy completed(&scanner, &DeepScanner::scanCompleted);
    scanner.startScanWithDrivePath(path);
    if (completed.isEmpty())
        completed.wait(600000);
    QTest::qWait(20); // let a stray second completion show up
    ScanRun run;
    run.completed = int(completed.size());
    run.files = db.getAllScannedFiles();
    return run;
}

bool runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestDeepScanner : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        registerScanRecordTypes();
        if (!QFile::exists(kSamples + QStringLiteral("/.complete")))
            QSKIP("sample files are missing; run through ctest, which makes them");
    }

    void blockSizes_data()
    {
        QTest::addColumn<qint64>("rangeBytes");
        QTest::addColumn<QString>("driveType");
        QTest::addColumn<qint64>("blockSize");
        const qint64 GiB = qint64(1) << 30;
        QTest::newRow("1000 sectors, SSD") << qint64(512000) << "SSD" << qint64(524288);
        QTest::newRow("small, HDD") << qint64(512000) << "HDD" << qint64(2097152);
        QTest::newRow("32 GiB, other") << 32 * GiB << "USB" << qint64(1048576);
        QTest::newRow("200 GiB, HDD") << 200 * GiB << "HDD" << qint64(8388608);
        QTest::newRow("1 TiB, SSD") << 1024 * GiB << "SSD" << qint64(8388608);
        QTest::newRow("4 TiB, HDD") << 4096 * GiB << "HDD" << qint64(33554432);
        QTest::newRow("4 TiB, lower-case hdd") << 4096 * GiB << "hdd" << qint64(16777216);
    }
    void blockSizes()
    {
        QFETCH(qint64, rangeBytes);
        QFETCH(QString, driveType);
        QFETCH(qint64, blockSize);
        QCOMPARE(DeepScanTask::chooseBlockSize(rangeBytes, driveType), blockSize);
    }

    void tasksFollowTheDriveType_data()
    {
        QTest::addColumn<QString>("driveType");
        QTest::addColumn<qint64>("sectorsPerTask");
        QTest::addColumn<int>("threads");
        QTest::newRow("HDD") << "HDD" << qint64(8192) << 1;
        QTest::newRow("SSD") << "SSD" << qint64(2048) << qMax(4, QThread::idealThreadCount() * 2);
        QTest::newRow("lower-case ssd") << "ssd" << qint64(4096) << qMax(2, QThread::idealThreadCount());
    }
    void tasksFollowTheDriveType()
    {
        QFETCH(QString, driveType);
        QFETCH(qint64, sectorsPerTask);
        QFETCH(int, threads);
        DeepScanner scanner;
        scanner.setDriveType(driveType);
        scanner.setDeviceOpener([](const QString &, QString *) { return std::make_unique<FakeDevice>(QByteArray(10000 * 512, '\0')); });
        QSignalSpy completed(&scanner, &DeepScanner::scanCompleted);
        scanner.startScanWithDrivePath(QStringLiteral("/dev/fake")); // the opener decides what it is
        QVERIFY(completed.wait(60000));
        QCOMPARE(scanner.totalSectors(), qint64(10000));
        QCOMPARE(scanner.sectorsPerTask(), sectorsPerTask);
        QCOMPARE(scanner.threadCount(), threads);
    }

    // A mailbox has nothing that says where its last message ends: the type
    // is carved only when asked for.
    void typesKeptOffAreCarvedOnlyWhenAskedFor()
    {
        QFile mailbox(kSamples + QStringLiteral("/mailbox.mbox"));
        QVERIFY(mailbox.open(QIODevice::ReadOnly));
        QByteArray disk = mailbox.readAll();
        disk.append(QByteArray(64 * 1024 - disk.size() % 512, '\0'));
        const auto opener = [disk](const QString &, QString *) { return std::make_unique<FakeDevice>(disk); };
        const auto mailboxes = [](const ScanRun &run) {
            return std::count_if(run.files.cbegin(), run.files.cend(),
                                 [](const ScannedFile &f) { return f.extension == QLatin1String("mbox"); });
        };
        QCOMPARE(mailboxes(scan(QStringLiteral("/dev/fake"), QStringLiteral("SSD"), opener)), 0);
        QCOMPARE(mailboxes(scan(QStringLiteral("/dev/fake"), QStringLiteral("SSD"), opener, true)), 1);
    }

    void everySampleFoundWithItsTrueSizeAndRestoredIdentically()
    {
        const QString image = m_dir.filePath(QStringLiteral("samples.img"));
        QVERIFY(runTool(QStringLiteral("python3"), {QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_carving_image.py"), kSamples, image,
                                                    QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--seed"), QStringLiteral("7")}));
        const QList<Placed> placed = readManifest(image + QStringLiteral(".manifest.tsv"));
        QVERIFY(placed.size() > 20);

        const ScanRun run = scan(image, QStringLiteral("SSD"), {}, true); // every type, those kept off by default too
        QCOMPARE(run.completed, 1);
        QHash<quint64, ScannedFile> bySector;
        QSet<QString> names;
        for (const ScannedFile &f : run.files) {
            // A camera raw's preview JPEG is found inside it, off the raw's
            // first sector's start; the samples themselves start on sectors.
            if (f.byteInSector == 0)
                bySector.insert(f.sectorNumber, f);
            QVERIFY2(!names.contains(f.description), qPrintable(f.description));
            names.insert(f.description);
        }

        QTemporaryDir out;
        RecoveryWorker worker;
        worker.setDrivePath(image);
        worker.setDeepScanSaveLocation(openOutputFolder(out.path()));
        QSignalSpy written(&worker, &RecoveryWorker::deletedFileFound);
        QSignalSpy finished(&worker, &RecoveryWorker::recoveryFinished);
        QList<ScannedFile> toRestore;
        for (const Placed &p : placed) {
            QVERIFY2(bySector.contains(p.sector), qPrintable(QStringLiteral("%1 at sector %2 not found").arg(p.name).arg(p.sector)));
            const ScannedFile f = bySector.value(p.sector);
            QCOMPARE(f.extension, QFileInfo(p.name).suffix());
            QVERIFY2(f.size == p.size, qPrintable(QStringLiteral("%1: recorded %2, true %3").arg(p.name).arg(f.size).arg(p.size)));
            QCOMPARE(f.sectorSize, quint64(512));
            toRestore << f;
        }
        worker.recoverFilesFromMetadata(toRestore);
        QCOMPARE(finished.size(), toRestore.size());
        QCOMPARE(written.size(), toRestore.size());
        for (int i = 0; i < placed.size(); ++i) {
            const ScannedFile &f = toRestore.at(i);
            QFile restored(out.path() + QStringLiteral("/%1/%2.%3").arg(f.extension.toUpper(), f.description, f.extension));
            QVERIFY2(restored.open(QIODevice::ReadOnly), qPrintable(restored.fileName()));
            QVERIFY2(sha256(restored.readAll()) == placed.at(i).sha, qPrintable(placed.at(i).name));
            // The preview makes the same decisions.
            if (i < 8)
                QCOMPARE(sha256(RecoveryWorker::carveDeepScanFileToBuffer(f, image)), placed.at(i).sha);
        }
        QCOMPARE(written.first().first().toString(),
                 QStringLiteral("%1 at sector %2").arg(toRestore.first().description).arg(toRestore.first().sectorNumber));
    }

    void randomBytesYieldAlmostNothing()
    {
        const QString image = m_dir.filePath(QStringLiteral("random.img"));
        QFile f(image);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (quint32 i = 0; i < 16; ++i)
            f.write(randomBytes(4 << 20, 1000 + i));
        f.close();
        const ScanRun run = scan(image, QStringLiteral("SSD"));
        QCOMPARE(run.completed, 1);
        QVERIFY2(run.files.size() <= 5, qPrintable(QString::number(run.files.size())));
    }

    void quickFormattedFat32YieldsItsFormerFiles()
    {
        const QString image = m_dir.filePath(QStringLiteral("formatted.img"));
        QVERIFY(runTool(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("32"), image, QStringLiteral("65536")}));
        const QStringList names{"photo.jpg", "picture.png", "plain.pdf", "report.docx", "song_id3v23.mp3", "clip_faststart.mp4",
                                "calc_sheet.xls", "writer_text.xls", "archive_v4_large.rar", "archive_v5.rar"};
        QHash<QByteArray, QString> byContent;
        for (const QString &name : names) {
            QFile s(kSamples + QLatin1Char('/') + name);
            QVERIFY(s.open(QIODevice::ReadOnly));
            byContent.insert(sha256(s.readAll()), name);
            QVERIFY(runTool(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, s.fileName(), QStringLiteral("::")}));
        }
        // A quick format rewrites the file system's tables, not its data.
        QVERIFY(runTool(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("32"), image}));

        const ScanRun run = scan(image, QStringLiteral("SSD"));
        QTemporaryDir out;
        RecoveryWorker worker;
        worker.setDrivePath(image);
        worker.setDeepScanSaveLocation(openOutputFolder(out.path()));
        QSet<QString> matched;
        for (const ScannedFile &f : run.files) {
            worker.recoverFromMetadata(f);
            QFile restored(out.path() + QStringLiteral("/%1/%2.%3").arg(f.extension.toUpper(), f.description, f.extension));
            const QByteArray sha = restored.open(QIODevice::ReadOnly) ? sha256(restored.readAll()) : QByteArray();
            if (byContent.contains(sha) && f.size == quint64(restored.size()))
                matched.insert(byContent.value(sha));
        }
        QCOMPARE(matched.size(), names.size());
    }

    // False headers of every type over random bytes: alone, right after a
    // real file of the type and right before one. Every real file comes back
    // whole; a false header is at most what its walk accepted of it.
    void falseHeadersGiveNoJunk()
    {
        const QString image = m_dir.filePath(QStringLiteral("false_headers.img"));
        QVERIFY(runTool(QStringLiteral("python3"), {QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_false_headers.py"), kSamples, image}));
        QFile manifest(image + QStringLiteral(".manifest.tsv"));
        QVERIFY(manifest.open(QIODevice::ReadOnly | QIODevice::Text));
        manifest.readLine();
        struct Row {
            bool real;
            QString name;
            qint64 size;
            QByteArray extra; // sha256 of a real file, placement of a false header
        };
        QHash<quint64, Row> placed;
        while (!manifest.atEnd()) {
            const QList<QByteArray> c = manifest.readLine().trimmed().split('\t');
            placed.insert(c[1].toULongLong(), {c[0] == "real", QString::fromUtf8(c[2]), c[3].toLongLong(), c[4]});
        }

        const ScanRun run = scan(image, QStringLiteral("SSD"));
        QCOMPARE(run.completed, 1);
        int exact = 0, partial = 0, junk = 0, falseReported = 0, claimedByHeader = 0;
        QSet<quint64> found;
        for (const ScannedFile &f : run.files) {
            found.insert(f.sectorNumber);
            const QByteArray bytes = restoredBytes(f, image);
            QCOMPARE(quint64(bytes.size()), f.size); // a record says what its restore gives
            (f.endFound ? exact : partial) += 1;
            if (!placed.contains(f.sectorNumber)) {
                ++junk;
                qWarning() << "junk:" << f.description << f.sectorNumber << f.size;
                continue;
            }
            const Row &r = placed.value(f.sectorNumber);
            if (r.real) {
                QVERIFY2(f.endFound && sha256(bytes) == r.extra, qPrintable(r.name + QLatin1Char(' ') + f.description));
            } else {
                ++falseReported;
                // A WAV or BMP header states its length and nothing in the
                // samples or pixels can gainsay it: such a false header claims
                // its length (and the real file inside is still found).
                if (f.endFound && !FileTypeTable::byExtension(f.extension)->walk(bytes + QByteArray(512, '\0')).vouchedToEnd) {
                    ++claimedByHeader;
                    continue;
                }
                // Text is text however short; any other false header has no end.
                QVERIFY2(f.extension == QLatin1String("txt") || !f.endFound, qPrintable(r.name + QLatin1Char(' ') + r.extra));
                QVERIFY2(f.size <= quint64(r.size + 4096), qPrintable(QStringLiteral("%1 %2: %3 bytes").arg(r.name, r.extra).arg(f.size)));
            }
        }
        for (auto it = placed.cbegin(); it != placed.cend(); ++it) {
            if (it->real)
                QVERIFY2(found.contains(it.key()), qPrintable(it->name + QStringLiteral(" not found")));
        }
        // The background is far less than 100 MiB: no junk at all.
        QCOMPARE(junk, 0);
        qInfo("false headers: %d findings, %d with their end, %d partial, %d junk; %d of %d false headers reported, "
              "%d of them WAV/BMP with their header's length",
              int(run.files.size()), exact, partial, junk, falseReported,
              int(std::count_if(placed.cbegin(), placed.cend(), [](const Row &r) { return !r.real; })), claimedByHeader);
    }

    // A real file with the first sector of its own type's sample in every
    // sector before and after it, as on a disk full of copies of one file's
    // beginning: the walks of the false headers share what they find (block
    // chains, end records) and must neither hide the real file nor cut it.
    // A false message header is the first sector of a message whose other
    // sectors were overwritten (with zeros here): text that runs on from one
    // sector into the next would be one message, and the real one part of it.
    void realFileAmongDenseFalseHeaders_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("falseHeaderSample");
        QTest::addColumn<int>("falseHeaderBytes"); // of the false header sample's first sector; zeros after them
        QTest::newRow("bz2") << "notes.bz2" << "notes.bz2" << 512;
        QTest::newRow("xls") << "calc_sheet.xls" << "calc_large.xls" << 512;
        QTest::newRow("docx") << "report.docx" << "report.docx" << 512;
        QTest::newRow("tar") << "bundle.tar" << "bundle.tar" << 512;
        QTest::newRow("wav") << "tone.wav" << "tone.wav" << 512;
        QTest::newRow("eml") << "message.eml" << "message.eml" << 500;
    }
    void realFileAmongDenseFalseHeaders()
    {
        QFETCH(QString, sample);
        QFETCH(QString, falseHeaderSample);
        QFETCH(int, falseHeaderBytes);
        QFile real(kSamples + QLatin1Char('/') + sample);
        QFile other(kSamples + QLatin1Char('/') + falseHeaderSample);
        QVERIFY(real.open(QIODevice::ReadOnly) && other.open(QIODevice::ReadOnly));
        const QByteArray file = real.readAll();
        const QByteArray falseHeaders = (other.read(falseHeaderBytes) + QByteArray(512 - falseHeaderBytes, '\0')).repeated(300);
        const QByteArray pad((512 - file.size() % 512) % 512, '\0');
        const QString image = m_dir.filePath(QStringLiteral("dense_%1.img").arg(sample));
        QFile out(image);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(falseHeaders + file + pad + falseHeaders + QByteArray(64 * 1024, '\0'));
        out.close();

        const ScanRun run = scan(image, QStringLiteral("SSD"));
        QCOMPARE(run.completed, 1);
        const quint64 sector = quint64(falseHeaders.size() / 512);
        const auto it = std::find_if(run.files.cbegin(), run.files.cend(),
                                     [sector](const ScannedFile &f) { return f.sectorNumber == sector && f.byteInSector == 0; });
        QVERIFY2(it != run.files.cend(), "the real file is not found");
        QVERIFY(it->endFound);
        QCOMPARE(it->size, quint64(file.size()));
        QCOMPARE(sha256(restoredBytes(*it, image)), sha256(file));
    }

    // A message's first sector in every sector of several ranges: the walks
    // of the ranges, on their threads at once, share the body text they read
    // and wait for each other, and each finding is what its walk alone finds.
    void messageHeadersInEverySectorAsIfWalkedAlone_data()
    {
        QTest::addColumn<bool>("otherBoundary");
        QTest::newRow("closed by the real message") << false;
        QTest::newRow("running on to the zeros after it") << true;
    }
    void messageHeadersInEverySectorAsIfWalkedAlone()
    {
        QFETCH(bool, otherBoundary);
        QFile sample(kSamples + QStringLiteral("/message.eml"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const QByteArray message = sample.readAll();
        QByteArray sector = message.left(512);
        if (otherBoundary) {
            const qsizetype quoted = sector.indexOf("boundary=\"") + 10;
            QVERIFY(quoted > 10);
            for (qsizetype i = quoted; i < sector.size() && sector[i] != '"'; ++i)
                sector[i] = '5';
        }
        const QByteArray image = sector.repeated(6 * 2048) + message + QByteArray(64 * 1024, '\0');
        const QString path = m_dir.filePath(QStringLiteral("messages.img"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(image);
        out.close();

        const ScanRun run = scan(path, QStringLiteral("SSD"));
        QCOMPARE(run.completed, 1);
        const MemoryRawDevice device(image);
        const FileTypeRow &row = *FileTypeTable::byExtension(u"eml");
        int messages = 0;
        for (const ScannedFile &f : run.files) {
            if (f.extension != QLatin1String("eml"))
                continue;
            ++messages;
            const WalkResult alone = Carver::walkOnDevice(device, carvedStartByte(f), row, row.sizeCap);
            QCOMPARE(f.endFound, alone.endReached);
            QCOMPARE(qint64(f.size), alone.endReached ? alone.length : alone.accepted);
        }
        QVERIFY(messages >= 6); // one at least where each range begins
    }

    // A video in two pieces whose media data announces a length that covers
    // five other files (covered), and files that do not start on a sector
    // (odd): every file is found where it lies and comes back byte for byte;
    // the video, whose samples are not where its tables put them, is partial
    // and comes back as far as it checks out.
    void filesWhereAHeaderOrASectorDoesNotSayThem_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("inside a video's announced length") << "covered";
        QTest::newRow("off sector starts") << "odd";
    }
    void filesWhereAHeaderOrASectorDoesNotSayThem()
    {
        QFETCH(QString, kind);
        const QString image = m_dir.filePath(kind + QStringLiteral(".img"));
        QVERIFY(runTool(QStringLiteral("python3"),
                        {QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_reach_images.py"), kSamples, kind, image}));
        QFile manifest(image + QStringLiteral(".manifest.tsv"));
        QVERIFY(manifest.open(QIODevice::ReadOnly | QIODevice::Text));
        manifest.readLine();
        const ScanRun run = scan(image, QStringLiteral("HDD"));
        QCOMPARE(run.completed, 1);
        QHash<qint64, ScannedFile> byOffset;
        for (const ScannedFile &f : run.files)
            byOffset.insert(carvedStartByte(f), f);
        QHash<qint64, QString> containers; // offset -> sample
        while (!manifest.atEnd()) {
            const QList<QByteArray> c = manifest.readLine().trimmed().split('\t');
            const QByteArray role = c[0];
            const qint64 offset = c[1].toLongLong();
            const QString name = QString::fromUtf8(c[2]);
            if (role == "holder")
                continue;
            QVERIFY2(byOffset.contains(offset), qPrintable(name + QStringLiteral(" not found at byte ") + QString::number(offset)));
            const ScannedFile f = byOffset.value(offset);
            const QByteArray bytes = restoredBytes(f, image);
            if (role == "video") {
                QVERIFY2(!f.endFound && f.damaged, qPrintable(f.description));
                QVERIFY(f.size > 0 && f.size < c[3].toULongLong());
                QCOMPARE(quint64(bytes.size()), f.size);
                continue;
            }
            if (role == "container")
                containers.insert(offset, f.description);
            QVERIFY2(f.endFound && sha256(bytes) == c[4], qPrintable(name + QLatin1Char(' ') + f.description));
        }
        // Members of a stored ZIP are found inside it and say so.
        for (const ScannedFile &f : run.files) {
            if (f.byteInSector != 0 && !f.insideOf.isEmpty())
                QVERIFY2(std::any_of(containers.cbegin(), containers.cend(), [&](const QString &d) { return d == f.insideOf; }),
                         qPrintable(f.description + QStringLiteral(" inside ") + f.insideOf));
        }
    }

    // Bitmaps and text files written to a FAT32 image that is then quick-
    // formatted come back byte for byte.
    void bitmapsAndTextFromAFormattedImage()
    {
        const QString image = m_dir.filePath(QStringLiteral("formatted_bmp_txt.img"));
        QVERIFY(runTool(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("32"), image, QStringLiteral("65536")}));
        const QStringList names{"bitmap_rgb24.bmp", "bitmap_palette8.bmp", "bitmap_topdown.bmp", "notes_ascii.txt", "notes_utf8.txt", "notes_crlf.txt"};
        QSet<QByteArray> wanted;
        for (const QString &name : names) {
            QFile s(kSamples + QLatin1Char('/') + name);
            QVERIFY(s.open(QIODevice::ReadOnly));
            wanted.insert(sha256(s.readAll()));
            QVERIFY(runTool(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, s.fileName(), QStringLiteral("::")}));
        }
        QVERIFY(runTool(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("32"), image}));
        const ScanRun run = scan(image, QStringLiteral("SSD"));
        QSet<QByteArray> restored;
        for (const ScannedFile &f : run.files)
            restored.insert(sha256(restoredBytes(f, image)));
        for (const QByteArray &sha : std::as_const(wanted))
            QVERIFY(restored.contains(sha));
    }

    // One sample of each further format the table knows, written to a FAT32
    // image, deleted, and the image quick-formatted: each is found where it
    // starts and comes back byte for byte. Samples whose type has no row with
    // a structure walk in this build, or whose row is off by default, are
    // listed as skipped.
    void eachFormatFromAQuickFormattedImage()
    {
        const QString image = m_dir.filePath(QStringLiteral("formats.img"));
        QVERIFY(runTool(QStringLiteral("bash"), {QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_formats_image.sh"), kSamples, image}));
        QFile manifest(image + QStringLiteral(".manifest.tsv"));
        QVERIFY(manifest.open(QIODevice::ReadOnly | QIODevice::Text));
        manifest.readLine();

        const ScanRun run = scan(image, QStringLiteral("SSD"));
        QCOMPARE(run.completed, 1);
        QHash<QByteArray, ScannedFile> bySha;
        for (const ScannedFile &f : run.files)
            bySha.insert(sha256(restoredBytes(f, image)), f);

        QStringList checked, skipped;
        while (!manifest.atEnd()) {
            const QList<QByteArray> c = manifest.readLine().trimmed().split('\t');
            QCOMPARE(c.size(), 4);
            const QString name = QString::fromUtf8(c[0]);
            const QString extension = QString::fromUtf8(c[1]);
            const FileTypeRow *row = FileTypeTable::byExtension(extension);
            if (!row || row->endRule != EndRule::StructureWalk || row->offByDefault) {
                skipped << name;
                continue;
            }
            QVERIFY2(bySha.contains(c[3]), qPrintable(name + QStringLiteral(" not restored byte for byte")));
            const ScannedFile f = bySha.value(c[3]);
            QCOMPARE(f.extension, extension);
            QVERIFY2(f.endFound && f.size == c[2].toULongLong(), qPrintable(name + QLatin1Char(' ') + f.description));
            QCOMPARE(f.byteInSector, quint32(0));
            checked << name;
        }
        QVERIFY(checked.size() >= 20);
        qInfo("restored byte for byte: %s", qPrintable(checked.join(QLatin1Char(' '))));
        if (!skipped.isEmpty())
            qInfo("skipped (no structure-walked row here, or off by default): %s", qPrintable(skipped.join(QLatin1Char(' '))));
    }

    // A text file across the border of two tasks' ranges is one file: the
    // second task does not report its rest as another.
    void textAcrossTwoRangesIsOneFile()
    {
        QFile txt(kSamples + QStringLiteral("/notes_ascii.txt"));
        QVERIFY(txt.open(QIODevice::ReadOnly));
        const QByteArray text = txt.readAll();
        QByteArray data(4 << 20, '\0');
        const qint64 at = (2048 - 3) * 512; // SSD tasks are 2048 sectors long
        data.replace(at, text.size(), text);
        const ScanRun run = scan(QStringLiteral("/dev/fake"), QStringLiteral("SSD"),
                                 [&](const QString &, QString *) { return std::make_unique<FakeDevice>(data); });
        QCOMPARE(run.files.size(), 1);
        QCOMPARE(run.files.first().sectorNumber, quint64(at / 512));
        QCOMPARE(run.files.first().size, quint64(text.size()));
    }

    // Inputs made to cost a carver the most: every sector starts a JPEG
    // whose comment segments chain on to the device's end; every sector a
    // whole JPEG too small to keep; a 1.5 KiB JPEG every third sector; every
    // sector a PDF header with an object and no end. The scan reads each
    // byte of the device a small number of times.
    void adversarialInputsReadTheDeviceAFewTimes_data()
    {
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<int>("findings"); // -1: not checked
        QByteArray chain = QByteArray::fromHex("FFD8FFFE01FE");
        chain += QByteArray(512 - chain.size(), 'c');
        QTest::newRow("chaining comments") << chain << 0;
        QTest::newRow("512-byte JPEGs") << jpegOf(512, '\x11') << 0;
        QTest::newRow("1.5 KiB JPEGs") << jpegOf(1536, '\x22') << (8 << 20) / 1536;
        QByteArray pdf = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
        pdf += QByteArray(512 - pdf.size(), ' ');
        QTest::newRow("PDF headers") << pdf << -1;
    }
    void adversarialInputsReadTheDeviceAFewTimes()
    {
        QFETCH(QByteArray, unit);
        QFETCH(int, findings);
        const QByteArray data = unit.repeated((8 << 20) / unit.size());
        FakeDevice::bytes.store(0);
        const ScanRun run = scan(QStringLiteral("/dev/fake"), QStringLiteral("SSD"),
                                 [&](const QString &, QString *) { return std::make_unique<FakeDevice>(data); });
        QCOMPARE(run.completed, 1);
        const double ratio = double(FakeDevice::bytes.load()) / double(data.size());
        qInfo("%s: %lld findings, bytes read / device size %.2f", QTest::currentDataTag(), qlonglong(run.files.size()), ratio);
        QVERIFY2(ratio < 3.0, qPrintable(QString::number(ratio)));
        if (findings >= 0)
            QCOMPARE(int(run.files.size()), findings);
    }

    // A file with fixed starting bytes is found off a sector's start whatever
    // its position in the search's steps and in the block: at each lane of a
    // step, and where its signature, or just its second byte, lies past the
    // block's end (SSD setting: blocks of 512 KiB).
    void signaturesFoundOffSectorStartsAnywhereInABlock_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<qint64>("offset");
        const QStringList samples{"picture.png", "animation.gif", "photo.jpg", "clip_faststart.mp4", "clip.mov",
                                  "song_id3v23.mp3", "commented.zip", "plain.pdf", "calc_sheet.xls",
                                  "archive_v4.rar", "song.flac", "picture.tif"};
        const qint64 blockEnd = 512 * 1024;
        const QList<qint64> offsets{4096 + 1, 4096 + 15, 4096 + 16, 4096 + 31, 4096 + 63, blockEnd - 1, blockEnd - 3};
        for (const QString &sample : samples) {
            for (const qint64 offset : offsets)
                QTest::addRow("%s at %lld", qPrintable(sample), qlonglong(offset)) << sample << offset;
        }
    }
    void signaturesFoundOffSectorStartsAnywhereInABlock()
    {
        QFETCH(QString, sample);
        QFETCH(qint64, offset);
        QFile f(kSamples + QLatin1Char('/') + sample);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        const ScanRun run = scan(QStringLiteral("/dev/fake"), QStringLiteral("SSD"), [&](const QString &, QString *) {
            return std::make_unique<FailingDevice>(qint64(2) << 20, -1, -1, QMap<qint64, QByteArray>{{offset, file}});
        });
        QCOMPARE(run.completed, 1);
        const auto found = std::find_if(run.files.cbegin(), run.files.cend(), [&](const ScannedFile &s) { return carvedStartByte(s) == offset; });
        QVERIFY2(found != run.files.cend(), qPrintable(QStringLiteral("%1 findings, none at the sample").arg(run.files.size())));
        QVERIFY(found->endFound);
        QCOMPARE(found->size, quint64(file.size()));
    }

    // A PDF found whole that runs on into the next range holds a picture off
    // a sector start there: the picture is part of the PDF, whichever of the
    // two ranges' tasks ends first (the first range's reads held back, the
    // second one's task ends while the range before it still runs).
    void aFileRunningIntoTheNextRangeKeepsWhatLiesInside_data()
    {
        QTest::addColumn<int>("holdFirstRangeMs");
        QTest::newRow("ranges end in order") << 0;
        QTest::newRow("the later range ends first") << 300;
    }
    void aFileRunningIntoTheNextRangeKeepsWhatLiesInside()
    {
        QFETCH(int, holdFirstRangeMs);
        QFile png(kSamples + QStringLiteral("/picture.png"));
        QVERIFY(png.open(QIODevice::ReadOnly));
        const QByteArray picture = png.readAll();
        const qint64 rangeBytes = 2048 * 512; // the SSD setting's range
        const qint64 pdfAt = rangeBytes - 4096;
        const qint64 pictureAt = rangeBytes + 1007;
        QByteArray pdf = "%PDF-1.4\n1 0 obj\n<< >>\nstream\n";
        pdf += QByteArray(pictureAt - pdfAt - pdf.size(), '\0');
        pdf += picture;
        pdf += "\nendstream\nendobj\ntrailer\n<< >>\n%%EOF\n";
        class HeldDevice : public FailingDevice {
        public:
            HeldDevice(QMap<qint64, QByteArray> plants, qint64 below, int ms)
                : FailingDevice(qint64(4) << 20, -1, -1, std::move(plants)), m_below(below), m_ms(ms)
            {
            }
            qint64 readAt(qint64 offset, char *buffer, qint64 length, QString *error) const override
            {
                if (offset < m_below && m_ms > 0)
                    QThread::msleep(m_ms);
                return FailingDevice::readAt(offset, buffer, length, error);
            }

        private:
            qint64 m_below;
            int m_ms;
        };
        const ScanRun run = scan(QStringLiteral("/dev/fake"), QStringLiteral("SSD"), [&](const QString &, QString *) {
            return std::make_unique<HeldDevice>(QMap<qint64, QByteArray>{{pdfAt, pdf}}, rangeBytes, holdFirstRangeMs);
        });
        QCOMPARE(run.completed, 1);
        QCOMPARE(run.files.size(), 1);
        QCOMPARE(run.files.first().extension, QStringLiteral("pdf"));
        QCOMPARE(carvedStartByte(run.files.first()), pdfAt);
        QCOMPARE(run.files.first().size, quint64(pdf.size()));
    }

    // A page whose end is not found is partial, and the text inside it is a
    // piece of it: each of its sectors would start a text file that is walked
    // to the page's end; that walk is done once, not once per sector.
    void textInsideAPartialPageIsWalkedOnce()
    {
        QByteArray page = "<!DOCTYPE html>\n<html>\n";
        while (page.size() < (3 << 20))
            page += "<p>A paragraph of a long page that lost its end to an overwritten cluster.</p>\n";
        QByteArray data = page + QByteArray((8 << 20) - page.size(), '\0');
        FakeDevice::bytes.store(0);
        const ScanRun run = scan(QStringLiteral("/dev/fake"), QStringLiteral("HDD"),
                                 [&](const QString &, QString *) { return std::make_unique<FakeDevice>(data); });
        QCOMPARE(run.completed, 1);
        QCOMPARE(run.files.size(), 1);
        QCOMPARE(run.files.first().extension, QStringLiteral("html"));
        QVERIFY(!run.files.first().endFound);
        QCOMPARE(run.files.first().size, quint64(page.size()));
        const double ratio = double(FakeDevice::bytes.load()) / double(data.size());
        QVERIFY2(ratio < 3.0, qPrintable(QString::number(ratio)));
    }

    void fileNumbersStayUniqueUnderContention()
    {
        DeepScanner scanner;
        QList<QThread *> threads;
        QList<QList<qint64>> got(8);
        for (int t = 0; t < 8; ++t) {
            threads << QThread::create([&scanner, &got, t] {
                for (int i = 0; i < 1000; ++i)
                    got[t] << scanner.nextFileNumber(QStringLiteral("JPG"));
            });
            threads.last()->start();
        }
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        QSet<qint64> all;
        for (const auto &list : got)
            for (qint64 n : list)
                all.insert(n);
        QCOMPARE(all.size(), 8000);
        QCOMPARE(*std::min_element(all.begin(), all.end()), qint64(1));
        QCOMPARE(*std::max_element(all.begin(), all.end()), qint64(8000));
        QCOMPARE(scanner.nextFileNumber(QStringLiteral("PNG")), qint64(1));
    }

    void pauseHoldsTheTasksAndStopEndsThem()
    {
        const QByteArray data = randomBytes(64 << 20, 5);
        DeepScanner scanner;
        scanner.setDriveType(QStringLiteral("SSD"));
        scanner.setDeviceOpener([&data](const QString &, QString *) { return std::make_unique<FakeDevice>(data, -1, -1, true); });
        QSignalSpy completed(&scanner, &DeepScanner::scanCompleted);
        FakeDevice::reads.store(0);
        FakeDevice::blockReads.store(0);
        scanner.pause();
        scanner.startScanWithDrivePath(QStringLiteral("/dev/fake"));
        QTest::qWait(300);
        // Paused before the first block: nothing is read but the open checks.
        QCOMPARE(FakeDevice::reads.load(), qint64(0));
        scanner.resume();
        while (FakeDevice::reads.load() < 20 && completed.isEmpty())
            QTest::qWait(1);
        scanner.pause();
        QTest::qWait(200); // blocks in progress finish
        const qint64 heldAt = FakeDevice::reads.load();
        QTest::qWait(300);
        QCOMPARE(FakeDevice::reads.load(), heldAt);
        QVERIFY(completed.isEmpty());

        scanner.stop(); // also releases the paused tasks
        QTRY_COMPARE(completed.size(), 1);
        const qint64 stoppedAt = FakeDevice::reads.load();
        QTest::qWait(300);
        QCOMPARE(FakeDevice::reads.load(), stoppedAt);
        QVERIFY(FakeDevice::blockReads.load() < (64 << 20) / (512 * 1024));
        QCOMPARE(completed.size(), 1);
    }

    // stop() only asks: it returns while every task is still inside a read
    // it cannot leave, and the scan's end follows once they have left. A
    // device of 8 TiB has four million ranges; they are made as threads come
    // free, so after the stop only the few that ran have opened the device.
    void stopReturnsAtOnceAndTheScanEndsAfterTheRunningTasks()
    {
        BlockingDevice::reset();
        DeepScanner scanner;
        scanner.setDriveType(QStringLiteral("SSD"));
        scanner.setThreadCountOverride(4);
        scanner.setDeviceOpener([](const QString &, QString *) {
            BlockingDevice::opens.fetch_add(1);
            return std::make_unique<BlockingDevice>();
        });
        QSignalSpy completed(&scanner, &DeepScanner::scanCompleted);
        scanner.startScanWithDrivePath(QStringLiteral("/dev/fake"));
        QTRY_VERIFY(BlockingDevice::passed.load() > 200); // many ranges have run
        BlockingDevice::hold.store(true);
        // Every thread is stuck: in a read, or at the end of its range
        // waiting for the range before it (stuck in a read) to say how far
        // the files it found reach.
        QTRY_VERIFY(BlockingDevice::waiting.load() >= 1);
        QTest::qWait(300);
        scanner.stop();
        QVERIFY(completed.isEmpty());
        const qint64 opened = BlockingDevice::opens.load();
        BlockingDevice::hold.store(false);
        QTRY_COMPARE(completed.size(), 1);
        QTest::qWait(100);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(BlockingDevice::opens.load(), opened); // no range started after the stop
        // Every range below the finished position ran to its end.
        const qint64 finished = scanner.finishedBelowSector();
        QVERIFY(finished > 0 && finished % scanner.sectorsPerTask() == 0);
        QVERIFY(finished <= BlockingDevice::passed.load() * 1024); // 1024 sectors per block read
    }

    // A walk that reads on and on (a PDF with objects and no end, over a
    // slow source) sees a stop at its next read.
    void stopIsSeenInsideOneCandidatesWalk()
    {
        QByteArray pdf = "%PDF-1.4\n";
        const QByteArray object = "1 0 obj\n<< /Length 0 >>\nendobj\n";
        while (pdf.size() < (64 << 20))
            pdf += object;
        DeepScanner scanner;
        scanner.setDriveType(QStringLiteral("SSD"));
        scanner.setThreadCountOverride(1);
        scanner.setDeviceOpener([&pdf](const QString &, QString *) { return std::make_unique<FakeDevice>(pdf, -1, -1, false, 20); });
        QSignalSpy completed(&scanner, &DeepScanner::scanCompleted);
        FakeDevice::reads.store(0);
        scanner.startScanWithDrivePath(QStringLiteral("/dev/fake"));
        QTRY_VERIFY(FakeDevice::reads.load() >= 4); // the block, then the walk's own reads
        scanner.stop();
        const qint64 atStop = FakeDevice::reads.load();
        QTRY_COMPARE(completed.size(), 1);
        QVERIFY2(FakeDevice::reads.load() <= atStop + 1, qPrintable(QStringLiteral("%1 reads after the stop").arg(FakeDevice::reads.load() - atStop)));
    }

    // Findings wait in their task only briefly: every one is stored, each
    // once, before the scan reports its end.
    void denseFindingsAreAllStored_data()
    {
        QTest::addColumn<QString>("driveType");
        QTest::newRow("SSD, many threads") << "SSD";
        QTest::newRow("HDD, one thread") << "HDD";
    }
    void denseFindingsAreAllStored()
    {
        QFETCH(QString, driveType);
        const int pictures = 5000;
        const QByteArray data = densePictures(pictures);
        const ScanRun run = scan(QStringLiteral("/dev/fake"), driveType,
                                 [&](const QString &, QString *) { return std::make_unique<FakeDevice>(data); });
        QCOMPARE(run.completed, 1);
        QCOMPARE(int(run.files.size()), pictures);
        QSet<quint64> sectors;
        QSet<QString> names;
        for (const ScannedFile &f : run.files) {
            sectors.insert(f.sectorNumber);
            names.insert(f.description);
            QCOMPARE(f.size, quint64(1024));
        }
        QCOMPARE(int(sectors.size()), pictures);
        QCOMPARE(int(names.size()), pictures);
        QVERIFY(*std::max_element(sectors.begin(), sectors.end()) == quint64(2 * (pictures - 1)));
    }

    // A poll sees findings while the scan still runs, not only at its end.
    void findingsAreVisibleWhileTheScanRuns()
    {
        QByteArray data = randomBytes(64 << 20, 11);
        const QByteArray picture = tinyJpeg();
        for (qint64 at = 0; at < data.size(); at += 512 * 1024)
            data.replace(at, picture.size(), picture);
        QTemporaryDir dbDir;
        DatabaseManager db;
        QVERIFY(db.openDatabase(dbDir.path()));
        DeepScanner scanner;
        scanner.setDatabaseManager(&db);
        scanner.setDriveType(QStringLiteral("SSD"));
        scanner.setThreadCountOverride(1);
        scanner.setDeviceOpener([&data](const QString &, QString *) { return std::make_unique<FakeDevice>(data, -1, -1, true); });
        QSignalSpy completed(&scanner, &DeepScanner::scanCompleted);
        scanner.startScanWithDrivePath(QStringLiteral("/dev/fake"));
        int seen = 0;
        while (seen == 0 && completed.isEmpty()) {
            QTest::qWait(5);
            const auto counts = db.getScannedFileTypeCounts();
            seen = counts.isEmpty() ? 0 : counts.first().count;
        }
        QVERIFY2(completed.isEmpty(), "nothing was visible before the scan ended");
        QVERIFY(seen > 0 && seen < 128);
        QVERIFY(completed.wait(600000));
        QCOMPARE(db.getScannedFileTypeCounts().first().count, 128);
    }

    // A database that cannot store the findings stops the scan and says why,
    // once, before the scan's end; it does not end as if it were complete.
    void databaseThatCannotStoreStopsTheScan()
    {
        const QByteArray data = densePictures(64 * 1024); // 64 MiB, 128 blocks
        QTemporaryDir dbDir;
        DatabaseManager db;
        QVERIFY(db.openDatabase(dbDir.path()));
        QVERIFY(QSqlQuery(db.currentConnection())
                    .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON scanned_files BEGIN SELECT RAISE(ABORT, 'no room left'); END")));
        DeepScanner scanner;
        scanner.setDatabaseManager(&db);
        scanner.setDriveType(QStringLiteral("SSD"));
        scanner.setThreadCountOverride(2);
        scanner.setDeviceOpener([&data](const QString &, QString *) { return std::make_unique<FakeDevice>(data); });
        QStringList events;
        connect(&scanner, &DeepScanner::scanFailed, this, [&events](const QString &error) { events << QStringLiteral("failed: ") + error; });
        connect(&scanner, &DeepScanner::scanCompleted, this, [&events] { events << QStringLiteral("completed"); });
        FakeDevice::blockReads.store(0);
        scanner.startScanWithDrivePath(QStringLiteral("/dev/fake"));
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("completed")), 600000);
        QTest::qWait(50);
        QCOMPARE(events.size(), 2);
        QVERIFY2(events.first().startsWith(QStringLiteral("failed: the scan database could not store the files found: "))
                     && events.first().contains(QStringLiteral("no room left")),
                 qPrintable(events.first()));
        QCOMPARE(events.last(), QStringLiteral("completed"));
        QVERIFY2(FakeDevice::blockReads.load() < 16, qPrintable(QString::number(FakeDevice::blockReads.load())));
    }

    void failedBlockIsSkippedNotReadFromStaleBytes()
    {
        // Two copies of a PNG: one in a block whose reads fail, one after it.
        QFile png(kSamples + QStringLiteral("/picture.png"));
        QVERIFY(png.open(QIODevice::ReadOnly));
        const QByteArray picture = png.readAll();
        QByteArray data = randomBytes(8 << 20, 9);
        const qint64 badBlock = 2 << 20; // a 512 KiB block of the SSD setting
        data.replace(badBlock + 4096, picture.size(), picture);
        data.replace(6 << 20, picture.size(), picture);

        QStringList lines;
        static QStringList *sink = &lines;
        sink = &lines;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
            if (m.contains(QLatin1String("ReadFile failed")))
                sink->append(m);
        });
        const ScanRun run = scan(QStringLiteral("/dev/fake"), QStringLiteral("SSD"), [&](const QString &, QString *) {
            return std::make_unique<FakeDevice>(data, badBlock, badBlock + 512 * 1024);
        });
        qInstallMessageHandler(previous);
        QCOMPARE(run.completed, 1);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QString::number(badBlock / 512)));
        QCOMPARE(run.files.size(), 1);
        QCOMPARE(run.files.first().sectorNumber, quint64((6 << 20) / 512));
        QCOMPARE(run.files.first().size, quint64(picture.size()));
    }

    // Unreadable areas are stepped over with growing steps, counted and
    // reported before the scan's end; the scan goes on past them. A source
    // whose reads fail from some point to its end is lost: the scan ends
    // with that error, keeping what it found before.
    void unreadableAreasAreSteppedOverAndReported_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("failFrom");
        QTest::addColumn<qint64>("failTo");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<int>("maxFailedReads"); // block reads into the bad stretch
        const qint64 MiB = qint64(1) << 20;
        QTest::newRow("one bad block") << 64 * MiB << 20 * MiB << 20 * MiB + 512 * 1024 << false << 1;
        QTest::newRow("a bad stretch of 16 blocks") << 64 * MiB << 16 * MiB << 24 * MiB << false << 5;
        QTest::newRow("dies at 16 MiB, 1 TiB") << (qint64(1) << 40) << 16 * MiB << (qint64(1) << 40) << true << 1100;
    }
    void unreadableAreasAreSteppedOverAndReported()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, failFrom);
        QFETCH(qint64, failTo);
        QFETCH(bool, lost);
        QFETCH(int, maxFailedReads);
        const qint64 MiB = qint64(1) << 20;
        const QMap<qint64, QByteArray> plants{{4 * MiB, tinyJpeg()}, {40 * MiB, tinyJpeg()}};
        QTemporaryDir dbDir;
        DatabaseManager db;
        QVERIFY(db.openDatabase(dbDir.path()));
        DeepScanner scanner;
        scanner.setDatabaseManager(&db);
        scanner.setDriveType(QStringLiteral("SSD"));
        scanner.setThreadCountOverride(1); // one read after another: the steps are exact
        scanner.setDeviceOpener([&](const QString &, QString *) { return std::make_unique<FailingDevice>(size, failFrom, failTo, plants); });
        QStringList events;
        connect(&scanner, &DeepScanner::sourceFailed, this, [&events](const QString &e) { events << QStringLiteral("failed: ") + e; });
        connect(&scanner, &DeepScanner::readErrorsFound, this, [&events](qint64 areas) { events << QStringLiteral("areas %1").arg(areas); });
        connect(&scanner, &DeepScanner::scanCompleted, this, [&events] { events << QStringLiteral("completed"); });
        FailingDevice::failedBlockReads.store(0);
        scanner.startScanWithDrivePath(QStringLiteral("/dev/fake"));
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("completed")), 600000);
        QTest::qWait(50);

        const ReadFailures::Summary unread = scanner.readFailureSummary();
        QCOMPARE(unread.areas, qint64(1));
        QCOMPARE(unread.firstOffset, failFrom);
        QVERIFY(unread.unreadBytes >= failTo - failFrom);
        QCOMPARE(unread.lastError, QStringLiteral("Input/output error"));
        QVERIFY2(FailingDevice::failedBlockReads.load() <= maxFailedReads, qPrintable(QString::number(FailingDevice::failedBlockReads.load())));
        QSet<quint64> sectors;
        for (const ScannedFile &f : db.getAllScannedFiles())
            sectors.insert(f.sectorNumber);
        QVERIFY(sectors.contains(4 * MiB / 512)); // found before the bad part
        if (lost) {
            QCOMPARE(events.size(), 3);
            QCOMPARE(events.at(0), QStringLiteral("failed: the source cannot be read any more from sector %1 on: Input/output error").arg(failFrom / 512));
            QCOMPARE(events.at(1), QStringLiteral("areas 1"));
        } else {
            QCOMPARE(events, QStringList({QStringLiteral("areas 1"), QStringLiteral("completed")}));
            QVERIFY(sectors.contains(40 * MiB / 512)); // and after it
            QCOMPARE(scanner.finishedBelowSector(), size / 512);
        }
    }

    void awkwardDevicesStillComplete_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("smaller than a sector") << 300;
        QTest::newRow("one sector and a bit") << 700;
        QTest::newRow("truncated inside a file") << 1000000;
    }
    void awkwardDevicesStillComplete()
    {
        QFETCH(int, size);
        QFile mp4(kSamples + QStringLiteral("/clip.mp4"));
        QVERIFY(mp4.open(QIODevice::ReadOnly));
        const QByteArray data = mp4.read(size); // a file cut short, as a truncated image has it
        const ScanRun run = scan(QStringLiteral("/dev/fake"), QStringLiteral("SSD"),
                                 [&](const QString &, QString *) { return std::make_unique<FakeDevice>(data); });
        QCOMPARE(run.completed, 1);
        for (const ScannedFile &f : run.files)
            QCOMPARE(f.size, quint64(0)); // no end was found, so no size is claimed
    }
};

QTEST_GUILESS_MAIN(TestDeepScanner)
#include "tst_deepscanner.moc"
