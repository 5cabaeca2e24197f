#pragma once

// Reads FAT12/16/32 folders raw, through libtsk's read of the file system,
// for what libtsk's own walk loses on deleted entries:
// - the long name: a deleted entry keeps its long-name slots, only their
//   first byte (the sequence number) and the short name's first letter are
//   overwritten; the checksum each long-name slot carries, computed over the
//   11-byte short name, still ties them to the short entry once the lost
//   letter is put back;
// - a long name whose slots begin at the end of the folder's previous
//   cluster: a live folder's chain is followed backwards to it;
// - the rest of a deleted folder: deleting a folder frees its cluster chain,
//   so libtsk reads only the first cluster and the entries in the others
//   turn up as orphans without a folder. The clusters that followed are
//   found again as free clusters holding nothing but deleted entries, near
//   where the folder grew: right after its last cluster, after the data of
//   the files written into it or into other folders meanwhile, or at the end
//   of a run of such clusters just before another deleted folder's first
//   cluster or the place the file system would allocate next (where a writer
//   that grows folders only when it closes them puts them). Among the
//   clusters found there the one that continues this folder is decided by
//   what it holds: long-name slots left open at the end of the last cluster
//   must go on with the same checksum, subfolders must name this folder in
//   their "..", and the files' data must come after the data of the files
//   before. Clusters the FAT gives to a file are never taken.
// Addresses are libtsk's metadata addresses of the short entries (slot
// numbers counted from the first data sector), so records made here and
// records from libtsk's walk are the same files.

#include "quickscan/RawFolderReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

struct TSK_FS_INFO;

class FatDirectoryReader : public RawFolderReader {
public:
    // Null unless the file system is FAT12, FAT16 or FAT32 with a sane boot sector.
    static std::unique_ptr<FatDirectoryReader> open(TSK_FS_INFO *fs);

    // The name of the short entry at `address`: the long name its long-name
    // slots carry when their checksum ties them to it, else the short name
    // (with "_" for a deleted entry's lost first letter); empty when the
    // slot cannot be read or its long name may begin in a cluster before that
    // cannot be found (a free cluster, whose folder lost its chain).
    QString nameAt(quint64 address) override;

    // Entry::name: the long name, or the short name with "_" for its lost first letter.
    // Every deleted entry of the deleted folder whose short entry is at
    // `folderAddress`, across all of its clusters, and recursively those of
    // the deleted folders inside it. A folder whose clusters were already
    // walked here is not walked again.
    QList<Entry> deletedEntriesBelow(quint64 folderAddress, const QString &folderPath, const std::atomic<bool> &stop) override;
    // Once every deleted folder was asked for: the entries of those whose
    // later clusters were not found then, looked for again with what the
    // other folders told meanwhile (where their files' data end, which
    // folders begin where).
    QList<Entry> entriesOfOpenFolders(const std::atomic<bool> &stop) override;

    // The 8-bit checksum of an 11-byte short name that long-name slots carry.
    static quint8 shortNameChecksum(const quint8 *name11);

