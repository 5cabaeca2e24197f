// Structure walkers of the audio and video containers beyond ISO media and
// MP3: RIFF forms (AVI, WebP), OGG, FLAC, Matroska/WebM, ASF and MPEG
// program and transport streams.

#include "deepscan/ByteReading.h"
#include "deepscan/StructureWalker.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

bool same(const uchar *p, const char *what, size_t n) { return std::memcmp(p, what, n) == 0; }

// Follows a RIFF file of one form (AVI, WebP) by its chunks: they must tile
// the RIFF length exactly, with printable ids and odd sizes padded to even.
// The form's first chunk is checked for what that form puts there (an AVI's
// header list, a WebP's bitstream chunk); an AVI must hold its "movi" list.
// An AVI larger than 1 GiB goes on in further "RIFF....AVIX" blocks that
// follow the first, and they belong to the same file. WAVE has a walker of
// its own that also listens to the first samples.
class RiffWalker final : public StructureWalker {
public:
    explicit RiffWalker(const char *form) : m_form(form), m_avi(same(reinterpret_cast<const uchar *>(form), "AVI ", 4)) {}

private:
    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (offset == m_end) { // before the first RIFF block, or after one
            if (n < 12)
                return 0;
            const bool first = m_end == 0;
            if (!same(p, "RIFF", 4) || !same(p + 8, first ? m_form : "AVIX", 4)) {
                if (first)
                    fail("no RIFF header of this form");
                else
                    ended(offset);
                return 0;
            }
            const qint64 size = bytes::le32At(p + 4);
            if (size < 4 + 8) {
                fail("a RIFF length too small for its form");
                return 0;
            }
            m_end = offset + 8 + size;
            m_firstChunk = first;
            return 12;
        }
        if (n < 8 || (n < 14 && (m_firstChunk || same(p, "LIST", 4))))
            return 0;
        if (!bytes::isPrintableAscii(p, 4)) {
            fail("a chunk id that is not text");
            return 0;
        }
        const qint64 size = bytes::le32At(p + 4);
        if (m_firstChunk && !firstChunkFits(p, size)) {
            fail("the first chunk is not what this form starts with");
            return 0;
        }
        m_movi |= same(p, "LIST", 4) && same(p + 8, "movi", 4);
        qint64 next = offset + 8 + size + (size & 1);
        if (next > m_end && offset + 8 + size == m_end)
            next = m_end; // a last odd chunk written without its pad byte
        if (next > m_end) {
            fail("a chunk runs past the RIFF length");
            return 0;
        }
        accept(offset);
        if (m_firstChunk)
            confirm();
        m_firstChunk = false;
        if (next == m_end && !m_avi) {
            done(m_end, Vouched::ByHeader);
            return 8;
        }
        skip(quint64(next - offset - 8));
        return 8;
    }

    bool firstChunkFits(const uchar *p, qint64 size) const
    {
        if (m_avi)
            return same(p, "LIST", 4) && same(p + 8, "hdrl", 4) && size >= 4 + 8 + 56;
        // WebP: a lossy frame with its start code, a lossless one with its
        // signature byte, or the extended header of 10 bytes.
        if (same(p, "VP8 ", 4))
            return size >= 10 && p[11] == 0x9D && p[12] == 0x01 && p[13] == 0x2A;
        if (same(p, "VP8L", 4))
            return size >= 5 && p[8] == 0x2F;
        return same(p, "VP8X", 4) && size == 10;
    }

    // An AVI's RIFF blocks have ended before `offset`.
    void ended(qint64 offset)
    {
        if (m_movi)
            done(offset, Vouched::ByHeader);
        else
            fail("an AVI without its movie data");
    }

    void atSourceEnd(const uchar *, qsizetype, qint64 offset) override
    {
        if (m_avi && offset == m_end)
            ended(offset);
    }

    const char *m_form;
    bool m_avi;
    qint64 m_end = 0; // the end of the current RIFF block
    bool m_firstChunk = false;
    bool m_movi = false;
};

