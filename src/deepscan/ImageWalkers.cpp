// Structure walkers of the image formats: JPEG, PNG and GIF.

#include "deepscan/ByteReading.h"
#include "deepscan/StructureWalker.h"

#include <array>
#include <cstring>

namespace {

// Follows JPEG marker segments from SOI to EOI. Segments with a length field
// (APPn with EXIF thumbnails, tables, frame and scan headers) are skipped by
// that length, so an embedded thumbnail's own EOI is never seen; after each
// scan header the entropy-coded data is searched for the next marker, passing
// over FF00 stuffing, RSTn markers and fill bytes. Progressive files are just
// several scans with tables between them. A file that reaches EOI without a
// frame header and a scan is not a picture.
class JpegWalker final : public StructureWalker {
    enum class At { Soi, Marker, Entropy };

    static bool isFrameHeader(uchar code)
    {
        return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        qsizetype i = 0;
        while (i < n) {
            switch (m_at) {
            case At::Soi:
                if (n - i < 2)
                    return i;
                if (p[i] != 0xFF || p[i + 1] != 0xD8) {
                    fail();
                    return i;
                }
                i += 2;
                m_at = At::Marker;
                break;
            case At::Marker: {
                if (p[i] != 0xFF) {
                    fail();
                    return i;
                }
                qsizetype j = i + 1;
                while (j < n && p[j] == 0xFF)
                    ++j;
                if (j == n)
                    return n - 1; // fill bytes so far; keep one FF
                const uchar code = p[j];
                if (code == 0xD9) {
                    if (!m_frame || !m_scan) {
                        fail();
                        return i;
                    }
                    done(offset + j + 1);
                    return j + 1;
                }
                if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) {
                    i = j + 1;
                    break;
                }
                if (code < 0xC0 || code == 0xD8) {
                    fail();
                    return i;
                }
                if (n - j < 3)
                    return j - 1;
                const quint32 length = (quint32(p[j + 1]) << 8) | p[j + 2];
                if (length < 2) {
                    fail();
                    return i;
                }
                if (code == 0xDA) {
                    if (!m_frame) {
                        fail();
                        return i;
                    }
                    m_scan = true;
                    m_at = At::Entropy;
                }
                m_frame |= isFrameHeader(code);
                if (++m_segments >= 2)
                    confirm();
                skip(length - 2);
                return j + 3;
            }
            case At::Entropy: {
                const void *hit = std::memchr(p + i, 0xFF, size_t(n - i));
                if (!hit)
                    return n;
                const qsizetype k = static_cast<const uchar *>(hit) - p;
                if (k + 1 >= n)
                    return k;
                const uchar next = p[k + 1];
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    i = k + 2;
                } else if (next == 0xFF) {
                    i = k + 1;
                } else {
                    m_at = At::Marker;
                    i = k;
                }
                break;
            }
            }
            if (state() != WalkState::NeedMore)
                return i;
        }
        return i;
    }

    At m_at = At::Soi;
    bool m_frame = false;
    bool m_scan = false;
    int m_segments = 0;
};

// CRC-32 as PNG uses it (the polynomial of ISO 3309), one table built at
// compile time.
constexpr std::array<quint32, 256> makeCrcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<quint32, 256> kCrcTable = makeCrcTable();

