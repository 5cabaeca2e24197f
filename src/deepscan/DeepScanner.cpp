#include "deepscan/DeepScanner.h"

#include "deepscan/DeepScanTask.h"
#include "drives/DevicePathUtils.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

DeepScanner::DeepScanner(QObject *parent) : QObject(parent), m_opener(&RawDevice::open) {}

DeepScanner::~DeepScanner()
{
    // The pool's own destructor would wait too; stopping first makes queued
    // tasks end at once instead of scanning their ranges.
    m_stop.store(true);
    resume();
    m_pool.waitForDone();
}

std::unique_ptr<RawDevice> DeepScanner::openDevice(const QString &path, QString *error) const
{
    return m_opener(path, error);
}

void DeepScanner::startScanWithDrivePath(const QString &path)
{
    m_drivePath = path;
    startScan();
}

void DeepScanner::startScan()
{
    qDebug() << "[DeepScanner] starting the deep scan for drive type:" << m_driveType;
    m_stop.store(false);
    m_databaseFailed.store(false);
    {
        const QMutexLocker lock(&m_reachMutex);
        m_reach.clear();
    }

    const int ideal = QThread::idealThreadCount();
    int threads;
    if (m_driveType == QLatin1String("SSD")) {
        m_sectorsPerTask = 2048;
        threads = qMax(4, ideal * 2);
    } else if (m_driveType == QLatin1String("HDD")) {
        m_sectorsPerTask = 8192;
        threads = 1;
    } else {
        m_sectorsPerTask = 4096;
        threads = qMax(2, ideal);
    }

    if (m_threadOverride > 0)
        threads = m_threadOverride;

    const QString devicePath = DevicePathUtils::toDevicePath(m_drivePath);
    QString error;
    const std::unique_ptr<RawDevice> device = devicePath.isEmpty() ? nullptr : openDevice(devicePath, &error);
    if (!device) {
        emit scanCompleted();
        return;
    }
    const qint64 sectorSize = device->sectorSize();
    const qint64 total = sectorSize > 0 ? device->size() / sectorSize : 0;
    m_totalSectors.store(total);
    const qint64 taskCount = (total + m_sectorsPerTask - 1) / m_sectorsPerTask;
    if (taskCount == 0) {
        // Smaller than one sector: nothing to scan, but the scan still ends.
        emit scanCompleted();
        return;
    }
    m_activeTasks.store(taskCount);
    m_pool.setMaxThreadCount(threads);

    for (qint64 i = 0; i < taskCount; ++i) {
        const qint64 start = i * m_sectorsPerTask;
        const qint64 count = qMin(m_sectorsPerTask, total - start);
        auto *task = new DeepScanTask(this, devicePath, start, count, sectorSize, &m_stop);
        task->setAutoDelete(true);
        m_pool.start(task);
    }
    qDebug() << "[DeepScanner] deep scanner at the end of startScan()";
}

qint64 DeepScanner::nextFileNumber(const QString &typeName)
{
    QMutexLocker lock(&m_counterMutex);
    const qint64 number = m_fileCounters.value(typeName, 0) + 1;
    m_fileCounters.insert(typeName, number);
    return number;
}

void DeepScanner::waitWhilePaused()
{
    QMutexLocker lock(&m_pauseMutex);
    while (m_paused)
        m_pauseCondition.wait(&m_pauseMutex);
}

void DeepScanner::reportDatabaseFailure(const QString &reason)
{
    if (m_databaseFailed.exchange(true))
        return;
    const QString error = QStringLiteral("the scan database could not store the files found: %1")
                              .arg(reason.isEmpty() ? QStringLiteral("unknown error") : reason);
    qWarning() << "[DeepScanner] Scan stopped:" << error;
    {
        // Like stop(), without waiting: the caller is one of the tasks.
        QMutexLocker lock(&m_pauseMutex);
        m_paused = false;
        m_stop.store(true);
        m_pauseCondition.wakeAll();
    }
    // Queued before the reporting task's end notice, so it arrives before scanCompleted.
    QMetaObject::invokeMethod(this, [this, error] { emit scanFailed(error); }, Qt::QueuedConnection);
}

void DeepScanner::pause()
{
    QMutexLocker lock(&m_pauseMutex);
    m_paused = true;
}

void DeepScanner::resume()
{
    QMutexLocker lock(&m_pauseMutex);
    m_paused = false;
    m_pauseCondition.wakeAll();
}

void DeepScanner::handOnReach(qint64 rangeEndSector, const QList<Reach> &reach)
{
    const QMutexLocker lock(&m_reachMutex);
    m_reach.insert(rangeEndSector, reach);
    m_reachHandedOn.wakeAll();
}

QList<DeepScanner::Reach> DeepScanner::reachInto(qint64 rangeStartSector)
{
    if (rangeStartSector == 0)
        return {};
    QMutexLocker lock(&m_reachMutex);
    // Ranges are queued in order, so the one before has started and ends.
    while (!m_reach.contains(rangeStartSector) && !m_stop.load())
        m_reachHandedOn.wait(&m_reachMutex, 50);
    return m_reach.take(rangeStartSector);
}

void DeepScanner::stop()
{
    {
        QMutexLocker lock(&m_pauseMutex);
        m_paused = false;
        m_stop.store(true);
        m_pauseCondition.wakeAll();
    }
    m_pool.waitForDone();
}

void DeepScanner::onTaskProgress(qint64 sector, const QString &message)
{
    emit progressUpdated(sector, message);
}

void DeepScanner::onTaskFinished()
{
    if (m_activeTasks.fetch_sub(1) - 1 <= 0)
        emit scanCompleted();
}
