/*
 * Stores a scan's findings in one SQLite file: quick-scan records with their cluster runs, carved
 * records of the deep scan, per-type counts and per-stage progress. openDatabase() or
 * attachDatabase() must come first, since they set the path every connection opens. Each thread
 * gets its own Qt connection, named by its thread number, and reopens it when the path changes or
 * deleteDatabaseFiles() has begun a new generation. Batch writes bind through SQLite's C interface
 * inside one BEGIN/COMMIT under m_mutex and keep a failed write's reason per thread. Reads append
 * a clause and named bindings to fixed column lists and map rows by positions looked up once.
 */
#include "database/DatabaseManager.h"
#include "database/IsoDateText.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutexLocker>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThreadStorage>
#include <QVariant>

#include <atomic>
#include <limits>
#include <memory>
#include <sqlite3.h>

namespace {

// Which file each thread's connection was opened on, and in which generation.
// A generation ends whenever the database file is deleted; a connection from an
// older generation still points at the deleted file and is reopened.
struct ConnectionEntry {
    // The database file this thread's connection was last opened on. It is compared with
    // m_databasePath to notice a switch to another file.
    QString path;
    // Zero by default while g_generation starts at 1, so a thread without a registry entry never
    // counts as current.
    quint64 generation = 0;
};

// Guards g_connections, which every thread reads and writes. g_generation is atomic and is read
// without this lock.
QMutex g_registryMutex;
// Keyed by connection name, "scan_connection_<thread number>", with one entry per thread that has
// called currentConnection().
QHash<QString, ConnectionEntry> g_connections;
std::atomic<quint64> g_generation{1};

// Removes the thread's connection when the thread ends, so a later thread that
// gets the same id never finds a connection that belongs to a dead thread.
struct ConnectionGuard {
    QString name;
    // Runs when the thread exits and QThreadStorage deletes the guard. The registry entry goes
    // first, so anyConnectionOn() stops seeing the path; then the connection is closed and
    // removed.
    ~ConnectionGuard()
    {
        {
            QMutexLocker lock(&g_registryMutex);
            g_connections.remove(name);
        }
        {
            // The handle lives only in this inner scope, because Qt's removeDatabase() expects no
            // QSqlDatabase copy of the connection to remain.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};
// Holds one guard pointer per thread. QThreadStorage deletes it when the thread ends, which runs
// the guard's destructor.
QThreadStorage<ConnectionGuard *> g_connectionGuard;

// True while any thread's entry names the path, whether or not that connection is still open.
// openDatabase() uses this to choose between deleting the file and emptying it.
bool anyConnectionOn(const QString &path)
{
    QMutexLocker lock(&g_registryMutex);
    for (const ConnectionEntry &entry : std::as_const(g_connections))
        if (entry.path == path)
            return true;
    return false;
}

// WAL lets readers go on while a writer commits, and synchronous=NORMAL syncs less often.
// Temporary tables and indexes stay in memory. A negative cache_size is in KiB, so -8192 gives
// each connection about 8 MiB of page cache. No result is checked, so a refused setting leaves
// SQLite's default.
void applyConnectionSettings(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL;"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL;"));
    q.exec(QStringLiteral("PRAGMA temp_store=MEMORY;"));
    q.exec(QStringLiteral("PRAGMA cache_size=-8192;"));
}

// The SQLite connection under a Qt connection of the "QSQLITE" driver.
sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    // Returns null for a closed connection or for a driver whose handle is not a sqlite3 pointer.
    // The type name is compared before the QVariant's data is read as that pointer.
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// The statement ends at the table name so a clause beginning with a space can be appended. It
// lists every column readDeletedFiles() looks up by name.
const QString kDeletedColumns = QStringLiteral(
    "SELECT id, fileName, fullPath, fileSize, created, modified, extension,        fileSystemType, isDirectory, "
    "isValid, mftEntryId, parentEntryId, partitionOffset, foundBy, blockSize, readThroughMetadata, accessed, overwrittenPercent, verified FROM deleted_files");
// Likewise lists every column readScannedFiles() reads, and ends at the table name so
// scannedFilesWhere() can append its clause.
const QString kScannedColumns =
    QStringLiteral("SELECT id, description, extension, sectorNumber, sectorSize, size, endFound, byteInSector, insideOf, damaged, "
                   "verified, contentTime, contentTimeSource, contentName, contentHash FROM scanned_files");

// Per thread, so a worker reads the reason of its own failed write. SQLite's
// own words ("database or disk is full") say it best; the driver's text only
// names the step.
thread_local QString t_lastWriteError;

// Runs the statements in order; the first that fails ends the run, logged
// under `what`.
template<std::size_t N>
bool execAll(QSqlQuery &q, const char *const (&statements)[N], const char *what)
{
    // Statements run in array order, so each may rely on the ones before it. After a failure the
    // later ones are not attempted.
    for (const char *statement : statements) {
        if (!q.exec(QLatin1String(statement))) {
            qWarning() << "[DatabaseManager]" << what << "failed:" << q.lastError().text();
            return false;
        }
    }
    return true;
}

// Records the reason without logging it; callers log with their own context. A null handle gives
// "database not open".
void noteSqliteError(sqlite3 *handle)
{
    t_lastWriteError = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("database not open");
}

// Keeps the same reason as noteSqliteError() and also logs it, for the carved-file insert path.
void scannedInsertFailed(sqlite3 *handle)
{
    t_lastWriteError = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("database not open");
    qWarning() << "[DatabaseManager] Insert scanned_file failed:" << t_lastWriteError;
}

// Values are bound as Qt's SQLite driver binds them, so rows read the same
// whichever way they were written: a null string as NULL, a number beyond
// the signed 64-bit range as a real.
void bindText(sqlite3_stmt *statement, int column, const QString &text)
{
    // A null QString binds NULL, while an empty non-null one binds empty text. SQLITE_STATIC lets
    // SQLite read the caller's characters in place, so the string must outlive the statement's
    // step.
    if (text.isNull())
        sqlite3_bind_null(statement, column);
    else
        sqlite3_bind_text16(statement, column, text.utf16(), int(text.size() * qsizetype(sizeof(char16_t))), SQLITE_STATIC);
}

// For example, 2^63 is one past qint64's maximum and is bound as the real 9.223372036854776e18.
// Every smaller value stays an integer.
void bindNumber(sqlite3_stmt *statement, int column, quint64 value)
{
    if (value > quint64(std::numeric_limits<qint64>::max()))
        sqlite3_bind_double(statement, column, double(value));
    else
        sqlite3_bind_int64(statement, column, qint64(value));
}

// The checks' columns are NULL until worked out; the records say -1 then.
int checkValue(const QVariant &value)
{
    // Turns the NULL of an unworked check into -1. bindCheck() turns it back into NULL, so the
    // pair round-trips.
    return value.isNull() ? -1 : value.toInt();
}

void bindCheck(sqlite3_stmt *statement, int column, int value)
{
    // Any negative value, not only -1, is stored as NULL.
    if (value < 0)
        sqlite3_bind_null(statement, column);
    else
        sqlite3_bind_int(statement, column, value);
}

} // namespace

// A failed prepare is finalized and the statement left null. With a null db nothing is prepared at
// all.
DatabaseManager::Statement::Statement(sqlite3 *db, const char *sql) : m_db(db)
{
    if (db && sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

DatabaseManager::Statement::~Statement()
{
    // Finalizes on destruction, so a Statement may be abandoned on any return path.
    finish();
}

void DatabaseManager::Statement::finish()
{
    // sqlite3_finalize() accepts a null statement, so finish() may be called early and then again
    // by the destructor. Nulling the pointer makes the second call do nothing.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

// Binds the string's UTF-16 code units, two bytes each, without copying them.
void DatabaseManager::Statement::bindText(int index, const QString &text)
{
    // The record outlives the step, so SQLite may use the text in place.
    sqlite3_bind_text16(m_stmt, index, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
}

// The caller's buffer receives the ISO text and is bound in place, so it must hold
// IsoDateText::kMaxSize bytes and outlive the step. readDeletedFiles() parses the empty text back
// into an invalid QDateTime.
void DatabaseManager::Statement::bindDate(int index, const QDateTime &time, char *text)
{
    // An invalid time is stored as the empty string.
    if (!time.isValid()) {
        sqlite3_bind_text(m_stmt, index, "", 0, SQLITE_STATIC);
        return;
    }
    sqlite3_bind_text(m_stmt, index, text, int(IsoDateText::write(time, text)), SQLITE_STATIC);
}

void DatabaseManager::Statement::bindInt(int index, qint64 value)
{
    sqlite3_bind_int64(m_stmt, index, value);
}

// Resets and clears the bindings, so the next use starts with every parameter NULL. SQLITE_ROW
// also counts as success, for statements that return rows.
bool DatabaseManager::Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// Resets but keeps the bindings, for loops that bind every parameter again for each row; the
// clearing call is skipped.
bool DatabaseManager::Statement::stepAndRebind()
{
    const int rc = sqlite3_step(m_stmt);
    sqlite3_reset(m_stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

QString DatabaseManager::Statement::errorText() const
{
    // Returns the message of the connection's latest error, which may come from another statement
    // on the same connection.
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no database connection");
}

DatabaseManager::DatabaseManager(QObject *parent) : QObject(parent)
{
    registerScanRecordTypes();
}

DatabaseManager::~DatabaseManager()
{
    // Destroying the manager deletes a file it owns; an attached file stays.
    deleteDatabaseFiles();
}

void DatabaseManager::deleteDatabaseFiles()
{
    // There is nothing to delete before a database was opened. A file given to attachDatabase() is
    // not owned and is never deleted here.
    if (m_databasePath.isEmpty() || !m_ownsFile)
        return;
    bool removed = false;
    // The write-ahead log and its index belong to the file: a stale log would
    // be replayed into the next database of the same name.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString path = m_databasePath + QLatin1String(suffix);
        if (QFile::exists(path))
            removed = QFile::remove(path) || removed;
    }
    // Only an actual removal starts a new generation. Every connection then reopens on its next
    // use, which makes SQLite create the file afresh.
    if (removed)
        ++g_generation;
}

QSqlDatabase DatabaseManager::currentConnection() const
{
    // Thread numbers keep connections apart, since Qt allows a connection to be used only by the
    // thread that made it.
    const QString name = QStringLiteral("scan_connection_%1").arg(platform::currentThreadNumber());

    if (!g_connectionGuard.hasLocalData()) {
        // This thread never opened a connection; one of this name would be
        // left by an earlier thread with the same id.
        if (QSqlDatabase::contains(name))
            QSqlDatabase::removeDatabase(name);
        // Installed once per thread. From here on the thread's exit removes its connection and its
        // registry entry.
        g_connectionGuard.setLocalData(new ConnectionGuard{name});
    }

    // The generation is read before the registry. If a deletion happens during this call, the
    // stored generation falls behind and the next call reopens.
    const quint64 generation = g_generation.load();
    ConnectionEntry entry;
    {
        QMutexLocker lock(&g_registryMutex);
        entry = g_connections.value(name);
    }

    QSqlDatabase db;
    if (QSqlDatabase::contains(name)) {
        db = QSqlDatabase::database(name, false);
        // The connection is current only when both values match. After a deletion moves the
        // generation from 1 to 2, an entry of generation 1 is closed and reopened on the same
        // path.
        const bool current = entry.path == m_databasePath && entry.generation == generation;
        if (current && db.isOpen())
            return db;
        // Qt applies a new database name only on the next open, so the connection is closed first.
        db.close();
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    }

    db.setDatabaseName(m_databasePath);
    // A failed open is still recorded and the closed connection returned. Callers see the failure
    // through isOpen() or a null sqliteHandle().
    if (db.open()) {
        applyConnectionSettings(db);
    } else {
        qWarning() << "[DatabaseManager] Failed to open thread-local DB:" << db.lastError().text();
    }
    QMutexLocker lock(&g_registryMutex);
    // The entry is recorded with the generation read at the start, not the current one.
    g_connections.insert(name, ConnectionEntry{m_databasePath, generation});
    return db;
}

// Only an existing regular file is accepted, and it is marked as not owned, so
// deleteDatabaseFiles() leaves it alone. The result tells whether this thread's connection opened
// it.
bool DatabaseManager::attachDatabase(const QString &databasePath)
{
    if (!QFileInfo(databasePath).isFile())
        return false;
    m_ownsFile = false;
    m_databasePath = databasePath;
    return currentConnection().isOpen();
}

bool DatabaseManager::openDatabase(const QString &baseDir)
{
    // Set before the deletion below, which only touches owned files.
    m_ownsFile = true;
    m_baseDir = baseDir;
    // For baseDir "/run/user/1000/dataRecovery/window-x" the file is
    // ".../window-x/savedState/savedScan.ovra". mkpath()'s result is not checked; a missing folder
    // shows up later as a failed open.
    const QString folder = baseDir + QStringLiteral("/savedState");
    QDir().mkpath(folder);
    m_databasePath = folder + QStringLiteral("/savedScan.ovra");

    // A leftover from an earlier run is deleted. While this process still has
    // connections on the file it stays, and the drops in createTables() empty
    // it: deleting a WAL database under open connections would let them remove
    // the new database's log when they close.
    if (!anyConnectionOn(m_databasePath))
        deleteDatabaseFiles();

    // Opens this thread's connection, or reopens it if the deletion began a new generation.
    // Whether it worked is left to createTables().
    currentConnection();
    return createTables();
}

bool DatabaseManager::createTables()
{
    QSqlDatabase db = currentConnection();
    // The whole schema in one commit: a commit per statement would write
    // each touched page to the write-ahead log again, and the log would
    // outgrow a small scan's data many times over.
    const bool inTransaction = db.transaction();
    const bool created = createSchema(db);
    // If BEGIN fails, the statements have already run in autocommit, so their result is returned
    // as it is.
    if (!inTransaction)
        return created;
    if (created && db.commit())
        return true;
    // Only a failed commit is logged here; createSchema() logs its own failures.
    if (created)
        qWarning() << "[DatabaseManager] Create tables failed:" << db.lastError().text();
    // The rollback also runs when createSchema() failed, which undoes its drops and leaves the
    // earlier tables in place.
    db.rollback();
    return false;
}

bool DatabaseManager::createSchema(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // The drops empty a file that openDatabase() could not delete, and their errors are ignored.
    // They also let the CREATE TABLE statements without IF NOT EXISTS in
    // createTypeCountsAndPageIndexes() succeed.
    q.exec(QStringLiteral("DROP TABLE IF EXISTS deleted_file_runs"));
    q.exec(QStringLiteral("DROP TABLE IF EXISTS deleted_files"));
    q.exec(QStringLiteral("DROP TABLE IF EXISTS scanned_files"));
    q.exec(QStringLiteral("DROP TABLE IF EXISTS deleted_file_type_counts"));
    q.exec(QStringLiteral("DROP TABLE IF EXISTS scanned_file_type_counts"));
    q.exec(QStringLiteral("DROP TABLE IF EXISTS scan_progress"));

    if (!q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS deleted_files (id INTEGER PRIMARY KEY AUTOINCREMENT,fileName TEXT,fullPath "
            "TEXT,fileSize INTEGER,created TEXT,modified TEXT,extension TEXT,fileSystemType TEXT,isDirectory "
            "INTEGER,isValid INTEGER,mftEntryId INTEGER,parentEntryId INTEGER,partitionOffset INTEGER,foundBy "
            "INTEGER,blockSize INTEGER,readThroughMetadata INTEGER,accessed TEXT,overwrittenPercent INTEGER,verified INTEGER)"))) {
        qWarning() << "[DatabaseManager] Create deleted_files failed:" << q.lastError().text();
        return false;
    }

    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS deleted_file_runs (id INTEGER PRIMARY KEY "
                               "AUTOINCREMENT,fileId INTEGER,startCluster INTEGER,lengthClusters INTEGER)"))) {
        qWarning() << "[DatabaseManager] Create deleted_file_runs failed:" << q.lastError().text();
        return false;
    }

    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS scanned_files (id INTEGER PRIMARY KEY "
                               "AUTOINCREMENT,description TEXT,sectorNumber INTEGER,extension TEXT,size "
                               "INTEGER,sectorSize INTEGER,endFound INTEGER DEFAULT 1,byteInSector INTEGER DEFAULT 0,"
                               "insideOf TEXT DEFAULT '',damaged INTEGER DEFAULT 0,verified INTEGER,contentTime TEXT,contentTimeSource TEXT,"
                               "contentName TEXT,contentHash TEXT)"))) {
        qWarning() << "[DatabaseManager] Create scanned_files failed:" << q.lastError().text();
        return false;
    }
    // Its result is not checked; only the lookup by extension depends on it.
    q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_scanned_files_extension ON scanned_files(extension)"));
    if (!createTypeCountsAndPageIndexes(q))
        return false;
    // The pending flag copies the defer setting when the tables are made.
    // setDeferQuickScanIndexes() must therefore be called before openDatabase() or resetDatabase()
    // to affect a scan.
    m_quickScanIndexesPending = m_deferQuickScanIndexes;
    return m_deferQuickScanIndexes || createQuickScanIndexes(q);
}

// The indexes of the quick-scan tables: the runs of a file, the per-type
// pages (in their ORDER BY order) and the folder view, which reads a folder's
// files. Kept up row by row they cost the scan's inserts more than the rows
// themselves (the folder key is an expression over the whole path); built
// once over the finished tables they cost about two thirds of that.
bool DatabaseManager::createQuickScanIndexes(QSqlQuery &q)
{
    // Each statement uses IF NOT EXISTS, so a run after a partial failure only adds the missing
    // indexes.
    static const char *const statements[] = {
        "CREATE INDEX IF NOT EXISTS idx_deleted_files_extension ON deleted_files(extension)",
        "CREATE INDEX IF NOT EXISTS idx_deleted_files_isDirectory ON deleted_files(isDirectory)",
        "CREATE INDEX IF NOT EXISTS idx_deleted_file_runs_fileId ON deleted_file_runs(fileId)",
        "CREATE INDEX IF NOT EXISTS idx_deleted_files_type_page ON deleted_files(extension, isDirectory, fileName)",
        "CREATE INDEX IF NOT EXISTS idx_deleted_files_folder ON deleted_files(partitionOffset, "
        "rtrim(fullPath, replace(fullPath, '/', '')))",
    };
    return execAll(q, statements, "Create index");
}

void DatabaseManager::setDeferQuickScanIndexes(bool defer)
{
    // Read only when the tables are next created.
    m_deferQuickScanIndexes = defer;
}

bool DatabaseManager::buildDeferredIndexes()
{
    // Returns true at once when nothing is pending, including when the indexes were built without
    // deferral.
    if (!m_quickScanIndexesPending)
        return true;
    // m_mutex keeps batch inserts out while the indexes are built.
    QMutexLocker lock(&m_mutex);
    QSqlDatabase db = currentConnection();
    const bool inTransaction = db.transaction();
    QSqlQuery q(db);
    const bool built = createQuickScanIndexes(q);
    q.finish();
    // Without a transaction nothing is rolled back and the statements' results stand. With one, a
    // failed statement or commit rolls back every index of this call.
    if (inTransaction && !(built && db.commit())) {
        db.rollback();
        return false;
    }
    // Stays pending after a failure, so a later call tries again.
    m_quickScanIndexesPending = !built;
    return built;
}

// The count tables are kept in the same transaction as their rows, by
// insertDeletedFiles() and insertScannedFiles(), once per type and batch (a
// trigger made every row's insert keep a statement journal of each page it
// touched, which cost more than the row; databases written before keep their
// triggers, and their inserts are counted by them). The WHEN clauses are the WHERE clauses of the
// grouping statements the counts stand for, and the deep-scan key is the same
// LOWER() they group by; a deep-scan type keeps the spelling of its first row,
// the row such a statement reports when it walks the LOWER(extension) index.
// The deep-scan index serves the per-type page statements without a sort, by
// its expression; the quick-scan ones are createQuickScanIndexes()'s.
bool DatabaseManager::createTypeCountsAndPageIndexes(QSqlQuery &q)
{
    // The WITHOUT ROWID count tables are stored by their key, one row per type. scan_progress
    // keeps a single row per stage through its primary key.
    static const char *const statements[] = {
        "CREATE TABLE deleted_file_type_counts (extension TEXT PRIMARY KEY, count INTEGER NOT NULL) WITHOUT ROWID",
        "CREATE TABLE scanned_file_type_counts (lowerExtension TEXT PRIMARY KEY, extension TEXT, count INTEGER NOT NULL) "
        "WITHOUT ROWID",
        "CREATE INDEX IF NOT EXISTS idx_scanned_files_lower_extension ON scanned_files(LOWER(extension))",
        "CREATE TABLE scan_progress (stage TEXT PRIMARY KEY, finishedBelowSector INTEGER NOT NULL, totalSectors INTEGER, "
        "done INTEGER NOT NULL, reach TEXT, updated TEXT)",
        // The duplicate filter finds the earlier carved file of the same
        // content through this.
        "CREATE INDEX IF NOT EXISTS idx_scanned_files_hash ON scanned_files(contentHash)",
    };
    return execAll(q, statements, "Create type counts");
}

// Before any openDatabase() call, the application's own folder serves as the base.
void DatabaseManager::resetDatabase()
{
    // openDatabase() deletes the file when it safely can and empties it otherwise.
    openDatabase(m_baseDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_baseDir);
}

void DatabaseManager::cleanShutdown()
{
    // Performs the same deletion as the destructor, so a caller can remove the files before the
    // manager goes away.
    deleteDatabaseFiles();
}

bool DatabaseManager::insertDeletedFile(const DeletedFileMetadata &file)
{
    // True only when the row went in; a lost runlist still counts as inserted.
    return insertDeletedFiles({file}) == 1;
}

int DatabaseManager::insertDeletedFiles(const QList<DeletedFileMetadata> &files)
{
    // Held for the whole batch, so batches from different threads never interleave their rows and
    // counts.
    QMutexLocker lock(&m_mutex);
    QSqlDatabase db = currentConnection();
    sqlite3 *handle = sqliteHandle(db);
    if (!handle) {
        qWarning() << "[DatabaseManager] Insert deleted_file failed:" << db.lastError().text();
        return 0;
    }
    // overwrittenPercent and verified are not bound, so new rows start with them NULL until
    // storeDeletedFileChecks() writes them.
    Statement row(handle,
                  "INSERT INTO deleted_files (fileName, fullPath, fileSize, created, modified, extension,  fileSystemType, "
                  "isDirectory, isValid, mftEntryId, parentEntryId, partitionOffset, foundBy, blockSize, readThroughMetadata, "
                  "accessed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement runs(handle, "INSERT INTO deleted_file_runs (fileId, startCluster, lengthClusters) VALUES (?, ?, ?)");
    // The rows and their runs share one commit; a file whose runs fail keeps
    // its row and loses the runs stored so far.
    Statement dropRuns(handle, "DELETE FROM deleted_file_runs WHERE fileId = ?");
    // If any of the three fails to prepare, the call ends before anything is written.
    if (!row || !runs || !dropRuns) {
        qWarning() << "[DatabaseManager] Insert deleted_file failed:" << sqlite3_errmsg(handle);
        return 0;
    }
    // A database written by an earlier build counts its rows by a trigger.
    Statement countedByTrigger(handle, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = 'deleted_files_counted'");
    // SQLITE_DONE means the probe found no such trigger, so counts are kept here. A probe that
    // failed to prepare leaves countHere false, and no counts are written by this call.
    const bool countHere = countedByTrigger && sqlite3_step(countedByTrigger.handle()) == SQLITE_DONE;
    countedByTrigger.finish();
    // An upsert: the first batch of a type inserts its row, and later batches add to its count.
    Statement count(handle, "INSERT INTO deleted_file_type_counts (extension, count) VALUES (?, ?) "
                            "ON CONFLICT (extension) DO UPDATE SET count = count + excluded.count");
    // The count statement is only needed, and only checked, when counting here.
    if (countHere && !count) {
        qWarning() << "[DatabaseManager] Insert deleted_file failed:" << sqlite3_errmsg(handle);
        noteSqliteError(handle);
        return 0;
    }
    // Holds one total per extension for the batch, written after the rows.
    QHash<QString, qint64> typeCounts;
    // BEGIN can fail, for example inside another open transaction. Each row then commits on its
    // own, and the runs go through insertRunlistForFile() instead.
    const bool inTransaction = sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    int inserted = 0;
    // One buffer per date column, reused for each row. Each is bound in place and stays valid
    // until that row's step.
    char created[IsoDateText::kMaxSize];
    char modified[IsoDateText::kMaxSize];
    char accessed[IsoDateText::kMaxSize];
    for (const DeletedFileMetadata &file : files) {
        row.bindText(1, file.fileName);
        row.bindText(2, file.fullPath);
        row.bindInt(3, qint64(file.fileSize));
        row.bindDate(4, file.created, created);
        row.bindDate(5, file.modified, modified);
        row.bindText(6, file.extension);
        row.bindText(7, file.fileSystemType);
        row.bindInt(8, file.isDirectory);
        row.bindInt(9, file.isValid);
        row.bindInt(10, qint64(file.mftEntryId));
        row.bindInt(11, qint64(file.parentEntryId));
        row.bindInt(12, file.partitionOffset);
        row.bindInt(13, int(file.foundBy));
        row.bindInt(14, file.blockSize);
        row.bindInt(15, file.readThroughMetadata);
        row.bindDate(16, file.accessed, accessed);
        // A failed row is logged and skipped. The rest of the batch goes on, and the return value
        // counts only stored rows.
        if (!row.stepAndRebind()) {
            qWarning() << "[DatabaseManager] Insert deleted_file failed:" << sqlite3_errmsg(handle);
            noteSqliteError(handle);
            continue;
        }
        ++inserted;
        // Directories and empty extensions are left out, matching the conditions under which
        // getDeletedFileTypeCounts(filter) groups rows.
        if (countHere && !file.isDirectory && !file.extension.isEmpty())
            ++typeCounts[file.extension];
        // The rowid of the row just inserted on this connection. A row without runs needs nothing
        // more.
        const qint64 id = sqlite3_last_insert_rowid(handle);
        if (id <= 0 || file.runlist.isEmpty())
            continue;
        bool runsStored;
        if (inTransaction) {
            runsStored = insertRunRows(runs, id, file.runlist);
            if (!runsStored) {
                // Removes the runs already stored for this id, leaving the row with no runs rather
                // than some of them. The delete's own result is not checked.
                dropRuns.bindInt(1, id);
                dropRuns.step();
            }
        } else {
            // Outside a batch transaction the runs get a transaction of their own.
            runsStored = insertRunlistForFile(id, file.runlist);
        }
        if (!runsStored)
            qWarning() << "[DatabaseManager] Failed to insert runlist for fileId" << id;
    }
    // One upsert per type per batch: a batch of three "jpg" files and one "png" adds 3 to jpg and
    // 1 to png.
    for (auto it = typeCounts.cbegin(); it != typeCounts.cend(); ++it) {
        count.bindText(1, it.key());
        count.bindInt(2, it.value());
        if (!count.step()) {
            // Counts that miss rows would hide them from the per-type lists.
            qWarning() << "[DatabaseManager] Insert deleted_file failed:" << sqlite3_errmsg(handle);
            noteSqliteError(handle);
            // Inside the transaction the rollback also drops the batch's rows, so the return of 0
            // matches what is stored.
            if (inTransaction)
                sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
            return 0;
        }
    }
    // A failed commit rolls the batch back and reports 0 rows.
    if (inTransaction && sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        qWarning() << "[DatabaseManager] Insert deleted_file failed:" << sqlite3_errmsg(handle);
        noteSqliteError(handle);
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return 0;
    }
    return inserted;
}

bool DatabaseManager::insertRunRows(Statement &q, qint64 fileId, const QList<FileRun> &runs)
{
    // Runs are inserted in list order, so their ids keep that order for the reads that sort by id.
    for (const FileRun &run : runs) {
        q.bindInt(1, fileId);
        q.bindInt(2, qint64(run.startCluster));
        q.bindInt(3, qint64(run.lengthClusters));
        // Stops at the first failure. Runs stored before it stay for the caller to delete or roll
        // back.
        if (!q.stepAndRebind()) {
            qWarning() << "[DatabaseManager] Insert runlist row failed:" << q.errorText();
            return false;
        }
    }
    return true;
}

bool DatabaseManager::insertRunlistForFile(qint64 fileId, const QList<FileRun> &runs)
{
    // An invalid id or an empty list has nothing to store and counts as success.
    if (fileId <= 0 || runs.isEmpty())
        return true;
    QSqlDatabase db = currentConnection();
    // A failed BEGIN is only logged; the runs then go in one by one.
    if (!db.transaction())
        qWarning() << "[DatabaseManager] Failed to begin transaction for runlist:" << db.lastError().text();
    // With no SQLite handle the statement stays unprepared, and the branch below reports it.
    Statement q(sqliteHandle(db), "INSERT INTO deleted_file_runs (fileId, startCluster, lengthClusters) VALUES (?, ?, ?)");
    if (!q || !insertRunRows(q, fileId, runs)) {
        if (!q)
            qWarning() << "[DatabaseManager] Insert runlist row failed:" << q.errorText();
        db.rollback();
        return false;
    }
    // Finalized before the commit, so no statement of this call is still active on the connection.
    q.finish();
    if (!db.commit()) {
        qWarning() << "[DatabaseManager] Commit runlist transaction failed:" << db.lastError().text();
        return false;
    }
    return true;
}

bool DatabaseManager::insertScannedFile(const ScannedFile &file)
{
    // True only when the row was stored.
    return insertScannedFiles({file}) == 1;
}

int DatabaseManager::insertScannedFiles(const QList<ScannedFile> &files)
{
    // An empty list returns before the lock is taken.
    if (files.isEmpty())
        return 0;
    QMutexLocker lock(&m_mutex);
    sqlite3 *handle = sqliteHandle(currentConnection());
    if (!handle) {
        scannedInsertFailed(nullptr);
        return 0;
    }
    // One commit for the lot: the deep scan's tasks store a block's findings
    // at once, and a commit per row would hold the lock for most of the scan.
    // The rows go through SQLite's own interface: binding them through Qt
    // costs twice what SQLite needs to store them, all of it under the lock.
    const bool inTransaction = files.size() > 1 && sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(handle,
                           "INSERT INTO scanned_files (description, sectorNumber, extension, size, sectorSize, endFound, byteInSector, "
                           "insideOf, damaged) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &statement, nullptr)
        != SQLITE_OK) {
        scannedInsertFailed(handle);
        if (inTransaction)
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return 0;
    }
    // Finalizes the statement on every return below.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalize(statement, &sqlite3_finalize);
    // A database written by an earlier build counts its rows by a trigger.
    Statement countedByTrigger(handle, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = 'scanned_files_counted'");
    const bool countHere = countedByTrigger && sqlite3_step(countedByTrigger.handle()) == SQLITE_DONE;
    countedByTrigger.finish();
    Statement count(handle, "INSERT INTO scanned_file_type_counts (lowerExtension, extension, count) VALUES (?, ?, ?) "
                            "ON CONFLICT (lowerExtension) DO UPDATE SET count = count + excluded.count");
    // As with deleted files, the count statement matters only when counting here.
    if (countHere && !count) {
        scannedInsertFailed(handle);
        if (inTransaction)
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return 0;
    }
    // By SQLite's LOWER() (ASCII letters only), under the batch's first
    // spelling; a type counted before keeps its own.
    struct TypeCount {
        QString extension;
        qint64 count = 0;
    };
    QHash<QString, TypeCount> typeCounts;
    int inserted = 0;
    for (const ScannedFile &file : files) {
        // These are the file-local helpers, so values bind the way Qt's driver would bind them.
        bindText(statement, 1, file.description);
        bindNumber(statement, 2, file.sectorNumber);
        bindText(statement, 3, file.extension);
        bindNumber(statement, 4, file.size);
        bindNumber(statement, 5, file.sectorSize);
        sqlite3_bind_int(statement, 6, file.endFound ? 1 : 0);
        sqlite3_bind_int64(statement, 7, file.byteInSector);
        bindText(statement, 8, file.insideOf);
        sqlite3_bind_int(statement, 9, file.damaged ? 1 : 0);
        // Only SQLITE_DONE counts. A failed row is logged with SQLite's reason and skipped.
        if (sqlite3_step(statement) == SQLITE_DONE) {
            ++inserted;
            if (countHere && !file.extension.isEmpty()) {
                QString lower = file.extension;
                // Only A to Z are lowered, as SQLite's LOWER() does. "JPG" and "Jpg" both count
                // under "jpg", while a letter such as "É" stays unchanged.
                for (QChar &c : lower) {
                    if (c >= u'A' && c <= u'Z')
                        c = QChar(c.unicode() + ('a' - 'A'));
                }
                TypeCount &type = typeCounts[lower];
                // The first row of a type in the batch sets the spelling: "JPG" followed by "jpg"
                // is stored as a count of 2 under "JPG".
                if (type.count++ == 0)
                    type.extension = file.extension;
            }
        } else {
            scannedInsertFailed(handle);
        }
        // The bindings are not cleared, because every parameter is bound again for the next row.
        sqlite3_reset(statement);
    }
    for (auto it = typeCounts.cbegin(); it != typeCounts.cend(); ++it) {
        count.bindText(1, it.key());
        count.bindText(2, it->extension);
        count.bindInt(3, it->count);
        if (!count.step()) {
            // Counts that miss rows would hide them from the per-type lists.
            scannedInsertFailed(handle);
            // Inside a transaction this also drops the batch's rows, so no committed row is left
            // uncounted.
            if (inTransaction)
                sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
            return 0;
        }
    }
    if (inTransaction && sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        scannedInsertFailed(handle);
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return 0;
    }
    return inserted;
}

// Runs one prepared UPDATE per element, with bind filling in element i. The result counts
// statements that changed a row, so an id missing from the table is not counted.
int DatabaseManager::storeChecks(const char *sql, qsizetype count, const std::function<void(sqlite3_stmt *, qsizetype)> &bind)
{
    QMutexLocker lock(&m_mutex);
    sqlite3 *handle = sqliteHandle(currentConnection());
    // A closed connection or an empty list stores nothing; in both cases the lock is taken first.
    if (!handle || count == 0)
        return 0;
    // A transaction is opened only for more than one element.
    const bool inTransaction = count > 1 && sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) != SQLITE_OK) {
        noteSqliteError(handle);
        qWarning() << "[DatabaseManager] Store checks failed:" << t_lastWriteError;
        if (inTransaction)
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return 0;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalize(statement, &sqlite3_finalize);
    int stored = 0;
    for (qsizetype i = 0; i < count; ++i) {
        bind(statement, i);
        // sqlite3_changes() reports the rows changed by this UPDATE, for example 0 for an id no
        // longer in the table.
        if (sqlite3_step(statement) == SQLITE_DONE)
            stored += sqlite3_changes(handle) > 0 ? 1 : 0;
        else
            noteSqliteError(handle);
        sqlite3_reset(statement);
        // Cleared after each element, so a parameter the callback leaves unbound is NULL rather
        // than the previous element's value.
        sqlite3_clear_bindings(statement);
    }
    // A failed commit reports 0, even for rows that were stepped.
    if (inTransaction && sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        noteSqliteError(handle);
        qWarning() << "[DatabaseManager] Store checks failed:" << t_lastWriteError;
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return 0;
    }
    return stored;
}

int DatabaseManager::storeDeletedFileChecks(const QList<DeletedFileMetadata> &files)
{
    // A -1 in either check is written as NULL, marking it as not worked out.
    return storeChecks("UPDATE deleted_files SET overwrittenPercent = ?, verified = ? WHERE id = ?", files.size(),
                       [&files](sqlite3_stmt *statement, qsizetype i) {
                           const DeletedFileMetadata &file = files[i];
                           bindCheck(statement, 1, file.overwrittenPercent);
                           bindCheck(statement, 2, file.verified);
                           sqlite3_bind_int64(statement, 3, file.id);
                       });
}

int DatabaseManager::storeScannedFileChecks(const QList<ScannedFile> &files)
{
    return storeChecks("UPDATE scanned_files SET verified = ?, contentTime = ?, contentTimeSource = ?, contentName = ?, "
                       "contentHash = ? WHERE id = ?",
                       files.size(), [&files](sqlite3_stmt *statement, qsizetype i) {
                           const ScannedFile &file = files[i];
                           bindCheck(statement, 1, file.verified);
                           // Stored as UTC ISO text, and an invalid time is stored as NULL.
                           // SQLITE_TRANSIENT makes SQLite copy the bytes, because this local
                           // QByteArray is destroyed before the statement is stepped.
                           const QByteArray time = file.contentTime.isValid()
                               ? file.contentTime.toUTC().toString(Qt::ISODate).toUtf8()
                               : QByteArray();
                           if (time.isEmpty())
                               sqlite3_bind_null(statement, 2);
                           else
                               sqlite3_bind_text(statement, 2, time.constData(), int(time.size()), SQLITE_TRANSIENT);
                           // These strings are bound in place; they belong to files, which
                           // outlives the step.
                           bindText(statement, 3, file.contentTimeSource);
                           bindText(statement, 4, file.contentName);
                           bindText(statement, 5, file.contentHash);
                           sqlite3_bind_int64(statement, 6, file.id);
                       });
}

QString DatabaseManager::lastWriteError() const
{
    // The string is per thread, not per manager: it holds the calling thread's last failed write,
    // whichever manager made it.
    return t_lastWriteError;
}

QList<FileRun> DatabaseManager::getRunlistForFile(qint64 fileId)
{
    QList<FileRun> runs;
    // AUTOINCREMENT never hands out ids below 1, so such an id has no runs.
    if (fileId <= 0)
        return runs;
    QSqlQuery q(currentConnection());
    // Ordered by id, which is the insertion order of the runs.
    q.prepare(QStringLiteral("SELECT startCluster, lengthClusters FROM deleted_file_runs WHERE fileId = ? ORDER BY id ASC"));
    q.addBindValue(quint64(fileId));
    if (!q.exec()) {
        qWarning() << "[DatabaseManager] Load runlist failed:" << q.lastError().text();
        return runs;
    }
    while (q.next())
        runs.append(FileRun{q.value(0).toULongLong(), q.value(1).toULongLong()});
    return runs;
}

// With allRuns each file takes its runs from the map. Without it, the runs are read afterwards by
// readRunsOf().
QList<DeletedFileMetadata> DatabaseManager::readDeletedFiles(QSqlQuery &q, const QHash<qint64, QList<FileRun>> *allRuns)
{
    // Columns are found by name once per query, not once per value: the
    // lookups by name cost more than the rows.
    enum Column { Id, FileName, FullPath, FileSize, Created, Modified, Accessed, Extension, FileSystemType, IsDirectory, IsValid,
                  MftEntryId, ParentEntryId, PartitionOffset, FoundBy, BlockSize, ReadThroughMetadata, OverwrittenPercent, Verified,
                  ColumnCount };
    static const char *const names[ColumnCount] = {"id", "fileName", "fullPath", "fileSize", "created", "modified", "accessed",
                                                   "extension", "fileSystemType", "isDirectory", "isValid", "mftEntryId",
                                                   "parentEntryId", "partitionOffset", "foundBy", "blockSize", "readThroughMetadata",
                                                   "overwrittenPercent", "verified"};
    int at[ColumnCount];
    const QSqlRecord record = q.record();
    // A column missing from the query gives -1 here. Reading it yields an empty value, so the
    // field falls back to what an empty value converts to.
    for (int c = 0; c < ColumnCount; ++c)
        at[c] = record.indexOf(QLatin1String(names[c]));
    QList<DeletedFileMetadata> files;
    while (q.next()) {
        DeletedFileMetadata f;
        f.id = q.value(at[Id]).toInt();
        f.fileName = q.value(at[FileName]).toString();
        f.fullPath = q.value(at[FullPath]).toString();
        f.fileSize = q.value(at[FileSize]).toULongLong();
        // The empty text stored for an invalid time parses back to an invalid QDateTime.
        f.created = QDateTime::fromString(q.value(at[Created]).toString(), Qt::ISODate);
        f.modified = QDateTime::fromString(q.value(at[Modified]).toString(), Qt::ISODate);
        f.accessed = QDateTime::fromString(q.value(at[Accessed]).toString(), Qt::ISODate);
        f.extension = q.value(at[Extension]).toString();
        f.fileSystemType = q.value(at[FileSystemType]).toString();
        f.isDirectory = q.value(at[IsDirectory]).toBool();
        f.isValid = q.value(at[IsValid]).toBool();
        f.mftEntryId = q.value(at[MftEntryId]).toULongLong();
        f.parentEntryId = q.value(at[ParentEntryId]).toULongLong();
        f.partitionOffset = q.value(at[PartitionOffset]).toLongLong();
        f.foundBy = DeletedFileMetadata::FoundBy(q.value(at[FoundBy]).toInt());
        f.blockSize = q.value(at[BlockSize]).toUInt();
        f.readThroughMetadata = q.value(at[ReadThroughMetadata]).toBool();
        f.overwrittenPercent = checkValue(q.value(at[OverwrittenPercent]));
        f.verified = checkValue(q.value(at[Verified]));
        if (allRuns)
            f.runlist = allRuns->value(f.id);
        files.append(std::move(f));
    }
    if (!allRuns)
        readRunsOf(files);
    return files;
}

void DatabaseManager::readRunsOf(QList<DeletedFileMetadata> &files)
{
    // The runs of a page in a few statements, not one per file: a pass over
    // every record a page at a time prepared a statement per record.
    constexpr qsizetype kIdsPerStatement = 500;
    // Maps each positive id to its file's index. A repeated id keeps only its last index, so only
    // that copy gets runs.
    QHash<qint64, qsizetype> at;
    at.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (files.at(i).id > 0)
            at.insert(files.at(i).id, i);
    }
    const QList<qint64> ids = at.keys();
    // Takes 500 ids per statement: 1200 files need three statements, of 500, 500 and 200 ids.
    for (qsizetype from = 0; from < ids.size(); from += kIdsPerStatement) {
        QStringList numbers;
        for (qsizetype i = from; i < qMin(ids.size(), from + kIdsPerStatement); ++i)
            numbers << QString::number(ids.at(i));
        // Ids read from the table itself, written as numbers: nothing from
        // outside goes into the statement's text.
        QSqlQuery r(currentConnection());
        r.setForwardOnly(true);
        if (!r.exec(QStringLiteral("SELECT fileId, startCluster, lengthClusters FROM deleted_file_runs WHERE fileId IN (%1) "
                                   "ORDER BY fileId, id")
                        .arg(numbers.join(QLatin1Char(','))))) {
            qWarning() << "[DatabaseManager] Load runlist failed:" << r.lastError().text();
            // A failed slice is logged and skipped, and its files keep empty runlists.
            continue;
        }
        while (r.next()) {
            const auto file = at.constFind(r.value(0).toLongLong());
            // Rows come ordered by fileId and then id, so each file's runs are appended in
            // insertion order.
            if (file != at.cend())
                files[*file].runlist.append(FileRun{r.value(1).toULongLong(), r.value(2).toULongLong()});
        }
    }
}

QList<ScannedFile> DatabaseManager::readScannedFiles(QSqlQuery &q)
{
    // Columns found by name once per query, as readDeletedFiles() does.
    enum Column { Id, Description, SectorNumber, Extension, Size, SectorSize, EndFound, ByteInSector, InsideOf, Damaged, Verified,
                  ContentTime, ContentTimeSource, ContentName, ContentHash, ColumnCount };
    static const char *const names[ColumnCount] = {"id", "description", "sectorNumber", "extension", "size", "sectorSize",
                                                   "endFound", "byteInSector", "insideOf", "damaged", "verified", "contentTime",
                                                   "contentTimeSource", "contentName", "contentHash"};
    int at[ColumnCount];
    const QSqlRecord record = q.record();
    for (int c = 0; c < ColumnCount; ++c)
        at[c] = record.indexOf(QLatin1String(names[c]));
    QList<ScannedFile> files;
    while (q.next()) {
        ScannedFile f;
        f.id = q.value(at[Id]).toInt();
        f.description = q.value(at[Description]).toString();
        f.sectorNumber = q.value(at[SectorNumber]).toULongLong();
        f.extension = q.value(at[Extension]).toString();
        f.size = q.value(at[Size]).toULongLong();
        f.sectorSize = q.value(at[SectorSize]).toULongLong();
        f.endFound = q.value(at[EndFound]).toBool();
        f.byteInSector = q.value(at[ByteInSector]).toUInt();
        f.insideOf = q.value(at[InsideOf]).toString();
        f.damaged = q.value(at[Damaged]).toBool();
        // NULL becomes -1, as it does for deleted files.
        f.verified = checkValue(q.value(at[Verified]));
        // Read back from the UTC ISO text written by storeScannedFileChecks(); NULL gives an
        // invalid time.
        f.contentTime = QDateTime::fromString(q.value(at[ContentTime]).toString(), Qt::ISODate);
        f.contentTimeSource = q.value(at[ContentTimeSource]).toString();
        f.contentName = q.value(at[ContentName]).toString();
        f.contentHash = q.value(at[ContentHash]).toString();
        files.append(std::move(f));
    }
    return files;
}

QList<DeletedFileMetadata> DatabaseManager::getAllDeletedFiles()
{
    // Every file's runs in one pass over the runs table, not one query per
    // file: reading a large scan back took longer than the scan.
    QHash<qint64, QList<FileRun>> runs;
    // If the runs query fails, runsLoaded stays false, and readDeletedFiles() reads the runs page
    // by page itself.
    bool runsLoaded = false;
    {
        // Scoped so the runs query is gone before the records query runs.
        QSqlQuery r(currentConnection());
        r.setForwardOnly(true);
        runsLoaded = r.exec(QStringLiteral("SELECT fileId, startCluster, lengthClusters FROM deleted_file_runs ORDER BY fileId, id"));
        while (runsLoaded && r.next())
            runs[r.value(0).toLongLong()].append(FileRun{r.value(1).toULongLong(), r.value(2).toULongLong()});
    }
    QSqlQuery q(currentConnection());
    q.setForwardOnly(true);
    if (!q.exec(kDeletedColumns))
        return {};
    return readDeletedFiles(q, runsLoaded ? &runs : nullptr);
}

QList<DeletedFileMetadata> DatabaseManager::deletedFilesWhere(const QString &clause, const QVariantMap &bindings,
                                                              const char *failure)
{
    // The clause is appended directly after "FROM deleted_files", so it begins with a space. Every
    // named placeholder in it needs an entry in bindings.
    QMutexLocker lock(&m_mutex);
    QSqlQuery q(currentConnection());
    q.setForwardOnly(true);
    q.prepare(kDeletedColumns + clause);
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
        q.bindValue(it.key(), it.value());
    if (!q.exec()) {
        // failure is the caller's log prefix. A failed query returns an empty list, the same as no
        // matches.
        qWarning() << failure << q.lastError().text();
        return {};
    }
    return readDeletedFiles(q);
}

QList<DeletedFileMetadata> DatabaseManager::getDeletedFilesByType(const QString &extension)
{
    // Reads the whole type at once, sorted by name.
    return deletedFilesWhere(QStringLiteral(" WHERE extension = :extension AND isDirectory = 0 ORDER BY fileName ASC"),
                             {{QStringLiteral(":extension"), extension}},
                             "[DatabaseManager] Failed to get deleted files by type:");
}

QList<DeletedFileMetadata> DatabaseManager::getDeletedFilesByTypeBatch(const QString &extension, int offset, int limit)
{
    // Pages by OFFSET in file-name order, so each page steps over all rows of the earlier pages.
    return deletedFilesWhere(
        QStringLiteral(" WHERE extension = :extension AND isDirectory = 0 ORDER BY fileName ASC LIMIT :limit OFFSET :offset"),
        {{QStringLiteral(":extension"), extension}, {QStringLiteral(":limit"), limit}, {QStringLiteral(":offset"), offset}},
        "[DatabaseManager] Failed to get deleted files batch by type:");
}

QList<DeletedFileMetadata> DatabaseManager::getDeletedFilesByTypeAfter(const QString &extension, qint64 afterId, int limit)
{
    // Pages by id: the next call passes the last id seen, so each page starts right after the
    // previous one.
    return deletedFilesWhere(
        QStringLiteral(" WHERE extension = :extension AND isDirectory = 0 AND id > :after ORDER BY id ASC LIMIT :limit"),
        {{QStringLiteral(":extension"), extension}, {QStringLiteral(":after"), afterId}, {QStringLiteral(":limit"), limit}},
        "[DatabaseManager] Failed to get deleted files after an id by type:");
}

QList<ScannedFile> DatabaseManager::scannedFilesWhere(const QString &clause, const QVariantMap &bindings, const char *caller)
{
    QMutexLocker lock(&m_mutex);
    QSqlDatabase db = currentConnection();
    // A closed connection is reported with the caller's name and gives an empty list.
    if (!db.isOpen()) {
        qWarning() << QByteArray("[DatabaseManager] Database not open in ").append(caller).constData();
        return {};
    }
    QSqlQuery q(db);
    // Rows are read once, in order: no copy of the whole result is cached.
    q.setForwardOnly(true);
    q.prepare(kScannedColumns + clause);
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
        q.bindValue(it.key(), it.value());
    if (!q.exec()) {
        qWarning() << QByteArray("[DatabaseManager] ").append(caller).append(" query failed:").constData() << q.lastError().text();
        return {};
    }
    return readScannedFiles(q);
}

QList<DeletedFileMetadata> DatabaseManager::getDeletedFilesAfter(qint64 afterId, int limit)
{
    // Covers all quick-scan files whatever their type, without directories, paged by id.
    return deletedFilesWhere(QStringLiteral(" WHERE isDirectory = 0 AND id > :after ORDER BY id ASC LIMIT :limit"),
                             {{QStringLiteral(":after"), afterId}, {QStringLiteral(":limit"), limit}},
                             "[DatabaseManager] Failed to get deleted files after an id:");
}

QList<ScannedFile> DatabaseManager::getScannedFilesAfter(qint64 afterId, int limit)
{
    return scannedFilesWhere(QStringLiteral(" WHERE id > :after ORDER BY id ASC LIMIT :limit"),
                             {{QStringLiteral(":after"), afterId}, {QStringLiteral(":limit"), limit}}, "getScannedFilesAfter");
}

QList<ScannedFile> DatabaseManager::getAllScannedFiles()
{
    // An empty clause reads the whole table.
    return scannedFilesWhere(QString(), {}, "getAllScannedFiles");
}

QList<ScannedFile> DatabaseManager::getScannedFilesByType(const QString &extension)
{
    // Case-insensitive for ASCII letters, so "JPG" finds rows spelled "jpg" and "Jpg".
    return scannedFilesWhere(QStringLiteral(" WHERE LOWER(extension) = LOWER(:ext)"), {{QStringLiteral(":ext"), extension}},
                             "getScannedFilesByType");
}

QList<ScannedFile> DatabaseManager::getScannedFilesByTypeBatch(const QString &extension, int offset, int limit)
{
    return scannedFilesWhere(QStringLiteral(" WHERE LOWER(extension) = LOWER(:ext) LIMIT :limit OFFSET :offset"),
                             {{QStringLiteral(":ext"), extension}, {QStringLiteral(":limit"), limit}, {QStringLiteral(":offset"), offset}},
                             "getScannedFilesByTypeBatch");
}

// Column 0 is the extension and column 1 the count. The description is the untranslated text.
QList<DatabaseManager::FileTypeCount> DatabaseManager::readTypeCounts(QSqlQuery &q) const
{
    QList<FileTypeCount> counts;
    while (q.next()) {
        FileTypeCount c;
        c.extension = q.value(0).toString();
        c.count = q.value(1).toInt();
        c.description = getFileTypeDescription(c.extension);
        counts.append(c);
    }
    return counts;
}

// The count getters read the tables the triggers keep, one row per type, and
// take no lock: a writer holding the mutex for a batch must not delay a poll,
// and each read sees a committed state of the counts. The results are those
// of the grouping statements over the scan tables, row for row.
QList<DatabaseManager::FileTypeCount> DatabaseManager::getDeletedFileTypeCounts()
{
    QSqlQuery q(currentConnection());
    // Equal counts come in descending order of the extension, as SQLite's
    // sorter returns the groups of "GROUP BY extension ORDER BY count DESC".
    if (!q.exec(QStringLiteral("SELECT extension, count FROM deleted_file_type_counts ORDER BY count DESC, extension DESC"))) {
        qWarning() << "[DatabaseManager] Failed to get deleted file type counts:" << q.lastError().text();
        return {};
    }
    return readTypeCounts(q);
}

QList<DatabaseManager::FileTypeCount> DatabaseManager::getScannedFileTypeCounts()
{
    QSqlDatabase db = currentConnection();
    if (!db.isOpen()) {
        qWarning() << "[DatabaseManager] Database not open in getScannedFileTypeCounts";
        return {};
    }
    QSqlQuery q(db);
    // Sorted by the lowercased key, so the order does not depend on the stored spelling.
    if (!q.exec(QStringLiteral("SELECT extension, count FROM scanned_file_type_counts ORDER BY lowerExtension"))) {
        qWarning() << "[DatabaseManager] getScannedFileTypeCounts query failed:" << q.lastError().text();
        return {};
    }
    return readTypeCounts(q);
}

namespace {

// The description of each known extension. The texts are stored in the scan
// database's counts and printed by the command-line front end as they stand
// (saved scans and scripts read them); the windows show them through the
// "FileType" translation context.
struct FileTypeText {
    const char *extension;
    const char *description;
};

// Keys are lowercase, since fileTypeText() is called with a lowercased extension. Several
// extensions share a text, such as "jpg" and "jpeg".
constexpr FileTypeText kFileTypeTexts[] = {
    {"jpg", QT_TRANSLATE_NOOP("FileType", "JPEG Images")},
    {"jpeg", QT_TRANSLATE_NOOP("FileType", "JPEG Images")},
    {"png", QT_TRANSLATE_NOOP("FileType", "PNG Images")},
    {"gif", QT_TRANSLATE_NOOP("FileType", "GIF Images")},
    {"bmp", QT_TRANSLATE_NOOP("FileType", "Bitmap Images")},
    {"webp", QT_TRANSLATE_NOOP("FileType", "WebP Images")},
    {"mp3", QT_TRANSLATE_NOOP("FileType", "MP3 Audio")},
    {"wav", QT_TRANSLATE_NOOP("FileType", "WAV Audio")},
    {"flac", QT_TRANSLATE_NOOP("FileType", "FLAC Audio")},
    {"ogg", QT_TRANSLATE_NOOP("FileType", "OGG Audio")},
    {"m4a", QT_TRANSLATE_NOOP("FileType", "M4A Audio")},
    {"mp4", QT_TRANSLATE_NOOP("FileType", "MP4 Videos")},
    {"avi", QT_TRANSLATE_NOOP("FileType", "AVI Videos")},
    {"mkv", QT_TRANSLATE_NOOP("FileType", "MKV Videos")},
    {"mov", QT_TRANSLATE_NOOP("FileType", "MOV Videos")},
    {"wmv", QT_TRANSLATE_NOOP("FileType", "WMV Videos")},
    {"pdf", QT_TRANSLATE_NOOP("FileType", "PDF Documents")},
    {"doc", QT_TRANSLATE_NOOP("FileType", "Word Documents")},
    {"docx", QT_TRANSLATE_NOOP("FileType", "Word Documents")},
    {"xls", QT_TRANSLATE_NOOP("FileType", "Excel Spreadsheets")},
    {"xlsx", QT_TRANSLATE_NOOP("FileType", "Excel Spreadsheets")},
    {"ppt", QT_TRANSLATE_NOOP("FileType", "PowerPoint Presentations")},
    {"pptx", QT_TRANSLATE_NOOP("FileType", "PowerPoint Presentations")},
    {"txt", QT_TRANSLATE_NOOP("FileType", "Text Files")},
    {"log", QT_TRANSLATE_NOOP("FileType", "Text Files")},
    {"rtf", QT_TRANSLATE_NOOP("FileType", "RTF Documents")},
    {"html", QT_TRANSLATE_NOOP("FileType", "Web Pages")},
    {"svg", QT_TRANSLATE_NOOP("FileType", "SVG Images")},
    {"eml", QT_TRANSLATE_NOOP("FileType", "Email Messages")},
    {"mbox", QT_TRANSLATE_NOOP("FileType", "Mailboxes")},
    {"zip", QT_TRANSLATE_NOOP("FileType", "ZIP Archives")},
    {"rar", QT_TRANSLATE_NOOP("FileType", "RAR Archives")},
    {"7z", QT_TRANSLATE_NOOP("FileType", "7-Zip Archives")},
    {"tar", QT_TRANSLATE_NOOP("FileType", "TAR Archives")},
    {"gz", QT_TRANSLATE_NOOP("FileType", "GZip Archives")},
    {"exe", QT_TRANSLATE_NOOP("FileType", "Executables")},
    {"msi", QT_TRANSLATE_NOOP("FileType", "Windows Installers")},
    {"heic", QT_TRANSLATE_NOOP("FileType", "HEIC Images")},
    {"avif", QT_TRANSLATE_NOOP("FileType", "AVIF Images")},
    {"cr3", QT_TRANSLATE_NOOP("FileType", "Canon Raw Images")},
    {"opus", QT_TRANSLATE_NOOP("FileType", "Opus Audio")},
    {"wma", QT_TRANSLATE_NOOP("FileType", "WMA Audio")},
    {"ogv", QT_TRANSLATE_NOOP("FileType", "OGG Videos")},
    {"webm", QT_TRANSLATE_NOOP("FileType", "WebM Videos")},
    {"mpg", QT_TRANSLATE_NOOP("FileType", "MPEG Videos")},
    {"ts", QT_TRANSLATE_NOOP("FileType", "MPEG-TS Videos")},
    {"mts", QT_TRANSLATE_NOOP("FileType", "AVCHD Videos")},
    {"xz", QT_TRANSLATE_NOOP("FileType", "XZ Archives")},
    {"bz2", QT_TRANSLATE_NOOP("FileType", "BZip2 Archives")},
    {"sqlite", QT_TRANSLATE_NOOP("FileType", "SQLite Databases")},
};

// The two texts for extensions outside the table.
constexpr const char *kUnknownFiles = QT_TRANSLATE_NOOP("FileType", "Unknown Files");
// %1 takes the extension in capitals, so "xyz" becomes "XYZ Files".
constexpr const char *kOtherFiles = QT_TRANSLATE_NOOP("FileType", "%1 Files");

const char *fileTypeText(const QString &lowerExtension)
{
    // Built once, on first use. C++ guarantees a static local is initialised only once, even when
    // first calls come from several threads.
    static const QHash<QString, const char *> byExtension = [] {
        QHash<QString, const char *> h;
        for (const FileTypeText &row : kFileTypeTexts)
            h.insert(QLatin1String(row.extension), row.description);
        return h;
    }();
    // nullptr for an extension not in the table.
    return byExtension.value(lowerExtension, nullptr);
}

// The description of `extension`, each text passed through `text`.
template<typename Text>
QString describeFileType(const QString &extension, Text text)
{
    // For example, "" gives "Unknown Files", "JPG" lowers to "jpg" and gives "JPEG Images", and
    // "xyz" gives "XYZ Files".
    if (extension.isEmpty())
        return text(kUnknownFiles);
    if (const char *known = fileTypeText(extension.toLower()))
        return text(known);
    return text(kOtherFiles).arg(extension.toUpper());
}

} // namespace

QString DatabaseManager::getFileTypeDescription(const QString &extension) const
{
    // The Latin-1 source text without translation, the form stored in the counts and printed.
    return describeFileType(extension, [](const char *text) { return QString::fromLatin1(text); });
}

QString DatabaseManager::shownFileTypeDescription(const QString &extension)
{
    // The same texts passed through the "FileType" translation context.
    return describeFileType(extension, [](const char *text) { return QCoreApplication::translate("FileType", text); });
}

template<typename Record, typename Value>
void DatabaseManager::collectWhere(QList<Record> &out, const QString &clause, const QList<Value> &values,
                                   QList<Record> (DatabaseManager::*where)(const QString &, const QVariantMap &, const char *))
{
    // Values go 500 per query, and each slice's placeholders restart at :v0. So 1200 values run
    // three queries, using :v0 to :v499, :v0 to :v499 and :v0 to :v199. An empty list runs none.
    constexpr qsizetype kSlice = 500;
    for (qsizetype from = 0; from < values.size(); from += kSlice) {
        QStringList names;
        QVariantMap bindings;
        for (qsizetype i = from; i < qMin(values.size(), from + kSlice); ++i) {
            const QString name = QStringLiteral(":v%1").arg(i - from);
            names << name;
            bindings.insert(name, QVariant::fromValue(values.at(i)));
        }
        // %1 in the clause becomes the placeholder list. Each slice's records are appended to out,
        // which may already hold records from an earlier call.
        out += (this->*where)(clause.arg(names.join(QLatin1Char(','))), bindings, "[DatabaseManager] Selection query failed:");
    }
}

namespace {

// Records of several queries, each once, in id order.
template<typename Record>
QList<Record> uniqueById(const QList<Record> &records)
{
    // QMap keeps its keys sorted, so the output is in ascending id. A repeated id keeps the record
    // at its last index.
    QMap<qint64, qsizetype> byId;
    for (qsizetype i = 0; i < records.size(); ++i)
        byId.insert(records.at(i).id, i);
    QList<Record> out;
    out.reserve(byId.size());
    for (const qsizetype i : std::as_const(byId))
        out.append(records.at(i));
    return out;
}

} // namespace

QList<DeletedFileMetadata> DatabaseManager::getDeletedFilesForSelection(const QSet<qint64> &ids, const QSet<QString> &types)
{
    QList<DeletedFileMetadata> found;
    // Types are compared with LOWER(extension), so they match only when given in lowercase. A file
    // matched both by type and by id appears once after uniqueById().
    collectWhere(found, QStringLiteral(" WHERE isDirectory = 0 AND LOWER(extension) IN (%1)"), QList<QString>(types.cbegin(), types.cend()),
                 &DatabaseManager::deletedFilesWhere);
    collectWhere(found, QStringLiteral(" WHERE isDirectory = 0 AND id IN (%1)"), QList<qint64>(ids.cbegin(), ids.cend()),
                 &DatabaseManager::deletedFilesWhere);
    return uniqueById(found);
}

QList<ScannedFile> DatabaseManager::getScannedFilesForSelection(const QSet<qint64> &ids, const QSet<QString> &types)
{
    QList<ScannedFile> found;
    collectWhere(found, QStringLiteral(" WHERE LOWER(extension) IN (%1)"), QList<QString>(types.cbegin(), types.cend()),
                 &DatabaseManager::scannedFilesWhere);
    collectWhere(found, QStringLiteral(" WHERE id IN (%1)"), QList<qint64>(ids.cbegin(), ids.cend()), &DatabaseManager::scannedFilesWhere);
    return uniqueById(found);
}

QList<DeletedFileMetadata> DatabaseManager::getDeletedFilesOfSizes(const QSet<quint64> &sizes)
{
    QList<DeletedFileMetadata> found;
    QList<qint64> values;
    // Sizes are passed as qint64, the integer form SQLite stores.
    for (const quint64 size : sizes)
        values << qint64(size);
    collectWhere(found, QStringLiteral(" WHERE isDirectory = 0 AND fileSize IN (%1)"), values, &DatabaseManager::deletedFilesWhere);
    return uniqueById(found);
}

bool DatabaseManager::recordScanProgress(const StageProgress &progress)
{
    QMutexLocker lock(&m_mutex);
    QSqlDatabase db = currentConnection();
    QSqlQuery q(db);
    // Keyed by stage, so each stage keeps only its latest row.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO scan_progress (stage, finishedBelowSector, totalSectors, done, reach, updated) "
                             "VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(progress.stage);
    q.addBindValue(progress.finishedBelowSector);
    q.addBindValue(progress.totalSectors);
    q.addBindValue(progress.done ? 1 : 0);
    // A null reach is stored as the empty string.
    q.addBindValue(progress.reach.isNull() ? QStringLiteral("") : progress.reach);
    // The time of the write, as UTC ISO text.
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (!q.exec()) {
        t_lastWriteError = q.lastError().text();
        qWarning() << "[DatabaseManager] Recording the scan's progress failed:" << t_lastWriteError;
        return false;
    }
    return true;
}

QList<DatabaseManager::StageProgress> DatabaseManager::scanProgress()
{
    QList<StageProgress> stages;
    QSqlQuery q(currentConnection());
    // A failed query gives an empty list, the same as no stages.
    if (!q.exec(QStringLiteral("SELECT stage, finishedBelowSector, totalSectors, done, reach FROM scan_progress ORDER BY stage")))
        return stages;
    // A NULL totalSectors reads back as -1.
    while (q.next())
        stages.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).isNull() ? -1 : q.value(2).toLongLong(),
                       q.value(3).toInt() != 0, q.value(4).toString()});
    return stages;
}