// Follows OGG pages ("OggS", version 0, a segment table, the payload) and
// checks each page's CRC, so a page that is not the file's own ends the walk
// as invalid. The first pages begin their logical streams (Vorbis, Opus,
// Theora and so on; a video has one per track) and the file ends after the
// page that ends the last of them; the CRCs vouch for every byte. A file that simply stops without an end
// page is partial; a chained file (streams one after another) ends after the
// first chain.
class OggWalker final : public StructureWalker {
    enum class At { Header, Lacing, Body };
    static constexpr int kMaxStreams = 16;

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        switch (m_at) {
        case At::Header:
            return header(p, n, offset);
        case At::Lacing: {
            const qsizetype take = std::min<qsizetype>(n, m_lacing);
            for (qsizetype i = 0; i < take; ++i)
                m_body += p[i];
            m_crc = bytes::crcUpdateMsbFirst(m_crc, p, take);
            m_lacing -= int(take);
            if (m_lacing == 0) {
                m_at = At::Body;
                if (m_body == 0)
                    pageEnd(offset + take);
            }
            return take;
        }
        case At::Body: {
            const qsizetype take = qsizetype(std::min<qint64>(n, m_body));
            m_crc = bytes::crcUpdateMsbFirst(m_crc, p, take);
            m_body -= take;
            if (m_body == 0)
                pageEnd(offset + take);
            return take;
        }
        }
        return 0;
    }

    qsizetype header(const uchar *p, qsizetype n, qint64 offset)
    {
        if (n < 27)
            return 0;
        const uchar flags = p[5];
        if (!same(p, "OggS", 4) || p[4] != 0 || (flags & ~0x07) != 0) {
            fail(m_pages == 0 ? "no OGG page" : "a page header that is not one");
            return 0;
        }
        const quint32 serial = bytes::le32At(p + 14);
        const auto known = std::find(m_serials.begin(), m_serials.begin() + m_streams, serial);
        const bool begins = flags & 0x02;
        if (begins) {
            // Streams all begin before any of them carries data.
            if (m_dataPages > 0 || known != m_serials.begin() + m_streams || m_streams == kMaxStreams) {
                fail("a stream begins out of place");
                return 0;
            }
            m_serials[m_streams++] = serial;
        } else if (m_pages == 0 || known == m_serials.begin() + m_streams || m_ended[known - m_serials.begin()]) {
            fail("a page of no open stream");
            return 0;
        }
        m_stream = int(std::find(m_serials.begin(), m_serials.begin() + m_streams, serial) - m_serials.begin());
        m_ends = flags & 0x04;
        m_dataPages += !begins;
        m_expected = bytes::le32At(p + 22);
        static const uchar zeros[4] = {};
        m_crc = bytes::crcUpdateMsbFirst(0, p, 22);
        m_crc = bytes::crcUpdateMsbFirst(m_crc, zeros, 4);
        m_crc = bytes::crcUpdateMsbFirst(m_crc, p + 26, 1);
        m_lacing = p[26];
        m_body = 0;
        m_at = m_lacing > 0 ? At::Lacing : At::Body;
        if (m_lacing == 0)
            pageEnd(offset + 27);
        return 27;
    }

    void pageEnd(qint64 end)
    {
        if (m_at == At::Lacing || (m_at == At::Body && m_body > 0))
            return;
        if (m_crc != m_expected) {
            fail(m_pages == 0 ? "the first page's CRC does not match" : "a page's CRC does not match");
            return;
        }
        m_at = At::Header;
        ++m_pages;
        confirm();
        accept(end);
        if (m_ends) {
            m_ended[m_stream] = true;
            if (std::all_of(m_ended.begin(), m_ended.begin() + m_streams, [](bool e) { return e; }))
                done(end, Vouched::ByStructure);
        }
    }

    At m_at = At::Header;
    quint32 m_crc = 0;
    quint32 m_expected = 0;
    int m_lacing = 0;
    qint64 m_body = 0;
    qint64 m_pages = 0;
    qint64 m_dataPages = 0;
    bool m_ends = false;
    int m_stream = 0;
    int m_streams = 0;
    std::array<quint32, kMaxStreams> m_serials{};
    std::array<bool, kMaxStreams> m_ended{};
};

