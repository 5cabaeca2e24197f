/*
 * Runs one restore of selected scan records into a new recovery folder, on a thread of the job's
 * own. RestoreJob lives on the caller's thread: it posts work to a context object moved onto that
 * thread, so the runner's calls run there one after another in posting order, and it sends results
 * back through queued calls that are dropped once the job has finished. RestoreJobRunner reads and
 * links the records and checks the target (resolve), then restores quick files through
 * TSKRecoveryWorker and carved ones through RecoveryWorker and writes report.csv and report.dfxml
 * (run). One process-wide flag lets one job at a time hold the restore slot.
 */
#include "recovery/RestoreJob.h"

#include "core/ScanRecords.h"
#include "database/DatabaseManager.h"
#include "drives/DevicePathUtils.h"
#include "platform/RawDevice.h"
#include "recovery/DestinationCheck.h"
#include "recovery/FindingLinks.h"
#include "recovery/RecoveryWorker.h"
#include "recovery/RestoreLayout.h"
#include "recovery/RestoreRecord.h"
#include "recovery/TSKRecoveryWorker.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

#include <atomic>

namespace {

// The one restore a process runs at a time.
std::atomic<bool> g_slotTaken{false};

// kStoppedReason is every item's reason until its file is tried, so a file the loops never reach
// reads as stopped; kStoppedInFile replaces it for a file cut short while being restored, whose
// outcome stays NotAttempted.
const char kStoppedReason[] = "Stopped before the file was restored";
const char kStoppedInFile[] = "Stopped before the file was complete";
const char kCancelledReason[] = "The restore was cancelled";

// Progress goes to a window at most this often (and always for the last file).
constexpr qint64 kProgressIntervalMs = 50;
// 4 MiB: a file this big is announced even inside the progress interval.
constexpr qint64 kBigFile = 4 * 1024 * 1024;

// The scan joins a folder and a name with a separator of its own, doubling
// one the folder's path already ends in.
QString shownPath(const QString &fullPath)
{
    // Runs of slashes collapse into one and a leading slash is added: "docs//a.txt" becomes
    // "/docs/a.txt".
    static const QRegularExpression repeated(QStringLiteral("/{2,}"));
    QString path = fullPath;
    path.replace(repeated, QStringLiteral("/"));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return path;
}

const char kTooLargeReason[] = "Larger than the target's file system can hold (%1 bytes at most on %2)";
const char kNoRoomReason[] = "Left out: it does not fit into the free space of the target";

// The folder whose file system receives the restore: the chosen one, or its
// nearest existing parent while it is still to be made.
QString existingFolder(const QString &path)
{
    // Climbs until a path exists or the top is reached, where absolutePath() gives the path
    // itself: /mnt/usb/new/sub with only /mnt/usb present gives /mnt/usb.
    QString p = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(p)) {
        const QString up = QFileInfo(p).absolutePath();
        if (up == p)
            break;
        p = up;
    }
    return p;
}

QString outcomeText(RestoreOutcome outcome)
{
    // NotAttempted, and any value not listed, fall through to the text after the switch.
    switch (outcome) {
    case RestoreOutcome::Restored: return QStringLiteral("restored");
    case RestoreOutcome::Partial: return QStringLiteral("partial");
    case RestoreOutcome::Failed: return QStringLiteral("failed");
    case RestoreOutcome::Skipped: return QStringLiteral("skipped");
    case RestoreOutcome::NotAttempted: break;
    }
    return QStringLiteral("not attempted");
}

QString foundByText(DeletedFileMetadata::FoundBy how)
{
    switch (how) {
    case DeletedFileMetadata::FoundBy::DeletedName: return QStringLiteral("quick scan: deleted name");
    case DeletedFileMetadata::FoundBy::Orphan: return QStringLiteral("quick scan: orphan metadata entry");
    case DeletedFileMetadata::FoundBy::FreedIndexSlot: return QStringLiteral("quick scan: freed folder index slot");
    case DeletedFileMetadata::FoundBy::Journal: return QStringLiteral("quick scan: file system journal");
    }
    return QStringLiteral("quick scan");
}

// Where a quick record's bytes lie on the scanned drive: its runs, cut at
// its size. Files read through libtsk's own read (compressed, sparse,
// resident) have no runs that are their bytes.
QList<RestoreRecord::ByteRun> quickRuns(const DeletedFileMetadata &file)
{
    // No runs for a file read through its metadata entry or without a cluster size. With 4096-byte
    // clusters, size 10000 and two runs of 2 clusters: 8192 bytes at file offset 0, then 1808 at
    // 8192, and any later run is dropped. A size of 0 keeps every run whole.
    QList<RestoreRecord::ByteRun> runs;
    if (file.readThroughMetadata || file.blockSize == 0)
        return runs;
    qint64 offset = 0;
    const qint64 size = qint64(file.fileSize);
    for (const FileRun &run : file.runlist) {
        if (size > 0 && offset >= size)
            break;
        RestoreRecord::ByteRun r;
        r.fileOffset = offset;
        r.sourceOffset = file.partitionOffset + qint64(run.startCluster) * file.blockSize;
        r.length = qint64(run.lengthClusters) * file.blockSize;
        if (size > 0)
            r.length = qMin(r.length, size - offset);
        offset += r.length;
        runs << r;
    }
    return runs;
}

