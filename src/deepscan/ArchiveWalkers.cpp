// Structure walkers of archives and databases whose length is written in, or
// closed by, a checksummed record: 7-Zip, XZ, BZIP2, TAR and SQLite.

#include "deepscan/ByteReading.h"
#include "deepscan/StructureWalker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

using bytes::crcUpdate;

quint32 crc32Of(const uchar *p, qsizetype n) { return crcUpdate(0xFFFFFFFFu, p, n) ^ 0xFFFFFFFFu; }

// A 7-Zip archive: a 32-byte signature header whose CRC covers where the
// archive's header lies (offset and size after the signature header) and that
// header's own CRC. The end header is read through and its CRC checked, so
// the length is vouched for by both checksums.
class SevenZipWalker final : public StructureWalker {
    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (m_end == 0) {
            if (n < 32)
                return 0;
            const quint64 next = bytes::le64At(p + 12);
            const quint64 size = bytes::le64At(p + 20);
            if (std::memcmp(p, "7z\xBC\xAF\x27\x1C", 6) != 0 || p[6] != 0 || crc32Of(p + 12, 20) != bytes::le32At(p + 8)) {
                fail("no 7-Zip signature header");
                return 0;
            }
            if (size == 0 || next > quint64(kMaxFileLength) || size > quint64(kMaxFileLength) - next - 32) {
                fail("the archive's header lies past any file");
                return 0;
            }
            confirm();
            accept(32);
            m_end = 32 + qint64(next) + qint64(size);
            m_expected = bytes::le32At(p + 28);
            m_crc = 0xFFFFFFFFu;
            skip(next);
            return 32;
        }
        const qsizetype take = qsizetype(std::min<qint64>(n, m_end - offset));
        m_crc = crcUpdate(m_crc, p, take);
        if (offset + take == m_end) {
            if ((m_crc ^ 0xFFFFFFFFu) != m_expected) {
                fail("the archive header's CRC does not match");
                return 0;
            }
            done(m_end, Vouched::ByHeader);
        }
        return take;
    }

    qint64 m_end = 0;
    quint32 m_expected = 0;
    quint32 m_crc = 0;
};

// An XZ stream: a 12-byte header (magic, flags, CRC32 of the flags), blocks
// that cannot be walked without decompressing them, then an index and a
// 12-byte footer (CRC32 of the next six bytes, the index size, the same flags
// as the header, "YZ"). The walk looks at every position for a footer whose
// CRC and flags match; a chance match needs 48 bits to agree. Another
// stream's header on the way means this stream was cut off.
class XzWalker final : public StructureWalker {
    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (!m_header) {
            if (n < 12)
                return 0;
            if (std::memcmp(p, "\xFD" "7zXZ\0", 6) != 0 || p[6] != 0 || (p[7] & 0xF0) != 0
                || crc32Of(p + 6, 2) != bytes::le32At(p + 8)) {
                fail("no XZ stream header");
                return 0;
            }
            m_flags = p[7];
            m_header = true;
            confirm();
            accept(12);
            return 12;
        }
        if (n < 12)
            return 0;
        // Positions whose 12 bytes lie inside this piece; the last 11 bytes
        // come again with the next piece.
        const qsizetype last = n - 12;
        for (qsizetype i = 0; i <= last; ++i) {
            const uchar *f = p + i;
            if (f[10] == 'Y' && f[11] == 'Z' && f[8] == 0 && f[9] == m_flags && crc32Of(f + 4, 6) == bytes::le32At(f)) {
                done(offset + i + 12, Vouched::ByHeader);
                return i + 12;
            }
            if (f[0] == 0xFD && std::memcmp(f, "\xFD" "7zXZ\0", 6) == 0 && crc32Of(f + 6, 2) == bytes::le32At(f + 8)) {
                fail("another stream begins before this one's footer");
                return i;
            }
        }
        // Nothing before the footer vouches for the bytes passed over.
        return last + 1;
    }

    bool m_header = false;
    uchar m_flags = 0;
};

