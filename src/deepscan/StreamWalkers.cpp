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

// The bits of a FLAC frame's subframes, fed one at a time, to find where the
// frame ends: a frame has no length field, and a CRC-16 that happens to come
// to zero before the real end would cut the last frame short (nothing follows
// it to confirm the end). Only the sizes are worked out; no sample is decoded.
class FlacFrameBits {
public:
    enum class State { Running, Done, Failed };

    // `assignment` is the frame header's channel assignment, `depth` its bits
    // per sample, `blockSize` its samples per channel.
    void start(int assignment, int depth, quint32 blockSize)
    {
        m_assignment = assignment;
        m_channels = assignment <= 7 ? assignment + 1 : 2;
        m_depth = depth;
        m_block = blockSize;
        m_bits = 0;
        m_state = State::Running;
        startChannel(0);
    }

    State state() const { return m_state; }
    // Bytes from the first subframe bit to the end of the frame's CRC-16.
    qint64 frameBytes() const { return (m_bits + 7) / 8 + 2; }

    void feed(uchar byte)
    {
        for (int k = 7; k >= 0 && m_state == State::Running; --k)
            bit((byte >> k) & 1);
    }

private:
    enum class Then { SubframeHeader, WastedBits, ReadPrecision, Precision, Shift, AfterCoefficients, Method, PartitionOrder, Parameter,
                      EscapeBits, SampleQuotient, SampleRemainder, NextChannel, NextPartition };
    enum class Mode { Read, Skip, Unary };

    void bit(int b)
    {
        ++m_bits;
        switch (m_mode) {
        case Mode::Read:
            m_value = (m_value << 1) | quint32(b);
            if (--m_left == 0)
                handle(m_then, m_value);
            return;
        case Mode::Skip:
            if (--m_skip == 0)
                handle(m_then, 0);
            return;
        case Mode::Unary:
            if (b)
                handle(m_then, m_value);
            else if (++m_value > (1u << 24))
                m_state = State::Failed;
            return;
        }
    }

    void read(int bits, Then then)
    {
        m_mode = Mode::Read;
        m_left = bits;
        m_value = 0;
        m_then = then;
    }
    // A skip of nothing goes on at once; every caller of a skip that may be
    // empty returns right after it.
    void skip(qint64 bits, Then then)
    {
        if (bits <= 0) {
            handle(then, 0);
            return;
        }
        m_mode = Mode::Skip;
        m_skip = bits;
        m_then = then;
    }
    void unary(Then then)
    {
        m_mode = Mode::Unary;
        m_value = 0;
        m_then = then;
    }

    void startChannel(int channel)
    {
        m_channel = channel;
        if (channel == m_channels) {
            m_state = State::Done;
            return;
        }
        // The side channel of a stereo pair has one bit more.
        const bool side = (m_assignment == 8 && channel == 1) || (m_assignment == 9 && channel == 0)
            || (m_assignment == 10 && channel == 1);
        m_bps = m_depth + (side ? 1 : 0);
        read(8, Then::SubframeHeader);
    }

    void startPartition()
    {
        // Empty partitions (possible only in the first) take no bits but
        // their parameter.
        if (m_partition == m_partitions) {
            startChannel(m_channel + 1);
            return;
        }
        m_count = (m_block >> m_partitionOrder) - (m_partition == 0 ? m_order : 0);
        read(m_parameterBits, Then::Parameter);
    }

