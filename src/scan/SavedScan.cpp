/*
 * Saves a scan's database as one SQLite file that also carries a saved_scan key/value table naming
 * its source, and opens such a file again to read or resume it. save() backs the live database up
 * into a partial file beside the target, writes the info rows into it in one transaction and
 * renames it into place. open() works on a private copy: it checks the copy's integrity, format
 * version and tables, then reads the info and each stage's progress through a DatabaseManager
 * attached to the copy. SourceIdentity ties a scan to its medium by size, model, serial and hashes
 * of both ends, and findSource() uses it to find the medium again, under a new device name if need
 * be. recordProgress() and prepareResume() store and restore where the deep stage stopped, with
 * its reach kept as text.
 */
#include "scan/SavedScan.h"

#include "core/Sha256.h"
#include "platform/BlockDevices.h"
#include "platform/RawDevice.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <memory>
#include <sqlite3.h>

namespace {

// Bytes hashed at each end of a source to recognise it: 1 MiB, or the whole source when it is
// smaller.
constexpr qint64 kIdentityBytes = 1024 * 1024;

using Sqlite = std::unique_ptr<sqlite3, int (*)(sqlite3 *)>;

// SQLite can hand back a handle even when opening fails; `handle` holds it so it is closed on
// return, after its message has been read into `error`. A null result means failure.
Sqlite openSqlite(const QString &path, int flags, QString *error)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    Sqlite handle(db, &sqlite3_close);
    if (rc != SQLITE_OK) {
        if (error)
            *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        return Sqlite(nullptr, &sqlite3_close);
    }
    return handle;
}

// Runs statements that return no rows; on failure puts SQLite's message, or the connection's last
// error when there is none, in `error` and frees it.
bool exec(sqlite3 *db, const char *sql, QString *error)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

