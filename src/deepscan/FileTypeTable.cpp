#include "deepscan/FileTypeTable.h"

#include "deepscan/ByteReading.h"
#include "deepscan/FileTypeDetector.h"

#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

using L1 = QLatin1StringView;
using Start = bool (*)(QByteArrayView);

// Picks the QByteArrayView form of an overloaded start test.
constexpr Start start(Start test) { return test; }

constexpr qint64 kRestoreLimit = FileTypeTable::kRestoreLimit;
// Videos are commonly far larger than the restore limit, and their walk reads
// only atom headers, so they get the 32-bit RIFF/ISO media ceiling instead.
constexpr qint64 kVideoCap = qint64(4) << 30;
// Types whose end cannot be found are gathered up to this many bytes.
constexpr qint64 kGatherCap = 1048576;

constexpr FileTypeRow row(const char *extension, const char *typeName, Start startTest,
                          std::unique_ptr<StructureWalker> (*makeWalker)(), qint64 minimumSize,
                          qint64 sizeCap = kRestoreLimit)
{
    return FileTypeRow{L1(extension), L1(typeName), startTest, nullptr, EndRule::StructureWalk, makeWalker,
                       nullptr, minimumSize, sizeCap};
}

constexpr FileTypeRow tailRow(const char *extension, const char *typeName, Start startTest,
                              bool (*tailTest)(const QByteArray &, qint64 &), qint64 minimumSize)
{
    return FileTypeRow{L1(extension), L1(typeName), startTest, nullptr, EndRule::TailTest, nullptr,
                       tailTest, minimumSize, kRestoreLimit};
}

constexpr FileTypeRow gatherRow(const char *extension, const char *typeName, qint64 minimumSize)
{
    return FileTypeRow{L1(extension), L1(typeName), nullptr, nullptr, EndRule::GatherCap, nullptr,
                       nullptr, minimumSize, kGatherCap};
}

constexpr FileTypeRow zipFamily(const char *extension, const char *typeName)
{
    return row(extension, typeName, nullptr, &walkers::zip, 512);
}

// The ADTS start test of the detector wants two whole frames inside the
// bytes it is given, but a frame of ordinary AAC is 300 to 800 bytes, so two
// rarely fit into a 512-byte sector. Here the second frame's header has to be
// inside, where the first frame's length says it is; the structure walk
// checks the rest.
bool adtsStart(QByteArrayView b)
{
    const qint64 size = b.size();
    if (size < 14)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(b.data());
    const auto length = [](const uchar *h) { return qint64(((h[3] & 0x03) << 11) | (h[4] << 3) | (h[5] >> 5)); };
    const auto sync = [](const uchar *h) { return h[0] == 0xFF && (h[1] & 0xF0) == 0xF0; };
    if (!sync(p) || ((p[2] >> 2) & 0x0F) > 11 || p[2] > 0xBF)
        return false;
    const qint64 first = length(p);
    if (first <= 6 || first + 7 > size)
        return false;
    return sync(p + first) && length(p + first) > 6;
}

// A bitmap's first sector holds its whole header; the walker's header checks
// are the start test (only sectors that begin with "BM" get that far).
bool bmpStart(QByteArrayView b)
{
    if (b.size() < 34 || b[0] != 'B' || b[1] != 'M')
        return false;
    const std::unique_ptr<StructureWalker> walker = walkers::bmp();
    walker->feed(b.first(34));
    return walker->confirmed();
}

