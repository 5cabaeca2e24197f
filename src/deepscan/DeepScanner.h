#pragma once

// Runs one deep scan of one device: learns its size, cuts it into sector
// ranges, runs one DeepScanTask per range on its own thread pool, relays
// progress and signals completion when the last task has ended. It owns what
// the tasks share: the stop flag, the pause lock, the per-type counters that
// number the carved files, and the scan database they write into. A scan
// whose findings the database cannot store stops: scanFailed says why, and
// scanCompleted still follows once the tasks have ended.

#include "platform/RawDevice.h"

#include <QMap>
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
    qint64 sectorsPerTask() const { return m_sectorsPerTask; }
    int threadCount() const { return m_pool.maxThreadCount(); }

    // What the tasks use.
    QString driveType() const { return m_driveType; }
    DatabaseManager *databaseManager() const { return m_database; }
    std::unique_ptr<RawDevice> openDevice(const QString &path, QString *error) const;
    // Blocks while the scan is paused; returns at once otherwise.
    void waitWhilePaused();
    // A task could not store its findings: the scan stops and reports it once.
    void reportDatabaseFailure(const QString &reason);

    // Bytes [start, end) of a file found whole (or the vouched part of a
    // partial one) that reach past the end of the range that found it. A
    // task hands them on when it ends, with those it was handed that reach
    // past its own end; the next range's task waits for them before it
    // stores what it found off sector starts, since a picture inside a video
    // that began one range earlier is part of the video, not a file.
    struct Reach {
        qint64 start;
        qint64 end;
    };
    void handOnReach(qint64 rangeEndSector, const QList<Reach> &reach);
    // What the range ending at `rangeStartSector` handed on; waits for it,
    // but not for sector 0 nor once the scan is stopped.
    QList<Reach> reachInto(qint64 rangeStartSector);

public slots:
    void startScanWithDrivePath(const QString &path);
    void onTaskProgress(qint64 sector, const QString &message);
    void onTaskFinished();

signals:
    void progressUpdated(qint64 sector, const QString &msg);
    void scanCompleted();
    void scanFailed(const QString &error);

private:
    std::atomic<qint64> m_totalSectors{0};
    qint64 m_sectorsPerTask = 4096;
    QString m_drivePath;
    QString m_driveType;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_databaseFailed{false};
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
    QMutex m_reachMutex;
    QWaitCondition m_reachHandedOn;
    QMap<qint64, QList<Reach>> m_reach; // by the sector where the handing range ends
};
