/*
 * Runs one command-line recovery from start to end. It parses and checks the options, the source,
 * the restore target and the save file, then runs the quick scan, the deep scan, the checks and
 * the restore in that order. Each stage works on its own thread while this thread waits in a local
 * event loop that polls for an interrupt. All stages share one scan database in a private state
 * folder, and collectFindings reads the filtered rows back for the listing, the JSON summary and
 * the restore. refuse records a one-line error for the JSON summary, fail only prints, and
 * saveScan records progress so that runFromSavedScan can open or resume a scan through the same
 * stages.
 */
#include "cli/CliApp.h"

#include "core/FindingCondition.h"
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
#include "scan/FindingChecks.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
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

// Interval of the timer in waitFor: every 250 ms it repeats a pending stop, redraws the progress
// line and gives saveScan a chance to save, so nothing in a stage happens more often than four
// times a second.
constexpr int kPollMs = 250;

// Diagnostics and the progress bar use the terminal's local 8-bit encoding and are flushed at
// once, so a progress line that ends without a newline is shown immediately.
void writeErr(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// stdout carries the JSON and the listing, which are always UTF-8; it is not flushed per call, and
// printListing and printJson flush once after their last line.
void writeOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Callers copy errno into a local before making any other call, so the text describes the failure
// that actually happened.
QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Messages end up in scripts' logs and terminals, where one line per message
// is what people grep for; paragraphs of a dialog text become sentences.
QString oneLine(QString text)
{
    // Double breaks are replaced first so that a paragraph break becomes one space, not two:
    // "a\n\nb\nc" becomes "a b c".
    return text.replace(QStringLiteral("\n\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Names come from the scanned media: a tab or a line break in one would
// split a listing line, so control characters are shown as '?'.
QString listingField(const QString &text)
{
    // Characters below 0x20 and DEL (0x7f) become '?', so "a\tb" lists as "a?b". All other
    // characters, including non-ASCII ones, are kept.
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
    // Compiled once for all rows. Runs of two or more slashes collapse to one and a missing
    // leading slash is added, so "dir//name" lists as "/dir/name". Control characters are then
    // masked by listingField.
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
    // The table can hold several rows with the same extension; each extension is kept once, and
    // the sort gives the help text and the --types refusals a fixed order.
    QStringList types;
    for (const FileTypeRow &row : FileTypeTable::rows()) {
        const QString ext = QString(row.extension);
        if (!types.contains(ext))
            types << ext;
    }
    types.sort();
    return types;
}

// The only values --drive-type accepts once upper-cased; they are also joined into its refusal
// message ("SSD or HDD").
const QStringList kDriveTypes{QStringLiteral("SSD"), QStringLiteral("HDD")};

// Times in the listing and the JSON: ISO-8601 in UTC, empty or null when
// the file system or the content recorded none.
QString isoTime(const QDateTime &time)
{
    // An invalid time gives an empty field in the tab-separated listing. Converting to UTC first
    // makes times from any zone print in one form.
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

QJsonValue jsonTime(const QDateTime &time)
{
    // In JSON a missing time is null rather than an empty string, so a consumer can tell "none
    // recorded" from a value.
    return time.isValid() ? QJsonValue(isoTime(time)) : QJsonValue();
}

QJsonValue jsonCondition(FindingCondition condition)
{
    // Unknown means the checks did not run or did not reach the finding; it becomes null, and
    // every other condition becomes its key text.
    return condition == FindingCondition::Unknown ? QJsonValue() : QJsonValue(QString(conditionKey(condition)));
}

} // namespace

CliApp::CliApp(QObject *parent) : QObject(parent)
{
    registerScanRecordTypes();
}

CliApp::~CliApp()
{
    // The checks thread reads m_database, so it is stopped and joined before the database is shut
    // down and deleted. The state folder holding the database's files is released last.
    endChecks();
    if (m_database) {
        m_database->cleanShutdown();
        delete m_database;
    }
    m_stateFolder.reset();
}

void CliApp::fail(const QString &message) const
{
    // The progress bar line is ended first, so the message starts on a line of its own instead of
    // being drawn over the bar.
    endProgress();
    writeErr(QStringLiteral("dataRecovery-cli: %1\n").arg(oneLine(message)));
}

void CliApp::refuse(const QString &message)
{
    // Unlike fail, the message is also kept in m_error. finish prints the JSON summary for a
    // failed exit only when this is set, and printJson reports it as "error".
    m_error = oneLine(message);
    fail(message);
}

void CliApp::interrupt()
{
    // The flag is set before the stop is called, so a stage that starts later still sees it:
    // waitFor checks it on entry and on every tick. m_stopCurrent is set only while a stage is
    // waiting.
    m_interrupted.store(true);
    if (m_stopCurrent)
        m_stopCurrent();
}

// Returns false both for a refusal and for --help or --version; *exitCode tells the two apart
// (UsageError preset, Success for help and version).
bool CliApp::parse(const QStringList &arguments, int *exitCode)
{
    // Known before parsing, so that a usage error is reported as JSON too.
    m_json = arguments.mid(1).contains(QStringLiteral("--json"));
    // Built once and reused in the --types help text and in both --types refusals.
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
        {QStringLiteral("flat"), QStringLiteral("Restore quick-scan files into a folder per type instead of their original folders.")},
        {QStringLiteral("no-content-names"), QStringLiteral("Name carved files by type and number (JPG_001.jpg) instead of from their content "
                                                            "(a photo's date and camera, a song's artist and title, a document's title).")},
        {QStringLiteral("only-what-fits"), QStringLiteral("When the selection does not fit into the target's free space, restore the files "
                                                          "that fit and leave the rest out (default: refuse before writing anything).")},
        {QStringLiteral("types"), QStringLiteral("Only these extensions, for listing and restore. Supported: %1.").arg(types), QStringLiteral("jpg,png,...")},
        {QStringLiteral("all-types"), QStringLiteral("Also carve the types that are off by default because nothing in them "
                                                     "tells where a file ends (mbox); --types naming one turns it on too.")},
        {QStringLiteral("list"), QStringLiteral("Print the findings, one per line, tab-separated: stage, path (quick) or name (deep), "
                                                "extension, size in bytes (0: unknown), partition offset in bytes (quick) or first sector (deep). "
                                                "deep rows add 'end' or 'partial' (its end was not found: the size is what was recognised) "
                                                "and the path of the quick-scan file it is, if any. "
                                                "Then the condition (quick: good, overwritten, damaged, verified; deep: complete, "
                                                "partial, damaged, verified; empty when not checked) and times in ISO-8601 UTC: "
                                                "quick rows created, modified, accessed; deep rows the time the content records "
                                                "and its source. "
                                                "With --json the findings go into the JSON object instead.")},
        {QStringLiteral("json"), QStringLiteral("Print a machine-readable summary on stdout, also when the run is refused or fails.")},
        {QStringLiteral("no-checks"), QStringLiteral("Skip the checks after the scan (the share of each deleted file's clusters now "
                                                     "used by other files, decoding each file whole, the times and hashes of carved "
                                                     "files); the findings' condition is then unknown.")},
        {QStringLiteral("drive-type"), QStringLiteral("Deep-scan drive type: SSD or HDD; detected by default."), QStringLiteral("TYPE")},
        {QStringLiteral("state-dir"), QStringLiteral("Keep the scan database in a new private folder inside DIR, on disk. The database is kept "
                                                     "in memory ($XDG_RUNTIME_DIR, else /dev/shm); where neither can be used, the run needs "
                                                     "this option. DIR must not be on the drive being scanned."),
         QStringLiteral("DIR")},
        {{QStringLiteral("q"), QStringLiteral("quiet")}, QStringLiteral("No progress bar.")},
        {QStringLiteral("save-scan"), QStringLiteral("Save the scan to FILE every few seconds while it runs and when it ends (also when it is "
                                                     "interrupted); --open-scan shows it again, --resume continues it. FILE must not be on "
                                                     "the drive being scanned."),
         QStringLiteral("FILE")},
        {QStringLiteral("save-every"), QStringLiteral("Seconds between two saves of --save-scan (default 5)."), QStringLiteral("SECONDS"), QStringLiteral("5")},
        {QStringLiteral("open-scan"), QStringLiteral("Show a saved scan (with --list, --json, --restore-to) without scanning. Restore reads "
                                                     "from the scan's source only when it is found: SOURCE if given, else the recorded "
                                                     "path, else a disk of the same size whose first and last MiB are the same."),
         QStringLiteral("FILE")},
        {QStringLiteral("resume"), QStringLiteral("Continue the saved scan in FILE (from --save-scan) where it stopped, with its mode "
                                                  "and drive type, saving on into FILE (or --save-scan's file). A deep scan goes on from "
                                                  "its last finished sector; a quick scan that had not finished starts again."),
         QStringLiteral("FILE")},
    });
    parser.addPositionalArgument(QStringLiteral("SOURCE"), QStringLiteral("A block device, a partition or a disk image file; "
                                                                          "optional with --open-scan and --resume."));

    *exitCode = UsageError;
    // Unknown options and missing values end here with the UsageError already set above.
    if (!parser.parse(arguments)) {
        refuse(parser.errorText() + QStringLiteral(" (see --help)"));
        return false;
    }
    // m_json is cleared so that nothing but the help text is written, even when --json was also
    // given.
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
    // Read before the positional arguments, because whether SOURCE may be left out depends on
    // --open-scan and --resume.
    if (!parseSavedScanOptions(parser))
        return false;
    const QStringList positional = parser.positionalArguments();
    // With --open-scan or --resume, zero sources gives an empty m_source (the recorded path is
    // used later) and one is taken. Two or more fall through to the "exactly one" refusal, as does
    // any count but one without a saved scan.
    const bool fromSaved = !m_openFile.isEmpty() || !m_resumeFile.isEmpty();
    if (fromSaved && positional.size() <= 1) {
        m_source = positional.value(0);
    } else if (positional.size() != 1) {
        refuse(positional.isEmpty() ? QStringLiteral("no source given (see --help)") : QStringLiteral("give exactly one source (see --help)"));
        return false;
    } else {
        m_source = positional.first();
    }
    // Defaults to "both" when --mode is not given.
    m_mode = parser.value(QStringLiteral("mode"));
    if (m_mode != QLatin1String("quick") && m_mode != QLatin1String("deep") && m_mode != QLatin1String("both")) {
        refuse(QStringLiteral("--mode takes quick, deep or both, not '%1'").arg(m_mode));
        return false;
    }
    m_restoreTo = parser.value(QStringLiteral("restore-to"));
    // Catches "--restore-to=" with nothing after it, which isSet reports as given.
    if (parser.isSet(QStringLiteral("restore-to")) && m_restoreTo.isEmpty()) {
        refuse(QStringLiteral("--restore-to needs a folder"));
        return false;
    }
    const QStringList known = supportedTypes();
    // Each entry is trimmed, lower-cased and stripped of dots, so " .JPG" becomes "jpg". Empty
    // entries such as in "jpg,,png" are skipped. One unknown entry refuses the whole run, quoting
    // the entry as typed.
    for (const QString &type : parser.value(QStringLiteral("types")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString ext = type.trimmed().toLower().remove(QLatin1Char('.'));
        if (!known.contains(ext)) {
            refuse(QStringLiteral("--types: unknown type '%1'; supported: %2").arg(type.trimmed(), types));
            return false;
        }
        m_types.insert(ext);
    }
    // "--types ," sets the option but leaves no entry, so the set is empty and would otherwise
    // mean all types.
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
    m_checks = !parser.isSet(QStringLiteral("no-checks"));
    m_allTypes = parser.isSet(QStringLiteral("all-types"));
    m_flat = parser.isSet(QStringLiteral("flat"));
    m_contentNames = !parser.isSet(QStringLiteral("no-content-names"));
    m_onlyWhatFits = parser.isSet(QStringLiteral("only-what-fits"));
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
    // Made absolute so that the stat, RawDevice::open and the later uses of m_source all see the
    // same path. stat follows symlinks, so a link to a device or an image passes.
    const QString path = QFileInfo(m_source).absoluteFilePath();
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // A path that cannot be encoded is treated as ENOENT. ENOENT and ENOTDIR both read "no such
    // file or device"; other errors give the system's text.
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
    // An empty image has nothing to scan, so it is refused here instead of failing inside a stage.
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
        refuse(QStringLiteral("cannot open source %1: the file is empty").arg(m_source));
        return false;
    }
    QString error;
    // Tried last, after the cheap stat checks have given their more precise messages; this catches
    // permission and busy-device failures.
    if (!RawDevice::open(path, &error)) {
        refuse(QStringLiteral("cannot open source %1: %2").arg(m_source, error));
        return false;
    }
    // From here on every stage, the restore and the same-drive checks use the absolute path.
    m_source = path;
    return true;
}

bool CliApp::checkTarget(int *exitCode)
{
    *exitCode = RestoreError;
    // No --restore-to means nothing to check; the preset RestoreError is not used then.
    if (m_restoreTo.isEmpty())
        return true;
    const QString target = QDir::cleanPath(QFileInfo(m_restoreTo).absoluteFilePath());
    // Refuses a target on the drive being scanned before anything is created there.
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
    // Walks up to the deepest existing ancestor and records each missing level, top first. For
    // /mnt/a/b where only /mnt exists: missing is [/mnt/a, /mnt/a/b] and existing is /mnt. The
    // loop stops at the root, whose absolute path is itself.
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing) {
        missing.prepend(existing);
        existing = QFileInfo(existing).absolutePath();
    }
    // The deepest existing ancestor may be a regular file, for example /mnt/a; then no folder can
    // be made below it.
    if (!QFileInfo(existing).isDir()) {
        refuse(QStringLiteral("cannot restore into %1: %2 is not a folder").arg(m_restoreTo, existing));
        return false;
    }
    QStringList made;
    // Removes the trial folders in reverse order, deepest first, because rmdir only removes empty
    // folders.
    auto undo = [&made] {
        for (auto it = made.crbegin(); it != made.crend(); ++it)
            ::rmdir(QFile::encodeName(*it).constData());
    };
    for (const QString &folder : missing) {
        // Mode 0777 is further limited by the process umask. On failure, the levels already made
        // are undone before the refusal.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
            const int err = errno;
            undo();
            refuse(QStringLiteral("cannot restore into %1: cannot create %2: %3").arg(m_restoreTo, folder, systemError(err)));
            return false;
        }
        made << folder;
    }
    // mkstemp fills in the XXXXXX and creates the file exclusively, so the probe never overwrites
    // an existing file. The probe is closed and unlinked right away.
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
    // Undone even on success, so a scan that fails or is interrupted leaves no empty folders.
    // m_restoreTo keeps the cleaned absolute path for the restore.
    undo();
    m_restoreTo = target;
    return true;
}

