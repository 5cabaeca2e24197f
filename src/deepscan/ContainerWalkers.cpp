// Structure walkers of the container formats whose length is written in
// their own tables: OLE2 compound files (XLS, DOC) and RAR archives.

#include "deepscan/ByteReading.h"
#include "deepscan/StructureWalker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// Follows an OLE2 compound file (the container of XLS, DOC, PPT and MSI) from
// its header through its sector allocation table, the FAT. The file ends
// after the highest sector that the FAT marks as in use (anything but free:
// a chain's last sector is in use too), and sector n lies at (n + 1) times
// the sector size, the header taking the place of sector -1.
//
// The header lists the first 109 FAT sectors; larger files chain further
// lists (DIFAT sectors) from it, and writers put such a list after the FAT
// sectors it names. A walk goes forwards only, so while the chain is not
// read to its end it notes for every sector it passes the last entry that
// would be in use if that sector were part of the FAT (two bytes a sector),
// and a list that names a sector already passed is answered from that note.
// Once every FAT sector is known, only those still ahead are read.
//
// The FAT marks each of its own sectors as such, so a FAT sector that does
// not mark the FAT sectors it covers (those whose places are known when it is
// read) disproves the file. A false header (the header of a file copied
// elsewhere, or one sector of such a file) names FAT sectors that hold other
// bytes; the first of them read ends the walk, instead of a walk through
// megabytes of sectors towards a list of FAT sectors that is not there.
class Ole2Walker final : public StructureWalker {
    static constexpr quint32 kMaxRegular = 0xFFFFFFFA;
    static constexpr quint32 kFree = 0xFFFFFFFF;
    static constexpr qsizetype kHeaderFatEntries = 109;
    static constexpr qint64 kHeaderDifatAt = 76;
    // Notes are kept for at most this many sectors (2 MiB of notes); a file
    // whose lists lie further on keeps its length unknown.
    static constexpr qint64 kMaxNotes = qint64(1) << 20;
    static constexpr quint16 kNothingInUse = 0;
    // A FAT of more sectors describes a file far beyond any restore (4 GiB
    // in 512-byte sectors); keeping its places would cost megabytes.
    static constexpr qint64 kMaxFatSectors = qint64(1) << 16;

    enum class At { Header, HeaderTail, HeaderDifat, Sectors };

    // The file is real but where it ends cannot be learnt from what lies
    // ahead of `position`: nothing more is asked for, so every caller stops at
    // its own cap and the length stays unknown.
    void lengthUnknown(qint64 position) { skip(quint64(kMaxFileLength - position)); }

    bool chainComplete() const { return m_fatKnown >= m_fatSectors; }

    // Sector `sector` is the FAT's `index`-th sector.
    bool addFatSector(quint32 sector, qint64 index)
    {
        m_fatPlaces.insert(sector);
        return m_pendingFat.emplace(sector, index).second;
    }

    // A FAT sector's own entry holds its mark; a writer that ends it as a
    // chain is let pass, but a link or "free" is no mark.
    static bool marksFatSector(quint32 value) { return value >= kMaxRegular && value != kFree; }

    // Whether `value`, the entry for sector `sector` in the FAT sector being
    // read, fails to mark a known FAT sector.
    bool unmarkedFatSector(qint64 sector, quint32 value) const
    {
        return !marksFatSector(value) && m_fatPlaces.count(quint32(sector)) != 0;
    }

    void useFatEntry(qint64 index, qint64 entry)
    {
        m_highest = std::max(m_highest, index * m_entriesPerSector + entry);
    }

    qsizetype header(const uchar *p, qsizetype n)
    {
        if (n < 48)
            return 0;
        const quint16 major = bytes::le16At(p + 26);
        const quint16 shift = bytes::le16At(p + 30);
        if (std::memcmp(p, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0 || bytes::le16At(p + 28) != 0xFFFE
            || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) || bytes::le16At(p + 32) != 6
            || (major == 3 && bytes::le32At(p + 40) != 0)) {
            fail();
            return 0;
        }
        m_sectorSize = qint64(1) << shift;
        m_entriesPerSector = m_sectorSize / 4;
        m_fatSectors = bytes::le32At(p + 44);
        if (m_fatSectors == 0) {
            fail();
            return 0;
        }
        m_at = At::HeaderTail;
        return 48;
    }

