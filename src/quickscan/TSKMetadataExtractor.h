#pragma once

// The quick scan's engine: opens the disk that holds a volume, finds the
// volume's file system and reports every deleted file libtsk can see in it,
// once each, with the cluster runs its metadata still points to: unallocated
// names, names left in freed NTFS index slots whose metadata entry is free,
// and, after every named file, the orphans libtsk finds through metadata
// entries alone. When the volume's own offset yields nothing it walks the
// partition table, and without one it looks for boot sectors at likely
// offsets. Runs synchronously on the calling thread; only stopExtraction()
// may be called from elsewhere.

#include "core/ReadFailures.h"
#include "core/ScanRecords.h"
#include "quickscan/RawFolderReader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>


struct TSK_IMG_INFO;
struct TSK_FS_INFO;
struct TSK_FS_FILE;

// The context of one file's block walk: grows maximal runs of consecutive
// block addresses in the order the blocks arrive.
struct RunCollector {
    QList<FileRun> *runs = nullptr;
    quint64 currentStart = 0;
    quint64 currentLength = 0;
    bool hasCurrent = false;
};
void runlistBlockCallback(RunCollector &collector, quint64 address);

class TSKMetadataExtractor : public QObject {
    Q_OBJECT
public:
    TSKMetadataExtractor(const QString &drivePath, QObject *parent = nullptr);
    ~TSKMetadataExtractor() override;

    void extractFilesAsync();
    void stopExtraction();

    // Whether the block walk has libtsk read every block's content; the runs
    // are the same either way, reading only costs time.
    void setReadBlockContents(bool read) { m_readBlockContents = read; }
    // Whether the orphan search runs after the named walk (it does unless a
    // benchmark measures the walk without it).
    void setSearchOrphans(bool search) { m_searchOrphans = search; }
    // What libtsk could not read from the disk during the last extraction.
    ReadFailures::Summary readFailureSummary() const { return m_readFailures.summary(); }
    // Whether FAT and exFAT folders are read raw for the full names and the folders of
    // deleted entries that libtsk's walk loses (it does unless a benchmark
    // measures the walk without it).
    void setReadFatFolders(bool read) { m_readFatFolders = read; }

signals:
    void fileFound(const DeletedFileMetadata &file);
    // A deleted folder (isDirectory set, its path in fullPath): the results
    // mark it in the folder tree. Not counted among the files.
    void deletedFolderFound(const DeletedFileMetadata &folder);
    void progressUpdated(qint64 current, qint64 total);
    void extractionFinished(int totalFiles);
    // The walk is alive even when it finds nothing: emitted every so often
    // while names go by, and with `longStepAhead` right before a step that
    // reports nothing for a long time (the orphan search), so a receiver that
    // holds records back can store them first.
    void walkProgress(bool longStepAhead);
    // How far the named walk of the current file system is: entries visited
    // of the metadata entries libtsk counts in it. Names and entries do not
    // match one to one, so `visited` can pass `total` near the end; emitted
    // with walkProgress and once with visited == total when a walk ends.
    void entriesWalked(qint64 visited, qint64 total);
    // The disk cannot be opened, or its reads kept failing: emitted before
    // extractionFinished, whose count is then what was found before.
    void sourceFailed(const QString &error);
    // Emitted before extractionFinished when reads of `areas` stretches failed.
    void readErrorsFound(qint64 areas);

private:
    void walkFileSystemAt(qint64 offset);
    void walkPartitionTable(qint64 offset, bool *found);
    void scanForFilesystemSignatures(qint64 baseOffset);
    void searchOrphansAt(qint64 offset);
    bool fileWalkCallback(TSK_FS_FILE *file, const char *path);
    void reportDeletedFolder(TSK_FS_FILE *file, QString parent, const QString &name);
    void emitMetadata(TSK_FS_FILE *file, const QString &parentPath, DeletedFileMetadata::FoundBy how,
                      const QString &name = QString(), const RawFolderReader::Entry *raw = nullptr);
    void mendFatName(const TSK_FS_FILE *file, QString *parentPath, QString *name);
    void reportFatFolders(TSK_FS_INFO *fs);
    void report(const DeletedFileMetadata &record);
    const QString &fileSystemName();
    void recoverFromJournal(TSK_FS_INFO *fs, qint64 offset);
    void collectRuns(TSK_FS_FILE *file, DeletedFileMetadata &record);
    bool isSystemFile(const TSK_FS_FILE *file, const QString &parentPath) const;
    void noteProgress();
    // Whether the disk still gives bytes anywhere (its reads ended failing).
    bool diskAnswers(const QString &diskPath) const;

    QString m_drivePath;
    TSK_IMG_INFO *m_image = nullptr;
    TSK_FS_INFO *m_fileSystem = nullptr;
    qint64 m_filesFound = 0;
    qint64 m_partitionOffset = 0;
    std::atomic<bool> m_stop{false};
    ReadFailures m_readFailures;
    bool m_sourceLost = false;
    bool m_readBlockContents = false;
    bool m_searchOrphans = true;
    bool m_readFatFolders = true;

    // Where file systems were walked, in order, for the orphan search after.
    QList<qint64> m_walkedOffsets;
    // The file systems walked, kept open for their orphan search: libtsk
    // remembers from the named walk which metadata entries have a name and
    // would walk every folder again on a fresh handle.
    struct OpenFileSystems;
    std::unique_ptr<OpenFileSystems> m_open;
    // Metadata addresses already reported per file system: a file reached by
    // two names, or a file system walked twice by the fallbacks, counts once.
    QHash<qint64, QSet<quint64>> m_reported;
    QHash<qint64, QSet<quint64>> m_reportedFolders;
    bool m_inOrphanWalk = false;
    // On ext3/ext4 the walk's deleted files wait until the journal has been
    // read: a file the journal describes whole is reported from there once,
    // not also as the name the walk found with its size cleared.
    bool m_holdBack = false;
    QList<DeletedFileMetadata> m_heldBack;
    QHash<quint64, QString> m_folderPaths;
    // On FAT and exFAT: full names of deleted entries and the rest of deleted folders,
    // read where libtsk's walk loses them. Deleted folders by libtsk's path,
    // with their names rebuilt, and by their entry's address.
    std::unique_ptr<RawFolderReader> m_fat;
    QHash<QString, QString> m_fatFolderPaths;
    QList<QPair<quint64, QString>> m_fatDeletedFolders;
    quint32 m_namesSinceProgress = 0;
    qint64 m_entriesVisited = 0;
    qint64 m_entriesTotal = 0;
    QElapsedTimer m_sinceProgress;
    // The name of the current file system's type, with the type it names.
    std::optional<std::pair<int, QString>> m_fileSystemName;
};
