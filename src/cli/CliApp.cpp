#include "cli/CliApp.h"

#include "database/DatabaseManager.h"
#include "deepscan/DeepScanner.h"
#include "drives/DevicePathUtils.h"
#include "platform/Platform.h"
#include "platform/RawDevice.h"
#include "quickscan/QuickScanWorker.h"
#include "recovery/RecoveryWorker.h"
#include "recovery/RestoreLayout.h"
#include "recovery/TSKRecoveryWorker.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kPollMs = 250;

void writeErr(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void writeOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

CliApp::CliApp(QObject *parent) : QObject(parent)
{
    registerScanRecordTypes();
}

CliApp::~CliApp()
{
    if (m_database) {
        m_database->cleanShutdown();
        delete m_database;
    }
    if (!m_databaseDir.isEmpty())
        QDir(m_databaseDir).removeRecursively();
}

void CliApp::fail(const QString &message) const
{
    writeErr(QStringLiteral("dataRecovery-cli: %1\n").arg(message));
}

void CliApp::interrupt()
{
    m_interrupted.store(true);
    if (m_stopCurrent)
        m_stopCurrent();
}

bool CliApp::parse(const QStringList &arguments, int *exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds deleted files on a drive, a partition or a disk image and restores them."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("mode"), QStringLiteral("Stages to run: quick, deep or both (default both)."), QStringLiteral("quick|deep|both"), QStringLiteral("both")},
        {QStringLiteral("restore-to"), QStringLiteral("Restore what was found into DIR/DataRecovery_<time>/."), QStringLiteral("DIR")},
        {QStringLiteral("types"), QStringLiteral("Only these extensions, for listing and restore."), QStringLiteral("jpg,png,...")},
        {QStringLiteral("list"), QStringLiteral("Print the findings, one per line, tab-separated.")},
        {QStringLiteral("json"), QStringLiteral("Print a machine-readable summary on stdout.")},
        {QStringLiteral("drive-type"), QStringLiteral("Deep-scan drive type (SSD, HDD, ...); detected by default."), QStringLiteral("TYPE")},
        {{QStringLiteral("q"), QStringLiteral("quiet")}, QStringLiteral("No progress bar.")},
    });
    parser.addPositionalArgument(QStringLiteral("SOURCE"), QStringLiteral("A block device, a partition or a disk image file."));

    *exitCode = UsageError;
    if (!parser.parse(arguments)) {
        fail(parser.errorText() + QStringLiteral(" (see --help)"));
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        writeOut(parser.helpText());
        *exitCode = Success;
        return false;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        fail(positional.isEmpty() ? QStringLiteral("no source given (see --help)") : QStringLiteral("give exactly one source (see --help)"));
        return false;
    }
    m_source = positional.first();
    m_mode = parser.value(QStringLiteral("mode"));
    if (m_mode != QLatin1String("quick") && m_mode != QLatin1String("deep") && m_mode != QLatin1String("both")) {
        fail(QStringLiteral("--mode takes quick, deep or both, not '%1'").arg(m_mode));
        return false;
    }
    m_restoreTo = parser.value(QStringLiteral("restore-to"));
    if (parser.isSet(QStringLiteral("restore-to")) && m_restoreTo.isEmpty()) {
        fail(QStringLiteral("--restore-to needs a folder"));
        return false;
    }
    for (const QString &type : parser.value(QStringLiteral("types")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        m_types.insert(type.trimmed().toLower().remove(QLatin1Char('.')));
    m_list = parser.isSet(QStringLiteral("list"));
    m_json = parser.isSet(QStringLiteral("json"));
    m_quiet = parser.isSet(QStringLiteral("quiet"));
    m_driveType = parser.value(QStringLiteral("drive-type"));
    return true;
}

bool CliApp::checkSource(int *exitCode)
{
    *exitCode = SourceError;
    const QFileInfo info(m_source);
    if (!info.exists()) {
        fail(QStringLiteral("cannot open source %1: no such file or device").arg(m_source));
        return false;
    }
    if (info.isDir()) {
        fail(QStringLiteral("cannot open source %1: it is a folder, not a block device or a disk image file").arg(m_source));
        return false;
    }
    QString error;
    if (!RawDevice::open(info.absoluteFilePath(), &error)) {
        if (!info.isFile() && error == QString::fromLocal8Bit(strerror(ENOTBLK)))
            error = QStringLiteral("not a block device or a disk image file");
        fail(QStringLiteral("cannot open source %1: %2").arg(m_source, error));
        return false;
    }
    m_source = info.absoluteFilePath();
    return true;
}

bool CliApp::checkTarget(int *exitCode)
{
    *exitCode = RestoreError;
    if (m_restoreTo.isEmpty())
        return true;
    const QString target = QFileInfo(m_restoreTo).absoluteFilePath();
    const QString conflict = RestoreLayout::sameDriveConflict(m_source, target);
    if (!conflict.isEmpty()) {
        fail(RestoreLayout::sameDriveMessage(conflict));
        return false;
    }
    // The target need not exist yet; its nearest existing folder must let us
    // create it and write into it. Nothing is created before the scan.
    QString existing = target;
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing)
        existing = QFileInfo(existing).absolutePath();
    const QFileInfo info(existing);
    if (!info.isDir()) {
        fail(QStringLiteral("cannot restore into %1: %2 is not a folder").arg(m_restoreTo, existing));
        return false;
    }
    if (::access(QFile::encodeName(existing).constData(), W_OK | X_OK) != 0) {
        fail(QStringLiteral("cannot restore into %1: %2 is not writable").arg(m_restoreTo, existing));
        return false;
    }
    m_restoreTo = target;
    return true;
}