void registerTypes()
{
    // A function-local static, so the types are registered once per process however many jobs are
    // made.
    static const bool once = [] {
        registerScanRecordTypes();
        qRegisterMetaType<RestoreSelection>("RestoreSelection");
        qRegisterMetaType<RestoreItem>("RestoreItem");
        qRegisterMetaType<RestoreReport>("RestoreReport");
        qRegisterMetaType<RestoreSummary>("RestoreSummary");
        return true;
    }();
    Q_UNUSED(once);
}

} // namespace

bool RestoreSelection::isEmpty() const
{
    return quickIds.isEmpty() && deepIds.isEmpty() && quickTypes.isEmpty() && deepTypes.isEmpty();
}

int RestoreReport::count(RestoreOutcome outcome) const
{
    int n = 0;
    for (const RestoreItem &item : items)
        n += item.outcome == outcome ? 1 : 0;
    return n;
}

bool RestoreReport::allRestored() const
{
    // An error or a stop rules it out; otherwise each item must be Restored, save a Skipped one of
    // 0 bytes. Partial, Failed, NotAttempted and a file left out for size or room all count
    // against it; an empty list counts as all restored.
    if (!error.isEmpty() || stopped)
        return false;
    for (const RestoreItem &item : items) {
        // An empty file has nothing to restore; one left out for the
        // target's sake was not restored.
        const bool empty = item.outcome == RestoreOutcome::Skipped && item.bytes == 0;
        if (item.outcome != RestoreOutcome::Restored && !empty)
            return false;
    }
    return true;
}

// The job's work, done on the job's thread: everything here but stop() runs
// there, one call after the other.
class RestoreJobRunner {
public:
    RestoreJobRunner(const RestoreJob::Options &options, const RestoreSelection &selection)
        : m_options(options), m_selection(selection)
    {
    }

    // Reads the selected records; false when the database cannot be read.
    bool resolve(RestoreSummary *summary);
    RestoreReport run(const std::function<void(int, int, const QString &)> &progress);
    // Every file NotAttempted with `reason`; `error` as the job's error.
    RestoreReport notAttempted(const QString &reason, const QString &error);

    void stop()
    {
        // The flag is set first, so a worker registered after this call still meets it when the
        // runner checks; the mutex keeps a worker pointer from being cleared while that worker is
        // told, and each worker is unregistered before it is destroyed.
        m_stop.store(true);
        QMutexLocker lock(&m_workerMutex);
        if (m_quickWorker)
            m_quickWorker->stopRecovery();
        if (m_deepWorker)
            m_deepWorker->stop();
    }
    bool stopRequested() const { return m_stop.load(); }
    // Reaches the runner only through RestoreJob::post(), so it runs on the job's thread before
    // any run() posted later.
    void setChoices(bool keepFolderStructure, bool contentNames, bool onlyWhatFits)
    {
        m_options.keepFolderStructure = keepFolderStructure;
        m_options.contentNames = contentNames;
        m_options.onlyWhatFits = onlyWhatFits;
    }
    bool isResolved() const { return m_resolved; }

private:
    struct Planned {
        RestoreItem item;
        // `record` indexes m_quick for a quick item and m_deep for a carved one; m_plan and
        // report.items share indexes throughout.
        qsizetype record = -1; // into m_quick or m_deep
    };
    void restoreQuick(RestoreReport &report, const RestoreLayout::Folders &folders, const std::function<void(const RestoreItem &)> &tick);
    void restoreDeep(RestoreReport &report, const RestoreLayout::Folders &folders, const std::function<void(const RestoreItem &)> &tick);
    QString relative(const RestoreLayout::Folders &folders, const QString &path) const
    {
        return path.isEmpty() ? QString() : QDir(folders.recoveryFolder).relativeFilePath(path);
    }

    RestoreJob::Options m_options;
    const RestoreSelection m_selection;
    std::atomic<bool> m_stop{false};
    bool m_resolved = false;
    QString m_resolveError;

    // Fills the destination fields of `summary`; `written` gets the plan
    // indexes of the files that would be written, in the order the check's
    // indexes count them.
    DestinationCheck::Plan checkDestination(RestoreSummary *summary, QList<int> *written) const;
    // Conditions and content times from the scan database's later checks.
    void readConditions(DatabaseManager &db);
    void writeRecords(RestoreReport &report, const RestoreLayout::Folders &folders, const QDateTime &started) const;

