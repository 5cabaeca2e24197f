/*
 * Restores carved files by copying each one out of a raw device through the Carver into a folder
 * named for its type, then giving it its final name. copyFile() reads and writes, gathers the
 * first and last bytes for ContentFacts and checks that the copy ended where the scan ended it;
 * nameFile() commits the name through the one shared UniqueNamer. restoreAll() runs copyFile() on
 * several threads a bounded distance ahead while names are given in list order on the calling
 * thread, and m_foldersMutex guards the output folders those threads share. RecoveryManager runs a
 * worker on a thread it owns.
 */
#include "recovery/RecoveryWorker.h"

#include "deepscan/Carver.h"
#include "drives/DevicePathUtils.h"
#include "platform/BlockDevices.h"
#include "platform/RawDevice.h"
#include "recovery/ContentFacts.h"
#include "recovery/OutputPaths.h"

#include <QDebug>
#include <QThread>
#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <condition_variable>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Passes reads through and remembers the first one that failed, which the
// carver by itself takes for the end of the data.
class ReadWatch : public RawDevice {
public:
    // Holds a reference only: the wrapped device must outlive the watch, as it does in copyFile(),
    // where the watch is a local of the call that received the device.
    explicit ReadWatch(const RawDevice &device) : m_device(device) {}
    // Reads pass through unchanged; only the first failure is kept, with its offset, so a later
    // read cannot replace it, and the device's own reason still reaches a caller that asked for
    // it.
    qint64 readAt(qint64 offset, char *buffer, qint64 length, QString *error = nullptr) const override
    {
        QString reason;
        const qint64 n = m_device.readAt(offset, buffer, length, &reason);
        if (n < 0 && m_failure.isEmpty())
            m_failure = QStringLiteral("Read error at byte %1 of the device: %2").arg(QString::number(offset), reason);
        if (error)
            *error = reason;
        return n;
    }
    qint64 size() const override { return m_device.size(); }
    int sectorSize() const override { return m_device.sectorSize(); }
    QString path() const override { return m_device.path(); }
    QString failure() const { return m_failure; }

private:
    const RawDevice &m_device;
    // Mutable because readAt() is const in RawDevice, yet it must record the failure.
    mutable QString m_failure;
};

} // namespace

// The default opener is RawDevice::open; setDeviceOpener() replaces it, and only
// recoverFromMetadata() uses it.
RecoveryWorker::RecoveryWorker(QObject *parent)
    : QObject(parent), m_opener([](const QString &path, QString *error) { return RawDevice::open(path, error); })
{
    registerScanRecordTypes();
}

RecoveryWorker::~RecoveryWorker() = default;

void RecoveryWorker::setDrivePath(const QString &drivePath)
{
    m_drivePath = drivePath;
}

void RecoveryWorker::setDeepScanSaveLocation(platform::SharedOutputFolder saveLocation)
{
    m_outputFolders.setBase(std::move(saveLocation));
}

void RecoveryWorker::stop()
{
    m_stop.store(true);
}

void RecoveryWorker::recoverFilesFromMetadata(const QList<ScannedFile> &files)
{
    // Each batch starts unstopped and with a newly made UniqueNamer; a stop is looked at only
    // between files, the file under way being ended by the stop flag copyFile() hands to the
    // carver.
    m_stop.store(false);
    m_namer = OutputPaths::UniqueNamer();
    for (const ScannedFile &file : files) {
        if (m_stop.load())
            break;
        recoverFromMetadata(file);
    }
}

