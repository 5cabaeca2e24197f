#include "cli/CliApp.h"

#include "core/ScanStateFolder.h"
#include "database/DatabaseManager.h"
#include "deepscan/DeepScanner.h"
#include "deepscan/FileTypeTable.h"
#include "drives/DevicePathUtils.h"
#include "platform/Platform.h"
#include "platform/RawDevice.h"
#include "quickscan/QuickScanWorker.h"
#include "recovery/FindingLinks.h"
#include "recovery/OutputPaths.h"
#include "recovery/RestoreJob.h"
#include "recovery/RestoreLayout.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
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

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Messages end up in scripts' logs and terminals, where one line per message
// is what people grep for; paragraphs of a dialog text become sentences.
QString oneLine(QString text)
{
    return text.replace(QStringLiteral("\n\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Names come from the scanned media: a tab or a line break in one would
// split a listing line, so control characters are shown as '?'.
QString listingField(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    }
    return clean;
}

// The scanned file system's walk joins its parent path and the name with a
// separator of its own, doubling one that the parent path already ends in.
QString listingPath(const QString &fullPath)
{
    static const QRegularExpression repeated(QStringLiteral("/{2,}"));
    QString path = fullPath;
    path.replace(repeated, QStringLiteral("/"));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return listingField(path);
}

// Every extension the program knows how to recognise, sorted.
QStringList supportedTypes()
{
    QStringList types;
    for (const FileTypeRow &row : FileTypeTable::rows()) {
        const QString ext = QString(row.extension);
        if (!types.contains(ext))
            types << ext;
    }
    types.sort();
    return types;
}

const QStringList kDriveTypes{QStringLiteral("SSD"), QStringLiteral("HDD")};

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
    m_stateFolder.reset();
}

void CliApp::fail(const QString &message) const
{
    endProgress();
    writeErr(QStringLiteral("dataRecovery-cli: %1\n").arg(oneLine(message)));
}

void CliApp::refuse(const QString &message)
{
    m_error = oneLine(message);
    fail(message);
}

void CliApp::interrupt()
{
    m_interrupted.store(true);
    if (m_stopCurrent)
        m_stopCurrent();
}

bool CliApp::parse(const QStringList &arguments, int *exitCode)
{
    // Known before parsing, so that a usage error is reported as JSON too.
    m_json = arguments.mid(1).contains(QStringLiteral("--json"));
    const QString types = supportedTypes().join(QStringLiteral(", "));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Finds deleted files on a drive, a partition or a disk image and restores them.\n\n"
        "Exit codes: 0 done; 1 usage error; 2 the source cannot be opened, or stopped answering during the scan "
        "(what was found before is still shown); 3 the restore was refused or failed; 4 some files could not be restored; "
        "5 the scan database could not store what was found; 6 the scans finished, but parts of the source could not be read "
        "(they were stepped over; --json lists them under \"errors\"); 130 interrupted."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("mode"), QStringLiteral("Stages to run: quick, deep or both (default both)."), QStringLiteral("quick|deep|both"), QStringLiteral("both")},
        {QStringLiteral("restore-to"), QStringLiteral("Restore what was found into DIR/DataRecovery_<time>/."), QStringLiteral("DIR")},
        {QStringLiteral("types"), QStringLiteral("Only these extensions, for listing and restore. Supported: %1.").arg(types), QStringLiteral("jpg,png,...")},
        {QStringLiteral("list"), QStringLiteral("Print the findings, one per line, tab-separated: stage, path (quick) or name (deep), "
                                                "extension, size in bytes (0: unknown), partition offset in bytes (quick) or first sector (deep). "
                                                "deep rows add 'end' or 'partial' (its end was not found: the size is what was recognised) "
                                                "and the path of the quick-scan file it is, if any. "
                                                "With --json the findings go into the JSON object instead.")},
        {QStringLiteral("json"), QStringLiteral("Print a machine-readable summary on stdout, also when the run is refused or fails.")},
        {QStringLiteral("drive-type"), QStringLiteral("Deep-scan drive type: SSD or HDD; detected by default."), QStringLiteral("TYPE")},
        {QStringLiteral("state-dir"), QStringLiteral("Keep the scan database in a new private folder inside DIR, on disk. The database is kept "
                                                     "in memory ($XDG_RUNTIME_DIR, else /dev/shm); where neither can be used, the run needs "
                                                     "this option. DIR must not be on the drive being scanned."),
         QStringLiteral("DIR")},
        {{QStringLiteral("q"), QStringLiteral("quiet")}, QStringLiteral("No progress bar.")},
    });
    parser.addPositionalArgument(QStringLiteral("SOURCE"), QStringLiteral("A block device, a partition or a disk image file."));

    *exitCode = UsageError;
    if (!parser.parse(arguments)) {
        refuse(parser.errorText() + QStringLiteral(" (see --help)"));
        return false;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        writeOut(parser.helpText());
        *exitCode = Success;
        m_json = false;
        return false;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        writeOut(QStringLiteral("dataRecovery-cli %1\n").arg(QStringLiteral(DR_VERSION)));
        *exitCode = Success;
        m_json = false;
        return false;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        refuse(positional.isEmpty() ? QStringLiteral("no source given (see --help)") : QStringLiteral("give exactly one source (see --help)"));
        return false;
    }
    m_source = positional.first();
    m_mode = parser.value(QStringLiteral("mode"));
    if (m_mode != QLatin1String("quick") && m_mode != QLatin1String("deep") && m_mode != QLatin1String("both")) {
        refuse(QStringLiteral("--mode takes quick, deep or both, not '%1'").arg(m_mode));
        return false;
    }
    m_restoreTo = parser.value(QStringLiteral("restore-to"));
    if (parser.isSet(QStringLiteral("restore-to")) && m_restoreTo.isEmpty()) {
        refuse(QStringLiteral("--restore-to needs a folder"));
        return false;
    }
    const QStringList known = supportedTypes();
    for (const QString &type : parser.value(QStringLiteral("types")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString ext = type.trimmed().toLower().remove(QLatin1Char('.'));
        if (!known.contains(ext)) {
            refuse(QStringLiteral("--types: unknown type '%1'; supported: %2").arg(type.trimmed(), types));
            return false;
        }
        m_types.insert(ext);
    }
    if (parser.isSet(QStringLiteral("types")) && m_types.isEmpty()) {
        refuse(QStringLiteral("--types needs at least one type; supported: %1").arg(types));
        return false;
    }
    m_stateDir = parser.value(QStringLiteral("state-dir"));
    if (parser.isSet(QStringLiteral("state-dir")) && m_stateDir.isEmpty()) {
        refuse(QStringLiteral("--state-dir needs a folder"));
        return false;
    }
    m_list = parser.isSet(QStringLiteral("list"));
    m_quiet = parser.isSet(QStringLiteral("quiet"));
    // The scanner tunes itself for the two types it knows; people type them
    // in any case.
    m_driveType = parser.value(QStringLiteral("drive-type")).toUpper();
    if (parser.isSet(QStringLiteral("drive-type")) && !kDriveTypes.contains(m_driveType)) {
        refuse(QStringLiteral("--drive-type takes %1, not '%2'").arg(kDriveTypes.join(QStringLiteral(" or ")), parser.value(QStringLiteral("drive-type"))));
        return false;
    }
    return true;
}

