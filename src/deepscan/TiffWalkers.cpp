// Structure walker of TIFF and the camera raw formats built on it (CR2, NEF,
// ARW, DNG, ORF, RW2, PEF).

#include "deepscan/ByteReading.h"
#include "deepscan/StructureWalker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Follows a TIFF from its 8-byte header through its image file directories:
// IFD0 and the chain of next IFDs, the sub-IFDs, EXIF, GPS and interop IFDs
// they point to, and the strip and tile tables. A TIFF has no length: it ends
// at the furthest byte any IFD, any of their values, any strip or tile or an
// embedded JPEG preview reaches. The walk reads forward only, taking the
// places it was pointed to in the order they lie; a place that lies behind
// what it has read already is not looked at, and the file is then vouched for
// by its header only. So is a file whose last bytes are image data: only
// where an IFD (or its values) is the file's last part has the walk found
// that the bytes up to it are this file's.
class TiffWalker final : public StructureWalker {
    static constexpr int kMaxIfds = 256;
    static constexpr quint32 kMaxIfdEntries = 4096;
    static constexpr qint64 kMaxTableEntries = qint64(1) << 22;

    enum class Kind { Ifd, Array };
    enum class Table { StripOffsets, StripCounts, TileOffsets, TileCounts, SubIfds };
    struct Item {
        qint64 offset;
        Kind kind;
        int ifd;       // the IFD (Ifd: its own index) the item belongs to
        Table table;   // Array: which table
        quint16 type;  // Array: SHORT, LONG or IFD
        quint32 count; // Array: entries
    };
    struct Ifd {
        std::vector<quint64> strips[4]; // offsets and byte counts of strips, then of tiles
        quint64 jpegOffset = 0;
        quint64 jpegLength = 0;
    };
    enum class At { Header, Next, IfdCount, Entry, NextIfd, Array };

    static int typeSize(quint16 type)
    {
        static constexpr std::array<int, 14> sizes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
        return type < sizes.size() ? sizes[type] : 0;
    }

    quint16 u16(const uchar *p) const { return m_little ? bytes::le16At(p) : bytes::be16At(p); }
    quint32 u32(const uchar *p) const { return m_little ? bytes::le32At(p) : bytes::be32At(p); }

    void want(const Item &item)
    {
        m_items.push_back(item);
    }

    bool newIfd(quint64 offset)
    {
        if (offset < 8 || offset > quint64(kMaxFileLength))
            return false;
        if (int(m_ifds.size()) >= kMaxIfds)
            return true; // enough: the rest goes unchecked
        m_ifds.emplace_back();
        want(Item{qint64(offset), Kind::Ifd, int(m_ifds.size()) - 1, Table::SubIfds, 0, 0});
        return true;
    }

    void reaches(qint64 end, bool structure)
    {
        (structure ? m_structureEnd : m_dataEnd) = std::max(structure ? m_structureEnd : m_dataEnd, end);
    }

    // One 12-byte directory entry.
    void entry(const uchar *e)
    {
        const quint16 tag = u16(e);
        const quint16 type = u16(e + 2);
        const quint32 count = u32(e + 4);
        const int size = typeSize(type);
        if (m_ifd == 0) {
            if (size == 0 || (m_entriesRead > 0 && tag <= m_lastTag)) {
                fail("IFD0 has an entry of no TIFF type or out of order");
                return;
            }
        } else if (size == 0) {
            return; // a maker's own entry in a sub-IFD: nothing to follow
        }
        m_lastTag = tag;
        const quint64 bytesOfValue = quint64(count) * quint64(size);
        const bool inline_ = bytesOfValue <= 4;
        const quint32 valueOffset = u32(e + 8);
        if (!inline_)
            reaches(qint64(valueOffset) + qint64(bytesOfValue), true);

        const auto table = [&](Table which) {
            const bool wide = type == 4 || type == 13;
            if ((type != 3 && !wide) || count == 0)
                return;
            if (qint64(count) > kMaxTableEntries - m_tableEntries) {
                m_unchecked = true;
                return;
            }
            m_tableEntries += count;
            if (inline_) {
                for (quint32 k = 0; k < count; ++k)
                    tableEntry(which, wide ? u32(e + 8) : u16(e + 8 + 2 * k));
                return;
            }
            want(Item{qint64(valueOffset), Kind::Array, m_ifd, which, type, count});
        };
        switch (tag) {
        case 0x0111: table(Table::StripOffsets); break;
        case 0x0117: table(Table::StripCounts); break;
        case 0x0144: table(Table::TileOffsets); break;
        case 0x0145: table(Table::TileCounts); break;
        case 0x014A: table(Table::SubIfds); break;
        case 0x8769: // EXIF
        case 0x8825: // GPS
        case 0xA005: // interoperability
            if (count == 1 && (type == 4 || type == 13) && !newIfd(valueOffset))
                m_unchecked = true;
            break;
        case 0x0201:
            if (count == 1)
                m_ifds[std::size_t(m_ifd)].jpegOffset = valueOffset;
            break;
        case 0x0202:
            if (count == 1)
                m_ifds[std::size_t(m_ifd)].jpegLength = valueOffset;
            break;
        default:
            break;
        }
    }