    qsizetype headerTail(const uchar *p, qsizetype n, qint64 offset)
    {
        if (n < 28)
            return 0;
        const quint32 directoryStart = bytes::le32At(p);
        const quint32 cutoff = bytes::le32At(p + 8);
        m_nextDifat = bytes::le32At(p + 20);
        const qint64 difatSectors = bytes::le32At(p + 24);
        if (directoryStart >= kMaxRegular || cutoff != 4096) {
            fail();
            return 0;
        }
        if (m_fatSectors > kHeaderFatEntries
            && (m_nextDifat >= kMaxRegular
                || kHeaderFatEntries + difatSectors * (m_entriesPerSector - 1) < m_fatSectors)) {
            fail();
            return 0;
        }
        confirm();
        if (m_fatSectors > kMaxFatSectors) {
            lengthUnknown(offset + 28);
            return 28;
        }
        m_fatKnown = std::min<qint64>(m_fatSectors, kHeaderFatEntries);
        m_at = At::HeaderDifat;
        return 28;
    }

    qsizetype headerDifat(const uchar *p, qsizetype n, qint64 offset)
    {
        qsizetype i = 0;
        while (offset + i < kHeaderDifatAt + 4 * kHeaderFatEntries) {
            if (n - i < 4)
                return i;
            const qint64 index = (offset + i - kHeaderDifatAt) / 4;
            const quint32 sector = bytes::le32At(p + i);
            i += 4;
            if (index >= m_fatKnown)
                continue;
            if (sector >= kMaxRegular || !addFatSector(sector, index)) {
                fail();
                return i;
            }
        }
        m_at = At::Sectors;
        m_sector = -1;
        // A 4096-byte header sector is padded after its first 512 bytes.
        goOn(offset + i, m_sectorSize);
        return i;
    }

    // The sectors from `sectorStart` on are next: all of them while the lists
    // of FAT sectors are incomplete, else the next FAT sector still ahead.
    void goOn(qint64 position, qint64 sectorStart)
    {
        if (!chainComplete()) {
            skip(quint64(sectorStart - position));
            return;
        }
        if (m_pendingFat.empty()) {
            if (m_highest < 0 || m_highest >= kMaxRegular)
                fail();
            else
                done((m_highest + 2) * m_sectorSize, Vouched::ByStructure);
            return;
        }
        skip(quint64((qint64(m_pendingFat.begin()->first) + 1) * m_sectorSize - position));
    }

    void beginSector(qint64 sector)
    {
        m_sector = sector;
        m_lastInUse = -1;
        m_noting = !chainComplete();
        const auto pending = m_pendingFat.find(quint32(sector));
        m_fatIndex = pending == m_pendingFat.end() ? -1 : pending->second;
        if (pending != m_pendingFat.end())
            m_pendingFat.erase(pending);
        m_difat = m_noting && sector == m_nextDifat;
        m_difatBase = m_fatKnown;
    }

    // One entry of the sector being read: a FAT entry if the sector is part
    // of the FAT, a FAT sector's number or the next list's if it is a list.
    bool entry(qint64 index, quint32 value, qint64 offset)
    {
        if (value != kFree)
            m_lastInUse = index;
        if (m_fatIndex >= 0 && unmarkedFatSector(m_fatIndex * m_entriesPerSector + index, value)) {
            fail();
            return false;
        }
        if (!m_difat)
            return true;
        if (index == m_entriesPerSector - 1) {
            if (m_difatBase + index < m_fatSectors) {
                if (value >= kMaxRegular) {
                    fail();
                    return false;
                }
                if (value <= m_sector) {
                    lengthUnknown(offset); // the next list lies behind
                    return false;
                }
                m_nextDifat = value;
            }
            return true;
        }
        const qint64 fatIndex = m_difatBase + index;
        if (fatIndex >= m_fatSectors)
            return true;
        if (value >= kMaxRegular || value == m_sector) {
            fail();
            return false;
        }
        if (value < m_sector) {
            if (value >= m_notes.size()) {
                fail();
                return false;
            }
            const quint16 note = m_notes[value];
            if (note != kNothingInUse)
                useFatEntry(fatIndex, note - 1);
        } else if (!addFatSector(value, fatIndex)) {
            fail();
            return false;
        }
        return true;
    }