bool CliApp::wantsType(const QString &extension) const
{
    return m_types.isEmpty() || m_types.contains(extension.toLower());
}

QString CliApp::countsText(const QList<QPair<QString, int>> &counts) const
{
    QStringList parts;
    for (const auto &c : counts)
        parts << QStringLiteral("%1 %2").arg(c.first.isEmpty() ? QStringLiteral("?") : c.first).arg(c.second);
    return parts.join(QStringLiteral("  "));
}

void CliApp::showProgress(const QString &line, double fraction)
{
    if (!m_progressOnTerminal)
        return;
    QString bar;
    if (fraction >= 0) {
        const int width = 24;
        const int filled = int(qBound(0.0, fraction, 1.0) * width);
        bar = QStringLiteral("[%1%2] %3%  ").arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('.')))
                  .arg(int(fraction * 100), 3);
    }
    QString text = bar + line;
    if (text.size() > 110)
        text = text.left(107) + QStringLiteral("...");
    writeErr(QStringLiteral("\r\033[K") + text);
    m_progressShown = true;
}

void CliApp::endProgress()
{
    if (m_progressShown)
        writeErr(QStringLiteral("\n"));
    m_progressShown = false;
}

bool CliApp::runQuickScan()
{
    m_stagesRun << QStringLiteral("quick");
    QThread thread;
    auto *worker = new QuickScanWorker;
    worker->setDatabaseManager(m_database);
    worker->setDrivePath(m_source);
    worker->moveToThread(&thread);
    connect(&thread, &QThread::started, worker, &QuickScanWorker::startQuickScan);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);

    QEventLoop loop;
    connect(worker, &QuickScanWorker::quickScanFinished, &loop, &QEventLoop::quit);
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [this] {
        QList<QPair<QString, int>> counts;
        int total = 0;
        for (const auto &c : m_database->getDeletedFileTypeCounts()) {
            counts << qMakePair(c.extension, c.count);
            total += c.count;
        }
        showProgress(QStringLiteral("quick scan: %1 deleted files  %2").arg(total).arg(countsText(counts)), -1);
    });
    poll.start(kPollMs);
    m_stopCurrent = [worker] { worker->stop(); };
    thread.start();
    if (!m_interrupted.load())
        loop.exec();
    m_stopCurrent = nullptr;
    poll.stop();
    thread.quit();
    thread.wait();
    endProgress();
    return !m_interrupted.load();
}

