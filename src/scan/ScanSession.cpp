/*
 * Runs one scan of one drive: a quick stage on its own thread, then a deep stage on another, both
 * writing into a database in the session's folder, while the state moves from Idle through Quick,
 * Deep or Paused, and Stopping to Finished. Workers report back through queued connections, so the
 * handlers run on the session's own thread. A timer records progress into the database every few
 * seconds so a save or crash knows where to take over. A saved scan can be opened for browsing or
 * continued, either restarting the quick stage or resuming the deep stage at its saved point. A
 * follow-up worker may read the database, and the session defers deleting itself until both the
 * scan and the follow-up have ended.
 */
#include "scan/ScanSession.h"

#include "deepscan/DeepScanner.h"
#include "drives/DevicePathUtils.h"
#include "quickscan/QuickScanWorker.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

namespace {
// Interval of the timer that calls recordProgress: 3000 ms, so a crash loses at most about three
// seconds of recorded position.
constexpr int kProgressRecordMs = 3000;
}

ScanSession::ScanSession(const QString &databaseFolder, QObject *parent)
    : QObject(parent), m_databaseFolder(databaseFolder)
{
    registerScanRecordTypes();
    // Registering State lets stateChanged carry it through queued connections.
    qRegisterMetaType<ScanSession::State>("ScanSession::State");
}

// Stops and joins the follow-up, quick and deep threads before the database shuts down, since each
// may still be writing to it.
ScanSession::~ScanSession()
{
    if (m_followUpThread) {
        stopFollowUp();
        m_followUpThread->quit();
        m_followUpThread->wait();
    }
    if (m_quickThread) {
        m_quickWorker->stop();
        m_quickThread->quit();
        m_quickThread->wait();
    }
    delete m_quickWorker;
    if (m_deepThread) {
        // The program is ending: this is the one place that waits.
        if (m_deepScanner)
            m_deepScanner->stop();
        m_deepThread->quit();
        m_deepThread->wait();
    }
    delete m_deepScanner;
    // formatVersion is above zero only while an opened saved scan's copy is attached, so a freshly
    // made database is kept and only that copy and its SQLite side files are removed.
    const QString copy = m_saved.formatVersion > 0 ? m_database.databasePath() : QString();
    m_database.cleanShutdown();
    // An opened scan's copy is attached, not owned, by the database manager.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        if (!copy.isEmpty())
            QFile::remove(copy + QLatin1String(suffix));
    }
    // QDir::rmdir removes only empty folders, so savedState and the session folder go only when
    // nothing else is left in them.
    if (!m_databaseFolder.isEmpty()) {
        QDir folder(m_databaseFolder);
        folder.rmdir(QStringLiteral("savedState"));
        QDir().rmdir(m_databaseFolder);
    }
}

QString ScanSession::stateName(State state)
{
    switch (state) {
    case State::Idle:
        return QStringLiteral("idle");
    case State::Quick:
        return QStringLiteral("quick");
    case State::Deep:
        return QStringLiteral("deep");
    case State::Paused:
        return QStringLiteral("paused");
    case State::Stopping:
        return QStringLiteral("stopping");
    case State::Finished:
        return QStringLiteral("finished");
    }
    // Reached only for a value outside the enum.
    return QString();
}

void ScanSession::setState(State state)
{
    // Emits nothing for a repeated state, so calling it twice with the same value is harmless.
    if (m_state == state)
        return;
    qInfo() << "[ScanSession]" << m_drivePath << stateName(m_state) << "->" << stateName(state);
    m_state = state;
    emit stateChanged(state);
}

qint64 ScanSession::totalSectors() const
{
    // -1 before the deep stage starts and after its scanner has been released.
    return m_deepScanner ? m_deepScanner->totalSectors() : -1;
}