    void tableEntry(Table which, quint64 value)
    {
        if (which == Table::SubIfds) {
            if (!newIfd(value))
                m_unchecked = true;
            return;
        }
        m_ifds[std::size_t(m_itemIfd)].strips[int(which)].push_back(value);
    }

    // Every place pointed to has been read: the file ends at the furthest.
    void finishWalk()
    {
        for (const Ifd &ifd : m_ifds) {
            for (int k = 0; k < 4; k += 2) {
                const std::vector<quint64> &offsets = ifd.strips[k];
                const std::vector<quint64> &counts = ifd.strips[k + 1];
                if (offsets.size() != counts.size()) {
                    m_unchecked = true;
                    continue;
                }
                for (std::size_t s = 0; s < offsets.size(); ++s)
                    reaches(qint64(offsets[s] + counts[s]), false);
            }
            if (ifd.jpegOffset != 0)
                reaches(qint64(ifd.jpegOffset + ifd.jpegLength), false);
        }
        const qint64 end = std::max(m_structureEnd, m_dataEnd);
        done(end, !m_unchecked && m_structureEnd >= m_dataEnd ? Vouched::ByStructure : Vouched::ByHeader);
    }

    // The next place to read, in file order; false when none is left.
    bool nextItem(qint64 at)
    {
        while (!m_items.empty()) {
            const auto first = std::min_element(m_items.begin(), m_items.end(),
                                                [](const Item &a, const Item &b) { return a.offset < b.offset; });
            const Item item = *first;
            m_items.erase(first);
            if (item.offset < at) {
                m_unchecked = true; // behind the walk
                continue;
            }
            m_item = item;
            m_itemIfd = item.ifd;
            if (item.offset > at)
                skip(quint64(item.offset - at));
            m_at = item.kind == Kind::Ifd ? At::IfdCount : At::Array;
            m_left = item.count;
            return true;
        }
        return false;
    }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        qsizetype i = 0;
        while (state() == WalkState::NeedMore && !pending()) {
            const qint64 at = offset + i;
            switch (m_at) {
            case At::Header: {
                if (n - i < 8)
                    return i;
                const uchar *h = p + i;
                m_little = h[0] == 'I';
                const bool order = (h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M');
                const quint16 magic = u16(h + 2);
                // TIFF's 42; Olympus' "RO" and "RS"; Panasonic's 0x55.
                if (!order || (magic != 42 && magic != 0x4F52 && magic != 0x5352 && magic != 0x55)) {
                    fail("no TIFF header");
                    return i;
                }
                i += 8;
                accept(8);
                reaches(8, true);
                if (!newIfd(u32(h + 4))) {
                    fail("IFD0 lies nowhere");
                    return i;
                }
                m_at = At::Next;
                break;
            }
            case At::Next:
                if (!nextItem(at)) {
                    finishWalk();
                    return i;
                }
                break;
            case At::IfdCount: {
                if (n - i < 2)
                    return i;
                const quint16 entries = u16(p + i);
                m_ifd = m_item.ifd;
                if (entries == 0 || entries > kMaxIfdEntries) {
                    if (m_ifd == 0) {
                        fail("IFD0 has no entries");
                        return i;
                    }
                    m_unchecked = true;
                    m_at = At::Next;
                    break;
                }
                i += 2;
                m_left = entries;
                m_entriesRead = 0;
                reaches(at + 2 + 12 * qint64(entries) + 4, true);
                m_at = At::Entry;
                break;
            }
            case At::Entry:
                while (m_left > 0 && n - i >= 12 && state() == WalkState::NeedMore) {
                    entry(p + i);
                    ++m_entriesRead;
                    --m_left;
                    i += 12;
                }
                if (m_left > 0 || state() != WalkState::NeedMore)
                    return i;
                m_at = At::NextIfd;
                break;
            case At::NextIfd: {
                if (n - i < 4)
                    return i;
                const quint32 next = u32(p + i);
                i += 4;
                if (m_ifd == 0) {
                    confirm();
                    accept(at + 4);
                }
                if (next != 0 && !newIfd(next))
                    m_unchecked = true;
                m_at = At::Next;
                break;
            }
            case At::Array: {
                const qsizetype width = m_item.type == 3 ? 2 : 4;
                while (m_left > 0 && n - i >= width) {
                    tableEntry(m_item.table, width == 2 ? u16(p + i) : u32(p + i));
                    i += width;
                    --m_left;
                }
                if (m_left > 0)
                    return i;
                m_at = At::Next;
                break;
            }
            }
        }
        return i;
    }

    // IFD0 may come after the image data (as most writers put it); the walk
    // jumps to it by the header's offset.
    qint64 confirmWindow() const override { return qint64(1) << 32; }

    At m_at = At::Header;
    bool m_little = true;
    std::vector<Item> m_items;
    std::vector<Ifd> m_ifds;
    Item m_item{};
    int m_ifd = 0;
    int m_itemIfd = 0;
    qint64 m_left = 0;
    quint32 m_entriesRead = 0;
    quint16 m_lastTag = 0;
    qint64 m_tableEntries = 0;
    qint64 m_structureEnd = 0;
    qint64 m_dataEnd = 0;
    bool m_unchecked = false;
};

} // namespace

namespace walkers {
std::unique_ptr<StructureWalker> tiff() { return std::make_unique<TiffWalker>(); }
} // namespace walkers
