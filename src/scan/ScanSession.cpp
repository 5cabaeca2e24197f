#include "scan/ScanSession.h"

#include "deepscan/DeepScanner.h"
#include "drives/DevicePathUtils.h"
#include "quickscan/QuickScanWorker.h"

#include <QDebug>
#include <QDir>
#include <QThread>

ScanSession::ScanSession(const QString &databaseFolder, QObject *parent)
    : QObject(parent), m_databaseFolder(databaseFolder)
{
    registerScanRecordTypes();
    qRegisterMetaType<ScanSession::State>("ScanSession::State");
}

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
    m_database.cleanShutdown();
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
    return QString();
}

void ScanSession::setState(State state)
{
    if (m_state == state)
        return;
    qInfo() << "[ScanSession]" << m_drivePath << stateName(m_state) << "->" << stateName(state);
    m_state = state;
    emit stateChanged(state);
}

qint64 ScanSession::totalSectors() const
{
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
    if (m_databaseFolder.isEmpty() || !m_database.openDatabase(m_databaseFolder))
        return fail(QStringLiteral("The scan database could not be opened"));

    m_drivePath = drivePath;
    m_devicePath = devicePath;
    m_driveType = driveType.isEmpty() ? QStringLiteral("HDD") : driveType;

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
    if (m_state != State::Quick && m_state != State::Stopping)
        return;
    emit quickScanFinished();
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
    qInfo() << "[ScanSession] Deep scan of" << m_drivePath << "as" << m_driveType;

    DeepScanner *scanner = m_deepScanner;
    const QString path = m_drivePath;
    connect(m_deepThread, &QThread::started, scanner, [scanner, path] { scanner->startScanWithDrivePath(path); });
    connect(scanner, &DeepScanner::scanCompleted, this, &ScanSession::onDeepCompleted, Qt::QueuedConnection);
    connect(scanner, &DeepScanner::progressUpdated, this, [this, scanner](qint64 sector, const QString &message) {
        // Reports still queued from a scanner that was stopped are not shown.
        if (scanner == m_deepScanner && m_state != State::Finished)
            emit deepScanProgress(sector, scanner->totalSectors(), message);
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
    if (!m_deepScanner || sender() != m_deepScanner)
        return;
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
    setState(State::Finished);
    emit finished(m_stopped);
    if (m_deleteWhenFinished && !followUpRunning())
        deleteLater();
}

bool ScanSession::pause()
{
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
    if (m_state == State::Idle || m_state == State::Finished) {
        deleteLater();
        return;
    }
    m_deleteWhenFinished = true;
}

QThread *ScanSession::startFollowUp(QObject *worker, std::shared_ptr<std::atomic<bool>> stop)
{
    if (followUpRunning()) {
        delete worker;
        return nullptr;
    }
    delete m_followUpThread;
    m_followUpThread = new QThread(this);
    m_followUpThread->setObjectName(QStringLiteral("ScanFollowUp"));
    m_followUpStop = std::move(stop);
    worker->moveToThread(m_followUpThread);
    connect(m_followUpThread, &QThread::finished, worker, &QObject::deleteLater);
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

void ScanSession::stopFollowUp()
{
    if (m_followUpStop)
        m_followUpStop->store(true);
}
