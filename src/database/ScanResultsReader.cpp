/*
 * Runs the results view's database reads on the reader's thread and answers each with a signal
 * carrying the request's token. Most reads pass the last filter given to setFilter(). The
 * type-view reads first drop requests older than the latest token, and readCheckedFolders() drops
 * those older than the latest check token. Carved pages are matched to quick records held in
 * memory: loadLinkRecords() fills them once, with an index by first disk byte, and readPage()
 * links each page against them. linkTable() supplies the database table the linked-copy filter
 * needs.
 */
#include "database/ScanResultsReader.h"

#include "recovery/FindingLinks.h"

#include <algorithm>

ScanResultsReader::ScanResultsReader(DatabaseManager *database, QObject *parent)
    : QObject(parent), m_database(database)
{
    // Registered so these types can travel as arguments of queued slots and signals between
    // threads.
    registerScanRecordTypes();
    qRegisterMetaType<DatabaseManager::FileTypeCount>("DatabaseManager::FileTypeCount");
    qRegisterMetaType<QList<DatabaseManager::FileTypeCount>>("QList<DatabaseManager::FileTypeCount>");
    qRegisterMetaType<QHash<qint64, QString>>("QHash<qint64,QString>");
    qRegisterMetaType<ResultsFilter>("ResultsFilter");
    qRegisterMetaType<QList<qint64>>("QList<qint64>");
    qRegisterMetaType<DatabaseManager::FolderCount>("DatabaseManager::FolderCount");
    qRegisterMetaType<QList<DatabaseManager::FolderCount>>("QList<DatabaseManager::FolderCount>");
    qRegisterMetaType<QSet<qint64>>("QSet<qint64>");
    qRegisterMetaType<QSet<QString>>("QSet<QString>");
}

void ScanResultsReader::setFilter(const ResultsFilter &filter)
{
    m_filter = filter;
}

QString ScanResultsReader::linkTable()
{
    // Empty unless linked copies are being hidden and the quick records are final. The table is
    // built on the first such call, and the same name is returned after that, whatever later
    // filters hold.
    if (!m_filter.hideLinkedCopies || !m_database || !m_quickFinal.load())
        return {};
    if (m_linkTable.isEmpty())
        m_linkTable = m_database->makeQuickStartsTable();
    return m_linkTable;
}

void ScanResultsReader::readCounts(quint64 token)
{
    if (!m_database || stale(token))
        return;
    // Totals the per-type counts of one list.
    const auto sum = [](const QList<DatabaseManager::FileTypeCount> &counts) {
        int total = 0;
        for (const DatabaseManager::FileTypeCount &c : counts)
            total += c.count;
        return total;
    };
    const QList<DatabaseManager::FileTypeCount> quick = m_database->getDeletedFileTypeCounts(m_filter);
    const QList<DatabaseManager::FileTypeCount> deep = m_database->getScannedFileTypeCounts(m_filter, linkTable());
    // Unfiltered, the counts come from the tables the inserts keep: cheap.
    const int all = m_filter.isEmpty()
                        ? sum(quick) + sum(deep)
                        : sum(m_database->getDeletedFileTypeCounts()) + sum(m_database->getScannedFileTypeCounts());
    emit countsRead(quick, deep, all, token);
}

void ScanResultsReader::readTypeIds(bool deep, const QString &extension, quint64 token)
{
    if (!m_database || stale(token))
        return;
    emit typeIdsRead(deep, extension,
                     deep ? m_database->getScannedFileIds(extension, m_filter, linkTable())
                          : m_database->getDeletedFileIds(extension, m_filter),
                     token);
}

void ScanResultsReader::readFolders(quint64 token)
{
    // The folder reads check no token before running; the token only goes back with the answer.
    if (!m_database)
        return;
    emit foldersRead(m_database->getQuickFolderCounts(m_filter), token);
}

void ScanResultsReader::readFolderPage(qint64 partitionOffset, const QStringList &folders, qint64 afterId, int limit,
                                       const QString &key, quint64 token)
{
    if (!m_database)
        return;
    emit folderPageRead(key, m_database->getDeletedFilesInFolder(partitionOffset, folders, afterId, limit, m_filter), token);
}

void ScanResultsReader::readFolderIds(qint64 partitionOffset, const QStringList &folders, bool checked,
                                      const QString &key, quint64 token)
{
    if (!m_database)
        return;
    emit folderIdsRead(key, m_database->getDeletedFileIdsInFolders(partitionOffset, folders, m_filter), checked, token);
}

