#pragma once

// Runs one deep scan of one device: learns its size, cuts it into sector
// ranges, runs one DeepScanTask per range on its own thread pool, relays
// progress and signals completion when the last task has ended. It owns what
// the tasks share: the stop flag, the pause lock, the per-type counters that
// number the carved files, and the scan database they write into. A scan
// whose findings the database cannot store stops: scanFailed says why, and
// scanCompleted still follows once the tasks have ended.
//
// Tasks are made one at a time as pool threads come free, never all up
// front: a large disk has millions of ranges, and a queue of them would cost
// memory and make a stop wait for each to run. stop() only sets the flag and
// returns; the running tasks see it within a sector (or a walk's next read)
// and scanCompleted follows the last of them.
//
// Blocks that cannot be read are stepped over (see ReadFailures) and the scan
// goes on; readErrorsFound tells how many areas stayed unread before the
// scan's end. A source whose reads fail for good (or that cannot be opened)
// ends the scan with sourceFailed, then scanCompleted.

#include "core/ReadFailures.h"
#include "core/ScanRecords.h"
#include "deepscan/Carver.h"
#include "platform/RawDevice.h"

#include <QMap>
#include <QSet>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

class DatabaseManager;

class DeepScanner : public QObject {
    Q_OBJECT
public:
    using DeviceOpener = std::function<std::unique_ptr<RawDevice>(const QString &path, QString *error)>;

    explicit DeepScanner(QObject *parent = nullptr);
    ~DeepScanner() override;

    void setDriveType(const QString &driveType) { m_driveType = driveType; }
    // Also carve the types the table keeps off by default (nothing vouches
    // for where their files end).
    void setOffByDefaultTypes(bool on) { m_offByDefaultTypes = on; }
    bool offByDefaultTypes() const { return m_offByDefaultTypes; }
    void setDatabaseManager(DatabaseManager *manager) { m_database = manager; }
    void setDrivePath(const QString &drivePath) { m_drivePath = drivePath; }
    // How tasks open the device; tests hand in fakes that fail or hold data.
    void setDeviceOpener(DeviceOpener opener) { m_opener = std::move(opener); }
    // Pool size regardless of the drive type (0: by drive type); for measuring.
    void setThreadCountOverride(int threads) { m_threadOverride = threads; }

    void startScan();
    void stop();
    void pause();
    void resume();

    qint64 nextFileNumber(const QString &typeName);
    qint64 totalSectors() const { return m_totalSectors.load(); }
    qint64 sectorSize() const;
    // Every sector below this one has been scanned (its range ran to its
    // end) or stepped over as unreadable; where a resumed scan may begin.
    qint64 finishedBelowSector() const;
    qint64 sectorsPerTask() const { return m_sectorsPerTask; }

    // Where a later scan of the same device with the same drive type may
    // take over: every range below `sector` is done, and `reach` is what
    // those ranges hand across it (files found whole that run on past it).
    struct Reach;
    struct ResumePoint;
    ResumePoint resumePoint() const;
    // The next startScan() begins at `point` (a range start of this drive
    // type, else the range it falls into) instead of sector 0, and numbers
    // each type's files on from `lastNumbers` (the highest number given so
    // far, by type name).
    void setResumePoint(const ResumePoint &point, const QMap<QString, qint64> &lastNumbers);
    int threadCount() const { return m_pool.maxThreadCount(); }

    // What the tasks use.
    QString driveType() const { return m_driveType; }
    DatabaseManager *databaseManager() const { return m_database; }
    std::unique_ptr<RawDevice> openDevice(const QString &path, QString *error) const;
    // Blocks while the scan is paused; returns at once otherwise.
    void waitWhilePaused();
    // A task could not store its findings: the scan stops and reports it once.
    void reportDatabaseFailure(const QString &reason);
    // Where the tasks read next, and what could not be read.
    ReadFailures &readFailures() { return m_readFailures; }
    ReadFailures::Summary readFailureSummary() const { return m_readFailures.summary(); }
    // The ZIP end records the tasks of this scan have found so far.
    std::shared_ptr<Carver::ZipEndIndex> zipEndIndex() const
    {
        QMutexLocker lock(&m_rangeMutex);
        return m_zipEnds;
    }
    // The TAR header chains the tasks of this scan have checked so far.
    std::shared_ptr<Carver::TarChainIndex> tarChainIndex() const
    {
        QMutexLocker lock(&m_rangeMutex);
        return m_tarChains;
    }
    // The BZIP2 block chains the tasks of this scan have found so far.
    std::shared_ptr<Carver::Bzip2ChainIndex> bzip2ChainIndex() const
    {
        QMutexLocker lock(&m_rangeMutex);
        return m_bzip2Chains;
    }
    // The message bodies the tasks of this scan have read so far.
    std::shared_ptr<Carver::MailBodyIndex> mailBodyIndex() const
    {
        QMutexLocker lock(&m_rangeMutex);
        return m_mailBodies;
    }
    // A block read failed; a source that is lost by now stops the scan.
    void reportReadFailure(qint64 offset, qint64 length, const QString &error);
    // A task has ended; `whole` when it scanned its range to the end. Hands
    // the next range to the pool, then tells the scanner's thread.
    void taskEnded(qint64 startSector, qint64 sectorCount, bool whole);