// A sector of text: ASCII or UTF-8 with no NUL and no control characters
// but tab, form feed and line ends, holding a line end or a few spaces as
// written text does. A short file's sector may end in the zeros that follow
// it. Most sectors fail on their first bytes, so the test stays cheap.
bool textStart(QByteArrayView b)
{
    constexpr qsizetype kMinText = 32;
    const auto *p = reinterpret_cast<const uchar *>(b.data());
    const qsizetype size = b.size();
    if (size < kMinText)
        return false;
    qsizetype i = 0;
    int spaces = 0;
    bool lineEnd = false;
    while (i < size) {
        const uchar c = p[i];
        if (c >= 0x20 && c < 0x7F) {
            spaces += c == ' ';
            ++i;
        } else if (c == '\n' || c == '\r') {
            lineEnd = true;
            ++i;
        } else if (c == '\t' || c == '\f') {
            ++i;
        } else if (c >= 0xC2 && c <= 0xF4) {
            const qsizetype need = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            qsizetype k = 1;
            while (k <= need && i + k < size && (p[i + k] & 0xC0) == 0x80)
                ++k;
            if (k <= need && i + k < size)
                break; // a broken sequence inside the sector
            i += k;
        } else {
            break;
        }
    }
    if (i < kMinText || !(lineEnd || spaces >= 4))
        return false;
    for (qsizetype k = i; k < size; ++k) {
        if (p[k] != 0)
            return false;
    }
    return true;
}

// The walker of a format with a strong signature checks the first sector:
// a start test that passes only where the walk does not already fail there.
template <std::unique_ptr<StructureWalker> (*Make)()>
bool walksInSector(QByteArrayView b)
{
    const std::unique_ptr<StructureWalker> walker = Make();
    walker->feed(b);
    return walker->state() != WalkState::Invalid;
}

bool at(QByteArrayView b, qsizetype offset, QByteArrayView what)
{
    return bytes::equalAt(b, offset, what);
}

bool aviStart(QByteArrayView b)
{
    return at(b, 0, "RIFF") && at(b, 8, "AVI LIST") && at(b, 20, "hdrl") && walksInSector<&walkers::avi>(b);
}

bool webpStart(QByteArrayView b)
{
    return at(b, 0, "RIFF") && at(b, 8, "WEBPVP8") && walksInSector<&walkers::webp>(b);
}

// The first page of an OGG file begins a stream and is small enough to have
// its CRC checked inside the sector.
bool oggStart(QByteArrayView b)
{
    return at(b, 0, "OggS") && b.size() > 27 && b[4] == 0 && b[5] == 2 && walksInSector<&walkers::ogg>(b);
}

bool matroskaStart(QByteArrayView b)
{
    return at(b, 0, "\x1A\x45\xDF\xA3") && walksInSector<&walkers::matroska>(b);
}

