#pragma once

// Reads FAT12/16/32 folders raw, through libtsk's read of the file system,
// for what libtsk's own walk loses on deleted entries:
// - the long name: a deleted entry keeps its long-name slots, only their
//   first byte (the sequence number) and the short name's first letter are
//   overwritten; the checksum each long-name slot carries, computed over the
//   11-byte short name, still ties them to the short entry once the lost
//   letter is put back;
// - the rest of a deleted folder: deleting a folder frees its cluster chain,
//   so libtsk reads only the first cluster and the entries in the others
//   turn up as orphans without a folder. The clusters that followed are
//   found again as free clusters holding nothing but deleted entries, where
//   the folder grew: right after its last cluster or after the data of the
//   last file written into it.
// Addresses are libtsk's metadata addresses of the short entries (slot
// numbers counted from the first data sector), so records made here and
// records from libtsk's walk are the same files.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

struct TSK_FS_INFO;

class FatDirectoryReader {
public:
    // Null unless the file system is FAT12, FAT16 or FAT32 with a sane boot sector.
    static std::unique_ptr<FatDirectoryReader> open(TSK_FS_INFO *fs);

    // The name of the short entry at `address`: the long name its long-name
    // slots carry when their checksum ties them to it, else the short name
    // (with "_" for a deleted entry's lost first letter); empty when the
    // slot cannot be read or its long name may begin in the cluster before
    // (the chain to it is not followed backwards).
    QString nameAt(quint64 address);

    struct Entry {
        quint64 address = 0;
        QString name;       // long name, or the short name with "_" for its lost first letter
        QString folderPath; // the folder the entry was in, "/"-separated, no trailing "/"
        bool isFolder = false;
    };
    // Every deleted entry of the deleted folder whose short entry is at
    // `folderAddress`, across all of its clusters, and recursively those of
    // the deleted folders inside it. A folder whose clusters were already
    // walked here is not walked again.
    QList<Entry> deletedEntriesBelow(quint64 folderAddress, const QString &folderPath, const std::atomic<bool> &stop);

    // The 8-bit checksum of an 11-byte short name that long-name slots carry.
    static quint8 shortNameChecksum(const quint8 *name11);

    // One long-name slot, and one short entry as read from a folder.
    struct Slot;
    struct Parsed;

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
    quint32 nextCluster(quint32 previous, const QByteArray &previousBytes);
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
    QSet<quint32> m_walkedClusters;
    QByteArray m_lastBlock;                  // for nameAt
    quint32 m_lastBlockCluster = quint32(-1); // 0 for FAT12/16's root folder
};
