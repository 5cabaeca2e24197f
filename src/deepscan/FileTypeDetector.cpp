/*
 * Recognizes file formats from raw bytes and finds where a file of a given format ends inside a
 * buffer. The start tests match a format's opening bytes, and each QByteArray overload just
 * forwards to the QByteArrayView one. The end tests work in different ways: some search for a
 * closing marker, some walk length-prefixed records (MP4 atoms, ADTS frames, RIFF chunks), and
 * some fall back on how much zero or 0xFF padding sits at the tail. The ZIP helpers read the
 * central directory named by the last end record and map entry names to a subtype string. The only
 * shared state is the function-local constant tables, each built on first use.
 */
#include "deepscan/FileTypeDetector.h"

#include "deepscan/ByteReading.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>

using bytes::be32;
using bytes::le16;
using bytes::le32;

namespace {

// A brand is held as its four bytes in big-endian order so that a lookup
// compares integers and never allocates on the per-sector path.
using KnownBrands = std::array<quint32, 13>;
using ValidBrands = std::array<quint32, 12>;

// Packs four characters in big-endian order, so that fourcc("qt  ") is 0x71742020, the value be32
// reads from the bytes "qt  " in a file.
constexpr quint32 fourcc(const char (&s)[5])
{
    return (quint32(uchar(s[0])) << 24) | (quint32(uchar(s[1])) << 16) | (quint32(uchar(s[2])) << 8)
        | quint32(uchar(s[3]));
}

// The major brands isMP4 accepts; this set of 13 holds "3g2a", which validBrands lacks.
const KnownBrands &knownBrands()
{
    static const KnownBrands knownBrands = [] {
        return KnownBrands{fourcc("mp42"), fourcc("isom"), fourcc("mp41"), fourcc("iso2"), fourcc("avc1"),
                        fourcc("heic"), fourcc("dash"), fourcc("mmp4"), fourcc("MSNV"), fourcc("3gp4"),
                        fourcc("3g2a"), fourcc("qt  "), fourcc("piff")};
    }();
    return knownBrands;
}

// The stricter set of 12 used by isValidFtyp and so by isMP4Strict: a file branded "3g2a" passes
// isMP4 but not these.
const ValidBrands &validBrands()
{
    static const ValidBrands validBrands = [] {
        return ValidBrands{fourcc("isom"), fourcc("iso2"), fourcc("mp41"), fourcc("mp42"), fourcc("avc1"),
                           fourcc("3gp4"), fourcc("dash"), fourcc("mmp4"), fourcc("MSNV"), fourcc("qt  "),
                           fourcc("piff"), fourcc("heic")};
    }();
    return validBrands;
}

// A linear scan, which is enough for a dozen entries.
template<size_t N>
bool contains(const std::array<quint32, N> &set, quint32 brand)
{
    return std::find(set.begin(), set.end(), brand) != set.end();
}

// Each pattern is searched for separately because its last match can end at a different place. For
// a buffer ending "\n%%EOF\n", the bare "%%EOF" ends one byte short of the buffer's end, and
// "\n%%EOF\n" reaches it, so the end includes the line break.
const QList<QByteArray> &patterns()
{
    static const QList<QByteArray> patterns = {QByteArrayLiteral("\n%%EOF"), QByteArrayLiteral("\n%%EOF\n"),
                                               QByteArrayLiteral("\r\n%%EOF\r\n"), QByteArrayLiteral("\r%%EOF\r"),
                                               QByteArrayLiteral("%%EOF")};
    return patterns;
}

const QByteArray &rar4()
{
    static const QByteArray rar4 = QByteArray::fromHex("526172211A0700");
    return rar4;
}

const QByteArray &rar5()
{
    static const QByteArray rar5 = QByteArray::fromHex("526172211A070100");
    return rar5;
}

const QByteArray &sig()
{
    static const QByteArray sig = QByteArray::fromHex("D0CF11E0A1B11AE1");
    return sig;
}

const QByteArray &endOfCentralDirectory()
{
    static const QByteArray eocd = QByteArray::fromHex("504B0506");
    return eocd;
}

const QByteArray &centralDirectoryHeader()
{
    static const QByteArray header = QByteArray::fromHex("504B0102");
    return header;
}

constexpr char kLocalHeader[] = "PK\x03\x04";

// Reads the 13-bit frame length that spans the low two bits of byte 3, all of byte 4 and the top
// three bits of byte 5. With bytes 0x01, 0x00 and 0x20 that gives 2048 + 0 + 1 = 2049. The caller
// must have at least six bytes at p.
int adtsFrameLength(const uchar *p)
{
    return ((p[3] & 0x03) << 11) | (p[4] << 3) | (p[5] >> 5);
}

// Needs twelve set bits: all of the first byte and the high nibble of the second.
bool isAdtsSync(const uchar *p)
{
    return p[0] == 0xFF && (p[1] & 0xF0) == 0xF0;
}

// The byte is taken as a Latin-1 code point, so 0x80 to 0x9F count as control characters and most
// bytes from 0xA0 up count as printable.
bool isPrintableLatin1(uchar c)
{
    return QChar(c).isPrint();
}

// The walk shared by isMP4End and isMP4Partial.
struct AtomWalk {
    // The offset just past the last whole atom the walk accepted, or 0 if it accepted none.
    qint64 end = 0;
    bool ftyp = false;
    bool moov = false;
    bool mdat = false;
};

// Walks the size-prefixed atoms from offset 0 and stops at the first atom whose 32-bit size is
// below 8 (including the 0 and 1 size forms), whose type has a byte that isPrintableLatin1
// rejects, or that runs past the buffer. For example, a 24-byte ftyp and a 100-byte moov followed
// by a header claiming 5000 bytes in a 200-byte buffer give end 124 with ftyp and moov set.
AtomWalk walkTopLevelAtoms(QByteArrayView buffer)
{
    AtomWalk walk;
    const qint64 size = buffer.size();
    const uchar *p = bytes::data(buffer);
    qint64 pos = 0;
    while (size - pos >= 8) {
        const quint32 atomSize = bytes::be32At(p + pos);
        if (atomSize <= 7)
            break;
        const uchar *type = p + pos + 4;
        if (!std::all_of(type, type + 4, isPrintableLatin1))
            break;
        // The sum is taken in qint64, so a size near 4 GiB cannot wrap around.
        const qint64 next = pos + atomSize;
        if (next > size)
            break;
        const quint32 kind = bytes::be32At(type);
        walk.ftyp |= kind == fourcc("ftyp");
        walk.moov |= kind == fourcc("moov");
        walk.mdat |= kind == fourcc("mdat");
        walk.end = next;
        pos = next;
    }
    return walk;
}

} // namespace

