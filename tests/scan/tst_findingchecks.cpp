// The checks after a scan: which bytes decode whole, and on a real FAT16
// image (mtools, file times set before the copy) what a scan followed by the
// checks stores: the files' times, "Overwritten 100 %" for a deleted file
// whose clusters a new file took, "Good" for intact ones, and for carved
// copies of an intact PNG and of a damaged JPEG their hashes and verdicts; the
// same beside a running scan; then the same facts in the command line's JSON.

#include "LoopDevice.h"
#include "core/FindingCondition.h"
#include "database/DatabaseManager.h"
#include "scan/FindingChecks.h"
#include "scan/ScanSession.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

namespace {

constexpr int kHangGuardMs = 180000;

// A picture that does not compress to nothing, so its file spans clusters.
QByteArray noisyImage(const char *format, int side = 96)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// The same JPEG with a stretch in the middle of its entropy-coded data
// changed: the markers and their lengths stay as they were, so the carver's
// walk still reaches the end, but the picture does not decode cleanly.
QByteArray damagedJpeg(QByteArray jpg)
{
    const qsizetype scan = jpg.indexOf("\xff\xda");
    const qsizetype dataStart = scan + 2 + ((quint8(jpg[scan + 2]) << 8) | quint8(jpg[scan + 3]));
    const qsizetype middle = dataStart + (jpg.size() - 2 - dataStart) / 2;
    for (qsizetype i = middle; i < middle + 200; ++i) {
        // 0xFF bytes and what follows them are stuffing or markers.
        if (quint8(jpg[i]) == 0xff || quint8(jpg[i - 1]) == 0xff)
            continue;
        const char changed = char(jpg[i] ^ 0x5a);
        if (quint8(changed) != 0xff)
            jpg[i] = changed;
    }
    return jpg;
}

// The same PNG with bytes in the middle of its image data changed: every
// chunk length still right, the data and its CRC no longer agree.
QByteArray damagedPng(QByteArray png)
{
    const qsizetype idat = png.indexOf("IDAT");
    const quint32 length = qFromBigEndian<quint32>(png.constData() + idat - 4);
    for (qsizetype i = idat + 4 + length / 2; i < idat + 4 + length / 2 + 64; ++i)
        png[i] = char(png[i] ^ 0x5a);
    return png;
}

// A ZIP of stored entries, written by hand so each field is known.
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QByteArray zip, directory;
    const auto u16 = [](QByteArray &out, quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto u32 = [&](QByteArray &out, quint32 v) {
        u16(out, quint16(v & 0xffff));
        u16(out, quint16(v >> 16));
    };
    for (const auto &[name, data] : entries) {
        const quint32 crc = quint32(crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        const quint32 offset = quint32(zip.size());
        u32(zip, 0x04034b50);
        for (quint16 v : {20, 0, 0, 0, 0})
            u16(zip, v);
        u32(zip, crc);
        u32(zip, quint32(data.size()));
        u32(zip, quint32(data.size()));
        u16(zip, quint16(name.size()));
        u16(zip, 0);
        zip += name + data;
        u32(directory, 0x02014b50);
        for (quint16 v : {20, 20, 0, 0, 0, 0})
            u16(directory, v);
        u32(directory, crc);
        u32(directory, quint32(data.size()));
        u32(directory, quint32(data.size()));
        for (quint16 v : {quint16(name.size()), quint16(0), quint16(0), quint16(0), quint16(0)})
            u16(directory, v);
        u32(directory, 0);
        u32(directory, offset);
        directory += name;
    }
    const quint32 directoryOffset = quint32(zip.size());
    zip += directory;
    u32(zip, 0x06054b50);
    for (quint16 v : {quint16(0), quint16(0), quint16(entries.size()), quint16(entries.size())})
        u16(zip, v);
    u32(zip, quint32(directory.size()));
    u32(zip, directoryOffset);
    u16(zip, 0);
    return zip;
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The modification time given to the photo before it is copied in (FAT
// keeps even seconds; the test runs in UTC so FAT's local time is UTC).
const QDateTime kPhotoTime(QDate(2021, 7, 14), QTime(10, 20, 30), QTimeZone::utc());

} // namespace

class TestFindingChecks : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_work;
    QString m_image;
    QByteArray m_photo, m_broken;

    static bool run(const QString &program, const QStringList &args)
    {
        return LoopDevice::run(program, args) == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        m_photo = noisyImage("PNG");
        m_broken = damagedJpeg(noisyImage("JPG", 160));
        QVERIFY(m_photo.size() > 8192);

        // A FAT16 volume (first-fit allocation: each mtools run starts at
        // the first free cluster). The draft goes first, so that the new
        // file written after its deletion takes exactly its clusters.
        m_image = m_work.filePath(QStringLiteral("checks.img"));
        const QDir files(m_work.path());
        const auto write = [&](const QString &name, const QByteArray &bytes, const QDateTime &time = {}) {
            QFile f(files.filePath(name));
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                return QString();
            if (time.isValid())
                f.setFileTime(time, QFileDevice::FileModificationTime);
            return f.fileName();
        };
        const QString draft = write(QStringLiteral("draft.txt"), QByteArray(20000, 'd'));
        const QString photo = write(QStringLiteral("photo.png"), m_photo, kPhotoTime);
        const QString broken = write(QStringLiteral("broken.jpg"), m_broken);
        const QString fresh = write(QStringLiteral("new.bin"), QByteArray(20000, 'n'));
        if (!run(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-s"), QStringLiteral("4"),
                                              QStringLiteral("-C"), m_image, QStringLiteral("16384")}))
            QSKIP("mkfs.fat or mtools are missing");
        // The draft sits in a folder of its own, so the new file written in
        // the root takes its clusters but not its folder entry.
        const QString at = QStringLiteral("::/");
        QVERIFY(run(QStringLiteral("mmd"), {QStringLiteral("-i"), m_image, QStringLiteral("::/docs")}));
        QVERIFY(run(QStringLiteral("mcopy"), {QStringLiteral("-i"), m_image, draft, QStringLiteral("::/docs/")}));
        QVERIFY(run(QStringLiteral("mcopy"), {QStringLiteral("-m"), QStringLiteral("-i"), m_image, photo, at}));
        QVERIFY(run(QStringLiteral("mcopy"), {QStringLiteral("-i"), m_image, broken, at}));
        QVERIFY(run(QStringLiteral("mdel"), {QStringLiteral("-i"), m_image, QStringLiteral("::/docs/draft.txt")}));
        QVERIFY(run(QStringLiteral("mcopy"), {QStringLiteral("-i"), m_image, fresh, at}));
        QVERIFY(run(QStringLiteral("mdel"), {QStringLiteral("-i"), m_image, QStringLiteral("::/photo.png")}));
    }

    void verify_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("expected");
        const QByteArray png = noisyImage("PNG");
        const QByteArray jpg = noisyImage("JPG");
        const QByteArray zip = storedZip({{"a.txt", QByteArray(3000, 'a')}, {"b/c.xml", "<c>text</c>"}});
        QByteArray badZip = zip;
        badZip[30 + 5 + 1500] = 'X'; // inside a.txt's data
        QTest::newRow("png whole") << "png" << png << 1;
        QTest::newRow("png damaged middle") << "png" << damagedPng(png) << 0;
        QTest::newRow("png cut") << "png" << png.first(png.size() / 2) << 0;
        QTest::newRow("jpg whole") << "jpg" << jpg << 1;
        QTest::newRow("jpg cut") << "jpg" << jpg.first(jpg.size() / 2) << 0;
        QTest::newRow("jpg damaged middle") << "jpg" << damagedJpeg(jpg) << 0;
        QTest::newRow("zip whole") << "zip" << zip << 1;
        QTest::newRow("zip entry changed") << "zip" << badZip << 0;
        QTest::newRow("docx of random bytes") << "docx" << png << 0;
        QTest::newRow("type without a check") << "dat" << png << -1;
    }