bool CliApp::runDeepScan()
{
    m_stagesRun << QStringLiteral("deep");
    QString driveType = m_driveType;
    if (driveType.isEmpty())
        driveType = platform::storageKindOf(m_source);
    if (driveType.isEmpty())
        driveType = QStringLiteral("SSD");

    QThread thread;
    auto *scanner = new DeepScanner;
    scanner->setDatabaseManager(m_database);
    scanner->setDriveType(driveType);
    scanner->moveToThread(&thread);
    connect(&thread, &QThread::finished, scanner, &QObject::deleteLater);

    QEventLoop loop;
    connect(scanner, &DeepScanner::scanCompleted, &loop, &QEventLoop::quit);
    std::atomic<qint64> lastSector{0};
    connect(scanner, &DeepScanner::progressUpdated, this, [&lastSector](qint64 sector, const QString &) {
        if (sector > lastSector.load())
            lastSector.store(sector);
    });
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [this, scanner, &lastSector, driveType] {
        QList<QPair<QString, int>> counts;
        int total = 0;
        for (const auto &c : m_database->getScannedFileTypeCounts()) {
            counts << qMakePair(c.extension, c.count);
            total += c.count;
        }
        const qint64 sectors = scanner->totalSectors();
        const double fraction = sectors > 0 ? double(lastSector.load()) / double(sectors) : 0.0;
        showProgress(QStringLiteral("deep scan (%1): %2 files  %3").arg(driveType).arg(total).arg(countsText(counts)), fraction);
    });
    poll.start(kPollMs);
    m_stopCurrent = [scanner] { scanner->stop(); };
    thread.start();
    QMetaObject::invokeMethod(scanner, "startScanWithDrivePath", Qt::QueuedConnection, Q_ARG(QString, m_source));
    if (!m_interrupted.load())
        loop.exec();
    m_stopCurrent = nullptr;
    poll.stop();
    if (m_interrupted.load())
        scanner->stop();
    thread.quit();
    thread.wait();
    endProgress();
    return !m_interrupted.load();
}

void CliApp::collectFindings()
{
    for (const DeletedFileMetadata &f : m_database->getAllDeletedFiles()) {
        if (!f.isDirectory && wantsType(f.extension))
            m_quickFiles << f;
    }
    for (const ScannedFile &f : m_database->getAllScannedFiles()) {
        if (wantsType(f.extension))
            m_deepFiles << f;
    }
}

void CliApp::printListing() const
{
    for (const DeletedFileMetadata &f : m_quickFiles)
        writeOut(QStringLiteral("quick\t%1\t%2\t%3\t%4\n").arg(f.fullPath, f.extension).arg(f.fileSize).arg(f.partitionOffset));
    for (const ScannedFile &f : m_deepFiles)
        writeOut(QStringLiteral("deep\t%1\t%2\t%3\t%4\n").arg(f.description, f.extension).arg(f.size).arg(f.sectorNumber));
    std::fflush(stdout);
}

int CliApp::restore()
{
    const QDateTime now = QDateTime::currentDateTime();
    const RestoreLayout::Folders folders = RestoreLayout::foldersFor(m_restoreTo, now);
    if (!RestoreLayout::createFolders(folders)) {
        fail(QStringLiteral("Failed to create recovery folder structure."));
        return -1;
    }
    m_targetFolder = folders.recoveryFolder;
    RestoreLayout::writeReadme(folders.recoveryFolder, now);

    const QList<DeletedFileMetadata> quick = RestoreLayout::finalQuickList(m_quickFiles, m_deepFiles);
    int restored = 0;
    int failed = 0;
    const int total = int(quick.size() + m_deepFiles.size());
    auto progress = [&] {
        showProgress(QStringLiteral("restore: %1 of %2 files").arg(restored + failed).arg(total), total ? double(restored + failed) / total : 1.0);
    };

    if (!quick.isEmpty() && !m_interrupted.load()) {
        QThread thread;
        auto *worker = new TSKRecoveryWorker;
        worker->setParameters(quick, folders.quickScanFolder, m_source);
        worker->moveToThread(&thread);
        connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        int reported = 0;
        connect(worker, &TSKRecoveryWorker::fileRecovered, this, [&](const RecoveryResult &r) {
            ++reported;
            if (r.success)
                ++restored;
            else
                ++failed;
            progress();
        });
        QEventLoop loop;
        connect(worker, &TSKRecoveryWorker::recoveryFinished, &loop, &QEventLoop::quit);
        m_stopCurrent = [worker] { worker->stopRecovery(); };
        thread.start();
        QMetaObject::invokeMethod(worker, "startRecovery", Qt::QueuedConnection);
        loop.exec();
        m_stopCurrent = nullptr;
        thread.quit();
        thread.wait();
        // Files never reported: the disk or file system was unusable, or the job stopped.
        failed += int(quick.size()) - reported;
    }

    if (!m_deepFiles.isEmpty() && !m_interrupted.load()) {
        auto *worker = new RecoveryWorker;
        RecoveryManager manager;
        manager.setWorker(worker);
        worker->setDrivePath(m_source);
        worker->setDeepScanSaveLocation(folders.deepScanFolder);
        QEventLoop loop;
        int handled = 0;
        int written = 0;
        const int deepTotal = int(m_deepFiles.size());
        connect(worker, &RecoveryWorker::deletedFileFound, this, [&](const QString &) { ++written; });
        connect(worker, &RecoveryWorker::recoveryFinished, this, [&] {
            ++handled;
            showProgress(QStringLiteral("restore: %1 of %2 files").arg(restored + failed + handled).arg(total),
                         total ? double(restored + failed + handled) / total : 1.0);
            if (handled >= deepTotal)
                loop.quit();
        });
        m_stopCurrent = [worker, &loop] {
            worker->stop();
            loop.quit();
        };
        QMetaObject::invokeMethod(worker, "recoverFilesFromMetadata", Qt::QueuedConnection, Q_ARG(QList<ScannedFile>, m_deepFiles));
        loop.exec();
        m_stopCurrent = nullptr;
        worker->stop();
        restored += written;
        failed += deepTotal - written;
    }
    endProgress();
    m_restored = restored;
    m_failed = failed;
    return failed;
}

