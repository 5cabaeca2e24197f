// Structure walkers of formats whose records carry no length and are closed by
// a checksum instead: FLAC audio frames and GZIP members.

#include "deepscan/ByteReading.h"
#include "deepscan/StructureWalker.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <zlib.h>

namespace {

constexpr std::array<quint8, 256> makeCrc8Table()
{
    std::array<quint8, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80) ? ((c << 1) ^ 0x07) : (c << 1);
        table[n] = quint8(c);
    }
    return table;
}
constexpr std::array<quint16, 256> makeCrc16Table()
{
    std::array<quint16, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned c = n << 8;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x8000) ? ((c << 1) ^ 0x8005) : (c << 1);
        table[n] = quint16(c);
    }
    return table;
}
constexpr std::array<quint8, 256> kCrc8 = makeCrc8Table();
constexpr std::array<quint16, 256> kCrc16 = makeCrc16Table();

// A FLAC stream: "fLaC", metadata blocks (STREAMINFO first) by their
// lengths, then audio frames. A frame has no length: it begins with a sync
// code and a header closed by a CRC-8, and ends with a CRC-16 of all its
// bytes. So a frame ends where the CRC-16 of the bytes since its header comes
// to zero and the next frame's header (with its CRC-8 and the sample number
// that follows on) begins. The last frame is known by the stream's total
// sample count and ends at the first such zero; where the count is not
// written, frames stop where no next header comes within the largest frame
// the stream can have. Every byte of the frames is covered by a CRC.
class FlacWalker final : public StructureWalker {
    enum class At { Magic, BlockHeader, StreamInfo, Frames };
    static constexpr qsizetype kMaxHeader = 16;

    struct Header {
        qsizetype length = 0;
        quint32 blockSize = 0;
        quint64 number = 0;
        bool variable = false;
    };

    // A frame header at p that agrees with the stream; needs kMaxHeader bytes
    // or the source's end.
    bool frameHeader(const uchar *p, qsizetype n, Header &h) const
    {
        if (n < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8)
            return false;
        const int sizeCode = p[2] >> 4;
        const int rateCode = p[2] & 0x0F;
        const int channels = p[3] >> 4;
        const int depth = (p[3] >> 1) & 0x07;
        if (sizeCode == 0 || rateCode == 15 || channels > 10 || depth == 3 || (p[3] & 1))
            return false;
        if ((channels <= 7 ? channels + 1 : 2) != m_channels)
            return false;
        qsizetype i = 4;
        int extra = 0;
        quint64 number = p[i];
        if (p[i] >= 0x80) {
            if (p[i] < 0xC0 || p[i] == 0xFF)
                return false;
            extra = p[i] >= 0xFE ? 6 : p[i] >= 0xFC ? 5 : p[i] >= 0xF8 ? 4 : p[i] >= 0xF0 ? 3 : p[i] >= 0xE0 ? 2 : 1;
            number = p[i] & (0x3F >> extra);
        }
        ++i;
        for (int k = 0; k < extra; ++k, ++i) {
            if (i >= n || (p[i] & 0xC0) != 0x80)
                return false;
            number = (number << 6) | (p[i] & 0x3F);
        }
        const qsizetype sizeBytes = sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0;
        const qsizetype rateBytes = rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
        if (i + sizeBytes + rateBytes + 1 > n)
            return false;
        quint32 blockSize = 0;
        if (sizeCode == 1)
            blockSize = 192;
        else if (sizeCode <= 5)
            blockSize = 576u << (sizeCode - 2);
        else if (sizeCode == 6)
            blockSize = quint32(p[i]) + 1;
        else if (sizeCode == 7)
            blockSize = quint32(bytes::be16At(p + i)) + 1;
        else
            blockSize = 256u << (sizeCode - 8);
        i += sizeBytes + rateBytes;
        quint8 crc = 0;
        for (qsizetype k = 0; k < i; ++k)
            crc = kCrc8[crc ^ p[k]];
        if (crc != p[i] || blockSize > m_maxBlock)
            return false;
        h.length = i + 1;
        h.blockSize = blockSize;
        h.variable = p[1] & 1;
        h.number = number;
        return true;
    }