bool CliApp::checkSource(int *exitCode)
{
    *exitCode = SourceError;
    const QString path = QFileInfo(m_source).absoluteFilePath();
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0) {
        const int err = native.isEmpty() ? ENOENT : errno;
        refuse(QStringLiteral("cannot open source %1: %2")
                 .arg(m_source, err == ENOENT || err == ENOTDIR ? QStringLiteral("no such file or device") : systemError(err)));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        refuse(QStringLiteral("cannot open source %1: it is a folder, not a block device or a disk image file").arg(m_source));
        return false;
    }
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) {
        refuse(QStringLiteral("cannot open source %1: not a block device or a disk image file").arg(m_source));
        return false;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
        refuse(QStringLiteral("cannot open source %1: the file is empty").arg(m_source));
        return false;
    }
    QString error;
    if (!RawDevice::open(path, &error)) {
        refuse(QStringLiteral("cannot open source %1: %2").arg(m_source, error));
        return false;
    }
    m_source = path;
    return true;
}

bool CliApp::checkTarget(int *exitCode)
{
    *exitCode = RestoreError;
    if (m_restoreTo.isEmpty())
        return true;
    const QString target = QDir::cleanPath(QFileInfo(m_restoreTo).absoluteFilePath());
    const QString conflict = RestoreLayout::sameDriveConflict(m_source, target);
    if (!conflict.isEmpty()) {
        refuse(RestoreLayout::sameDriveMessage(conflict));
        return false;
    }

    // Whether the folder can be made and written to is learnt by trying:
    // permission bits tell root nothing, and a read-only or virtual file
    // system only shows itself on the attempt. Finding out here keeps a long
    // scan from ending in a refusal; what the trial makes is removed again, so
    // nothing stays behind when the scan fails or is interrupted.
    QStringList missing;
    QString existing = target;
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing) {
        missing.prepend(existing);
        existing = QFileInfo(existing).absolutePath();
    }
    if (!QFileInfo(existing).isDir()) {
        refuse(QStringLiteral("cannot restore into %1: %2 is not a folder").arg(m_restoreTo, existing));
        return false;
    }
    QStringList made;
    auto undo = [&made] {
        for (auto it = made.crbegin(); it != made.crend(); ++it)
            ::rmdir(QFile::encodeName(*it).constData());
    };
    for (const QString &folder : missing) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
            const int err = errno;
            undo();
            refuse(QStringLiteral("cannot restore into %1: cannot create %2: %3").arg(m_restoreTo, folder, systemError(err)));
            return false;
        }
        made << folder;
    }
    QByteArray probe = QFile::encodeName(target + QStringLiteral("/.dataRecovery-cli-XXXXXX"));
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        const int err = errno;
        undo();
        refuse(QStringLiteral("cannot restore into %1: cannot write there: %2").arg(m_restoreTo, systemError(err)));
        return false;
    }
    ::close(fd);
    ::unlink(probe.constData());
    undo();
    m_restoreTo = target;
    return true;
}

