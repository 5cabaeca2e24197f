// Where restored files land and how they are counted, with both restore
// workers writing a whole job the way the front ends lay it out. Quick-scan
// records point into a small FAT16 image whose data sectors carry a known
// pattern; carved files come from in-memory devices, some of which fail.
// Targets are prepared the way an unfriendly or unlucky one could be: links
// planted in them, earlier results, FAT-family file systems, no space, a
// file-size limit, a stop in the middle of a file.

#include "platform/RawDevice.h"
#include "recovery/RecoveryWorker.h"
#include "recovery/RestoreLayout.h"
#include "recovery/TSKRecoveryWorker.h"
#include "LoopDevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr qint64 kImageSize = 16 * 1024 * 1024;
constexpr qint64 kPatternFrom = 2000 * 512;

// Everything below `root` without following links: a link shows where it
// points, a file its hash, a folder itself.
QMap<QString, QString> snapshot(const QString &root)
{
    QMap<QString, QString> state;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString key = QDir(root).relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            state.insert(key, QStringLiteral("link to ") + info.symLinkTarget());
        } else if (info.isDir()) {
            state.insert(key, QStringLiteral("folder"));
        } else {
            QFile f(info.filePath());
            f.open(QIODevice::ReadOnly);
            state.insert(key, QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()));
        }
    }
    return state;
}