    // The header follows on from the frames before it.
    bool followsOn(const Header &h) const
    {
        if (m_frames == 0)
            return h.number == 0;
        return h.variable == m_variable && h.number == (h.variable ? m_samples : m_frames);
    }

    void startFrame(const Header &h, qint64 at)
    {
        if (m_frames == 0)
            confirm();
        m_variable = h.variable;
        m_frameStart = at;
        m_frameBlock = h.blockSize;
        m_headerEnd = at + h.length;
        m_firstZero = -1;
        m_crc = 0;
    }

    bool lastFrame() const { return m_total != 0 && m_samples + m_frameBlock >= m_total; }

    void endFrame(qint64 at)
    {
        ++m_frames;
        m_samples += m_frameBlock;
        accept(at);
    }

    // Frames from p on; at the source's end a header needs only the bytes
    // that are there.
    qsizetype frames(const uchar *p, qsizetype n, qint64 offset, bool sourceEnds)
    {
        qsizetype i = 0;
        while (i < n) {
            const qint64 at = offset + i;
            if (m_frameStart < 0) {
                Header h;
                if (n - i < kMaxHeader && !sourceEnds)
                    return i;
                if (!frameHeader(p + i, n - i, h) || !followsOn(h)) {
                    fail("no FLAC frame where the metadata ends");
                    return i;
                }
                startFrame(h, at);
            }
            // The bytes of the frame's header and the two CRC bytes come first.
            if (at >= m_headerEnd + 2 && m_crc == 0) {
                if (lastFrame()) {
                    endFrame(at);
                    done(at, Vouched::ByStructure);
                    return i;
                }
                if (p[i] == 0xFF) {
                    if (n - i < kMaxHeader && !sourceEnds)
                        return i;
                    Header h;
                    if (frameHeader(p + i, n - i, h) && h.variable == m_variable
                        && h.number == (h.variable ? m_samples + m_frameBlock : m_frames + 1)) {
                        endFrame(at);
                        startFrame(h, at);
                    }
                }
                if (m_firstZero < 0 && m_frameStart != at)
                    m_firstZero = at;
            }
            if (at - m_frameStart > m_maxFrame) {
                // No next frame within the largest frame there can be. With
                // the sample count written the stream was cut short; else it
                // stopped after the first place this frame could end.
                if (m_total != 0) {
                    fail("the FLAC frames stop before the stream's last sample");
                    return i;
                }
                if (m_firstZero < 0) {
                    fail("a FLAC frame's CRC never matches");
                    return i;
                }
                endFrame(m_firstZero);
                done(m_firstZero, Vouched::ByStructure);
                return i;
            }
            m_crc = quint16((m_crc << 8) ^ kCrc16[(m_crc >> 8) ^ p[i]]);
            ++i;
        }
        // The last frame may end with these bytes.
        const qint64 end = offset + n;
        if (m_frameStart >= 0 && lastFrame() && end >= m_headerEnd + 2 && m_crc == 0) {
            endFrame(end);
            done(end, Vouched::ByStructure);
        }
        return i;
    }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        switch (m_at) {
        case At::Magic:
            if (n < 4)
                return 0;
            if (std::memcmp(p, "fLaC", 4) != 0) {
                fail("no FLAC signature");
                return 0;
            }
            m_at = At::BlockHeader;
            return 4;
        case At::BlockHeader: {
            if (n < 4)
                return 0;
            const int type = p[0] & 0x7F;
            const quint32 length = (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
            const bool first = offset == 4;
            if (first != (type == 0) || type > 6 || (type == 0 && length != 34)) {
                fail("a FLAC metadata block of no known type");
                return 0;
            }
            m_lastBlock = p[0] & 0x80;
            accept(offset);
            if (type == 0) {
                m_at = At::StreamInfo;
                return 4;
            }
            skip(length);
            m_at = m_lastBlock ? At::Frames : At::BlockHeader;
            return 4;
        }
        case At::StreamInfo: {
            if (n < 34)
                return 0;
            const quint32 minBlock = bytes::be16At(p);
            m_maxBlock = bytes::be16At(p + 2);
            const quint32 maxFrame = (quint32(p[7]) << 16) | (quint32(p[8]) << 8) | p[9];
            const quint32 rate = (quint32(p[10]) << 12) | (quint32(p[11]) << 4) | (p[12] >> 4);
            m_channels = ((p[12] >> 1) & 0x07) + 1;
            const int depth = (((p[12] & 1) << 4) | (p[13] >> 4)) + 1;
            m_total = (quint64(p[13] & 0x0F) << 32) | bytes::be32At(p + 14);
            if (minBlock < 16 || m_maxBlock < minBlock || rate == 0 || depth < 4) {
                fail("the FLAC stream information is impossible");
                return 0;
            }
            // The largest frame: the written maximum, else uncompressed
            // samples with room for the headers.
            m_maxFrame = maxFrame != 0 ? qint64(maxFrame) : qint64(m_maxBlock) * m_channels * ((depth + 7) / 8) + 1024;
            m_at = m_lastBlock ? At::Frames : At::BlockHeader;
            accept(offset + 34);
            return 34;
        }
        case At::Frames:
            return frames(p, n, offset, false);
        }
        return 0;
    }