bool DatabaseManager::backupTo(const QString &path, QString *error) const
{
    // Fills *error when given and logs the text. It returns false, so each failure ends in a
    // single return.
    const auto failed = [error](const QString &text) {
        if (error)
            *error = text;
        qWarning() << "[DatabaseManager] Backup failed:" << text;
        return false;
    };
    sqlite3 *source = sqliteHandle(currentConnection());
    if (!source)
        return failed(QStringLiteral("the scan database is not open"));
    sqlite3 *target = nullptr;
    // The target is opened, or created if missing. The backup replaces any database already there.
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &target,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Closes the target on every return. sqlite3_open_v2 may hand back a handle even when it
    // fails, and sqlite3_close(nullptr) does nothing.
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> closer(target, &sqlite3_close);
    if (opened != SQLITE_OK)
        return failed(target ? QString::fromUtf8(sqlite3_errmsg(target)) : QStringLiteral("out of memory"));
    sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup)
        return failed(QString::fromUtf8(sqlite3_errmsg(target)));
    // All pages in one step: the step reads one snapshot of the write-ahead
    // log, so rows the scan commits meanwhile are wholly in or wholly out,
    // and the writers are never held up.
    int rc = sqlite3_backup_step(backup, -1);
    // Tries up to 100 more times, 20 ms apart (about two seconds in all), while the source is busy
    // or locked.
    for (int tries = 0; (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && tries < 100; ++tries) {
        sqlite3_sleep(20);
        rc = sqlite3_backup_step(backup, -1);
    }
    // Finished before the result is checked, so the backup object is released on both paths.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return failed(QString::fromUtf8(sqlite3_errstr(rc)));
    return true;
}

