// Structure walkers of the audio and video formats: ISO media (MP4, MOV),
// MPEG audio (MP3), ADTS AAC and RIFF WAVE.

#include "deepscan/ByteReading.h"
#include "deepscan/StructureWalker.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr quint32 fourcc(const char (&s)[5])
{
    return (quint32(uchar(s[0])) << 24) | (quint32(uchar(s[1])) << 16) | (quint32(uchar(s[2])) << 8)
        | quint32(uchar(s[3]));
}

// Follows the top-level atoms of an ISO media file (MP4, MOV, 3GP) by their
// 32- or 64-bit sizes, reading only the 8- or 16-byte atom headers: the
// contents, above all a large "mdat", are skipped, so a caller that seeks to
// nextOffset() reads a few bytes per atom. The file must begin with "ftyp"; it
// ends after the last atom once "moov" and "mdat" have both been seen and what
// follows is not a top-level atom (another file's "ftyp", a second "moov",
// free space, or the end of the source). Atom types are taken from the set
// that may stand at the top level, which keeps random bytes after a file
// from passing for one more atom.
class IsoMediaWalker final : public StructureWalker {
    static constexpr std::array<quint32, 19> kTopLevel{
        fourcc("ftyp"), fourcc("moov"), fourcc("mdat"), fourcc("free"), fourcc("skip"),
        fourcc("wide"), fourcc("uuid"), fourcc("meta"), fourcc("udta"), fourcc("moof"),
        fourcc("mfra"), fourcc("sidx"), fourcc("styp"), fourcc("ssix"), fourcc("prft"),
        fourcc("emsg"), fourcc("pdin"), fourcc("junk"), fourcc("pnot")};
    static constexpr quint32 kMaxFtyp = 4096;

    // HEIF pictures (HEIC, AVIF) keep their index in "meta" instead of "moov".
    bool complete() const { return (m_moov || m_meta) && m_mdat; }

    // Something that is not a further atom of this file stands at `offset`.
    void endsAt(qint64 offset)
    {
        if (complete())
            done(offset);
        else
            fail();
    }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (n < 8)
            return 0;
        quint64 size = bytes::be32At(p);
        const quint32 type = bytes::be32At(p + 4);
        qsizetype header = 8;
        if (size == 1) {
            if (n < 16)
                return 0;
            size = bytes::be64At(p + 8);
            header = 16;
        }
        const bool known = std::find(kTopLevel.begin(), kTopLevel.end(), type) != kTopLevel.end();
        const bool first = m_atoms == 0;
        if (first != (type == fourcc("ftyp"))) {
            endsAt(offset);
            return 0;
        }
        // A size of 0 means "to the end of the source", which a carver cannot
        // know; such a file has no end that can be found.
        if (!known || size < quint64(header) || size > quint64(kMaxFileLength - offset) || (first && size > kMaxFtyp)
            || (type == fourcc("moov") && m_moov)) {
            endsAt(offset);
            return 0;
        }
        m_moov |= type == fourcc("moov");
        m_mdat |= type == fourcc("mdat");
        m_meta |= type == fourcc("meta");
        accept(offset);
        if (++m_atoms >= 2)
            confirm();
        skip(size - quint64(header));
        return header;
    }

    void atSourceEnd(const uchar *, qsizetype, qint64 offset) override
    {
        if (complete())
            done(offset);
    }

    qint64 m_atoms = 0;
    bool m_moov = false;
    bool m_mdat = false;
    bool m_meta = false;
};

// One MPEG audio frame header, decoded far enough to know the frame's length.
struct MpegFrame {
    int version = 0; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int layer = 0;   // 3: layer I, 2: layer II, 1: layer III
    int rateIndex = 0;
    quint32 length = 0;
};

bool decodeMpegFrame(const uchar *p, MpegFrame &frame)
{
    static constexpr quint16 kBitrates[5][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},    // MPEG-2/2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},         // MPEG-2/2.5 layers II, III
    };
    static constexpr quint32 kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000},
                                             {44100, 48000, 32000}};
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    frame.version = (p[1] >> 3) & 0x03;
    frame.layer = (p[1] >> 1) & 0x03;
    const int bitrateIndex = p[2] >> 4;
    frame.rateIndex = (p[2] >> 2) & 0x03;
    const quint32 padding = (p[2] >> 1) & 0x01;
    if (frame.version == 1 || frame.layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || frame.rateIndex == 3
        || (p[3] & 0x03) == 2)
        return false;
    const bool mpeg1 = frame.version == 3;
    const int table = mpeg1 ? 3 - frame.layer : (frame.layer == 3 ? 3 : 4);
    const quint32 bitrate = kBitrates[table][bitrateIndex] * 1000u;
    const quint32 rate = kRates[frame.version][frame.rateIndex];
    if (frame.layer == 3)
        frame.length = (12 * bitrate / rate + padding) * 4;
    else if (frame.layer == 1 && !mpeg1)
        frame.length = 72 * bitrate / rate + padding;
    else
        frame.length = 144 * bitrate / rate + padding;
    return frame.length >= 4;
}