    void atSourceEnd(const uchar *rest, qsizetype size, qint64 offset) override
    {
        // With the sample count written the last frame ended in frames();
        // a source that ends before it cuts the stream short.
        if (m_at != At::Frames || m_total != 0)
            return;
        const qsizetype used = frames(rest, size, offset, true);
        if (state() != WalkState::NeedMore || m_frameStart < 0)
            return;
        const qint64 end = offset + used;
        if (end >= m_headerEnd + 2 && m_crc == 0) {
            endFrame(end);
            done(end, Vouched::ByStructure);
        } else if (m_firstZero >= 0) {
            endFrame(m_firstZero);
            done(m_firstZero, Vouched::ByStructure);
        }
    }

    // A picture block can be large; the first frame follows it.
    qint64 confirmWindow() const override { return qint64(16) << 20; }

    At m_at = At::Magic;
    bool m_lastBlock = false;
    int m_channels = 0;
    quint32 m_maxBlock = 0;
    qint64 m_maxFrame = 0;
    quint64 m_total = 0;     // samples in the stream, 0 when not written
    quint64 m_samples = 0;   // samples of the frames ended so far
    quint64 m_frames = 0;
    bool m_variable = false;
    qint64 m_frameStart = -1;
    quint32 m_frameBlock = 0;
    qint64 m_headerEnd = 0;
    qint64 m_firstZero = -1; // the first place the frame could have ended
    quint16 m_crc = 0;       // CRC-16 of the frame's bytes so far
};

// A GZIP file: members, each a header (with its optional extra field, name,
// comment and header CRC), a deflate stream inflated to its end, and a
// trailer with the CRC-32 and the length mod 2^32 of what it inflates to.
// Members may follow one another; the file ends after the last member whose
// trailer matches. The inflater's state is the only thing the walk keeps.
class GzipWalker final : public StructureWalker {
    enum class At { Header, Extra, Name, Comment, HeaderCrc, Deflate, Trailer, Next };
    // A member's beginning that checks out this far is a GZIP file.
    static constexpr qint64 kConfirmAfter = 4096;
    static constexpr qint64 kGrid = 4096;

public:
    GzipWalker() = default;
    ~GzipWalker() override
    {
        if (m_inflating)
            inflateEnd(&m_z);
    }
    GzipWalker(const GzipWalker &) = delete;
    GzipWalker &operator=(const GzipWalker &) = delete;

private:
    bool startMember()
    {
        if (m_inflating)
            inflateReset(&m_z);
        else if (inflateInit2(&m_z, -MAX_WBITS) == Z_OK)
            m_inflating = true;
        else
            return false;
        m_crc = crc32(0, nullptr, 0);
        m_size = 0;
        return true;
    }