bool DatabaseManager::dropScannedFilesFrom(qint64 sector)
{
    // Runs under the lock and in one transaction, so no batch insert adds rows or counts between
    // the delete and the recount.
    QMutexLocker lock(&m_mutex);
    QSqlDatabase db = currentConnection();
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM scanned_files WHERE sectorNumber >= ?"));
    // Carved files starting at or after the sector are dropped: sector 5000 keeps the rows of
    // sector 4999 and below.
    q.addBindValue(sector);
    // The counts stand for grouping statements over the rows: made anew from
    // the rows left, each type under the spelling of its first row.
    const bool done = q.exec() && q.exec(QStringLiteral("DELETE FROM scanned_file_type_counts"))
        && q.exec(QStringLiteral("INSERT INTO scanned_file_type_counts (lowerExtension, extension, count) "
                                 "SELECT l, e, c FROM (SELECT LOWER(extension) AS l, extension AS e, MIN(id), COUNT(*) AS c "
                                 "FROM scanned_files WHERE extension IS NOT NULL AND extension != '' GROUP BY LOWER(extension))"));
    // The recount takes the bare extension from the row that MIN(id) picks, as SQLite does with a
    // single MIN(). Rows 3 "JPG" and 7 "jpg" give key "jpg", spelling "JPG", count 2. A failed
    // step or commit rolls all of it back.
    if (!done || !db.commit()) {
        qWarning() << "[DatabaseManager] Dropping carved files from sector" << sector << "failed:" << q.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Filtered reads

QString DatabaseManager::folderExpression()
{
    // Everything up to the last '/': the right end is cut back over every
    // character the path has except '/'. The folder index is on the same text.
    return QStringLiteral("rtrim(fullPath, replace(fullPath, '/', ''))");
}

namespace {

// Prepares and binds but does not run; the caller executes it. Forward-only, since rows are read
// once, in order.
QSqlQuery preparedWith(const QSqlDatabase &db, const QString &statement, const QVariantMap &bindings)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(statement);
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
        q.bindValue(it.key(), it.value());
    return q;
}

} // namespace

QList<DatabaseManager::FileTypeCount> DatabaseManager::getDeletedFileTypeCounts(const ResultsFilter &filter)
{
    // Without a filter the count table answers. With one, the rows are grouped afresh, because the
    // count table cannot apply the filter's terms.
    if (filter.isEmpty())
        return getDeletedFileTypeCounts();
    // %1 takes the filter's terms after the fixed conditions, and their placeholders are bound
    // from sql.bindings.
    const ResultsFilter::Sql sql = filter.quickTerms();
    QSqlQuery q = preparedWith(currentConnection(),
                               QStringLiteral("SELECT extension, COUNT(*) AS count FROM deleted_files WHERE isDirectory = 0 "
                                              "AND extension != ''%1 GROUP BY extension ORDER BY count DESC, extension DESC")
                                   .arg(sql.terms),
                               sql.bindings);
    if (!q.exec()) {
        qWarning() << "[DatabaseManager] Failed to get deleted file type counts:" << q.lastError().text();
        return {};
    }
    return readTypeCounts(q);
}

QList<DatabaseManager::FileTypeCount> DatabaseManager::getScannedFileTypeCounts(const ResultsFilter &filter,
                                                                                const QString &linkTable)
{
    if (filter.isEmpty())
        return getScannedFileTypeCounts();
    // The JOIN drops a type that has rows but no row in scanned_file_type_counts.
    const ResultsFilter::Sql sql = filter.carvedTerms(linkTable);
    // A type keeps the spelling the unfiltered counts give it, so its row is
    // the same whichever way it is counted.
    QSqlQuery q = preparedWith(currentConnection(),
                               QStringLiteral("SELECT c.extension, x.n FROM (SELECT LOWER(extension) AS k, COUNT(*) AS n "
                                              "FROM scanned_files WHERE extension IS NOT NULL AND extension != ''%1 "
                                              "GROUP BY LOWER(extension)) AS x JOIN scanned_file_type_counts AS c "
                                              "ON c.lowerExtension = x.k ORDER BY x.k")
                                   .arg(sql.terms),
                               sql.bindings);
    if (!q.exec()) {
        qWarning() << "[DatabaseManager] getScannedFileTypeCounts query failed:" << q.lastError().text();
        return {};
    }
    return readTypeCounts(q);
}

QList<DeletedFileMetadata> DatabaseManager::getDeletedFilesByTypeAfter(const QString &extension, qint64 afterId, int limit,
                                                                       const ResultsFilter &filter)
{
    ResultsFilter::Sql sql = filter.quickTerms();
    // The caller's placeholders are inserted into the filter's own bindings, so a filter
    // placeholder with the same name would be replaced.
    sql.bindings.insert(QStringLiteral(":extension"), extension);
    sql.bindings.insert(QStringLiteral(":after"), afterId);
    sql.bindings.insert(QStringLiteral(":limit"), limit);
    return deletedFilesWhere(
        QStringLiteral(" WHERE extension = :extension AND isDirectory = 0 AND id > :after%1 ORDER BY id ASC LIMIT :limit")
            .arg(sql.terms),
        sql.bindings, "[DatabaseManager] Failed to get deleted files after an id by type:");
}

QList<ScannedFile> DatabaseManager::getScannedFilesByTypeBatch(const QString &extension, int offset, int limit,
                                                               const ResultsFilter &filter, const QString &linkTable)
{
    // Same shape as the unfiltered batch, with the carved terms, which may refer to linkTable.
    ResultsFilter::Sql sql = filter.carvedTerms(linkTable);
    sql.bindings.insert(QStringLiteral(":ext"), extension);
    sql.bindings.insert(QStringLiteral(":limit"), limit);
    sql.bindings.insert(QStringLiteral(":offset"), offset);
    return scannedFilesWhere(
        QStringLiteral(" WHERE LOWER(extension) = LOWER(:ext)%1 LIMIT :limit OFFSET :offset").arg(sql.terms), sql.bindings,
        "getScannedFilesByTypeBatch");
}

QList<qint64> DatabaseManager::getDeletedFileIds(const QString &extension, const ResultsFilter &filter)
{
    // Returns every matching id of a type in id order, so a whole type can be selected without
    // reading its records.
    ResultsFilter::Sql sql = filter.quickTerms();
    sql.bindings.insert(QStringLiteral(":extension"), extension);
    QSqlQuery q = preparedWith(
        currentConnection(),
        QStringLiteral("SELECT id FROM deleted_files WHERE extension = :extension AND isDirectory = 0%1 ORDER BY id").arg(sql.terms),
        sql.bindings);
    QList<qint64> ids;
    if (!q.exec()) {
        qWarning() << "[DatabaseManager] Failed to get deleted file ids:" << q.lastError().text();
        return ids;
    }
    while (q.next())
        ids.append(q.value(0).toLongLong());
    return ids;
}

QList<qint64> DatabaseManager::getScannedFileIds(const QString &extension, const ResultsFilter &filter, const QString &linkTable)
{
    // The carved counterpart of getDeletedFileIds(), matching the type case-insensitively.
    ResultsFilter::Sql sql = filter.carvedTerms(linkTable);
    sql.bindings.insert(QStringLiteral(":ext"), extension);
    QSqlQuery q = preparedWith(
        currentConnection(),
        QStringLiteral("SELECT id FROM scanned_files WHERE LOWER(extension) = LOWER(:ext)%1 ORDER BY id").arg(sql.terms),
        sql.bindings);
    QList<qint64> ids;
    if (!q.exec()) {
        qWarning() << "[DatabaseManager] Failed to get scanned file ids:" << q.lastError().text();
        return ids;
    }
    while (q.next())
        ids.append(q.value(0).toLongLong());
    return ids;
}

// A temp table belongs to its connection. This one exists only on the calling thread's connection
// and is gone when that connection reopens. firstByte is partitionOffset + startCluster ×
// blockSize: offset 1048576, cluster 100 and 4096-byte blocks give 1458176.
QString DatabaseManager::makeQuickStartsTable()
{
    QSqlDatabase db = currentConnection();
    QSqlQuery q(db);
    // The first run of a file is its run of the lowest id; SQLite takes the
    // other columns of an aggregate query with MIN() from that row.
    static const char *const statements[] = {
        "DROP TABLE IF EXISTS temp.quick_starts",
        "CREATE TEMP TABLE quick_starts (firstByte INTEGER, fileSize INTEGER)",
        "INSERT INTO temp.quick_starts (firstByte, fileSize) "
        "SELECT d.partitionOffset + r.startCluster * d.blockSize, d.fileSize FROM "
        "(SELECT fileId, startCluster, MIN(id) FROM deleted_file_runs GROUP BY fileId) AS r "
        "JOIN deleted_files AS d ON d.id = r.fileId WHERE d.isDirectory = 0 AND d.blockSize > 0 AND d.partitionOffset >= 0",
        "CREATE INDEX temp.quick_starts_at ON quick_starts(firstByte, fileSize)",
    };
    // Runs in order; the first failure returns an empty name and leaves the table as far as it
    // got.
    for (const char *statement : statements) {
        if (!q.exec(QLatin1String(statement))) {
            qWarning() << "[DatabaseManager] Failed to list where quick records begin:" << q.lastError().text();
            return {};
        }
    }
    return QStringLiteral("temp.quick_starts");
}

// Folder keys come from folderExpression(). For "/a/b/c.txt" every character other than '/' is
// trimmed from the right end, giving "/a/b/"; a path without '/' gives "".
QList<DatabaseManager::FolderCount> DatabaseManager::getQuickFolderCounts(const ResultsFilter &filter)
{
    const ResultsFilter::Sql sql = filter.quickTerms();
    QSqlQuery q = preparedWith(currentConnection(),
                               QStringLiteral("SELECT partitionOffset, %1 AS folder, COUNT(*) FROM deleted_files "
                                              "WHERE isDirectory = 0%2 GROUP BY partitionOffset, folder")
                                   .arg(folderExpression(), sql.terms),
                               sql.bindings);
    QList<FolderCount> folders;
    if (!q.exec()) {
        qWarning() << "[DatabaseManager] Failed to count files per folder:" << q.lastError().text();
        return folders;
    }
    // false marks a folder that holds files.
    while (q.next())
        folders.append(FolderCount{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt(), false});
    QSqlQuery deleted(currentConnection());
    deleted.setForwardOnly(true);
    // Deleted folders are added under their own full path with a count of 0. The filter does not
    // apply to them, and if this query fails they are simply left out.
    if (deleted.exec(QStringLiteral("SELECT partitionOffset, fullPath FROM deleted_files WHERE isDirectory = 1"))) {
        while (deleted.next())
            folders.append(FolderCount{deleted.value(0).toLongLong(), deleted.value(1).toString(), 0, true});
    }
    return folders;
}

QList<DeletedFileMetadata> DatabaseManager::getDeletedFilesInFolder(qint64 partitionOffset, const QStringList &folders,
                                                                    qint64 afterId, int limit, const ResultsFilter &filter)
{
    // No folders means no query.
    if (folders.isEmpty())
        return {};
    ResultsFilter::Sql sql = filter.quickTerms();
    QStringList names;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        // Each folder gets its own placeholder, :dir0, :dir1 and so on. The key is compared
        // through the same expression the folder index is built on.
        names << QStringLiteral(":dir%1").arg(i);
        sql.bindings.insert(names.last(), folders.at(i));
    }
    sql.bindings.insert(QStringLiteral(":partition"), partitionOffset);
    sql.bindings.insert(QStringLiteral(":after"), afterId);
    sql.bindings.insert(QStringLiteral(":limit"), limit);
    return deletedFilesWhere(QStringLiteral(" WHERE partitionOffset = :partition AND %1 IN (%2) AND isDirectory = 0 "
                                            "AND id > :after%3 ORDER BY id ASC LIMIT :limit")
                                 .arg(folderExpression(), names.join(QLatin1Char(',')), sql.terms),
                             sql.bindings, "[DatabaseManager] Failed to get the files of a folder:");
}

