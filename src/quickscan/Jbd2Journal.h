#pragma once

// Reads the journal of an ext3/ext4 file system (jbd2) for the copies of
// file-system blocks it still holds. The journal is a ring of blocks: each
// transaction writes descriptor blocks (whose tags name the file-system block
// that each following journal block is a copy of), those copies, revoke
// blocks and a commit block. Old transactions stay readable until the ring
// comes round again, and with them the inode-table and directory blocks as
// they were before a file was deleted.
//
// Only copies that are certainly what the tag says are reported: the
// transaction has a commit block, no journal block between the descriptor and
// its last copy has since been taken over by another transaction (a newer
// block header there, or a newer descriptor claiming the same place), and,
// where the journal keeps checksums (v2/v3), the copy's checksum matches.
// Every read is bounded by the journal's size; nothing is written.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace jbd2 {

constexpr quint32 kMagic = 0xC03B3998;

// One copy of a file-system block in the journal.
struct BlockCopy {
    quint64 fsBlock = 0;
    quint32 sequence = 0;     // the transaction that wrote it
    quint32 journalBlock = 0; // where the copy lies, in journal blocks
    bool escaped = false;     // its first four bytes were the magic number
};

class Journal {
public:
    // Reads journal block `index` (block 0 holds the journal's superblock)
    // into `buffer` of blockSize() bytes; false when it cannot be read. Before
    // the superblock is known the block size is what the caller hands to
    // parse().
    using BlockReader = std::function<bool(quint64 index, char *buffer, quint32 length)>;

    // Parses the journal of `journalBlocks` blocks of `blockSize` bytes each
    // (the file system's block size; the journal's superblock must agree).
    // False with error() set when there is no readable jbd2 journal. The
    // reader is kept for read() and must stay usable as long as this object.
    bool parse(const BlockReader &reader, quint64 journalBlocks, quint32 blockSize);

    QString error() const { return m_error; }
    quint32 blockSize() const { return m_blockSize; }
    bool has64BitBlocks() const { return m_incompat & kIncompat64Bit; }
    int checksumVersion() const;

    // Every trusted copy, per file-system block, oldest transaction first.
    const QHash<quint64, QList<BlockCopy>> &copies() const { return m_copies; }
    // Transactions whose commit block was found.
    const QList<quint32> &committedTransactions() const { return m_committed; }
    // File-system blocks named in revoke records, with the revoking transaction.
    const QList<QPair<quint64, quint32>> &revoked() const { return m_revoked; }
    // Copies dropped because their place was taken over or their checksum
    // failed, for the log.
    int droppedCopies() const { return m_dropped; }

    // The bytes of a copy as the file system had them (escape undone); empty
    // when the journal block cannot be read.
    QByteArray read(const BlockCopy &copy) const;

    // Newer-than for transaction numbers, which wrap round.
    static bool sequenceAfter(quint32 a, quint32 b) { return qint32(a - b) > 0; }

    static constexpr quint32 kIncompatRevoke = 0x1;
    static constexpr quint32 kIncompat64Bit = 0x2;
    static constexpr quint32 kIncompatCsumV2 = 0x8;
    static constexpr quint32 kIncompatCsumV3 = 0x10;
    static constexpr quint32 kIncompatFastCommit = 0x20;

private:
    struct Header {
        quint32 type = 0;
        quint32 sequence = 0;
    };
    bool readBlock(quint64 index, QByteArray *buffer) const;
    quint64 next(quint64 index) const { return index + 1 < m_last ? index + 1 : m_first; }
    int tagBytes() const;
    bool verifyCopy(const QByteArray &data, quint32 sequence, quint32 tagChecksum) const;

    BlockReader m_reader;
    QString m_error;
    quint32 m_blockSize = 0;
    quint64 m_first = 1;
    quint64 m_last = 0; // one past the last block of the ring
    quint32 m_incompat = 0;
    quint32 m_checksumSeed = 0;
    QHash<quint64, QList<BlockCopy>> m_copies;
    QList<quint32> m_committed;
    QList<QPair<quint64, quint32>> m_revoked;
    int m_dropped = 0;
};

// CRC-32C (Castagnoli) as jbd2 uses it: no inversion before or after.
quint32 crc32c(quint32 crc, const char *data, qsizetype length);

} // namespace jbd2