    // One long-name slot, and one short entry as read from a folder.
    struct Slot {
        bool openStart; // the first slot read, with whatever lay before it unread
        quint8 checksum;
        char16_t chars[13];
    };
    struct Parsed {
        int index = 0; // slot index within the block read
        QString name;
        bool nameUnknown = false; // its long-name slots may begin before what was read
        bool longTied = false;    // named by long-name slots whose checksum fits it
        bool deleted = false;
        bool dot = false;
        bool isFolder = false;
        bool isVolume = false;
        quint32 firstCluster = 0;
        quint32 size = 0;
    };

private:
    explicit FatDirectoryReader(TSK_FS_INFO *fs) : m_fs(fs) {}
    bool readBootSector();
    bool readBytes(qint64 offset, QByteArray *out, qint64 length);
    qint64 sectorOffset(quint64 sector) const { return qint64(sector) * m_bytesPerSector; }
    quint64 clusterSector(quint32 cluster) const { return m_firstClusterSector + quint64(cluster - 2) * m_sectorsPerCluster; }
    quint64 addressOf(quint64 sector, quint32 slotInSector) const;
    bool slotLocation(quint64 address, quint64 *sector, quint32 *slot) const;
    bool readCluster(quint32 cluster, QByteArray *out);
    quint32 fatEntry(quint32 cluster);
    bool isContinuation(const QByteArray &cluster) const;
    bool looksLikeContinuation(quint32 cluster, QByteArray *bytes);
    quint32 previousInChain(quint32 cluster);
    quint32 runStartBefore(quint32 barrier);
    void addBarrier(quint32 cluster);
    void addDataEnd(quint32 start, quint32 size);
    quint32 parentOf(quint32 folderCluster);
    bool isBelow(quint32 folderCluster, quint32 ancestor);
    quint32 freeClusterFrom(quint64 from);
    void readWindow(quint32 from, quint32 clusters);
    struct FolderWalk {
        quint32 first = 0;
        quint32 last = 0;          // the last cluster walked
        QList<Slot> pending;       // long-name slots at the end of the last cluster, their short entry still to come
        quint32 lastFileStart = 0; // the file whose data starts furthest on, so far
        quint64 lastFileEnd = 0;
        QSet<quint32> subfolders;
        QString path;
        int depth = 0;
        qint64 clusters = 0;
        qsizetype endsSearched = -1; // how many data ends were known when all were last searched after
    };
    void walkFrom(FolderWalk &walk, quint32 cluster, QByteArray bytes, const std::atomic<bool> &stop, QList<Entry> *out);
    QList<FolderWalk> m_openWalks;
    QList<quint32> m_allocatedAfterFree; // sorted: allocated clusters that follow a free one
    bool m_resuming = false;
    // How well a free cluster holding only deleted entries continues the
    // folder walked so far: -1 not at all; 0 tied by a long name left open or
    // a subfolder's ".."; 1 its files' data come after the folder's last
    // file, `gap` clusters after its end; 2 nothing speaks for or against it.
    int tieOf(const FolderWalk &walk, const QByteArray &bytes, qint64 *gap);
    quint32 nextCluster(FolderWalk &walk);
    void walkFolder(quint32 firstCluster, const QString &path, int depth, const std::atomic<bool> &stop, QList<Entry> *out);

    TSK_FS_INFO *m_fs;
    quint32 m_bytesPerSector = 0;
    quint32 m_sectorsPerCluster = 0;
    quint32 m_clusterBytes = 0;
    quint64 m_fatSector = 0;
    quint64 m_firstDataSector = 0;    // libtsk counts slot addresses from here
    quint64 m_firstClusterSector = 0; // cluster 2
    quint64 m_rootSectors = 0;        // FAT12/16's fixed root folder
    quint32 m_clusterCount = 0;
    int m_fatBits = 0;
    QByteArray m_fatCache;
    qint64 m_fatCacheOffset = -1;
    quint32 m_nextFreeHint = 0; // FAT32's FSInfo: where the file system allocates next
    QSet<quint32> m_walkedClusters;
    QSet<quint32> m_notFolderData;          // free clusters read and found to hold other data
    QList<quint32> m_barriers;              // sorted: first clusters of deleted folders, the allocation hint
    QHash<quint32, quint32> m_runStarts;    // barrier -> first cluster of the run of folder clusters before it
    QHash<quint32, quint32> m_parents;      // a deleted folder's first cluster -> its "..", 0 when unknown
    QSet<quint32> m_harvested;              // deleted folders' first clusters whose files' data ends are known
    QList<quint32> m_dataEnds;              // sorted: the cluster after each deleted file's data seen so far
    QList<quint32> m_dataStarts;            // sorted: the first cluster of each deleted file's data seen so far
    // Deleted folders whose last cluster read has no end mark, so they go on
    // in a cluster not found yet: where their last file's data end, and the
    // long-name slots left open at its end.
    struct OpenEnd {
        quint64 lastFileEnd = 0;
        QList<Slot> pending;
    };
    bool continuesOpenName(const QList<Slot> &pending, const QByteArray &bytes);
    QHash<quint32, OpenEnd> m_openEnds;
    void harvestFolders();
    QByteArray m_window;                    // clusters read ahead in one read, from m_windowStart
    quint32 m_windowStart = 0;
    QHash<quint32, quint32> m_jumps;        // cluster -> previous in its chain, where that is not cluster - 1
    bool m_jumpsRead = false;
    QByteArray m_lastBlock;                  // for nameAt
    quint32 m_lastBlockCluster = quint32(-1); // 0 for FAT12/16's root folder
    // The short entries of m_lastBlock in slot order, parsed on its first
    // lookup; parsing the block up to the slot asked for on every lookup
    // made a large folder's names cost the square of its entries per block.
    std::vector<Parsed> m_lastBlockEntries;
    bool m_lastBlockParsed = false;
};
