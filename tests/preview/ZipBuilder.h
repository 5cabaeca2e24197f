/*
 * Builds ZIP archives byte by byte. Each part becomes a local header, its name and its body, and a
 * matching central-directory record pointing back at that header's offset is collected at the same
 * time. Unless withDirectory is false, those records are appended, followed by an end record
 * giving their count, size and start. Bodies are raw deflate streams with no zlib wrapper, either
 * made from the part's data or supplied ready-made.
 */
#pragma once

// Builds small ZIP containers in memory for the preview tests: stored or
// deflated entries, with or without a central directory.

#include <QByteArray>
#include <QList>
#include <QString>

#include <zlib.h>

#include <algorithm>

namespace ziptest {

struct ZipPart {
    QString name;
    QByteArray data;
    bool deflate = true;
    // A deflated body made elsewhere and the size it inflates to (data is
    // then ignored): a bomb need not be built in memory first.
    QByteArray deflated = {};
    quint32 inflatedSize = 0;
};

// `count` zero bytes deflated, made in steps so the zeros never sit in memory.
inline QByteArray deflatedZeros(qint64 count)
{
    // Negative window bits produce a raw deflate stream, the form ZIP method 8 stores.
    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char chunk[1 << 16];
    // left counts down by 1 MiB, and the pass where at most 1 MiB remains finishes the stream. For
    // 2.5 MiB the passes are 1 MiB, 1 MiB, then 0.5 MiB with Z_FINISH. A count of 0 still makes
    // one finishing pass, giving a valid empty stream.
    for (qint64 left = count; left >= 0; left -= zeros.size()) {
        const bool last = left <= zeros.size();
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
        stream.avail_in = uInt(std::min<qint64>(left, zeros.size()));
        // Output is drained 64 KiB at a time until a call leaves room in the chunk, which means
        // deflate has nothing more to give for this input.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(chunk);
            stream.avail_out = sizeof chunk;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        } while (stream.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&stream);
    return out;
}

inline QByteArray rawDeflate(const QByteArray &data)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound leaves room for the whole stream, so one Z_FINISH call completes it; the buffer
    // is then cut to total_out.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Little-endian, low byte first: 0x1234 over 2 bytes appends 0x34 then 0x12.
inline void le(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

inline QByteArray makeZip(const QList<ZipPart> &parts, bool withDirectory = true)
{
    QByteArray out, directory;
    for (const ZipPart &part : parts) {
        const QByteArray name = part.name.toUtf8();
        const bool made = !part.deflated.isEmpty();
        const QByteArray body = made ? part.deflated : part.deflate ? rawDeflate(part.data) : part.data;
        const quint32 size = made ? part.inflatedSize : quint32(part.data.size());
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(part.data.data()), uInt(part.data.size())));
        // Taken before the header is written, so the directory record points at the header's first
        // byte.
        const quint32 offset = quint32(out.size());
        // 8 is deflate and 0 is stored; a ready-made body is always marked deflate.
        const int method = made || part.deflate ? 8 : 0;
        // Version 20, no flags, and a zero time and date, followed by CRC, compressed size and
        // uncompressed size.
        le(out, 0x04034b50, 4); le(out, 20, 2); le(out, 0, 2); le(out, method, 2); le(out, 0, 4);
        le(out, crc, 4); le(out, quint32(body.size()), 4); le(out, size, 4);
        le(out, quint32(name.size()), 2); le(out, 0, 2);
        out += name + body;
        le(directory, 0x02014b50, 4); le(directory, 20, 2); le(directory, 20, 2); le(directory, 0, 2);
        le(directory, method, 2); le(directory, 0, 4); le(directory, crc, 4); le(directory, quint32(body.size()), 4);
        le(directory, size, 4); le(directory, quint32(name.size()), 2); le(directory, 0, 2);
        le(directory, 0, 2); le(directory, 0, 2); le(directory, 0, 2); le(directory, 0, 4); le(directory, offset, 4);
        directory += name;
    }
    if (!withDirectory)
        return out;
    // at is where the directory starts. The end record carries the entry count twice, then the
    // directory size, then this offset.
    const quint32 at = quint32(out.size());
    out += directory;
    le(out, 0x06054b50, 4); le(out, 0, 2); le(out, 0, 2); le(out, quint32(parts.size()), 2);
    le(out, quint32(parts.size()), 2); le(out, quint32(directory.size()), 4); le(out, at, 4); le(out, 0, 2);
    return out;
}

} // namespace ziptest