bool asfStart(QByteArrayView b)
{
    return at(b, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11") && walksInSector<&walkers::asf>(b);
}

bool mpegPsStart(QByteArrayView b)
{
    return at(b, 0, QByteArrayView("\0\0\1\xBA", 4)) && walksInSector<&walkers::mpegPs>(b);
}

bool mpegTsStart(QByteArrayView b)
{
    return b.size() >= 512 && b[0] == 0x47 && b[188] == 0x47 && b[376] == 0x47 && walksInSector<&walkers::mpegTs>(b);
}

bool mpegTsTimestampedStart(QByteArrayView b)
{
    return b.size() >= 512 && b[4] == 0x47 && b[196] == 0x47 && b[388] == 0x47
        && walksInSector<&walkers::mpegTsTimestamped>(b);
}

bool psdStart(QByteArrayView b)
{
    return at(b, 0, "8BPS") && walksInSector<&walkers::psd>(b);
}

bool sevenZipStart(QByteArrayView b)
{
    return at(b, 0, "7z\xBC\xAF\x27\x1C") && walksInSector<&walkers::sevenZip>(b);
}

bool xzStart(QByteArrayView b)
{
    return at(b, 0, QByteArrayView("\xFD" "7zXZ\0", 6)) && walksInSector<&walkers::xz>(b);
}

// The first block follows the header on a byte boundary.
bool bzip2Start(QByteArrayView b)
{
    return at(b, 0, "BZh") && b.size() > 10 && b[3] >= '1' && b[3] <= '9' && at(b, 4, "\x31\x41\x59\x26\x53\x59");
}

bool tarStart(QByteArrayView b)
{
    return at(b, 257, "ustar") && walksInSector<&walkers::tar>(b);
}

bool sqliteStart(QByteArrayView b)
{
    return at(b, 0, QByteArrayView("SQLite format 3\0", 16)) && walksInSector<&walkers::sqlite>(b);
}

// Text formats with a header of their own. Their walkers read text a byte
// at a time, so the start tests first look for the one byte every such file
// begins with; the walker then has to confirm the type inside the sector:
// the root element of a drawing, two header fields of a message.
template <std::unique_ptr<StructureWalker> (*Make)()>
bool confirmsInSector(QByteArrayView b)
{
    const std::unique_ptr<StructureWalker> walker = Make();
    walker->feed(b);
    return walker->state() != WalkState::Invalid && walker->confirmed();
}

// Markup may follow a UTF-8 byte order mark and white space.
bool markupFirst(QByteArrayView b)
{
    qsizetype i = at(b, 0, "\xEF\xBB\xBF") ? 3 : 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r'))
        ++i;
    return i < b.size() && b[i] == '<';
}

bool rtfStart(QByteArrayView b)
{
    return at(b, 0, "{\\rtf") && confirmsInSector<&walkers::rtf>(b);
}

bool htmlStart(QByteArrayView b)
{
    return markupFirst(b) && confirmsInSector<&walkers::html>(b);
}

bool svgStart(QByteArrayView b)
{
    return markupFirst(b) && confirmsInSector<&walkers::svg>(b);
}

// The first line must be "Name:" before the walker is made: most sectors
// of text that start with a letter fail at their first word.
bool emlStart(QByteArrayView b)
{
    const auto nameByte = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    };
    qsizetype i = 0;
    while (i < b.size() && i < 77 && nameByte(b[i]))
        ++i;
    return i > 0 && i < b.size() && b[i] == ':' && !(b[0] >= '0' && b[0] <= '9') && confirmsInSector<&walkers::eml>(b);
}

bool mboxStart(QByteArrayView b)
{
    return at(b, 0, "From ") && confirmsInSector<&walkers::mbox>(b);
}

// ISO media files told apart by the major brand of their "ftyp" box.
bool majorBrandIn(QByteArrayView b, std::initializer_list<const char *> brands)
{
    if (!at(b, 4, "ftyp") || b.size() < 16)
        return false;
    for (const char *brand : brands) {
        if (at(b, 8, QByteArrayView(brand, 4)))
            return true;
    }
    return false;
}

