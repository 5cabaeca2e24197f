// Structure walkers of the picture formats of photo editors: PSD and PSB.

#include "deepscan/ByteReading.h"
#include "deepscan/StructureWalker.h"

#include <algorithm>
#include <cstring>

namespace {

// Follows a Photoshop document (PSD, or PSB for large ones): the 26-byte
// header with sane channels, size, depth and colour mode; the colour mode
// data, image resources ("8BIM" blocks) and layer sections by their lengths;
// then the merged image, whose size follows from the header when it is raw,
// and from the table of row lengths when it is run-length coded (each length
// within what packed bits can make of a row). Deflated
// image data has no length to follow, so such a file stays partial.
class PsdWalker final : public StructureWalker {
    enum class At { Header, ColourData, Resources, Layers, Compression, RowTable, Done };

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        switch (m_at) {
        case At::Header:
            return header(p, n);
        case At::ColourData:
        case At::Resources:
        case At::Layers: {
            const int width = m_at == At::Layers && m_big ? 8 : 4;
            if (n < width + (m_at == At::Resources ? 4 : 0))
                return 0;
            const quint64 length = width == 8 ? bytes::be64At(p) : bytes::be32At(p);
            if (m_at == At::Resources && length > 0 && std::memcmp(p + 4, "8BIM", 4) != 0) {
                fail("image resources that are not 8BIM blocks");
                return 0;
            }
            if (length > quint64(kMaxFileLength)) {
                fail("a section larger than any file");
                return 0;
            }
            // What the sections hold is not checked: the bytes are vouched
            // for up to the image resources' first block only.
            if (m_at == At::Resources) {
                accept(offset + 8);
                confirm();
            }
            m_at = m_at == At::ColourData ? At::Resources : m_at == At::Resources ? At::Layers : At::Compression;
            skip(length);
            return width;
        }
        case At::Compression: {
            if (n < 2)
                return 0;
            const quint16 compression = bytes::be16At(p);
            if (compression == 0) {
                const quint64 rowBytes = (quint64(m_width) * m_depth + 7) / 8;
                done(offset + 2 + qint64(quint64(m_channels) * m_height * rowBytes), Vouched::ByHeader);
            } else if (compression == 1) {
                m_rows = quint64(m_channels) * m_height;
                m_at = At::RowTable;
            } else {
                fail(compression <= 3 ? "deflated image data has no length to follow" : "an unknown compression");
            }
            return 2;
        }
        case At::RowTable: {
            // A row of packed bits is never longer than the row itself plus
            // one header byte in 128, and never empty.
            const int width = m_big ? 4 : 2;
            const quint64 rowBytes = (quint64(m_width) * m_depth + 7) / 8;
            const quint64 longest = rowBytes + (rowBytes + 127) / 128;
            qsizetype i = 0;
            for (; m_rows > 0 && n - i >= width; i += width, --m_rows) {
                const quint64 row = width == 4 ? bytes::be32At(p + i) : bytes::be16At(p + i);
                if (row == 0 || row > longest) {
                    fail("a row length that packed bits cannot have");
                    return i;
                }
                m_data += row;
            }
            if (m_rows == 0) {
                if (m_data > quint64(kMaxFileLength)) {
                    fail("run-length data larger than any file");
                    return i;
                }
                m_at = At::Done;
                done(offset + i + qint64(m_data), Vouched::ByHeader);
            }
            return i;
        }
        case At::Done:
            break;
        }
        return 0;
    }

    qsizetype header(const uchar *p, qsizetype n)
    {
        if (n < 26)
            return 0;
        const quint16 version = bytes::be16At(p + 4);
        m_channels = bytes::be16At(p + 12);
        m_height = bytes::be32At(p + 14);
        m_width = bytes::be32At(p + 18);
        m_depth = bytes::be16At(p + 22);
        const quint16 mode = bytes::be16At(p + 24);
        m_big = version == 2;
        const quint32 most = m_big ? 300000 : 30000;
        static const uchar zeros[6] = {};
        if (std::memcmp(p, "8BPS", 4) != 0 || (version != 1 && version != 2) || std::memcmp(p + 6, zeros, 6) != 0
            || m_channels < 1 || m_channels > 56 || m_height < 1 || m_height > most || m_width < 1 || m_width > most
            || !(m_depth == 1 || m_depth == 8 || m_depth == 16 || m_depth == 32) || mode > 9 || mode == 5 || mode == 6) {
            fail("no Photoshop header");
            return 0;
        }
        m_at = At::ColourData;
        return 26;
    }

    At m_at = At::Header;
    bool m_big = false;
    quint32 m_channels = 0;
    quint32 m_height = 0;
    quint32 m_width = 0;
    quint32 m_depth = 0;
    quint64 m_rows = 0; // row lengths still to add up
    quint64 m_data = 0;
};

} // namespace

namespace walkers {
std::unique_ptr<StructureWalker> psd() { return std::make_unique<PsdWalker>(); }
} // namespace walkers
