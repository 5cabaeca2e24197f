#pragma once

// The window one scan runs in: a heading, the scan clock and the number of
// files found, the results browser, and the pause/resume, stop and "Return to
// Home" buttons. It keeps the clock (elapsed time without pauses) and asks for
// pause, resume and stop through its signals, after the confirmations; what
// its buttons and status line then show is the state its ScanSession reports,
// so a request that did not act shows as such. Closing a running scan asks,
// shows a busy dialog until the session has stopped, and goes.

#include "scan/ScanSession.h"
#include "ui/ProgressEstimator.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class FileExplorerWidget;
class QLabel;
class QPushButton;
class QTimer;

class ScanWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ScanWindow(QWidget *parent = nullptr);
    ~ScanWindow() override;

    FileExplorerWidget *getFileExplorerWidget() const { return fileExplorer; }
    void setPauseResumeButtonVisible(bool visible);
    void setDrivePath(const QString &drivePath);
    void onScanCompleted();
    void setStopScanButtonRed();
    void setStoppingState();
    void startScanTimer();
    void updatePauseResumeButtonText();
    static QString commonButtonStyle(const QString &background, const QString &textColor);
    // The progress line: bytes scanned of the total, read rate, and the time
    // left once the rate is steady.
    static QString deepProgressText(const ProgressEstimator &estimate);
    static QString durationText(qint64 seconds);
    // Feeds a deep-scan position at `msecs` of the window's scan clock
    // (paused time left out); the slot below uses the clock itself.
    void showDeepScanBytes(qint64 bytesScanned, qint64 totalBytes, qint64 msecs);

    bool isPaused() const { return paused; }
    // The scan this window shows; its state drives the buttons from now on.
    void setScanSession(ScanSession *session);
    ScanSession *scanSession() const { return m_session; }
    // The scan could not start: the window stays, idle, with the reason.
    void showStartFailure(const QString &reason);

    // Written by the main window's scan control.
    QPushButton *stopScanButton = nullptr;
    bool scanRunning = false;
    bool deepScanActive = false;

public slots:
    void updateTimeInfo(int current, int total);
    void updateFileCount(int count);
    void updateDeepScanBytes(qint64 bytesScanned, qint64 totalBytes);
    // The quick stage's walk as a share: entries visited of `total`.
    void updateQuickScanProgress(qint64 visited, qint64 total);
    void onPauseResumeClicked();
    void onStopScanClicked();

signals:
    // The window's "Save Scan…" menu entry.
    void saveScanRequested();
    void windowClosed();
    void scanStopRequested();
    void pauseRequested();
    void resumeRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setupScanMenu();
    static void repolish(QWidget *widget);
    void applySessionState(ScanSession::State state);
    void showProblems();
    // The checks of every finding (condition, content times), on the
    // session's follow-up thread: from the deep stage's start beside the
    // scan (FindingChecks::runsBesideScan), else after the scan; the status
    // line shows how far they are once the scan has finished.
    void startFindingChecks();
    // The checks' stop button, once the scan has finished and while they run.
    void showStopChecks();
    void finishClose();

    FileExplorerWidget *fileExplorer = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *timeLabel = nullptr;
    QLabel *fileCountLabel = nullptr;
    // What the scan could not do: unread areas of the source, a stage that
    // failed. Hidden while there is nothing to say.
    QLabel *problemLabel = nullptr;
    QLabel *progressLabel = nullptr;
    ProgressEstimator m_estimate;
    QElapsedTimer m_rateClock;
    qint64 m_rateClockPaused = 0;
    qint64 m_rateClockPausedAt = -1;
    QPushButton *pauseResumeButton = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *stopChecksButton = nullptr;
    bool m_checksStarted = false;
    bool m_checksRunning = false;
    // Set while the deep scan whose findings the checks follow still runs.
    std::shared_ptr<std::atomic<bool>> m_checksScanRunning;
    QTimer *elapsedTimer = nullptr;
    QDateTime scanStartTime;
    QDateTime pauseStartTime;
    int pausedSeconds = 0;
    int lastCurrent = 0;
    int lastTotal = 0;
    bool paused = false;
    bool closing = false;
    // Set once the background close job has started, so a second close
    // request while it runs does not start another.
    bool closeJobRunning = false;
    QPointer<ScanSession> m_session;
    ScanSession::State m_shownState = ScanSession::State::Idle;
};
