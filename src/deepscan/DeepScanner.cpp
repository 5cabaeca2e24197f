#include "deepscan/DeepScanner.h"

#include "database/DatabaseManager.h"
#include "deepscan/DeepScanTask.h"
#include "drives/DevicePathUtils.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

DeepScanner::DeepScanner(QObject *parent) : QObject(parent), m_opener(&RawDevice::open) {}

DeepScanner::~DeepScanner()
{
    // The running tasks use this object: they are told to stop and awaited.
    stop();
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
    m_sourceFailed.store(false);
    {
        const QMutexLocker lock(&m_reachMutex);
        m_reach.clear();
        m_reachKept.clear();
        m_waiting.clear();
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
        // Not a clean scan that found nothing: the source was never read.
        const QString why = devicePath.isEmpty() ? QStringLiteral("%1 names no device").arg(m_drivePath)
                                                 : QStringLiteral("cannot open %1: %2").arg(devicePath, error);
        qWarning() << "[DeepScanner]" << why;
        emit sourceFailed(why);
        emit scanCompleted();
        return;
    }
    const qint64 sectorSize = device->sectorSize();
    const qint64 total = sectorSize > 0 ? device->size() / sectorSize : 0;
    m_totalSectors.store(total);
    m_readFailures.reset(total * sectorSize);
    {
        QMutexLocker lock(&m_rangeMutex);
        m_zipEnds = std::make_shared<Carver::ZipEndIndex>();
        m_tarChains = std::make_shared<Carver::TarChainIndex>();
        m_bzip2Chains = std::make_shared<Carver::Bzip2ChainIndex>();
        m_mailBodies = std::make_shared<Carver::MailBodyIndex>();
    }
    const qint64 taskCount = (total + m_sectorsPerTask - 1) / m_sectorsPerTask;
    if (taskCount == 0) {
        // Smaller than one sector: nothing to scan, but the scan still ends.
        emit scanCompleted();
        return;
    }
    m_pool.setMaxThreadCount(threads);
    {
        QMutexLocker lock(&m_rangeMutex);
        m_devicePath = devicePath;
        m_sectorSize = sectorSize;
        m_rangeSectors = m_sectorsPerTask;
        m_taskCount = taskCount;
        m_nextTask = qBound<qint64>(0, m_resumeFrom.sector / m_rangeSectors, taskCount);
        m_doneBelowTask = m_nextTask;
        m_doneAbove.clear();
    }
    if (m_nextTask > 0) {
        // The ranges before the resume point ran in an earlier scan; what
        // they handed across it is handed on again.
        qInfo() << "[DeepScanner] resuming at sector" << m_nextTask * m_sectorsPerTask << "of" << total;
        handOnReach(m_nextTask * m_sectorsPerTask,
                    m_nextTask * m_sectorsPerTask == m_resumeFrom.sector ? m_resumeFrom.reach : QList<Reach>{});
    }
    m_resumeFrom = {};
    // One task per pool thread to begin with; each task that ends starts
    // the next range, so the pool's queue never holds more than a few.
    for (int i = 0; i < threads && startNextTask(); ++i) {
    }
    if (m_activeTasks.load() == 0) {
        // Stopped before the first task could start.
        emit scanCompleted();
        return;
    }
    qDebug() << "[DeepScanner] deep scanner at the end of startScan()";
}

bool DeepScanner::startNextTask()
{
    QMutexLocker lock(&m_rangeMutex);
    if (m_stop.load())
        return false;
    // Ranges inside a stretch that is being stepped over get no task: after
    // a source has died that stretch reaches its end.
    const qint64 total = m_totalSectors.load();
    const auto stepped = [&](qint64 index) {
        const qint64 start = index * m_rangeSectors;
        return m_readFailures.readFrom(start * m_sectorSize) >= qMin(total, start + m_rangeSectors) * m_sectorSize;
    };
    while (m_nextTask < m_taskCount && stepped(m_nextTask)) {
        const qint64 start = m_nextTask * m_rangeSectors;
        m_readFailures.stepped(start * m_sectorSize, (qMin(total, start + m_rangeSectors) - start) * m_sectorSize);
        // Nothing of it was read, so nothing reaches on from it; the next
        // range's task must not wait for it.
        handOnReach(start + m_rangeSectors, {});
        markRangeDone(m_nextTask);
        ++m_nextTask;
    }
    if (m_nextTask >= m_taskCount)
        return false;
    const qint64 start = m_nextTask * m_rangeSectors;
    const qint64 count = qMin(m_rangeSectors, total - start);
    ++m_nextTask;
    m_activeTasks.fetch_add(1);
    auto *task = new DeepScanTask(this, m_devicePath, start, count, m_sectorSize, &m_stop);
    task->setAutoDelete(true);
    m_pool.start(task);
    return true;
}

void DeepScanner::markRangeDone(qint64 index)
{
    if (index == m_doneBelowTask) {
        ++m_doneBelowTask;
        while (m_doneAbove.remove(m_doneBelowTask))
            ++m_doneBelowTask;
        const QMutexLocker lock(&m_reachMutex);
        const qint64 doneEnd = m_doneBelowTask * m_rangeSectors;
        while (!m_reachKept.isEmpty() && m_reachKept.firstKey() < doneEnd)
            m_reachKept.erase(m_reachKept.begin());
    } else if (index > m_doneBelowTask) {
        m_doneAbove.insert(index);
    }
}

