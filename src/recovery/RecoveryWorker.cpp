#include "recovery/RecoveryWorker.h"

#include "deepscan/Carver.h"
#include "drives/DevicePathUtils.h"
#include "platform/RawDevice.h"
#include "recovery/ContentFacts.h"
#include "recovery/OutputPaths.h"

#include <QDebug>
#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <limits>

namespace {

// Passes reads through and remembers the first one that failed, which the
// carver by itself takes for the end of the data.
class ReadWatch : public RawDevice {
public:
    explicit ReadWatch(const RawDevice &device) : m_device(device) {}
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
    mutable QString m_failure;
};

} // namespace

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
    const QString devicePath = DevicePathUtils::toDevicePath(m_drivePath);
    QString openError;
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

RecoveryWorker::Written RecoveryWorker::writeFile(const RawDevice &device, const ScannedFile &file, QString *outputPath,
                                                  const QDateTime &knownTime)
{
    if (!m_outputFolders.base()) {
        const QString fallback = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/RecoveredDeepScan");
        QString error;
        m_outputFolders.setBase(openOutputFolder(fallback, &error));
        if (!m_outputFolders.base())
            qWarning() << "[RecoveryWorker] Cannot open output folder" << fallback << error;
    }
    const QString typeFolder = file.extension.isEmpty() ? QStringLiteral("UNKNOWN") : OutputPaths::sanitizeFileName(file.extension.toUpper());
    QString folderError;
    const platform::OutputFolder *folder = m_outputFolders.folder(typeFolder, &folderError);
    if (!folder)
        return {QStringLiteral("Cannot open output folder %1: %2").arg(typeFolder, folderError)};

    OutputFile out(*folder);
    if (!out.open())
        return {out.error()};
    const ReadWatch watched(device);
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
            return out.write(bytes);
        },
        [&out](qint64 length) { return out.truncate(length); },
    };
    const Carver::Copy copy =
        Carver::copyOut(watched, carvedStartByte(file), file.extension, sectorSize, sink, &m_stop);

    // The file is what the scan found when nothing failed on the way and the
    // copy ended where the scan ended it: at the file's end, or for a partial
    // file at the last byte its walk vouched for.
    if (!watched.failure().isEmpty())
        return {watched.failure()};
    if (!out.error().isEmpty())
        return {out.error()};
    if (m_stop.load() && !copy.endReached)
        return {QStringLiteral("Stopped before the file was complete")};
    if (copy.bytes != out.written())
        return {QStringLiteral("Cannot write output file")};
    if (!file.endFound && (copy.endReached || quint64(copy.bytes) != file.size))
        return {QStringLiteral("The file changed since the scan: %1 bytes vouched for now, %2 found by the scan")
                    .arg(QString::number(copy.bytes), QString::number(file.size))};
    if (file.endFound && file.size > 0 && (!copy.endReached || quint64(copy.bytes) != file.size))
        return {QStringLiteral("The file's end was not found again: %1 bytes read, %2 found by the scan")
                    .arg(QString::number(copy.bytes), QString::number(file.size))};
    if (copy.bytes == 0)
        return {QStringLiteral("No data recovered")};
    const ContentFacts::Facts facts = ContentFacts::read(file.extension.toLower(), head, tail);
    const QDateTime time = facts.time.isValid() ? facts.time : knownTime;
    out.setTimes(time, time);
    const QString suggested = m_contentNames ? ContentFacts::suggestedName(file.extension.toLower(), facts) : QString();
    const QString stem = suggested.trimmed().isEmpty() ? file.description : suggested;
    const QString name = OutputPaths::sanitizeFileName(file.extension.isEmpty() ? stem : stem + QLatin1Char('.') + file.extension);
    if (!out.commit(copy.bytes, m_namer, name))
        return {out.error()};
    if (outputPath)
        *outputPath = out.path();
    m_outputFolders.noteFileTime({typeFolder}, time);
    return {QString(), !file.endFound, copy.bytes, out.sha256(), time};
}

QByteArray RecoveryWorker::carveDeepScanFileToBuffer(const ScannedFile &file, const QString &drivePath, quint64 maxBytes,
                                                     const std::atomic<bool> *cancel)
{
    const QString devicePath = DevicePathUtils::toDevicePath(drivePath);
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
    worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
}