    void verify()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        QFETCH(int, expected);
        QCOMPARE(FindingChecks::verify(extension, bytes), expected);
    }

    // A photo is decoded smaller than it is, but one whose full size the
    // image reader refuses is still not called good.
    void pictureOverTheReadersLimit_data()
    {
        QTest::addColumn<int>("limitMiB");
        QTest::addColumn<int>("expected");
        QTest::newRow("within the limit") << QImageReader::allocationLimit() << 1;
        QTest::newRow("over the limit") << 1 << 0;
    }

    void pictureOverTheReadersLimit()
    {
        QFETCH(int, limitMiB);
        QFETCH(int, expected);
        const QByteArray jpg = noisyImage("JPG", 640); // 1.6 MB as 32-bit pixels
        const int before = QImageReader::allocationLimit();
        const auto restore = qScopeGuard([before] { QImageReader::setAllocationLimit(before); });
        QImageReader::setAllocationLimit(limitMiB);
        QCOMPARE(FindingChecks::verify(QStringLiteral("jpg"), jpg), expected);
    }

    // A scan of the image, then the checks: what each finding is stored with.
    void scanThenChecks()
    {
        ScanSession session(m_work.filePath(QStringLiteral("db")));
        QSignalSpy done(&session, &ScanSession::finished);
        QVERIFY(session.start(m_image, QStringLiteral("SSD")));
        QVERIFY(done.wait(kHangGuardMs));

        FindingChecks checks(session.database(), m_image);
        QSignalSpy finished(&checks, &FindingChecks::finished);
        checks.run();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);

        // A deleted short name has lost its first letter.
        QHash<QString, DeletedFileMetadata> quick;
        for (const DeletedFileMetadata &f : session.database()->getAllDeletedFiles())
            quick.insert(f.fileName.mid(1).toLower(), f);
        QVERIFY2(quick.contains(QStringLiteral("hoto.png")), qPrintable(quick.keys().join(u',')));
        QVERIFY(quick.contains(QStringLiteral("raft.txt")));
        const DeletedFileMetadata photo = quick.value(QStringLiteral("hoto.png"));
        QCOMPARE(photo.modified, kPhotoTime);
        QVERIFY(photo.created.isValid());
        QVERIFY(photo.accessed.isValid());
        QCOMPARE(photo.overwrittenPercent, 0);
        QCOMPARE(photo.verified, 1);
        QCOMPARE(conditionOf(photo), FindingCondition::Verified);
        const DeletedFileMetadata draft = quick.value(QStringLiteral("raft.txt"));
        QCOMPARE(draft.overwrittenPercent, 100);
        QCOMPARE(conditionOf(draft), FindingCondition::Overwritten);
        QCOMPARE(draft.verified, -1);

        // The carved copies, told apart by the hash of their bytes.
        QHash<QString, ScannedFile> carved;
        for (const ScannedFile &f : session.database()->getAllScannedFiles())
            carved.insert(f.contentHash, f);
        QVERIFY(carved.contains(sha256(m_photo)));
        QCOMPARE(carved.value(sha256(m_photo)).verified, 1);
        QCOMPARE(conditionOf(carved.value(sha256(m_photo))), FindingCondition::Verified);
        QVERIFY(carved.contains(sha256(m_broken)));
        QVERIFY(carved.value(sha256(m_broken)).verified != 1);
        QCOMPARE(conditionOf(carved.value(sha256(m_broken))), FindingCondition::Damaged);
    }

    // Beside a running scan the checks take the carved files as the scan
    // stores them, also those stored just before it ends, and end with what
    // the pass after the scan stores; or, stopped while they wait for more,
    // end at once.
    void followingTheScan_data()
    {
        QTest::addColumn<bool>("stopWhileWaiting");
        QTest::newRow("the scan ends") << false;
        QTest::newRow("stopped while waiting") << true;
    }

    void followingTheScan()
    {
        QFETCH(bool, stopWhileWaiting);
        // The rows of a scan of the image, and what the pass after it stores.
        QTemporaryDir dirs;
        ScanSession session(dirs.filePath(QStringLiteral("scan")));
        QSignalSpy scanned(&session, &ScanSession::finished);
        QVERIFY(session.start(m_image, QStringLiteral("SSD")));
        QVERIFY(scanned.wait(kHangGuardMs));
        QList<ScannedFile> rows = session.database()->getAllScannedFiles();
        QVERIFY(rows.size() >= 2);
        FindingChecks after(session.database(), m_image);
        after.run();
        const auto checked = [](const QList<ScannedFile> &files) {
            QStringList lines;
            for (const ScannedFile &f : files)
                lines << QStringLiteral("%1 %2 %3 %4 %5").arg(f.description).arg(f.verified).arg(f.contentHash, f.contentName,
                                                                                              f.contentTime.toString(Qt::ISODate));
            lines.sort();
            return lines;
        };
        const QStringList expected = checked(session.database()->getAllScannedFiles());

        // The same rows stored while the checks run, as a scan stores them.
        DatabaseManager db;
        QVERIFY(db.openDatabase(dirs.filePath(QStringLiteral("follow"))));
        for (ScannedFile &f : rows) {
            f.id = 0;
            f.verified = -1;
            f.contentHash.clear();
            f.contentName.clear();
            f.contentTime = QDateTime();
            f.contentTimeSource.clear();
        }
        const auto running = std::make_shared<std::atomic<bool>>(true);
        QThread thread;
        auto *checks = new FindingChecks(&db, m_image);
        checks->followScan(running);
        checks->moveToThread(&thread);
        connect(&thread, &QThread::finished, checks, &QObject::deleteLater);
        QSignalSpy finished(checks, &FindingChecks::finished);
        thread.start();
        QMetaObject::invokeMethod(checks, &FindingChecks::run, Qt::QueuedConnection);
        const auto stopThread = qScopeGuard([&] {
            checks->stop();
            thread.quit();
            thread.wait();
        });
        QCOMPARE(db.insertScannedFiles(rows.first(1)), 1);
        // The first row is checked while the scan still runs.
        QTRY_VERIFY_WITH_TIMEOUT(!db.getAllScannedFiles().first().contentHash.isEmpty(), kHangGuardMs);
        QVERIFY(finished.isEmpty());
        if (stopWhileWaiting) {
            checks->stop();
            QVERIFY(finished.wait(kHangGuardMs));
            QCOMPARE(finished.first().first().toBool(), true);
            return;
        }
        // The rest, stored just before the scan ends.
        QCOMPARE(db.insertScannedFiles(rows.mid(1)), int(rows.size() - 1));
        running->store(false);
        QVERIFY(finished.wait(kHangGuardMs));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(checked(db.getAllScannedFiles()), expected);
    }

    // A stop before the pass begins ends it at once, nothing stored.
    void stopBeforeStart()
    {
        DatabaseManager db;
        QVERIFY(db.openDatabase(m_work.filePath(QStringLiteral("stopdb"))));
        ScannedFile f;
        f.description = QStringLiteral("PNG_001");
        f.extension = QStringLiteral("png");
        f.size = 100;
        f.sectorSize = 512;
        QCOMPARE(db.insertScannedFiles({f}), 1);
        FindingChecks checks(&db, m_image);
        QSignalSpy finished(&checks, &FindingChecks::finished);
        checks.stop();
        checks.run();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(db.getAllScannedFiles().first().contentHash.isEmpty());
    }

    // The command line runs the checks before it lists, unless told not to.
    void commandLineJson_data()
    {
        QTest::addColumn<bool>("checks");
        QTest::newRow("with checks") << true;
        QTest::newRow("--no-checks") << false;
    }

    void commandLineJson()
    {
        QFETCH(bool, checks);
        QProcess cli;
        QStringList args{QStringLiteral("--json"), QStringLiteral("--list"), QStringLiteral("-q"), m_image};
        if (!checks)
            args.prepend(QStringLiteral("--no-checks"));
        cli.start(QStringLiteral(DR_CLI_PATH), args);
        QVERIFY(cli.waitForFinished(kHangGuardMs));
        QCOMPARE(cli.exitCode(), 0);
        const QJsonObject summary = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
        QJsonObject photo, draft, carvedPhoto, carvedBroken;
        for (const QJsonValue &v : summary.value(QStringLiteral("files")).toArray()) {
            const QJsonObject o = v.toObject();
            const QString path = o.value(QStringLiteral("path")).toString().toLower();
            if (path.endsWith(QStringLiteral("hoto.png")))
                photo = o;
            else if (path.endsWith(QStringLiteral("raft.txt")))
                draft = o;
            else if (o.value(QStringLiteral("sha256")).toString() == sha256(m_photo))
                carvedPhoto = o;
            else if (o.value(QStringLiteral("sha256")).toString() == sha256(m_broken))
                carvedBroken = o;
        }
        QCOMPARE(photo.value(QStringLiteral("modified")).toString(), QStringLiteral("2021-07-14T10:20:30Z"));
        QVERIFY(!photo.value(QStringLiteral("created")).toString().isEmpty());
        if (!checks) {
            QVERIFY(photo.value(QStringLiteral("condition")).isNull());
            QVERIFY(draft.value(QStringLiteral("overwrittenPercent")).isNull());
            return;
        }
        QCOMPARE(photo.value(QStringLiteral("condition")).toString(), QStringLiteral("verified"));
        QCOMPARE(photo.value(QStringLiteral("overwrittenPercent")).toInt(), 0);
        QCOMPARE(draft.value(QStringLiteral("condition")).toString(), QStringLiteral("overwritten"));
        QCOMPARE(draft.value(QStringLiteral("overwrittenPercent")).toInt(), 100);
        QCOMPARE(carvedPhoto.value(QStringLiteral("condition")).toString(), QStringLiteral("verified"));
        QCOMPARE(carvedBroken.value(QStringLiteral("condition")).toString(), QStringLiteral("damaged"));
    }

    // The image decoder comes with QtGui and the libraries under it, which a
    // run that decodes no picture never maps; one that decodes a picture
    // loads it then.
    void imageDecoderLoadedWhenAPictureIsDecoded_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("guiLoaded");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << false;
        QTest::newRow("quick scan without checks") << QStringList{QStringLiteral("--mode"), QStringLiteral("quick"), QStringLiteral("--no-checks")} << false;
        QTest::newRow("quick scan with checks, a deleted PNG") << QStringList{QStringLiteral("--mode"), QStringLiteral("quick")} << true;
    }

    void imageDecoderLoadedWhenAPictureIsDecoded()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, guiLoaded);
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        cli.setProcessEnvironment(env);
        if (args.first() != QLatin1String("--version"))
            args << QStringLiteral("-q") << m_image;
        cli.start(QStringLiteral(DR_CLI_PATH), args);
        QVERIFY(cli.waitForFinished(kHangGuardMs));
        QCOMPARE(cli.exitCode(), 0);
        const QByteArray loaderLog = cli.readAllStandardError();
        QVERIFY2(loaderLog.contains("file="), "the dynamic loader wrote no log");
        QCOMPARE(loaderLog.contains("libQt6Gui.so"), guiLoaded);
    }

    // A program whose image decoder is missing says so and leaves the
    // pictures unchecked: a picture it could not decode is never called good.
    void missingImageDecoderLeavesPicturesUnchecked()
    {
        QTemporaryDir alone;
        QVERIFY(alone.isValid());
        const QString program = alone.filePath(QStringLiteral("dataRecovery-cli"));
        QVERIFY(QFile::copy(QStringLiteral(DR_CLI_PATH), program));
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
        QProcess cli;
        cli.start(program, {QStringLiteral("--json"), QStringLiteral("--list"), QStringLiteral("-q"), m_image});
        QVERIFY(cli.waitForFinished(kHangGuardMs));
        QCOMPARE(cli.exitCode(), 0);
        const QString errors = QString::fromLocal8Bit(cli.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("pictures were not checked")) && errors.contains(QStringLiteral("image decoder is missing")),
                 qPrintable(errors));
        QJsonObject photo, draft, carvedPhoto, carvedBroken;
        for (const QJsonValue &v : QJsonDocument::fromJson(cli.readAllStandardOutput()).object().value(QStringLiteral("files")).toArray()) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("path")).toString().toLower().endsWith(QStringLiteral("hoto.png")))
                photo = o;
            else if (o.value(QStringLiteral("path")).toString().toLower().endsWith(QStringLiteral("raft.txt")))
                draft = o;
            else if (o.value(QStringLiteral("sha256")).toString() == sha256(m_photo))
                carvedPhoto = o;
            else if (o.value(QStringLiteral("sha256")).toString() == sha256(m_broken))
                carvedBroken = o;
        }
        QVERIFY(!photo.isEmpty() && !carvedPhoto.isEmpty() && !carvedBroken.isEmpty());
        for (const QJsonObject &picture : {photo, carvedPhoto, carvedBroken}) {
            QVERIFY(picture.value(QStringLiteral("verified")).isNull());
            QVERIFY(picture.value(QStringLiteral("condition")).toString() != QLatin1String("verified"));
        }
        // The checks that need no pictures still ran.
        QCOMPARE(photo.value(QStringLiteral("overwrittenPercent")).toInt(), 0);
        QCOMPARE(draft.value(QStringLiteral("condition")).toString(), QStringLiteral("overwritten"));
    }
};

int main(int argc, char **argv)
{
    // FAT keeps local times: the whole test, and the programs it starts,
    // read them as UTC.
    qputenv("TZ", "UTC");
    QCoreApplication app(argc, argv);
    TestFindingChecks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_findingchecks.moc"