bool CliApp::wantsType(const QString &extension) const
{
    return m_types.isEmpty() || m_types.contains(extension.toLower());
}

QString CliApp::countsText(const QList<DatabaseManager::FileTypeCount> &counts, const QString &noun) const
{
    QStringList parts;
    int total = 0;
    for (const auto &c : counts) {
        parts << QStringLiteral("%1 %2").arg(c.extension.isEmpty() ? QStringLiteral("?") : c.extension, QString::number(c.count));
        total += c.count;
    }
    return QStringLiteral("%1 %2  %3").arg(total).arg(noun, parts.join(QStringLiteral("  ")));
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
                  .arg(int(qBound(0.0, fraction, 1.0) * 100), 3);
    }
    QString text = bar + line;
    if (text.size() > 110)
        text = text.left(107) + QStringLiteral("...");
    writeErr(QStringLiteral("\r\033[K") + text);
    m_progressShown = true;
}

void CliApp::endProgress() const
{
    if (m_progressShown)
        writeErr(QStringLiteral("\n"));
    m_progressShown = false;
}

void CliApp::waitFor(QEventLoop &loop, const std::function<void()> &stop, const std::function<void()> &tick)
{
    // A worker clears its stop flag when it begins, so a stop that arrives
    // before the worker's thread has got to it would be lost; while
    // interrupted the stop is repeated on every tick until the worker ends.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (m_interrupted.load())
            stop();
        if (tick)
            tick();
    });
    poll.start(kPollMs);
    m_stopCurrent = stop;
    if (m_interrupted.load())
        stop();
    loop.exec();
    m_stopCurrent = nullptr;
    poll.stop();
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
    connect(worker, &QuickScanWorker::quickScanFinished, &loop, [this, &loop](const QList<DeletedFileMetadata> &files) {
        m_quickScanRecords = files;
        loop.quit();
    });
    connect(worker, &QuickScanWorker::quickScanFailed, &loop, [this](const QString &error) { m_scanError = error; });
    connect(worker, &QuickScanWorker::sourceFailed, &loop, [this](const QString &error) { m_sourceError = error; });
    auto draw = [this] {
        showProgress(QStringLiteral("quick scan: %1").arg(countsText(m_database->getDeletedFileTypeCounts(), QStringLiteral("deleted files"))), -1);
    };
    thread.start();
    waitFor(loop, [worker] { worker->stop(); }, draw);
    const ReadFailures::Summary unread = worker->readFailureSummary(); // the worker's thread is idle now
    thread.quit();
    thread.wait();
    if (!m_interrupted.load())
        draw();
    endProgress();
    noteReadErrors(QStringLiteral("quick"), unread);
    return !m_interrupted.load() && m_scanError.isEmpty() && m_sourceError.isEmpty();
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
    connect(scanner, &DeepScanner::scanFailed, &loop, [this](const QString &error) { m_scanError = error; });
    connect(scanner, &DeepScanner::sourceFailed, &loop, [this](const QString &error) { m_sourceError = error; });
    std::atomic<qint64> lastSector{0};
    // Lambdas that capture locals use the loop as their context, so that no
    // queued call reaches them after this function has returned.
    connect(scanner, &DeepScanner::progressUpdated, &loop, [&lastSector](qint64 sector, const QString &) {
        if (sector > lastSector.load())
            lastSector.store(sector);
    });
    auto draw = [this, driveType](double fraction) {
        showProgress(QStringLiteral("deep scan (%1): %2").arg(driveType, countsText(m_database->getScannedFileTypeCounts(), QStringLiteral("files"))), fraction);
    };
    thread.start();
    QMetaObject::invokeMethod(scanner, "startScanWithDrivePath", Qt::QueuedConnection, Q_ARG(QString, m_source));
    waitFor(loop, [scanner] { scanner->stop(); }, [&] {
        const qint64 sectors = scanner->totalSectors();
        draw(sectors > 0 ? double(lastSector.load()) / double(sectors) : 0.0);
    });
    if (m_interrupted.load())
        scanner->stop();
    const ReadFailures::Summary unread = scanner->readFailureSummary();
    thread.quit();
    thread.wait();
    if (!m_interrupted.load() && m_scanError.isEmpty() && m_sourceError.isEmpty())
        draw(1.0);
    endProgress();
    noteReadErrors(QStringLiteral("deep"), unread);
    return !m_interrupted.load() && m_scanError.isEmpty() && m_sourceError.isEmpty();
}