bool CliApp::wantsType(const QString &extension) const
{
    // An empty set means every type. m_types holds lower-case extensions, so "JPG" and "jpg" both
    // match.
    return m_types.isEmpty() || m_types.contains(extension.toLower());
}

QString CliApp::countsText(const QList<DatabaseManager::FileTypeCount> &counts, const QString &noun) const
{
    // Builds e.g. "4 files  jpg 3  ? 1" from counts jpg 3 and an empty extension 1: the total and
    // noun first, then each type and its count two spaces apart, with '?' for no extension.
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
    // Only drawn when stderr is a terminal and --quiet is not set (see run), so logs and pipes get
    // no carriage returns.
    if (!m_progressOnTerminal)
        return;
    QString bar;
    // A negative fraction draws no bar. The quick scan uses one because its total is not known in
    // advance.
    if (fraction >= 0) {
        const int width = 24;
        // Clamped to 0..1. At 0.5 there are 12 '#' and 12 '.', followed by " 50%" padded to width
        // 3.
        const int filled = int(qBound(0.0, fraction, 1.0) * width);
        bar = QStringLiteral("[%1%2] %3%  ").arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('.')))
                  .arg(int(qBound(0.0, fraction, 1.0) * 100), 3);
    }
    QString text = bar + line;
    // Kept at 110 columns (107 plus "...") so the line does not wrap; a wrapped line would not be
    // erased by the next "\r\033[K".
    if (text.size() > 110)
        text = text.left(107) + QStringLiteral("...");
    // Carriage return and the ANSI erase-to-end-of-line make each call overwrite the previous bar
    // instead of scrolling.
    writeErr(QStringLiteral("\r\033[K") + text);
    m_progressShown = true;
}

