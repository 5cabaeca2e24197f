#pragma once

// The window one scan runs in: a heading, the scan clock and the number of
// files found, the results browser, and the pause/resume, stop and "Return to
// Home" buttons. It keeps the clock (elapsed time without pauses) and the
// pause/resume/stop state machine with its confirmations, and closes a running
// scan through a short background job behind a busy dialog. It never touches
// the scan engines: it asks the main window through its signals, and the main
// window sets its public flags and calls its completion methods.

#include <QDateTime>
#include <QMainWindow>
#include <QString>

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

    bool isPaused() const { return paused; }

    // Written by the main window's scan control.
    QPushButton *stopScanButton = nullptr;
    bool scanRunning = false;
    bool deepScanActive = false;

public slots:
    void updateTimeInfo(int current, int total);
    // A scan stage could not read `areas` stretches of the drive; shown with
    // the end of the scan.
    void addUnreadAreas(qint64 areas);
    // The drive could not be read any more (or opened): shown at once.
    void showSourceFailure(const QString &error);
    void updateFileCount(int count);
    void onPauseResumeClicked();
    void onStopScanClicked();

signals:
    void windowClosed();
    void scanStopRequested();
    void pauseRequested();
    void resumeRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    static void repolish(QWidget *widget);

    FileExplorerWidget *fileExplorer = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *timeLabel = nullptr;
    QLabel *fileCountLabel = nullptr;
    QLabel *readErrorLabel = nullptr; // what could not be read, after the scan
    qint64 unreadAreas = 0;
    QString sourceFailure;
    void showReadErrors();
    QPushButton *pauseResumeButton = nullptr;
    QPushButton *closeButton = nullptr;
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
};