void RecoveryWorker::recoverFromMetadata(const ScannedFile &file)
{
    // The device is opened again for each file. The scope guard stamps folder times on every way
    // out, failures included, and recoveryFinished() comes once per file, after recoveryFailed(),
    // or after partialFileRestored() and deletedFileFound().
    const QString devicePath = DevicePathUtils::toDevicePath(m_drivePath);
    QString openError;
    // An empty device path gives no device without asking the opener, so openError stays empty in
    // the message.
    const std::unique_ptr<RawDevice> device = devicePath.isEmpty() ? nullptr : m_opener(devicePath, &openError);
    const auto stampAtEnd = qScopeGuard([this] { m_outputFolders.stampFolderTimes(); });
    if (!device) {
        qWarning() << "[RecoveryWorker] Cannot open device:" << devicePath;
        emit recoveryFailed(file, QStringLiteral("Cannot open device %1: %2").arg(devicePath, openError));
        emit recoveryFinished();
        return;
    }
    const Written written = writeFile(*device, file);
    if (written.error.isEmpty()) {
        if (written.partial)
            emit partialFileRestored(file, written.bytes);
        emit deletedFileFound(QStringLiteral("%1 at sector %2").arg(file.description, QString::number(file.sectorNumber)));
    } else {
        qWarning() << "[RecoveryWorker] Cannot restore" << file.description << written.error;
        emit recoveryFailed(file, written.error);
    }
    emit recoveryFinished();
}

const platform::OutputFolder *RecoveryWorker::typeFolder(const QString &name, QString *error)
{
    // Locked because copyFile() calls this from several threads. Without a base the desktop
    // fallback is opened on first need, and tried again on each call while it cannot be; folder()
    // is asked either way and its error reaches the caller.
    const std::lock_guard lock(m_foldersMutex);
    if (!m_outputFolders.base()) {
        const QString fallback = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/RecoveredDeepScan");
        QString why;
        m_outputFolders.setBase(openOutputFolder(fallback, &why));
        if (!m_outputFolders.base())
            qWarning() << "[RecoveryWorker] Cannot open output folder" << fallback << why;
    }
    return m_outputFolders.folder(name, error);
}

RecoveryWorker::Written RecoveryWorker::writeFile(const RawDevice &device, const ScannedFile &file, QString *outputPath,
                                                  const QDateTime &knownTime)
{
    Copied copied = copyFile(device, file, knownTime);
    return nameFile(copied, outputPath);
}