bool heifStart(QByteArrayView b)
{
    return majorBrandIn(b, {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"});
}

bool cr3Start(QByteArrayView b)
{
    return majorBrandIn(b, {"crx "});
}

// The brands of the "ftyp" box: an AVIF picture may carry the generic
// major brand "mif1" and name "avif" among its compatible brands.
QString refineHeif(const QByteArray &head)
{
    const qint64 size = head.size() >= 8 ? qMin<qint64>(bytes::be32(head, 0).value_or(0), head.size()) : 0;
    const QByteArrayView box = QByteArrayView(head).first(qMax<qint64>(size, 0));
    for (qsizetype at = 8; at + 4 <= box.size(); at += 4) {
        if (at == 12)
            continue; // the minor version
        if (bytes::equalAt(box, at, "avif") || bytes::equalAt(box, at, "avis"))
            return QStringLiteral("avif");
    }
    return QStringLiteral("heic");
}

// The codec of the first stream names the file: Opus audio, Theora video,
// else (Vorbis, FLAC, Speex) an OGG audio file.
QString refineOgg(const QByteArray &head)
{
    const QByteArray first = head.left(512);
    if (first.contains("\x80theora"))
        return QStringLiteral("ogv");
    if (first.contains("OpusHead"))
        return QStringLiteral("opus");
    return QStringLiteral("ogg");
}

QString refineMatroska(const QByteArray &head)
{
    // The DocType element: id 42 82, a one-byte size, the text.
    const qsizetype docType = head.left(64).indexOf("\x42\x82");
    return docType >= 0 && head.mid(docType + 3, 4) == "webm" ? QStringLiteral("webm") : QStringLiteral("mkv");
}

// An ASF file with a video stream is a WMV, one with only audio a WMA.
QString refineAsf(const QByteArray &head)
{
    static const QByteArray videoMedia = QByteArray::fromHex("C0EF19BC4D5BCF11A8FD00805F5C442B");
    return head.contains(videoMedia) ? QStringLiteral("wmv") : QStringLiteral("wma");
}

// FLAC, GZIP, TIFF and the camera raws built on TIFF.
bool flacStart(QByteArrayView b)
{
    // STREAMINFO comes first, 34 bytes long; its header's top bit says
    // whether it is the last block.
    return at(b, 0, "fLaC") && b.size() > 8 && (b[4] & 0x7F) == 0 && at(b, 5, QByteArrayView("\0\0\x22", 3))
        && walksInSector<&walkers::flac>(b);
}

bool gzipStart(QByteArrayView b)
{
    return at(b, 0, "\x1F\x8B\x08") && walksInSector<&walkers::gzip>(b);
}

// IFD0 lies past the header; where it is inside the sector, its entries
// must be well-formed.
bool tiffStart(QByteArrayView b)
{
    if (b.size() < 16 || !(at(b, 0, QByteArrayView("II*\0", 4)) || at(b, 0, QByteArrayView("MM\0*", 4))
                           || at(b, 0, "IIRO") || at(b, 0, "IIRS") || at(b, 0, "MMOR") || at(b, 0, QByteArrayView("IIU\0", 4))))
        return false;
    return walksInSector<&walkers::tiff>(b);
}

// The maker of a TIFF-based raw: the header's own mark where it has one,
// else DNGVersion or the maker named in IFD0, when IFD0 lies in `head`.
QString refineTiff(const QByteArray &head)
{
    const QByteArrayView h(head);
    if (at(h, 8, "CR\x02"))
        return QStringLiteral("cr2");
    if (at(h, 0, "IIRO") || at(h, 0, "IIRS") || at(h, 0, "MMOR"))
        return QStringLiteral("orf");
    if (at(h, 0, QByteArrayView("IIU\0", 4)))
        return QStringLiteral("rw2");
    const bool little = at(h, 0, "II");
    const qint64 ifd = (little ? bytes::le32(h, 4) : bytes::be32(h, 4)).value_or(0);
    const auto *p = bytes::data(h);
    const qint64 count = bytes::fits(h.size(), ifd, 2) ? (little ? bytes::le16At(p + ifd) : bytes::be16At(p + ifd)) : 0;
    QByteArray make;
    for (qint64 k = 0; k < count && bytes::fits(h.size(), ifd + 2 + 12 * k, 12); ++k) {
        const uchar *e = p + ifd + 2 + 12 * k;
        const quint16 tag = little ? bytes::le16At(e) : bytes::be16At(e);
        if (tag == 0xC612)
            return QStringLiteral("dng");
        if (tag == 0x010F) {
            const quint32 n = little ? bytes::le32At(e + 4) : bytes::be32At(e + 4);
            const qint64 where = n <= 4 ? ifd + 2 + 12 * k + 8 : qint64(little ? bytes::le32At(e + 8) : bytes::be32At(e + 8));
            if (n <= 64 && bytes::fits(h.size(), where, n))
                make = QByteArray(h.data() + where, n).toUpper();
        }
    }
    static const std::array<std::pair<const char *, const char *>, 7> makers{{{"NIKON", "nef"},
                                                                              {"SONY", "arw"},
                                                                              {"PENTAX", "pef"},
                                                                              {"RICOH IMAGING", "pef"},
                                                                              {"OLYMPUS", "orf"},
                                                                              {"PANASONIC", "rw2"},
                                                                              {"CANON", "cr2"}}};
    for (const auto &[maker, extension] : makers) {
        if (make.startsWith(maker))
            return QLatin1StringView(extension);
    }
    return QStringLiteral("tif");
}

FileTypeRow lookInside(FileTypeRow r)
{
    r.lookInside = true;
    return r;
}

FileTypeRow headerless(FileTypeRow r)
{
    r.headerless = true;
    return r;
}

FileTypeRow offByDefault(FileTypeRow r)
{
    r.offByDefault = true;
    return r;
}

template<std::size_t N>
FileTypeRow withMagic(FileTypeRow r, const char (&magic)[N], qsizetype at = 0)
{
    static_assert(N - 1 >= 3, "too few fixed bytes to look for at every byte");
    r.magic = QByteArrayView(magic, qsizetype(N - 1));
    r.magicAt = at;
    return r;
}

FileTypeRow withRefinement(FileTypeRow r, QString (*refine)(const QByteArray &))
{
    r.refineExtension = refine;
    return r;
}

// The start key's fixed bytes (see StartKey): the `N - 1` bytes of `fixed`
// at `at`, each compared where `mask` (empty: every bit) has bits. Fixed
// bytes at 0 also narrow the key's first bytes.
template<std::size_t N>
FileTypeRow keyed(FileTypeRow r, const char (&fixed)[N], qsizetype at = 0, QByteArrayView mask = {})
{
    static_assert(N - 1 >= 1 && N - 1 <= 8, "a start key holds one to eight bytes");
    StartKey &key = r.startKey;
    key.at = qint32(at);
    key.length = qint32(N - 1);
    uchar value[8] = {};
    uchar bits[8] = {};
    for (std::size_t i = 0; i < N - 1; ++i) {
        bits[i] = mask.isEmpty() ? 0xFF : uchar(mask[qsizetype(i)]);
        value[i] = uchar(fixed[i]) & bits[i];
    }
    std::memcpy(&key.bytes, value, sizeof value);
    std::memcpy(&key.mask, bits, sizeof bits);
    if (at == 0) {
        for (int v = 0; v < 256; ++v) {
            if ((uchar(v) & bits[0]) != value[0])
                key.lead[v >> 6] &= ~(quint64(1) << (v & 63));
        }
    }
    return r;
}

// The bytes a sector passing the row's start test can begin with: single
// bytes and inclusive ranges.
FileTypeRow leading(FileTypeRow r, std::initializer_list<std::pair<uchar, uchar>> ranges)
{
    std::array<quint64, 4> lead{};
    for (const auto &[from, to] : ranges) {
        for (int v = from; v <= to; ++v)
            lead[v >> 6] |= quint64(1) << (v & 63);
    }
    for (std::size_t i = 0; i < lead.size(); ++i)
        r.startKey.lead[i] &= lead[i];
    return r;
}

constexpr std::pair<uchar, uchar> only(uchar c)
{
    return {c, c};
}

// Markup may follow a byte order mark and white space.
constexpr std::initializer_list<std::pair<uchar, uchar>> kMarkupLead{only('<'), only(0xEF), only(' '), only('\t'), only('\n'),
                                                                    only('\r')};

std::span<const FileTypeRow> table()
{
    // MOV comes before MP4: the MP4 test also accepts QuickTime's "qt  "
    // brand, and a QuickTime file should be carved as what it is; HEIF and
    // CR3 come before both for the same reason.
    static const std::array rows{
        keyed(withMagic(row("png", "PNG", start(&FileTypeDetector::isPNG), &walkers::png, 1024), "\x89PNG\r\n\x1A\n"),
              "\x89PNG\r\n\x1A\n"),
        keyed(withMagic(row("gif", "GIF", start(&FileTypeDetector::isGIF), &walkers::gif, 1024), "GIF8"), "GIF8"),
        keyed(row("bmp", "BMP", &bmpStart, &walkers::bmp, 64), "BM"),
        keyed(withMagic(row("jpg", "JPG", start(&FileTypeDetector::isJPG), &walkers::jpeg, 1024), "\xFF\xD8\xFF"), "\xFF\xD8"),
        keyed(withRefinement(row("heic", "HEIC", &heifStart, &walkers::isoMedia, 1024), &refineHeif), "ftyp", 4),
        keyed(row("cr3", "CR3", &cr3Start, &walkers::isoMedia, 4096), "ftypcrx ", 4),
        keyed(withMagic(row("mov", "MOV", start(&FileTypeDetector::isMOV), &walkers::isoMedia, 2048, kVideoCap), "ftypqt  ", 4),
              "ftypqt  ", 4),
        keyed(withMagic(row("mp4", "MP4", start(&FileTypeDetector::isMP4), &walkers::isoMedia, 2048, kVideoCap), "ftyp", 4),
              "ftyp", 4),
        keyed(withMagic(row("mp3", "MP3", start(&FileTypeDetector::isMP3), &walkers::mpegAudio, 1024), "ID3"), "ID3"),
        keyed(row("aac", "AAC", &adtsStart, &walkers::adts, 4096), "\xFF\xF0", 0, "\xFF\xF0"),
        leading(keyed(withMagic(row("wav", "WAV", start(&FileTypeDetector::isWAV), &walkers::wave, 2048), "RIFF"), "WAVEfmt ", 8),
                {only('R')}),
        leading(keyed(row("avi", "AVI", &aviStart, &walkers::avi, 2048, kVideoCap), "AVI LIST", 8), {only('R')}),
        leading(keyed(row("webp", "WEBP", &webpStart, &walkers::webp, 64), "WEBPVP8", 8), {only('R')}),
        keyed(withRefinement(row("ogg", "OGG", &oggStart, &walkers::ogg, 1024, kVideoCap), &refineOgg), "OggS\0\x02"),
        keyed(withRefinement(row("mkv", "MKV", &matroskaStart, &walkers::matroska, 1024, kVideoCap), &refineMatroska),
              "\x1A\x45\xDF\xA3"),
        keyed(withRefinement(row("wmv", "WMV", &asfStart, &walkers::asf, 1024, kVideoCap), &refineAsf),
              "\x30\x26\xB2\x75\x8E\x66\xCF\x11"),
        keyed(row("mpg", "MPG", &mpegPsStart, &walkers::mpegPs, 2048, kVideoCap), "\0\0\1\xBA"),
        leading(keyed(row("ts", "TS", &mpegTsStart, &walkers::mpegTs, 188 * 8, kVideoCap), "\x47", 188), {only(0x47)}),
        keyed(row("mts", "MTS", &mpegTsTimestampedStart, &walkers::mpegTsTimestamped, 192 * 8, kVideoCap), "\x47", 4),
        keyed(withMagic(lookInside(withRefinement(row("zip", "ZIP", start(&FileTypeDetector::isZIP), &walkers::zip, 512),
                                                  &FileTypeDetector::detectZipSubtype)),
                        "PK\x03\x04"),
              "PK\x03\x04"),
        keyed(row("psd", "PSD", &psdStart, &walkers::psd, 1024), "8BPS"),
        keyed(withMagic(row("pdf", "PDF", start(&FileTypeDetector::isPDF), &walkers::pdf, 1024), "%PDF-"), "%PDF-"),
        keyed(row("7z", "7Z", &sevenZipStart, &walkers::sevenZip, 64), "7z\xBC\xAF\x27\x1C"),
        keyed(row("xz", "XZ", &xzStart, &walkers::xz, 64), "\xFD" "7zXZ\0"),
        leading(keyed(row("bz2", "BZ2", &bzip2Start, &walkers::bzip2, 64), "\x31\x41\x59\x26\x53\x59", 4), {only('B')}),
        keyed(lookInside(row("tar", "TAR", &tarStart, &walkers::tar, 1024)), "ustar", 257),
        keyed(row("sqlite", "SQLITE", &sqliteStart, &walkers::sqlite, 512), "SQLite f"),
        keyed(withMagic(row("xls", "XLS", start(&FileTypeDetector::isXLS), &walkers::ole2, 1024), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"),
              "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"),
        keyed(withMagic(lookInside(row("rar", "RAR", start(&FileTypeDetector::isRAR), &walkers::rar, 512)), "Rar!\x1A\x07"),
              "Rar!\x1A\x07"),
        keyed(withMagic(row("flac", "FLAC", &flacStart, &walkers::flac, 128, kVideoCap), "fLaC"), "fLaC"),
        // Three fixed bytes only: tried at sector starts.
        keyed(row("gz", "GZ", &gzipStart, &walkers::gzip, 64), "\x1F\x8B\x08"),
        // Both byte orders start here; off a sector's start only the more
        // common little-endian files are looked for.
        leading(withMagic(withRefinement(row("tif", "TIF", &tiffStart, &walkers::tiff, 256), &refineTiff), "II*\0"),
                {only('I'), only('M')}),
        // Text with a header of its own, before plain text, which would take
        // it. A message without parts, like a mailbox, ends where its text
        // ends, as plain text does; a mailbox holds many messages and
        // nothing vouches for where the last one ends.
        keyed(row("rtf", "RTF", &rtfStart, &walkers::rtf, 32), "{\\rtf"),
        leading(row("html", "HTML", &htmlStart, &walkers::html, 64), kMarkupLead),
        leading(row("svg", "SVG", &svgStart, &walkers::svg, 64), kMarkupLead),
        leading(row("eml", "EML", &emlStart, &walkers::eml, 128), {{'A', 'Z'}, {'a', 'z'}, only('-')}),
        keyed(offByDefault(row("mbox", "MBOX", &mboxStart, &walkers::mbox, 128)), "From "),
        // Text last: a sector of another format that happens to be text
        // (a PDF's header) belongs to that format.
        leading(headerless(row("txt", "TXT", &textStart, &walkers::text, 32, kGatherCap)),
                {{0x20, 0x7E}, only('\t'), only('\n'), only('\r'), only('\f'), {0xC2, 0xF4}}),
        // Reached through the TIFF refinement.
        row("cr2", "CR2", nullptr, &walkers::tiff, 256),
        row("nef", "NEF", nullptr, &walkers::tiff, 256),
        row("arw", "ARW", nullptr, &walkers::tiff, 256),
        row("dng", "DNG", nullptr, &walkers::tiff, 256),
        row("orf", "ORF", nullptr, &walkers::tiff, 256),
        row("rw2", "RW2", nullptr, &walkers::tiff, 256),
        row("pef", "PEF", nullptr, &walkers::tiff, 256),
        zipFamily("docx", "DOCX"),
        zipFamily("xlsx", "XLSX"),
        zipFamily("pptx", "PPTX"),
        zipFamily("epub", "EPUB"),
        zipFamily("apk", "APK"),
        zipFamily("jar", "JAR"),
        zipFamily("odt", "ODT"),
        zipFamily("ods", "ODS"),
        zipFamily("odp", "ODP"),
        // Reached through the refinement of the rows above.
        row("avif", "AVIF", nullptr, &walkers::isoMedia, 1024),
        row("opus", "OPUS", nullptr, &walkers::ogg, 1024, kVideoCap),
        row("ogv", "OGV", nullptr, &walkers::ogg, 1024, kVideoCap),
        row("webm", "WEBM", nullptr, &walkers::matroska, 1024, kVideoCap),
        row("wma", "WMA", nullptr, &walkers::asf, 1024, kVideoCap),
        gatherRow("xml", "XML", 512),
        gatherRow("aep", "AEP", 1024),
        row("doc", "DOC", nullptr, &walkers::ole2, 1024),
    };
    return rows;
}

} // namespace

WalkResult FileTypeRow::walk(QByteArrayView bytes, bool sourceEndsHere) const
{
    if (!makeWalker)
        return {};
    const std::unique_ptr<StructureWalker> walker = makeWalker();
    return walkBuffer(*walker, bytes, sourceEndsHere);
}

std::span<const FileTypeRow> FileTypeTable::rows()
{
    return table();
}

const FileTypeRow *FileTypeTable::byExtension(QStringView extension)
{
    for (const FileTypeRow &r : table()) {
        if (r.extension == extension)
            return &r;
    }
    return nullptr;
}

namespace {

// For each first byte, the keyed rows that may start with it; the same for
// the byte at kProbe, where the ISO media rows have their fixed bytes, so that
// rows whose first byte may be anything are passed over by a lookup too; and
// the rows' fixed bytes side by side, away from the rest of the rows.
constexpr qint32 kProbe = 4;

struct Keys {
    std::array<quint64, 256> byLead{};
    std::array<quint64, 256> byProbe{};
    std::array<StartKey, FileTypeTable::kKeyedRows> keys{};
};

const Keys &startKeys()
{
    static const Keys keys = [] {
        Keys k;
        const std::span<const FileTypeRow> all = table();
        for (std::size_t i = 0; i < all.size() && i < FileTypeTable::kKeyedRows && all[i].startTest; ++i) {
            const StartKey &key = all[i].startKey;
            k.keys[i] = key;
            uchar probeMask = 0;
            uchar probeValue = 0;
            if (key.at <= kProbe && kProbe < key.at + key.length) {
                uchar masks[8];
                uchar values[8];
                std::memcpy(masks, &key.mask, sizeof masks);
                std::memcpy(values, &key.bytes, sizeof values);
                probeMask = masks[kProbe - key.at];
                probeValue = values[kProbe - key.at];
            }
            for (int v = 0; v < 256; ++v) {
                if (key.leads(uchar(v)))
                    k.byLead[std::size_t(v)] |= quint64(1) << i;
                if ((uchar(v) & probeMask) == probeValue)
                    k.byProbe[std::size_t(v)] |= quint64(1) << i;
            }
        }
        return k;
    }();
    return keys;
}

} // namespace

quint64 FileTypeTable::startCandidates(QByteArrayView firstBytes)
{
    if (firstBytes.isEmpty())
        return 0;
    const Keys &k = startKeys();
    quint64 maybe = k.byLead[uchar(firstBytes[0])];
    // Shorter bytes leave it to the keys: a key that covers the probe fails.
    if (firstBytes.size() > kProbe)
        maybe &= k.byProbe[uchar(firstBytes[kProbe])];
    for (quint64 left = maybe; left != 0; left &= left - 1) {
        const int i = std::countr_zero(left);
        if (!k.keys[std::size_t(i)].holds(firstBytes))
            maybe &= ~(quint64(1) << i);
    }
    return maybe;
}

const FileTypeRow *FileTypeTable::detectStart(QByteArrayView firstBytes)
{
    const std::span<const FileTypeRow> rows = table();
    for (quint64 maybe = startCandidates(firstBytes); maybe != 0; maybe &= maybe - 1) {
        const FileTypeRow &r = rows[std::size_t(std::countr_zero(maybe))];
        if (r.startTest(firstBytes))
            return &r;
    }
    for (std::size_t i = kKeyedRows; i < rows.size() && rows[i].startTest; ++i) {
        if (rows[i].startTest(firstBytes))
            return &rows[i];
    }
    return nullptr;
}
