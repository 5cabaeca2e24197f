/*
 * Turns a jbd2 journal into the copies of file-system blocks it still holds, plus its committed
 * transactions and revoke records. parse() checks the superblock and fixes the ring's bounds. It
 * then reads every ring block once to collect descriptor, commit and revoke headers. Each
 * committed descriptor's tags are mapped to the journal blocks that follow it, and a place is kept
 * only for the newest transaction claiming it and only when its checksum holds. read() returns a
 * kept copy with its escaped first word restored, and crc32c() serves both the seed and the copy
 * checks.
 */
#include "quickscan/Jbd2Journal.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace jbd2 {

namespace {

enum BlockType : quint32 {
    kDescriptor = 1,
    kCommit = 2,
    kSuperblockV1 = 3,
    kSuperblockV2 = 4,
    kRevoke = 5,
};

enum TagFlag : quint32 {
    kEscaped = 1,
    kSameUuid = 2,
    kLastTag = 8,
};

constexpr int kHeaderBytes = 12;
constexpr int kTailBytes = 4; // the checksum tail of descriptor and revoke blocks (v2/v3)

// Journal fields are big-endian: bytes 00 00 01 02 give 258.
quint32 be32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

quint16 be16(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint16(quint16(u[0]) << 8 | u[1]);
}

// Eight tables: eight bytes per step instead of one (every copy in a journal
// with checksums is checked once).
using Crc32cTables = std::array<std::array<quint32, 256>, 8>;

// t[0][i] is the byte-at-a-time reflected CRC of byte i; t[k][i] advances that by k more zero
// bytes, so eight lookups consume eight input bytes in one step.
Crc32cTables makeCrc32cTables()
{
    Crc32cTables t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        t[0][i] = c;
    }
    for (quint32 i = 0; i < 256; ++i) {
        for (int k = 1; k < 8; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
    return t;
}

} // namespace

// Only the first four bytes are xored with crc because the register is 32 bits wide; the remaining
// 0 to 7 bytes go one at a time. The caller supplies the starting value, which is never inverted.
quint32 crc32c(quint32 crc, const char *data, qsizetype length)
{
    static const Crc32cTables t = makeCrc32cTables();
    const auto *p = reinterpret_cast<const uchar *>(data);
    while (length >= 8) {
        const quint32 lo = crc ^ (quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
        const quint32 hi = quint32(p[4]) | quint32(p[5]) << 8 | quint32(p[6]) << 16 | quint32(p[7]) << 24;
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24]
              ^ t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length-- > 0)
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

// V3 is tested first, so a superblock with both flags counts as v3.
int Journal::checksumVersion() const
{
    if (m_incompat & kIncompatCsumV3)
        return 3;
    if (m_incompat & kIncompatCsumV2)
        return 2;
    return 0;
}

// Tag sizes traced: v3 is 16; v2 with 64-bit is 14, v2 alone 10; 64-bit alone 12; neither 8.
int Journal::tagBytes() const
{
    if (m_incompat & kIncompatCsumV3)
        return 16;
    int bytes = 12;
    if (m_incompat & kIncompatCsumV2)
        bytes += 2;
    return (m_incompat & kIncompat64Bit) ? bytes : bytes - 4;
}

bool Journal::readBlock(quint64 index, QByteArray *buffer) const
{
    buffer->resize(m_blockSize);
    return m_reader(index, buffer->data(), m_blockSize);
}

// The CRC runs from the seed over the big-endian sequence and then the block. V2 tags hold only 16
// bits, so only the low halves are compared; without checksums every copy passes.
bool Journal::verifyCopy(const QByteArray &data, quint32 sequence, quint32 tagChecksum) const
{
    const int version = checksumVersion();
    if (version == 0)
        return true;
    const char seq[4] = {char(sequence >> 24), char(sequence >> 16), char(sequence >> 8), char(sequence)};
    quint32 crc = crc32c(m_checksumSeed, seq, 4);
    crc = crc32c(crc, data.constData(), data.size());
    return version == 3 ? crc == tagChecksum : (crc & 0xFFFF) == (tagChecksum & 0xFFFF);
}

// The result lists, drop count and error are cleared first, so a failed parse reports none of an
// earlier one's copies.
bool Journal::parse(const BlockReader &reader, quint64 journalBlocks, quint32 blockSize)
{
    m_reader = reader;
    m_copies.clear();
    m_committed.clear();
    m_revoked.clear();
    m_dropped = 0;
    m_error.clear();
    // x & (x - 1) is zero only for powers of two: 4096 & 4095 == 0, while 3000 is refused.
    if (blockSize < 1024 || blockSize > 65536 || (blockSize & (blockSize - 1)) != 0) {
        m_error = QStringLiteral("unusable block size %1").arg(blockSize);
        return false;
    }
    m_blockSize = blockSize;

    QByteArray block;
    // At least the superblock and one ring block are needed.
    if (journalBlocks < 2 || !readBlock(0, &block)) {
        m_error = QStringLiteral("the journal's superblock cannot be read");
        return false;
    }
    const quint32 sbType = be32(block.constData() + 4);
    if (be32(block.constData()) != kMagic || (sbType != kSuperblockV1 && sbType != kSuperblockV2)) {
        m_error = QStringLiteral("no jbd2 journal superblock");
        return false;
    }
    if (be32(block.constData() + 12) != blockSize) {
        m_error = QStringLiteral("the journal's block size %1 differs from the file system's %2")
                      .arg(be32(block.constData() + 12))
                      .arg(blockSize);
        return false;
    }
    // Clipping to journalBlocks keeps every later read inside the journal, whatever the superblock
    // claims.
    quint64 maxLength = be32(block.constData() + 16);
    m_first = be32(block.constData() + 20);
    maxLength = qMin(maxLength, journalBlocks);
    // A v1 superblock has no feature field, so it is read as no features.
    m_incompat = sbType == kSuperblockV2 ? be32(block.constData() + 0x28) : 0;
    m_last = maxLength;
    // A zero count means 256 reserved blocks; a ring no longer than the reservation is left
    // untrimmed.
    if (m_incompat & kIncompatFastCommit) {
        // The fast-commit area at the end of the ring holds no block copies.
        const quint32 fastCommitBlocks = be32(block.constData() + 0x54);
        const quint64 reserved = fastCommitBlocks ? fastCommitBlocks : 256;
        if (m_last > reserved)
            m_last -= reserved;
    }
    // m_first of 0 would let the ring include the superblock.
    if (m_first == 0 || m_first >= m_last) {
        m_error = QStringLiteral("the journal's ring (%1 to %2) is empty").arg(m_first).arg(m_last);
        return false;
    }
    // The seed is the CRC of the 16 superblock bytes at 0x30, starting from all ones.
    if (checksumVersion() != 0)
        m_checksumSeed = crc32c(0xFFFFFFFFu, block.constData() + 0x30, 16);

    // The headers of every block in the ring: descriptor, commit and revoke
    // blocks carry the magic number; copies of blocks that began with it were
    // escaped, so no copy looks like a header.
    struct Descriptor {
        quint64 at;
        quint32 sequence;
        QByteArray bytes;
    };
    QHash<quint64, Header> headers;
    QList<Descriptor> descriptors;
    QSet<quint32> committed;
    QList<QPair<quint32, QByteArray>> revokeBlocks;
    // Unreadable blocks are skipped rather than failing the parse; only descriptor, commit and
    // revoke types are kept.
    for (quint64 index = m_first; index < m_last; ++index) {
        if (!readBlock(index, &block))
            continue;
        if (be32(block.constData()) != kMagic)
            continue;
        const Header header{be32(block.constData() + 4), be32(block.constData() + 8)};
        if (header.type != kDescriptor && header.type != kCommit && header.type != kRevoke)
            continue;
        headers.insert(index, header);
        if (header.type == kDescriptor)
            descriptors.append({index, header.sequence, block});
        else if (header.type == kCommit)
            committed.insert(header.sequence);
        else
            revokeBlocks.append({header.sequence, block});
    }
    // Sorted numerically, not with sequenceAfter, so wrapped numbers are not in age order.
    m_committed = QList<quint32>(committed.begin(), committed.end());
    std::sort(m_committed.begin(), m_committed.end());

    const int tagSize = tagBytes();
    // V2/v3 descriptor and revoke blocks end in a 4-byte checksum tail that holds no tags.
    const int tagsEnd = int(m_blockSize) - (checksumVersion() != 0 ? kTailBytes : 0);
    struct Tag {
        quint64 at;
        quint64 fsBlock;
        quint32 checksum;
        bool escaped;
    };
    // The tags of each committed descriptor, cut where a newer block header
    // sits among its copies: the ring has come round there.
    QList<QList<Tag>> tagsOf(descriptors.size());
    QHash<quint64, quint32> newestClaim;
    const quint64 ringLength = m_last - m_first;
    for (qsizetype d = 0; d < descriptors.size(); ++d) {
        const Descriptor &desc = descriptors.at(d);
        if (!committed.contains(desc.sequence))
            continue;
        const char *bytes = desc.bytes.constData();
        quint64 at = desc.at;
        int offset = kHeaderBytes;
        // The ringLength bound stops a corrupt descriptor from yielding more tags than the ring
        // has places.
        while (offset + tagSize <= tagsEnd && quint64(tagsOf[d].size()) < ringLength) {
            const char *tag = bytes + offset;
            quint64 fsBlock = be32(tag);
            quint32 flags;
            quint32 checksum;
            if (m_incompat & kIncompatCsumV3) {
                flags = be32(tag + 4);
                if (m_incompat & kIncompat64Bit)
                    fsBlock |= quint64(be32(tag + 8)) << 32;
                checksum = be32(tag + 12);
            } else {
                checksum = be16(tag + 4);
                flags = be16(tag + 6);
                if (m_incompat & kIncompat64Bit)
                    fsBlock |= quint64(be32(tag + 8)) << 32;
            }
            offset += tagSize;
            // Without the same-UUID flag, 16 more bytes follow the tag.
            if (!(flags & kSameUuid))
                offset += 16;
            // Copies follow their descriptor in ring order: with m_first 1 and m_last 100, a
            // descriptor at 99 has its first copy at block 1.
            at = next(at);
            // Meeting the descriptor again or another header means the ring came round; one drop
            // is counted and the rest of this descriptor's tags are abandoned.
            if (at == desc.at || headers.contains(at)) {
                ++m_dropped;
                break;
            }
            tagsOf[d].append({at, fsBlock, checksum, bool(flags & kEscaped)});
            // Each journal place remembers the wrap-aware newest transaction claiming it.
            auto claim = newestClaim.find(at);
            if (claim == newestClaim.end())
                newestClaim.insert(at, desc.sequence);
            else if (sequenceAfter(desc.sequence, claim.value()))
                claim.value() = desc.sequence;
            if (flags & kLastTag)
                break;
        }
    }

    // A second pass is needed because a place's newest claim is known only once every descriptor
    // is mapped; uncommitted descriptors have no tags here.
    for (qsizetype d = 0; d < descriptors.size(); ++d) {
        const quint32 sequence = descriptors.at(d).sequence;
        for (const Tag &tag : std::as_const(tagsOf.at(d))) {
            if (newestClaim.value(tag.at) != sequence) {
                ++m_dropped;
                continue;
            }
            if (checksumVersion() != 0) {
                // An unreadable copy counts as dropped, like one failing its checksum.
                if (!readBlock(tag.at, &block) || !verifyCopy(block, sequence, tag.checksum)) {
                    ++m_dropped;
                    continue;
                }
            }
            m_copies[tag.fsBlock].append({tag.fsBlock, sequence, quint32(tag.at), tag.escaped});
        }
    }
    // sequenceAfter(b, a) puts a first when b is newer, giving oldest-first lists as copies()
    // promises.
    for (auto it = m_copies.begin(); it != m_copies.end(); ++it) {
        std::sort(it->begin(), it->end(),
                  [](const BlockCopy &a, const BlockCopy &b) { return sequenceAfter(b.sequence, a.sequence); });
    }

    // The used count at offset 12 includes the 16-byte header, so records start at 16; it is
    // clipped to tagsEnd so a corrupt count cannot read past the block.
    const int recordBytes = (m_incompat & kIncompat64Bit) ? 8 : 4;
    for (const auto &[sequence, bytes] : std::as_const(revokeBlocks)) {
        if (!committed.contains(sequence))
            continue;
        const int used = int(qMin<quint32>(be32(bytes.constData() + 12), quint32(tagsEnd)));
        for (int offset = 16; offset + recordBytes <= used; offset += recordBytes) {
            const char *p = bytes.constData() + offset;
            const quint64 fsBlock = recordBytes == 8 ? quint64(be32(p)) << 32 | be32(p + 4) : be32(p);
            m_revoked.append({fsBlock, sequence});
        }
    }
    return true;
}

// Blocks outside the ring are refused, as is a journal that was never parsed; an escaped copy gets
// the magic number back in its first four bytes.
QByteArray Journal::read(const BlockCopy &copy) const
{
    QByteArray data;
    if (!m_reader || copy.journalBlock < m_first || copy.journalBlock >= m_last || !readBlock(copy.journalBlock, &data))
        return {};
    if (copy.escaped) {
        data[0] = char(kMagic >> 24);
        data[1] = char(kMagic >> 16);
        data[2] = char(kMagic >> 8);
        data[3] = char(kMagic);
    }
    return data;
}

} // namespace jbd2
