/*
 * Reads the data of a deleted file recorded by the quick scan, either by its cluster runs or, when
 * readThroughMetadata is set, through its metadata entry, and measures how much of it is now
 * allocated to other files. open() and overwrittenPercent() both go through countBlocks(), which
 * sets up the chosen read path and visits each cluster the file would read; open() fails at the
 * first allocated one. read() then hands out bytes until the end, the stop flag or an error. An
 * error that comes after some bytes is held in m_failNext and returned by the next call.
 */
#include "recovery/QuickFileReader.h"

#include <limits>

namespace {

// All ones is treated as no disk address while walking blocks.
constexpr quint64 kNoBlock = ~quint64(0);

QString reusedCluster(quint64 block)
{
    return QStringLiteral("Cluster %1 is now used by another file").arg(block);
}

} // namespace

QuickFileReader::QuickFileReader(TSK_FS_INFO *fs, const DeletedFileMetadata &file, const std::atomic<bool> &stop)
    : m_fs(fs), m_file(file), m_stop(stop)
{
}

bool QuickFileReader::open()
{
    BlockCount count;
    // Counting also sets up the read state, so read() relies on open() having run.
    if (!countBlocks(true, &count))
        return false;
    if (count.reused > 0) {
        m_error = reusedCluster(count.firstReused);
        return false;
    }
    return true;
}

int QuickFileReader::overwrittenPercent()
{
    BlockCount count;
    // If the metadata entry now describes another file, the file counts as fully overwritten; any
    // other failure gives -1.
    if (!countBlocks(false, &count))
        return m_entryReused ? 100 : -1;
    // Otherwise the percentage is at least 1: 3 reused clusters of 5000 make 0 by integer division
    // and are reported as 1.
    if (count.blocks == 0 || count.reused == 0)
        return 0;
    // One reused cluster of thousands still spoils the file: never 0 %.
    return int(qMax<quint64>(1, count.reused * 100 / count.blocks));
}

bool QuickFileReader::countBlocks(bool stopAtFirstReused, BlockCount *count)
{
    const auto visit = [&](quint64 block) {
        ++count->blocks;
        // A free cluster may still hold the file's data; only an allocated one counts as reused.
        if (!tsk::blockAllocated(m_fs, block))
            return true;
        // The post-increment records only the first reused cluster; returning false ends the walk
        // when it should stop at the first.
        if (count->reused++ == 0)
            count->firstReused = block;
        return !stopAtFirstReused;
    };
    return m_file.readThroughMetadata ? openThroughMetadata(visit) : openRuns(visit);
}

qint64 QuickFileReader::read(char *buffer, qint64 maxBytes)
{
    if (m_failNext)
        return -1;
    // To the caller, a stop looks like the end of the file.
    if (m_stop.load() || maxBytes <= 0)
        return 0;
    return m_file.readThroughMetadata ? readThroughMetadata(buffer, maxBytes) : readRuns(buffer, maxBytes);
}

qint64 QuickFileReader::fail(const QString &message)
{
    m_error = message;
    m_failNext = true;
    return -1;
}

bool QuickFileReader::openRuns(const std::function<bool(quint64)> &visit)
{
    if (m_file.runlist.isEmpty()) {
        m_error = QStringLiteral("No runlist recorded. Cannot recover this file.");
        return false;
    }
    m_remaining = m_file.fileSize;
    // Only the blocks that will be read are looked at: up to the recorded
    // size, and never past the file system's last block (reading there fails
    // by itself).
    const quint64 blockSize = m_fs->block_size;
    // A fileSize of 10000 with 4096-byte clusters needs 3 clusters; a size of 0 means unknown, and
    // the volume's block count then bounds the walk.
    quint64 needed = m_file.fileSize != 0 ? (m_file.fileSize + blockSize - 1) / blockSize : m_fs->block_count;
    for (const FileRun &run : m_file.runlist) {
        if (needed == 0 || m_stop.load())
            break;
        const quint64 length = qMin(run.lengthClusters, needed);
        needed -= length;
        // A run past the volume still uses up its share of the needed clusters.
        if (run.startCluster > m_fs->last_block)
            continue;
        const quint64 last = qMin<quint64>(m_fs->last_block, run.startCluster + length - 1);
        for (quint64 block = run.startCluster; block <= last; ++block) {
            // An early stop from visit still succeeds, because the count so far is the answer.
            if (!visit(block))
                return true;
        }
    }
    return true;
}

qint64 QuickFileReader::readRuns(char *buffer, qint64 maxBytes)
{
    // Consecutive runs fill one buffer: a fragmented file goes out in as few
    // and as large writes as a whole one. A failure after some bytes hands
    // those out first and fails the next read.
    qint64 got = 0;
    // The loop stops at m_failNext, so a failure held back is reported by the next call and not
    // mixed into this one.
    while (got < maxBytes && !m_failNext) {
        const qint64 n = readRunPiece(buffer + got, maxBytes - got);
        if (n <= 0)
            return got > 0 ? got : n;
        got += n;
    }
    return got;
}