    void endSector(qint64 offset)
    {
        if (m_fatIndex >= 0 && m_lastInUse >= 0)
            useFatEntry(m_fatIndex, m_lastInUse);
        if (m_difat)
            m_fatKnown = std::min(m_fatSectors, m_difatBase + m_entriesPerSector - 1);
        if (m_noting) {
            m_notes.push_back(quint16(m_lastInUse + 1));
            if (chainComplete())
                std::vector<quint16>().swap(m_notes);
            else if (qint64(m_notes.size()) >= kMaxNotes)
                return lengthUnknown(offset);
        }
        goOn(offset, offset);
    }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        switch (m_at) {
        case At::Header:
            return header(p, n);
        case At::HeaderTail:
            return headerTail(p, n, offset);
        case At::HeaderDifat:
            return headerDifat(p, n, offset);
        case At::Sectors:
            break;
        }
        qsizetype i = 0;
        while (n - i >= 4 && state() == WalkState::NeedMore) {
            const qint64 position = offset + i;
            const qint64 sector = position / m_sectorSize - 1;
            const qint64 within = position % m_sectorSize;
            if (sector != m_sector)
                beginSector(sector);
            if (!m_difat && within == 0 && n - i >= m_sectorSize) {
                // Of a sector that holds no list only its last entry in use
                // counts (FAT sectors and the notes alike): found from the
                // back, mostly at the first look.
                for (qint64 k = m_sectorSize - 4; k >= 0; k -= 4) {
                    if (bytes::le32At(p + i + k) != kFree) {
                        m_lastInUse = k / 4;
                        break;
                    }
                }
                if (m_fatIndex >= 0) {
                    // The entries of the known FAT sectors it covers, in order.
                    const qint64 base = m_fatIndex * m_entriesPerSector;
                    for (auto it = m_fatPlaces.lower_bound(quint32(base));
                         it != m_fatPlaces.end() && qint64(*it) < base + m_entriesPerSector; ++it) {
                        const qint64 k = (qint64(*it) - base) * 4;
                        if (!marksFatSector(bytes::le32At(p + i + k))) {
                            fail();
                            return i + k;
                        }
                    }
                }
                i += m_sectorSize;
                endSector(offset + i);
                return i;
            }
            const qint64 end = std::min<qint64>(n - i, m_sectorSize - within) & ~qint64(3);
            for (qint64 k = 0; k < end; k += 4) {
                if (!entry((within + k) / 4, bytes::le32At(p + i + k), position + k))
                    return i + k;
            }
            i += end;
            if (within + end == m_sectorSize) {
                endSector(offset + i);
                return i;
            }
        }
        return i;
    }

    At m_at = At::Header;
    qint64 m_sectorSize = 512;
    qint64 m_entriesPerSector = 128;
    qint64 m_fatSectors = 0;         // FAT sectors the header declares
    qint64 m_fatKnown = 0;           // of those, how many have a known place
    qint64 m_nextDifat = kFree;      // the next list of FAT sectors
    std::map<quint32, qint64> m_pendingFat; // FAT sectors still ahead: place, index in the FAT
    std::set<quint32> m_fatPlaces;   // every FAT sector whose place is known
    std::vector<quint16> m_notes;    // per sector passed: 1 + last entry in use, 0 for none
    qint64 m_highest = -1;           // highest sector in use so far

    // The sector being read.
    qint64 m_sector = -1;
    qint64 m_lastInUse = -1;
    qint64 m_fatIndex = -1;
    qint64 m_difatBase = 0;
    bool m_noting = false;
    bool m_difat = false;
};