    void handle(Then then, quint32 v)
    {
        switch (then) {
        case Then::SubframeHeader: {
            if (v & 0x80) {
                m_state = State::Failed;
                return;
            }
            m_type = int((v >> 1) & 0x3F);
            if (v & 1) {
                unary(Then::WastedBits);
                return;
            }
            handle(Then::WastedBits, quint32(-1));
            return;
        }
        case Then::WastedBits:
            if (v != quint32(-1))
                m_bps -= int(v) + 1;
            if (m_bps <= 0 || m_bps > 33) {
                m_state = State::Failed;
                return;
            }
            if (m_type == 0) { // constant
                skip(m_bps, Then::NextChannel);
            } else if (m_type == 1) { // verbatim
                skip(qint64(m_bps) * m_block, Then::NextChannel);
            } else if (m_type >= 8 && m_type <= 12) { // fixed predictor
                m_order = quint32(m_type - 8);
                if (m_order > m_block) {
                    m_state = State::Failed;
                    return;
                }
                skip(qint64(m_order) * m_bps, Then::AfterCoefficients);
            } else if (m_type >= 32) { // linear predictor
                m_order = quint32(m_type & 31) + 1;
                if (m_order > m_block) {
                    m_state = State::Failed;
                    return;
                }
                skip(qint64(m_order) * m_bps, Then::ReadPrecision);
            } else {
                m_state = State::Failed;
            }
            return;
        case Then::ReadPrecision:
            read(4, Then::Precision);
            return;
        case Then::Precision:
            if (v == 15) {
                m_state = State::Failed;
                return;
            }
            m_precision = int(v) + 1;
            read(5, Then::Shift);
            return;
        case Then::Shift:
            skip(qint64(m_order) * m_precision, Then::AfterCoefficients);
            return;
        case Then::AfterCoefficients:
            read(2, Then::Method);
            return;
        case Then::Method:
            if (v > 1) {
                m_state = State::Failed;
                return;
            }
            m_parameterBits = v == 0 ? 4 : 5;
            m_escape = v == 0 ? 15 : 31;
            read(4, Then::PartitionOrder);
            return;
        case Then::PartitionOrder:
            m_partitionOrder = int(v);
            m_partitions = 1u << v;
            if ((m_block >> v) < m_order || (m_block >> v) == 0) {
                m_state = State::Failed;
                return;
            }
            m_partition = 0;
            startPartition();
            return;
        case Then::Parameter:
            if (v == m_escape) {
                read(5, Then::EscapeBits);
                return;
            }
            m_parameter = int(v);
            if (m_count == 0) {
                handle(Then::NextPartition, 0);
                return;
            }
            unary(Then::SampleQuotient);
            return;
        case Then::EscapeBits:
            skip(qint64(v) * m_count, Then::NextPartition);
            return;
        case Then::SampleQuotient:
            if (m_parameter == 0) {
                handle(Then::SampleRemainder, 0);
                return;
            }
            skip(m_parameter, Then::SampleRemainder);
            return;
        case Then::SampleRemainder:
            if (--m_count > 0) {
                unary(Then::SampleQuotient);
                return;
            }
            handle(Then::NextPartition, 0);
            return;
        case Then::NextPartition:
            ++m_partition;
            startPartition();
            return;
        case Then::NextChannel:
            startChannel(m_channel + 1);
            return;
        }
    }

    State m_state = State::Failed;
    int m_assignment = 0;
    int m_channels = 0;
    int m_depth = 0;
    quint32 m_block = 0;
    qint64 m_bits = 0;
    Mode m_mode = Mode::Read;
    Then m_then = Then::SubframeHeader;
    int m_left = 0;
    quint32 m_value = 0;
    qint64 m_skip = 0;
    int m_channel = 0;
    int m_bps = 0;
    int m_type = 0;
    quint32 m_order = 0;
    int m_precision = 0;
    int m_parameterBits = 4;
    quint32 m_escape = 15;
    int m_partitionOrder = 0;
    quint32 m_partitions = 1;
    quint32 m_partition = 0;
    quint32 m_count = 0;
    int m_parameter = 0;
};

// A FLAC stream: "fLaC", metadata blocks (STREAMINFO first) by their
// lengths, then audio frames. A frame has no length: it begins with a sync
// code and a header closed by a CRC-8, and ends with a CRC-16 of all its
// bytes. So a frame ends where the CRC-16 of the bytes since its header comes
// to zero and the next frame's header (with its CRC-8 and the sample number
// that follows on) begins. The last frame is known by the stream's total
// sample count; nothing follows it, so it ends where its subframes end (their
// sizes worked out bit by bit) and its CRC-16 there comes to zero (a zero
// before that is chance: about one noisy file in seven had one); where the
// subframes cannot be followed, at the first zero. Where the count is not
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
        int assignment = 0; // channel assignment
        int depth = 0;      // bits per sample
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
        h.assignment = channels;
        static constexpr int kDepths[8] = {0, 8, 12, 0, 16, 20, 24, 32};
        h.depth = depth == 0 ? m_depth : kDepths[depth];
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
        // The last frame's end is worked out from its subframes.
        if (lastFrame())
            m_lastBits.start(h.assignment, h.depth, h.blockSize);
    }

    // Where the last frame ends by its subframes: -1 while not known, -2
    // when they could not be followed (then the first place its CRC comes to
    // zero is taken).
    qint64 lastFrameEnd() const
    {
        switch (m_lastBits.state()) {
        case FlacFrameBits::State::Done:
            return m_headerEnd + m_lastBits.frameBytes();
        case FlacFrameBits::State::Failed:
            return -2;
        case FlacFrameBits::State::Running:
            break;
        }
        return -1;
    }
    bool lastFrameEndsAt(qint64 at) const
    {
        const qint64 end = lastFrameEnd();
        return end == at || end == -2;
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
                if (lastFrame() && lastFrameEndsAt(at)) {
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
            if (at >= m_headerEnd && lastFrame() && m_lastBits.state() == FlacFrameBits::State::Running)
                m_lastBits.feed(p[i]);
            ++i;
        }
        // The last frame may end with these bytes.
        const qint64 end = offset + n;
        if (m_frameStart >= 0 && lastFrame() && end >= m_headerEnd + 2 && m_crc == 0 && lastFrameEndsAt(end)) {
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
            m_depth = depth;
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
    int m_depth = 0;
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
    FlacFrameBits m_lastBits; // the last frame's subframes, followed bit by bit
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