// --- start tests -------------------------------------------------------------

bool FileTypeDetector::isPNG(QByteArrayView b)
{
    return bytes::startsWith(b, QByteArrayView("\x89PNG\r\n\x1a\n", 8));
}

bool FileTypeDetector::isGIF(QByteArrayView b)
{
    return bytes::startsWith(b, "GIF89a") || bytes::startsWith(b, "GIF87a");
}

bool FileTypeDetector::isJPG(QByteArrayView b)
{
    // Only the start-of-image marker is checked, so any buffer that opens with these two bytes
    // passes.
    return b.size() >= 2 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8;
}

// The box size at offset 0 must cover at least the 16 bytes read here and fit inside the buffer,
// and the major brand at offset 8 must be in knownBrands.
bool FileTypeDetector::isMP4(QByteArrayView b)
{
    if (b.size() < 16 || !bytes::equalAt(b, 4, "ftyp"))
        return false;
    const quint32 boxSize = *be32(b, 0);
    return boxSize > 15 && boxSize <= quint64(b.size()) && contains(knownBrands(), *be32(b, 8));
}

bool FileTypeDetector::isMOV(QByteArrayView b)
{
    if (b.size() < 12 || !bytes::equalAt(b, 4, "ftyp") || !bytes::equalAt(b, 8, "qt  "))
        return false;
    // With fewer than 16 bytes the brand match alone is enough; from 16 bytes on, the box size
    // must also exceed 11 and fit inside the buffer.
    if (b.size() >= 16) {
        const quint32 boxSize = *be32(b, 0);
        return boxSize > 11 && boxSize <= quint64(b.size());
    }
    return true;
}

bool FileTypeDetector::isMP3(QByteArrayView b)
{
    return bytes::startsWith(b, "ID3");
}

