// Structure walkers of the image formats: JPEG, PNG and GIF.

#include "deepscan/ByteReading.h"
#include "deepscan/StructureWalker.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Follows JPEG marker segments from SOI to EOI. Segments with a length field
// (APPn with EXIF thumbnails, tables, frame and scan headers) are skipped by
// that length, so an embedded thumbnail's own EOI is never seen; after each
// scan header the entropy-coded data is searched for the next marker, passing
// over FF00 stuffing, RSTn markers and fill bytes. Progressive files are just
// several scans with tables between them. A file that reaches EOI without a
// frame header and a scan is not a picture. The candidate is confirmed by a
// well-formed frame header reached through a chain of valid segments; a chain
// of tables and comments that never gets to one is not a picture either.
class JpegWalker final : public StructureWalker {
    // Real files carry a handful of APPn, table and comment segments before
    // their frame header (ICC profiles split into a few dozen at most).
    static constexpr int kMaxSegmentsBeforeFrame = 48;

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
                    fail("no start-of-image marker");
                    return i;
                }
                i += 2;
                m_at = At::Marker;
                break;
            case At::Marker: {
                if (p[i] != 0xFF) {
                    fail("a segment is not followed by a marker");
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
                        fail("end of image before a frame and a scan");
                        return i;
                    }
                    done(offset + j + 1, Vouched::ByStructure);
                    return j + 1;
                }
                if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) {
                    accept(offset + j + 1);
                    i = j + 1;
                    break;
                }
                if (code < 0xC0 || code == 0xD8) {
                    fail("an invalid marker");
                    return i;
                }
                const bool frame = isFrameHeader(code);
                if (n - j < (frame ? 9 : 3))
                    return j - 1;
                const quint32 length = (quint32(p[j + 1]) << 8) | p[j + 2];
                if (length < 2) {
                    fail("a segment length below 2");
                    return i;
                }
                if (frame) {
                    // Precision, lines, samples per line, components: each
                    // component takes three bytes of the segment.
                    const uchar precision = p[j + 3];
                    const quint32 width = (quint32(p[j + 6]) << 8) | p[j + 7];
                    const uchar components = p[j + 8];
                    if (precision < 2 || precision > 16 || width == 0 || components < 1 || components > 4
                        || length != 8u + 3u * components) {
                        fail("a malformed frame header");
                        return i;
                    }
                    m_frame = true;
                    confirm();
                } else if (!m_frame && ++m_segments > kMaxSegmentsBeforeFrame) {
                    fail("no frame header after many segments");
                    return i;
                }
                if (code == 0xDA) {
                    if (!m_frame) {
                        fail("a scan before the frame header");
                        return i;
                    }
                    m_scan = true;
                    m_at = At::Entropy;
                }
                // Fill bytes before a marker may be cut off by a piece's end
                // (only the last FF is kept then), so the segment counts from
                // the FF right before its code, wherever the cut fell.
                accept(offset + j - 1);
                skip(length - 2);
                return j + 3;
            }
            case At::Entropy: {
                const void *hit = std::memchr(p + i, 0xFF, size_t(n - i));
                if (!hit) {
                    accept(offset + n);
                    return n;
                }
                const qsizetype k = static_cast<const uchar *>(hit) - p;
                accept(offset + k);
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
    int m_segments = 0; // before the frame header
};

