#pragma once

// Bounds-checked reads of fixed-width fields from untrusted bytes. Every
// carving function reads through these so that a field lying even partly past
// the end of the data answers "absent" instead of reading beyond it; callers
// pass 64-bit offsets so that sums of sizes taken from the data cannot wrap.

#include <array>
#include <QByteArrayView>
#include <QtGlobal>
#include <cstring>
#include <optional>
#include <zlib.h>

namespace bytes {

inline const uchar *data(QByteArrayView v) { return reinterpret_cast<const uchar *>(v.data()); }

// True when `count` bytes starting at `offset` lie inside a buffer of `size` bytes.
inline bool fits(qint64 size, qint64 offset, qint64 count)
{
    return offset >= 0 && count >= 0 && offset <= size && count <= size - offset;
}

inline std::optional<quint32> be32(QByteArrayView v, qint64 offset)
{
    if (!fits(v.size(), offset, 4))
        return std::nullopt;
    const uchar *p = data(v) + offset;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

inline std::optional<quint64> be64(QByteArrayView v, qint64 offset)
{
    const auto hi = be32(v, offset);
    const auto lo = be32(v, offset + 4);
    if (!hi || !lo)
        return std::nullopt;
    return (quint64(*hi) << 32) | *lo;
}

inline std::optional<quint16> le16(QByteArrayView v, qint64 offset)
{
    if (!fits(v.size(), offset, 2))
        return std::nullopt;
    const uchar *p = data(v) + offset;
    return quint16(p[0] | (p[1] << 8));
}

inline std::optional<quint32> le32(QByteArrayView v, qint64 offset)
{
    if (!fits(v.size(), offset, 4))
        return std::nullopt;
    const uchar *p = data(v) + offset;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Unchecked forms for code that has already proved the field is inside.
inline quint32 be32At(const uchar *p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }
inline quint64 be64At(const uchar *p) { return (quint64(be32At(p)) << 32) | be32At(p + 4); }
inline quint16 le16At(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
inline quint32 le32At(const uchar *p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }
inline quint64 le64At(const uchar *p) { return quint64(le32At(p)) | (quint64(le32At(p + 4)) << 32); }
inline quint16 be16At(const uchar *p) { return quint16((p[0] << 8) | p[1]); }

inline bool startsWith(QByteArrayView v, QByteArrayView prefix)
{
    return v.size() >= prefix.size() && std::memcmp(v.data(), prefix.data(), size_t(prefix.size())) == 0;
}

inline bool equalAt(QByteArrayView v, qint64 offset, QByteArrayView what)
{
    return fits(v.size(), offset, what.size())
        && std::memcmp(v.data() + offset, what.data(), size_t(what.size())) == 0;
}

// CRC-32 with the polynomial of ISO 3309, as PNG and RAR use it: zlib's,
// which works through several bytes per step. The running value is kept the
// way the walkers keep it: start with 0xFFFFFFFF; the checksum is the result
// inverted.
inline quint32 crcUpdate(quint32 crc, const uchar *p, qsizetype n)
{
    if (n <= 0)
        return crc;
    return quint32(~crc32_z(~crc & 0xFFFFFFFFu, p, size_t(n)));
}

// CRC-32 with the same polynomial taken most significant bit first, no
// reflection, start 0 and nothing inverted: the checksum of OGG pages.
constexpr std::array<quint32, 256> makeCrcTableMsbFirst()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[n] = c;
    }
    return table;
}
inline constexpr std::array<quint32, 256> kCrcTableMsbFirst = makeCrcTableMsbFirst();

inline quint32 crcUpdateMsbFirst(quint32 crc, const uchar *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        crc = (crc << 8) ^ kCrcTableMsbFirst[((crc >> 24) ^ p[i]) & 0xFF];
    return crc;
}

inline bool isPrintableAscii(const uchar *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] < 0x20 || p[i] > 0x7E)
            return false;
    }
    return true;
}

} // namespace bytes