// A BZIP2 stream: "BZh" and a block size digit, then blocks that start on
// any bit with a 48-bit magic and the block's CRC, and an end marker (another
// 48-bit magic) with the CRC of the whole stream, which is each block's CRC
// folded in with a rotation. The walk shifts every bit through a register and
// ends the stream after the end marker's CRC, padded to a whole byte, once
// that CRC matches the blocks seen.
class Bzip2Walker final : public StructureWalker {
    static constexpr quint64 kBlockMagic = 0x314159265359ull;
    static constexpr quint64 kEndMagic = 0x177245385090ull;
    static constexpr quint64 kMask48 = (quint64(1) << 48) - 1;

public:
    ~Bzip2Walker() override { publish(); }

    void shareSearches(EndRecordFinder *finder, qint64 start, qint64 limit) override
    {
        Q_UNUSED(limit);
        m_finder = finder;
        m_start = start;
    }

private:
    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (!m_header) {
            if (n < 4)
                return 0;
            if (std::memcmp(p, "BZh", 3) != 0 || p[3] < '1' || p[3] > '9') {
                fail("no BZIP2 header");
                return 0;
            }
            m_header = true;
            return 4;
        }
        static const std::array<bool, 65536> maybe = magicMayEnd();
        for (qsizetype i = 0; i < n; ++i) {
            // Most bytes can be taken whole: no magic can end in them, or
            // all their bits are CRC or bits passed over.
            if (m_silentBits >= 8 || m_crcBitsLeft > 8
                || (m_silentBits == 0 && m_crcBitsLeft == 0 && !maybe[((m_bits & 0xFF) << 8) | p[i]])) {
                m_bits = (m_bits << 8) | p[i];
                if (m_silentBits >= 8)
                    m_silentBits -= 8;
                else if (m_crcBitsLeft > 8)
                    m_crcBitsLeft -= 8;
                continue;
            }
            for (int bit = 7; bit >= 0; --bit) {
                m_bits = (m_bits << 1) | ((p[i] >> bit) & 1);
                if (m_silentBits > 0) {
                    --m_silentBits;
                    continue;
                }
                if (m_crcBitsLeft > 0) {
                    if (--m_crcBitsLeft > 0)
                        continue;
                    if (!crcRead(quint32(m_bits))) {
                        // The end marker's CRC closes the stream; the rest of
                        // this byte is padding.
                        if (state() == WalkState::Invalid)
                            return i;
                        done(offset + i + 1, Vouched::ByHeader);
                        return i + 1;
                    }
                    // Blocks are vouched for by the stream's CRC at its end
                    // only; before that, just the first block's header.
                    if (m_blocks == 1)
                        accept(offset + i);
                    if (m_finder && followKnownChain((m_start + offset + i) * 8 + (7 - bit), offset + i + 1))
                        return i + 1;
                    continue;
                }
                const quint64 last48 = m_bits & kMask48;
                if (last48 == kBlockMagic || (last48 == kEndMagic && m_blocks > 0)) {
                    m_atEnd = last48 == kEndMagic;
                    m_crcBitsLeft = 32;
                }
            }
        }
        return n;
    }

    // By the byte before and the byte coming: whether either magic may end
    // at one of the coming byte's bits, that is whether the nine to sixteen
    // bits up to there match the magic's last bits.
    static std::array<bool, 65536> magicMayEnd()
    {
        std::array<bool, 65536> table{};
        for (quint32 window = 0; window < 65536; ++window) {
            for (int j = 0; j < 8; ++j) {
                const quint32 bits = 9 + j;
                const quint32 mask = (quint32(1) << bits) - 1;
                const quint32 ending = (window >> (7 - j)) & mask;
                if (ending == (kBlockMagic & mask) || ending == (kEndMagic & mask))
                    table[window] = true;
            }
        }
        return table;
    }

    // Returns whether the stream goes on after this CRC.
    bool crcRead(quint32 crc)
    {
        if (!m_atEnd) {
            m_combined = ((m_combined << 1) | (m_combined >> 31)) ^ crc;
            m_lastCrc = crc;
            if (++m_blocks == 1)
                confirm();
            return true;
        }
        if (crc != m_combined)
            fail("the stream's CRC does not match its blocks");
        return false;
    }

    static quint32 rotateLeft(quint32 value, qint64 by)
    {
        const int n = int(by & 31);
        return n == 0 ? value : (value << n) | (value >> (32 - n));
    }

    // The block whose CRC ends at source bit `block` has been read; `next` is
    // the walk's next byte. Where other walks found the blocks that follow,
    // the walk folds their CRCs in and goes on after the furthest of them,
    // shifting in the bits before its CRC's end again (a magic may overlap
    // them) without looking at them. Returns whether it skips.
    bool followKnownChain(qint64 block, qint64 next)
    {
        remember(block, m_lastCrc);
        const EndRecordFinder::Bzip2Span span = m_finder->bzip2ChainFrom(block);
        if (span.to <= block || span.blocks <= 0)
            return false;
        const qint64 resume = (span.to - 46) / 8 - m_start;
        if (resume < next)
            return false;
        m_combined = rotateLeft(m_combined, span.blocks) ^ span.fold;
        m_blocks += span.blocks;
        publish();
        m_checked.push_back(span.to);
        m_crcs.push_back(0); // the chain's first block's CRC is folded in already
        m_bits = 0;
        m_silentBits = int(span.to - (m_start + resume) * 8 + 1);
        if (resume > next)
            skip(quint64(resume - next));
        return true;
    }

    // The blocks this walk found go to the shared record in batches (and when
    // the walk ends); each batch begins with the last block of the one before,
    // so the record's chains join.
    void remember(qint64 block, quint32 crc)
    {
        m_checked.push_back(block);
        m_crcs.push_back(crc);
        if (m_checked.size() == kBatch) {
            publish();
            m_checked.push_back(block);
            m_crcs.push_back(crc);
        }
    }
    void publish()
    {
        if (m_finder && m_checked.size() > 1)
            m_finder->bzip2ChainWalked(m_checked.data(), m_crcs.data(), qsizetype(m_checked.size()));
        m_checked.clear();
        m_crcs.clear();
    }

    bool m_header = false;
    bool m_atEnd = false;
    quint64 m_bits = 0;
    int m_crcBitsLeft = 0;
    int m_silentBits = 0;
    quint32 m_combined = 0;
    quint32 m_lastCrc = 0;
    qint64 m_blocks = 0;

    static constexpr std::size_t kBatch = 1024;
    EndRecordFinder *m_finder = nullptr;
    qint64 m_start = 0;
    std::vector<qint64> m_checked; // blocks found since the last publish()
    std::vector<quint32> m_crcs;   // their CRCs
};