// An EBML variable-length number at p (n bytes there): its length in bytes
// (0 when it does not fit or is malformed) and its value, with the length
// marker kept for element ids and dropped for sizes. A size of all ones is
// "unknown" and is given as -1.
int ebmlNumber(const uchar *p, qsizetype n, bool id, qint64 &value)
{
    if (n < 1 || p[0] == 0)
        return 0;
    int length = 1;
    while (!(p[0] & (0x80 >> (length - 1))))
        ++length;
    if (length > n || (id && length > 4))
        return 0;
    quint64 v = id ? p[0] : p[0] & (0xFF >> length);
    bool allOnes = v == quint64(0xFF >> length);
    for (int i = 1; i < length; ++i) {
        v = (v << 8) | p[i];
        allOnes &= p[i] == 0xFF;
    }
    value = !id && allOnes ? -1 : qint64(v);
    return length;
}

// Follows a Matroska or WebM file: the EBML header (its DocType must be
// "matroska" or "webm"), then the Segment and its top-level elements
// (SeekHead, Info, Tracks, Clusters, Cues and so on) by their sizes; they
// must tile the Segment, whose end is the file's end. A live recording
// writes the Segment and its Clusters with an unknown size: then each
// Cluster's children are followed, and the file ends where something that is
// no element of it follows.
class MatroskaWalker final : public StructureWalker {
    static constexpr std::array<qint64, 10> kTopLevel{0x114D9B74, 0x1549A966, 0x1654AE6B, 0x1F43B675, 0x1C53BB6B,
                                                      0x1043A770, 0x1254C367, 0x1941A469, 0xEC, 0xBF};
    static constexpr std::array<qint64, 9> kClusterChildren{0xE7, 0xA7, 0xAB, 0xA3, 0xA0, 0xAF, 0x5854, 0xEC, 0xBF};
    static constexpr qint64 kCluster = 0x1F43B675;

    template <size_t N>
    static bool among(const std::array<qint64, N> &ids, qint64 id)
    {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (!m_header)
            return header(p, n);
        qint64 id = 0, size = 0;
        const int idLength = ebmlNumber(p, n, true, id);
        const int sizeLength = idLength ? ebmlNumber(p + idLength, n - idLength, false, size) : 0;
        if (!idLength || !sizeLength) {
            if (n >= 12 || (n >= 1 && p[0] == 0))
                ended(offset, "an element header that is not one");
            return 0;
        }
        const qsizetype head = idLength + sizeLength;
        if (!m_segment) {
            if (id != 0x18538067) {
                fail("no Segment after the EBML header");
                return 0;
            }
            m_segment = true;
            m_segmentEnd = size < 0 ? -1 : offset + head + size;
            return head;
        }
        if (m_inCluster && among(kClusterChildren, id)) {
            if (size < 0) {
                fail("a cluster's child of unknown size");
                return 0;
            }
            accept(offset);
            skip(quint64(size));
            return head;
        }
        m_inCluster = false;
        if (!among(kTopLevel, id)) {
            ended(offset, "an unknown element in the Segment");
            return 0;
        }
        accept(offset);
        confirm();
        m_clusters += id == kCluster;
        if (size < 0) {
            if (id != kCluster || m_segmentEnd >= 0) {
                fail("an element of unknown size");
                return 0;
            }
            m_inCluster = true;
            return head;
        }
        const qint64 next = offset + head + size;
        if (m_segmentEnd >= 0 && next > m_segmentEnd) {
            fail("an element runs past the Segment");
            return 0;
        }
        if (next == m_segmentEnd)
            done(next, Vouched::ByHeader);
        else
            skip(quint64(size));
        return head;
    }

