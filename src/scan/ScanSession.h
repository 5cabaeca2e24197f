#pragma once

// One scan of one drive, from the quick stage through the deep stage to its
// end, and the one place that knows how far it is. It owns the scan's
// database (in the folder it is handed, so two sessions never share one),
// the quick scan worker with its thread, and the deep scanner with its
// thread; the windows ask it to pause, resume or stop and show the state it
// reports. Nothing here waits on the calling thread for a scan to end: a
// stop sets the stages' flags and the session reaches Finished when the
// stage that ran has reported its end.

#include "database/DatabaseManager.h"
#include "scan/SavedScan.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class DeepScanner;
class QThread;
class QuickScanWorker;

class ScanSession : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Quick, Deep, Paused, Stopping, Finished };
    Q_ENUM(State)

    // `databaseFolder` holds this session's scan database and nothing else's.
    explicit ScanSession(const QString &databaseFolder, QObject *parent = nullptr);
    // Stops what still runs and waits for the stages' threads: meant for the
    // program's end. A window that goes away calls stop() and lets the
    // session delete itself once finished (see deleteWhenFinished()).
    ~ScanSession() override;

    // Starts the quick scan of `drivePath` (a device node, an image file or a
    // Windows drive name), followed by the deep scan with `driveType`
    // ("HDD", "SSD", ...). False, with *error set, when the path names no
    // device or the database cannot be opened; the state stays Idle then.
    bool start(const QString &drivePath, const QString &driveType, QString *error = nullptr);
    // A saved scan (SavedScan): its copy becomes this session's database and
    // the session is Finished at once, for browsing. sourceMatch() tells
    // whether its source is here; preview and restore need it.
    bool openSaved(const QString &file, QString *error = nullptr);
    // Continues the saved scan in `file` where it stopped, on its source
    // wherever that is now; false with *error when the file cannot be
    // read, the scan is complete, or its source is not here.
    bool continueSaved(const QString &file, QString *error = nullptr);
    // What the session writes into a saved scan besides the database: the
    // source's identity, mode and drive type. Records the progress first.
    SavedScanInfo prepareSave();
    const SavedScanInfo &savedInfo() const { return m_saved; }
    const SavedScan::SourceMatch &sourceMatch() const { return m_sourceMatch; }
    // Each says whether it acted: pause and resume only in the deep stage,
    // stop while a stage runs or is paused.
    bool pause();
    bool resume();
    bool stop();
    // Deletes the session once it is Finished (at once when it is not running)
    // and its follow-up, if one runs, has ended.
    void deleteWhenFinished();

    // Work over the findings after the scan (the checks a window runs):
    // `worker` moves to a thread of the session and is deleted there when
    // the thread ends; the caller queues its work and quits the returned
    // thread when the work is done. `stop` is set when the follow-up is to
    // end early (stopFollowUp(), deleteWhenFinished(), the session going).
    QThread *startFollowUp(QObject *worker, std::shared_ptr<std::atomic<bool>> stop);
    bool followUpRunning() const;
    void stopFollowUp();

    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::Quick || m_state == State::Deep || m_state == State::Paused; }
    bool wasStopped() const { return m_stopped; }
    DatabaseManager *database() { return &m_database; }
    QString databasePath() const { return m_database.databasePath(); }
    QString drivePath() const { return m_drivePath; }
    // The deep scan's drive type ("HDD", "SSD"), as started or saved.
    QString driveType() const { return m_driveType; }
    QString devicePath() const { return m_devicePath; }
    qint64 totalSectors() const;
    // Errors the stages reported (a database that could not store a finding).
    QStringList errors() const { return m_errors; }
    // Stretches of the source the deep stage could not read (0 when all read).
    qint64 unreadAreas() const { return m_unreadAreas; }

    static QString stateName(State state);

signals:
    void stateChanged(ScanSession::State state);
    void quickScanFinished();
    void deepScanStarted();
    void deepScanProgress(qint64 sector, qint64 totalSectors, const QString &message);
    // The same progress in bytes of the source, for rate and time left.
    void deepScanBytes(qint64 bytesScanned, qint64 totalBytes);
    // The quick stage's walk: entries visited of the file system's count.
    void quickScanProgress(qint64 visited, qint64 total);
    // The session has reached Finished: the scan ended by itself or by stop().
    void finished(bool stopped);
    // A stage could not go on: its database failed, or the source stopped
    // answering. The session still reaches Finished.
    void scanError(const QString &error);
    // The deep stage ends with `areas` stretches of the source unread.
    void readErrorsFound(qint64 areas);

private:
    void setState(State state);
    void onQuickFinished();
    void startDeep();
    void onDeepCompleted();
    void releaseDeep();
    void finish();
    // The stages' progress into the database (a timer every few seconds).
    void recordProgress();

    DatabaseManager m_database;
    QString m_databaseFolder;
    QString m_drivePath;
    QString m_devicePath;
    QString m_driveType;
    State m_state = State::Idle;
    bool m_stopped = false;
    bool m_deleteWhenFinished = false;
    QStringList m_errors;
    qint64 m_unreadAreas = 0;
    QuickScanWorker *m_quickWorker = nullptr;
    QThread *m_quickThread = nullptr;
    DeepScanner *m_deepScanner = nullptr;
    QThread *m_deepThread = nullptr;
    bool m_quickDone = false;
    bool m_deepDone = false;
    QString m_mode = QStringLiteral("both");
    SavedScanInfo m_saved;
    SavedScan::SourceMatch m_sourceMatch;
    bool m_resuming = false;
    DeepScanner::ResumePoint m_resumePoint;
    QMap<QString, qint64> m_lastNumbers;
    class QTimer *m_progressTimer = nullptr;
    QThread *m_followUpThread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_followUpStop;
};