// Requires two ADTS frames back to back: the first must lie whole within the buffer, and the
// second's header must begin where the first frame's length says.
bool FileTypeDetector::isAAC(QByteArrayView b)
{
    const qint64 size = b.size();
    if (size < 14)
        return false;
    const uchar *p = bytes::data(b);
    if (!isAdtsSync(p))
        return false;
    // Rejects a sampling-frequency index (bits 2 to 5 of byte 2) above 11, and any byte 2 with
    // both of its top bits set.
    if (((p[2] >> 2) & 0x0F) > 11 || p[2] > 0xBF)
        return false;
    const qint64 first = adtsFrameLength(p);
    if (first <= 6 || first > size)
        return false;
    // The second header needs seven bytes past the first frame, so with first = 7 the buffer must
    // hold more than 14 bytes.
    if (size <= first + 7)
        return false;
    const uchar *second = p + first;
    if (!isAdtsSync(second))
        return false;
    const qint64 next = adtsFrameLength(second);
    return next > 6 && first + next <= size;
}

bool FileTypeDetector::isWAV(QByteArrayView b)
{
    // Requires 44 bytes, the tags at offsets 0, 8 and 12, and a format tag at offset 20 that is
    // one of the listed values.
    if (b.size() < 44 || !bytes::equalAt(b, 0, "RIFF") || !bytes::equalAt(b, 8, "WAVE")
        || !bytes::equalAt(b, 12, "fmt "))
        return false;
    static constexpr std::array<quint16, 8> formats{1, 3, 6, 7, 17, 22, 49, 64};
    return std::find(formats.begin(), formats.end(), *le16(b, 20)) != formats.end();
}

bool FileTypeDetector::isZIP(QByteArrayView b)
{
    return bytes::startsWith(b, kLocalHeader);
}

bool FileTypeDetector::isPDF(QByteArrayView b)
{
    return bytes::startsWith(b, "%PDF-");
}

bool FileTypeDetector::isXLS(QByteArrayView b)
{
    return bytes::startsWith(b, sig());
}

bool FileTypeDetector::isRAR(QByteArrayView b)
{
    return bytes::startsWith(b, rar4()) || bytes::startsWith(b, rar5());
}

bool FileTypeDetector::isPNG(const QByteArray &b) { return isPNG(QByteArrayView(b)); }
bool FileTypeDetector::isGIF(const QByteArray &b) { return isGIF(QByteArrayView(b)); }
bool FileTypeDetector::isJPG(const QByteArray &b) { return isJPG(QByteArrayView(b)); }
bool FileTypeDetector::isMP4(const QByteArray &b) { return isMP4(QByteArrayView(b)); }
bool FileTypeDetector::isMOV(const QByteArray &b) { return isMOV(QByteArrayView(b)); }
bool FileTypeDetector::isMP3(const QByteArray &b) { return isMP3(QByteArrayView(b)); }
bool FileTypeDetector::isAAC(const QByteArray &b) { return isAAC(QByteArrayView(b)); }
bool FileTypeDetector::isWAV(const QByteArray &b) { return isWAV(QByteArrayView(b)); }
bool FileTypeDetector::isZIP(const QByteArray &b) { return isZIP(QByteArrayView(b)); }
bool FileTypeDetector::isPDF(const QByteArray &b) { return isPDF(QByteArrayView(b)); }
bool FileTypeDetector::isXLS(const QByteArray &b) { return isXLS(QByteArrayView(b)); }
bool FileTypeDetector::isRAR(const QByteArray &b) { return isRAR(QByteArrayView(b)); }

// --- end tests ---------------------------------------------------------------

bool FileTypeDetector::isPNGEnd(const QByteArray &buffer)
{
    // Searches the whole buffer rather than its tail, so bytes after the matched chunk do not stop
    // the match.
    static const QByteArray iend = QByteArray::fromHex("49454E44AE426082");
    return buffer.contains(iend);
}

bool FileTypeDetector::isGIFEnd(const QByteArray &buffer)
{
    // Only the last two bytes count: a buffer with padding after the trailer gives false.
    return buffer.size() >= 2 && buffer.endsWith(QByteArrayView("\x00\x3B", 2));
}

bool FileTypeDetector::isJPGEnd(const QByteArray &buffer)
{
    return buffer.size() >= 2 && buffer.endsWith(QByteArrayView("\xFF\xD9", 2));
}