void CliApp::noteReadErrors(const QString &stage, const ReadFailures::Summary &unread)
{
    if (unread.areas == 0)
        return;
    QJsonObject entry{
        {QStringLiteral("stage"), stage},
        {QStringLiteral("areas"), double(unread.areas)},
        {QStringLiteral("unreadBytes"), double(unread.unreadBytes)},
        {QStringLiteral("firstOffset"), double(unread.firstOffset)},
        {QStringLiteral("lastError"), unread.lastError},
    };
    if (unread.lostFrom >= 0)
        entry.insert(QStringLiteral("lostFromOffset"), double(unread.lostFrom));
    m_readErrors.append(entry);
    fail(QStringLiteral("warning: %1 scan: %2 areas of the source could not be read (%3 bytes, the first at byte %4): %5")
             .arg(stage, QString::number(unread.areas), QString::number(unread.unreadBytes), QString::number(unread.firstOffset),
                  unread.lastError));
}

void CliApp::collectFindings()
{
    // A run that only counts what the quick scan found takes the worker's own
    // records; reading them all back from the database cost as much as the
    // scan. A listing, a restore and the links to carved files work with
    // the stored rows and their ids.
    const bool rowsNeeded = m_list || !m_restoreTo.isEmpty() || m_stagesRun.contains(QStringLiteral("deep"));
    const QList<DeletedFileMetadata> quick = rowsNeeded ? m_database->getAllDeletedFiles() : m_quickScanRecords;
    for (const DeletedFileMetadata &f : quick) {
        if (!f.isDirectory && wantsType(f.extension))
            m_quickFiles << f;
    }
    // Filtered in place: a deep scan can find a million files.
    m_deepFiles = m_database->getAllScannedFiles();
    m_deepFiles.removeIf([this](const ScannedFile &f) { return !wantsType(f.extension); });
    // A carved file that is a quick-scan file is restored once, by its name.
    const PhysicalDriveMapping mapping = DevicePathUtils::getPhysicalDriveAndOffset(m_source);
    FindingLinks::link(m_deepFiles, m_quickFiles, mapping.ok ? mapping.partitionOffset : 0);
}

QString CliApp::linkedPath(const ScannedFile &file) const
{
    if (file.linkedQuickId < 0)
        return {};
    if (m_quickPaths.isEmpty()) {
        for (const DeletedFileMetadata &q : m_quickFiles)
            m_quickPaths.insert(q.id, listingPath(q.fullPath));
    }
    return m_quickPaths.value(file.linkedQuickId);
}