// The keys of the saved_scan table; the values are text.
QMap<QString, QString> infoValues(const SavedScanInfo &info)
{
    return {
        {QStringLiteral("formatVersion"), QString::number(SavedScan::kFormatVersion)},
        {QStringLiteral("savedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {QStringLiteral("sourcePath"), info.source.path},
        {QStringLiteral("sourceSize"), QString::number(info.source.size)},
        {QStringLiteral("sourceModel"), info.source.model},
        {QStringLiteral("sourceSerial"), info.source.serial},
        {QStringLiteral("sourceHeadSha256"), info.source.headSha256},
        {QStringLiteral("sourceTailSha256"), info.source.tailSha256},
        {QStringLiteral("mode"), info.mode},
        {QStringLiteral("driveType"), info.driveType},
        {QStringLiteral("deepBase"), QString::number(info.deepBase)},
    };
}

// Lower-case hex SHA-256 of `length` bytes at `offset`; empty when the read returns fewer bytes,
// which the caller takes as failure.
QString hashOf(const RawDevice &device, qint64 offset, qint64 length, QString *error)
{
    QByteArray bytes(length, Qt::Uninitialized);
    if (device.readAt(offset, bytes.data(), length, error) != length)
        return {};
    return QString::fromLatin1(Sha256::hash(bytes).toHex());
}

} // namespace

// Reads as "path (N bytes, model M, serial S)", leaving out a model or serial that is empty.
QString SourceIdentity::describe() const
{
    QStringList facts{QStringLiteral("%1 bytes").arg(size)};
    if (!model.isEmpty())
        facts << QStringLiteral("model %1").arg(model);
    if (!serial.isEmpty())
        facts << QStringLiteral("serial %1").arg(serial);
    return QStringLiteral("%1 (%2)").arg(path, facts.join(QStringLiteral(", ")));
}

SourceIdentity SourceIdentity::of(const QString &path, QString *error)
{
    SourceIdentity identity;
    identity.path = path;
    const std::unique_ptr<RawDevice> device = RawDevice::open(path, error);
    if (!device)
        return identity;
    const qint64 size = device->size();
    const qint64 head = qMin(size, kIdentityBytes);
    identity.headSha256 = hashOf(*device, 0, head, error);
    // The tail is hashed from size - head, so on a 300 KiB source both hashes cover the same 300
    // KiB.
    identity.tailSha256 = hashOf(*device, size - head, head, error);
    // Size, model and serial are set only once both hashes are read; a source that cannot be
    // opened or read carries only its path.
    if (identity.headSha256.isEmpty() || identity.tailSha256.isEmpty())
        return identity;
    identity.size = size;
    const platform::DiskNames names = platform::diskNamesOf(path);
    identity.model = names.model;
    identity.serial = names.serial;
    return identity;
}

// Each range becomes "start-end", joined by commas: ranges 0..100 and 200..300 give
// "0-100,200-300", which decodeReach() reads back.
QString SavedScan::encodeReach(const QList<DeepScanner::Reach> &reach)
{
    QStringList pairs;
    for (const DeepScanner::Reach &r : reach)
        pairs << QStringLiteral("%1-%2").arg(r.start).arg(r.end);
    return pairs.join(QLatin1Char(','));
}

QList<DeepScanner::Reach> SavedScan::decodeReach(const QString &text)
{
    QList<DeepScanner::Reach> reach;
    // Empty parts are skipped; a part that does not split into exactly two numbers, or whose start
    // is not below its end, is dropped: "5-3" gives nothing, and so does "-1-9", which splits into
    // three.
    for (const QString &pair : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = pair.split(QLatin1Char('-'));
        bool startOk = false;
        bool endOk = false;
        const qint64 start = ends.value(0).toLongLong(&startOk);
        const qint64 end = ends.value(1).toLongLong(&endOk);
        if (ends.size() == 2 && startOk && endOk && start < end)
            reach.append({start, end});
    }
    return reach;
}

bool SavedScan::recordProgress(DatabaseManager &database, bool quickDone, const DeepScanner *scanner, bool deepDone)
{
    // The quick stage is stored with no sector count, only whether it is done.
    bool ok = database.recordScanProgress({QStringLiteral("quick"), 0, -1, quickDone, QString()});
    if (scanner) {
        const DeepScanner::ResumePoint point = scanner->resumePoint();
        const qint64 total = scanner->totalSectors();
        // A scan that has not learnt its size yet has done nothing.
        const bool done = deepDone && total >= 0 && point.sector >= total;
        // Deep counts as done only when the caller says so and the resume point has reached a
        // known total: deepDone with point 900 of 1000 is stored as not done. The deep row is
        // written even when the quick one failed; `ok` keeps either failure.
        ok = database.recordScanProgress({QStringLiteral("deep"), point.sector, total, done, encodeReach(point.reach)}) && ok;
    }
    return ok;
}

bool SavedScan::save(const DatabaseManager &database, const QString &file, const SavedScanInfo &info, QString *error)
{
    const QFileInfo target(file);
    if (target.isDir()) {
        if (error)
            *error = QStringLiteral("%1 is a folder").arg(file);
        return false;
    }
    // Beside its final name, so the rename below stays on one file system.
    const QString partial = QStringLiteral("%1/.%2.saving-%3")
                                .arg(target.absolutePath(), target.fileName())
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // Any failure removes the partial file and the journal SQLite may leave beside it, and reports
    // the target's name with the reason.
    const auto fail = [&](const QString &why) {
        QFile::remove(partial);
        QFile::remove(partial + QStringLiteral("-journal"));
        if (error)
            *error = QStringLiteral("cannot save the scan to %1: %2").arg(file, why);
        qWarning() << "[SavedScan]" << (error ? *error : why);
        return false;
    };
    QString why;
    // backupTo() writes the whole database into the partial file; the info table is then added to
    // that copy only, never to the live database.
    if (!database.backupTo(partial, &why))
        return fail(why);
    {
        Sqlite db = openSqlite(partial, SQLITE_OPEN_READWRITE, &why);
        if (!db)
            return fail(why);
        // One file, no log beside it; synced when the info is committed.
        if (!exec(db.get(), "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN; "
                            "CREATE TABLE IF NOT EXISTS saved_scan (key TEXT PRIMARY KEY, value TEXT); DELETE FROM saved_scan;",
                  &why))
            return fail(why);
        sqlite3_stmt *statement = nullptr;
        // One statement, reset after each row, inserts every key of infoValues(); the table was
        // emptied in the same transaction, so a database that already held rows keeps only this
        // save's.
        if (sqlite3_prepare_v2(db.get(), "INSERT INTO saved_scan (key, value) VALUES (?, ?)", -1, &statement, nullptr) != SQLITE_OK)
            return fail(QString::fromUtf8(sqlite3_errmsg(db.get())));
        // Declared after `db`, so it is destroyed first: the statement is finalized before the
        // connection closes.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalize(statement, &sqlite3_finalize);
        const QMap<QString, QString> values = infoValues(info);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QByteArray key = it.key().toUtf8();
            const QByteArray value = it.value().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since `key` and `value` are freed at
            // the end of each turn.
            sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(statement) != SQLITE_DONE)
                return fail(QString::fromUtf8(sqlite3_errmsg(db.get())));
            sqlite3_reset(statement);
        }
        // The block ends after the commit, so the statement and the connection are closed before
        // the file is renamed.
        if (!exec(db.get(), "COMMIT", &why))
            return fail(why);
    }
    // The old file goes first because QFile::rename() does not replace an existing file.
    QFile::remove(file);
    if (!QFile::rename(partial, file))
        return fail(QStringLiteral("cannot rename %1").arg(partial));
    return true;
}

