#pragma once

// Small helpers that spell binary test fixtures field by field, so that each
// test row shows the bytes that matter and nothing else.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace fixture {

inline QByteArray be32(quint32 v)
{
    const char b[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

inline QByteArray be64(quint64 v)
{
    return be32(quint32(v >> 32)) + be32(quint32(v));
}

inline QByteArray le16(quint16 v)
{
    const char b[] = {char(v), char(v >> 8)};
    return QByteArray(b, 2);
}

inline QByteArray le32(quint32 v)
{
    const char b[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

inline QByteArray atom(const char *type, qint64 totalSize, char fill = '\0')
{
    return be32(quint32(totalSize)) + QByteArray(type, 4) + QByteArray(int(totalSize - 8), fill);
}

inline QByteArray ftyp(const char *brand = "isom")
{
    return be32(24) + "ftyp" + QByteArray(brand, 4) + be32(0) + "isom" + "mp41";
}

// An ADTS frame header of `length` bytes (AAC LC, 44.1 kHz, stereo) followed
// by filler up to that length.
inline QByteArray adtsFrame(int length, char fill = '\x11')
{
    QByteArray f = hex("FFF15080");
    f.append(char((length >> 3) & 0xFF));
    f.append(char(((length & 0x07) << 5) | 0x1F));
    f.append(char(0xFC));
    f.append(QByteArray(length - 7, fill));
    return f;
}

// An MPEG-1 layer III frame, 128 kbit/s, 44.1 kHz, no padding: 417 bytes.
inline QByteArray mp3Frame(char fill = '\x55')
{
    return hex("FFFB9064") + QByteArray(413, fill);
}

// A ZIP file of stored entries: local headers, central directory and end
// record, with offsets counted from the first byte. CRCs are left zero;
// nothing here checks them.
inline QByteArray storedZip(const QList<QByteArray> &names, const QByteArray &comment = {})
{
    QByteArray body;
    QByteArray directory;
    for (const QByteArray &name : names) {
        const quint32 offset = quint32(body.size());
        const QByteArray data = "data of " + name;
        body += hex("504B0304") + le16(20) + le16(0) + le16(0) + le32(0) + le32(0) + le32(quint32(data.size()))
            + le32(quint32(data.size())) + le16(quint16(name.size())) + le16(0) + name + data;
        directory += hex("504B0102") + le16(20) + le16(20) + le16(0) + le16(0) + le32(0) + le32(0)
            + le32(quint32(data.size())) + le32(quint32(data.size())) + le16(quint16(name.size())) + le16(0)
            + le16(0) + le16(0) + le16(0) + le32(0) + le32(offset) + name;
    }
    const quint32 directoryOffset = quint32(body.size());
    return body + directory + hex("504B0506") + le16(0) + le16(0) + le16(quint16(names.size()))
        + le16(quint16(names.size())) + le32(quint32(directory.size())) + le32(directoryOffset)
        + le16(quint16(comment.size())) + comment;
}

} // namespace fixture