bool FileTypeDetector::isPDFEnd(const QByteArray &buffer, qint64 &endOffset)
{
    qint64 best = -1;
    for (const QByteArray &pattern : patterns()) {
        const qint64 at = buffer.lastIndexOf(pattern);
        if (at < 0)
            continue;
        // Strictly greater: on equal ends the earlier pattern keeps its place.
        if (at + pattern.size() > best)
            best = at + pattern.size();
    }
    if (best < 0)
        return false;
    endOffset = best;
    return true;
}

// Uses the first end record in the buffer and adds the comment length stored at offset 20 to the
// record's 22 bytes.
bool FileTypeDetector::isZIPEnd(const QByteArray &buffer, qint64 &endOffset)
{
    endOffset = 0;
    const qint64 at = buffer.indexOf(endOfCentralDirectory());
    if (at < 0 || at + 22 > buffer.size())
        return false;
    endOffset = at + 22 + *le16(buffer, at + 20);
    return true;
}

// Uses the last end record, leaves any comment out of the end, and needs at least one byte after
// the record: a record that ends exactly at the buffer's end fails.
bool FileTypeDetector::isDOCXEnd(const QByteArray &buffer, qint64 &endOffset)
{
    const qint64 at = buffer.lastIndexOf(endOfCentralDirectory());
    if (at < 0 || !(at + 22 < buffer.size()))
        return false;
    endOffset = at + 22;
    return true;
}

// Like isDOCXEnd it takes the last record, but the end includes the comment, and the whole comment
// must lie inside the buffer.
bool FileTypeDetector::isXLSXEnd(const QByteArray &buffer, qint64 &endOffset)
{
    const qint64 at = buffer.lastIndexOf(endOfCentralDirectory());
    if (at < 0 || at + 22 > buffer.size())
        return false;
    const qint64 end = at + 22 + *le16(buffer, at + 20);
    if (end > buffer.size())
        return false;
    endOffset = end;
    return true;
}

// Looks at the last 1024 bytes (or the whole buffer if it is shorter). For size 10000 with 900
// zero bytes in that tail, 900 is more than 819.2, so endOffset = 8976 + 900 = 9876. Failing that,
// any buffer of at most 4095 bytes counts whole.
bool FileTypeDetector::isRAREnd(const QByteArray &buffer, qint64 &endOffset)
{
    const qint64 size = buffer.size();
    const qint64 window = std::min<qint64>(size, 1024);
    const char *tail = buffer.constData() + (size - window);
    const qint64 zeros = std::count(tail, tail + window, '\x00');
    const qint64 ones = std::count(tail, tail + window, '\xFF');
    if (zeros > 0.8 * window || ones > 0.8 * window) {
        endOffset = size - window + std::max(zeros, ones);
        return true;
    }
    if (size <= 4095) {
        endOffset = size;
        return true;
    }
    return false;
}

bool FileTypeDetector::isMP4End(const QByteArray &buffer, qint64 &endOffset)
{
    endOffset = 0;
    if (buffer.size() < 8)
        return false;
    const AtomWalk walk = walkTopLevelAtoms(buffer);
    endOffset = walk.end;
    // A top-level ftyp is required, plus a moov or an mdat.
    return walk.ftyp && (walk.moov || walk.mdat) && walk.end > 0;
}

bool FileTypeDetector::isMP4Partial(const QByteArray &buffer, qint64 &endOffset, bool &hasFtyp, bool &hasMoov,
                                    bool &hasMdat)
{
    hasFtyp = hasMoov = hasMdat = false;
    endOffset = 0;
    if (buffer.size() < 8)
        return false;
    const AtomWalk walk = walkTopLevelAtoms(buffer);
    hasFtyp = walk.ftyp;
    hasMoov = walk.moov;
    hasMdat = walk.mdat;
    endOffset = walk.end;
    // Any one of the three atom types will do, and the flags report which of them were seen.
    return (walk.ftyp || walk.moov || walk.mdat) && walk.end > 0;
}

bool FileTypeDetector::isValidFtyp(const QByteArray &buffer)
{
    // Asks for 24 bytes, more than isMP4 does, and checks the brand against the narrower
    // validBrands set.
    if (buffer.size() < 24 || !bytes::equalAt(buffer, 4, "ftyp"))
        return false;
    const quint32 boxSize = *be32(buffer, 0);
    return boxSize > 15 && boxSize <= quint64(buffer.size()) && contains(validBrands(), *be32(buffer, 8));
}