    qsizetype header(const uchar *p, qsizetype n)
    {
        if (n < 5)
            return 0;
        qint64 id = 0, size = 0;
        const int idLength = ebmlNumber(p, n, true, id);
        const int sizeLength = idLength ? ebmlNumber(p + idLength, n - idLength, false, size) : 0;
        if (id != 0x1A45DFA3 || (!sizeLength && n >= 12) || size < 0 || idLength + sizeLength + size > kMaxLookahead) {
            fail("no EBML header of a size that fits");
            return 0;
        }
        const qsizetype total = idLength + sizeLength + size;
        if (!sizeLength || n < total)
            return 0;
        // The header's children: find the DocType.
        for (qsizetype at = idLength + sizeLength; at < total;) {
            qint64 childId = 0, childSize = 0;
            const int a = ebmlNumber(p + at, total - at, true, childId);
            const int b = a ? ebmlNumber(p + at + a, total - at - a, false, childSize) : 0;
            if (!b || childSize < 0 || at + a + b + childSize > total)
                break;
            const uchar *value = p + at + a + b;
            if (childId == 0x4282) {
                const bool known = (childSize >= 8 && same(value, "matroska", 8)) || (childSize >= 4 && same(value, "webm", 4));
                if (!known)
                    break;
                m_header = true;
                return total;
            }
            at += a + b + childSize;
        }
        fail("no Matroska or WebM DocType");
        return 0;
    }

    // Something that is not an element of this file stands at `offset`.
    void ended(qint64 offset, const char *reason)
    {
        if (m_segmentEnd < 0 && m_clusters > 0)
            done(offset, Vouched::ByHeader);
        else
            fail(reason);
    }

    void atSourceEnd(const uchar *, qsizetype, qint64 offset) override
    {
        if (m_segment && m_segmentEnd < 0 && m_clusters > 0)
            done(offset, Vouched::ByHeader);
    }

    bool m_header = false;
    bool m_segment = false;
    bool m_inCluster = false;
    qint64 m_segmentEnd = -1;
    qint64 m_clusters = 0;
};

// ASF (WMV, WMA): 16-byte GUIDs and 64-bit little-endian sizes. The header
// object holds the file properties, which give the file's size; the data
// object and the index objects that follow it must reach that size exactly.
// A broadcast file, whose size is not written, ends where the objects stop.
class AsfWalker final : public StructureWalker {
    static constexpr uchar kHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    static constexpr uchar kData[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                        0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    static constexpr uchar kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    // Objects that may follow the data object: the simple index and the index.
    static constexpr uchar kIndexes[2][16] = {
        {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11, 0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB},
        {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11, 0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE},
    };

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (m_headerEnd == 0) {
            if (n < 30)
                return 0;
            const quint64 size = bytes::le64At(p + 16);
            if (std::memcmp(p, kHeader, 16) != 0 || size < 30 + 24 || size > quint64(64) << 20 || p[28] != 1 || p[29] != 2) {
                fail("no ASF header object");
                return 0;
            }
            m_headerEnd = qint64(size);
            return 30;
        }
        if (n < 24)
            return 0;
        const quint64 size = bytes::le64At(p + 16);
        if (offset < m_headerEnd) {
            // An object inside the header.
            if (size < 24 || size > quint64(m_headerEnd - offset)) {
                fail("a header object runs past the header");
                return 0;
            }
            if (std::memcmp(p, kFileProperties, 16) == 0) {
                if (n < 48)
                    return 0;
                if (size != 104) {
                    fail("malformed file properties");
                    return 0;
                }
                m_fileSize = qint64(std::min<quint64>(bytes::le64At(p + 40), quint64(kMaxFileLength)));
                m_properties = true;
                confirm();
            }
            accept(offset);
            skip(size - 24);
            return 24;
        }
        if (!m_properties) {
            fail("a header without file properties");
            return 0;
        }
        const bool data = std::memcmp(p, kData, 16) == 0;
        bool index = false;
        for (const auto &guid : kIndexes)
            index |= std::memcmp(p, guid, 16) == 0;
        if ((!data && !(index && m_data)) || (data && m_data)) {
            ended(offset);
            return 0;
        }
        m_data |= data;
        if (size < 24 || size > quint64(kMaxFileLength - offset) || (m_fileSize > 0 && offset + qint64(size) > m_fileSize)) {
            fail("an object runs past the file's size");
            return 0;
        }
        accept(offset);
        const qint64 next = offset + qint64(size);
        if (next == m_fileSize)
            done(next, Vouched::ByHeader);
        else
            skip(size - 24);
        return 24;
    }