// Callable from const methods such as fail, so m_progressShown must be mutable. A newline is
// written only if a bar was drawn, ending its line.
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
    // The timer runs on this thread inside loop.exec(), so tick and the repeated stop run here,
    // never on a worker's thread. A null tick is allowed.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (m_interrupted.load())
            stop();
        if (tick)
            tick();
    });
    poll.start(kPollMs);
    // Set for the duration of the wait, so interrupt() can stop the stage at once instead of
    // waiting for the next tick.
    m_stopCurrent = stop;
    if (m_interrupted.load())
        stop();
    loop.exec();
    // Cleared after exec returns, so a later interrupt does not call the stop of a stage that has
    // already ended.
    m_stopCurrent = nullptr;
    poll.stop();
}

bool CliApp::runQuickScan()
{
    m_stagesRun << QStringLiteral("quick");
    QThread thread;
    // The worker has no parent: it is moved to the thread and deleted by deleteLater when the
    // thread finishes, so the local QThread must be quit and joined before this function returns.
    auto *worker = new QuickScanWorker;
    worker->setDatabaseManager(m_database);
    worker->setDrivePath(m_source);
    worker->moveToThread(&thread);
    connect(&thread, &QThread::started, worker, &QuickScanWorker::startQuickScan);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);

    QEventLoop loop;
    // Only quickScanFinished quits the loop; quickScanFailed and sourceFailed only record their
    // message.
    connect(worker, &QuickScanWorker::quickScanFinished, &loop, [this, &loop](const QList<DeletedFileMetadata> &files) {
        m_quickScanRecords = files;
        loop.quit();
    });
    connect(worker, &QuickScanWorker::quickScanFailed, &loop, [this](const QString &error) { m_scanError = error; });
    connect(worker, &QuickScanWorker::sourceFailed, &loop, [this](const QString &error) { m_sourceError = error; });
    // Counts are read from the database on every tick, so the bar shows rows already stored.
    auto draw = [this] {
        showProgress(QStringLiteral("quick scan: %1").arg(countsText(m_database->getDeletedFileTypeCounts(), QStringLiteral("deleted files"))), -1);
    };
    thread.start();
    // Each tick also offers a periodic save; saveScan itself decides whether enough time has
    // passed.
    waitFor(loop, [worker] { worker->stop(); }, [&] {
        draw();
        saveScan(nullptr, false, false);
    });
    const ReadFailures::Summary unread = worker->readFailureSummary(); // the worker's thread is idle now
    thread.quit();
    thread.wait();
    // A final draw shows the complete counts; after an interrupt it is left out.
    if (!m_interrupted.load())
        draw();
    endProgress();
    noteReadErrors(QStringLiteral("quick"), unread);
    // True only for a clean end. The forced save below records it, so a resume knows whether the
    // quick scan must run again.
    m_quickDone = !m_interrupted.load() && m_scanError.isEmpty() && m_sourceError.isEmpty();
    saveScan(nullptr, false, true);
    return m_quickDone;
}