// A TAR archive: 512-byte headers, each with its checksum (the sum of its
// bytes, the checksum field taken as spaces) and the entry's size, which is
// followed by the entry's data padded to 512 bytes. Two zero blocks end the
// archive; tar pads the archive with zeros to its 10240-byte record, and
// those zeros belong to the file. An archive that stops short of a whole
// record is not taken as one.
class TarWalker final : public StructureWalker {
    static constexpr qint64 kBlock = 512;
    static constexpr qint64 kRecord = 20 * kBlock;

public:
    ~TarWalker() override { publish(); }

    void shareSearches(EndRecordFinder *finder, qint64 start, qint64 limit) override
    {
        Q_UNUSED(limit);
        m_finder = finder;
        m_start = start;
    }

private:
    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (m_finder && m_at == 0 && offset == m_nextHeader && m_entries > 0 && m_endBlocks == 0) {
            // Another walk may have checked this chain already: go on from
            // the first header it did not check. The chain is the same
            // whichever header a walk began at; only its end is judged
            // against this walk's start.
            const qint64 end = m_finder->tarChainEnd(m_start + offset) - m_start;
            if (end > offset) {
                m_nextHeader = end;
                remember(offset);
                skip(quint64(end - offset));
                return 0;
            }
        }
        if (m_at == 0 && n >= kBlock) {
            // A whole block at once: its sum and fields without a test per byte.
            quint64 sum = 0;
            uchar any = 0;
            for (qint64 i = 0; i < kBlock; ++i) {
                sum += p[i];
                any |= p[i];
            }
            for (qint64 i = 148; i < 156; ++i)
                sum -= p[i];
            m_sum = sum + 8 * quint64(' ');
            m_zero = any == 0;
            std::memcpy(m_size, p + 124, sizeof m_size);
            std::memcpy(m_checksum, p + 148, sizeof m_checksum);
            std::memcpy(m_magic, p + 257, sizeof m_magic);
            m_at = kBlock;
            blockEnd(offset + kBlock);
            return kBlock;
        }
        const qsizetype take = qsizetype(std::min<qint64>(n, kBlock - m_at));
        for (qsizetype i = 0; i < take; ++i) {
            const qint64 at = m_at + i;
            const uchar c = p[i];
            m_sum += (at >= 148 && at < 156) ? ' ' : c;
            m_zero &= c == 0;
            if (at >= 124 && at < 136)
                m_size[at - 124] = char(c);
            else if (at >= 148 && at < 156)
                m_checksum[at - 148] = char(c);
            else if (at >= 257 && at < 262)
                m_magic[at - 257] = char(c);
        }
        m_at += take;
        if (m_at == kBlock)
            blockEnd(offset + take);
        return take;
    }

    static bool octal(const char *field, int width, quint64 &value)
    {
        value = 0;
        int i = 0;
        while (i < width && field[i] == ' ')
            ++i;
        const int first = i;
        for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i)
            value = (value << 3) | quint64(field[i] - '0');
        return i > first && (i == width || field[i] == ' ' || field[i] == '\0');
    }

    void blockEnd(qint64 end)
    {
        const bool zero = m_zero;
        const quint64 sum = m_sum;
        m_at = 0;
        m_sum = 0;
        m_zero = true;
        if (m_endBlocks >= 2) {
            // After the end: zeros up to the record's end belong to the file.
            // An archive that does not fill its record is not the one that
            // began here (a stray header in front of a real archive).
            if (!zero)
                fail("the archive does not fill its last record");
            else if (end % kRecord == 0)
                done(end, Vouched::ByHeader);
            return;
        }
        if (zero) {
            if (m_entries == 0) {
                fail("no TAR header");
                return;
            }
            if (++m_endBlocks == 2 && end % kRecord == 0)
                done(end, Vouched::ByHeader);
            return;
        }
        quint64 checksum = 0, size = 0;
        const bool sized = (uchar(m_size[0]) & 0x80) ? binarySize(size) : octal(m_size, 12, size);
        if (m_endBlocks > 0 || !octal(m_checksum, 8, checksum) || checksum != sum || !sized
            || (m_entries == 0 && std::memcmp(m_magic, "ustar", 5) != 0)) {
            fail(m_entries == 0 ? "no TAR header" : "a header whose checksum does not match");
            return;
        }
        // Only the first header is vouched for before the end: a stray
        // header in front of a real archive chains into it as well as the
        // archive's own first header does, and only the record at the end
        // tells them apart.
        if (++m_entries == 1)
            accept(end);
        confirm();
        const quint64 padded = (size + kBlock - 1) / kBlock * kBlock;
        if (padded > quint64(kMaxFileLength)) {
            fail("an entry larger than any file");
            return;
        }
        skip(padded);
        if (m_finder) {
            m_nextHeader = end + qint64(padded);
            remember(end - kBlock);
        }
    }

    // The header at `offset` is part of the chain this walk follows; what
    // the chain reaches is handed to the shared record in batches (and when
    // the walk ends), so a long chain costs no more memory than a batch.
    void remember(qint64 offset)
    {
        m_checked.push_back(m_start + offset);
        if (m_checked.size() == kBatch)
            publish();
    }
    void publish()
    {
        if (m_finder && !m_checked.empty())
            m_finder->tarChainWalked(m_checked.data(), qsizetype(m_checked.size()), m_start + m_nextHeader);
        m_checked.clear();
    }

    // GNU's base-256 size for entries of 8 GiB and more.
    bool binarySize(quint64 &size) const
    {
        size = 0;
        for (int i = 4; i < 12; ++i)
            size = (size << 8) | uchar(m_size[i]);
        return (uchar(m_size[0]) & 0x7F) == 0 && m_size[1] == 0 && m_size[2] == 0 && m_size[3] == 0;
    }

    qint64 m_at = 0; // bytes of the current block seen
    quint64 m_sum = 0;
    bool m_zero = true;
    char m_size[12] = {};
    char m_checksum[8] = {};
    char m_magic[5] = {};
    qint64 m_entries = 0;
    int m_endBlocks = 0;

    static constexpr std::size_t kBatch = 1024;
    EndRecordFinder *m_finder = nullptr;
    qint64 m_start = 0;       // the walk's first byte in the finder's source
    qint64 m_nextHeader = -1; // where the chain's next header lies (with a finder)
    std::vector<qint64> m_checked; // headers checked since the last publish()
};