RecoveryWorker::Copied RecoveryWorker::copyFile(const RawDevice &device, const ScannedFile &file, const QDateTime &knownTime)
{
    Copied copied;
    // Every failure drops the output file, so nameFile() passes such a result through untouched.
    const auto failed = [&copied](const QString &why) {
        copied.written.error = why;
        copied.out.reset();
        return std::move(copied);
    };
    // The extension in upper case, made fit for a file name; UNKNOWN when the scan found none.
    copied.typeFolder = file.extension.isEmpty() ? QStringLiteral("UNKNOWN") : OutputPaths::sanitizeFileName(file.extension.toUpper());
    QString folderError;
    const platform::OutputFolder *folder = typeFolder(copied.typeFolder, &folderError);
    if (!folder)
        return failed(QStringLiteral("Cannot open output folder %1: %2").arg(copied.typeFolder, folderError));

    copied.out = std::make_unique<OutputFile>(*folder);
    OutputFile &out = *copied.out;
    if (!out.open())
        return failed(out.error());
    const ReadWatch watched(device);
    // A recorded sector size below 1 falls back to 512.
    const qint64 sectorSize = file.sectorSize < 1 ? 512 : qint64(file.sectorSize);
    // A partial file keeps what its walk accepted, which the scan recorded
    // as its size; only those bytes are hashed and read for facts.
    const qint64 keep = file.endFound ? -1 : qint64(file.size);
    out.setHashLimit(keep);
    // The first and last bytes, on their way to the file, for the facts
    // its content tells (no second read).
    QByteArray head, tail;
    qint64 seen = 0;
    Carver::Output sink{
        [&](QByteArrayView bytes) {
            // Only the first `keep` bytes feed the facts: keep 1000, seen 900 and a 300-byte piece
            // give take 100; once seen reaches keep, take is 0. The head fills to kHeadBytes
            // first, the rest of the piece goes to the tail, which is trimmed from the front to
            // its last kTailBytes.
            const qint64 take = keep < 0 ? bytes.size() : qBound<qint64>(0, keep - seen, bytes.size());
            const QByteArrayView kept = bytes.first(take);
            const qint64 toHead = qMin<qint64>(ContentFacts::kHeadBytes - head.size(), kept.size());
            head.append(kept.first(toHead));
            if (toHead < kept.size()) {
                tail.append(kept.sliced(toHead).last(qMin<qint64>(kept.size() - toHead, ContentFacts::kTailBytes)));
                if (tail.size() > ContentFacts::kTailBytes)
                    tail.remove(0, tail.size() - ContentFacts::kTailBytes);
            }
            seen += take;
            // The whole piece is written whatever `take` is; setHashLimit() bounds the hash, and
            // the carver's truncate call can cut the file back.
            return out.write(bytes);
        },
        [&out](qint64 length) { return out.truncate(length); },
    };
    // Reading through the watch is what lets a read error be told apart from the end of the data
    // afterwards.
    const Carver::Copy copy =
        Carver::copyOut(watched, carvedStartByte(file), file.extension, sectorSize, sink, &m_stop);

    // The file is what the scan found when nothing failed on the way and the
    // copy ended where the scan ended it: at the file's end, or for a partial
    // file at the last byte its walk vouched for.
    if (!watched.failure().isEmpty())
        return failed(watched.failure());
    if (!out.error().isEmpty())
        return failed(out.error());
    // A stop counts against the file only when it came before the file's end.
    if (m_stop.load() && !copy.endReached)
        return failed(QStringLiteral("Stopped before the file was complete"));
    if (copy.bytes != out.written())
        return failed(QStringLiteral("Cannot write output file"));
    // A partial file must again stop short of any end, at exactly the size the scan recorded;
    // anything else means the disk no longer holds what was scanned.
    if (!file.endFound && (copy.endReached || quint64(copy.bytes) != file.size))
        return failed(QStringLiteral("The file changed since the scan: %1 bytes vouched for now, %2 found by the scan")
                          .arg(QString::number(copy.bytes), QString::number(file.size)));
    // A complete file needs its end found again at the same size; one recorded as 0 bytes skips
    // this and fails on the next check.
    if (file.endFound && file.size > 0 && (!copy.endReached || quint64(copy.bytes) != file.size))
        return failed(QStringLiteral("The file's end was not found again: %1 bytes read, %2 found by the scan")
                          .arg(QString::number(copy.bytes), QString::number(file.size)));
    if (copy.bytes == 0)
        return failed(QStringLiteral("No data recovered"));
    const ContentFacts::Facts facts = ContentFacts::read(file.extension.toLower(), head, tail);
    // The content's own time wins; else knownTime, which is invalid when no time is known.
    const QDateTime time = facts.time.isValid() ? facts.time : knownTime;
    out.setTimes(time, time);
    // A content name only when turned on; a blank one falls back to the scan's description, and
    // the extension is added after either.
    const QString suggested = m_contentNames ? ContentFacts::suggestedName(file.extension.toLower(), facts) : QString();
    const QString stem = suggested.trimmed().isEmpty() ? file.description : suggested;
    copied.name = OutputPaths::sanitizeFileName(file.extension.isEmpty() ? stem : stem + QLatin1Char('.') + file.extension);
    // Finished on the storage here, on the copying thread; naming is left.
    if (!out.close(copy.bytes))
        return failed(out.error());
    // partial marks a file whose end the scan did not find; sha256 stays empty until nameFile().
    copied.written = {QString(), !file.endFound, copy.bytes, QByteArray(), time};
    return copied;
}