    QList<DeletedFileMetadata> m_quick;
    QList<ScannedFile> m_deep;
    QList<Planned> m_plan; // quick files first, then carved ones
    QHash<qint64, QString> m_quickCondition, m_deepCondition;
    QHash<qint64, QDateTime> m_deepContentTime;

    QMutex m_workerMutex;
    TSKRecoveryWorker *m_quickWorker = nullptr;
    RecoveryWorker *m_deepWorker = nullptr;
};

bool RestoreJobRunner::resolve(RestoreSummary *summary)
{
    // Runs once; later calls give the same outcome without reading again and leave `summary`
    // untouched.
    if (m_resolved)
        return m_resolveError.isEmpty();
    m_resolved = true;
    DatabaseManager db;
    if (!db.attachDatabase(m_options.databasePath)) {
        m_resolveError = QStringLiteral("Cannot read the scan database %1").arg(m_options.databasePath);
        return false;
    }
    m_quick = db.getDeletedFilesForSelection(m_selection.quickIds, m_selection.quickTypes);
    QList<ScannedFile> deep = db.getScannedFilesForSelection(m_selection.deepIds, m_selection.deepTypes);

    // A carved file that is a quick record is written once, as that record,
    // whether or not the record itself was checked.
    QSet<quint64> sizes;
    // Only carved files with a found end and a size take part in linking, so only quick records of
    // those sizes are fetched.
    for (const ScannedFile &f : std::as_const(deep)) {
        if (f.endFound && f.size > 0)
            sizes.insert(f.size);
    }
    const QList<DeletedFileMetadata> candidates = sizes.isEmpty() ? QList<DeletedFileMetadata>() : db.getDeletedFilesOfSizes(sizes);
    FindingLinks::link(deep, candidates, m_options.deepBase);

    QHash<qint64, qsizetype> quickById;
    for (qsizetype i = 0; i < m_quick.size(); ++i)
        quickById.insert(m_quick.at(i).id, i);
    QHash<qint64, qint64> deepOfQuick;
    // A carved file linked to a quick record leaves the carved list, and the record is added from
    // the candidates when the selection did not hold it, so those bytes are written once, as a
    // quick file. When two carved files link to one record the later id is kept, and linkedCarved
    // counts the record once.
    for (const ScannedFile &f : std::as_const(deep)) {
        if (f.linkedQuickId < 0) {
            m_deep << f;
            continue;
        }
        deepOfQuick.insert(f.linkedQuickId, f.id);
        if (!quickById.contains(f.linkedQuickId)) {
            for (const DeletedFileMetadata &q : candidates) {
                if (q.id == f.linkedQuickId) {
                    quickById.insert(q.id, m_quick.size());
                    m_quick << q;
                    break;
                }
            }
        }
    }

    *summary = RestoreSummary();
    summary->linkedCarved = int(deepOfQuick.size());
    // Quick items first, then carved ones; this is also the order of report.items and of
    // restoring.
    for (qsizetype i = 0; i < m_quick.size(); ++i) {
        const DeletedFileMetadata &f = m_quick.at(i);
        Planned p;
        p.record = i;
        p.item.fromQuick = true;
        p.item.id = f.id;
        p.item.name = f.fileName;
        p.item.location = shownPath(f.fullPath);
        p.item.bytes = qint64(f.fileSize);
        p.item.verified = f.verified == 1;
        p.item.linkedDeepId = deepOfQuick.value(f.id, -1);
        m_plan << p;
    }
    for (qsizetype i = 0; i < m_deep.size(); ++i) {
        const ScannedFile &f = m_deep.at(i);
        Planned p;
        p.record = i;
        p.item.fromQuick = false;
        p.item.id = f.id;
        p.item.name = f.extension.isEmpty() ? f.description : f.description + QLatin1Char('.') + f.extension;
        p.item.location = QStringLiteral("sector %1").arg(f.sectorNumber);
        p.item.bytes = qint64(f.size);
        p.item.verified = f.verified == 1;
        m_plan << p;
    }
    // A zero-byte quick file is listed but neither counted nor written; a carved file counts
    // whatever its size.
    for (const Planned &p : std::as_const(m_plan)) {
        if (p.item.fromQuick && p.item.bytes == 0)
            continue; // listed, never written
        ++summary->files;
        summary->bytes += p.item.bytes;
    }
    readConditions(db);
    QList<int> written;
    // Only the filled summary is wanted here; run() checks again.
    checkDestination(summary, &written);
    return true;
}

