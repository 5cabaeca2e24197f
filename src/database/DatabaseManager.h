#pragma once

// The store of the current scan: quick-scan files with their cluster runs and
// deep-scan files, in one SQLite file that scan workers on several threads
// write while the user interface counts and pages through it. Each thread uses
// its own connection (named after its thread id); one mutex serialises the
// inserts and the per-type reads. The database only ever holds the current
// scan: it is emptied before every scan and deleted at the end.
//
// A scan can find a million files while the user interface asks for the
// per-type counts several times a second, so the counts are not computed from
// the rows: one row per type in two small tables is kept in the same
// transaction as the insert, and the count getters read those without waiting
// for the writers (the write-ahead log gives them a committed snapshot). Rows
// of the scan tables are only ever inserted; a reset drops the tables, their
// triggers and the counts together.

#include "core/ScanRecords.h"
#include "database/ResultsFilter.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

class DatabaseManager : public QObject {
    Q_OBJECT
public:
    struct FileTypeCount {
        QString description;
        QString extension;
        int count = 0;
    };

    explicit DatabaseManager(QObject *parent = nullptr);
    ~DatabaseManager() override;

    bool openDatabase(const QString &baseDir);
    // Reads the scan database at `databasePath` as it is, through connections
    // of this manager's threads, without emptying it; the file stays when this
    // manager goes. For readers beside the scan's own manager (a restore job).
    bool attachDatabase(const QString &databasePath);
    void resetDatabase();
    void cleanShutdown();
    QSqlDatabase currentConnection() const;
    bool createTables();
    // For a writer that fills the quick-scan tables in one go and reads them
    // afterwards, or never: the next openDatabase() or createTables() leaves
    // out the indexes of the quick-scan tables, which cost more to keep up
    // row by row than to build once over the finished rows, and
    // buildDeferredIndexes() builds them (nothing to do when none are
    // missing). Until then every read is right, but slow on a large scan.
    void setDeferQuickScanIndexes(bool defer);
    bool buildDeferredIndexes();

    bool insertDeletedFile(const DeletedFileMetadata &file);
    // Several files in one commit; returns how many rows were inserted.
    int insertDeletedFiles(const QList<DeletedFileMetadata> &files);
    bool insertRunlistForFile(qint64 fileId, const QList<FileRun> &runs);
    bool insertScannedFile(const ScannedFile &file);
    // Several files in one commit; returns how many rows were stored.
    int insertScannedFiles(const QList<ScannedFile> &files);
    // What the checks after the scan found (DeletedFileMetadata's
    // overwrittenPercent and verified; ScannedFile's verified and content
    // facts), written over the rows of the same ids in one commit; returns
    // how many rows were updated.
    int storeDeletedFileChecks(const QList<DeletedFileMetadata> &files);
    int storeScannedFileChecks(const QList<ScannedFile> &files);
    // The driver's text for the calling thread's last failed insert or commit.
    QString lastWriteError() const;

    QList<FileRun> getRunlistForFile(qint64 fileId);
    QList<DeletedFileMetadata> getAllDeletedFiles();
    QList<DeletedFileMetadata> getDeletedFilesByType(const QString &extension);
    QList<DeletedFileMetadata> getDeletedFilesByTypeBatch(const QString &extension, int offset, int limit);
    // The next `limit` records of a type after the record `afterId`, in the
    // order they were stored: pages read this way neither repeat nor miss a
    // record while the scan goes on adding to the type.
    QList<DeletedFileMetadata> getDeletedFilesByTypeAfter(const QString &extension, qint64 afterId, int limit);
    QList<ScannedFile> getAllScannedFiles();
    // The next `limit` files (quick: no folders) after the record `afterId`,
    // in the order they were stored: a pass over every finding a page at a
    // time.
    QList<DeletedFileMetadata> getDeletedFilesAfter(qint64 afterId, int limit);
    QList<ScannedFile> getScannedFilesAfter(qint64 afterId, int limit);
    QList<ScannedFile> getScannedFilesByType(const QString &extension);
    QList<ScannedFile> getScannedFilesByTypeBatch(const QString &extension, int offset, int limit);
    QList<FileTypeCount> getDeletedFileTypeCounts();

