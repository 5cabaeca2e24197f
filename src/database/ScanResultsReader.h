#pragma once

// Reads what the results view shows from the scan database, on a thread of
// its own: the per-type counts and pages of files. Requests arrive as queued
// calls and answers go back as signals, so the thread that shows the results
// never runs a statement. The reader's thread has its own connection to the
// database (DatabaseManager keeps one per thread).
//
// A carved file that is also a quick-scan record is linked to that record
// here: the quick records are read once, when the first page of carved files
// is asked for after the quick scan has ended, and every page after that is
// linked against them.
//
// Counts and pages follow the filter last handed in (setFilter is queued like
// the reads, so every read after it sees it). The folder view's reads, the
// folders with their file counts and a folder's files a page at a time, come
// from here too. Each answer carries the token of its request, so the model
// can drop answers to requests made before the filter changed.

#include "core/ScanRecords.h"
#include "database/DatabaseManager.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class ScanResultsReader : public QObject {
    Q_OBJECT
public:
    explicit ScanResultsReader(DatabaseManager *database, QObject *parent = nullptr);

    // Whether the quick scan has ended, so the quick records are final and
    // carved pages can be linked against them. Safe from any thread.
    void setQuickRecordsFinal(bool final) { m_quickFinal.store(final); }
    // Requests of the type view with an older token than this are skipped
    // when their turn comes: after a burst of filter changes only the last
    // one's counts are worked out. Safe from any thread.
    void setLatestToken(quint64 token) { m_latestToken.store(token); }
    // The same for readCheckedFolders(): a burst of check changes is
    // counted once, for the last. Safe from any thread.
    void setLatestCheckToken(quint64 token) { m_latestCheckToken.store(token); }

public slots:
    void setFilter(const ResultsFilter &filter);
    void readCounts(quint64 token);
    // Quick records come after the record `afterId` in the order they were
    // stored (a scan that adds records cannot shift a page); carved ones from
    // `offset`, in the order they were stored too.
    void readPage(bool deep, const QString &extension, int offset, qint64 afterId, int limit, quint64 token);
    // The records with these ids again, as they are stored now.
    void readRecords(const QSet<qint64> &quickIds, const QSet<qint64> &deepIds, quint64 token);
    // Every id of a type that passes the filter.
    void readTypeIds(bool deep, const QString &extension, quint64 token);
    void readFolders(quint64 token);
    void readFolderPage(qint64 partitionOffset, const QStringList &folders, qint64 afterId, int limit,
                        const QString &key, quint64 token);
    // The files (id and extension) directly in any of `folders` of a
    // partition that pass the filter: what checking or unchecking a folder
    // and everything below it stands for. `checked` and `key` come back as
    // they went.
    void readFolderIds(qint64 partitionOffset, const QStringList &folders, bool checked, const QString &key,
                       quint64 token);
    // Per folder, how many files that pass the filter the selection holds
    // (its quick ids and whole quick types). Only what changed since the last
    // call goes to the database.
    void readCheckedFolders(const QSet<qint64> &quickIds, const QSet<QString> &quickTypes, quint64 token);

signals:
    // The type counts under the filter, and the number of files the scan
    // found whatever the filter.
    void countsRead(const QList<DatabaseManager::FileTypeCount> &quick,
                    const QList<DatabaseManager::FileTypeCount> &deep, int allFiles, quint64 token);
    void quickPageRead(const QString &extension, int offset, const QList<DeletedFileMetadata> &files, quint64 token);
    // `linkedPaths` names, by quick record id, the path of each record a
    // file of the page is linked to.
    void deepPageRead(const QString &extension, int offset, const QList<ScannedFile> &files,
                      const QHash<qint64, QString> &linkedPaths, quint64 token);
    void recordsRead(const QList<DeletedFileMetadata> &quick, const QList<ScannedFile> &deep, quint64 token);
    void typeIdsRead(bool deep, const QString &extension, const QList<qint64> &ids, quint64 token);
    void foldersRead(const QList<DatabaseManager::FolderCount> &folders, quint64 token);
    void folderPageRead(const QString &key, const QList<DeletedFileMetadata> &files, quint64 token);
    void folderIdsRead(const QString &key, const QHash<qint64, QString> &files, bool checked, quint64 token);
    void checkedFoldersRead(const QList<DatabaseManager::FolderCount> &folders, quint64 token);

private:
    void loadLinkRecords();
    // The table of where quick records begin, once they are final: the
    // filter that hides carved copies needs it.
    QString linkTable();

    DatabaseManager *m_database = nullptr;
    bool stale(quint64 token) const { return token < m_latestToken.load(); }

    std::atomic<bool> m_quickFinal{false};
    std::atomic<quint64> m_latestToken{0};
    std::atomic<quint64> m_latestCheckToken{0};
    QSet<qint64> m_checkedIds; // what the database's table of checked ids holds
    QString m_checkedIdTable;
    bool m_linkLoaded = false;
    QList<DeletedFileMetadata> m_linkRecords;
    QMultiHash<qint64, qsizetype> m_linkByFirstByte;
    ResultsFilter m_filter;
    QString m_linkTable;
};