DestinationCheck::Plan RestoreJobRunner::checkDestination(RestoreSummary *summary, QList<int> *written) const
{
    // `sizes` holds only the files that would be written, so an index k from the check maps back
    // to the plan through written->at(k). The target is the nearest existing folder of the chosen
    // one, whose file system will hold the restore.
    QList<qint64> sizes;
    written->clear();
    for (qsizetype i = 0; i < m_plan.size(); ++i) {
        const RestoreItem &item = m_plan.at(i).item;
        if (item.fromQuick && item.bytes == 0)
            continue;
        written->append(int(i));
        sizes << item.bytes;
    }
    const DestinationCheck::Target target = DestinationCheck::targetOf(existingFolder(m_options.chosenFolder));
    const DestinationCheck::Plan plan = DestinationCheck::plan(target, sizes);
    summary->fileSystemType = target.fileSystemType;
    summary->availableBytes = target.availableBytes;
    summary->maxFileSize = target.maxFileSize;
    summary->tooLarge.clear();
    summary->tooLargeBytes = 0;
    for (int k : plan.tooLarge) {
        summary->tooLarge << m_plan.at(written->at(k)).item.name;
        summary->tooLargeBytes += sizes.at(k);
    }
    summary->fits = plan.fits;
    summary->fittingFiles = int(plan.fitting.size());
    summary->fittingBytes = plan.fittingBytes;
    return plan;
}

void RestoreJobRunner::readConditions(DatabaseManager &db)
{
    QSqlDatabase connection = db.currentConnection();
    auto idList = [](auto begin, auto end) {
        QStringList ids;
        for (auto it = begin; it != end; ++it)
            ids << QString::number(it->id);
        return ids;
    };
    // Ids go in 500 at a time; a query that fails ends the reading of that table, leaving the
    // conditions of the files after it empty.
    constexpr qsizetype kSlice = 500;
    for (qsizetype from = 0; from < m_quick.size(); from += kSlice) {
        const auto begin = m_quick.cbegin() + from;
        const auto end = m_quick.cbegin() + qMin(from + kSlice, m_quick.size());
        QSqlQuery q(connection);
        // Ids are numbers this job read; nothing from outside goes in.
        if (!q.exec(QStringLiteral("SELECT id, overwrittenPercent, verified FROM deleted_files WHERE id IN (%1)").arg(idList(begin, end).join(QLatin1Char(',')))))
            break;
        while (q.next()) {
            QString condition;
            // overwrittenPercent 25 with verified 1 gives "Overwritten 25 %, Verified"; 0 gives
            // "Good"; no percent with verified 1 gives "Verified"; neither gives an empty
            // condition.
            if (!q.value(1).isNull())
                condition = q.value(1).toInt() == 0 ? QStringLiteral("Good") : QStringLiteral("Overwritten %1 %").arg(q.value(1).toInt());
            if (!q.value(2).isNull() && q.value(2).toInt() == 1)
                condition = condition.isEmpty() ? QStringLiteral("Verified") : condition + QStringLiteral(", Verified");
            m_quickCondition.insert(q.value(0).toLongLong(), condition);
        }
    }
    for (qsizetype from = 0; from < m_deep.size(); from += kSlice) {
        const auto begin = m_deep.cbegin() + from;
        const auto end = m_deep.cbegin() + qMin(from + kSlice, m_deep.size());
        QSqlQuery q(connection);
        if (!q.exec(QStringLiteral("SELECT id, verified, contentTime FROM scanned_files WHERE id IN (%1)").arg(idList(begin, end).join(QLatin1Char(',')))))
            break;
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            if (!q.value(1).isNull() && q.value(1).toInt() == 1)
                m_deepCondition.insert(id, QStringLiteral("Verified"));
            // contentTime is ISO text; one that does not parse leaves no entry, so value() later
            // gives an invalid time.
            const QDateTime time = QDateTime::fromString(q.value(2).toString(), Qt::ISODate);
            if (time.isValid())
                m_deepContentTime.insert(id, time);
        }
    }
}