    // What a restore selection names: the records with these ids and all
    // records of these types (lower-case extensions), each once, in id order.
    // Folders are never part of it.
    QList<DeletedFileMetadata> getDeletedFilesForSelection(const QSet<qint64> &ids, const QSet<QString> &types);
    QList<ScannedFile> getScannedFilesForSelection(const QSet<qint64> &ids, const QSet<QString> &types);
    // The quick-scan files of these sizes: the only ones a carved file of one
    // of these lengths can be the same file as.
    QList<DeletedFileMetadata> getDeletedFilesOfSizes(const QSet<quint64> &sizes);
    QList<FileTypeCount> getScannedFileTypeCounts();

    // "JPEG Images", "PDF Documents", "XYZ Files" for an unknown extension,
    // "Unknown Files" for none: in English, as stored and printed.
    QString getFileTypeDescription(const QString &extension) const;
    // The same description in the language the windows show.
    static QString shownFileTypeDescription(const QString &extension);

    // How far one stage of the scan has come: the resume point of a later
    // run. `reach` is what the deep scan's ranges hand across that point
    // (see DeepScanner::ResumePoint), as "start-end" byte pairs.
    struct StageProgress {
        QString stage; // "quick" or "deep"
        qint64 finishedBelowSector = 0;
        qint64 totalSectors = -1;
        bool done = false;
        QString reach;
    };
    // Written in one transaction of its own under the writers' lock, so a
    // snapshot of the database (a backup, or a crash) holds one state of it.
    bool recordScanProgress(const StageProgress &progress);
    QList<StageProgress> scanProgress();
    // Copies the database as one consistent snapshot into a new SQLite file
    // at `path` while the scan may go on writing; the file is replaced.
    bool backupTo(const QString &path, QString *error) const;
    // Drops the carved files that start at `sector` or later, with their
    // counts: what a resumed deep scan from there finds again.
    bool dropScannedFilesFrom(qint64 sector);
    // The same reads narrowed by a filter (an empty filter reads what the
    // plain getters read). `linkTable` is what makeQuickStartsTable() made
    // on the calling thread's connection, or empty while there is none.
    QList<FileTypeCount> getDeletedFileTypeCounts(const ResultsFilter &filter);
    QList<FileTypeCount> getScannedFileTypeCounts(const ResultsFilter &filter, const QString &linkTable);
    QList<DeletedFileMetadata> getDeletedFilesByTypeAfter(const QString &extension, qint64 afterId, int limit,
                                                          const ResultsFilter &filter);
    QList<ScannedFile> getScannedFilesByTypeBatch(const QString &extension, int offset, int limit,
                                                  const ResultsFilter &filter, const QString &linkTable);
    // The ids of a type's files that pass the filter, in id order.
    QList<qint64> getDeletedFileIds(const QString &extension, const ResultsFilter &filter);
    QList<qint64> getScannedFileIds(const QString &extension, const ResultsFilter &filter, const QString &linkTable);
    // A table, private to the calling thread's connection, of where each
    // quick record's data begins on the disk and its size; made anew on
    // each call. Returns its name, or empty when it could not be made.
    QString makeQuickStartsTable();