qint64 QuickFileReader::readRunPiece(char *buffer, qint64 maxBytes)
{
    const qint64 blockSize = qint64(m_fs->block_size);
    const bool sizeKnown = m_file.fileSize != 0;
    // A cluster number at or above this would overflow a qint64 byte offset.
    const quint64 maxBlocks = quint64(std::numeric_limits<qint64>::max() / blockSize);
    while (m_run < m_file.runlist.size()) {
        if (sizeKnown && m_remaining == 0)
            return 0;
        const FileRun &run = m_file.runlist.at(m_run);
        if (run.lengthClusters == 0) {
            ++m_run;
            continue;
        }
        const QString runFailed = QStringLiteral("Failed reading cluster run at cluster %1").arg(run.startCluster);
        if (run.startCluster >= maxBlocks)
            return fail(runFailed);
        quint64 runBytes = run.lengthClusters >= maxBlocks ? quint64(std::numeric_limits<qint64>::max())
                                                           : run.lengthClusters * quint64(blockSize);
        // With a known size, the run ends at the file's end: a 3-cluster run of 4096-byte clusters
        // for a 10000-byte file gives 10000, not 12288.
        if (sizeKnown)
            runBytes = qMin(runBytes, m_doneInRun + m_remaining);
        if (m_doneInRun >= runBytes) {
            ++m_run;
            m_doneInRun = 0;
            continue;
        }
        // A piece never crosses a run; readRuns() joins consecutive runs into one buffer.
        const qint64 piece = qint64(qMin<quint64>(runBytes - m_doneInRun, quint64(maxBytes)));
        const qint64 offset = qint64(run.startCluster) * blockSize + qint64(m_doneInRun);
        const qint64 n = tsk::readFileSystem(m_fs, offset, buffer, piece);
        if (n <= 0)
            return fail(runFailed);
        m_doneInRun += quint64(n);
        const qint64 delivered = sizeKnown ? qint64(qMin<quint64>(quint64(n), m_remaining)) : n;
        if (sizeKnown)
            m_remaining -= quint64(delivered);
        // A short read means the file system ends inside this run.
        if (n < piece && m_doneInRun < runBytes) {
            m_error = runFailed;
            m_failNext = true;
        }
        return delivered;
    }
    return 0;
}

bool QuickFileReader::openThroughMetadata(const std::function<bool(quint64)> &visit)
{
    const quint64 blockSize = m_fs->block_size;
    const quint64 volumeBytes = quint64(m_fs->block_count) * blockSize;
    m_length = qMin(m_file.fileSize, volumeBytes);
    // A size beyond the volume is read up to the volume's end and then reported as a failure by
    // readThroughMetadata().
    m_cutAtVolume = m_file.fileSize > volumeBytes;
    if (m_file.fileSize == 0)
        return true;

    QString error;
    m_handle = tsk::openFileByAddress(m_fs, TSK_INUM_T(m_file.mftEntryId), &error);
    if (!m_handle) {
        m_error = QStringLiteral("Cannot open metadata entry %1: %2").arg(m_file.mftEntryId).arg(error);
        return false;
    }
    TSK_FS_META *meta = m_handle->meta;
    // The entry must still be unallocated and still have the recorded size; otherwise it has been
    // reused, and overwrittenPercent() reports 100.
    if (!(meta->flags & TSK_FS_META_FLAG_UNALLOC) || quint64(meta->size) != m_file.fileSize) {
        m_error = QStringLiteral("Metadata entry %1 now describes another file").arg(m_file.mftEntryId);
        m_entryReused = true;
        return false;
    }
    // As in the scan: libtsk builds the block list for the volume's size at
    // most, whatever the entry claims.
    if (m_cutAtVolume)
        meta->size = TSK_OFF_T(volumeBytes);

    const bool walked = tsk::walkFileBlocks(m_handle.get(), true,
                                            [&](TSK_DADDR_T address, TSK_FS_BLOCK_FLAG_ENUM flags) {
                                                if (m_stop.load())
                                                    return tsk::Walk::Stop;
                                                constexpr int kNoDisk = TSK_FS_BLOCK_FLAG_SPARSE | TSK_FS_BLOCK_FLAG_RES;
                                                // Sparse and resident blocks, and the addresses 0
                                                // and kNoBlock, have no cluster on disk to test.
                                                if ((flags & kNoDisk) || address == 0 || address == kNoBlock)
                                                    return tsk::Walk::Continue;
                                                return visit(address) ? tsk::Walk::Continue : tsk::Walk::Stop;
                                            },
                                            &error);
    if (!walked) {
        m_error = QStringLiteral("Cannot walk the file's blocks: %1").arg(error);
        return false;
    }
    return true;
}

qint64 QuickFileReader::readThroughMetadata(char *buffer, qint64 maxBytes)
{
    if (m_offset >= m_length) {
        // Once every byte the volume holds has been read, a cut file ends with an error instead of
        // a clean end.
        if (m_cutAtVolume)
            return fail(QStringLiteral("The file claims more bytes than its volume holds; cut at %1 bytes").arg(m_length));
        return 0;
    }
    const qint64 piece = qint64(qMin<quint64>(m_length - m_offset, quint64(maxBytes)));
    QString error;
    const qint64 n = tsk::readFile(m_handle.get(), qint64(m_offset), buffer, piece, &error);
    if (n <= 0)
        return fail(QStringLiteral("Failed reading file data at offset %1").arg(m_offset));
    m_offset += quint64(n);
    return n;
}