// A stricter atom walk: it handles the 64-bit size form, caps each atom at kMaxAtom, and succeeds
// only if the last atom ends fewer than 8 bytes before the buffer's end, all three atom types were
// seen, and that end is at least 1024. For example, ftyp 32, moov 600 and mdat 500 in a 1135-byte
// buffer end at 1132, which leaves 3 bytes, so endOffset is 1132.
bool FileTypeDetector::isMP4Strict(const QByteArray &buffer, qint64 &endOffset)
{
    constexpr qint64 kMaxAtom = 52428800;
    endOffset = 0;
    if (!isValidFtyp(buffer) || buffer.size() <= 7)
        return false;
    const qint64 size = buffer.size();
    const uchar *p = bytes::data(buffer);
    bool ftyp = false, moov = false, mdat = false;
    qint64 pos = 0;
    for (;;) {
        // Reading the type is in bounds because isValidFtyp guarantees 24 bytes, and the loop only
        // goes on while 8 or more bytes remain.
        const uchar *type = p + pos + 4;
        if (!std::all_of(type, type + 4, [](uchar c) { return c >= 0x20 && c <= 0x7E; }))
            return false;
        qint64 atomSize = bytes::be32At(p + pos);
        // A size of 1 means a 64-bit size follows the type, so 16 bytes of header must be present,
        // and that size must fit in what is left of the buffer.
        if (atomSize == 1) {
            if (!(pos + 15 < size))
                return false;
            const quint64 large = bytes::be64At(p + pos + 8);
            if (large < 16 || large > quint64(size - pos))
                return false;
            atomSize = qint64(large);
        }
        if (atomSize < 8 || atomSize > kMaxAtom)
            return false;
        pos += atomSize;
        if (pos > size)
            return false;
        const quint32 kind = bytes::be32At(type);
        ftyp |= kind == fourcc("ftyp");
        moov |= kind == fourcc("moov");
        mdat |= kind == fourcc("mdat");
        if (size - pos < 8) {
            if (ftyp && moov && mdat && pos >= 1024) {
                endOffset = pos;
                return true;
            }
            return false;
        }
    }
}

// Steps in fixed strides of kFrame bytes. A frame start needs 0xFF followed by a byte whose top
// three bits are set, and it fails if the third byte's top two bits are both set, or if they are
// 01 while the second byte's low bit is set. For a 834-byte buffer, two frames pass, h reaches
// 834, and 834 <= 838 gives endOffset 834.
bool FileTypeDetector::isMP3End(const QByteArray &buffer, qint64 &endOffset)
{
    constexpr qint64 kFrame = 417;
    const qint64 size = buffer.size();
    if (size < 5)
        return false;
    const uchar *p = bytes::data(buffer);
    qint64 frames = 0;
    qint64 h = 0;
    for (;;) {
        const bool valid = h + kFrame <= size && p[h] == 0xFF && (p[h + 1] & 0xE0) == 0xE0
            && ((((p[h + 2] >> 6) & 0x03) | ((p[h + 1] & 0x01) << 1)) != 3);
        if (!valid) {
            if (frames == 0)
                return false;
            endOffset = h;
            return true;
        }
        ++frames;
        // Once nine frames have passed, a following stretch of up to 1024 bytes that is more than
        // 60% zeros ends the file after the current frame.
        if (frames >= 9) {
            const qint64 from = h + kFrame;
            const qint64 to = std::min(from + 1024, size);
            const qint64 zeros = std::count(p + from, p + to, 0);
            if (zeros > 0.6 * (to - from)) {
                endOffset = h + kFrame;
                return true;
            }
        }
        h += kFrame;
        if (size <= h + 4) {
            endOffset = h;
            return true;
        }
    }
}

