#pragma once

// The quick scan's engine: opens the disk that holds a volume, finds the
// volume's file system and reports every deleted name in it with the cluster
// runs its metadata still points to. When the volume's own offset yields
// nothing it walks the partition table, and without one it looks for boot
// sectors at likely offsets. Runs synchronously on the calling thread; only
// stopExtraction() may be called from elsewhere.

#include "core/ScanRecords.h"

#include <QObject>
#include <QString>

#include <atomic>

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

signals:
    void fileFound(const DeletedFileMetadata &file);
    void progressUpdated(qint64 current, qint64 total);
    void extractionFinished(int totalFiles);

private:
    void walkFileSystemAt(qint64 offset);
    void walkPartitionTable(qint64 offset, bool *found);
    void scanForFilesystemSignatures(qint64 baseOffset);
    bool fileWalkCallback(TSK_FS_FILE *file, const char *path);
    void emitMetadata(TSK_FS_FILE *file, const QString &parentPath);

    QString m_drivePath;
    TSK_IMG_INFO *m_image = nullptr;
    TSK_FS_INFO *m_fileSystem = nullptr;
    qint64 m_filesFound = 0;
    qint64 m_partitionOffset = 0;
    std::atomic<bool> m_stop{false};
    bool m_readBlockContents = false;
};