bool ScanSession::start(const QString &drivePath, const QString &driveType, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        qWarning() << "[ScanSession]" << text;
        return false;
    };
    if (m_state != State::Idle)
        return fail(QStringLiteral("A scan has already been started in this session"));
    const QString devicePath = DevicePathUtils::toDevicePath(drivePath);
    if (devicePath.isEmpty())
        return fail(QStringLiteral("Unable to resolve raw device path"));
    // A resumed deep scan goes on in the saved scan's database.
    const bool keepDatabase = m_resuming && m_quickDone;
    if (m_databaseFolder.isEmpty() || !(keepDatabase || m_database.openDatabase(m_databaseFolder)))
        return fail(QStringLiteral("The scan database could not be opened"));

    m_drivePath = drivePath;
    m_devicePath = devicePath;
    m_driveType = driveType.isEmpty() ? QStringLiteral("HDD") : driveType;

    // The timer is parented to the session and stopped in finish.
    m_progressTimer = new QTimer(this);
    connect(m_progressTimer, &QTimer::timeout, this, &ScanSession::recordProgress);
    m_progressTimer->start(kProgressRecordMs);

    // startDeep is queued, so it runs from the event loop after start has returned; the state is
    // already Deep, so startDeep's own setState emits nothing more.
    if (m_resuming && m_quickDone) {
        // The quick stage ran before the scan was saved.
        QMetaObject::invokeMethod(this, &ScanSession::startDeep, Qt::QueuedConnection);
        setState(State::Deep);
        return true;
    }
    // The worker has no parent so it can move to its thread; the destructor deletes it.
    m_quickWorker = new QuickScanWorker;
    m_quickThread = new QThread(this);
    m_quickThread->setObjectName(QStringLiteral("QuickScan"));
    m_quickWorker->setDatabaseManager(&m_database);
    m_quickWorker->setDrivePath(devicePath);
    m_quickWorker->moveToThread(m_quickThread);
    connect(m_quickThread, &QThread::started, m_quickWorker, &QuickScanWorker::startQuickScan);
    connect(m_quickWorker, &QuickScanWorker::quickScanFinished, m_quickThread, &QThread::quit);
    connect(m_quickWorker, &QuickScanWorker::quickScanFinished, this, &ScanSession::onQuickFinished,
            Qt::QueuedConnection);
    connect(m_quickWorker, &QuickScanWorker::entriesWalked, this, [this](qint64 visited, qint64 total) {
        // Reports still queued after a stop (state Stopping) are dropped.
        if (m_state == State::Quick)
            emit quickScanProgress(visited, total);
    }, Qt::QueuedConnection);
    connect(m_quickWorker, &QuickScanWorker::quickScanFailed, this, [this](const QString &text) {
        m_errors << text;
        emit scanError(text);
    }, Qt::QueuedConnection);
    setState(State::Quick);
    m_quickThread->start();
    return true;
}

void ScanSession::onQuickFinished()
{
    // A quick completion arriving in any other state, such as Finished, is ignored.
    if (m_state != State::Quick && m_state != State::Stopping)
        return;
    m_quickDone = true;
    recordProgress();
    emit quickScanFinished();
    // A stop during the quick stage ends the session without a deep stage.
    if (m_stopped) {
        finish();
        return;
    }
    startDeep();
}

void ScanSession::startDeep()
{
    m_deepScanner = new DeepScanner;
    m_deepThread = new QThread(this);
    m_deepThread->setObjectName(QStringLiteral("DeepScan"));
    m_deepScanner->moveToThread(m_deepThread);
    m_deepScanner->setDatabaseManager(&m_database);
    m_deepScanner->setDriveType(m_driveType);
    // Only a resumed deep scan gets the resume point and the per-type last file numbers that
    // prepareResume gathered.
    if (m_resuming && m_quickDone)
        m_deepScanner->setResumePoint(m_resumePoint, m_lastNumbers);
    qInfo() << "[ScanSession] Deep scan of" << m_drivePath << "as" << m_driveType;

    // Local copies are captured so the lambda running on the deep thread reads no session members.
    DeepScanner *scanner = m_deepScanner;
    const QString path = m_drivePath;
    connect(m_deepThread, &QThread::started, scanner, [scanner, path] { scanner->startScanWithDrivePath(path); });
    connect(scanner, &DeepScanner::scanCompleted, this, &ScanSession::onDeepCompleted, Qt::QueuedConnection);
    connect(scanner, &DeepScanner::progressUpdated, this, [this, scanner](qint64 sector, const QString &message) {
        // Reports still queued from a scanner that was stopped are not shown.
        if (scanner == m_deepScanner && m_state != State::Finished) {
            emit deepScanProgress(sector, scanner->totalSectors(), message);
            const qint64 sectorSize = scanner->sectorSize();
            // Sectors become bytes, e.g. sector 2048 with 512-byte sectors gives 1,048,576 bytes.
            emit deepScanBytes(sector * sectorSize, scanner->totalSectors() * sectorSize);
        }
    }, Qt::QueuedConnection);
    const auto failed = [this](const QString &text) {
        m_errors << text;
        emit scanError(text);
    };
    connect(scanner, &DeepScanner::scanFailed, this, failed, Qt::QueuedConnection);
    connect(scanner, &DeepScanner::sourceFailed, this, failed, Qt::QueuedConnection);
    connect(scanner, &DeepScanner::readErrorsFound, this, [this](qint64 areas) {
        m_unreadAreas = areas;
        emit readErrorsFound(areas);
    }, Qt::QueuedConnection);
    setState(State::Deep);
    emit deepScanStarted();
    m_deepThread->start();
}