std::optional<SavedScanInfo> SavedScan::open(const QString &file, const QString &copyPath, QString *error)
{
    // Every failure deletes the copy, so it stays at `copyPath` for the caller only when the open
    // succeeds.
    const auto fail = [&](const QString &why) -> std::optional<SavedScanInfo> {
        if (error)
            *error = why;
        qWarning() << "[SavedScan]" << why;
        QFile::remove(copyPath);
        return std::nullopt;
    };
    QFile source(file);
    if (!source.exists())
        return fail(QStringLiteral("cannot open the saved scan %1: no such file").arg(file));
    // Leftover -wal, -shm or -journal files at the copy's path are removed first, since SQLite
    // would take them for the new copy's own.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(copyPath + QLatin1String(suffix));
    if (!source.copy(copyPath))
        return fail(QStringLiteral("cannot open the saved scan %1: %2").arg(file, source.errorString()));
    // Owner read and write, so the copy can be opened read-write below.
    QFile::setPermissions(copyPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const QString damaged = QStringLiteral("%1 is damaged or not a saved scan of this program").arg(file);
    QString why;
    QMap<QString, QString> values;
    SavedScanInfo info;
    {
        Sqlite db = openSqlite(copyPath, SQLITE_OPEN_READWRITE, &why);
        if (!db)
            return fail(QStringLiteral("%1 (%2)").arg(damaged, why));
        sqlite3_stmt *statement = nullptr;
        // quick_check's first row is "ok" when it finds no damage; otherwise that row, or the
        // error, becomes the reason shown.
        if (sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &statement, nullptr) != SQLITE_OK)
            return fail(QStringLiteral("%1 (%2)").arg(damaged, QString::fromUtf8(sqlite3_errmsg(db.get()))));
        QString check;
        if (sqlite3_step(statement) == SQLITE_ROW)
            check = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        else
            check = QString::fromUtf8(sqlite3_errmsg(db.get()));
        sqlite3_finalize(statement);
        if (check != QLatin1String("ok"))
            return fail(QStringLiteral("%1 (%2)").arg(damaged, check));
        if (sqlite3_prepare_v2(db.get(), "SELECT key, value FROM saved_scan", -1, &statement, nullptr) != SQLITE_OK)
            return fail(QStringLiteral("%1 (%2)").arg(damaged, QString::fromUtf8(sqlite3_errmsg(db.get()))));
        while (sqlite3_step(statement) == SQLITE_ROW)
            values.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))),
                          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1))));
        sqlite3_finalize(statement);

        bool versionOk = false;
        info.formatVersion = values.value(QStringLiteral("formatVersion")).toInt(&versionOk);
        if (!versionOk || info.formatVersion < 1)
            return fail(QStringLiteral("%1 (no format version)").arg(damaged));
        // A newer format is refused with its own message rather than being called damaged.
        if (info.formatVersion > kFormatVersion)
            return fail(QStringLiteral("%1 was saved by a newer version of dataRecovery (format %2; this version reads format %3 and older)")
                            .arg(file)
                            .arg(info.formatVersion)
                            .arg(kFormatVersion));
        // Each table the scan database needs is probed with a one-row select, which fails when the
        // table is missing.
        static const char *const kTables[] = {"deleted_files", "deleted_file_runs", "scanned_files", "scan_progress"};
        for (const char *table : kTables) {
            const QByteArray sql = QByteArray("SELECT 1 FROM ") + table + " LIMIT 1";
            if (!exec(db.get(), sql.constData(), &why))
                return fail(QStringLiteral("%1 (%2)").arg(damaged, why));
        }
    }
    // The connection is closed by now. Missing keys fall back: size -1, mode "both", deepBase 0,
    // the rest empty.
    info.savedAt = values.value(QStringLiteral("savedAt"));
    info.source.path = values.value(QStringLiteral("sourcePath"));
    info.source.size = values.value(QStringLiteral("sourceSize"), QStringLiteral("-1")).toLongLong();
    info.source.model = values.value(QStringLiteral("sourceModel"));
    info.source.serial = values.value(QStringLiteral("sourceSerial"));
    info.source.headSha256 = values.value(QStringLiteral("sourceHeadSha256"));
    info.source.tailSha256 = values.value(QStringLiteral("sourceTailSha256"));
    info.mode = values.value(QStringLiteral("mode"), QStringLiteral("both"));
    info.driveType = values.value(QStringLiteral("driveType"));
    info.deepBase = values.value(QStringLiteral("deepBase")).toLongLong();

    // The stage rows are read through a DatabaseManager attached to the copy.
    DatabaseManager reader;
    if (!reader.attachDatabase(copyPath))
        return fail(QStringLiteral("%1 (it cannot be read)").arg(damaged));
    // Stages other than quick and deep are ignored; a stage with no row leaves info's defaults.
    for (const DatabaseManager::StageProgress &stage : reader.scanProgress()) {
        if (stage.stage == QLatin1String("quick")) {
            info.quickDone = stage.done;
        } else if (stage.stage == QLatin1String("deep")) {
            info.deepDone = stage.done;
            info.deepFinishedBelowSector = stage.finishedBelowSector;
            info.deepTotalSectors = stage.totalSectors;
            info.deepReach = stage.reach;
        }
    }
    return info;
}