RecoveryWorker::Written RecoveryWorker::nameFile(Copied &copied, QString *outputPath)
{
    if (!copied.written.error.isEmpty() || !copied.out)
        return copied.written;
    OutputFile &out = *copied.out;
    // commit() draws on the one shared m_namer, which is why naming stays on one thread; on
    // failure only its error is returned, bytes and time dropped.
    if (!out.commit(copied.written.bytes, m_namer, copied.name)) {
        Written failed;
        failed.error = out.error();
        return failed;
    }
    if (outputPath)
        *outputPath = out.path();
    {
        // Locked because copiers on other threads may be opening type folders meanwhile.
        const std::lock_guard lock(m_foldersMutex);
        m_outputFolders.noteFileTime({copied.typeFolder}, copied.written.modified);
    }
    Written written = copied.written;
    written.sha256 = out.sha256();
    return written;
}

int RecoveryWorker::restoreThreads(const QString &devicePath, const QList<ScannedFile> &files)
{
    // Fewer than two files get one thread. Else one per processor, between 1 and the file count,
    // and any device whose rotationalOf() is not 1 gets all of them.
    if (files.size() < 2)
        return 1;
    const int all = int(qBound<qsizetype>(1, qsizetype(QThread::idealThreadCount()), files.size()));
    if (platform::rotationalOf(devicePath) != 1)
        return all;
    // The beginnings of the first files tell whether they are in memory
    // (the scan or a preview read them a moment ago).
    constexpr qsizetype kFilesLooked = 256;
    constexpr qint64 kBytesLooked = 64 << 20;
    double cached = 0, looked = 0;
    // Weighted by bytes looked at: a 10 MB file fully cached and a 30 MB file half cached give 25
    // of 40 MB, 62.5 %, under the 90 % needed, so one thread. A share that cannot be worked out
    // (negative) means one thread at once; empty files are passed over, and if all are empty the
    // answer is one.
    for (qsizetype i = 0; i < qMin(files.size(), kFilesLooked); ++i) {
        const qint64 length = qMin<qint64>(qint64(files.at(i).size), kBytesLooked);
        if (length <= 0)
            continue;
        const double share = platform::cachedShare(devicePath, carvedStartByte(files.at(i)), length);
        if (share < 0)
            return 1;
        cached += share * double(length);
        looked += double(length);
    }
    return looked > 0 && cached >= 0.9 * looked ? all : 1;
}

void RecoveryWorker::restoreAll(const RawDevice &device, const QList<ScannedFile> &files, const QList<QDateTime> &knownTimes, int threads,
                                const Starting &starting, const Done &done)
{
    const auto knownTime = [&knownTimes](qsizetype i) { return i < knownTimes.size() ? knownTimes.at(i) : QDateTime(); };
    const qsizetype count = files.size();
    // One after the other: a stop is looked at before each file, so a file never started gets
    // neither callback.
    if (threads <= 1 || count < 2) {
        for (qsizetype i = 0; i < count && !m_stop.load(); ++i) {
            if (starting)
                starting(i);
            QString path;
            const Written written = writeFile(device, files.at(i), &path, knownTime(i));
            if (done)
                done(i, written, path);
        }
        return;
    }

    // Copiers take the files in list order, at most `window` ahead of the
    // last one named, so the copies move along the disk together.
    const qsizetype window = qsizetype(threads) * 2;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<Copied>> copied(static_cast<size_t>(count));
    qsizetype next = 0;  // the next file a copier takes
    qsizetype named = 0; // files handed to done()
    int running = threads;
    // Each copier takes the next index under the lock, copies with it released, stores the result
    // and wakes the naming loop. It leaves on a stop or when no file is left; `running` tells the
    // naming loop when no copier can take another file.
    const auto copier = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return m_stop.load() || next >= count || next < named + window; });
            if (m_stop.load() || next >= count)
                break;
            const qsizetype i = next++;
            lock.unlock();
            Copied one = copyFile(device, files.at(i), knownTime(i));
            lock.lock();
            copied[size_t(i)] = std::move(one);
            changed.notify_all();
        }
        --running;
        changed.notify_all();
    };
    std::vector<std::thread> copiers;
    copiers.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t)
        copiers.emplace_back(copier);

    for (qsizetype i = 0; i < count; ++i) {
        std::unique_lock lock(mutex);
        // Waits until a copier has taken file i; when every copier has left and none took it, a
        // stop came first and the files from i on get no calls.
        changed.wait(lock, [&] { return next > i || running == 0; });
        if (next <= i)
            break; // stopped before this file was started
        lock.unlock();
        if (starting)
            starting(i);
        lock.lock();
        // This wait ends: a copier that took file i always stores a result, since even a stopped
        // copyFile() returns a failed Copied.
        changed.wait(lock, [&] { return copied[size_t(i)].has_value(); });
        Copied one = std::move(*copied[size_t(i)]);
        copied[size_t(i)].reset();
        lock.unlock();
        QString path;
        // Named outside the lock so copiers keep working; the OutputFile is dropped before done(),
        // and the window moves on afterwards.
        const Written written = nameFile(one, &path);
        one.out.reset();
        if (done)
            done(i, written, path);
        lock.lock();
        named = i + 1;
        changed.notify_all();
    }
    {
        // A stop ends the copies under way; their files are dropped.
        std::unique_lock lock(mutex);
        changed.notify_all();
    }
    for (std::thread &t : copiers)
        t.join();
}