void ScanSession::onDeepCompleted()
{
    // A completion from a scanner that is no longer the session's current one is ignored.
    if (!m_deepScanner || sender() != m_deepScanner)
        return;
    // Any error from either stage, or a stop, leaves the deep stage not done, so a later save can
    // still be continued.
    m_deepDone = !m_stopped && m_errors.isEmpty();
    // Recorded before releaseDeep, because recordProgress reads the scanner's resume point through
    // m_deepScanner.
    recordProgress();
    releaseDeep();
    finish();
}

void ScanSession::releaseDeep()
{
    QThread *thread = m_deepThread;
    DeepScanner *scanner = m_deepScanner;
    if (!thread)
        return;
    // Both go once the thread has ended; the scanner's tasks have all ended
    // already, since its completion is what led here.
    connect(thread, &QThread::finished, this, [this, thread, scanner] {
        if (m_deepScanner == scanner)
            m_deepScanner = nullptr;
        if (m_deepThread == thread)
            m_deepThread = nullptr;
        delete scanner;
        thread->deleteLater();
    });
    thread->quit();
}

void ScanSession::finish()
{
    if (m_progressTimer)
        m_progressTimer->stop();
    setState(State::Finished);
    emit finished(m_stopped);
    // A deletion requested mid-scan happens here, unless a follow-up still reads the database; its
    // thread's finished handler deletes the session then.
    if (m_deleteWhenFinished && !followUpRunning())
        deleteLater();
}

bool ScanSession::pause()
{
    // Pausing is only possible while the deep scanner runs; pause and resume switch between Deep
    // and Paused.
    if (m_state != State::Deep || !m_deepScanner)
        return false;
    m_deepScanner->pause();
    setState(State::Paused);
    return true;
}

bool ScanSession::resume()
{
    if (m_state != State::Paused || !m_deepScanner)
        return false;
    m_deepScanner->resume();
    setState(State::Deep);
    return true;
}

bool ScanSession::stop()
{
    switch (m_state) {
    case State::Quick:
        m_stopped = true;
        setState(State::Stopping);
        // The quick worker's finish then reaches onQuickFinished in Stopping, which calls finish
        // without a deep stage.
        m_quickWorker->stop();
        return true;
    case State::Deep:
    case State::Paused:
        m_stopped = true;
        setState(State::Stopping);
        // The scanner's stop waits for its tasks; it waits on the scanner's
        // own thread, and its completion reaches this session when they
        // have ended.
        QMetaObject::invokeMethod(m_deepScanner, &DeepScanner::stop, Qt::QueuedConnection);
        return true;
    case State::Idle:
    case State::Stopping:
    case State::Finished:
        return false;
    }
    return false;
}

void ScanSession::deleteWhenFinished()
{
    if (followUpRunning()) {
        // The follow-up reads this session's database: the session goes
        // after it has ended.
        stopFollowUp();
        m_deleteWhenFinished = true;
        return;
    }
    // Nothing is running, so the session can go at once; otherwise finish deletes it.
    if (m_state == State::Idle || m_state == State::Finished) {
        deleteLater();
        return;
    }
    m_deleteWhenFinished = true;
}

void ScanSession::recordProgress()
{
    // Without an open database there is nowhere to record.
    if (m_databaseFolder.isEmpty() || m_database.databasePath().isEmpty())
        return;
    SavedScan::recordProgress(m_database, m_quickDone, m_deepScanner, m_deepDone);
}

SavedScanInfo ScanSession::prepareSave()
{
    // Progress is written first so the saved copy carries the current position.
    if (isRunning() || m_state == State::Stopping)
        recordProgress();
    SavedScanInfo info = m_saved;
    // A new or resumed scan takes its identity and settings from this session; an opened scan that
    // was not continued keeps what it recorded.
    if (m_saved.formatVersion == 0 || m_resuming) {
        // The identity is read by the saver, off the GUI thread.
        info.source = SourceIdentity();
        info.source.path = m_devicePath;
        info.mode = m_mode;
        info.driveType = m_driveType;
        const PhysicalDriveMapping mapping = DevicePathUtils::getPhysicalDriveAndOffset(m_devicePath);
        // deepBase is the partition's offset on its disk, or 0 when the mapping fails.
        info.deepBase = mapping.ok ? mapping.partitionOffset : 0;
    }
    return info;
}

