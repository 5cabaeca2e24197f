/*
 * Builds the window for one scan and keeps it in step with the scan: the explorer's start,
 * progress and count signals drive the clock and labels, and a one-second timer redraws the
 * elapsed time between reports. Once a ScanSession is set, its stateChanged signal runs
 * applySessionState, which sets the running, deep and paused flags, the buttons, both clocks and
 * the status line, and starts the finding checks on the session's follow-up thread. Without a
 * session, the pause and stop handlers change those flags themselves. Two clocks are kept:
 * wall-clock QDateTime values for the elapsed display, less paused seconds, and a QElapsedTimer in
 * milliseconds, less paused milliseconds, that feeds the rate estimator. Closing a running scan
 * emits a stop request and ends in finishClose, after the session's finished signal or on the next
 * event-loop turn.
 */
#include "ui/ScanWindow.h"

#include "scan/FindingChecks.h"
#include "ui/FileExplorerWidget.h"
#include "ui/LoaderDialog.h"
#include "ui/ScanResultsModel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Twelve-hour clock with AM/PM for the start time; durations below use a 24-hour field built from
// QTime(0, 0) plus seconds.
const QString kClockFormat = QStringLiteral("hh:mm:ss AP");
const QString kDurationFormat = QStringLiteral("hh:mm:ss");
}

// The progress, problem and pause widgets start hidden; the session's states and the progress
// slots show them when there is something to show.
ScanWindow::ScanWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(tr("File Recovery Scanner"));
    setMinimumSize(900, 650);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    titleLabel = new QLabel(tr("File Recovery Scanner"), central);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 22px; font-weight: 600; color: #222; }"));
    layout->addWidget(titleLabel);

    auto *infoFrame = new QFrame(central);
    infoFrame->setStyleSheet(QStringLiteral("QFrame { background: #f8f9fa; border-radius: 12px; padding: 10px; }"));
    auto *infoLayout = new QVBoxLayout(infoFrame);
    timeLabel = new QLabel(QStringLiteral("Scan not started"), infoFrame);
    timeLabel->setAlignment(Qt::AlignCenter);
    timeLabel->setStyleSheet(QStringLiteral("QLabel { color: #6c757d; font-size: 14px; }"));
    fileCountLabel = new QLabel(tr("Files found: 0"), infoFrame);
    fileCountLabel->setAlignment(Qt::AlignCenter);
    fileCountLabel->setStyleSheet(QStringLiteral("QLabel { color: #0d6efd; font-size: 14px; font-weight: 500; }"));
    infoLayout->addWidget(timeLabel);
    infoLayout->addWidget(fileCountLabel);
    progressLabel = new QLabel(infoFrame);
    progressLabel->setObjectName(QStringLiteral("progressLabel"));
    progressLabel->setAlignment(Qt::AlignCenter);
    progressLabel->setStyleSheet(QStringLiteral("QLabel { color: #343a40; font-size: 14px; }"));
    progressLabel->hide();
    infoLayout->addWidget(progressLabel);
    problemLabel = new QLabel(infoFrame);
    problemLabel->setObjectName(QStringLiteral("problemLabel"));
    problemLabel->setAlignment(Qt::AlignCenter);
    problemLabel->setWordWrap(true);
    problemLabel->setStyleSheet(QStringLiteral("QLabel { color: #b02a37; font-size: 14px; font-weight: 600; }"));
    problemLabel->hide();
    infoLayout->addWidget(problemLabel);
    layout->addWidget(infoFrame);

    fileExplorer = new FileExplorerWidget(central);
    // Stretch factor 1 gives the results browser all spare height; the labels and buttons keep
    // their natural size.
    layout->addWidget(fileExplorer, 1);

    auto *buttons = new QHBoxLayout;
    pauseResumeButton = new QPushButton(tr("Pause"), central);
    pauseResumeButton->setObjectName(QStringLiteral("pauseResumeButton"));
    pauseResumeButton->hide();
    stopScanButton = new QPushButton(tr("Stop Scan"), central);
    stopScanButton->setObjectName(QStringLiteral("stopScanButton"));
    closeButton = new QPushButton(tr("Return to Home"), central);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setStyleSheet(commonButtonStyle(QStringLiteral("#6c757d"), QStringLiteral("white")));
    buttons->addWidget(pauseResumeButton);
    buttons->addWidget(stopScanButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    setCentralWidget(central);
    // The first call creates the status bar, so it exists before any message or permanent widget
    // is added.
    statusBar();
    setupScanMenu();
    // A permanent status-bar widget stays at the right and is not covered by showMessage texts.
    stopChecksButton = new QPushButton(tr("Stop Checks"), this);
    stopChecksButton->setObjectName(QStringLiteral("stopChecksButton"));
    stopChecksButton->hide();
    statusBar()->addPermanentWidget(stopChecksButton);
    // m_session is a QPointer, so the check also covers a session already deleted; disabling the
    // button makes repeated clicks do nothing until showStopChecks enables it again.
    connect(stopChecksButton, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->stopFollowUp();
        stopChecksButton->setEnabled(false);
    });

    elapsedTimer = new QTimer(this);
    elapsedTimer->setInterval(1000);

    connect(pauseResumeButton, &QPushButton::clicked, this, &ScanWindow::onPauseResumeClicked);
    connect(stopScanButton, &QPushButton::clicked, this, &ScanWindow::onStopScanClicked);
    connect(closeButton, &QPushButton::clicked, this, &ScanWindow::close);
    // Timer ticks reuse the last reported progress values, so the elapsed time keeps moving
    // between reports.
    connect(elapsedTimer, &QTimer::timeout, this, [this] { updateTimeInfo(lastCurrent, lastTotal); });
    connect(fileExplorer, &FileExplorerWidget::scanStarted, this, &ScanWindow::startScanTimer);
    connect(fileExplorer, &FileExplorerWidget::scanProgress, this, &ScanWindow::updateTimeInfo);
    connect(fileExplorer, &FileExplorerWidget::fileCountUpdated, this, &ScanWindow::updateFileCount);
}

