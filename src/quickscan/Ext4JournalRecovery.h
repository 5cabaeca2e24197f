#pragma once

// Finds deleted files of an ext3/ext4 file system through its journal. When
// ext4 deletes a file it clears the inode's size and block map, and current
// kernels wipe the name in its folder too, so the live metadata keeps
// nothing; but the journal still holds, for a while, the inode-table and
// folder blocks as they were before. For every inode that is free now, the
// newest journal copy that shows it as a live regular file with data gives
// its size, times and blocks (extent tree or ext3 block map, whose inner
// blocks come from the journal where it has them); the folder blocks' copies
// give its name and its folder. Each such file is reported like any quick-scan
// record, found by "journal", with the runs read straight off the disk.
//
// Nothing false is reported: a file whose block list has holes, runs past the
// volume or is not whole is left out; blocks now used by another file are
// found by the restore's own check, as for every quick-scan file.

#include "core/ScanRecords.h"
#include "quickscan/TskAdapter.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>

class Ext4JournalRecovery {
public:
    Ext4JournalRecovery(TSK_FS_INFO *fs, qint64 partitionOffset, const std::atomic<bool> &stop);

    // Paths of the live folders by inode, as the name walk saw them, so a
    // deleted file in a live folder gets that folder's path.
    void setFolderPaths(const QHash<quint64, QString> &paths) { m_folderPaths = paths; }
    // Names the walk still found for deleted inodes (full paths), used when
    // the journal has no copy of the folder block.
    void setDeletedNames(const QHash<quint64, QString> &paths) { m_deletedNames = paths; }

    // The deleted files the journal still describes; empty with *error set
    // when the file system has no journal that can be read.
    QList<DeletedFileMetadata> recover(QString *error);

    struct Counts {
        int blockCopies = 0;
        int transactions = 0;
        int droppedCopies = 0;
        int candidates = 0;
        int leftOut = 0;
    };
    Counts counts() const { return m_counts; }

private:
    TSK_FS_INFO *m_fs;
    qint64 m_partitionOffset;
    const std::atomic<bool> &m_stop;
    QHash<quint64, QString> m_folderPaths;
    QHash<quint64, QString> m_deletedNames;
    Counts m_counts;
};