QStringList leftovers(const QString &root)
{
    QStringList found;
    QDirIterator it(root, {QStringLiteral(".dataRecovery-*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A device of text that fails every read past `failFrom`, and calls
// `onRead` before each read.
class FakeDevice : public RawDevice {
public:
    FakeDevice(QByteArray data, qint64 failFrom, std::function<void()> onRead)
        : m_data(std::move(data)), m_failFrom(failFrom), m_onRead(std::move(onRead))
    {
    }
    qint64 readAt(qint64 offset, char *buffer, qint64 length, QString *error) const override
    {
        if (m_onRead)
            m_onRead();
        if (offset + length > m_failFrom && offset < m_data.size()) {
            if (error)
                *error = QStringLiteral("Input/output error");
            return -1;
        }
        if (offset >= m_data.size())
            return 0;
        const qint64 n = qMin(length, m_data.size() - offset);
        std::memcpy(buffer, m_data.constData() + offset, size_t(n));
        return n;
    }
    qint64 size() const override { return m_data.size(); }
    int sectorSize() const override { return 512; }
    QString path() const override { return QStringLiteral("fake"); }

private:
    QByteArray m_data;
    qint64 m_failFrom;
    std::function<void()> m_onRead;
};

QByteArray text(qint64 length)
{
    QByteArray bytes;
    bytes.reserve(length);
    // Lines of text, as the carver's text rule expects of a text file.
    while (bytes.size() < length)
        bytes += QByteArray::number(bytes.size()) + ((bytes.size() / 64) % 2 ? '\n' : ' ');
    bytes.truncate(length);
    return bytes;
}

ScannedFile carved(const QString &description, qint64 size)
{
    ScannedFile f;
    f.description = description;
    f.extension = QStringLiteral("txt");
    f.sectorNumber = 0;
    f.sectorSize = 512;
    f.size = quint64(size);
    return f;
}

// Mounts things for the length of a test and unmounts them again.
struct Mount {
    QString point;
    std::unique_ptr<LoopDevice> loop;
    ~Mount()
    {
        if (point.isEmpty())
            return;
        // A FUSE file system can be busy for a moment after its last file
        // was closed; as a last resort the mount is detached lazily.
        for (int i = 0; i < 20; ++i) {
            if (LoopDevice::run(QStringLiteral("umount"), {point}) == 0)
                return;
            QTest::qWait(100);
        }
        LoopDevice::run(QStringLiteral("umount"), {QStringLiteral("-l"), point});
    }
};

} // namespace

class TestRestoreOutput : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_image;
    QByteArray m_imageBytes;

    DeletedFileMetadata quick(const QString &name, quint64 startBlock, qint64 size) const
    {
        DeletedFileMetadata f;
        f.fileName = name;
        f.extension = QFileInfo(name).suffix().toLower();
        f.fileSize = quint64(size);
        f.runlist = {{startBlock, quint64((size + 511) / 512)}};
        return f;
    }
    QByteArray bytesOf(const DeletedFileMetadata &f) const
    {
        return m_imageBytes.mid(qsizetype(f.runlist.first().startCluster * 512), qsizetype(f.fileSize));
    }

    QList<RecoveryResult> restoreQuick(const QList<DeletedFileMetadata> &files, platform::SharedOutputFolder folder, const QString &image = {})
    {
        TSKRecoveryWorker worker;
        worker.setParameters(files, std::move(folder), image.isEmpty() ? m_image : image);
        QSignalSpy results(&worker, &TSKRecoveryWorker::fileRecovered);
        worker.startRecovery();
        QList<RecoveryResult> list;
        for (const auto &r : results)
            list << r.first().value<RecoveryResult>();
        return list;
    }

    // The reason per carved file; empty for a restored one.
    QStringList restoreDeep(const QList<ScannedFile> &files, platform::SharedOutputFolder folder, const RecoveryWorker::DeviceOpener &opener)
    {
        RecoveryWorker worker;
        worker.setDeviceOpener(opener);
        worker.setDrivePath(QStringLiteral("/dev/fake"));
        worker.setDeepScanSaveLocation(std::move(folder));
        QStringList reasons;
        QString current;
        connect(&worker, &RecoveryWorker::recoveryFailed, this, [&](const ScannedFile &, const QString &reason) { current = reason; });
        connect(&worker, &RecoveryWorker::recoveryFinished, this, [&] {
            reasons << current;
            current.clear();
        });
        worker.recoverFilesFromMetadata(files);
        return reasons;
    }

    // An exFAT file system on a loop device, mounted at `point`; false (and
    // the reason in *why) where that cannot be done here.
    bool mountExfat(Mount &mount, const QString &point, QString *why)
    {
        const QString image = m_dir.filePath(QStringLiteral("exfat-%1.img").arg(QFileInfo(point).fileName()));
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(16 << 20)) {
            *why = QStringLiteral("cannot make an image");
            return false;
        }
        f.close();
        if (LoopDevice::run(QStringLiteral("mkfs.exfat"), {image}) != 0) {
            *why = QStringLiteral("mkfs.exfat is missing");
            return false;
        }
        mount.loop = std::make_unique<LoopDevice>(image);
        if (!mount.loop->isAttached()) {
            *why = mount.loop->whyNot();
            return false;
        }
        QDir().mkpath(point);
        if (LoopDevice::run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("exfat"), mount.loop->device(), point}) != 0
            && LoopDevice::run(QStringLiteral("mount.exfat-fuse"), {mount.loop->device(), point}) != 0) {
            *why = QStringLiteral("neither the kernel nor FUSE mounts exFAT here");
            return false;
        }
        mount.point = point;
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath(QStringLiteral("fat16.img"));
        QCOMPARE(QProcess::execute(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("16"), m_image,
                                                                QString::number(kImageSize / 1024)}),
                 0);
        QFile f(m_image);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray pattern(int(kImageSize - kPatternFrom), '\0');
        for (qint64 i = 0; i < pattern.size(); ++i)
            pattern[i] = char(((kPatternFrom + i) * 31 + (kPatternFrom + i) / 512) & 0xff);
        QVERIFY(f.seek(kPatternFrom));
        QCOMPARE(f.write(pattern), qint64(pattern.size()));
        f.close();
        m_imageBytes = readAll(m_image);
    }

    // Nothing that sits in the target beforehand makes a restore write
    // outside it or over something already there; every file that is
    // restored has its own bytes under its own name.
    void restoreSafety_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("exfat");
        QTest::addColumn<QStringList>("names");
        const QStringList plain{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
        const QStringList cased{QStringLiteral("Photo.jpg"), QStringLiteral("PHOTO.JPG"), QStringLiteral("photo.jpg")};
        const QStringList refused{QStringLiteral("a?b.jpg"), QStringLiteral("c:d.jpg"), QStringLiteral("e*f.jpg"),
                                  QStringLiteral("g<h>i|j\"k.jpg"), QStringLiteral("Photo.jpg"), QStringLiteral("PHOTO.JPG")};
        QTest::newRow("planted file links") << "file links" << false << plain;
        QTest::newRow("planted folder link") << "folder link" << false << plain;
        QTest::newRow("existing result folder") << "result folder" << false << plain;
        QTest::newRow("planted result folder link") << "result folder link" << false << plain;
        QTest::newRow("two runs in the same second") << "two runs" << false << plain;
        QTest::newRow("names differing only in case") << "" << false << cased;
        QTest::newRow("names differing only in case, exFAT") << "" << true << cased;
        QTest::newRow("names with ?:* and more, exFAT") << "" << true << refused;
    }

    void restoreSafety()
    {
        QFETCH(QString, setup);
        QFETCH(bool, exfat);
        QFETCH(QStringList, names);

        QTemporaryDir dir;
        const QString outside = dir.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside + QStringLiteral("/folder")));
        {
            QFile victim(outside + QStringLiteral("/victim.txt"));
            QVERIFY(victim.open(QIODevice::WriteOnly));
            victim.write("keep me");
        }
        Mount mount;
        QString target = dir.filePath(QStringLiteral("target"));
        if (exfat) {
            QString why;
            if (!mountExfat(mount, target, &why))
                QSKIP(qPrintable(why));
        }
        QVERIFY(QDir().mkpath(target));
        const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
        const QString firstName = QStringLiteral("DataRecovery_2026-01-02_03-04-05");
        if (setup == QLatin1String("result folder")) {
            QVERIFY(QDir().mkpath(target + QLatin1Char('/') + firstName + QStringLiteral("/Quick-Scan-Files/JPG")));
            QFile old(target + QLatin1Char('/') + firstName + QStringLiteral("/Quick-Scan-Files/JPG/a.jpg"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier run's file");
        } else if (setup == QLatin1String("result folder link")) {
            QVERIFY(QFile::link(outside + QStringLiteral("/folder"), target + QLatin1Char('/') + firstName));
        }
        const QMap<QString, QString> outsideBefore = snapshot(outside);
        const QMap<QString, QString> targetBefore = snapshot(target);

        QList<DeletedFileMetadata> files;
        for (int i = 0; i < names.size(); ++i)
            files << quick(names.at(i), 3000 + 100 * quint64(i), 1000 + 300 * i);
        const QList<ScannedFile> deep{carved(QStringLiteral("TXT_001"), 0), carved(QStringLiteral("TXT_001"), 0)};
        const QByteArray deepBytes = text(3000);
        auto opener = [&deepBytes](const QString &, QString *) { return std::make_unique<FakeDevice>(deepBytes, qint64(1) << 40, nullptr); };

        const int runs = setup == QLatin1String("two runs") ? 2 : 1;
        QStringList recoveryFolders;
        for (int run = 0; run < runs; ++run) {
            RestoreLayout::Folders folders = RestoreLayout::foldersFor(target, now);
            QVERIFY(RestoreLayout::createFolders(folders));
            QVERIFY(RestoreLayout::writeReadme(folders, now));
            recoveryFolders << folders.recoveryFolder;
            if (setup == QLatin1String("file links")) {
                QVERIFY(QDir().mkpath(folders.quickScanFolder + QStringLiteral("/JPG")));
                QVERIFY(QFile::link(outside + QStringLiteral("/victim.txt"), folders.quickScanFolder + QStringLiteral("/JPG/a.jpg")));
                QVERIFY(QFile::link(outside + QStringLiteral("/created.txt"), folders.quickScanFolder + QStringLiteral("/JPG/b.jpg")));
            } else if (setup == QLatin1String("folder link")) {
                QVERIFY(QFile::link(outside + QStringLiteral("/folder"), folders.quickScanFolder + QStringLiteral("/JPG")));
            }

            const QList<RecoveryResult> results = restoreQuick(files, folders.quick);
            QCOMPARE(results.size(), files.size());
            QSet<QString> paths;
            for (int i = 0; i < results.size(); ++i) {
                const RecoveryResult &r = results.at(i);
                if (setup == QLatin1String("folder link")) {
                    // The type folder is not a folder of this job: the file
                    // is not written anywhere, and says so.
                    QVERIFY(!r.success);
                    QVERIFY(!r.errorMessage.isEmpty());
                    continue;
                }
                QVERIFY2(r.success, qPrintable(r.errorMessage));
                QVERIFY2(r.outputPath.startsWith(folders.quickScanFolder + QStringLiteral("/JPG/")), qPrintable(r.outputPath));
                QVERIFY(!QFileInfo(r.outputPath).isSymLink());
                QVERIFY(readAll(r.outputPath) == bytesOf(files.at(i)));
                paths.insert(r.outputPath.toCaseFolded());
            }
            if (setup != QLatin1String("folder link"))
                QCOMPARE(paths.size(), files.size());
            if (setup == QLatin1String("file links")) {
                // The links stay what they were; the files take other names.
                QCOMPARE(QFileInfo(folders.quickScanFolder + QStringLiteral("/JPG/a.jpg")).symLinkTarget(), outside + QStringLiteral("/victim.txt"));
                QCOMPARE(QFileInfo(folders.quickScanFolder + QStringLiteral("/JPG/b.jpg")).symLinkTarget(), outside + QStringLiteral("/created.txt"));
                QCOMPARE(QFileInfo(results.at(0).outputPath).fileName(), QStringLiteral("a (1).jpg"));
            }

            const QStringList reasons = restoreDeep(deep, folders.deep, opener);
            QCOMPARE(reasons, (QStringList{QString(), QString()}));
            const QStringList carvedNames = QDir(folders.deepScanFolder + QStringLiteral("/TXT")).entryList(QDir::Files, QDir::Name);
            QCOMPARE(carvedNames, (QStringList{QStringLiteral("TXT_001 (1).txt"), QStringLiteral("TXT_001.txt")}));
            for (const QString &name : carvedNames)
                QVERIFY(readAll(folders.deepScanFolder + QStringLiteral("/TXT/") + name) == deepBytes);
        }

        // The outside world and what the target held before are untouched.
        QCOMPARE(snapshot(outside), outsideBefore);
        const QMap<QString, QString> targetAfter = snapshot(target);
        for (auto it = targetBefore.begin(); it != targetBefore.end(); ++it)
            QCOMPARE(targetAfter.value(it.key()), it.value());
        QCOMPARE(leftovers(target), QStringList());
        // Each run has a result folder of its own.
        const bool taken = setup.startsWith(QLatin1String("result folder"));
        QCOMPARE(QFileInfo(recoveryFolders.first()).fileName(), taken ? firstName + QStringLiteral(" (1)") : firstName);
        if (runs == 2)
            QCOMPARE(QFileInfo(recoveryFolders.last()).fileName(), firstName + QStringLiteral(" (1)"));
    }

    // A folder of the job replaced by a link after it was made (while the
    // confirmation is on screen, or by another process racing the restore):
    // the README and every file still go into the folders the layout made,
    // now under their new name, and nothing into the link's target.
    void linkSwappedInAfterTheFolderWasMade_data()
    {
        QTest::addColumn<QStringList>("swapped"); // below the chosen folder, moved aside and replaced by links
        QTest::addColumn<QString>("jobNow");      // where the job folder is afterwards
        QTest::addColumn<QString>("typeSuffix");  // what its two folders are called afterwards
        const QString job = QStringLiteral("DataRecovery_2026-01-02_03-04-05");
        QTest::newRow("the job folder") << QStringList{job} << job + QStringLiteral(".moved") << QString();
        QTest::newRow("the quick and deep folders")
            << QStringList{job + QStringLiteral("/Quick-Scan-Files"), job + QStringLiteral("/Deep-Scan-Files")} << job << ".moved";
        QTest::newRow("the chosen folder") << QStringList{QStringLiteral(".")} << QStringLiteral("../target.moved/") + job << QString();
    }

    void linkSwappedInAfterTheFolderWasMade()
    {
        QFETCH(QStringList, swapped);
        QFETCH(QString, jobNow);
        QFETCH(QString, typeSuffix);
        QTemporaryDir dir;
        const QString outside = dir.filePath(QStringLiteral("outside"));
        const QString target = dir.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QDir().mkpath(target));
        const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
        RestoreLayout::Folders folders = RestoreLayout::foldersFor(target, now);
        QVERIFY(RestoreLayout::createFolders(folders));

        for (const QString &relative : swapped) {
            const QString path = QDir::cleanPath(target + QLatin1Char('/') + relative);
            QVERIFY(QDir().rename(path, path + QStringLiteral(".moved")));
            QVERIFY(QFile::link(outside, path));
        }
        QVERIFY(RestoreLayout::writeReadme(folders, now));
        const QList<DeletedFileMetadata> files{quick(QStringLiteral("a.jpg"), 3000, 1000), quick(QStringLiteral("b.jpg"), 3100, 1300)};
        for (const RecoveryResult &r : restoreQuick(files, folders.quick))
            QVERIFY2(r.success, qPrintable(r.errorMessage));
        const QByteArray deepBytes = text(3000);
        auto opener = [&deepBytes](const QString &, QString *) { return std::make_unique<FakeDevice>(deepBytes, qint64(1) << 40, nullptr); };
        QCOMPARE(restoreDeep({carved(QStringLiteral("TXT_001"), 0)}, folders.deep, opener), QStringList{QString()});

        QCOMPARE(snapshot(outside), (QMap<QString, QString>{}));
        const QString job = QDir::cleanPath(target + QLatin1Char('/') + jobNow);
        const QString quickNow = job + QStringLiteral("/Quick-Scan-Files") + typeSuffix;
        const QString deepNow = job + QStringLiteral("/Deep-Scan-Files") + typeSuffix;
        QCOMPARE(readAll(job + QStringLiteral("/README.txt")), RestoreLayout::readmeText(now).toUtf8());
        QVERIFY(readAll(quickNow + QStringLiteral("/JPG/a.jpg")) == bytesOf(files.at(0)));
        QVERIFY(readAll(quickNow + QStringLiteral("/JPG/b.jpg")) == bytesOf(files.at(1)));
        QVERIFY(readAll(deepNow + QStringLiteral("/TXT/TXT_001.txt")) == deepBytes);
    }

    // A file that does not reach the target whole counts as failed, says
    // why, and leaves nothing under its name or a temporary one; the files
    // around it are restored as usual.
    void honestCounts_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("reason"); // expected in the failed file's reason
        QTest::newRow("target full") << "full" << "No space left on device";
        QTest::newRow("file-size limit") << "fsize" << "File too large";
        QTest::newRow("carved file whose read fails part-way") << "read error" << "Read error at byte";
        QTest::newRow("stop in the middle of a carved file") << "stop" << "Stopped before the file was complete";
    }

    void honestCounts()
    {
        QFETCH(QString, condition);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkpath(target));
        Mount mount;
        if (condition == QLatin1String("full")) {
            if (::geteuid() != 0)
                QSKIP("mounting a small tmpfs needs root");
            if (LoopDevice::run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                          QStringLiteral("size=256k"), QStringLiteral("tmpfs"), target})
                != 0)
                QSKIP("cannot mount a tmpfs here");
            mount.point = target;
        }
        struct Limit {
            bool set = false;
            rlimit old {};
            void (*oldHandler)(int) = nullptr;
            ~Limit()
            {
                if (set) {
                    ::setrlimit(RLIMIT_FSIZE, &old);
                    std::signal(SIGXFSZ, oldHandler);
                }
            }
        } limit;
        if (condition == QLatin1String("fsize")) {
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit.old), 0);
            limit.oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            limit.set = true;
            rlimit small = limit.old;
            small.rlim_cur = 128 * 1024;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }

        RestoreLayout::Folders folders = RestoreLayout::foldersFor(target, QDateTime::currentDateTime());
        QVERIFY(RestoreLayout::createFolders(folders));

        const bool quickToo = condition == QLatin1String("full") || condition == QLatin1String("fsize");
        const QList<DeletedFileMetadata> files{quick(QStringLiteral("small.jpg"), 3000, 2000), quick(QStringLiteral("large.jpg"), 4000, 600 * 1024)};
        if (quickToo) {
            const QList<RecoveryResult> results = restoreQuick(files, folders.quick);
            QCOMPARE(results.size(), 2);
            QVERIFY2(results.at(0).success, qPrintable(results.at(0).errorMessage));
            QVERIFY(readAll(results.at(0).outputPath) == bytesOf(files.at(0)));
            QVERIFY(!results.at(1).success);
            QVERIFY2(results.at(1).errorMessage.contains(reason), qPrintable(results.at(1).errorMessage));
            QVERIFY(results.at(1).outputPath.isEmpty());
            QCOMPARE(QDir(folders.quickScanFolder + QStringLiteral("/JPG")).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QStringLiteral("small.jpg")});
        }

        const QByteArray small = text(2000), large = text(600 * 1024);
        RecoveryWorker *running = nullptr;
        int opened = 0;
        // The carved files are read one after the other, the small one
        // first; the large one spans several reads of the carver.
        auto opener = [&](const QString &, QString *) -> std::unique_ptr<RawDevice> {
            if (opened++ == 0)
                return std::make_unique<FakeDevice>(small, qint64(1) << 40, nullptr);
            const qint64 failFrom = condition == QLatin1String("read error") ? 300 * 1024 : qint64(1) << 40;
            return std::make_unique<FakeDevice>(large, failFrom, [&] {
                if (condition == QLatin1String("stop"))
                    running->stop();
            });
        };
        RecoveryWorker worker;
        running = &worker;
        worker.setDeviceOpener(opener);
        worker.setDrivePath(QStringLiteral("/dev/fake"));
        worker.setDeepScanSaveLocation(folders.deep);
        QStringList reasons;
        QString current;
        connect(&worker, &RecoveryWorker::recoveryFailed, this, [&](const ScannedFile &, const QString &why) { current = why; });
        connect(&worker, &RecoveryWorker::recoveryFinished, this, [&] {
            reasons << current;
            current.clear();
        });
        // recoverFromMetadata keeps going after a stop: the stop is about
        // the file being read.
        worker.recoverFromMetadata(carved(QStringLiteral("TXT_001"), 0));
        worker.recoverFromMetadata(carved(QStringLiteral("TXT_002"), 0));
        QCOMPARE(reasons.size(), 2);
        QCOMPARE(reasons.at(0), QString());
        QVERIFY2(reasons.at(1).contains(reason), qPrintable(reasons.at(1)));
        QCOMPARE(QDir(folders.deepScanFolder + QStringLiteral("/TXT")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("TXT_001.txt")});
        QVERIFY(readAll(folders.deepScanFolder + QStringLiteral("/TXT/TXT_001.txt")) == small);
        QCOMPARE(leftovers(target), QStringList());
    }

    // A carved file's preview reads no more than its cap, and nothing more
    // once cancelled, however large the file is.
    void previewCarveIsBounded_data()
    {
        QTest::addColumn<quint64>("limit");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<qint64>("expected"); // bytes, a prefix of the file; -1: fewer than the uncapped read
        QTest::newRow("capped") << quint64(4096) << false << qint64(4096);
        QTest::newRow("cap not on a sector boundary") << quint64(1000) << false << qint64(1000);
        QTest::newRow("cancelled") << quint64(0) << true << qint64(-1);
    }
    void previewCarveIsBounded()
    {
        QFETCH(quint64, limit);
        QFETCH(bool, cancelled);
        QFETCH(qint64, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.img"));
        const QByteArray bytes = text(3 << 20);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), bytes.size());
        }
        const std::atomic<bool> cancel{cancelled};
        const ScannedFile file = carved(QStringLiteral("TXT_001"), 0);
        const QByteArray whole = RecoveryWorker::carveDeepScanFileToBuffer(file, path);
        QVERIFY2(whole.size() > 64 * 1024, qPrintable(QString::number(whole.size())));
        const QByteArray got = RecoveryWorker::carveDeepScanFileToBuffer(file, path, limit, &cancel);
        QVERIFY(got == bytes.left(got.size()));
        if (expected >= 0)
            QCOMPARE(got.size(), expected);
        else
            QVERIFY2(got.size() < whole.size(), qPrintable(QString::number(got.size())));
    }

    // A carved file whose end the scan did not find is written up to the
    // last byte its structure vouches for and reported as partial, when that
    // is still where the scan saw it; offsets off a sector start are kept.
    void partialCarvedFiles_data()
    {
        QTest::addColumn<qint64>("recordedSize"); // -1: what the walk accepts
        QTest::addColumn<quint32>("byteInSector");
        QTest::addColumn<QString>("reason");      // empty: written as partial
        QTest::newRow("partial picture") << qint64(-1) << quint32(0) << QString();
        QTest::newRow("partial picture at byte 17 of a sector") << qint64(-1) << quint32(17) << QString();
        QTest::newRow("changed since the scan") << qint64(5000) << quint32(0) << "The file changed since the scan";
    }
    void partialCarvedFiles()
    {
        QFETCH(qint64, recordedSize);
        QFETCH(quint32, byteInSector);
        QFETCH(QString, reason);
        // A picture whose scan data breaks off at a marker no JPEG has: its
        // walk accepts the bytes up to there and finds no end.
        const QByteArray picture = QByteArray::fromHex("FFD8FFC0000B080001000101011100FFDA000801010000003F00") + QByteArray(3000, '\x55');
        const QByteArray device = QByteArray(byteInSector, '\x07') + picture + QByteArray::fromHex("FF02") + QByteArray(8192, '\x33');
        QTemporaryDir dir;
        RecoveryWorker worker;
        worker.setDeviceOpener([&](const QString &, QString *) { return std::make_unique<FakeDevice>(device, qint64(1) << 40, nullptr); });
        worker.setDrivePath(QStringLiteral("/dev/fake"));
        worker.setDeepScanSaveLocation(openOutputFolder(dir.path()));
        ScannedFile f = carved(QStringLiteral("JPG_001"), recordedSize < 0 ? picture.size() : recordedSize);
        f.extension = QStringLiteral("jpg");
        f.endFound = false;
        f.byteInSector = byteInSector;
        QString failure;
        qint64 partial = -1;
        connect(&worker, &RecoveryWorker::recoveryFailed, this, [&](const ScannedFile &, const QString &why) { failure = why; });
        connect(&worker, &RecoveryWorker::partialFileRestored, this, [&](const ScannedFile &, qint64 bytes) { partial = bytes; });
        worker.recoverFilesFromMetadata({f});
        const QString written = dir.filePath(QStringLiteral("JPG/JPG_001.jpg"));
        if (!reason.isEmpty()) {
            QVERIFY2(failure.startsWith(reason), qPrintable(failure));
            QCOMPARE(partial, qint64(-1));
            QCOMPARE(leftovers(dir.path()), QStringList());
            return;
        }
        QCOMPARE(failure, QString());
        QCOMPARE(partial, qint64(picture.size()));
        QVERIFY(readAll(written) == picture);
    }

    // A file written piece by piece, hashed on the file's own thread while
    // the next piece is filled: the hash is the one of the bytes that reached
    // the file, whether the pieces outnumber the hasher's ring, a limit cuts
    // the hash inside a piece, or the file is cut back afterwards.
    void piecesAreHashedAsWritten_data()
    {
        QTest::addColumn<QList<int>>("pieces");
        QTest::addColumn<qint64>("hashLimit"); // -1: all
        QTest::addColumn<qint64>("cutTo");     // -1: not cut
        QTest::addColumn<bool>("hashKnown");
        const QList<int> many{4096, 1, 70000, 512, 3000, 65536, 17, 100000, 4096, 9};
        QTest::newRow("one piece") << QList<int>{5000} << qint64(-1) << qint64(-1) << true;
        QTest::newRow("more pieces than the hasher holds") << many << qint64(-1) << qint64(-1) << true;
        QTest::newRow("limit inside a later piece, cut there") << many << qint64(150000) << qint64(150000) << true;
        QTest::newRow("cut below what was hashed") << many << qint64(-1) << qint64(1000) << false;
        QTest::newRow("limit not cut to: the hash is unknown") << many << qint64(150000) << qint64(-1) << false;
    }
    void piecesAreHashedAsWritten()
    {
        QFETCH(QList<int>, pieces);
        QFETCH(qint64, hashLimit);
        QFETCH(qint64, cutTo);
        QFETCH(bool, hashKnown);
        QTemporaryDir dir;
        platform::SharedOutputFolder folder = openOutputFolder(dir.path());
        QVERIFY(folder);
        OutputFile out(*folder);
        QVERIFY(out.open());
        out.setHashLimit(hashLimit);
        QByteArray all;
        for (const int length : pieces) {
            char *piece = out.nextPiece(length);
            const QByteArray bytes = text(all.size() + length).sliced(all.size());
            std::memcpy(piece, bytes.constData(), size_t(length));
            QVERIFY(out.writePiece(length));
            all += bytes;
        }
        if (cutTo >= 0) {
            QVERIFY(out.truncate(cutTo));
            all.truncate(cutTo);
        }
        OutputPaths::UniqueNamer namer;
        QVERIFY2(out.commit(all.size(), namer, QStringLiteral("f.txt")), qPrintable(out.error()));
        QVERIFY(readAll(out.path()) == all);
        QCOMPARE(out.sha256(), hashKnown ? QCryptographicHash::hash(all, QCryptographicHash::Sha256).toHex() : QByteArray());
    }

    // Carved files restored several at a time come out as one after the
    // other gives them: the same names in list order (two files of one name
    // included), bytes, hashes and failures, each reported in list order.
    void carvedFilesAtOnce()
    {
        constexpr qint64 kSpacing = 2 << 20;
        QByteArray bytes;
        QList<ScannedFile> files;
        for (int i = 0; i < 9; ++i) {
            bytes.resize(i * kSpacing, '\0');
            bytes += text(3000 + 7000 * i);
            ScannedFile f = carved(i == 5 ? QStringLiteral("TXT_002") : QStringLiteral("TXT_%1").arg(i, 3, 10, QLatin1Char('0')), 0);
            f.id = i + 1;
            f.sectorNumber = quint64(i * kSpacing / 512);
            files << f;
        }
        bytes.resize(9 * kSpacing, '\0');
        // The last file's bytes cannot be read.
        const FakeDevice device(bytes, 8 * kSpacing + 4096, nullptr);
        struct Outcome {
            qsizetype index;
            QString error;
            QString name;
            QByteArray sha;
            QByteArray content;
        };
        const auto restore = [&](int threads, const QString &path) {
            RecoveryWorker worker;
            worker.setDeepScanSaveLocation(openOutputFolder(path));
            QList<Outcome> outcomes;
            QList<qsizetype> started;
            worker.restoreAll(device, files, {}, threads, [&](qsizetype i) { started << i; },
                              [&](qsizetype i, const RecoveryWorker::Written &w, const QString &written) {
                                  outcomes.append({i, w.error, written.isEmpty() ? QString() : QDir(path).relativeFilePath(written), w.sha256,
                                                  written.isEmpty() ? QByteArray() : readAll(written)});
                              });
            [&] { QCOMPARE(started, (QList<qsizetype>{0, 1, 2, 3, 4, 5, 6, 7, 8})); }();
            return outcomes;
        };
        QTemporaryDir one, many;
        const QList<Outcome> sequential = restore(1, one.path());
        const QList<Outcome> parallel = restore(4, many.path());
        QCOMPARE(parallel.size(), files.size());
        QCOMPARE(sequential.size(), files.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            const Outcome &a = sequential.at(i), &b = parallel.at(i);
            QCOMPARE(b.index, i);
            QCOMPARE(b.error, a.error);
            QCOMPARE(b.name, a.name);
            QCOMPARE(b.sha, a.sha);
            QVERIFY(b.content == a.content);
            if (b.error.isEmpty())
                QCOMPARE(b.sha, QCryptographicHash::hash(b.content, QCryptographicHash::Sha256).toHex());
        }
        QCOMPARE(parallel.at(5).name, QStringLiteral("TXT/TXT_002 (1).txt"));
        QVERIFY2(parallel.at(8).error.startsWith(QStringLiteral("Read error")), qPrintable(parallel.at(8).error));
        QCOMPARE(leftovers(many.path()), QStringList());
    }

    // A stop while several carved files are being copied: the files under
    // way end as stopped and leave nothing, no file is started after it,
    // and what was named before is whole.
    void stopWhileCarvedFilesAreCopied()
    {
        constexpr qint64 kSpacing = 4 << 20;
        constexpr int kFiles = 12;
        QByteArray bytes;
        QList<ScannedFile> files;
        for (int i = 0; i < kFiles; ++i) {
            bytes.resize(i * kSpacing, '\0');
            bytes += text(2 << 20);
            ScannedFile f = carved(QStringLiteral("TXT_%1").arg(i, 3, 10, QLatin1Char('0')), 0);
            f.sectorNumber = quint64(i * kSpacing / 512);
            files << f;
        }
        bytes.resize(kFiles * kSpacing, '\0');
        RecoveryWorker worker;
        std::atomic<int> reads{0};
        const FakeDevice device(bytes, qint64(1) << 40, [&] {
            if (reads.fetch_add(1) == 30)
                worker.stop();
        });
        QTemporaryDir dir;
        worker.setDeepScanSaveLocation(openOutputFolder(dir.path()));
        QList<qsizetype> done;
        int stopped = 0;
        worker.restoreAll(device, files, {}, 4, {}, [&](qsizetype i, const RecoveryWorker::Written &w, const QString &written) {
            done << i;
            if (w.error.isEmpty())
                QVERIFY(readAll(written) == bytes.mid(i * kSpacing, w.bytes));
            else if (w.error == QStringLiteral("Stopped before the file was complete"))
                ++stopped;
            else
                QFAIL(qPrintable(w.error));
        });
        QVERIFY(stopped > 0);
        QVERIFY2(done.size() < kFiles, qPrintable(QString::number(done.size())));
        for (qsizetype i = 0; i < done.size(); ++i)
            QCOMPARE(done.at(i), i);
        QCOMPARE(leftovers(dir.path()), QStringList());
    }

    // A stop while a large quick-scan file is being written: the file is
    // dropped, not kept short under its name.
    void stopInTheMiddleOfAQuickFile()
    {
        const QString image = m_dir.filePath(QStringLiteral("fat32-large.img"));
        QCOMPARE(QProcess::execute(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("32"), image,
                                                                QString::number(1024 * 1024)}),
                 0);
        DeletedFileMetadata file;
        file.fileName = QStringLiteral("film.mp4");
        file.extension = QStringLiteral("mp4");
        file.fileSize = quint64(900) << 20;
        file.runlist = {{100000, file.fileSize / 512}};

        QTemporaryDir out;
        auto *worker = new TSKRecoveryWorker;
        worker->setParameters({file}, openOutputFolder(out.path()), image);
        QThread thread;
        worker->moveToThread(&thread);
        connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        QList<RecoveryResult> results;
        bool finished = false;
        connect(worker, &TSKRecoveryWorker::fileRecovered, this, [&](const RecoveryResult &r) { results << r; });
        connect(worker, &TSKRecoveryWorker::recoveryFinished, this, [&] { finished = true; });
        thread.start();
        QMetaObject::invokeMethod(worker, "startRecovery", Qt::QueuedConnection);
        // Stop once the file is on its way.
        auto partialSize = [&out] {
            const QStringList parts = leftovers(out.path());
            return parts.isEmpty() ? qint64(0) : QFileInfo(parts.first()).size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(partialSize() >= (8 << 20) || finished, 300000);
        worker->stopRecovery();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 300000);
        thread.quit();
        thread.wait();
        QCOMPARE(results.size(), 1);
        QVERIFY(!results.first().success);
        QCOMPARE(results.first().errorMessage, QStringLiteral("Stopped before the file was complete"));
        QCOMPARE(QDir(out.path() + QStringLiteral("/MP4")).entryList(QDir::Files | QDir::Hidden), QStringList());
        QFile::remove(image);
    }
};

QTEST_GUILESS_MAIN(TestRestoreOutput)
#include "tst_restoreoutput.moc"
