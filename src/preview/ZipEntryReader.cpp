/*
 * Lists the entries of a ZIP container held in a byte view and reads single entries out of it with
 * a cap on their size. The constructor tries the central directory found through the end record;
 * when that yields no entry, the partial list is dropped and the local headers are walked from
 * offset zero instead. Both paths turn an entry's local header into the offset of its data with
 * dataOffsetOfLocalHeader(), and read() then copies stored data or inflates deflated data in steps
 * up to the caller's limit.
 */
#include "preview/ZipEntryReader.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

constexpr quint32 kLocalHeader = 0x04034b50;
constexpr quint32 kCentralHeader = 0x02014b50;
constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr qint64 kLocalHeaderSize = 30;
constexpr qint64 kCentralHeaderSize = 46;
constexpr qint64 kEndOfDirectorySize = 22;
constexpr qint64 kMaxCommentSize = 0xFFFF;
constexpr quint32 kZip64Marker = 0xFFFFFFFF;

// Little-endian fields read only where the caller has checked the bounds.
quint16 u16(QByteArrayView b, qint64 at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

quint32 u32(QByteArrayView b, qint64 at)
{
    return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16;
}

// Written as a subtraction so at + length cannot overflow: with a 100-byte buffer, at 90 and
// length 20 fail because 20 > 10.
bool fits(QByteArrayView b, qint64 at, qint64 length)
{
    return at >= 0 && length >= 0 && at <= b.size() && length <= b.size() - at;
}

} // namespace

ZipEntryReader::ZipEntryReader(QByteArrayView zip)
    : m_zip(zip)
{
    if (!readCentralDirectory()) {
        m_entries.clear();
        walkLocalHeaders();
    }
}