bool CliApp::runDeepScan()
{
    m_stagesRun << QStringLiteral("deep");
    // Order of choice: --drive-type, then what the platform reports for the source, then SSD when
    // neither gives a value.
    QString driveType = m_driveType;
    if (driveType.isEmpty())
        driveType = platform::storageKindOf(m_source);
    if (driveType.isEmpty())
        driveType = QStringLiteral("SSD");
    // Kept for saves (saveScan's driveType) and for startChecks, which reads one at a time for
    // HDD.
    m_driveTypeUsed = driveType;

    QThread thread;
    auto *scanner = new DeepScanner;
    scanner->setDatabaseManager(m_database);
    scanner->setDriveType(driveType);
    // Off-by-default types are enabled by --all-types or when --types names any of them; for
    // example, --types mbox turns mbox on.
    bool offTypeNamed = false;
    for (const FileTypeRow &row : FileTypeTable::rows())
        offTypeNamed = offTypeNamed || (row.offByDefault && m_types.contains(QString(row.extension)));
    scanner->setOffByDefaultTypes(m_allTypes || offTypeNamed);
    if (m_resuming)
        scanner->setResumePoint(m_resumePoint, m_lastNumbers);
    // The findings are checked as the scan stores them, where the checks'
    // reads do not get in the way of the scan's.
    if (m_checks && !m_checksThread && FindingChecks::runsBesideScan(driveType)) {
        // The shared flag is created before startChecks, so followScan receives it and the checks
        // keep waiting for new rows while it stays true.
        m_scanRunning = std::make_shared<std::atomic<bool>>(true);
        startChecks();
    }
    scanner->moveToThread(&thread);
    connect(&thread, &QThread::finished, scanner, &QObject::deleteLater);

    QEventLoop loop;
    connect(scanner, &DeepScanner::scanCompleted, &loop, &QEventLoop::quit);
    connect(scanner, &DeepScanner::scanFailed, &loop, [this](const QString &error) { m_scanError = error; });
    connect(scanner, &DeepScanner::sourceFailed, &loop, [this](const QString &error) { m_sourceError = error; });
    // Starts at the resume sector so a resumed bar does not begin at zero. It only ever grows,
    // even if progress reports arrive out of order.
    std::atomic<qint64> lastSector{m_resuming ? m_resumePoint.sector : 0};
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
    // Queued, so startScanWithDrivePath runs on the scanner's thread once its event loop is
    // running, not here.
    QMetaObject::invokeMethod(scanner, "startScanWithDrivePath", Qt::QueuedConnection, Q_ARG(QString, m_source));
    // Copied into the stop closure, so the closure still holds the flag if endChecks resets
    // m_checksStop while the scan runs.
    const std::shared_ptr<std::atomic<bool>> checksStop = m_checksStop;
    waitFor(loop, [scanner, checksStop] {
        scanner->stop();
        if (checksStop)
            checksStop->store(true);
    }, [&] {
        const qint64 sectors = scanner->totalSectors();
        // totalSectors is 0 until the scanner knows the size; the fraction is then 0 instead of a
        // division by zero.
        draw(sectors > 0 ? double(lastSector.load()) / double(sectors) : 0.0);
        saveScan(scanner, false, false);
    });
    if (m_interrupted.load())
        scanner->stop();
    // The scanner has ended its tasks: its resume point is final.
    saveScan(scanner, !m_interrupted.load() && m_scanError.isEmpty() && m_sourceError.isEmpty(), true);
    const ReadFailures::Summary unread = scanner->readFailureSummary();
    thread.quit();
    thread.wait();
    // Every finding is stored: the checks beside the scan take the last
    // ones and end. A scan that did not end well ends them too.
    const bool ended = !m_interrupted.load() && m_scanError.isEmpty() && m_sourceError.isEmpty();
    // false tells the checks beside the scan that no more rows will come. After a clean scan they
    // go on, and runChecks waits for them.
    if (m_scanRunning)
        m_scanRunning->store(false);
    if (!ended)
        endChecks();
    if (ended)
        draw(1.0);
    endProgress();
    noteReadErrors(QStringLiteral("deep"), unread);
    return ended;
}

void CliApp::indexForReading()
{
    // A failure is only a warning: the findings can still be read, just slowly.
    if (!m_database->buildDeferredIndexes())
        fail(QStringLiteral("warning: the scan database's indexes could not be built; reading the findings back is slow"));
}

void CliApp::startChecks()
{
    // Reset so the progress of a new checks run starts from zero, and runChecks does not skip its
    // wait because of an earlier run.
    m_checksFinished = false;
    m_checksDone.store(0);
    m_checksTotal.store(0);
    // No parent: the object is moved to m_checksThread and deleted by deleteLater when that thread
    // finishes (see endChecks).
    auto *checks = new FindingChecks(m_database, m_source);
    // A rotating disk is read in its order, as the deep scan reads it.
    if (m_driveTypeUsed == QLatin1String("HDD"))
        checks->setReaders(1);
    if (m_scanRunning)
        checks->followScan(m_scanRunning);
    // Shared with the stop closures and endChecks; setting it asks the checks to end.
    m_checksStop = checks->stopFlag();
    m_checksThread = std::make_unique<QThread>();
    m_checksThread->setObjectName(QStringLiteral("FindingChecks"));
    checks->moveToThread(m_checksThread.get());
    connect(m_checksThread.get(), &QThread::started, checks, &FindingChecks::run);
    connect(m_checksThread.get(), &QThread::finished, checks, &QObject::deleteLater);
    // Whichever loop runs on this thread (the deep scan's, then the one that
    // waits for the checks) delivers these.
    connect(checks, &FindingChecks::finished, this, [this] {
        m_checksFinished = true;
        if (m_checksLoop)
            m_checksLoop->quit();
    });
    // Reported as a warning only; the run goes on and those pictures keep an unknown condition.
    connect(checks, &FindingChecks::imagesNotDecoded, this, [this](const QString &reason) {
        fail(QStringLiteral("warning: pictures were not checked: %1; their condition stays unknown").arg(reason));
    });
    // The counters are atomics because they are read in runChecks's draw on every tick.
    connect(checks, &FindingChecks::progress, this, [this](int d, int t) {
        m_checksDone.store(d);
        m_checksTotal.store(t);
    });
    m_checksThread->start();
}

void CliApp::endChecks()
{
    // Does nothing when no checks run, so it is safe to call from the destructor and after a
    // normal end.
    if (!m_checksThread)
        return;
    if (m_checksStop)
        m_checksStop->store(true);
    if (m_scanRunning)
        m_scanRunning->store(false);
    // quit, then wait, joins the thread; its finished signal schedules the FindingChecks object
    // for deletion. The members are reset so a later startChecks, and runDeepScan's test for a
    // running thread, see none.
    m_checksThread->quit();
    m_checksThread->wait();
    m_checksThread.reset();
    m_checksStop.reset();
    m_scanRunning.reset();
}

void CliApp::runChecks()
{
    // The checks read the stored rows back, so the deferred indexes are built first.
    indexForReading();
    // Starts the checks here when none ran beside the deep scan, for example for a quick-only run
    // or when runsBesideScan declined the drive type.
    if (!m_checksThread)
        startChecks();
    auto draw = [this] {
        showProgress(QStringLiteral("checking the findings: %1 of %2").arg(m_checksDone.load()).arg(m_checksTotal.load()),
                     m_checksTotal.load() > 0 ? double(m_checksDone.load()) / double(m_checksTotal.load()) : 0.0);
    };
    QEventLoop loop;
    // Set before the wait, so the finished handler quits this loop. If the checks already ended,
    // the wait is skipped, because no further finished signal would arrive.
    m_checksLoop = &loop;
    if (!m_checksFinished) {
        const std::shared_ptr<std::atomic<bool>> stop = m_checksStop;
        waitFor(loop, [stop] { stop->store(true); }, draw);
    }
    m_checksLoop = nullptr;
    // Joins the checks thread, so the conditions are all stored before the findings are read.
    endChecks();
    if (!m_interrupted.load())
        draw();
    endProgress();
}

bool CliApp::runChecksAndSave()
{
    runChecks();
    // The saved scan holds the conditions too, as far as they got.
    saveScan(nullptr, false, true);
    // Returns false only after an interrupt; the checks have no failure of their own that stops
    // the run.
    return !m_interrupted.load();
}

int CliApp::interruptedWithFindings()
{
    // Lists what was found up to the interrupt and exits with the Interrupted code, which the help
    // text gives as 130.
    collectFindings();
    report();
    fail(QStringLiteral("interrupted"));
    return Interrupted;
}