void RestoreJobRunner::writeRecords(RestoreReport &report, const RestoreLayout::Folders &folders, const QDateTime &started) const
{
    QList<RestoreRecord::Entry> entries;
    // Items and plan entries are matched by index.
    for (qsizetype i = 0; i < report.items.size() && i < m_plan.size(); ++i) {
        const RestoreItem &item = report.items.at(i);
        const Planned &p = m_plan.at(i);
        RestoreRecord::Entry e;
        e.restoredPath = item.outputPath;
        e.originalPath = item.location;
        e.size = item.bytes;
        e.sha256 = item.sha256;
        e.outcome = outcomeText(item.outcome);
        e.reason = item.reason;
        // A quick file keeps the times its file system recorded and its runs on the drive; a
        // carved file gets the time its restored copy was given, and one run from its first byte
        // over the bytes written, but only when it was written.
        if (item.fromQuick) {
            const DeletedFileMetadata &f = m_quick.at(p.record);
            e.modified = f.modified;
            e.accessed = f.accessed;
            e.created = f.created;
            e.foundBy = foundByText(f.foundBy);
            e.condition = m_quickCondition.value(f.id);
            e.runs = quickRuns(f);
        } else {
            const ScannedFile &f = m_deep.at(p.record);
            e.modified = item.modified;
            e.foundBy = QStringLiteral("deep scan");
            e.condition = f.damaged ? QStringLiteral("Damaged") : !f.endFound ? QStringLiteral("Partial") : QStringLiteral("Complete");
            const QString verified = m_deepCondition.value(f.id);
            if (!verified.isEmpty())
                e.condition += QStringLiteral(", ") + verified;
            if (!item.outputPath.isEmpty()) {
                RestoreRecord::ByteRun run;
                run.sourceOffset = carvedStartByte(f);
                run.length = item.bytes;
                e.runs << run;
            }
        }
        entries << e;
    }
    RestoreRecord::Source source;
    source.path = m_options.drivePath;
    source.program = QStringLiteral("dataRecovery " DR_VERSION);
    source.started = started;
    // Each report is made as a new file in the recovery folder; a failure is logged and leaves
    // that path empty in the report.
    auto put = [&folders](const QString &name, const QByteArray &bytes) {
        platform::OutputError error;
        platform::NewFile file;
        if (!folders.recovery || !folders.recovery->createFile(name, &file, &error) || !file.write(bytes.constData(), bytes.size(), &error)
            || !file.finish(&error)) {
            qWarning() << "[RestoreJob] Cannot write" << name << "into" << folders.recoveryFolder << error.text;
            return QString();
        }
        return QDir(folders.recoveryFolder).absoluteFilePath(name);
    };
    report.csvPath = put(QStringLiteral("report.csv"), RestoreRecord::csv(entries));
    report.dfxmlPath = put(QStringLiteral("report.dfxml"), RestoreRecord::dfxml(source, entries));
}

RestoreReport RestoreJobRunner::notAttempted(const QString &reason, const QString &error)
{
    RestoreReport report;
    // With no error given the resolve error is used, which is empty when reading succeeded.
    report.error = error.isEmpty() ? m_resolveError : error;
    report.stopped = m_stop.load();
    for (const Planned &p : std::as_const(m_plan)) {
        RestoreItem item = p.item;
        item.outcome = RestoreOutcome::NotAttempted;
        item.reason = reason;
        report.items << item;
    }
    return report;
}