QByteArray RecoveryWorker::carveDeepScanFileToBuffer(const ScannedFile &file, const QString &drivePath, quint64 maxBytes,
                                                     const std::atomic<bool> *cancel)
{
    const QString devicePath = DevicePathUtils::toDevicePath(drivePath);
    // Static: it opens the device with RawDevice::open, not the worker's opener, and returns an
    // empty array when that fails. Whatever was read is returned, end found or not.
    const std::unique_ptr<RawDevice> device = devicePath.isEmpty() ? nullptr : RawDevice::open(devicePath);
    if (!device)
        return {};
    QByteArray bytes;
    // A preview needs the file's beginning only: the copy ends once the
    // limit is reached, however large the file (a carved video can run to
    // gigabytes).
    const qint64 limit = maxBytes == 0 || maxBytes > quint64(std::numeric_limits<qsizetype>::max())
        ? std::numeric_limits<qsizetype>::max()
        : qint64(maxBytes);
    // A limit of 0 or beyond qsizetype becomes qsizetype's largest value. With limit 1000, 900
    // bytes held and a 300-byte piece, 100 are appended and false returned, which ends the copy.
    Carver::Output sink{
        [&bytes, limit](QByteArrayView piece) {
            const qint64 room = limit - bytes.size();
            bytes.append(piece.first(qMin<qint64>(room, piece.size())));
            return bytes.size() < limit;
        },
        [&bytes](qint64 length) {
            bytes.truncate(length);
            return true;
        },
    };
    const qint64 sectorSize = file.sectorSize < 1 ? 512 : qint64(file.sectorSize);
    const Carver::Copy copy = Carver::copyOut(*device, carvedStartByte(file), file.extension, sectorSize, sink, cancel);
    if (copy.endReached) {
        if (file.extension == QLatin1String("png"))
            qDebug() << "[carveDeepScanFileToBuffer] PNG end detected.";
        else if (file.extension == QLatin1String("jpg"))
            qDebug() << "[carveDeepScanFileToBuffer] JPG end detected.";
        else if (file.extension == QLatin1String("pdf"))
            qDebug() << "[carveDeepScanFileToBuffer] PDF end detected.";
    }
    return bytes;
}

RecoveryManager::RecoveryManager(QObject *parent) : QObject(parent)
{
    // The thread runs from construction; the destructor quits it and waits for it.
    m_thread.start(QThread::InheritPriority);
}

RecoveryManager::~RecoveryManager()
{
    m_thread.quit();
    m_thread.wait();
}

void RecoveryManager::setWorker(RecoveryWorker *worker)
{
    m_worker = worker;
    // moveToThread() moves only an object without a parent; once the thread finishes, the worker
    // is deleted through deleteLater().
    worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
}