const ZipEntryReader::Entry *ZipEntryReader::find(const QString &name) const
{
    for (const Entry &entry : m_entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

qint64 ZipEntryReader::dataOffsetOfLocalHeader(qint64 at) const
{
    if (!fits(m_zip, at, kLocalHeaderSize) || u32(m_zip, at) != kLocalHeader)
        return -1;
    // The name and extra field follow the 30 fixed bytes: a header at 0 with an 11-byte name and 4
    // extra bytes puts the data at 45. Data may start exactly at the buffer's end, for an empty
    // entry.
    const qint64 data = at + kLocalHeaderSize + u16(m_zip, at + 26) + u16(m_zip, at + 28);
    return data <= m_zip.size() ? data : -1;
}

// The last end record whose directory lies wholly before it and starts with a
// central header; any entry that does not check out fails the whole directory
// so the local walk gets its turn.
bool ZipEntryReader::readCentralDirectory()
{
    // The end record lies within the last 22 bytes plus the longest comment, so only that span is
    // searched, backward; a buffer shorter than 22 bytes skips the loop.
    const qint64 lowest = std::max<qint64>(0, m_zip.size() - kEndOfDirectorySize - kMaxCommentSize);
    for (qint64 end = m_zip.size() - kEndOfDirectorySize; end >= lowest; --end) {
        if (u32(m_zip, end) != kEndOfDirectory)
            continue;
        const int count = u16(m_zip, end + 10);
        const qint64 size = u32(m_zip, end + 12);
        const qint64 offset = u32(m_zip, end + 16);
        // A record with no entries, or whose directory reaches past the record, is passed over for
        // an earlier match.
        if (count == 0 || offset + size > end)
            continue;

        qint64 at = offset;
        for (int i = 0; i < std::min(count, kMaxEntries); ++i) {
            if (!fits(m_zip, at, kCentralHeaderSize) || u32(m_zip, at) != kCentralHeader)
                return false;
            const int nameLength = u16(m_zip, at + 28);
            // The next header follows the name, the extra field and the comment, whose lengths sit
            // at 28, 30 and 32.
            const qint64 next = at + kCentralHeaderSize + nameLength + u16(m_zip, at + 30) + u16(m_zip, at + 32);
            if (!fits(m_zip, at + kCentralHeaderSize, nameLength) || next > m_zip.size())
                return false;
            Entry entry;
            entry.name = QString::fromUtf8(m_zip.sliced(at + kCentralHeaderSize, nameLength));
            entry.method = u16(m_zip, at + 10);
            entry.crc32 = u32(m_zip, at + 16);
            entry.crcKnown = true;
            const quint32 compressed = u32(m_zip, at + 20);
            entry.compressedSize = compressed == kZip64Marker ? -1 : qint64(compressed);
            const quint32 size = u32(m_zip, at + 24);
            entry.size = size == kZip64Marker ? -1 : qint64(size);
            const quint32 local = u32(m_zip, at + 42);
            // A ZIP64 offset or a local header that does not check out drops only this entry; the
            // loop goes on.
            entry.dataOffset = local == kZip64Marker ? -1 : dataOffsetOfLocalHeader(local);
            if (entry.dataOffset >= 0)
                m_entries.append(entry);
            at = next;
        }
        // The first record that passes the checks above is the only one tried, and its directory
        // counts only if it gave an entry.
        return !m_entries.isEmpty();
    }
    return false;
}

// Without a directory the local headers are followed one after the other; an
// entry whose sizes sit in a data descriptor after its data ends the walk,
// since where its data ends is not known without reading it.
void ZipEntryReader::walkLocalHeaders()
{
    qint64 at = 0;
    while (m_entries.size() < kMaxEntries) {
        const qint64 data = dataOffsetOfLocalHeader(at);
        if (data < 0)
            return;
        const int nameLength = u16(m_zip, at + 26);
        Entry entry;
        entry.name = QString::fromUtf8(m_zip.sliced(at + kLocalHeaderSize, nameLength));
        entry.method = u16(m_zip, at + 8);
        // Bit 3 of the flags puts the CRC and sizes after the data, so the CRC here is marked
        // unknown and a zero compressed size means unknown.
        const bool sizesFollow = (u16(m_zip, at + 6) & 0x8) != 0;
        const quint32 compressed = u32(m_zip, at + 18);
        const bool sizeKnown = !(sizesFollow && compressed == 0) && compressed != kZip64Marker;
        entry.compressedSize = sizeKnown ? qint64(compressed) : -1;
        const quint32 size = u32(m_zip, at + 22);
        entry.size = sizeKnown && size != kZip64Marker ? qint64(size) : -1;
        entry.dataOffset = data;
        entry.crc32 = u32(m_zip, at + 14);
        entry.crcKnown = !sizesFollow;
        m_entries.append(entry);
        if (!sizeKnown)
            return;
        // Each step moves at least 30 bytes forward, so the walk always ends.
        at = data + compressed;
    }
}

QByteArray ZipEntryReader::read(const Entry &entry, qint64 limit, bool *complete) const
{
    bool whole = false;
    QByteArray out;
    if (entry.dataOffset >= 0 && entry.dataOffset <= m_zip.size() && limit > 0) {
        const qint64 available = m_zip.size() - entry.dataOffset;
        const bool sizeFits = entry.compressedSize >= 0 && entry.compressedSize <= available;
        const QByteArrayView input = m_zip.sliced(entry.dataOffset, sizeFits ? entry.compressedSize : available);

        if (entry.method == 0) {
            out = input.first(std::min<qint64>(input.size(), limit)).toByteArray();
            whole = sizeFits && input.size() <= limit;
        } else if (entry.method == 8) {
            z_stream stream{};
            // Negative window bits select raw deflate, without the zlib header and trailer, as ZIP
            // stores it.
            if (inflateInit2(&stream, -MAX_WBITS) == Z_OK) {
                constexpr qint64 kStep = 64 * 1024;
                const auto *next = reinterpret_cast<const Bytef *>(input.data());
                qint64 left = input.size();
                int status = Z_OK;
                // Input is fed in pieces no larger than zlib's uInt; output grows by at most 64
                // KiB a step and never past the limit: a limit of 100000 gives steps of 65536 and
                // 34464.
                while (status == Z_OK && out.size() < limit) {
                    if (stream.avail_in == 0 && left > 0) {
                        stream.next_in = const_cast<Bytef *>(next);
                        stream.avail_in = uInt(std::min<qint64>(left, std::numeric_limits<uInt>::max()));
                        next += stream.avail_in;
                        left -= stream.avail_in;
                    }
                    const qint64 before = out.size();
                    const qint64 room = std::min(kStep, limit - before);
                    out.resize(before + room);
                    stream.next_out = reinterpret_cast<Bytef *>(out.data() + before);
                    stream.avail_out = uInt(room);
                    status = inflate(&stream, Z_NO_FLUSH);
                    // The unused part of the step is trimmed, so out holds only inflated bytes.
                    out.resize(before + room - stream.avail_out);
                }
                // Stopping at the limit, on damaged data or on input that runs out all leave the
                // status short of stream end, so only a finished stream counts as whole.
                whole = status == Z_STREAM_END;
                inflateEnd(&stream);
            }
        }
    }
    if (complete)
        *complete = whole;
    return out;
}