    // Goes from one part of a member to the next without returning, so that
    // where a piece ends never matters.
    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        qsizetype i = 0;
        while (state() == WalkState::NeedMore && !pending()) {
            const At before = m_at;
            const qsizetype used = step(p + i, n - i, offset + i);
            i += used;
            if (used == 0 && m_at == before)
                break;
        }
        return i;
    }

    qsizetype step(const uchar *p, qsizetype n, qint64 offset)
    {
        switch (m_at) {
        case At::Header:
            if (n < 10)
                return 0;
            if (p[0] != 0x1F || p[1] != 0x8B || p[2] != 8 || (p[3] & 0xE0) || (p[9] > 13 && p[9] != 255)) {
                fail("no GZIP member header");
                return 0;
            }
            m_flags = p[3];
            m_at = At::Extra;
            return 10;
        case At::Extra:
            if ((m_flags & 0x04) && n < 2)
                return 0;
            m_at = At::Name;
            if (m_flags & 0x04) {
                skip(bytes::le16At(p));
                return 2;
            }
            return 0;
        case At::Name:
        case At::Comment: {
            const bool wanted = m_flags & (m_at == At::Name ? 0x08 : 0x10);
            if (!wanted) {
                m_at = m_at == At::Name ? At::Comment : At::HeaderCrc;
                return 0;
            }
            const void *zero = std::memchr(p, 0, size_t(n));
            if (!zero) {
                m_text += n;
                if (m_text > 65536)
                    fail("a GZIP header's name or comment never ends");
                return n;
            }
            m_text = 0;
            m_at = m_at == At::Name ? At::Comment : At::HeaderCrc;
            return qsizetype(static_cast<const uchar *>(zero) - p) + 1;
        }
        case At::HeaderCrc:
            m_at = At::Deflate;
            if (!startMember()) {
                fail("no memory to inflate with");
                return 0;
            }
            m_dataStart = offset + ((m_flags & 0x02) ? 2 : 0);
            if (m_flags & 0x02)
                skip(2);
            return 0;
        case At::Deflate: {
            // The data goes to the inflater up to the next grid point at a
            // time, and is accepted at grid points only: whatever the pieces,
            // the same bytes are accepted and a break is found in the same place.
            const qint64 grid = m_dataStart + ((offset - m_dataStart) / kGrid + 1) * kGrid;
            m_z.next_in = const_cast<uchar *>(p);
            m_z.avail_in = uInt(std::min<qint64>(n, grid - offset));
            int status = Z_OK;
            while (m_z.avail_in > 0 && status == Z_OK) {
                uchar out[16384];
                m_z.next_out = out;
                m_z.avail_out = sizeof out;
                status = inflate(&m_z, Z_NO_FLUSH);
                const uInt made = uInt(sizeof out - m_z.avail_out);
                m_crc = crc32(m_crc, out, made);
                m_size += made;
                if (status == Z_BUF_ERROR && made > 0)
                    status = Z_OK;
            }
            const qsizetype used = qsizetype(m_z.next_in - p);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                fail("the deflate data of a GZIP member is broken");
                return used;
            }
            if (status == Z_STREAM_END) {
                m_at = At::Trailer;
            } else if (offset + used == grid) {
                accept(grid);
                if (grid - m_dataStart >= kConfirmAfter)
                    confirm();
            }
            return used;
        }
        case At::Trailer:
            if (n < 8)
                return 0;
            if (bytes::le32At(p) != quint32(m_crc) || bytes::le32At(p + 4) != quint32(m_size)) {
                fail("a GZIP member's CRC or length does not match");
                return 0;
            }
            confirm();
            accept(offset + 8);
            m_at = At::Next;
            return 8;
        case At::Next:
            // Another member, or the end of the file.
            if (n < 3)
                return 0;
            if (p[0] == 0x1F && p[1] == 0x8B && p[2] == 8) {
                m_at = At::Header;
                return 0;
            }
            done(offset, Vouched::ByStructure);
            return 0;
        }
        return 0;
    }

    void atSourceEnd(const uchar *, qsizetype, qint64 offset) override
    {
        if (m_at == At::Next)
            done(offset, Vouched::ByStructure);
    }

    At m_at = At::Header;
    quint8 m_flags = 0;
    qint64 m_dataStart = 0;
    qint64 m_text = 0;
    z_stream m_z{};
    bool m_inflating = false;
    uLong m_crc = 0;
    quint64 m_size = 0;
};

} // namespace

namespace walkers {
std::unique_ptr<StructureWalker> flac() { return std::make_unique<FlacWalker>(); }
std::unique_ptr<StructureWalker> gzip() { return std::make_unique<GzipWalker>(); }
} // namespace walkers