RestoreReport RestoreJobRunner::run(const std::function<void(int, int, const QString &)> &progress)
{
    if (!m_resolveError.isEmpty())
        return notAttempted(m_resolveError, m_resolveError);
    if (m_stop.load())
        return notAttempted(QString::fromLatin1(kStoppedReason), {});

    // Every item starts NotAttempted with the stopped reason, standing for any file the loops
    // never reach; stopped is cleared here and set for real at the end.
    RestoreReport report = notAttempted(QString::fromLatin1(kStoppedReason), {});
    report.stopped = false;
    int toWrite = 0;
    // Zero-byte quick files are skipped; when nothing else is left, no folder is made at all.
    for (RestoreItem &item : report.items) {
        if (item.fromQuick && item.bytes == 0) {
            item.outcome = RestoreOutcome::Skipped;
            item.reason = QStringLiteral("The file system records a size of 0 bytes for it: nothing to restore");
        } else {
            ++toWrite;
        }
    }
    if (toWrite == 0)
        return report; // no empty result folder

    // A target on the scanned drive refuses the whole job before anything is written.
    const QString conflict = RestoreLayout::sameDriveConflict(m_options.drivePath, m_options.chosenFolder);
    if (!conflict.isEmpty()) {
        const QString error = RestoreLayout::sameDriveMessage(conflict);
        return notAttempted(error, error);
    }

    // The target is checked again now: its free space may have changed
    // since the confirmation showed it.
    RestoreSummary destination;
    QList<int> written;
    // Checked again because free space may have changed since the confirmation; too-large files
    // are skipped whatever follows and keep that reason even when the rest is refused.
    const DestinationCheck::Plan room = checkDestination(&destination, &written);
    for (int k : room.tooLarge) {
        RestoreItem &item = report.items[written.at(k)];
        item.outcome = RestoreOutcome::Skipped;
        item.reason = QString::fromLatin1(kTooLargeReason).arg(QString::number(destination.maxFileSize), destination.fileSystemType);
        --toWrite;
    }
    // Without onlyWhatFits the job is refused; with it, each file neither too large nor among
    // those the check found room for is skipped.
    if (!room.fits) {
        if (!m_options.onlyWhatFits) {
            const QString error = QStringLiteral("Not enough free space in %1: the selection needs %2 bytes, %3 bytes are free.")
                                      .arg(m_options.chosenFolder, QString::number(room.totalBytes), QString::number(destination.availableBytes));
            RestoreReport refused = notAttempted(error, error);
            for (int k : room.tooLarge)
                refused.items[written.at(k)] = report.items.at(written.at(k));
            return refused;
        }
        for (int k = 0; k < written.size(); ++k) {
            if (room.tooLarge.contains(k) || room.fitting.contains(k))
                continue;
            RestoreItem &item = report.items[written.at(k)];
            item.outcome = RestoreOutcome::Skipped;
            item.reason = QString::fromLatin1(kNoRoomReason);
            --toWrite;
        }
    }
    if (toWrite == 0)
        return report;

    const QDateTime now = QDateTime::currentDateTime();
    // `now` goes to the folder layout, the README and the records' start time.
    RestoreLayout::Folders folders = RestoreLayout::foldersFor(m_options.chosenFolder, now);
    if (!RestoreLayout::createFolders(folders)) {
        const QString error = QStringLiteral("Failed to create recovery folder structure.");
        return notAttempted(error, error);
    }
    report.recoveryFolder = folders.recoveryFolder;
    // A README that cannot be written is only logged; the restore goes on.
    if (!RestoreLayout::writeReadme(folders, now))
        qWarning() << "[RestoreJob] Cannot write README.txt into" << folders.recoveryFolder;

    const int total = int(report.items.size());
    // Skipped files count as done from the start, so progress begins past them.
    int done = 0;
    for (const RestoreItem &item : std::as_const(report.items))
        done += item.outcome == RestoreOutcome::Skipped ? 1 : 0;
    // Told before each file, at a pace a window can follow; a big file is
    // always announced, since the user watches its name for a while.
    QElapsedTimer sinceProgress;
    // Reports the files done before `next`, then counts it. The first call always reports; after
    // that, small files within 50 ms of the last report are passed over, while a 4 MiB file is
    // always announced.
    auto tick = [&](const RestoreItem &next) {
        if (!sinceProgress.isValid() || sinceProgress.elapsed() >= kProgressIntervalMs || next.bytes >= kBigFile) {
            progress(done, total, next.name);
            sinceProgress.start();
        }
        ++done;
    };
    // Quick then carved, matching plan order; the records are written even after a stop, the
    // closing full progress only without one.
    restoreQuick(report, folders, tick);
    restoreDeep(report, folders, tick);
    report.stopped = m_stop.load();
    writeRecords(report, folders, now);
    if (!report.stopped)
        progress(total, total, QString());
    return report;
}

void RestoreJobRunner::restoreQuick(RestoreReport &report, const RestoreLayout::Folders &folders, const std::function<void(const RestoreItem &)> &tick)
{
    // The worker lives for this call only; it is registered so stop() can reach it, then checked
    // against a stop that came before registering.
    TSKRecoveryWorker worker;
    worker.setParameters({}, folders.quick, m_options.drivePath);
    worker.setKeepFolders(m_options.keepFolderStructure);
    {
        QMutexLocker lock(&m_workerMutex);
        m_quickWorker = &worker;
    }
    if (m_stop.load())
        worker.stopRecovery();
    bool diskOpen = false;
    QString diskError;
    for (qsizetype i = 0; i < m_plan.size(); ++i) {
        const Planned &p = m_plan.at(i);
        RestoreItem &item = report.items[i];
        if (!p.item.fromQuick || item.outcome == RestoreOutcome::Skipped)
            continue;
        if (m_stop.load())
            break;
        tick(item);
        // The disk is opened when the first file needs it; when it cannot
        // be, every quick file fails with the reason and the job says so.
        if (!diskOpen && diskError.isEmpty()) {
            const QString path = m_options.drivePath;
            QString why;
            // When neither a physical drive nor an existing device path matches, the drive is
            // reported as absent; otherwise the worker's own open error is used. Only the first
            // error goes into report.error.
            if (!DevicePathUtils::getPhysicalDriveAndOffset(path).ok && !QFileInfo::exists(DevicePathUtils::toDevicePath(path)))
                diskError = QStringLiteral("Unable to open disk %1: no such drive or image").arg(path);
            else if (!worker.openDisk(&why))
                diskError = QStringLiteral("Unable to open disk %1").arg(why);
            if (!diskError.isEmpty() && report.error.isEmpty())
                report.error = diskError;
            diskOpen = diskError.isEmpty();
        }
        if (!diskOpen) {
            item.outcome = RestoreOutcome::Failed;
            item.reason = diskError;
            continue;
        }
        // A failure during a stop leaves the item NotAttempted with the in-file reason rather than
        // Failed.
        const RecoveryResult result = worker.recoverOne(m_quick.at(p.record));
        if (result.success) {
            item.outcome = RestoreOutcome::Restored;
            item.reason.clear();
            item.outputPath = relative(folders, result.outputPath);
            item.sha256 = result.sha256;
            item.modified = m_quick.at(p.record).modified;
        } else if (m_stop.load()) {
            item.reason = QString::fromLatin1(kStoppedInFile);
        } else {
            item.outcome = RestoreOutcome::Failed;
            item.reason = result.errorMessage;
        }
    }
    // Folder times are stamped after the last file, stopped or not, and the worker is unregistered
    // before it is destroyed.
    worker.stampFolderTimes();
    QMutexLocker lock(&m_workerMutex);
    m_quickWorker = nullptr;
}