void CliApp::noteReadErrors(const QString &stage, const ReadFailures::Summary &unread)
{
    // Nothing is recorded for a stage whose reads all succeeded, so "errors" stays empty and the
    // exit code stays Success.
    if (unread.areas == 0)
        return;
    // Numbers go in as doubles, which is how QJsonValue stores them; byte offsets are exact up to
    // 2^53.
    QJsonObject entry{
        {QStringLiteral("stage"), stage},
        {QStringLiteral("areas"), double(unread.areas)},
        {QStringLiteral("unreadBytes"), double(unread.unreadBytes)},
        {QStringLiteral("firstOffset"), double(unread.firstOffset)},
        {QStringLiteral("lastError"), unread.lastError},
    };
    // lostFromOffset appears only when the summary sets lostFrom to zero or more.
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
    // the stored rows and their ids. The records are filtered in place:
    // copying each into a second list cost tens of milliseconds at 15,000
    // files.
    const bool rowsNeeded = m_list || !m_restoreTo.isEmpty() || m_stagesRun.contains(QStringLiteral("deep"));
    // Building the indexes is needed only when stored rows are read back. A quick-only count takes
    // the worker's records without touching the database.
    if (rowsNeeded)
        indexForReading();
    // std::exchange moves the worker's records out and leaves m_quickScanRecords empty, so they
    // are not kept twice.
    QList<DeletedFileMetadata> quick = rowsNeeded ? m_database->getAllDeletedFiles() : std::exchange(m_quickScanRecords, {});
    // Folders are never listed or restored, and --types applies here, so the listing, the JSON and
    // the restore all see the same filtered set.
    quick.removeIf([this](const DeletedFileMetadata &f) { return f.isDirectory || !wantsType(f.extension); });
    // Rows are appended when m_quickFiles already holds some, and otherwise moved in without a
    // copy.
    if (m_quickFiles.isEmpty())
        m_quickFiles = std::move(quick);
    else
        m_quickFiles.append(quick);
    // Filtered in place: a deep scan can find a million files.
    m_deepFiles = m_database->getAllScannedFiles();
    m_deepFiles.removeIf([this](const ScannedFile &f) { return !wantsType(f.extension); });
    // A carved file that is a quick-scan file is restored once, by its name.
    const PhysicalDriveMapping mapping = DevicePathUtils::getPhysicalDriveAndOffset(m_source);
    FindingLinks::link(m_deepFiles, m_quickFiles, mapping.ok ? mapping.partitionOffset : 0);
}

QString CliApp::linkedPath(const ScannedFile &file) const
{
    // A negative id means the carved file matched no quick-scan file.
    if (file.linkedQuickId < 0)
        return {};
    // The id-to-path map is built once, on first use, from the filtered quick findings;
    // m_quickPaths must be mutable for this const method. A link to a quick file filtered out by
    // --types gives an empty path.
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
        writeOut(QStringLiteral("quick\t%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\n")
                     .arg(listingPath(f.fullPath), listingField(f.extension), QString::number(f.fileSize), QString::number(f.partitionOffset),
                          conditionKey(conditionOf(f)), isoTime(f.created), isoTime(f.modified), isoTime(f.accessed)));
    // Deep rows have nine fields, one more than quick rows: "end" or "partial", then the linked
    // path. The content time source is printed only when the time is valid.
    for (const ScannedFile &f : m_deepFiles)
        writeOut(QStringLiteral("deep\t%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\n")
                     .arg(listingField(f.description), listingField(f.extension), QString::number(f.size), QString::number(f.sectorNumber),
                          f.endFound ? QStringLiteral("end") : QStringLiteral("partial"), linkedPath(f), conditionKey(conditionOf(f)),
                          isoTime(f.contentTime), f.contentTime.isValid() ? listingField(f.contentTimeSource) : QString()));
    // Flushed once after all rows rather than per row, which matters for a million deep findings.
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
            {QStringLiteral("created"), jsonTime(f.created)},
            {QStringLiteral("modified"), jsonTime(f.modified)},
            {QStringLiteral("accessed"), jsonTime(f.accessed)},
            {QStringLiteral("condition"), jsonCondition(conditionOf(f))},
            {QStringLiteral("overwrittenPercent"), f.overwrittenPercent < 0 ? QJsonValue() : QJsonValue(f.overwrittenPercent)},
            {QStringLiteral("verified"), f.verified < 0 ? QJsonValue() : QJsonValue(f.verified == 1)},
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
            {QStringLiteral("damaged"), f.damaged},
            {QStringLiteral("contentTime"), jsonTime(f.contentTime)},
            {QStringLiteral("contentTimeSource"), f.contentTime.isValid() ? QJsonValue(f.contentTimeSource) : QJsonValue()},
            {QStringLiteral("contentName"), f.contentName.isEmpty() ? QJsonValue() : QJsonValue(f.contentName)},
            {QStringLiteral("sha256"), f.contentHash.isEmpty() ? QJsonValue() : QJsonValue(f.contentHash)},
            {QStringLiteral("condition"), jsonCondition(conditionOf(f))},
            {QStringLiteral("verified"), f.verified < 0 ? QJsonValue() : QJsonValue(f.verified == 1)},
        });
    }
    return files;
}

void CliApp::noteFailure(const QString &what, const QString &reason)
{
    // Counted and recorded in JSON like NotAttempted items, and also reported on stderr at once.
    ++m_failed;
    m_failures.append(QJsonObject{{QStringLiteral("file"), what}, {QStringLiteral("reason"), reason}});
    fail(QStringLiteral("could not restore %1: %2").arg(what, reason));
}

int CliApp::restore()
{
    // Returns 0 without starting a job, so no empty DataRecovery folder is made.
    if (m_quickFiles.isEmpty() && m_deepFiles.isEmpty())
        return 0; // nothing found: no empty result folder either

    // The same job as the desktop program's: every finding by its id; a
    // carved file that is a quick-scan file comes back once, by its name.
    RestoreSelection selection;
    // Pointers into m_deepFiles, which is not changed while the job runs, so they stay valid for
    // naming items afterwards.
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
    options.keepFolderStructure = !m_flat;
    options.contentNames = m_contentNames;
    options.onlyWhatFits = m_onlyWhatFits;
    const PhysicalDriveMapping mapping = DevicePathUtils::getPhysicalDriveAndOffset(m_source);
    // Deep findings store sectors relative to the partition; the job adds the partition's offset
    // on the disk, or 0 when the mapping fails.
    options.deepBase = mapping.ok ? mapping.partitionOffset : 0;

    RestoreJob job(options, selection);
    QEventLoop loop;
    RestoreReport report;
    connect(&job, &RestoreJob::progress, &loop, [this](int done, int total, const QString &) {
        // An empty job shows 100% instead of dividing by zero.
        showProgress(QStringLiteral("restore: %1 of %2 files").arg(QString::number(done), QString::number(total)),
                     total ? double(done) / total : 1.0);
    });
    connect(&job, &RestoreJob::finished, &loop, [&](const RestoreReport &r) {
        report = r;
        loop.quit();
    });
    job.start();
    // No tick is needed: the job reports its progress through its own signal, and stop goes to
    // job.stop().
    waitFor(loop, [&job] { job.stop(); }, {});
    endProgress();

    m_targetFolder = report.recoveryFolder;
    m_reportCsv = report.csvPath;
    m_reportDfxml = report.dfxmlPath;
    // No recovery folder plus an error means the job refused before writing anything; restore
    // returns -1 and run exits with RestoreError.
    if (report.recoveryFolder.isEmpty() && !report.error.isEmpty()) {
        refuse(report.error);
        return -1;
    }
    // With a folder made, an error means a partial result: only a warning, and the per-item
    // outcomes below decide the exit code.
    if (!report.error.isEmpty())
        fail(QStringLiteral("could not restore all files from %1: %2").arg(m_source, report.error));

    // Reset before counting, so each call reports only this restore.
    m_restored = 0;
    m_restoredVerified = {};
    m_failed = 0;
    m_skipped = 0;
    m_restoredPartial = 0;
    for (const RestoreItem &item : std::as_const(report.items)) {
        // Quick items are named by their path; deep items by their description and first sector,
        // falling back to the item's name and sector 0 when the id is not among the deep findings.
        QString what = listingPath(item.location);
        if (!item.fromQuick) {
            const ScannedFile *f = deepById.value(item.id);
            what = QStringLiteral("%1 (sector %2)").arg(listingField(f ? f->description : item.name), QString::number(f ? f->sectorNumber : 0));
        }
        // Only files actually written count as verified; a verified finding that failed or was
        // left out is not listed.
        if (item.verified && (item.outcome == RestoreOutcome::Restored || item.outcome == RestoreOutcome::Partial))
            m_restoredVerified.append(what);
        switch (item.outcome) {
        case RestoreOutcome::Restored:
            ++m_restored;
            break;
        case RestoreOutcome::Partial:
            ++m_restored;
            ++m_restoredPartial;
            break;
        case RestoreOutcome::Skipped:
            // An empty file has nothing to write; any other was left out
            // because the target could not take it.
            if (item.bytes == 0)
                ++m_skipped;
            else
                m_leftOut.append(QJsonObject{{QStringLiteral("file"), what}, {QStringLiteral("reason"), item.reason}});
            break;
        case RestoreOutcome::Failed:
            noteFailure(what, item.reason);
            break;
        // Counted as failed like Failed, but without a line on stderr of its own.
        case RestoreOutcome::NotAttempted:
            ++m_failed;
            m_failures.append(QJsonObject{{QStringLiteral("file"), what}, {QStringLiteral("reason"), item.reason}});
            break;
        }
    }
    // Left-out files are printed after the loop, in one block.
    for (const QJsonValue &left : std::as_const(m_leftOut))
        writeErr(QStringLiteral("left out %1: %2\n").arg(left[QStringLiteral("file")].toString(), left[QStringLiteral("reason")].toString()));
    // Failures plus left-out files: for example, 2 failed and 3 left out give 5, which run turns
    // into PartialRestore.
    return m_failed + int(m_leftOut.size());
}