using bytes::crcUpdate;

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
                    fail("no PNG signature");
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
                    fail("a chunk header that is not one");
                    return i;
                }
                const bool ihdr = std::memcmp(type, "IHDR", 4) == 0;
                m_iend = std::memcmp(type, "IEND", 4) == 0;
                if ((m_chunks == 0) != ihdr || (ihdr && length != 13) || (m_iend && (length != 0 || !m_idat))) {
                    fail(m_chunks == 0 ? "the first chunk is not a 13-byte IHDR" : "chunks out of order");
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
                    fail(m_chunks == 0 ? "the IHDR chunk's CRC does not match" : "a chunk's CRC does not match");
                    return i;
                }
                i += 4;
                ++m_chunks;
                confirm();
                accept(offset + i);
                if (m_iend) {
                    done(offset + i, Vouched::ByStructure);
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
                    fail("no GIF signature");
                    return i;
                }
                // The logical screen has a size.
                if ((p[i + 6] | p[i + 7]) == 0 || (p[i + 8] | p[i + 9]) == 0) {
                    fail("a logical screen of size 0");
                    return i;
                }
                skip(colourTableSize(p[i + 10]));
                m_at = At::Introducer;
                return i + 13;
            case At::Introducer:
                accept(offset + i);
                switch (p[i]) {
                case 0x21:
                    m_at = At::Label;
                    break;
                case 0x2C:
                    m_at = At::Descriptor;
                    break;
                case 0x3B:
                    if (m_images == 0) {
                        fail("the trailer comes before any image");
                        return i;
                    }
                    done(offset + i + 1, Vouched::ByStructure);
                    return i + 1;
                default:
                    fail("an unknown block");
                    return i;
                }
                ++i;
                break;
            case At::Label:
                if (p[i] != 0x01 && p[i] != 0xF9 && p[i] != 0xFE && p[i] != 0xFF) {
                    fail("an unknown extension");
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
                    fail("an image with an impossible code size");
                    return i;
                }
                ++m_images;
                ++i;
                m_at = At::SubBlock;
                break;
            case At::SubBlock: {
                accept(offset + i);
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

// A Windows bitmap: a 14-byte file header ("BM", the file size, two reserved
// zero words, the offset of the pixels) and a DIB header of a known size
// with a sane width, height, plane count, bit depth and compression. The
// file's size in the header is its end; for uncompressed pixels it must hold
// every row (rows padded to four bytes, top-down when the height is
// negative). Nothing inside the pixels can be checked, so the bytes are
// accepted as they come.
class BmpWalker final : public StructureWalker {
    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (m_size == 0)
            return readHeader(p, n);
        const qsizetype take = qsizetype(std::min<qint64>(n, m_size - offset));
        accept(offset + take);
        if (offset + take == m_size)
            done(m_size, Vouched::ByHeader);
        return take;
    }

    qsizetype readHeader(const uchar *p, qsizetype n)
    {
        if (n < 34)
            return 0;
        if (p[0] != 'B' || p[1] != 'M') {
            fail("no BM signature");
            return 0;
        }
        const quint32 fileSize = bytes::le32At(p + 2);
        const quint32 pixels = bytes::le32At(p + 10);
        const quint32 dib = bytes::le32At(p + 14);
        qint64 width = 0, height = 0;
        quint32 planes = 0, depth = 0, compression = 0;
        if (dib == 12) {
            width = bytes::le16At(p + 18);
            height = bytes::le16At(p + 20);
            planes = bytes::le16At(p + 22);
            depth = bytes::le16At(p + 24);
        } else if (dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124) {
            width = qint32(bytes::le32At(p + 18));
            height = qint32(bytes::le32At(p + 22));
            planes = bytes::le16At(p + 26);
            depth = bytes::le16At(p + 28);
            compression = bytes::le32At(p + 30);
        } else {
            fail("an unknown DIB header size");
            return 0;
        }
        const qint64 rows = height < 0 ? -height : height;
        const bool knownDepth = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
        if (bytes::le32At(p + 6) != 0 || width < 1 || width > 65535 || rows < 1 || rows > 65535 || planes != 1
            || !knownDepth || compression > 6) {
            fail("a bitmap header with impossible fields");
            return 0;
        }
        const qint64 rowBytes = (width * depth + 31) / 32 * 4;
        if (fileSize <= 34 || pixels < 14 + dib || pixels >= fileSize || (compression == 0 && qint64(fileSize) < pixels + rowBytes * rows)) {
            fail("the bitmap's sizes do not add up");
            return 0;
        }
        m_size = fileSize;
        confirm();
        accept(34);
        return 34;
    }

    qint64 m_size = 0;
};

} // namespace

namespace walkers {
std::unique_ptr<StructureWalker> jpeg() { return std::make_unique<JpegWalker>(); }
std::unique_ptr<StructureWalker> png() { return std::make_unique<PngWalker>(); }
std::unique_ptr<StructureWalker> gif() { return std::make_unique<GifWalker>(); }
std::unique_ptr<StructureWalker> bmp() { return std::make_unique<BmpWalker>(); }
} // namespace walkers