QHash<qint64, QString> DatabaseManager::getDeletedFileIdsInFolders(qint64 partitionOffset, const QStringList &folders,
                                                                   const ResultsFilter &filter)
{
    QHash<qint64, QString> files;
    if (folders.isEmpty())
        return files;
    // A folder with thousands of subfolders would pass SQLite's limit of
    // bound values: the folders go into a table of this connection instead.
    QSqlDatabase db = currentConnection();
    // The temp table lives on this thread's connection and is emptied at each call. INSERT OR
    // IGNORE drops repeated folders.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS picked_folders (folder TEXT PRIMARY KEY)"))
        || !q.exec(QStringLiteral("DELETE FROM temp.picked_folders"))) {
        qWarning() << "[DatabaseManager] Failed to list the folders of a check:" << q.lastError().text();
        return files;
    }
    // The inserts share one transaction when one can begin; otherwise each commits alone.
    const bool ownTransaction = db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT OR IGNORE INTO temp.picked_folders (folder) VALUES (?)"));
    for (const QString &folder : folders) {
        insert.bindValue(0, folder);
        if (!insert.exec()) {
            qWarning() << "[DatabaseManager] Failed to list the folders of a check:" << insert.lastError().text();
            if (ownTransaction)
                db.rollback();
            return files;
        }
    }
    if (ownTransaction)
        db.commit();
    ResultsFilter::Sql sql = filter.quickTerms();
    sql.bindings.insert(QStringLiteral(":partition"), partitionOffset);
    QSqlQuery select = preparedWith(db,
                                    QStringLiteral("SELECT id, extension FROM deleted_files WHERE partitionOffset = :partition "
                                                   "AND %1 IN (SELECT folder FROM temp.picked_folders) AND isDirectory = 0%2")
                                        .arg(folderExpression(), sql.terms),
                                    sql.bindings);
    if (!select.exec()) {
        qWarning() << "[DatabaseManager] Failed to get the files below a folder:" << select.lastError().text();
        return files;
    }
    // Maps each matching id to its extension.
    while (select.next())
        files.insert(select.value(0).toLongLong(), select.value(1).toString());
    return files;
}