// When the buffer begins with at least one whole ADTS frame, the answer is whether the chained
// frames cover more than 80% of it: with size 1000 and frames ending at 850, 0.85 gives true.
// Otherwise it looks at the last 1024 bytes for mostly NUL bytes or the signature of another
// format.
bool FileTypeDetector::isAACEnd(const QByteArray &buffer)
{
    const qint64 size = buffer.size();
    if (size < 100)
        return false;
    const uchar *p = bytes::data(buffer);
    qint64 pos = 0;
    qint64 lastEnd = 0;
    bool walked = false;
    while (size - pos >= 8) {
        if (!isAdtsSync(p + pos) || !(pos + 6 < size))
            break;
        const qint64 length = adtsFrameLength(p + pos);
        // A length below 7 cannot even hold the header, and 8192 is the 13-bit field's range, so
        // the walk stops there without moving past the bad header.
        if (length < 7 || length > 8192 || pos + length > size)
            break;
        pos += length;
        lastEnd = pos;
        walked = true;
    }
    if (walked)
        return double(lastEnd) / double(size) > 0.8;

    const QByteArrayView tail = QByteArrayView(buffer).last(std::min<qint64>(size, 1024));
    if (std::count(tail.begin(), tail.end(), '\x00') > tail.size() / 2.0)
        return true;
    return tail.contains("PNG") || tail.contains(QByteArrayView("\xFF\xD8", 2)) || tail.contains("%PDF")
        || tail.contains("ftyp");
}

bool FileTypeDetector::isWAVEnd(const QByteArray &buffer, qint64 &endOffset)
{
    constexpr qint64 kMaxChunk = 104857600;
    endOffset = 0;
    const qint64 size = buffer.size();
    if (size < 8)
        return false;
    // The RIFF size counts everything after its own 8 bytes; when that whole span fits in the
    // buffer, it is the end.
    const qint64 riffEnd = qint64(*le32(buffer, 4)) + 8;
    if (riffEnd <= size) {
        endOffset = riffEnd;
        return true;
    }
    if (size < 20)
        return false;
    // Otherwise the chunks are walked from offset 12, just past "RIFF", the size and "WAVE", up to
    // the data chunk. For example, fmt at 12 with size 16 leads to data at 36, and a data size of
    // 400 ends at 444, which is true in a 600-byte buffer.
    qint64 id = 12;
    for (;;) {
        if (!bytes::fits(size, id, 8))
            return false;
        const qint64 chunkSize = *le32(buffer, id + 4);
        const qint64 next = id + 8 + chunkSize;
        if (bytes::equalAt(buffer, id, "data")) {
            endOffset = next;
            return next <= size;
        }
        if (chunkSize > kMaxChunk || next + 8 > size)
            return false;
        id = next;
    }
}

// Needs more than 4097 bytes. It scans backward for the last byte that is neither 0x00 nor 0xFF
// and rounds up to the end of its 512-byte block: a byte at 5000 gives 9 * 512 + 512 = 5120. Bytes
// below 4097 are never scanned.
bool FileTypeDetector::isXLSEnd(const QByteArray &buffer, qint64 &endOffset)
{
    const qint64 size = buffer.size();
    if (!(size - 1 > 4096))
        return false;
    for (qint64 i = size - 1; i >= 4097; --i) {
        const uchar c = uchar(buffer[i]);
        if (c != 0x00 && c != 0xFF) {
            endOffset = (i / 512) * 512 + 512;
            return true;
        }
    }
    return false;
}

// --- ZIP structure -----------------------------------------------------------

QByteArray FileTypeDetector::extractZipStructure(const QByteArray &buffer, qint64 maxLength)
{
    if (!isZIP(buffer) || maxLength <= 0)
        return {};
    return buffer.left(std::min<qint64>(buffer.size(), maxLength));
}

// The directory offset in the last end record counts from the buffer's first byte, so the buffer
// must start where the archive starts. Each 46-byte header is followed by the name, extra field
// and comment lengths read here, and the walk stops at the first offset that does not hold a
// header.
QList<QByteArray> FileTypeDetector::parseZipFileEntries(const QByteArray &buffer)
{
    QList<QByteArray> names;
    if (!isZIP(buffer))
        return names;
    const qint64 size = buffer.size();
    const qint64 record = buffer.lastIndexOf(endOfCentralDirectory());
    if (record < 0)
        return names;
    const auto directory = le32(buffer, record + 16);
    if (!directory || !bytes::fits(size, *directory, 46))
        return names;
    qint64 c = *directory;
    while (bytes::fits(size, c, 46)) {
        if (!bytes::equalAt(buffer, c, centralDirectoryHeader()))
            break;
        const auto n = le16(buffer, c + 28);
        const auto x = le16(buffer, c + 30);
        const auto k = le16(buffer, c + 32);
        if (!n || !x || !k)
            break;
        // A name cut off by the buffer's end is not added, but the walk still steps past it.
        if (bytes::fits(size, c + 46, *n))
            names.append(buffer.mid(c + 46, *n));
        c += 46 + qint64(*n) + *x + *k;
    }
    return names;
}