// Follows an MP3 file: an optional ID3v2 tag (syncsafe size, plus ten bytes
// when its footer flag is set), zero padding some writers leave after it, then
// MPEG audio frames by their real lengths (version, layer, bitrate, sample
// rate, padding bit). Every frame must agree with the first in version, layer
// and sample rate, so the walk cannot wander into other data by a chance sync
// word. The file ends after the last frame, or after an ID3v1 tag ("TAG",
// 128 bytes) that follows it.
class MpegAudioWalker final : public StructureWalker {
    enum class At { Start, Padding, Frame };
    static constexpr qint64 kMaxPadding = 65536;

    // The first frames follow the ID3v2 tag, which can hold cover pictures of
    // several MiB (its size field reaches 256 MiB); the walk jumps over it.
    qint64 confirmWindow() const override { return qint64(1) << 29; }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        qsizetype i = 0;
        while (i < n && state() == WalkState::NeedMore) {
            switch (m_at) {
            case At::Start:
                if (n < 10)
                    return 0;
                if (std::memcmp(p, "ID3", 3) != 0) {
                    m_at = At::Frame;
                    break;
                }
                if (p[3] < 2 || p[3] > 4 || p[4] == 0xFF || ((p[6] | p[7] | p[8] | p[9]) & 0x80)) {
                    fail();
                    return 0;
                }
                skip(((quint64(p[6]) << 21) | (quint64(p[7]) << 14) | (quint64(p[8]) << 7) | p[9])
                     + (p[3] == 4 && (p[5] & 0x10) ? 10 : 0));
                m_at = At::Padding;
                return 10;
            case At::Padding:
                while (i < n && p[i] == 0 && m_padding < kMaxPadding) {
                    ++i;
                    ++m_padding;
                }
                if (i < n)
                    m_at = At::Frame;
                break;
            case At::Frame: {
                if (n - i < 4)
                    return i;
                MpegFrame frame;
                const bool valid = decodeMpegFrame(p + i, frame);
                const bool matches = valid
                    && (m_frames == 0
                        || (frame.version == m_first.version && frame.layer == m_first.layer
                            && frame.rateIndex == m_first.rateIndex));
                if (!matches) {
                    if (m_frames == 0)
                        fail();
                    else if (std::memcmp(p + i, "TAG", 3) == 0)
                        done(offset + i + 128);
                    else
                        done(offset + i);
                    return i;
                }
                if (m_frames++ == 0)
                    m_first = frame;
                if (m_frames >= 2)
                    confirm();
                accept(offset + i);
                skip(frame.length);
                return i;
            }
            }
        }
        return i;
    }

    void atSourceEnd(const uchar *, qsizetype, qint64 offset) override
    {
        if (m_at == At::Frame && m_frames > 0)
            done(offset);
    }

    At m_at = At::Start;
    qint64 m_padding = 0;
    qint64 m_frames = 0;
    MpegFrame m_first;
};

// Follows ADTS frames (AAC as a raw stream) by the 13-bit frame length of each
// header. Every frame must agree with the first in MPEG version, profile,
// sample-rate index and channel configuration; the stream ends before the
// first header that does not.
class AdtsWalker final : public StructureWalker {
    static quint32 signature(const uchar *p)
    {
        return (quint32(p[1] & 0x08) << 16) | (quint32(p[2] & 0xFD) << 8) | (p[3] & 0xC0);
    }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (n < 7)
            return 0;
        const quint32 length = ((p[3] & 0x03) << 11) | (p[4] << 3) | (p[5] >> 5);
        const quint32 headerLength = (p[1] & 0x01) ? 7 : 9;
        const bool valid = p[0] == 0xFF && (p[1] & 0xF6) == 0xF0 && ((p[2] >> 2) & 0x0F) <= 12
            && length >= headerLength && (m_frames == 0 || signature(p) == m_signature);
        if (!valid) {
            if (m_frames == 0)
                fail();
            else
                done(offset);
            return 0;
        }
        if (m_frames++ == 0)
            m_signature = signature(p);
        if (m_frames >= 2)
            confirm();
        accept(offset);
        skip(length);
        return 0;
    }

    void atSourceEnd(const uchar *, qsizetype, qint64 offset) override
    {
        if (m_frames > 0)
            done(offset);
    }

    qint64 m_frames = 0;
    quint32 m_signature = 0;
};