SavedScan::SourceMatch SavedScan::findSource(const SourceIdentity &saved, const QString &given)
{
    SourceMatch match;
    const QString needed = QStringLiteral("this scan needs its source %1").arg(saved.describe());
    // Each candidate is identified afresh, by opening it and hashing its ends.
    const auto matches = [&saved](const QString &path) { return saved.sameMedium(SourceIdentity::of(path)); };
    // A path the user gave is the only one tried: Found when it holds the medium, otherwise
    // Different when it exists and Missing when it does not.
    if (!given.isEmpty()) {
        if (matches(given)) {
            match.status = SourceMatch::Found;
            match.path = given;
        } else {
            match.status = QFileInfo::exists(given) ? SourceMatch::Different : SourceMatch::Missing;
            match.message = QStringLiteral("%1 is not the source this scan was made on: %2").arg(given, needed);
        }
        return match;
    }
    if (matches(saved.path)) {
        match.status = SourceMatch::Found;
        match.path = saved.path;
        return match;
    }
    // A device node may have a new name (another loop device, another
    // letter after a replug): the same medium among the disks and partitions.
    for (const platform::BlockDevice &device : platform::blockDevices()) {
        // Only devices of the saved size are opened, and the saved path, already tried, is
        // skipped.
        if (qint64(device.sizeBytes) == saved.size && device.node != saved.path && matches(device.node)) {
            qInfo() << "[SavedScan] the source" << saved.path << "is now" << device.node;
            match.status = SourceMatch::Found;
            match.path = device.node;
            return match;
        }
    }
    // Nothing matched: an existing saved path holds other data, otherwise the source is reported
    // as not connected.
    if (QFileInfo::exists(saved.path)) {
        match.status = SourceMatch::Different;
        match.message = QStringLiteral("%1 holds other data than when this scan was made (its first or last MiB differ); %2")
                            .arg(saved.path, needed);
    } else {
        match.status = SourceMatch::Missing;
        match.message = QStringLiteral("the source of this scan is not connected: %1").arg(needed);
    }
    return match;
}

DeepScanner::ResumePoint SavedScan::prepareResume(DatabaseManager &copy, const SavedScanInfo &info,
                                                  QMap<QString, qint64> *lastNumbers)
{
    DeepScanner::ResumePoint point;
    // A negative finished sector resumes from sector 0.
    point.sector = qMax<qint64>(0, info.deepFinishedBelowSector);
    point.reach = decodeReach(info.deepReach);
    // What the ranges past the point had found before the scan ended is
    // found again when they run.
    copy.dropScannedFilesFrom(point.sector);
    // The map is cleared, then given the highest number per type: "jpg_12" gives type "jpg" and
    // 12, "a_b_7" gives "a_b" and 7. A description with no underscore, one that starts with it, or
    // no number after the last one is skipped.
    if (lastNumbers) {
        lastNumbers->clear();
        for (const ScannedFile &file : copy.getAllScannedFiles()) {
            const qsizetype cut = file.description.lastIndexOf(QLatin1Char('_'));
            bool ok = false;
            const qint64 number = file.description.mid(cut + 1).toLongLong(&ok);
            if (cut > 0 && ok) {
                const QString type = file.description.left(cut);
                lastNumbers->insert(type, qMax(lastNumbers->value(type), number));
            }
        }
    }
    return point;
}