DeepScanner::ResumePoint DeepScanner::resumePoint() const
{
    QMutexLocker lock(&m_rangeMutex);
    ResumePoint point;
    point.sector = qMin(m_doneBelowTask * m_rangeSectors, m_totalSectors.load());
    const QMutexLocker reachLock(&m_reachMutex);
    point.reach = m_reachKept.value(point.sector);
    return point;
}

void DeepScanner::setResumePoint(const ResumePoint &point, const QMap<QString, qint64> &lastNumbers)
{
    m_resumeFrom = point;
    QMutexLocker lock(&m_counterMutex);
    m_fileCounters = lastNumbers;
}

void DeepScanner::taskEnded(qint64 startSector, qint64 sectorCount, bool whole)
{
    Q_UNUSED(sectorCount);
    if (whole) {
        QMutexLocker lock(&m_rangeMutex);
        markRangeDone(startSector / m_rangeSectors);
    }
    // The next range is started before this task's end notice is queued, so
    // the count of active tasks reaches 0 only after the last range.
    startNextTask();
    QMetaObject::invokeMethod(this, "onTaskFinished", Qt::QueuedConnection);
}

void DeepScanner::reportReadFailure(qint64 offset, qint64 length, const QString &error)
{
    m_readFailures.readFailed(offset, length, error);
    if (!m_readFailures.sourceLost() || m_sourceFailed.exchange(true))
        return;
    const ReadFailures::Summary s = m_readFailures.summary();
    const qint64 sectorSize = qMax<qint64>(1, m_sectorSize);
    const QString why = QStringLiteral("the source cannot be read any more from sector %1 on: %2")
                            .arg(s.lostFrom / sectorSize)
                            .arg(error.isEmpty() ? QStringLiteral("read error") : error);
    qWarning() << "[DeepScanner] Scan stopped:" << why;
    stop();
    // Queued before the reporting task's end notice, so it arrives before scanCompleted.
    QMetaObject::invokeMethod(this, [this, why] { emit sourceFailed(why); }, Qt::QueuedConnection);
}

qint64 DeepScanner::sectorSize() const
{
    QMutexLocker lock(&m_rangeMutex);
    return m_sectorSize;
}

qint64 DeepScanner::finishedBelowSector() const
{
    QMutexLocker lock(&m_rangeMutex);
    return qMin(m_doneBelowTask * m_rangeSectors, m_totalSectors.load());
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
    stop();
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
    QList<ScannedFile> toStore;
    {
        const QMutexLocker lock(&m_reachMutex);
        m_reach.insert(rangeEndSector, reach);
        m_reachKept.insert(rangeEndSector, reach);
        const auto next = m_waiting.find(rangeEndSector);
        if (next != m_waiting.end()) {
            Waiting range = std::move(next.value());
            m_waiting.erase(next);
            settleLocked(rangeEndSector, std::move(range), toStore);
        }
    }
    if (!toStore.isEmpty() && m_database && m_database->insertScannedFiles(toStore) < toStore.size())
        reportDatabaseFailure(m_database->lastWriteError());
}

QList<ScannedFile> DeepScanner::handOn(qint64 startSector, qint64 endSector, qint64 endByte, QList<ScannedFile> held,
                                       QList<Reach> reach)
{
    QList<ScannedFile> toStore;
    const QMutexLocker lock(&m_reachMutex);
    Waiting range{endSector, endByte, std::move(held), std::move(reach)};
    // Ranges are started in order, so the one before has started and will
    // hand on when it ends. Once the scan is stopped nothing is held back.
    if (startSector != 0 && !m_reach.contains(startSector) && !m_stop.load())
        m_waiting.insert(startSector, std::move(range));
    else
        settleLocked(startSector, std::move(range), toStore);
    return toStore;
}

void DeepScanner::settleLocked(qint64 startSector, Waiting range, QList<ScannedFile> &toStore)
{
    for (;;) {
        const QList<Reach> inherited = startSector == 0 ? QList<Reach>{} : m_reach.take(startSector);
        for (ScannedFile &f : range.held) {
            const qint64 at = carvedStartByte(f);
            if (std::none_of(inherited.begin(), inherited.end(), [at](const Reach &r) { return at > r.start && at < r.end; }))
                toStore.append(std::move(f));
        }
        QList<Reach> onward;
        for (const Reach &r : inherited) {
            if (r.end > range.endByte)
                onward.append(r);
        }
        onward.append(range.reach);
        m_reach.insert(range.endSector, onward);
        m_reachKept.insert(range.endSector, onward);
        const auto next = m_waiting.find(range.endSector);
        if (next == m_waiting.end())
            return;
        startSector = range.endSector;
        range = std::move(next.value());
        m_waiting.erase(next);
    }
}

void DeepScanner::stop()
{
    // Never waits: the caller may be the GUI thread. Running tasks end at
    // their next sector, no new one starts, and scanCompleted follows the
    // last end notice.
    QMutexLocker lock(&m_pauseMutex);
    m_paused = false;
    m_stop.store(true);
    m_pauseCondition.wakeAll();
}

void DeepScanner::onTaskProgress(qint64 sector, const QString &message)
{
    emit progressUpdated(sector, message);
}

void DeepScanner::onTaskFinished()
{
    if (m_activeTasks.fetch_sub(1) - 1 > 0)
        return;
    const ReadFailures::Summary unread = m_readFailures.summary();
    if (unread.areas > 0) {
        qWarning() << "[DeepScanner]" << unread.areas << "areas could not be read," << unread.unreadBytes << "bytes, the first at sector"
                   << unread.firstOffset / qMax<qint64>(1, m_sectorSize) << "- last error:" << unread.lastError;
        emit readErrorsFound(unread.areas);
    }
    emit scanCompleted();
}