void CliApp::printJson(int restored, int failed) const
{
    QJsonObject counts;
    auto perType = [](const QList<DatabaseManager::FileTypeCount> &rows, const std::function<bool(const QString &)> &want) {
        QJsonObject o;
        for (const auto &c : rows) {
            if (want(c.extension))
                o.insert(c.extension, o.value(c.extension).toInt() + c.count);
        }
        return o;
    };
    auto want = [this](const QString &e) { return wantsType(e); };
    if (m_stagesRun.contains(QStringLiteral("quick")))
        counts.insert(QStringLiteral("quick"), perType(m_database->getDeletedFileTypeCounts(), want));
    if (m_stagesRun.contains(QStringLiteral("deep")))
        counts.insert(QStringLiteral("deep"), perType(m_database->getScannedFileTypeCounts(), want));
    QJsonObject summary{
        {QStringLiteral("source"), m_source},
        {QStringLiteral("stages"), QJsonArray::fromStringList(m_stagesRun)},
        {QStringLiteral("counts"), counts},
        {QStringLiteral("found"), QJsonObject{{QStringLiteral("quick"), int(m_quickFiles.size())}, {QStringLiteral("deep"), int(m_deepFiles.size())}}},
        {QStringLiteral("restored"), restored},
        {QStringLiteral("failed"), failed},
        {QStringLiteral("elapsedSeconds"), double(m_clock.elapsed()) / 1000.0},
        {QStringLiteral("targetFolder"), m_targetFolder.isEmpty() ? QJsonValue() : QJsonValue(m_targetFolder)},
    };
    writeOut(QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Indented)));
    std::fflush(stdout);
}

int CliApp::run(const QStringList &arguments)
{
    m_clock.start();
    int code = Success;
    if (!parse(arguments, &code) || !checkSource(&code) || !checkTarget(&code))
        return code;
    m_progressOnTerminal = !m_quiet && ::isatty(STDERR_FILENO);

    QTemporaryDir dbDir(QDir::tempPath() + QStringLiteral("/dataRecovery-cli-XXXXXX"));
    dbDir.setAutoRemove(false); // removed by the destructor, also after an interrupt
    m_databaseDir = dbDir.path();
    m_database = new DatabaseManager;
    if (!m_database->openDatabase(m_databaseDir)) {
        fail(QStringLiteral("cannot create the scan database in %1").arg(m_databaseDir));
        return SourceError;
    }

    const bool quick = m_mode != QLatin1String("deep");
    const bool deep = m_mode != QLatin1String("quick");
    if ((quick && !runQuickScan()) || (deep && !runDeepScan())) {
        fail(QStringLiteral("interrupted"));
        return Interrupted;
    }

    collectFindings();
    if (m_list)
        printListing();

    int restored = 0, failed = 0;
    if (!m_restoreTo.isEmpty()) {
        if (restore() < 0)
            return RestoreError;
        restored = m_restored;
        failed = m_failed;
        if (m_interrupted.load()) {
            fail(QStringLiteral("interrupted"));
            return Interrupted;
        }
    }
    if (m_json)
        printJson(restored, failed);
    else if (!m_list)
        writeErr(QStringLiteral("found %1 quick-scan and %2 deep-scan files%3\n")
                     .arg(m_quickFiles.size())
                     .arg(m_deepFiles.size())
                     .arg(m_restoreTo.isEmpty() ? QString()
                                                : QStringLiteral("; restored %1, failed %2, into %3").arg(restored).arg(failed).arg(m_targetFolder)));
    return failed > 0 ? PartialRestore : Success;
}