// Follows a RIFF WAVE file: the RIFF header gives the length, and the chunks
// inside ("fmt " before "data", others such as LIST passed by their sizes,
// odd sizes padded to even) must tile it exactly; a chunk that runs past the
// RIFF length means the header does not describe these bytes. Of plain PCM
// data the first samples are read: noise in their place means the header
// lies over other bytes.
class WaveWalker final : public StructureWalker {
    // PCM samples looked at before the rest of the data is skipped.
    static constexpr qint64 kSampleBytes = 4096;

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (m_end == 0) {
            if (n < 12)
                return 0;
            if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
                fail("no RIFF WAVE header");
                return 0;
            }
            m_end = qint64(bytes::le32At(p + 4)) + 8;
            if (m_end < 12 + 8 + 16) {
                fail("a RIFF length too small for a WAVE file");
                return 0;
            }
            return 12;
        }
        if (m_sampleLeft > 0)
            return readSamples(p, n);
        if (n < 8)
            return 0;
        for (int k = 0; k < 4; ++k) {
            if (p[k] < 0x20 || p[k] > 0x7E) {
                fail("a chunk id that is not text");
                return 0;
            }
        }
        const qint64 size = bytes::le32At(p + 4);
        const bool format = std::memcmp(p, "fmt ", 4) == 0;
        const bool data = std::memcmp(p, "data", 4) == 0;
        if ((format && (size < 16 || m_format)) || (data && !m_format)) {
            fail("chunks out of order");
            return 0;
        }
        if (format) {
            if (n < 24)
                return 0;
            // Plain PCM of 8 or 16 bits can be told from noise.
            const quint16 tag = bytes::le16At(p + 8);
            m_channels = bytes::le16At(p + 10);
            const quint16 bits = bytes::le16At(p + 22);
            m_pcmBits = tag == 1 && m_channels >= 1 && m_channels <= 8 && (bits == 8 || bits == 16) ? bits : 0;
        }
        m_format |= format;
        m_data |= data;
        accept(offset);
        if (format)
            confirm();
        qint64 next = offset + 8 + size + (size & 1);
        if (next > m_end && offset + 8 + size == m_end)
            next = m_end; // a last odd chunk written without its pad byte
        if (next > m_end) {
            fail("a chunk runs past the RIFF length");
            return 0;
        }
        m_last = m_end - next < 8;
        if (m_last && !(m_format && m_data)) {
            fail("no format or no data chunk");
            return 0;
        }
        m_rest = next - offset - 8;
        if (data && m_pcmBits) {
            const qint64 frame = m_channels * (m_pcmBits / 8);
            m_sampleLeft = qMin(m_rest, kSampleBytes) / frame * frame;
            m_rest -= m_sampleLeft;
            if (m_sampleLeft > 0)
                return 8;
        }
        finishChunk();
        return 8;
    }

    // After a chunk's header (and the samples looked at): on to the next.
    void finishChunk()
    {
        if (m_last)
            done(m_end); // the last chunk: the RIFF length is the file's end
        else
            skip(quint64(m_rest));
    }

    // The first samples of the first channel: real sound changes little from
    // one sample to the next, while bytes that only follow a WAVE header by
    // chance (a false header over old data) jump about a third of the range.
    qsizetype readSamples(const uchar *p, qsizetype n)
    {
        const qint64 width = m_pcmBits / 8;
        const qint64 frame = m_channels * width;
        const qint64 usable = qMin<qint64>(n, m_sampleLeft) / frame * frame;
        if (usable == 0)
            return 0;
        for (qint64 at = 0; at < usable; at += frame) {
            const int sample = width == 2 ? int(qint16(bytes::le16At(p + at))) : int(p[at]) << 8;
            if (m_samples++ > 0)
                m_change += quint64(std::abs(sample - m_previous));
            m_previous = sample;
        }
        m_sampleLeft -= usable;
        if (m_sampleLeft == 0) {
            if (m_samples >= 64 && m_change / quint64(m_samples - 1) > 8000) {
                fail("the samples are noise, not sound");
                return qsizetype(usable);
            }
            finishChunk();
        }
        return qsizetype(usable);
    }

    qint64 m_end = 0;
    bool m_format = false;
    bool m_data = false;
    bool m_last = false;
    qint64 m_rest = 0;        // bytes of the current chunk still to skip
    int m_channels = 0;
    int m_pcmBits = 0;        // 8 or 16 for plain PCM, else 0
    qint64 m_sampleLeft = 0;  // sample bytes still to look at
    qint64 m_samples = 0;
    quint64 m_change = 0;
    int m_previous = 0;
};

} // namespace

namespace walkers {
std::unique_ptr<StructureWalker> isoMedia() { return std::make_unique<IsoMediaWalker>(); }
std::unique_ptr<StructureWalker> mpegAudio() { return std::make_unique<MpegAudioWalker>(); }
std::unique_ptr<StructureWalker> adts() { return std::make_unique<AdtsWalker>(); }
std::unique_ptr<StructureWalker> wave() { return std::make_unique<WaveWalker>(); }
} // namespace walkers