void ScanResultsReader::readCheckedFolders(const QSet<qint64> &quickIds, const QSet<QString> &quickTypes, quint64 token)
{
    if (!m_database || token < m_latestCheckToken.load())
        return;
    // Only the difference from the set the database's table holds is sent: with {1,2,3} stored and
    // {2,3,4} asked, 4 is added and 1 removed. With no table yet, the whole set is added. If the
    // database hands back no table name, the remembered set is cleared so the next call starts
    // over.
    if (m_checkedIdTable.isEmpty() || quickIds != m_checkedIds) {
        const QSet<qint64> added = m_checkedIdTable.isEmpty() ? quickIds : QSet<qint64>(quickIds).subtract(m_checkedIds);
        const QSet<qint64> removed = m_checkedIdTable.isEmpty() ? QSet<qint64>() : QSet<qint64>(m_checkedIds).subtract(quickIds);
        m_checkedIdTable = m_database->updateQuickIdTable(added, removed);
        m_checkedIds = m_checkedIdTable.isEmpty() ? QSet<qint64>() : quickIds;
    }
    emit checkedFoldersRead(m_database->getCheckedFolderCounts(m_checkedIdTable, quickTypes, m_filter), token);
}

void ScanResultsReader::readPage(bool deep, const QString &extension, int offset, qint64 afterId, int limit,
                                 quint64 token)
{
    if (!m_database || stale(token))
        return;
    if (!deep) {
        emit quickPageRead(extension, offset, m_database->getDeletedFilesByTypeAfter(extension, afterId, limit, m_filter),
                           token);
        return;
    }
    // Carved rows are paged by offset, while quick rows above start after the id afterId.
    QList<ScannedFile> files = m_database->getScannedFilesByTypeBatch(extension, offset, limit, m_filter, linkTable());
    QHash<qint64, QString> paths;
    // Link records are loaded only once the quick scan is final, on the first deep page after
    // that.
    if (m_quickFinal.load())
        loadLinkRecords();
    if (m_linkLoaded) {
        // Only the records whose data starts where a finding of the page
        // starts can be its file; they go to the linking in the list's
        // order, which decides between records of one place.
        QList<qsizetype> at;
        for (const ScannedFile &file : std::as_const(files)) {
            // A sector size below 1 is taken as 512, as in the SQL link test, so sector 2048 of
            // unknown size starts at byte 1048576.
            const quint64 sectorSize = file.sectorSize < 1 ? 512 : file.sectorSize;
            const qint64 first = qint64(file.sectorNumber * sectorSize);
            for (auto it = m_linkByFirstByte.constFind(first); it != m_linkByFirstByte.constEnd() && it.key() == first;
                 ++it)
                at.append(it.value());
        }
        // Sorting and removing repeats leaves each candidate once, in the order of m_linkRecords,
        // even when several findings share a start.
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        QList<DeletedFileMetadata> candidates;
        for (qsizetype i : std::as_const(at))
            candidates.append(m_linkRecords.at(i));
        // The deep scan reads the drive the quick scan read, so both count
        // disk bytes from the same start.
        FindingLinks::link(files, candidates);
        for (const ScannedFile &file : std::as_const(files)) {
            if (file.linkedQuickId < 0)
                continue;
            // Paths are keyed by record id; a record with no full path is named by its file name.
            for (const DeletedFileMetadata &record : std::as_const(candidates)) {
                if (record.id == file.linkedQuickId)
                    paths.insert(record.id, record.fullPath.isEmpty() ? record.fileName : record.fullPath);
            }
        }
    }
    emit deepPageRead(extension, offset, files, paths, token);
}

void ScanResultsReader::readRecords(const QSet<qint64> &quickIds, const QSet<qint64> &deepIds, quint64 token)
{
    if (!m_database)
        return;
    // An empty id set skips its query and sends an empty list.
    const QList<DeletedFileMetadata> quick = quickIds.isEmpty() ? QList<DeletedFileMetadata>()
                                                                : m_database->getDeletedFilesForSelection(quickIds, {});
    const QList<ScannedFile> deep = deepIds.isEmpty() ? QList<ScannedFile>() : m_database->getScannedFilesForSelection(deepIds, {});
    emit recordsRead(quick, deep, token);
}

void ScanResultsReader::loadLinkRecords()
{
    if (m_linkLoaded || !m_database)
        return;
    // Marked loaded even when no records come back, so the records are read at most once.
    m_linkRecords = m_database->getAllDeletedFiles();
    m_linkLoaded = true;
    for (qsizetype i = 0; i < m_linkRecords.size(); ++i) {
        const qint64 at = FindingLinks::firstByteOnDisk(m_linkRecords.at(i));
        // Records whose first byte is negative are not indexed, so they never become candidates.
        if (at >= 0)
            m_linkByFirstByte.insert(at, i);
    }
}