// The table keeps its ids on this thread's connection between calls, so each call applies only the
// change. Removals go before additions, so an id in both sets ends up in the table.
QString DatabaseManager::updateQuickIdTable(const QSet<qint64> &added, const QSet<qint64> &removed)
{
    QSqlDatabase db = currentConnection();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS checked_quick_ids (id INTEGER PRIMARY KEY)"))) {
        qWarning() << "[DatabaseManager] Failed to make the table of checked ids:" << q.lastError().text();
        return {};
    }
    const bool ownTransaction = db.transaction();
    const auto apply = [&db](const char *statement, const QSet<qint64> &ids) {
        QSqlQuery each(db);
        each.prepare(QLatin1String(statement));
        for (const qint64 id : ids) {
            each.bindValue(0, id);
            if (!each.exec()) {
                qWarning() << "[DatabaseManager] Failed to change the table of checked ids:" << each.lastError().text();
                return false;
            }
        }
        return true;
    };
    // The && stops at the first failed statement; with its own transaction the whole change is
    // then rolled back.
    const bool done = apply("DELETE FROM temp.checked_quick_ids WHERE id = ?", removed)
                      && apply("INSERT OR IGNORE INTO temp.checked_quick_ids (id) VALUES (?)", added);
    if (ownTransaction) {
        if (done)
            db.commit();
        else
            db.rollback();
    }
    // Returns an empty name on failure.
    return done ? QStringLiteral("temp.checked_quick_ids") : QString();
}