QString FileTypeDetector::detectZipSubtype(const QByteArray &buffer)
{
    if (!isZIP(buffer))
        return {};
    // Only the first 1 MiB is parsed, so directory offsets beyond it give no names and lead to the
    // byte search.
    const QByteArray head = extractZipStructure(buffer, 1048576);
    if (head.isEmpty())
        return {};

    static constexpr std::array<const char *, 11> markers{
        "word/document.xml", "xl/workbook.xml", "ppt/presentation.xml", "AndroidManifest.xml",
        "META-INF/MANIFEST.MF", ".class", "mimetype", "content.xml", "meta.xml", "settings.xml", "styles.xml"};
    // The enumerators follow the order of markers, so found[Docx] is the flag for markers[0].
    enum { Docx, Xlsx, Pptx, Apk, Manifest, Class, Mimetype, Content, Meta, Settings, Styles };

    const QList<QByteArray> names = parseZipFileEntries(head);
    std::array<bool, markers.size()> found{};
    if (names.isEmpty()) {
        // No directory: the markers are looked for in the head's bytes, and
        // every false ZIP header on a disk comes here. The eight that end in
        // ".xml" are found in one pass over the head: each ".xml" is checked
        // for the names that end there.
        static constexpr char kXml[] = ".xml";
        constexpr qsizetype kXmlLength = sizeof kXml - 1;
        const char *bytes = head.constData();
        // Each ".xml" hit is matched against the eight markers that end in ".xml" by comparing the
        // stem just before it. For "word/document.xml" (length 17), the 13 bytes before the hit
        // must equal "word/document".
        for (qsizetype at = head.indexOf(kXml); at >= 0; at = head.indexOf(kXml, at + 1)) {
            for (size_t i = 0; i < markers.size(); ++i) {
                const qsizetype length = qsizetype(std::strlen(markers[i]));
                const qsizetype stem = length - kXmlLength;
                if (length > kXmlLength && std::memcmp(markers[i] + stem, kXml, kXmlLength) == 0 && at >= stem
                    && std::memcmp(bytes + at - stem, markers[i], size_t(stem)) == 0)
                    found[i] = true;
            }
        }
        // The three markers that do not end in ".xml" are searched for anywhere in the head.
        for (const size_t i : {size_t(Manifest), size_t(Class), size_t(Mimetype)})
            found[i] = head.contains(markers[i]);
    } else {
        // A match is a substring anywhere in a name, so ".class" matches every entry that holds
        // it.
        for (size_t i = 0; i < markers.size(); ++i)
            found[i] = std::any_of(names.begin(), names.end(),
                                   [&](const QByteArray &name) { return name.contains(markers[i]); });
    }

    if (found[Docx])
        return QStringLiteral("docx");
    if (found[Xlsx])
        return QStringLiteral("xlsx");
    if (found[Pptx])
        return QStringLiteral("pptx");
    if (found[Apk])
        return QStringLiteral("apk");
    if (found[Manifest] || found[Class])
        return QStringLiteral("jar");
    // Besides the mimetype entry, the EPUB media type string must appear somewhere in the head.
    if (found[Mimetype] && head.contains("application/epub+zip"))
        return QStringLiteral("epub");
    // With meta.xml and content.xml present, a missing settings.xml gives odp; if settings.xml is
    // present and styles.xml is missing, it gives ods; with both present, it gives odt.
    if (found[Meta] && found[Content]) {
        if (!found[Settings])
            return QStringLiteral("odp");
        if (!found[Styles])
            return QStringLiteral("ods");
        return QStringLiteral("odt");
    }
    return QStringLiteral("zip");
}

qint64 FileTypeDetector::estimateSizeFromBuffer(const QByteArray &buffer, const QString &extension)
{
    // The extension is ignored, and the estimate is just the buffer's length.
    Q_UNUSED(extension);
    return buffer.size();
}
