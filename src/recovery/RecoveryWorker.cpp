#include "recovery/RecoveryWorker.h"

#include "deepscan/Carver.h"
#include "drives/DevicePathUtils.h"
#include "platform/RawDevice.h"
#include "recovery/OutputPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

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

void RecoveryWorker::setDeepScanSaveLocation(const QString &saveLocation)
{
    m_deepScanSaveLocation = saveLocation;
}

void RecoveryWorker::stop()
{
    m_stop.store(true);
}

void RecoveryWorker::recoverFilesFromMetadata(const QList<ScannedFile> &files)
{
    m_stop.store(false);
    m_namer = OutputPaths::UniqueNamer();
    m_openedOutputFolder.clear();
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
    if (!device) {
        qWarning() << "[RecoveryWorker] Cannot open device:" << devicePath;
        emit recoveryFailed(file, QStringLiteral("Cannot open device %1: %2").arg(devicePath, openError));
        emit recoveryFinished();
        return;
    }
    const QString reason = writeFile(*device, file);
    if (reason.isEmpty()) {
        emit deletedFileFound(QStringLiteral("%1 at sector %2").arg(file.description, QString::number(file.sectorNumber)));
    } else {
        qWarning() << "[RecoveryWorker] Cannot restore" << file.description << reason;
        emit recoveryFailed(file, reason);
    }
    emit recoveryFinished();
}

QString RecoveryWorker::writeFile(const RawDevice &device, const ScannedFile &file, QString *outputPath)
{
    const QString base = m_deepScanSaveLocation.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/RecoveredDeepScan")
        : m_deepScanSaveLocation;
    if (m_openedOutputFolder != base) {
        QString error;
        if (!m_outputFolders.openBase(base, &error))
            qWarning() << "[RecoveryWorker] Cannot open output folder" << base << error;
        m_openedOutputFolder = base;
    }
    const QString typeFolder = file.extension.isEmpty() ? QStringLiteral("UNKNOWN") : OutputPaths::sanitizeFileName(file.extension.toUpper());
    QString folderError;
    const platform::OutputFolder *folder = m_outputFolders.folder(typeFolder, &folderError);
    if (!folder)
        return QStringLiteral("Cannot open output folder %1: %2").arg(typeFolder, folderError);

    OutputFile out(*folder);
    if (!out.open())
        return out.error();
    const ReadWatch watched(device);
    const qint64 sectorSize = file.sectorSize < 1 ? 512 : qint64(file.sectorSize);
    Carver::Output sink{
        [&out](QByteArrayView bytes) { return out.write(bytes); },
        [&out](qint64 length) { return out.truncate(length); },
    };
    const Carver::Copy copy =
        Carver::copyOut(watched, qint64(file.sectorNumber) * sectorSize, file.extension, sectorSize, sink, &m_stop);

    // The file is whole when nothing failed on the way and, where the scan
    // found the file's end, the copy found the same end again.
    if (!watched.failure().isEmpty())
        return watched.failure();
    if (!out.error().isEmpty())
        return out.error();
    if (m_stop.load() && !copy.endReached)
        return QStringLiteral("Stopped before the file was complete");
    if (copy.bytes != out.written())
        return QStringLiteral("Cannot write output file");
    if (file.size > 0 && (!copy.endReached || quint64(copy.bytes) != file.size))
        return QStringLiteral("The file's end was not found again: %1 bytes read, %2 found by the scan")
            .arg(QString::number(copy.bytes), QString::number(file.size));
    if (copy.bytes == 0)
        return QStringLiteral("No data recovered");
    const QString name = OutputPaths::sanitizeFileName(file.description + QLatin1Char('.') + file.extension);
    if (!out.commit(copy.bytes, m_namer, name))
        return out.error();
    if (outputPath)
        *outputPath = out.path();
    return {};
}

QByteArray RecoveryWorker::carveDeepScanFileToBuffer(const ScannedFile &file, const QString &drivePath)
{
    const QString devicePath = DevicePathUtils::toDevicePath(drivePath);
    const std::unique_ptr<RawDevice> device = devicePath.isEmpty() ? nullptr : RawDevice::open(devicePath);
    if (!device)
        return {};
    QByteArray bytes;
    Carver::Output sink{
        [&bytes](QByteArrayView piece) {
            bytes.append(piece);
            return true;
        },
        [&bytes](qint64 length) {
            bytes.truncate(length);
            return true;
        },
    };
    const qint64 sectorSize = file.sectorSize < 1 ? 512 : qint64(file.sectorSize);
    const Carver::Copy copy = Carver::copyOut(*device, qint64(file.sectorNumber) * sectorSize, file.extension, sectorSize, sink);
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