void ScanWindow::setupScanMenu()
{
    QMenu *scanMenu = menuBar()->addMenu(tr("&Scan"));
    QAction *save = scanMenu->addAction(tr("Save Scan…"));
    save->setShortcut(QKeySequence::Save);
    // Signal-to-signal connection: the menu entry only forwards the request out of the window.
    connect(save, &QAction::triggered, this, &ScanWindow::saveScanRequested);
}

ScanWindow::~ScanWindow()
{
    // closing makes startFindingChecks refuse from here on; the disconnects then drop the
    // explorer's signals and this window's own outgoing connections.
    closing = true;
    elapsedTimer->stop();
    // Late signals must not reach a window that is half gone.
    fileExplorer->disconnect();
    disconnect();
}

QString ScanWindow::commonButtonStyle(const QString &background, const QString &textColor)
{
    // %1 is the background colour, %2 the text colour; the constructor uses grey on white text for
    // the close button.
    return QStringLiteral("\n        QPushButton {\n            background-color: %1;\n            color: %2;\n"
                          "            border: none;\n            border-radius: 12px;\n            padding: 10px 20px;\n"
                          "            font-weight: 600;\n            font-size: 14px;\n        }\n    ")
        .arg(background, textColor);
}

void ScanWindow::repolish(QWidget *widget)
{
    // Unpolish then polish so style-sheet rules that test dynamic properties such as "paused" or
    // "stopped" are evaluated again; setProperty alone does not restyle the widget.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void ScanWindow::setPauseResumeButtonVisible(bool visible)
{
    pauseResumeButton->setVisible(visible);
}

void ScanWindow::setDrivePath(const QString &drivePath)
{
    fileExplorer->setCurrentDrivePath(drivePath);
    setWindowTitle(tr("File Recovery Scanner - %1").arg(drivePath));
}

void ScanWindow::startScanTimer()
{
    // Every pause total and last progress value is reset, so a second scan in the same window does
    // not carry time from the first.
    scanStartTime = QDateTime::currentDateTime();
    pausedSeconds = 0;
    pauseStartTime = QDateTime();
    elapsedTimer->start();
    lastCurrent = 0;
    lastTotal = 0;
    timeLabel->setText(tr("Scan started at ") + scanStartTime.toString(kClockFormat));
}

void ScanWindow::updateTimeInfo(int current, int total)
{
    // Before startScanTimer the start time is invalid and reports are dropped, which also keeps
    // timer ticks from writing a bogus elapsed time.
    if (!scanStartTime.isValid())
        return;
    lastCurrent = current;
    lastTotal = total;
    const QDateTime now = QDateTime::currentDateTime();
    qint64 pausedTotal = pausedSeconds;
    // A pause in progress is counted up to now. Example: started 10:00:00, 60 s of earlier pauses,
    // paused again since 10:04:30, now 10:05:00: 300 − 60 − 30 = 210 s, shown as 00:03:30.
    if (paused && pauseStartTime.isValid())
        pausedTotal += pauseStartTime.secsTo(now);
    const QTime elapsed = QTime(0, 0).addSecs(int(scanStartTime.secsTo(now) - pausedTotal));
    timeLabel->setText(
        tr("Started: %1 | Elapsed: %2").arg(scanStartTime.toString(kClockFormat), elapsed.toString(kDurationFormat)));
}

// Under a minute at least "1 s" is shown (0 gives "1 s"); under an hour minutes and two-digit
// seconds (125 gives "2 min 05 s"); from an hour on, minutes rounded up (3601 gives 61 min, "1 h
// 01 min").
QString ScanWindow::durationText(qint64 seconds)
{
    if (seconds < 60)
        return tr("%1 s").arg(qMax<qint64>(1, seconds));
    if (seconds < 3600)
        return tr("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    const qint64 minutes = (seconds + 59) / 60;
    return tr("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString ScanWindow::deepProgressText(const ProgressEstimator &estimate)
{
    const qint64 total = estimate.totalBytes();
    const qint64 done = estimate.bytesDone();
    // Integer percent, truncated: 250 of 1000 bytes gives 25; a total of 0 gives 0 instead of
    // dividing by zero.
    const int percent = total > 0 ? int(done * 100 / total) : 0;
    QString text = tr("Scanned %1 of %2 (%3 %)")
                       .arg(FileExplorerWidget::formatFileSize(quint64(done)), FileExplorerWidget::formatFileSize(quint64(total)))
                       .arg(percent);
    const double rate = estimate.bytesPerSecond();
    if (rate > 0.0)
        text += QStringLiteral(" · ") + tr("%1/s").arg(FileExplorerWidget::formatFileSize(quint64(rate)));
    // A positive time left is shown as a duration; a negative one, once a rate exists, as
    // "estimating"; zero adds nothing.
    const qint64 left = estimate.timeLeftSeconds();
    if (left > 0)
        text += QStringLiteral(" · ") + tr("about %1 left").arg(durationText(left));
    else if (left < 0 && rate > 0.0)
        text += QStringLiteral(" · ") + tr("estimating time left…");
    return text;
}

void ScanWindow::showDeepScanBytes(qint64 bytesScanned, qint64 totalBytes, qint64 msecs)
{
    // A new total means a different source or size, so the estimator starts over instead of mixing
    // samples from both.
    if (totalBytes != m_estimate.totalBytes())
        m_estimate.reset(totalBytes);
    m_estimate.addSample(msecs, bytesScanned);
    progressLabel->setText(deepProgressText(m_estimate));
    progressLabel->show();
}

void ScanWindow::updateDeepScanBytes(qint64 bytesScanned, qint64 totalBytes)
{
    // The rate clock starts on the first deep-scan report, with no paused time recorded yet.
    if (!m_rateClock.isValid()) {
        m_rateClock.start();
        m_rateClockPaused = 0;
        m_rateClockPausedAt = -1;
    }
    // While paused, m_rateClockPausedAt holds the pause moment and reports are dropped;
    // applySessionState sets it back to −1 on resume.
    if (m_rateClockPausedAt >= 0)
        return; // reports still queued from before the pause
    // Paused milliseconds are left out: paused at 5000 ms, resumed at 8000 ms, a report at 10000
    // ms is fed as 7000 ms.
    showDeepScanBytes(bytesScanned, totalBytes, m_rateClock.elapsed() - m_rateClockPaused);
}

void ScanWindow::updateQuickScanProgress(qint64 visited, qint64 total)
{
    // Without a positive total there is no share to show, and the division below is avoided.
    if (total <= 0)
        return;
    // Names and entries differ a little: the walk shows 99 % until it ends.
    const int percent = visited >= total ? 100 : int(qMin<qint64>(99, visited * 100 / total));
    progressLabel->setText(tr("Quick scan: %1 %").arg(percent));
    progressLabel->show();
}

void ScanWindow::updateFileCount(int count)
{
    fileCountLabel->setText(tr("Files found: %1").arg(count));
}

void ScanWindow::onPauseResumeClicked()
{
    // Pausing applies only to a running deep stage; clicks in the quick stage or after the end do
    // nothing.
    if (!scanRunning || !deepScanActive)
        return;
    if (m_session) {
        // The session answers; its new state moves the button and the clock,
        // and a request it refused is said so.
        const bool wasPaused = paused;
        if (wasPaused)
            emit resumeRequested();
        else
            emit pauseRequested();
        // The state is read as soon as the emit returns; if it still matches the state before the
        // click, the status line says the request was refused. The paused flag itself changes only
        // in applySessionState.
        const bool nowPaused = m_session->state() == ScanSession::State::Paused;
        if (nowPaused == wasPaused)
            statusBar()->showMessage(wasPaused ? tr("The scan could not be resumed") : tr("The scan could not be paused"));
        return;
    }
    // Without a session the window keeps its own pause state: the clock stops and the pause start
    // is recorded, and on resume the paused span is added to pausedSeconds.
    paused = !paused;
    updatePauseResumeButtonText();
    if (paused) {
        statusBar()->showMessage(tr("Scan paused"));
        elapsedTimer->stop();
        pauseStartTime = QDateTime::currentDateTime();
        emit pauseRequested();
    } else {
        statusBar()->showMessage(tr("Scan resumed"));
        if (pauseStartTime.isValid())
            pausedSeconds += int(pauseStartTime.secsTo(QDateTime::currentDateTime()));
        pauseStartTime = QDateTime();
        elapsedTimer->start();
        emit resumeRequested();
    }
}

void ScanWindow::setScanSession(ScanSession *session)
{
    // Only the old session's connections to this window are removed; other receivers keep theirs.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (!session)
        return;
    connect(session, &ScanSession::stateChanged, this, &ScanWindow::applySessionState);
    connect(session, &ScanSession::scanError, this, &ScanWindow::showProblems);
    connect(session, &ScanSession::readErrorsFound, this, &ScanWindow::showProblems);
    // Applied at once so the buttons match a session that is already past Idle when it is
    // attached.
    applySessionState(session->state());
}

void ScanWindow::applySessionState(ScanSession::State state)
{
    // The previous shown state decides the message on entering Deep: a handover from Quick, or a
    // resume from Paused.
    const ScanSession::State before = m_shownState;
    m_shownState = state;
    switch (state) {
    case ScanSession::State::Idle:
        break;
    case ScanSession::State::Quick:
        scanRunning = true;
        deepScanActive = false;
        setStopScanButtonRed();
        setPauseResumeButtonVisible(false);
        break;
    case ScanSession::State::Deep:
        scanRunning = true;
        deepScanActive = true;
        if (before == ScanSession::State::Quick) {
            statusBar()->showMessage(tr("Quick Scan completed. Advance Deep Scanning Started."));
        } else if (before == ScanSession::State::Paused) {
            paused = false;
            // The rate after a pause is measured anew.
            if (m_rateClockPausedAt >= 0)
                m_rateClockPaused += m_rateClock.elapsed() - m_rateClockPausedAt;
            m_rateClockPausedAt = -1;
            m_estimate.discontinue();
            statusBar()->showMessage(tr("Scan resumed"));
            if (pauseStartTime.isValid())
                pausedSeconds += int(pauseStartTime.secsTo(QDateTime::currentDateTime()));
            pauseStartTime = QDateTime();
            elapsedTimer->start();
        }
        updatePauseResumeButtonText();
        setStopScanButtonRed();
        setPauseResumeButtonVisible(true);
        // Deep is entered again after each pause; m_checksStarted keeps this from starting a
        // second set of checks.
        if (m_session && FindingChecks::runsBesideScan(m_session->driveType()))
            startFindingChecks();
        break;
    case ScanSession::State::Paused:
        paused = true;
        if (m_rateClock.isValid())
            m_rateClockPausedAt = m_rateClock.elapsed();
        updatePauseResumeButtonText();
        statusBar()->showMessage(tr("Scan paused"));
        elapsedTimer->stop();
        pauseStartTime = QDateTime::currentDateTime();
        break;
    case ScanSession::State::Stopping:
        setStoppingState();
        scanRunning = false;
        statusBar()->showMessage(tr("Stopping scan..."));
        break;
    case ScanSession::State::Finished:
        // scanRunning is cleared before onScanCompleted, so that call treats this as a full end
        // and clears the status line before the stopped message.
        scanRunning = false;
        deepScanActive = false;
        onScanCompleted();
        progressLabel->hide();
        setPauseResumeButtonVisible(false);
        if (m_session && m_session->wasStopped())
            statusBar()->showMessage(tr("Scan stopped"));
        // Every finding is stored now: checks that ran beside the scan take
        // the last ones and end.
        if (m_checksScanRunning)
            m_checksScanRunning->store(false);
        // Checks already started beside the scan make this call return at once; otherwise they
        // start now, after the scan.
        startFindingChecks();
        showStopChecks();
        break;
    }
}

void ScanWindow::startFindingChecks()
{
    // m_checksStarted is set below before the thread is requested, so a failed start is not tried
    // again.
    if (!m_session || m_checksStarted || closing)
        return;
    // An opened saved scan whose source is not here has nothing to read:
    // the recorded offsets would name other data on another disk.
    if (m_session->savedInfo().formatVersion != 0 && m_session->sourceMatch().status != SavedScan::SourceMatch::Found)
        return;
    m_checksStarted = true;
    // A rotating disk gets one reader only.
    auto *checks = new FindingChecks(m_session->database(), m_session->drivePath());
    // A rotating disk is read in its order, as the deep scan reads it.
    if (m_session->driveType() == QLatin1String("HDD"))
        checks->setReaders(1);
    // Begun while the deep scan runs: they take its findings as it stores
    // them, until the session has finished.
    if (m_session->isRunning()) {
        // The flag is shared with the checks; applySessionState clears it when the session
        // finishes.
        m_checksScanRunning = std::make_shared<std::atomic<bool>>(true);
        checks->followScan(m_checksScanRunning);
    }
    QThread *thread = m_session->startFollowUp(checks, checks->stopFlag());
    // With no thread, m_checksRunning stays false and the stop button is never shown.
    if (!thread)
        return;
    m_checksRunning = true;
    // The status line is the scan's while it runs.
    connect(checks, &FindingChecks::progress, this, [this](int done, int total) {
        if (m_shownState == ScanSession::State::Finished)
            statusBar()->showMessage(tr("Checking the findings: %1 of %2").arg(done).arg(total));
    });
    // The thread quits when the checks end, whether stopped or complete.
    connect(checks, &FindingChecks::finished, thread, &QThread::quit);
    connect(checks, &FindingChecks::finished, this, [this](bool stopped) {
        m_checksRunning = false;
        stopChecksButton->hide();
        if (m_shownState != ScanSession::State::Finished)
            return;
        statusBar()->showMessage(stopped ? tr("Checks stopped: conditions shown where known")
                                         : tr("Checks finished: the condition of every file is shown"));
        // The results are reloaded so the conditions the checks found appear in the list.
        fileExplorer->model()->refreshLoadedFiles();
    });
    showStopChecks();
    // Queued, so run starts from the event loop of the thread the checks belong to, not inside
    // this call.
    QMetaObject::invokeMethod(checks, &FindingChecks::run, Qt::QueuedConnection);
}

void ScanWindow::showStopChecks()
{
    // The button shows only after the scan has finished; before that, the scan's own stop button
    // is the one in use.
    if (!m_checksRunning || m_shownState != ScanSession::State::Finished)
        return;
    stopChecksButton->setEnabled(true);
    stopChecksButton->show();
}

void ScanWindow::showProblems()
{
    if (!m_session)
        return;
    QStringList lines;
    // Example: 3 unread areas and one stage error give two lines; none gives an empty text and a
    // hidden label.
    if (m_session->unreadAreas() > 0)
        lines << tr("%1 areas could not be read").arg(m_session->unreadAreas());
    for (const QString &error : m_session->errors())
        lines << tr("The scan stopped early: %1").arg(error);
    problemLabel->setText(lines.join(QLatin1Char('\n')));
    problemLabel->setVisible(!lines.isEmpty());
}

void ScanWindow::showStartFailure(const QString &reason)
{
    // The stop button is disabled, not hidden, and the timer stops, so the window stays idle with
    // the reason in the status line.
    scanRunning = false;
    deepScanActive = false;
    stopScanButton->setEnabled(false);
    setPauseResumeButtonVisible(false);
    elapsedTimer->stop();
    timeLabel->setText(QStringLiteral("Scan not started"));
    statusBar()->showMessage(reason);
}

void ScanWindow::updatePauseResumeButtonText()
{
    pauseResumeButton->setText(paused ? tr("Resume Scanning") : tr("Pause"));
    // The property selects the paused style in the style sheet; the repolish applies it.
    pauseResumeButton->setProperty("paused", paused);
    repolish(pauseResumeButton);
}

void ScanWindow::onStopScanClicked()
{
    if (!scanRunning)
        return;
    const auto answer = QMessageBox::question(this, tr("Stop Scan"), tr("Are you sure you want to stop the scan?"),
                                              QMessageBox::Yes | QMessageBox::No);
    // scanRunning is checked again because the scan can end while the modal question is open.
    if (answer != QMessageBox::Yes || !scanRunning)
        return;
    if (m_session) {
        // The session's state shows the stop: "Stopping..." now, "Scan
        // Completed" once the stage that ran has ended.
        emit scanStopRequested();
        return;
    }
    // Without a session the window shows the stop itself, since no state change will.
    setStoppingState();
    scanRunning = false;
    statusBar()->showMessage(tr("Stopping scan..."));
    emit scanStopRequested();
}

void ScanWindow::setStoppingState()
{
    stopScanButton->setText(tr("Stopping..."));
    stopScanButton->setEnabled(false);
}

void ScanWindow::setStopScanButtonRed()
{
    stopScanButton->setText(tr("Stop Scan"));
    stopScanButton->setEnabled(true);
    stopScanButton->setProperty("stopped", false);
    repolish(stopScanButton);
}

void ScanWindow::onScanCompleted()
{
    // A quick scan that hands over to the deep scan leaves the deep-scan flag
    // set by the main window just after this call; before it, a completion
    // while the deep scan is not yet active is the end of the quick stage
    // only when the scan is still meant to go on.
    const bool quickStageEnding = scanRunning && !deepScanActive;
    scanRunning = false;
    stopScanButton->setText(tr("Scan Completed"));
    stopScanButton->setEnabled(false);
    stopScanButton->setProperty("stopped", true);
    repolish(stopScanButton);
    if (quickStageEnding)
        statusBar()->showMessage(tr("Quick Scan completed. Advance Deep Scanning Started."));
    else
        statusBar()->clearMessage();
    elapsedTimer->stop();
    // The total is measured from start to now and includes paused time, unlike the elapsed value
    // shown while running.
    if (scanStartTime.isValid()) {
        const QTime total = QTime(0, 0).addSecs(int(scanStartTime.secsTo(QDateTime::currentDateTime())));
        timeLabel->setText(tr("Scan finished. Total time: %1").arg(total.toString(kDurationFormat)));
    }
}

void ScanWindow::closeEvent(QCloseEvent *event)
{
    if (!scanRunning) {
        // A close already under way swallows further close requests until finishClose runs.
        if (closeJobRunning) {
            event->ignore();
            return;
        }
        emit windowClosed();
        event->accept();
        return;
    }
    // The event is always ignored for a running scan; the window goes later through finishClose
    // and deleteLater, not through this event.
    event->ignore();
    const auto answer = QMessageBox::question(this, tr("Close Window"), tr("Scan is still running. Close anyway?"),
                                              QMessageBox::Yes | QMessageBox::No);
    // closeJobRunning is checked again because a second close may have begun while the question
    // was open.
    if (answer == QMessageBox::No || closeJobRunning)
        return;

    // The busy dialog stays until the session has stopped; nothing here
    // waits for it.
    auto *loader = new LoaderDialog(this);
    loader->setAttribute(Qt::WA_DeleteOnClose);
    loader->show();
    scanRunning = false;
    closeJobRunning = true;
    elapsedTimer->stop();
    // A session that has not finished is waited for through its finished signal; otherwise the
    // close finishes on the next event-loop turn, after this handler has returned.
    if (m_session && m_session->state() != ScanSession::State::Finished) {
        connect(m_session, &ScanSession::finished, this, [this, loader] {
            loader->close();
            finishClose();
        });
        emit scanStopRequested();
        return;
    }
    emit scanStopRequested();
    QTimer::singleShot(0, this, [this, loader] {
        loader->close();
        finishClose();
    });
}

void ScanWindow::finishClose()
{
    emit windowClosed();
    // deleteLater defers the deletion until control returns to the event loop, so the signal
    // handler that called this is not running inside a deleted object.
    deleteLater();
}