bool ScanSession::openSaved(const QString &file, QString *error)
{
    if (m_state != State::Idle || m_databaseFolder.isEmpty()) {
        if (error)
            *error = QStringLiteral("A scan has already been started in this session");
        return false;
    }
    // The user's file is copied here, replacing any earlier copy, and the copy is what gets
    // attached.
    const QString folder = m_databaseFolder + QStringLiteral("/savedState");
    QDir().mkpath(folder);
    const QString copy = folder + QStringLiteral("/savedScan.ovra");
    const std::optional<SavedScanInfo> info = SavedScan::open(file, copy, error);
    if (!info)
        return false;
    if (!m_database.attachDatabase(copy)) {
        QFile::remove(copy);
        if (error)
            *error = QStringLiteral("%1 cannot be read").arg(file);
        return false;
    }
    m_saved = *info;
    m_sourceMatch = SavedScan::findSource(m_saved.source);
    // The found device is used when the identity matched; otherwise the recorded path is kept for
    // display.
    m_drivePath = m_sourceMatch.status == SavedScan::SourceMatch::Found ? m_sourceMatch.path : m_saved.source.path;
    m_devicePath = m_drivePath;
    m_driveType = m_saved.driveType;
    m_mode = m_saved.mode;
    m_quickDone = m_saved.quickDone;
    m_deepDone = m_saved.deepDone;
    qInfo() << "[ScanSession] opened the saved scan" << file << "of" << m_saved.source.path
            << (m_sourceMatch.status == SavedScan::SourceMatch::Found ? "found at " + m_drivePath : QStringLiteral("not found"));
    // An opened scan is Finished: it can be browsed, and start refuses it because it is not Idle.
    setState(State::Finished);
    return true;
}

bool ScanSession::continueSaved(const QString &file, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        qWarning() << "[ScanSession]" << text;
        return false;
    };
    if (!openSaved(file, error))
        return false;
    // Set directly, without stateChanged, so the start below accepts the session.
    m_state = State::Idle;
    if (m_saved.complete())
        return fail(QStringLiteral("This scan is complete; there is nothing to resume."));
    if (m_sourceMatch.status != SavedScan::SourceMatch::Found)
        return fail(m_sourceMatch.message);
    m_resuming = true;
    // The quick stage keeps no position, so an unfinished one restarts the whole scan in a new
    // database.
    if (m_saved.wantsQuick() && !m_saved.quickDone) {
        // The quick stage keeps no position: the scan starts again.
        m_quickDone = false;
        m_saved.formatVersion = 0; // the database is made anew, and owned
        return start(m_drivePath, m_driveType, error);
    }
    m_quickDone = true;
    // Carved files at or past the resume point are dropped from the copy so the deep scan can
    // write them again without duplicates.
    m_resumePoint = SavedScan::prepareResume(m_database, m_saved, &m_lastNumbers);
    qInfo() << "[ScanSession] resuming the deep scan of" << m_drivePath << "at sector" << m_resumePoint.sector;
    const QString drive = m_drivePath;
    const QString type = m_driveType;
    m_drivePath.clear();
    if (!start(drive, type, error))
        return false;
    return true;
}

// Only one follow-up runs at a time: a second request deletes its worker and returns nullptr; the
// worker is deleted when its thread finishes.
QThread *ScanSession::startFollowUp(QObject *worker, std::shared_ptr<std::atomic<bool>> stop)
{
    if (followUpRunning()) {
        delete worker;
        return nullptr;
    }
    // Any earlier thread has ended here, since followUpRunning was false.
    delete m_followUpThread;
    m_followUpThread = new QThread(this);
    m_followUpThread->setObjectName(QStringLiteral("ScanFollowUp"));
    m_followUpStop = std::move(stop);
    worker->moveToThread(m_followUpThread);
    connect(m_followUpThread, &QThread::finished, worker, &QObject::deleteLater);
    // Once the follow-up ends, a requested deletion happens unless a scan stage is still running.
    connect(m_followUpThread, &QThread::finished, this, [this] {
        if (m_deleteWhenFinished && m_state != State::Quick && m_state != State::Deep && m_state != State::Paused
            && m_state != State::Stopping)
            deleteLater();
    });
    m_followUpThread->start();
    return m_followUpThread;
}

bool ScanSession::followUpRunning() const
{
    return m_followUpThread && m_followUpThread->isRunning();
}

// Only raises the shared flag; the worker must check it, and nothing here waits for the thread.
void ScanSession::stopFollowUp()
{
    if (m_followUpStop)
        m_followUpStop->store(true);
}
