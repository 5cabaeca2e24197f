#include "recovery/RecoveryWorker.h"

#include "deepscan/Carver.h"
#include "drives/DevicePathUtils.h"
#include "platform/RawDevice.h"
#include "recovery/OutputPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

RecoveryWorker::RecoveryWorker(QObject *parent) : QObject(parent)
{
    registerScanRecordTypes();
}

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
    for (const ScannedFile &file : files) {
        if (m_stop.load())
            break;
        recoverFromMetadata(file);
    }
}

void RecoveryWorker::recoverFromMetadata(const ScannedFile &file)
{
    const QString devicePath = DevicePathUtils::toDevicePath(m_drivePath);
    const std::unique_ptr<RawDevice> device = devicePath.isEmpty() ? nullptr : RawDevice::open(devicePath);
    if (!device) {
        qWarning() << "[RecoveryWorker] Cannot open device:" << devicePath;
        emit recoveryFinished();
        return;
    }

    QString folder = m_deepScanSaveLocation.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/RecoveredDeepScan/")
        : m_deepScanSaveLocation + QLatin1Char('/');
    const QString base = QDir::cleanPath(folder);
    folder += file.extension.isEmpty() ? QStringLiteral("UNKNOWN") : OutputPaths::sanitizeFileName(file.extension.toUpper());
    const QString path = folder + QLatin1Char('/')
        + OutputPaths::sanitizeFileName(file.description + QLatin1Char('.') + file.extension);

    if (OutputPaths::isInside(base, path) && QDir().mkpath(folder)) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const qint64 sectorSize = file.sectorSize < 1 ? 512 : qint64(file.sectorSize);
            Carver::Output sink{
                [&out](QByteArrayView bytes) { return out.write(bytes.data(), bytes.size()) == bytes.size(); },
                [&out](qint64 length) { return out.resize(length); },
            };
            Carver::copyOut(*device, qint64(file.sectorNumber) * sectorSize, file.extension, sectorSize, sink, &m_stop);
            out.close();
            emit deletedFileFound(QStringLiteral("%1 at sector %2").arg(file.description).arg(file.sectorNumber));
        }
    }
    emit recoveryFinished();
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