void RestoreJobRunner::restoreDeep(RestoreReport &report, const RestoreLayout::Folders &folders, const std::function<void(const RestoreItem &)> &tick)
{
    RecoveryWorker worker;
    worker.setDrivePath(m_options.drivePath);
    worker.setDeepScanSaveLocation(folders.deep);
    worker.setContentNames(m_options.contentNames);
    {
        QMutexLocker lock(&m_workerMutex);
        m_deepWorker = &worker;
    }
    if (m_stop.load())
        worker.stop();
    // The carved files to restore, in plan order.
    QList<qsizetype> todo;
    for (qsizetype i = 0; i < m_plan.size(); ++i) {
        if (!m_plan.at(i).item.fromQuick && report.items.at(i).outcome != RestoreOutcome::Skipped)
            todo << i;
    }
    // Nothing to do, or stopped already: folder times are still stamped and the worker
    // unregistered.
    if (todo.isEmpty() || m_stop.load()) {
        worker.stampFolderTimes();
        QMutexLocker lock(&m_workerMutex);
        m_deepWorker = nullptr;
        return;
    }
    const QString path = DevicePathUtils::toDevicePath(m_options.drivePath);
    QString why = QStringLiteral("no such drive or image");
    // A path that does not exist is not opened, and `why` keeps its "no such drive or image" text.
    const std::unique_ptr<RawDevice> device = path.isEmpty() || !QFileInfo::exists(path) ? nullptr : RawDevice::open(path, &why);
    if (!device) {
        const QString deviceError =
            QStringLiteral("Cannot open device %1: %2").arg(path.isEmpty() ? m_options.drivePath : path, why);
        if (report.error.isEmpty())
            report.error = deviceError;
        // Each file is announced and failed with the device's reason until a stop, which leaves
        // the rest NotAttempted as stopped.
        for (const qsizetype i : std::as_const(todo)) {
            if (m_stop.load())
                break;
            RestoreItem &item = report.items[i];
            tick(item);
            item.outcome = RestoreOutcome::Failed;
            item.reason = deviceError;
        }
    } else {
        QList<ScannedFile> files;
        QList<QDateTime> knownTimes;
        for (const qsizetype i : std::as_const(todo)) {
            const ScannedFile &file = m_deep.at(m_plan.at(i).record);
            files << file;
            knownTimes << m_deepContentTime.value(file.id);
        }
        // Several files at once where the source is not a rotating disk;
        // the items are filled in plan order all the same.
        worker.restoreAll(
            *device, files, knownTimes, RecoveryWorker::restoreThreads(path, files),
            [&](qsizetype at) { tick(report.items[todo.at(at)]); },
            [&](qsizetype at, const RecoveryWorker::Written &result, const QString &written) {
                RestoreItem &item = report.items[todo.at(at)];
                const QString &reason = result.error;
                if (reason.isEmpty()) {
                    item.outcome = result.partial ? RestoreOutcome::Partial : RestoreOutcome::Restored;
                    item.reason = result.partial ? QStringLiteral("The file's end was not found; restored as far as its structure goes")
                                                 : QString();
                    item.outputPath = relative(folders, written);
                    item.sha256 = result.sha256;
                    item.modified = result.modified;
                } else if (m_stop.load()) {
                    item.reason = QString::fromLatin1(kStoppedInFile);
                } else {
                    item.outcome = RestoreOutcome::Failed;
                    item.reason = reason;
                }
            });
    }
    worker.stampFolderTimes();
    QMutexLocker lock(&m_workerMutex);
    m_deepWorker = nullptr;
}

RestoreJob::RestoreJob(const Options &options, const RestoreSelection &selection, QObject *parent)
    : QObject(parent), m_runner(std::make_unique<RestoreJobRunner>(options, selection)), m_thread(std::make_unique<QThread>()),
      m_context(std::make_unique<QObject>())
{
    // The context object lives on the job's thread, so what post() queues to it runs there in
    // order; the thread starts at once and waits for work.
    registerTypes();
    m_thread->setObjectName(QStringLiteral("RestoreJob"));
    m_context->moveToThread(m_thread.get());
    m_thread->start();
}