void CliApp::printListing() const
{
    // Every field in one step: a name may hold "%3".
    for (const DeletedFileMetadata &f : m_quickFiles)
        writeOut(QStringLiteral("quick\t%1\t%2\t%3\t%4\n")
                     .arg(listingPath(f.fullPath), listingField(f.extension), QString::number(f.fileSize), QString::number(f.partitionOffset)));
    for (const ScannedFile &f : m_deepFiles)
        writeOut(QStringLiteral("deep\t%1\t%2\t%3\t%4\t%5\t%6\n")
                     .arg(listingField(f.description), listingField(f.extension), QString::number(f.size), QString::number(f.sectorNumber),
                          f.endFound ? QStringLiteral("end") : QStringLiteral("partial"), linkedPath(f)));
    std::fflush(stdout);
}

QJsonArray CliApp::findingsJson() const
{
    QJsonArray files;
    for (const DeletedFileMetadata &f : m_quickFiles) {
        files.append(QJsonObject{
            {QStringLiteral("stage"), QStringLiteral("quick")},
            {QStringLiteral("path"), listingPath(f.fullPath)},
            {QStringLiteral("extension"), f.extension},
            {QStringLiteral("size"), double(f.fileSize)},
            {QStringLiteral("partitionOffset"), double(f.partitionOffset)},
        });
    }
    for (const ScannedFile &f : m_deepFiles) {
        files.append(QJsonObject{
            {QStringLiteral("stage"), QStringLiteral("deep")},
            {QStringLiteral("name"), f.description},
            {QStringLiteral("extension"), f.extension},
            {QStringLiteral("size"), double(f.size)},
            {QStringLiteral("sector"), double(f.sectorNumber)},
            {QStringLiteral("endFound"), f.endFound},
            {QStringLiteral("offset"), double(carvedStartByte(f))},
            {QStringLiteral("insideOf"), f.insideOf.isEmpty() ? QJsonValue() : QJsonValue(f.insideOf)},
            {QStringLiteral("linkedQuick"), f.linkedQuickId >= 0 ? QJsonValue(linkedPath(f)) : QJsonValue()},
        });
    }
    return files;
}

void CliApp::noteFailure(const QString &what, const QString &reason)
{
    ++m_failed;
    m_failures.append(QJsonObject{{QStringLiteral("file"), what}, {QStringLiteral("reason"), reason}});
    fail(QStringLiteral("could not restore %1: %2").arg(what, reason));
}

int CliApp::restore()
{
    if (m_quickFiles.isEmpty() && m_deepFiles.isEmpty())
        return 0; // nothing found: no empty result folder either

    // The same job as the desktop program's: every finding by its id; a
    // carved file that is a quick-scan file comes back once, by its name.
    RestoreSelection selection;
    QHash<qint64, const ScannedFile *> deepById;
    for (const DeletedFileMetadata &f : std::as_const(m_quickFiles))
        selection.quickIds.insert(f.id);
    for (const ScannedFile &f : std::as_const(m_deepFiles)) {
        selection.deepIds.insert(f.id);
        deepById.insert(f.id, &f);
    }
    RestoreJob::Options options;
    options.databasePath = m_database->databasePath();
    options.drivePath = m_source;
    options.chosenFolder = m_restoreTo;
    const PhysicalDriveMapping mapping = DevicePathUtils::getPhysicalDriveAndOffset(m_source);
    options.deepBase = mapping.ok ? mapping.partitionOffset : 0;

    RestoreJob job(options, selection);
    QEventLoop loop;
    RestoreReport report;
    connect(&job, &RestoreJob::progress, &loop, [this](int done, int total, const QString &) {
        showProgress(QStringLiteral("restore: %1 of %2 files").arg(QString::number(done), QString::number(total)),
                     total ? double(done) / total : 1.0);
    });
    connect(&job, &RestoreJob::finished, &loop, [&](const RestoreReport &r) {
        report = r;
        loop.quit();
    });
    job.start();
    waitFor(loop, [&job] { job.stop(); }, {});
    endProgress();

    m_targetFolder = report.recoveryFolder;
    if (report.recoveryFolder.isEmpty() && !report.error.isEmpty()) {
        refuse(report.error);
        return -1;
    }
    if (!report.error.isEmpty())
        fail(QStringLiteral("could not restore all files from %1: %2").arg(m_source, report.error));

    m_restored = 0;
    m_failed = 0;
    m_skipped = 0;
    m_restoredPartial = 0;
    for (const RestoreItem &item : std::as_const(report.items)) {
        QString what = listingPath(item.location);
        if (!item.fromQuick) {
            const ScannedFile *f = deepById.value(item.id);
            what = QStringLiteral("%1 (sector %2)").arg(listingField(f ? f->description : item.name), QString::number(f ? f->sectorNumber : 0));
        }
        switch (item.outcome) {
        case RestoreOutcome::Restored:
            ++m_restored;
            break;
        case RestoreOutcome::Partial:
            ++m_restored;
            ++m_restoredPartial;
            break;
        case RestoreOutcome::Skipped:
            ++m_skipped;
            break;
        case RestoreOutcome::Failed:
            noteFailure(what, item.reason);
            break;
        case RestoreOutcome::NotAttempted:
            ++m_failed;
            m_failures.append(QJsonObject{{QStringLiteral("file"), what}, {QStringLiteral("reason"), item.reason}});
            break;
        }
    }
    return m_failed;
}