using bytes::crcUpdate;

// A RAR 5 variable-length number: seven bits a byte, low bits first. Reads at
// most ten bytes of `size`; returns the bytes used, 0 when it does not end there.
qsizetype readVint(const uchar *p, qsizetype size, quint64 &value)
{
    value = 0;
    for (qsizetype k = 0; k < std::min<qsizetype>(size, 10); ++k) {
        value |= quint64(p[k] & 0x7F) << (7 * k);
        if (!(p[k] & 0x80))
            return k + 1;
    }
    return 0;
}

// Follows a RAR archive block by block from its signature. RAR 4 (signature
// "Rar!\x1A\x07\x00") has blocks of a 7-byte header (CRC16, type, flags,
// header size), a 32-bit data size when flag 0x8000 is set, and for file and
// service blocks a high 32 bits of it; RAR 5 ("Rar!\x1A\x07\x01\x00") has a
// CRC32, then variable-length header size, type, flags, extra-area size and
// data size. Every header's checksum is checked, so random bytes do not pass
// for one more block. The archive ends after its end-of-archive block (type
// 0x7B, type 5); where something that is not a block follows a whole block,
// or the source ends there, the archive ends after that block (RAR 4 need
// not write an end block). An archive whose headers are encrypted cannot be
// followed past its main header, so its length stays unknown.
class RarWalker final : public StructureWalker {
    static constexpr qsizetype kKept = 48; // the fixed fields of any header
    static constexpr quint64 kMaxHeader5 = 2 * 1024 * 1024;

    enum class At { Signature, Header };

    // As for OLE2: recognised, but its end cannot be followed.
    void lengthUnknown(qint64 position) { skip(quint64(kMaxFileLength - position)); }

    // Bytes after the last whole block are not a block.
    void notABlock()
    {
        if (m_blocks == 0)
            fail();
        else
            done(m_blockEnd, Vouched::ByHeader);
    }

    // How many bytes the header has in all, once its first bytes say so;
    // 0 while they do not yet, -1 when they cannot begin a header.
    qint64 headerLength() const
    {
        if (!m_v5) {
            if (m_kept < 7)
                return 0;
            const uchar type = m_head[2];
            const quint16 flags = bytes::le16At(m_head.data() + 3);
            const qint64 size = bytes::le16At(m_head.data() + 5);
            const bool first = m_blocks == 0;
            if ((first ? type != 0x73 : (type < 0x73 || type > 0x7B)) || size < ((flags & 0x8000) ? 11 : 7))
                return -1;
            return size;
        }
        if (m_kept < 5)
            return 0;
        quint64 size = 0;
        const qsizetype used = readVint(m_head.data() + 4, std::min<qsizetype>(m_kept - 4, 3), size);
        if (used == 0)
            return m_kept - 4 < 3 ? 0 : -1;
        if (size == 0 || size > kMaxHeader5)
            return -1;
        return 4 + used + qint64(size);
    }

