#include "deepscan/FileTypeTable.h"

#include "deepscan/FileTypeDetector.h"

#include <array>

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

const std::array<FileTypeRow, 28> &table()
{
    // MOV comes before MP4: the MP4 test also accepts QuickTime's "qt  "
    // brand, and a QuickTime file should be carved as what it is.
    static const std::array<FileTypeRow, 28> rows{
        withMagic(row("png", "PNG", start(&FileTypeDetector::isPNG), &walkers::png, 1024), "\x89PNG\r\n\x1A\n"),
        withMagic(row("gif", "GIF", start(&FileTypeDetector::isGIF), &walkers::gif, 1024), "GIF8"),
        row("bmp", "BMP", &bmpStart, &walkers::bmp, 64),
        withMagic(row("jpg", "JPG", start(&FileTypeDetector::isJPG), &walkers::jpeg, 1024), "\xFF\xD8\xFF"),
        withMagic(row("mov", "MOV", start(&FileTypeDetector::isMOV), &walkers::isoMedia, 2048, kVideoCap), "ftypqt  ", 4),
        withMagic(row("mp4", "MP4", start(&FileTypeDetector::isMP4), &walkers::isoMedia, 2048, kVideoCap), "ftyp", 4),
        withMagic(row("mp3", "MP3", start(&FileTypeDetector::isMP3), &walkers::mpegAudio, 1024), "ID3"),
        row("aac", "AAC", &adtsStart, &walkers::adts, 4096),
        withMagic(row("wav", "WAV", start(&FileTypeDetector::isWAV), &walkers::wave, 2048), "RIFF"),
        withMagic(lookInside(withRefinement(row("zip", "ZIP", start(&FileTypeDetector::isZIP), &walkers::zip, 512),
                                            &FileTypeDetector::detectZipSubtype)),
                  "PK\x03\x04"),
        withMagic(row("pdf", "PDF", start(&FileTypeDetector::isPDF), &walkers::pdf, 1024), "%PDF-"),
        withMagic(row("xls", "XLS", start(&FileTypeDetector::isXLS), &walkers::ole2, 1024), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"),
        withMagic(lookInside(row("rar", "RAR", start(&FileTypeDetector::isRAR), &walkers::rar, 512)), "Rar!\x1A\x07"),
        // Text last: a sector of another format that happens to be text
        // (a PDF's header) belongs to that format.
        headerless(row("txt", "TXT", &textStart, &walkers::text, 32, kGatherCap)),
        zipFamily("docx", "DOCX"),
        zipFamily("xlsx", "XLSX"),
        zipFamily("pptx", "PPTX"),
        zipFamily("epub", "EPUB"),
        zipFamily("apk", "APK"),
        zipFamily("jar", "JAR"),
        zipFamily("odt", "ODT"),
        zipFamily("ods", "ODS"),
        zipFamily("odp", "ODP"),
        gatherRow("psd", "PSD", 1024),
        gatherRow("xml", "XML", 512),
        gatherRow("aep", "AEP", 1024),
        row("doc", "DOC", nullptr, &walkers::ole2, 1024),
        gatherRow("gz", "GZ", 512),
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

const FileTypeRow *FileTypeTable::detectStart(QByteArrayView firstBytes)
{
    for (const FileTypeRow &r : table()) {
        if (!r.startTest)
            break;
        if (r.startTest(firstBytes))
            return &r;
    }
    return nullptr;
}
