#pragma once

// Hands out the bytes of one quick-scan file, piece by bounded piece, from the
// file system it was found in. A plain file is read from its recorded cluster
// runs, cut at its recorded size. A file whose runs are not the whole file
// (compressed, sparse, resident, zero-length, or cut at the volume's size) is
// read through libtsk's own read of its metadata entry, which expands
// compression units and gives holes as zeros. Before the first byte it checks
// that what it will read still belongs to the deleted file: clusters the file
// system has since given to a live file, or a metadata entry that now
// describes another file, hold someone else's bytes.

#include "core/ScanRecords.h"
#include "quickscan/TskAdapter.h"

#include <QString>

#include <atomic>
#include <functional>

class QuickFileReader {
public:
    QuickFileReader(TSK_FS_INFO *fs, const DeletedFileMetadata &file, const std::atomic<bool> &stop);

    // Checks that the file can be read; false with error() set otherwise.
    bool open();
    // Copies the next piece (at most `maxBytes`) into `buffer`: its length, 0
    // at the end or after a stop, -1 on failure with error() set.
    qint64 read(char *buffer, qint64 maxBytes);
    QString error() const { return m_error; }
    // The share (0..100) of the file's clusters that the file system now
    // counts as in use: the same clusters open() checks, all of them
    // counted. 100 when the metadata entry now describes another file, -1
    // when it cannot be worked out (error() says why).
    int overwrittenPercent();

private:
    struct BlockCount {
        quint64 blocks = 0;
        quint64 reused = 0;
        quint64 firstReused = 0;
    };
    // Visits the on-disk clusters of the file's data (up to its recorded
    // size) and counts those now in use; false when they cannot be found.
    bool countBlocks(bool stopAtFirstReused, BlockCount *count);
    // Each prepares its way of reading and hands every cluster to `visit`
    // until it answers false.
    bool openRuns(const std::function<bool(quint64)> &visit);
    bool openThroughMetadata(const std::function<bool(quint64)> &visit);
    qint64 readRuns(char *buffer, qint64 maxBytes);
    qint64 readRunPiece(char *buffer, qint64 maxBytes);
    qint64 readThroughMetadata(char *buffer, qint64 maxBytes);
    qint64 fail(const QString &message);

    TSK_FS_INFO *m_fs;
    const DeletedFileMetadata &m_file;
    const std::atomic<bool> &m_stop;
    QString m_error;
    bool m_failNext = false;
    bool m_entryReused = false;

    // Run-based reading: position in the runs, bytes left of the recorded size.
    int m_run = 0;
    quint64 m_doneInRun = 0;
    quint64 m_remaining = 0;

    // Reading through the metadata entry.
    tsk::FilePtr m_handle;
    quint64 m_offset = 0;
    quint64 m_length = 0;
    bool m_cutAtVolume = false;
};