    void ended(qint64 offset)
    {
        if (m_fileSize == 0 && m_data)
            done(offset, Vouched::ByHeader);
        else
            fail("the objects do not reach the file's size");
    }

    void atSourceEnd(const uchar *, qsizetype, qint64 offset) override
    {
        if (m_fileSize == 0 && m_data)
            done(offset, Vouched::ByHeader);
    }

    qint64 m_headerEnd = 0;
    qint64 m_fileSize = 0; // 0: not written (a broadcast file)
    bool m_properties = false;
    bool m_data = false;
};

// An MPEG program stream (MPG, VOB): pack headers (MPEG-1 or MPEG-2, with
// their marker bits) and packets with 16-bit lengths, each behind a start
// code, up to the end code 00 00 01 B9. Muxers often leave the end code out:
// then the stream ends before the first bytes that are no start code, or
// before a pack whose clock runs backwards. A stream starts with a pack whose
// clock is near zero and a system header; the parts of a DVD title after its
// first file go on with the clock and are not taken for starts.
class MpegPsWalker final : public StructureWalker {
    // A quarter of a second of the 90 kHz clock: less than the distance
    // between two packs that carry a system header.
    static constexpr quint64 kStartClock = 22500;

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (n < 4)
            return 0;
        if (p[0] != 0 || p[1] != 0 || p[2] != 1 || (m_units == 0 && p[3] != 0xBA)) {
            if (confirmed())
                done(offset, Vouched::ByHeader);
            else
                fail("no pack header");
            return 0;
        }
        const uchar code = p[3];
        if (code == 0xB9) {
            done(offset + 4, Vouched::ByHeader);
            return 4;
        }
        if (n < 14)
            return 0;
        qint64 length = 0;
        quint64 clock = 0; // the pack's system clock reference
        if (code == 0xBA) {
            if ((p[4] & 0xC4) == 0x44 && (p[6] & 0x04) && (p[8] & 0x04) && (p[9] & 0x01) && (p[12] & 0x03) == 0x03) {
                length = 14 + (p[13] & 0x07); // MPEG-2
                clock = (quint64((p[4] >> 3) & 7) << 30) | (quint64(p[4] & 3) << 28) | (quint64(p[5]) << 20)
                    | (quint64(p[6] >> 3) << 15) | (quint64(p[6] & 3) << 13) | (quint64(p[7]) << 5) | (p[8] >> 3);
            } else if ((p[4] & 0xF1) == 0x21 && (p[6] & 0x01) && (p[8] & 0x01) && (p[9] & 0x80) && (p[11] & 0x01)) {
                length = 12; // MPEG-1
                clock = (quint64((p[4] >> 1) & 7) << 30) | (quint64(p[5]) << 22) | (quint64(p[6] >> 1) << 15)
                    | (quint64(p[7]) << 7) | (p[8] >> 1);
            }
            // The clock only goes forwards: a pack whose clock is earlier
            // is the start of another stream (another copy of this one).
            if (length > 0 && m_packs > 0 && clock < m_clock)
                length = 0;
            // A stream starts with its clock near zero: any later pack of
            // it (every pack begins on a sector) is no start of a file.
            if (m_packs == 0 && clock > kStartClock) {
                fail("a pack from the middle of a stream");
                return 0;
            }
            m_clock = clock;
        } else if (m_units == 1 && code != 0xBB) {
            fail("the first pack has no system header");
            return 0;
        } else if (code >= 0xBB) {
            length = 6 + bytes::be16At(p + 4);
        }
        if (length == 0) {
            if (confirmed())
                done(offset, Vouched::ByHeader);
            else
                fail("a malformed pack header");
            return 0;
        }
        // Packets carry no check of their own: the second pack header, where
        // the first pack's packets say it is, confirms the stream.
        accept(offset);
        m_units += 1;
        m_packs += code == 0xBA;
        if (m_packs >= 2)
            confirm();
        skip(quint64(length - 4));
        return 4;
    }

    void atSourceEnd(const uchar *, qsizetype, qint64 offset) override
    {
        if (confirmed())
            done(offset, Vouched::ByHeader);
    }

    qint64 m_units = 0;
    qint64 m_packs = 0;
    quint64 m_clock = 0;
};