quint32 crcUpdate(quint32 crc, const uchar *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Follows PNG chunks from the signature to IEND. Every chunk's CRC is checked,
// so a chunk whose bytes are not the file's own (a fragmented file, another
// file's sectors) ends the walk as invalid rather than producing a wrong
// length. The first chunk must be a 13-byte IHDR and image data must come
// before IEND.
class PngWalker final : public StructureWalker {
    enum class At { Signature, Header, Data, Crc };

    static bool isLetter(uchar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        qsizetype i = 0;
        while (i < n && state() == WalkState::NeedMore) {
            switch (m_at) {
            case At::Signature:
                if (n - i < 8)
                    return i;
                if (std::memcmp(p + i, "\x89PNG\r\n\x1a\n", 8) != 0) {
                    fail();
                    return i;
                }
                i += 8;
                m_at = At::Header;
                break;
            case At::Header: {
                if (n - i < 8)
                    return i;
                const quint32 length = bytes::be32At(p + i);
                const uchar *type = p + i + 4;
                if (length > 0x7FFFFFFFu || !(isLetter(type[0]) && isLetter(type[1]) && isLetter(type[2])
                                              && isLetter(type[3]))) {
                    fail();
                    return i;
                }
                const bool ihdr = std::memcmp(type, "IHDR", 4) == 0;
                m_iend = std::memcmp(type, "IEND", 4) == 0;
                if ((m_chunks == 0) != ihdr || (ihdr && length != 13) || (m_iend && (length != 0 || !m_idat))) {
                    fail();
                    return i;
                }
                m_idat |= std::memcmp(type, "IDAT", 4) == 0;
                m_crc = crcUpdate(0xFFFFFFFFu, type, 4);
                m_left = length;
                i += 8;
                m_at = At::Data;
                break;
            }
            case At::Data: {
                const qsizetype take = qsizetype(std::min<quint64>(m_left, quint64(n - i)));
                m_crc = crcUpdate(m_crc, p + i, take);
                m_left -= quint64(take);
                i += take;
                if (m_left == 0)
                    m_at = At::Crc;
                break;
            }
            case At::Crc:
                if (n - i < 4)
                    return i;
                if (bytes::be32At(p + i) != (m_crc ^ 0xFFFFFFFFu)) {
                    fail();
                    return i;
                }
                i += 4;
                ++m_chunks;
                confirm();
                if (m_iend) {
                    done(offset + i);
                    return i;
                }
                m_at = At::Header;
                break;
            }
        }
        return i;
    }

    At m_at = At::Signature;
    quint32 m_crc = 0;
    quint64 m_left = 0;
    qint64 m_chunks = 0;
    bool m_iend = false;
    bool m_idat = false;
};

// Follows GIF blocks: header and logical screen descriptor (with its colour
// table), then extensions and images, each a chain of length-prefixed data
// sub-blocks, up to the trailer byte 3B. A trailer before any image is not a
// picture.
class GifWalker final : public StructureWalker {
    enum class At { Header, Introducer, Label, Descriptor, CodeSize, SubBlock };

    static quint64 colourTableSize(uchar flags) { return (flags & 0x80) ? 3ull << ((flags & 0x07) + 1) : 0; }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        qsizetype i = 0;
        while (i < n && state() == WalkState::NeedMore) {
            switch (m_at) {
            case At::Header:
                if (n - i < 13)
                    return i;
                if (std::memcmp(p + i, "GIF87a", 6) != 0 && std::memcmp(p + i, "GIF89a", 6) != 0) {
                    fail();
                    return i;
                }
                skip(colourTableSize(p[i + 10]));
                m_at = At::Introducer;
                return i + 13;
            case At::Introducer:
                switch (p[i]) {
                case 0x21:
                    m_at = At::Label;
                    break;
                case 0x2C:
                    m_at = At::Descriptor;
                    break;
                case 0x3B:
                    if (m_images == 0) {
                        fail();
                        return i;
                    }
                    done(offset + i + 1);
                    return i + 1;
                default:
                    fail();
                    return i;
                }
                ++i;
                break;
            case At::Label:
                if (p[i] != 0x01 && p[i] != 0xF9 && p[i] != 0xFE && p[i] != 0xFF) {
                    fail();
                    return i;
                }
                ++i;
                m_at = At::SubBlock;
                break;
            case At::Descriptor:
                if (n - i < 9)
                    return i;
                skip(colourTableSize(p[i + 8]));
                m_at = At::CodeSize;
                return i + 9;
            case At::CodeSize:
                if (p[i] < 1 || p[i] > 12) {
                    fail();
                    return i;
                }
                ++m_images;
                ++i;
                m_at = At::SubBlock;
                break;
            case At::SubBlock: {
                const uchar size = p[i++];
                if (size == 0) {
                    confirm();
                    m_at = At::Introducer;
                    break;
                }
                skip(size);
                return i;
            }
            }
        }
        return i;
    }

    At m_at = At::Header;
    qint64 m_images = 0;
};

} // namespace

namespace walkers {
std::unique_ptr<StructureWalker> jpeg() { return std::make_unique<JpegWalker>(); }
std::unique_ptr<StructureWalker> png() { return std::make_unique<PngWalker>(); }
std::unique_ptr<StructureWalker> gif() { return std::make_unique<GifWalker>(); }
} // namespace walkers