    // Bytes [start, end) of a file found whole (or the vouched part of a
    // partial one) that reach past the end of the range that found it. A
    // range hands them on when its task ends, with those it was handed that
    // reach past its own end; what the task found off sector starts is
    // stored only once the range before has handed on, since a picture
    // inside a video that began one range earlier is part of the video, not
    // a file.
    struct Reach {
        qint64 start;
        qint64 end;
    };
    struct ResumePoint {
        qint64 sector = 0;
        QList<Reach> reach;
    };
    // The task of [startSector, endSector) (endByte: its end in bytes) has
    // ended with `held`, the files it found off sector starts, and `reach`,
    // its own files that run on past its end. Never waits: when the range
    // before has not handed on yet, this range's part is kept and settled by
    // the call that hands that range on, on that task's thread, so no pool
    // thread sits idle behind a slow range. Returns the files to store: the
    // held ones of this range and of the later ranges that waited for it,
    // each but those inside a file handed on to its range.
    QList<ScannedFile> handOn(qint64 startSector, qint64 endSector, qint64 endByte, QList<ScannedFile> held,
                              QList<Reach> reach);

public slots:
    void startScanWithDrivePath(const QString &path);
    void onTaskProgress(qint64 sector, const QString &message);
    void onTaskFinished();

signals:
    void progressUpdated(qint64 sector, const QString &msg);
    void scanCompleted();
    void scanFailed(const QString &error);
    // The source cannot be opened, or its reads keep failing: the scan ends
    // with what was found so far.
    void sourceFailed(const QString &error);
    // The scan is ending with `areas` stretches of the source unread.
    void readErrorsFound(qint64 areas);

private:
    // Starts the task of the next range unless the scan stops or every
    // range has had its task; false when none was started.
    bool startNextTask();
    // Range `index` has been scanned or stepped over; under m_rangeMutex.
    void markRangeDone(qint64 index);
    struct Waiting;
    // Hands `reach` on across `rangeEndSector` (a range stepped over, or the
    // resume point) and stores what ranges waiting for it settle.
    void handOnReach(qint64 rangeEndSector, const QList<Reach> &reach);
    // Settles `range`, which starts at `startSector` and whose range before
    // has handed on, then each waiting range after it in turn; the files to
    // store go to `toStore`. Under m_reachMutex.
    void settleLocked(qint64 startSector, Waiting range, QList<ScannedFile> &toStore);

    std::atomic<qint64> m_totalSectors{0};
    qint64 m_sectorsPerTask = 4096;
    QString m_drivePath;
    QString m_driveType;
    bool m_offByDefaultTypes = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_databaseFailed{false};
    std::atomic<bool> m_sourceFailed{false};
    ReadFailures m_readFailures;
    QThreadPool m_pool;
    std::atomic<qint64> m_activeTasks{0};
    QMap<QString, qint64> m_fileCounters;
    QMutex m_counterMutex;
    QMutex m_pauseMutex;
    QWaitCondition m_pauseCondition;
    bool m_paused = false;
    DatabaseManager *m_database = nullptr;
    DeviceOpener m_opener;
    int m_threadOverride = 0;

    // Handing out ranges, and which ranges are done; under m_rangeMutex.
    mutable QMutex m_rangeMutex;
    QString m_devicePath;
    qint64 m_sectorSize = 512;
    qint64 m_rangeSectors = 4096; // m_sectorsPerTask of the running scan
    qint64 m_taskCount = 0;
    qint64 m_nextTask = 0;
    qint64 m_doneBelowTask = 0;   // every range below this index is done
    QSet<qint64> m_doneAbove;     // done ranges above it (a few: one per thread)
    mutable QMutex m_reachMutex;
    QMap<qint64, QList<Reach>> m_reach; // by the sector where the handing range ends
    // Ranges that ended before the range before them handed on, by start.
    struct Waiting {
        qint64 endSector;
        qint64 endByte;
        QList<ScannedFile> held;
        QList<Reach> reach;
    };
    QMap<qint64, Waiting> m_waiting;
    // What was handed across each range end that a resume may start at:
    // from the end of the done ranges on (under m_reachMutex).
    QMap<qint64, QList<Reach>> m_reachKept;
    ResumePoint m_resumeFrom;
    std::shared_ptr<Carver::ZipEndIndex> m_zipEnds; // under m_rangeMutex
    std::shared_ptr<Carver::TarChainIndex> m_tarChains; // under m_rangeMutex
    std::shared_ptr<Carver::Bzip2ChainIndex> m_bzip2Chains; // under m_rangeMutex
    std::shared_ptr<Carver::MailBodyIndex> m_mailBodies; // under m_rangeMutex
};