    // The original folders of the quick records: each folder (as the
    // record's path has it, up to and with its last '/') with the number of
    // files directly in it that pass the filter; then the deleted folders the
    // scan stored (their own paths, `deleted` set, no count).
    struct FolderCount {
        qint64 partitionOffset = 0;
        QString folder;
        int count = 0;
        bool deleted = false;
    };
    QList<FolderCount> getQuickFolderCounts(const ResultsFilter &filter);
    // The next `limit` files after `afterId` directly in one of `folders`
    // (spellings of one folder) of a partition, in id order.
    QList<DeletedFileMetadata> getDeletedFilesInFolder(qint64 partitionOffset, const QStringList &folders, qint64 afterId,
                                                       int limit, const ResultsFilter &filter);
    // The expression that gives a record's folder from its fullPath.
    static QString folderExpression();
    // Every file directly in one of `folders` (each a folder as the records'
    // paths spell it) of a partition that passes the filter: id and
    // extension. What a check of a whole folder and the folders below it
    // stands for.
    QHash<qint64, QString> getDeletedFileIdsInFolders(qint64 partitionOffset, const QStringList &folders,
                                                      const ResultsFilter &filter);
    // A table of quick record ids, private to the calling thread's
    // connection: made when missing, then `added` put in and `removed` taken
    // out. Returns its name, or empty when it could not be made.
    QString updateQuickIdTable(const QSet<qint64> &added, const QSet<qint64> &removed);
    // Per folder (as getQuickFolderCounts() gives them), the files that pass
    // the filter and are checked: of one of `types` or listed in `idTable`.
    QList<FolderCount> getCheckedFolderCounts(const QString &idTable, const QSet<QString> &types,
                                              const ResultsFilter &filter);

    QString databasePath() const { return m_databasePath; }

private:
    void deleteDatabaseFiles();
    bool createSchema(QSqlDatabase &db);
    bool createTypeCountsAndPageIndexes(QSqlQuery &q);
    static bool createQuickScanIndexes(QSqlQuery &q);
    // One prepared statement on the connection's SQLite handle, reused row
    // after row; finalised when it goes.
    class Statement {
    public:
        Statement(sqlite3 *db, const char *sql);
        ~Statement();
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;
        explicit operator bool() const { return m_stmt != nullptr; }
        sqlite3_stmt *handle() const { return m_stmt; }
        void bindText(int index, const QString &text);
        void bindInt(int index, qint64 value);
        // The text is written into `text` (IsoDateText::kMaxSize bytes),
        // which must outlive the step.
        void bindDate(int index, const QDateTime &time, char *text);
        // Runs the statement and makes it ready for the next bindings.
        bool step();
        // The same for a statement whose every value is bound anew before
        // each step: the old bindings need not be cleared.
        bool stepAndRebind();
        void finish();
        QString errorText() const;

    private:
        sqlite3 *m_db = nullptr;
        sqlite3_stmt *m_stmt = nullptr;
    };
    int storeChecks(const char *sql, qsizetype count, const std::function<void(sqlite3_stmt *, qsizetype)> &bind);
    static bool insertRunRows(Statement &runInsert, qint64 fileId, const QList<FileRun> &runs);
    // With `allRuns` the runs come from there (by file id), else one query
    // per file.
    QList<DeletedFileMetadata> readDeletedFiles(QSqlQuery &query, const QHash<qint64, QList<FileRun>> *allRuns = nullptr);
    void readRunsOf(QList<DeletedFileMetadata> &files);
    QList<ScannedFile> readScannedFiles(QSqlQuery &query);
    QList<FileTypeCount> readTypeCounts(QSqlQuery &query) const;
    // One guarded query over a table with a clause appended to its columns;
    // the scanned-file form names its caller in the log lines.
    QList<DeletedFileMetadata> deletedFilesWhere(const QString &clause, const QVariantMap &bindings, const char *failure);
    QList<ScannedFile> scannedFilesWhere(const QString &clause, const QVariantMap &bindings, const char *caller);

    // Runs `clause` (with a "%1" for a list of values) once per slice of
    // `values`, so no statement exceeds SQLite's limit of bound variables.
    template<typename Record, typename Value>
    void collectWhere(QList<Record> &out, const QString &clause, const QList<Value> &values,
                      QList<Record> (DatabaseManager::*where)(const QString &, const QVariantMap &, const char *));

    mutable QMutex m_mutex;
    bool m_ownsFile = true; // false for an attached database: never deleted from here
    QString m_databasePath;
    QString m_baseDir;
    bool m_deferQuickScanIndexes = false;
    bool m_quickScanIndexesPending = false;
};

Q_DECLARE_METATYPE(DatabaseManager::FileTypeCount)
Q_DECLARE_METATYPE(DatabaseManager::FolderCount)