    // The whole header has been read and ends at `end`.
    void headerRead(qint64 end)
    {
        const uchar *h = m_head.data();
        quint64 data = 0;
        bool last = false;
        if (!m_v5) {
            if ((m_crc ^ 0xFFFFFFFFu) % 0x10000 != bytes::le16At(h))
                return notABlock();
            const uchar type = h[2];
            const quint16 flags = bytes::le16At(h + 3);
            if (flags & 0x8000)
                data = bytes::le32At(h + 7);
            if ((type == 0x74 || type == 0x7A) && (flags & 0x0100)) {
                if (m_length < 36)
                    return notABlock();
                data |= quint64(bytes::le32At(h + 32)) << 32;
            }
            last = type == 0x7B;
            // The main header's flag 0x0080: every later header is encrypted.
            if (m_blocks == 0 && (flags & 0x0080)) {
                confirm();
                return lengthUnknown(end);
            }
        } else {
            if ((m_crc ^ 0xFFFFFFFFu) != bytes::le32At(h))
                return notABlock();
            const qsizetype limit = qsizetype(std::min<qint64>(m_length, kKept));
            quint64 size = 0, type = 0, flags = 0, extra = 0;
            qsizetype at = 4;
            const auto next = [&](quint64 &value) {
                const qsizetype used = at < limit ? readVint(h + at, limit - at, value) : 0;
                at += used;
                return used > 0;
            };
            if (!next(size) || !next(type) || !next(flags) || ((flags & 0x0001) && !next(extra))
                || ((flags & 0x0002) && !next(data)) || extra > size || type < 1 || type > 5
                || (m_blocks == 0 && type != 1 && type != 4))
                return notABlock();
            last = type == 5;
            // An archive encryption header: every later header is encrypted.
            if (type == 4) {
                confirm();
                return lengthUnknown(end);
            }
        }
        confirm();
        ++m_blocks;
        if (data > quint64(kMaxFileLength - end)) {
            fail();
            return;
        }
        m_blockEnd = end + qint64(data);
        if (last) {
            done(m_blockEnd, Vouched::ByStructure);
            return;
        }
        startHeader();
        skip(data);
    }

    void startHeader()
    {
        m_kept = 0;
        m_seen = 0;
        m_length = 0;
        m_crc = 0xFFFFFFFFu;
    }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        qsizetype i = 0;
        if (m_at == At::Signature) {
            if (n < 8)
                return 0;
            if (std::memcmp(p, "Rar!\x1A\x07\x01\x00", 8) == 0) {
                m_v5 = true;
                i = 8;
            } else if (std::memcmp(p, "Rar!\x1A\x07\x00", 7) == 0) {
                i = 7;
            } else {
                fail();
                return 0;
            }
            m_at = At::Header;
            m_blockEnd = i;
            startHeader();
        }
        const qint64 covered = m_v5 ? 4 : 2; // the checksum counts from here
        while (i < n) {
            if (m_length == 0) {
                // The header's length is not known yet: take one byte.
                m_head[size_t(m_kept++)] = p[i++];
                ++m_seen;
                m_length = headerLength();
                if (m_length < 0) {
                    notABlock();
                    return i;
                }
                if (m_length > 0 && m_kept > covered)
                    m_crc = crcUpdate(m_crc, m_head.data() + covered, m_kept - covered);
            } else {
                const qsizetype take = qsizetype(std::min<qint64>(n - i, m_length - m_seen));
                const qsizetype keep = std::min<qsizetype>(take, kKept - m_kept);
                if (keep > 0) {
                    std::memcpy(m_head.data() + m_kept, p + i, size_t(keep));
                    m_kept += keep;
                }
                m_crc = crcUpdate(m_crc, p + i, take);
                i += take;
                m_seen += take;
            }
            if (m_length > 0 && m_seen == m_length) {
                headerRead(offset + i);
                return i;
            }
        }
        return i;
    }

    void atSourceEnd(const uchar *, qsizetype size, qint64) override
    {
        if (m_at == At::Header && m_seen == 0 && size == 0 && m_blocks > 0)
            done(m_blockEnd, Vouched::ByStructure);
    }

    At m_at = At::Signature;
    bool m_v5 = false;
    int m_blocks = 0;       // whole blocks after the signature
    qint64 m_blockEnd = 0;  // where the last whole block (with its data) ends

    // The header being read.
    std::array<uchar, kKept> m_head{};
    qsizetype m_kept = 0;   // of its first bytes, how many are in m_head
    qint64 m_seen = 0;      // bytes of it read
    qint64 m_length = 0;    // its length once known
    quint32 m_crc = 0xFFFFFFFFu;
};

} // namespace

namespace walkers {
std::unique_ptr<StructureWalker> ole2() { return std::make_unique<Ole2Walker>(); }
std::unique_ptr<StructureWalker> rar() { return std::make_unique<RarWalker>(); }
} // namespace walkers