void CliApp::printJson() const
{
    // These three fields are always present, also in a refusal before any scan, which then adds
    // just "error".
    QJsonObject summary{
        {QStringLiteral("source"), m_source},
        {QStringLiteral("stages"), QJsonArray::fromStringList(m_stagesRun)},
        {QStringLiteral("elapsedSeconds"), double(m_clock.elapsed()) / 1000.0},
    };
    if (!m_error.isEmpty())
        summary.insert(QStringLiteral("error"), m_error);
    if (!m_savedJson.isEmpty())
        summary.insert(QStringLiteral("savedScan"), m_savedJson);
    if (m_interrupted.load())
        summary.insert(QStringLiteral("interrupted"), true);
    // Everything about findings is written only when a database exists and at least one stage ran.
    if (m_database && !m_stagesRun.isEmpty()) {
        QJsonObject counts;
        // Counts come from the database, filtered by --types; rows with the same extension add up
        // into one entry.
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
        // Sizes after filtering and after folders were dropped, so they can differ from "counts",
        // which come straight from the database.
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
        // Restored files that the checks decoded whole before the restore.
        summary.insert(QStringLiteral("restoredVerified"), m_restoredVerified);
        // null when nothing was restored, including when no restore was asked for.
        summary.insert(QStringLiteral("targetFolder"), m_targetFolder.isEmpty() ? QJsonValue() : QJsonValue(m_targetFolder));
        // Files the target could not take (too large for its file system,
        // or beyond its free space with --only-what-fits), with the reason.
        summary.insert(QStringLiteral("leftOut"), m_leftOut);
        // What the restore wrote beside the files: one row per file with its
        // SHA-256 (report.csv), and the same as DFXML.
        summary.insert(QStringLiteral("report"),
                       QJsonObject{{QStringLiteral("csv"), m_reportCsv.isEmpty() ? QJsonValue() : QJsonValue(m_reportCsv)},
                                   {QStringLiteral("dfxml"), m_reportDfxml.isEmpty() ? QJsonValue() : QJsonValue(m_reportDfxml)}});
    }
    writeOut(QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Indented)));
    std::fflush(stdout);
}

int CliApp::finish(int code)
{
    // Only a refused, unsuccessful run prints its summary here; the successful and partial paths
    // print through report().
    if (m_json && code != Success && !m_error.isEmpty())
        printJson();
    return code;
}

void CliApp::report()
{
    // With --json the summary replaces both the listing and the closing line.
    if (m_json) {
        printJson();
        return;
    }
    if (m_list)
        printListing();
    // A listing alone ends the output; after an interrupt the closing line follows, saying that
    // the list is partial.
    if (m_list && !m_interrupted.load())
        return;
    QString outcome;
    // The restore outcome appears only once a restore was started. An empty target folder then
    // means restore() returned before making one because nothing was found.
    if (!m_restoreTo.isEmpty() && !m_stagesRun.isEmpty() && m_restoreStarted) {
        outcome = m_targetFolder.isEmpty()
            ? QStringLiteral("; nothing to restore")
            : QStringLiteral("; restored %1%2, failed %3%4%5, into %6")
                  .arg(QString::number(m_restored),
                       m_restoredPartial ? QStringLiteral(" (%1 partial)").arg(m_restoredPartial) : QString(),
                       QString::number(m_failed),
                       m_skipped ? QStringLiteral(", %1 empty not written").arg(m_skipped) : QString(),
                       m_leftOut.isEmpty() ? QString() : QStringLiteral(", %1 left out").arg(m_leftOut.size()),
                       m_targetFolder);
    }
    // For example: "found 3 quick-scan and 5 deep-scan files; restored 7 (1 partial), failed 1,
    // into /x".
    writeErr(QStringLiteral("found %1 quick-scan and %2 deep-scan files%3%4\n")
                 .arg(QString::number(m_quickFiles.size()), QString::number(m_deepFiles.size()), outcome,
                      m_interrupted.load() ? QStringLiteral(" before the interrupt") : QString()));
}