RestoreJob::~RestoreJob()
{
    // The runner is stopped first so work under way ends and wait() can return; a slot not
    // released by a delivered report is released here.
    m_runner->stop();
    m_thread->quit();
    m_thread->wait();
    m_context.reset();
    if (m_holdsSlot)
        g_slotTaken.store(false);
}

bool RestoreJob::claimSlot()
{
    // Decided once: a job holding the slot keeps it, a refused one stays refused. The flag is
    // taken only when no other job holds it.
    if (m_holdsSlot || m_refused)
        return m_holdsSlot;
    bool expected = false;
    m_holdsSlot = g_slotTaken.compare_exchange_strong(expected, true);
    m_refused = !m_holdsSlot;
    return m_holdsSlot;
}

void RestoreJob::post(std::function<void()> work)
{
    // Queued to the context object, so the work runs on the job's thread after everything posted
    // before it.
    QMetaObject::invokeMethod(m_context.get(), std::move(work), Qt::QueuedConnection);
}

void RestoreJob::deliver(const RestoreReport &report)
{
    // Back on the job's own thread; only the first report counts, and the slot is released before
    // finished() so a job started in reaction to it can claim the slot.
    QMetaObject::invokeMethod(
        this,
        [this, report] {
            if (m_finished)
                return;
            m_finished = true;
            if (m_holdsSlot) {
                g_slotTaken.store(false);
                m_holdsSlot = false;
            }
            emit finished(report);
        },
        Qt::QueuedConnection);
}

void RestoreJob::resolve()
{
    // Asked at most once. The slot is claimed on the caller's thread; a refused job still reads
    // the records so its report lists each file as not attempted.
    if (m_resolveRequested || m_finished)
        return;
    m_resolveRequested = true;
    const bool refused = !claimSlot();
    RestoreJobRunner *runner = m_runner.get();
    post([this, runner, refused] {
        RestoreSummary summary;
        const bool ok = runner->resolve(&summary);
        if (refused) {
            deliver(runner->notAttempted(QStringLiteral("Another restore is running"), QStringLiteral("Another restore is running; wait until it has finished.")));
            return;
        }
        if (!ok) {
            deliver(runner->notAttempted({}, {}));
            return;
        }
        // resolved() is dropped when a report was delivered meanwhile.
        QMetaObject::invokeMethod(this, [this, summary] { if (!m_finished) emit resolved(summary); }, Qt::QueuedConnection);
    });
}

void RestoreJob::setChoices(bool keepFolderStructure, bool contentNames, bool onlyWhatFits)
{
    // Ignored once started; posted, so it reaches the runner before the run that start() posts
    // later.
    if (m_started || m_finished)
        return;
    RestoreJobRunner *runner = m_runner.get();
    post([runner, keepFolderStructure, contentNames, onlyWhatFits] { runner->setChoices(keepFolderStructure, contentNames, onlyWhatFits); });
}

void RestoreJob::start()
{
    if (m_started || m_finished)
        return;
    // resolve() posts its work ahead of run(); after a refusal its delivery is the job's report.
    resolve();
    m_started = true;
    if (m_refused)
        return; // resolve() reports the refusal
    RestoreJobRunner *runner = m_runner.get();
    post([this, runner] {
        // Progress comes from the job's thread and is queued to this one; none is emitted after
        // finished().
        deliver(runner->run([this](int done, int total, const QString &name) {
            QMetaObject::invokeMethod(this, [this, done, total, name] { if (!m_finished) emit progress(done, total, name); },
                                      Qt::QueuedConnection);
        }));
    });
}

void RestoreJob::cancel()
{
    // Once started, cancelling is stopping. Before that the runner is stopped, the records are
    // still read so the report lists them, and each file is reported NotAttempted as cancelled.
    if (m_started || m_finished) {
        stop();
        return;
    }
    m_started = true;
    m_runner->stop();
    resolve();
    if (m_refused)
        return;
    RestoreJobRunner *runner = m_runner.get();
    post([this, runner] { deliver(runner->notAttempted(QString::fromLatin1(kCancelledReason), {})); });
}

void RestoreJob::stop()
{
    // Before start(), stopping is cancelling, so a report is still delivered.
    m_runner->stop();
    if (!m_started && !m_finished)
        cancel();
}

bool RestoreJob::isRunning() const
{
    // Only the job holding the slot counts as running, and only until its report is delivered.
    return m_holdsSlot && !m_finished;
}

bool RestoreJob::isAnyRunning()
{
    return g_slotTaken.load();
}