QList<DatabaseManager::FolderCount> DatabaseManager::getCheckedFolderCounts(const QString &idTable,
                                                                            const QSet<QString> &types,
                                                                            const ResultsFilter &filter)
{
    ResultsFilter::Sql sql = filter.quickTerms();
    QStringList checked;
    // idTable is put into the SQL text as it stands, so it must be a table name such as the one
    // updateQuickIdTable() returns.
    if (!idTable.isEmpty())
        checked << QStringLiteral("id IN (SELECT id FROM %1)").arg(idTable);
    // Checked types are compared with extension as stored, letter case included.
    if (!types.isEmpty()) {
        QStringList names;
        int i = 0;
        for (const QString &type : types) {
            names << QStringLiteral(":checkedType%1").arg(i++);
            sql.bindings.insert(names.last(), type);
        }
        checked << QStringLiteral("extension IN (%1)").arg(names.join(QLatin1Char(',')));
    }
    QList<FolderCount> folders;
    // With neither ids nor types, nothing is checked and no query runs.
    if (checked.isEmpty())
        return folders;
    // A file counts once even when both its id and its type are checked, because the two tests are
    // joined by OR.
    QSqlQuery q = preparedWith(currentConnection(),
                               QStringLiteral("SELECT partitionOffset, %1 AS folder, COUNT(*) FROM deleted_files "
                                              "WHERE isDirectory = 0 AND (%2)%3 GROUP BY partitionOffset, folder")
                                   .arg(folderExpression(), checked.join(QStringLiteral(" OR ")), sql.terms),
                               sql.bindings);
    if (!q.exec()) {
        qWarning() << "[DatabaseManager] Failed to count the checked files per folder:" << q.lastError().text();
        return folders;
    }
    while (q.next())
        folders.append(FolderCount{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt(), false});
    return folders;
}