int CliApp::run(const QStringList &arguments)
{
    // Started first, so "elapsedSeconds" includes parsing and all checks.
    m_clock.start();
    int code = Success;
    if (!parse(arguments, &code))
        return finish(code);
    const bool fromSaved = !m_openFile.isEmpty() || !m_resumeFile.isEmpty();
    // A saved scan skips these checks: its source and save file are checked inside
    // runFromSavedScan once the recorded source is known.
    if (!fromSaved && (!checkSource(&code) || !checkTarget(&code) || !checkSaveFile(&code)))
        return finish(code);
    // The bar is drawn only when stderr is a terminal, so redirected output stays line by line.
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
        // A state folder on the drive being scanned is a usage error; a folder that cannot be made
        // is a SourceError.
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
    // Created but not opened: a saved scan attaches its own copy instead, and a new scan opens it
    // below.
    m_database = new DatabaseManager;
    if (fromSaved)
        return runFromSavedScan();
    // Only a saved scan names its source: hashing the source's first and
    // last MiB cost a run without one about a tenth of a quick scan.
    if (!m_saveFile.isEmpty())
        m_identity = SourceIdentity::of(m_source);
    // The quick-scan tables' indexes serve reading the rows back, which a
    // run that only counts its findings never does: they are built when
    // something reads (indexForReading()), not kept up row by row through
    // the scan, where they cost more than half of storing the records. A
    // saved scan is written while the scan runs and keeps them throughout.
    m_database->setDeferQuickScanIndexes(m_saveFile.isEmpty());
    if (!m_database->openDatabase(m_databaseDir)) {
        refuse(QStringLiteral("cannot create the scan database in %1").arg(m_databaseDir));
        return finish(SourceError);
    }

    // "both" runs both stages. The || short-circuits, so a failed quick scan keeps the deep scan
    // from starting.
    const bool quick = m_mode != QLatin1String("deep");
    const bool deep = m_mode != QLatin1String("quick");
    if ((quick && !runQuickScan()) || (deep && !runDeepScan())) {
        // A scan error means findings could not be stored, so it exits with DatabaseError (exit
        // code 5 in the help text) and names the database folder.
        if (!m_scanError.isEmpty()) {
            refuse(QStringLiteral("%1 scan stopped: %2 (database folder %3)").arg(m_stagesRun.last(), m_scanError, m_databaseDir));
            return finish(DatabaseError);
        }
        // A source that stopped answering exits with SourceError after listing what was found. The
        // interrupt case falls through to the Interrupted exit below.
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

    // With --no-checks, conditions stay unknown and the run goes straight to reading the findings
    // back.
    if (m_checks && !runChecksAndSave())
        return interruptedWithFindings();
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
    // A partial restore takes precedence over read errors in the exit code.
    if (m_failed > 0 || !m_leftOut.isEmpty())
        return PartialRestore;
    return m_readErrors.isEmpty() ? Success : ReadErrors;
}

// Saved scans.

bool CliApp::parseSavedScanOptions(const QCommandLineParser &parser)
{
    // Read before the source is checked; checkSaveFile validates the file later, once the source
    // is known.
    m_saveFile = parser.value(QStringLiteral("save-scan"));
    m_openFile = parser.value(QStringLiteral("open-scan"));
    m_resumeFile = parser.value(QStringLiteral("resume"));
    for (const char *option : {"save-scan", "open-scan", "resume"}) {
        // A value such as "--save-scan=" sets the option but gives no file.
        if (parser.isSet(QLatin1String(option)) && parser.value(QLatin1String(option)).isEmpty()) {
            refuse(QStringLiteral("--%1 needs a file").arg(QLatin1String(option)));
            return false;
        }
    }
    if (!m_openFile.isEmpty() && !m_resumeFile.isEmpty()) {
        refuse(QStringLiteral("give either --open-scan or --resume, not both"));
        return false;
    }
    // isSet is true only for options typed by the user, so the default mode "both" does not
    // trigger this refusal.
    if (!m_resumeFile.isEmpty() && (parser.isSet(QStringLiteral("mode")) || parser.isSet(QStringLiteral("drive-type")))) {
        refuse(QStringLiteral("--resume continues with the saved scan's own mode and drive type; leave out --mode and --drive-type"));
        return false;
    }
    bool ok = false;
    const double seconds = parser.value(QStringLiteral("save-every")).toDouble(&ok);
    if (!ok || seconds < 0.1 || seconds > 3600) {
        refuse(QStringLiteral("--save-every takes seconds from 0.1 to 3600, not '%1'").arg(parser.value(QStringLiteral("save-every"))));
        return false;
    }
    m_saveEveryMs = qint64(seconds * 1000);
    // A resume without --save-scan keeps saving into the file it resumed from.
    if (!m_resumeFile.isEmpty() && m_saveFile.isEmpty())
        m_saveFile = m_resumeFile;
    if (!m_saveFile.isEmpty())
        m_saveFile = QFileInfo(m_saveFile).absoluteFilePath();
    return true;
}

bool CliApp::checkSaveFile(int *exitCode)
{
    *exitCode = UsageError;
    if (m_saveFile.isEmpty())
        return true;
    const QFileInfo file(m_saveFile);
    // The file's folder must already exist; it is not created here.
    if (file.isDir() || !QFileInfo(file.absolutePath()).isDir()) {
        refuse(QStringLiteral("--save-scan %1: %2").arg(m_saveFile, file.isDir() ? QStringLiteral("is a folder")
                                                                                  : QStringLiteral("its folder does not exist")));
        return false;
    }
    // A save written onto the scanned drive could overwrite the files the
    // scan is looking for.
    const QString conflict = RestoreLayout::sameDriveConflict(m_source, file.absolutePath());
    if (!conflict.isEmpty()) {
        refuse(QStringLiteral("--save-scan %1 is on the drive being scanned (%2)").arg(m_saveFile, conflict));
        return false;
    }
    return true;
}

void CliApp::saveScan(const DeepScanner *scanner, bool deepDone, bool force)
{
    // A large scan database takes a while to copy: the scan gets at least
    // nine tenths of the time between two saves.
    if (!m_database || (!force && m_sinceSave.isValid() && m_sinceSave.elapsed() < qMax(m_saveEveryMs, 10 * m_lastSaveCostMs)))
        return;
    // The first call finds m_sinceSave invalid and always saves. The interval is max(save-every,
    // 10 × the last save's cost): a save that took 800 ms with the default 5000 ms waits 8000 ms.
    // force skips the wait.
    m_sinceSave.start();
    // The guard records the cost on every return below, including a failed save and a run without
    // a save file.
    const auto noteCost = qScopeGuard([this] { m_lastSaveCostMs = m_sinceSave.elapsed(); });
    // Recorded in the scan database even without a file to save to: a
    // resume reads it from there.
    SavedScan::recordProgress(*m_database, m_quickDone, scanner, deepDone);
    if (m_saveFile.isEmpty())
        return;
    SavedScanInfo info;
    info.source = m_identity;
    info.mode = m_mode;
    // The drive type the deep scan actually used; before the deep scan runs, this is the
    // --drive-type value, possibly empty.
    info.driveType = m_driveTypeUsed.isEmpty() ? m_driveType : m_driveTypeUsed;
    const PhysicalDriveMapping mapping = DevicePathUtils::getPhysicalDriveAndOffset(m_source);
    // Saved with the scan because deep sectors are relative to this partition offset.
    info.deepBase = mapping.ok ? mapping.partitionOffset : 0;
    QString error;
    if (!SavedScan::save(*m_database, m_saveFile, info, &error)) {
        // Once per run: the scan goes on, and the final save says it again.
        if (force || !m_savedJson.contains(QStringLiteral("saveError")))
            fail(QStringLiteral("warning: %1").arg(error));
        m_savedJson.insert(QStringLiteral("saveError"), oneLine(error));
        return;
    }
    m_savedJson.insert(QStringLiteral("savedTo"), m_saveFile);
    m_savedJson.remove(QStringLiteral("saveError"));
}

bool CliApp::openSavedScan(int *exitCode)
{
    *exitCode = SourceError;
    const QString file = m_openFile.isEmpty() ? m_resumeFile : m_openFile;
    // SavedScan::open gets a path inside this run's private state folder as its second argument,
    // and the database attaches that path; mkpath makes the folder first.
    const QString copy = m_stateFolder->path() + QStringLiteral("/savedState/savedScan.ovra");
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QString error;
    const std::optional<SavedScanInfo> info = SavedScan::open(file, copy, &error);
    if (!info) {
        refuse(error);
        return false;
    }
    m_saved = *info;
    if (!m_database->attachDatabase(copy)) {
        refuse(QStringLiteral("cannot read the saved scan %1").arg(file));
        return false;
    }
    // A SOURCE given on the command line is made absolute before the search, which falls back to
    // the recorded identity when it is empty.
    const QString given = m_source.isEmpty() ? QString() : QFileInfo(m_source).absoluteFilePath();
    m_savedSource = SavedScan::findSource(m_saved.source, given);
    // Indexed by the status value, so its order follows the SourceMatch enumeration.
    static const char *const kStatus[] = {"found", "missing", "different"};
    m_savedJson = QJsonObject{
        {QStringLiteral("file"), QFileInfo(file).absoluteFilePath()},
        {QStringLiteral("formatVersion"), m_saved.formatVersion},
        {QStringLiteral("savedAt"), m_saved.savedAt},
        {QStringLiteral("mode"), m_saved.mode},
        {QStringLiteral("driveType"), m_saved.driveType},
        {QStringLiteral("complete"), m_saved.complete()},
        {QStringLiteral("deepFinishedBelowSector"), double(m_saved.deepFinishedBelowSector)},
        {QStringLiteral("deepTotalSectors"), double(m_saved.deepTotalSectors)},
        {QStringLiteral("recordedSource"), m_saved.source.path},
        {QStringLiteral("source"), QLatin1String(kStatus[m_savedSource.status])},
        {QStringLiteral("sourcePath"), m_savedSource.path.isEmpty() ? QJsonValue() : QJsonValue(m_savedSource.path)},
    };
    // When the source is not found, the recorded path is kept only for display; nothing is read
    // from it.
    m_source = m_savedSource.status == SavedScan::SourceMatch::Found ? m_savedSource.path : m_saved.source.path;
    m_mode = m_saved.mode;
    if (m_savedSource.status != SavedScan::SourceMatch::Found) {
        // Nothing may be read from a device that is not the scan's source:
        // the recorded offsets would name other data there.
        m_savedJson.insert(QStringLiteral("sourceMessage"), oneLine(m_savedSource.message));
        // Resume and restore read from the source, so both are refused; listing and JSON only read
        // the saved database and go on with a warning.
        if (!m_resumeFile.isEmpty() || !m_restoreTo.isEmpty()) {
            refuse(m_savedSource.message);
            return false;
        }
        fail(QStringLiteral("warning: %1; the findings are listed, but nothing can be restored").arg(m_savedSource.message));
    } else if (m_savedSource.path != m_saved.source.path) {
        // The source was found under a new path, for example after renumbered devices; the note
        // reports the change and the run uses the new path.
        fail(QStringLiteral("note: the scan's source %1 is now %2").arg(m_saved.source.path, m_savedSource.path));
    }
    return true;
}

int CliApp::runFromSavedScan()
{
    int code = Success;
    // checkTarget runs after the saved source is resolved, so its same-drive test sees the path
    // actually used.
    if (!openSavedScan(&code) || !checkTarget(&code))
        return finish(code);
    if (m_saved.wantsQuick())
        m_stagesRun << QStringLiteral("quick");
    if (m_saved.wantsDeep())
        m_stagesRun << QStringLiteral("deep");

    // Only an incomplete scan is resumed. m_stagesRun is cleared because runQuickScan and
    // runDeepScan append their own stage names.
    if (!m_resumeFile.isEmpty() && !m_saved.complete()) {
        if (!checkSaveFile(&code))
            return finish(code);
        // The saved identity is kept, but with the path where the source is now, so further saves
        // record the current path.
        m_identity = m_saved.source;
        m_identity.path = m_source;
        m_driveType = m_saved.driveType;
        m_stagesRun.clear();
        m_quickDone = m_saved.quickDone;
        bool ok = true;
        if (m_saved.wantsQuick() && !m_saved.quickDone) {
            // The quick scan keeps no position: it runs again, on a fresh database.
            if (!m_database->openDatabase(m_databaseDir)) {
                refuse(QStringLiteral("cannot create the scan database in %1").arg(m_databaseDir));
                return finish(SourceError);
            }
            ok = runQuickScan();
        } else if (m_saved.wantsQuick()) {
            m_stagesRun << QStringLiteral("quick");
        }
        if (ok && m_saved.wantsDeep()) {
            // The deep scan resumes from its saved sector only when the quick scan's results are
            // from the saved scan; after a rerun of the quick scan, the deep scan starts from the
            // beginning.
            if (m_saved.quickDone || !m_saved.wantsQuick()) {
                m_resumePoint = SavedScan::prepareResume(*m_database, m_saved, &m_lastNumbers);
                m_resuming = true;
                m_savedJson.insert(QStringLiteral("resumedAtSector"), double(m_resumePoint.sector));
            }
            ok = runDeepScan();
        }
        if (!ok) {
            if (!m_scanError.isEmpty()) {
                refuse(QStringLiteral("%1 scan stopped: %2 (database folder %3)").arg(m_stagesRun.last(), m_scanError, m_databaseDir));
                return finish(DatabaseError);
            }
            m_error = oneLine(m_sourceError.isEmpty() ? QStringLiteral("interrupted")
                                                      : QStringLiteral("%1 scan stopped: %2").arg(m_stagesRun.last(), m_sourceError));
            collectFindings();
            report();
            fail(m_error);
            // Without a source error the stop is an interrupt; an interrupt also wins over a
            // source error seen at the same time.
            return m_sourceError.isEmpty() || m_interrupted.load() ? Interrupted : SourceError;
        }
        // The rows found before the scan was saved are checked again with
        // those found since, so the result is that of one uninterrupted run.
        if (m_checks && !runChecksAndSave())
            return interruptedWithFindings();
    } else if (!m_resumeFile.isEmpty()) {
        // Nothing is run; the saved findings are still listed or restored below.
        fail(QStringLiteral("note: the saved scan is complete; nothing to resume"));
    }

    collectFindings();
    if (!m_restoreTo.isEmpty()) {
        m_restoreStarted = true;
        if (restore() < 0)
            return finish(RestoreError);
    }
    // With --open-scan and --save-scan, the opened scan is saved under the new name, keeping its
    // recorded identity, progress and drive type.
    if (!m_saveFile.isEmpty() && m_resumeFile.isEmpty()) {
        // A copy of the opened scan under another name.
        m_identity = m_saved.source;
        m_quickDone = m_saved.quickDone;
        m_driveTypeUsed = m_saved.driveType;
        saveScan(nullptr, false, true);
    }
    report();
    // An interrupt during the restore still prints the report first, then exits with Interrupted.
    if (m_interrupted.load()) {
        fail(QStringLiteral("interrupted"));
        return Interrupted;
    }
    if (m_failed > 0)
        return PartialRestore;
    return m_readErrors.isEmpty() ? Success : ReadErrors;
}