// An MPEG transport stream: packets of 188 bytes, or 192 with a 4-byte time
// stamp in front (the camcorders' M2TS/MTS), each starting with the sync
// byte 47. The first packet carries a program table (PID 0, or the service
// table 0x11 that some muxers send first). The stream has no end marker: it
// ends before the first packet that is not one, or that belongs to a
// stream (PID) not seen in its first packets or whose continuity counter
// does not go on from that stream's last packet; null packets may come
// anywhere. A checked packet header every 188 bytes leaves no room for a
// sector of another file, so the walk vouches for the bytes it passes.
class MpegTsWalker final : public StructureWalker {
public:
    explicit MpegTsWalker(int packetSize) : m_packet(packetSize), m_sync(packetSize - 188) {}

private:
    static constexpr int kLearnPackets = 256;
    static constexpr int kMaxPids = 48;

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (n < m_sync + 4)
            return 0;
        const uchar *h = p + m_sync;
        const int pid = ((h[1] & 0x1F) << 8) | h[2];
        const bool packet = h[0] == 0x47 && !(h[1] & 0x80) && (h[3] & 0x30) != 0;
        const qsizetype index = std::find(m_pids.begin(), m_pids.begin() + m_pidCount, pid) - m_pids.begin();
        bool fits = packet;
        // Null packets (PID 1FFF) pad a stream anywhere.
        if (packet && pid != 0x1FFF && index == m_pidCount) {
            if (m_packets == 0 ? (pid != 0 && pid != 0x11) : (m_packets >= kLearnPackets || m_pidCount == kMaxPids)) {
                fits = false;
            } else {
                m_pids[m_pidCount] = pid;
                m_counters[m_pidCount++] = -1;
            }
        }
        // Each stream's packets with payload count 0 to 15 in turn (a packet
        // may be sent twice): the first packets of another copy of the file
        // do not go on with the counts.
        if (fits && pid != 0x1FFF && (h[3] & 0x10)) {
            const int counter = h[3] & 0x0F;
            int &last = m_counters[index];
            if (last >= 0 && counter != last && counter != ((last + 1) & 0x0F))
                fits = false;
            else
                last = counter;
        }
        if (!fits) {
            if (confirmed())
                done(offset, Vouched::ByStructure);
            else
                fail("not a transport stream packet");
            return 0;
        }
        // Past the first sector, so that a stream's first sector over other
        // bytes is not confirmed by its own packets.
        accept(offset);
        if (++m_packets >= 8)
            confirm();
        skip(quint64(m_packet - 4 - m_sync));
        return m_sync + 4;
    }

    void atSourceEnd(const uchar *, qsizetype, qint64 offset) override
    {
        if (confirmed())
            done(offset, Vouched::ByStructure);
    }

    const int m_packet;
    const int m_sync; // bytes in front of the sync byte
    qint64 m_packets = 0;
    int m_pidCount = 0;
    std::array<int, kMaxPids> m_pids{};
    std::array<int, kMaxPids> m_counters{}; // the last continuity counter of each PID, -1 before any
};

} // namespace

namespace walkers {
std::unique_ptr<StructureWalker> avi() { return std::make_unique<RiffWalker>("AVI "); }
std::unique_ptr<StructureWalker> webp() { return std::make_unique<RiffWalker>("WEBP"); }
std::unique_ptr<StructureWalker> ogg() { return std::make_unique<OggWalker>(); }
std::unique_ptr<StructureWalker> matroska() { return std::make_unique<MatroskaWalker>(); }
std::unique_ptr<StructureWalker> asf() { return std::make_unique<AsfWalker>(); }
std::unique_ptr<StructureWalker> mpegPs() { return std::make_unique<MpegPsWalker>(); }
std::unique_ptr<StructureWalker> mpegTs() { return std::make_unique<MpegTsWalker>(188); }
std::unique_ptr<StructureWalker> mpegTsTimestamped() { return std::make_unique<MpegTsWalker>(192); }
} // namespace walkers
