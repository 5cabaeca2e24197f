#pragma once

// Reads exFAT folders raw for the files in the later clusters of deleted
// folders. Deleting a folder frees its clusters in the allocation bitmap,
// may zero its FAT chain and may cut its recorded size to the first cluster,
// so libtsk reads the first cluster only and the files in the others turn up
// as orphans, without a name when their entry set runs into the next
// cluster. The rest is found again from what the folder held:
// - a folder with NoFatChain set lies in one run: its clusters follow the
//   first for its recorded size, and past it while they go on holding
//   nothing but deleted entry sets;
// - a chained folder's next cluster is the one its FAT entry still names,
//   else a free cluster holding only deleted entry sets near where the
//   folder grew: after the data of its last file (a folder grows when a new
//   file's entry no longer fits, right before that file's data), after its
//   last cluster, or after the data of files written meanwhile into other
//   deleted folders, once the folders made in it have taken theirs. Among
//   those the one that continues this folder is
//   decided by what it holds: an entry set left open at the end of the last
//   cluster must end there with its checksum holding, and its files' data
//   must come after the data of the files before.
// A cluster the bitmap gives to a live file is never read as a folder's.
// Addresses are libtsk's: entry slots counted from the cluster heap, plus 3.

#include "quickscan/ExfatEntrySets.h"
#include "quickscan/RawFolderReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

struct TSK_FS_INFO;

class ExfatDirectoryReader : public RawFolderReader {
public:
    // Null unless the file system is exFAT with a sane boot sector and bitmap.
    static std::unique_ptr<ExfatDirectoryReader> open(TSK_FS_INFO *fs);

    QString nameAt(quint64 address) override;
    QList<Entry> deletedEntriesBelow(quint64 folderAddress, const QString &folderPath, const std::atomic<bool> &stop) override;
    QList<Entry> entriesOfOpenFolders(const std::atomic<bool> &stop) override;

    // How many clusters were read as folder clusters, and how many free
    // clusters were read while looking for a folder's next one.
    qint64 clustersWalked() const { return m_walkedClusters.size(); }
    qint64 candidatesRead() const { return m_candidatesRead; }

private:
    explicit ExfatDirectoryReader(TSK_FS_INFO *fs) : m_fs(fs) {}
    bool readBootSector();
    bool readBytes(qint64 offset, QByteArray *out, qint64 length);
    bool validCluster(quint64 c) const { return c >= 2 && c < quint64(m_clusterCount) + 2; }
    bool isFree(quint32 cluster) const;
    quint32 fatEntry(quint32 cluster);
    qint64 clusterOffset(quint32 cluster) const { return m_heapOffset + qint64(cluster - 2) * m_clusterBytes; }
    quint64 addressOf(quint32 cluster, int index) const;
    bool readCluster(quint32 cluster, QByteArray *out);
    void readWindow(quint32 from, quint32 clusters);
    // The entry set whose File entry is at `address`, in a folder whose
    // cluster chain is libtsk's to follow (a live one) or contiguous.
    bool setAt(quint64 address, exfat::EntrySet *set);
    void addDataEnd(quint32 end);

    struct SubFolder {
        quint32 first = 0;
        quint64 length = 0;
        bool noFatChain = false;
        QString path;
    };
    struct FolderWalk {
        quint32 first = 0;
        quint32 last = 0;          // the last cluster walked
        quint64 recordedEnd = 0;   // a contiguous folder: the cluster after its recorded size
        bool noFatChain = false;
        bool ahead = false;        // walked ahead of the folder that names it (see m_waiting)
        QByteArray open;           // a set left open at the end of the last cluster
        bool openLost = false;     // the set left open was given up: its rest lay in a cluster a live file took
        quint64 openAddress = 0;
        quint32 lastFileStart = 0; // the file whose data start furthest on, so far
        quint32 lastFileEnd = 0;
        QString path;
        int depth = 0;
        qint64 clusters = 0;
    };
    void walkFolder(const SubFolder &folder, int depth, const std::atomic<bool> &stop, QList<Entry> *out);
    void walkFrom(FolderWalk &walk, quint32 cluster, QByteArray bytes, const std::atomic<bool> &stop, QList<Entry> *out);
    // How well free cluster `c` continues the walk: -1 not at all; 0 for
    // certain (a set left open ends there, or its first file's data start
    // right where the folder's last file's end); 1 its files' data come
    // after the folder's last file, `gap` clusters after its end; 2 nothing
    // speaks for or against it.
    int tieOf(const FolderWalk &walk, quint32 c, qint64 *gap);
    // The cluster that continues the walk, 0 when none is found (with
    // `certainOnly`, none that certainly does); its tie and gap.
    quint32 nextCluster(FolderWalk &walk, bool certainOnly, int *tie, qint64 *gap);
    quint32 freeClusterFrom(quint64 from) const;

    TSK_FS_INFO *m_fs;
    quint32 m_sectorBytes = 0;
    quint32 m_clusterBytes = 0;
    qint64 m_fatOffset = 0;
    qint64 m_heapOffset = 0;
    quint32 m_clusterCount = 0;
    quint32 m_rootCluster = 0;
    QByteArray m_bitmap;
    QByteArray m_fatCache;
    qint64 m_fatCacheOffset = -1;
    QSet<quint32> m_walkedClusters;
    QSet<quint32> m_notFolder;          // free clusters read and found to hold other data
    QSet<quint32> m_folderStarts;       // first clusters of the deleted folders seen: never another's next
    QHash<quint32, quint32> m_reservedBy; // clusters of deleted folders in one run -> the folder's first
    void noteFolder(quint32 first, quint64 length, bool noFatChain);
    QList<quint32> m_dataEnds;          // sorted: the cluster after each deleted file's data seen so far
    QHash<quint32, quint32> m_openEnds; // open folders (first cluster) -> where their last file's data end
    QList<FolderWalk> m_openWalks;
    // Folders walked ahead because a cluster looked at names them, by first
    // cluster, their entries' paths starting with placeholder(first) until
    // the cluster naming them is walked; then the placeholder's real path.
    QHash<quint32, QList<Entry>> m_waiting;
    QHash<QString, QString> m_placed;
    static QString placeholder(quint32 folder);
    bool resolve(QString *path) const;
    const std::atomic<bool> *m_stop = nullptr;
    QByteArray m_window;
    quint32 m_windowStart = 0;
    QByteArray m_lastCluster;           // for nameAt
    quint32 m_lastClusterRead = 0;
    qint64 m_candidatesRead = 0;
};