// An SQLite database: the 100-byte header's fixed fields (page size a power
// of two, payload fractions 64/32/32, a known file format), the first page's
// b-tree header right after it, and the page count, which is only kept
// current by writers that also store a matching change counter at offset 92.
// The file is page size times page count.
class SqliteWalker final : public StructureWalker {
    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (offset == 0) {
            if (n < 32)
                return 0;
            const quint32 pageSize = bytes::be16At(p + 16) == 1 ? 65536 : bytes::be16At(p + 16);
            if (std::memcmp(p, "SQLite format 3\0", 16) != 0 || pageSize < 512 || (pageSize & (pageSize - 1)) != 0
                || p[18] < 1 || p[18] > 2 || p[19] < 1 || p[19] > 2 || p[21] != 64 || p[22] != 32 || p[23] != 32) {
                fail("no SQLite header");
                return 0;
            }
            m_pageSize = pageSize;
            m_changes = bytes::be32At(p + 24);
            m_pages = bytes::be32At(p + 28);
            skip(92 - 32);
            return 32;
        }
        if (n < 9)
            return 0;
        if (offset == 92) {
            if (bytes::be32At(p) != m_changes || m_pages == 0) {
                fail("the header's page count is not kept current");
                return 0;
            }
            return 8;
        }
        // The first page's b-tree header: the schema table, a leaf or an
        // interior table page.
        if (p[0] != 0x0D && p[0] != 0x05) {
            fail("the first page is no table page");
            return 0;
        }
        confirm();
        accept(100);
        done(qint64(m_pageSize) * m_pages, Vouched::ByHeader);
        return 1;
    }

    quint32 m_pageSize = 0;
    quint32 m_changes = 0;
    quint32 m_pages = 0;
};

} // namespace

namespace walkers {
std::unique_ptr<StructureWalker> sevenZip() { return std::make_unique<SevenZipWalker>(); }
std::unique_ptr<StructureWalker> xz() { return std::make_unique<XzWalker>(); }
std::unique_ptr<StructureWalker> bzip2() { return std::make_unique<Bzip2Walker>(); }
std::unique_ptr<StructureWalker> tar() { return std::make_unique<TarWalker>(); }
std::unique_ptr<StructureWalker> sqlite() { return std::make_unique<SqliteWalker>(); }
} // namespace walkers