void CliApp::printJson() const
{
    QJsonObject summary{
        {QStringLiteral("source"), m_source},
        {QStringLiteral("stages"), QJsonArray::fromStringList(m_stagesRun)},
        {QStringLiteral("elapsedSeconds"), double(m_clock.elapsed()) / 1000.0},
    };
    if (!m_error.isEmpty())
        summary.insert(QStringLiteral("error"), m_error);
    if (m_interrupted.load())
        summary.insert(QStringLiteral("interrupted"), true);
    if (m_database && !m_stagesRun.isEmpty()) {
        QJsonObject counts;
        auto perType = [this](const QList<DatabaseManager::FileTypeCount> &rows) {
            QJsonObject o;
            for (const auto &c : rows) {
                if (wantsType(c.extension))
                    o.insert(c.extension, o.value(c.extension).toInt() + c.count);
            }
            return o;
        };
        if (m_stagesRun.contains(QStringLiteral("quick")))
            counts.insert(QStringLiteral("quick"), perType(m_database->getDeletedFileTypeCounts()));
        if (m_stagesRun.contains(QStringLiteral("deep")))
            counts.insert(QStringLiteral("deep"), perType(m_database->getScannedFileTypeCounts()));
        summary.insert(QStringLiteral("counts"), counts);
        summary.insert(QStringLiteral("found"),
                       QJsonObject{{QStringLiteral("quick"), int(m_quickFiles.size())}, {QStringLiteral("deep"), int(m_deepFiles.size())}});
        // Deep findings that are quick-scan files, and those whose end was not found.
        QJsonArray linked, partial;
        for (const ScannedFile &f : m_deepFiles) {
            if (f.linkedQuickId >= 0)
                linked.append(QJsonObject{{QStringLiteral("deep"), f.description}, {QStringLiteral("quick"), linkedPath(f)}});
            if (!f.endFound)
                partial.append(f.description);
        }
        summary.insert(QStringLiteral("linked"), linked);
        summary.insert(QStringLiteral("partial"), partial);
        if (m_list)
            summary.insert(QStringLiteral("files"), findingsJson());
        // Parts of the source that could not be read, per stage; empty when all could.
        summary.insert(QStringLiteral("errors"), m_readErrors);
        summary.insert(QStringLiteral("restored"), m_restored);
        summary.insert(QStringLiteral("restoredPartial"), m_restoredPartial);
        summary.insert(QStringLiteral("skippedEmpty"), m_skipped);
        summary.insert(QStringLiteral("failed"), m_failed);
        summary.insert(QStringLiteral("skipped"), m_skipped);
        summary.insert(QStringLiteral("failures"), m_failures);
        summary.insert(QStringLiteral("targetFolder"), m_targetFolder.isEmpty() ? QJsonValue() : QJsonValue(m_targetFolder));
    }
    writeOut(QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Indented)));
    std::fflush(stdout);
}

int CliApp::finish(int code)
{
    if (m_json && code != Success && !m_error.isEmpty())
        printJson();
    return code;
}

void CliApp::report()
{
    if (m_json) {
        printJson();
        return;
    }
    if (m_list)
        printListing();
    if (m_list && !m_interrupted.load())
        return;
    QString outcome;
    if (!m_restoreTo.isEmpty() && !m_stagesRun.isEmpty() && m_restoreStarted) {
        outcome = m_targetFolder.isEmpty()
            ? QStringLiteral("; nothing to restore")
            : QStringLiteral("; restored %1%2, failed %3%4, into %5")
                  .arg(QString::number(m_restored),
                       m_restoredPartial ? QStringLiteral(" (%1 partial)").arg(m_restoredPartial) : QString(),
                       QString::number(m_failed),
                       m_skipped ? QStringLiteral(", %1 empty not written").arg(m_skipped) : QString(),
                       m_targetFolder);
    }
    writeErr(QStringLiteral("found %1 quick-scan and %2 deep-scan files%3%4\n")
                 .arg(QString::number(m_quickFiles.size()), QString::number(m_deepFiles.size()), outcome,
                      m_interrupted.load() ? QStringLiteral(" before the interrupt") : QString()));
}

int CliApp::run(const QStringList &arguments)
{
    m_clock.start();
    int code = Success;
    if (!parse(arguments, &code) || !checkSource(&code) || !checkTarget(&code))
        return finish(code);
    m_progressOnTerminal = !m_quiet && ::isatty(STDERR_FILENO);

    // The scan database goes into a private folder of this run on a
    // RAM-backed file system, never onto the drive being scanned; on disk
    // only where the user named a folder.
    QString why;
    if (m_stateDir.isEmpty()) {
        m_stateFolder = ScanStateFolder::create(currentScanStateRoots(), ScanStateFolder::Kind::Cli, &why);
        if (!m_stateFolder) {
            refuse(QStringLiteral("no folder in memory for the scan database (%1); name a folder on another drive with --state-dir DIR").arg(why));
            return finish(SourceError);
        }
    } else {
        const QString conflict = RestoreLayout::sameDriveConflict(m_source, m_stateDir);
        if (!conflict.isEmpty()) {
            refuse(QStringLiteral("--state-dir %1 is on the drive being scanned (%2)").arg(m_stateDir, conflict));
            return finish(UsageError);
        }
        m_stateFolder = ScanStateFolder::createOnDisk(m_stateDir, platform::currentUserId(), ScanStateFolder::Kind::Cli, &why);
        if (!m_stateFolder) {
            refuse(QStringLiteral("cannot create a folder for the scan database in %1: %2").arg(m_stateDir, why));
            return finish(SourceError);
        }
    }
    m_databaseDir = m_stateFolder->path();
    m_database = new DatabaseManager;
    if (!m_database->openDatabase(m_databaseDir)) {
        refuse(QStringLiteral("cannot create the scan database in %1").arg(m_databaseDir));
        return finish(SourceError);
    }

    const bool quick = m_mode != QLatin1String("deep");
    const bool deep = m_mode != QLatin1String("quick");
    if ((quick && !runQuickScan()) || (deep && !runDeepScan())) {
        if (!m_scanError.isEmpty()) {
            refuse(QStringLiteral("%1 scan stopped: %2 (database folder %3)").arg(m_stagesRun.last(), m_scanError, m_databaseDir));
            return finish(DatabaseError);
        }
        if (!m_sourceError.isEmpty() && !m_interrupted.load()) {
            // Not a clean scan that found little: say what failed, and show
            // what was found before.
            m_error = oneLine(QStringLiteral("%1 scan stopped: %2").arg(m_stagesRun.last(), m_sourceError));
            collectFindings();
            report();
            fail(m_error);
            return SourceError;
        }
        // What was found so far is still worth seeing.
        collectFindings();
        report();
        fail(QStringLiteral("interrupted"));
        return Interrupted;
    }

    collectFindings();
    if (!m_restoreTo.isEmpty()) {
        m_restoreStarted = true;
        if (restore() < 0)
            return finish(RestoreError);
        if (m_interrupted.load()) {
            report();
            fail(QStringLiteral("interrupted"));
            return Interrupted;
        }
    }
    report();
    if (m_failed > 0)
        return PartialRestore;
    return m_readErrors.isEmpty() ? Success : ReadErrors;
}
