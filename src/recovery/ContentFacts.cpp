/*
 * Pulls a creation time, title, artist and camera model out of the metadata carried in a file's
 * own bytes, then builds a file name from them. read picks one reader by extension. Each reader
 * walks its format's structures (TIFF IFDs inside JPEG, PNG chunks, PDF Info dictionaries and XMP,
 * ZIP entries holding XML, movie headers, ID3 frames, Vorbis comments) and writes into one Facts.
 * Offsets are checked against the buffer through Bytes or explicit size tests, and loops are
 * capped at kMaxEntries steps, so damaged data ends a reader early. Text passes through clean,
 * which caps it at kMaxField characters, and suggestedName chooses date, artist or title by the
 * same extension.
 */
#include "recovery/ContentFacts.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

#include <zlib.h>

#include <functional>

namespace ContentFacts {

namespace {

// Bounds: a text field longer than this is no title; an inflated metadata
// part larger than this is not read further.
constexpr int kMaxField = 512;
// Also caps how many compressed bytes of a ZIP entry are taken, not only what inflateRaw produces.
constexpr int kMaxInflated = 256 * 1024;
// Caps every walk over segments, chunks, frames, blocks, ZIP headers and Vorbis comments, so a run
// of bogus records cannot loop for ever.
constexpr int kMaxEntries = 1024;

// A bounded view over one of the buffers: every read checks its range.
class Bytes {
public:
    // The view keeps only a reference, so the QByteArray passed in must outlive it; Tiff in turn
    // holds a reference to the Bytes.
    explicit Bytes(const QByteArray &data) : m_data(data) {}
    qsizetype size() const { return m_data.size(); }
    // Compares length with size() - at rather than at + length with size(), so huge values cannot
    // overflow: for size 12, has(10, 5) is 5 <= 2, false, and has(12, 0) is true, which zipEntry
    // uses to test that a position lies within the buffer.
    bool has(qsizetype at, qsizetype length) const { return at >= 0 && length >= 0 && at <= size() && length <= size() - at; }
    // A byte out of range reads as 0, so the wider readers built on it give zeros for missing
    // bytes instead of failing; callers that must tell a real zero from a missing byte check has
    // first.
    quint8 u8(qsizetype at) const { return has(at, 1) ? quint8(m_data[at]) : 0; }
    // Big-endian: bytes 0x12 0x34 give 0x1234, while le16 of the same bytes gives 0x3412.
    quint16 be16(qsizetype at) const { return quint16(u8(at) << 8 | u8(at + 1)); }
    quint16 le16(qsizetype at) const { return quint16(u8(at) | u8(at + 1) << 8); }
    quint32 be32(qsizetype at) const { return quint32(be16(at)) << 16 | be16(at + 2); }
    quint32 le32(qsizetype at) const { return le16(at) | quint32(le16(at + 2)) << 16; }
    quint64 be64(qsizetype at) const { return quint64(be32(at)) << 32 | be32(at + 4); }
    QByteArray mid(qsizetype at, qsizetype length) const { return has(at, length) ? m_data.mid(at, length) : QByteArray(); }
    const QByteArray &data() const { return m_data; }

private:
    const QByteArray &m_data;
};

// Turns NULs into spaces before simplified so embedded terminators do not glue words together,
// collapses whitespace runs to one space, trims the ends, and cuts to kMaxField characters.
QString clean(QString text)
{
    text.replace(QChar(0), QChar(' '));
    text = text.simplified();
    if (text.size() > kMaxField)
        text.truncate(kMaxField);
    return text;
}

QString latin1(const QByteArray &raw)
{
    QByteArray cut = raw;
    // Fixed-width fields are NUL-padded or NUL-terminated, so the text ends at the first NUL
    // before decoding.
    const qsizetype nul = cut.indexOf('\0');
    if (nul >= 0)
        cut.truncate(nul);
    return clean(QString::fromLatin1(cut));
}

// "YYYY:MM:DD HH:MM:SS" (EXIF) as the camera's local time.
QDateTime exifTime(const QString &text)
{
    // Only the first 19 characters take part, so anything after the seconds is ignored; the result
    // carries no zone, and a year below 1900 counts as no time.
    QDateTime t = QDateTime::fromString(text.left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    return t.isValid() && t.date().year() >= 1900 ? t : QDateTime();
}

// ISO 8601 as Office and OpenDocument write it, with or without a zone.
QDateTime isoTime(const QString &text)
{
    const QString t = text.trimmed();
    // Tries ISO with milliseconds, then plain ISO, then the first 19 characters in a fixed form,
    // which drops any fraction or zone the first two could not parse.
    QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(t, Qt::ISODate);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return parsed.isValid() && parsed.date().year() >= 1900 ? parsed : QDateTime();
}

// --- TIFF structures (EXIF inside JPEG, TIFF-based camera raws) ------------

struct Tiff {
    const Bytes &b;
    qsizetype base;
    bool little;
    // Every offset in TIFF data counts from the byte-order mark at base, so each read adds base;
    // little follows an "II" mark, otherwise "MM" big-endian.
    quint16 u16(qsizetype at) const { return little ? b.le16(base + at) : b.be16(base + at); }
    quint32 u32(qsizetype at) const { return little ? b.le32(base + at) : b.be32(base + at); }

    // The ASCII value of `tag` in the IFD at `ifd`; the offset of a LONG value
    // for pointer tags in *pointer.
    QString ascii(quint32 ifd, quint16 tag, quint32 *pointer = nullptr) const
    {
        // An IFD starts with a 16-bit entry count followed by 12-byte entries: tag, type, value
        // count, then the value itself when it fits in four bytes, otherwise its offset.
        if (!b.has(base + ifd, 2))
            return {};
        // At most 512 entries are scanned, whatever the count says.
        const int count = qMin<int>(u16(ifd), 512);
        for (int i = 0; i < count; ++i) {
            const qsizetype e = ifd + 2 + i * 12;
            if (!b.has(base + e, 12))
                return {};
            if (u16(e) != tag)
                continue;
            const quint16 type = u16(e + 2);
            const quint32 n = u32(e + 4);
            // With a pointer asked for, the entry is read as an offset: LONG (4) or IFD (13) types
            // give the value, any other type gives 0, and no text is returned.
            if (pointer) {
                *pointer = (type == 4 || type == 13) ? u32(e + 8) : 0;
                return {};
            }
            // Only type 2 (ASCII) of 1 to kMaxField bytes is read; an entry with the tag but
            // another type ends the search rather than looking further.
            if (type != 2 || n == 0 || n > quint32(kMaxField))
                return {};
            // Up to four bytes sit inline at entry offset 8; longer strings lie at the offset
            // stored there, relative to base, so a 20-byte string with stored offset 0x9A is read
            // from base + 0x9A.
            const qsizetype at = n <= 4 ? base + e + 8 : base + qsizetype(u32(e + 8));
            return latin1(b.mid(at, n));
        }
        return {};
    }
};

void readTiff(const Bytes &b, qsizetype base, Facts *facts)
{
    if (!b.has(base, 8))
        return;
    const bool little = b.u8(base) == 'I' && b.u8(base + 1) == 'I';
    const bool big = b.u8(base) == 'M' && b.u8(base + 1) == 'M';
    if (!little && !big)
        return;
    const Tiff t{b, base, little};
    // The first IFD's offset is at byte 4 of the TIFF header; the camera model comes from this
    // IFD, and its 0x8769 entry gives the offset of a second IFD searched for the time.
    const quint32 ifd0 = t.u32(4);
    facts->cameraModel = t.ascii(ifd0, 0x0110);
    quint32 exifIfd = 0;
    t.ascii(ifd0, 0x8769, &exifIfd);
    QDateTime time;
    // Time order: tag 0x9003 of the second IFD, then its 0x9004, and only if both fail tag 0x0132
    // of the first IFD; the first value exifTime accepts wins.
    if (exifIfd != 0) {
        time = exifTime(t.ascii(exifIfd, 0x9003));
        if (!time.isValid())
            time = exifTime(t.ascii(exifIfd, 0x9004));
    }
    if (!time.isValid())
        time = exifTime(t.ascii(ifd0, 0x0132));
    if (time.isValid()) {
        facts->time = time;
        facts->timeSource = QStringLiteral("EXIF");
    }
}

void readJpeg(const Bytes &b, Facts *facts)
{
    // A JPEG starts with FF D8; each segment after it is FF, a marker byte and a big-endian length
    // that counts itself but not the marker.
    if (b.be16(0) != 0xFFD8)
        return;
    qsizetype at = 2;
    for (int i = 0; i < kMaxEntries && b.has(at, 4); ++i) {
        if (b.u8(at) != 0xFF)
            return;
        const quint8 marker = b.u8(at + 1);
        // Markers DA and D9 end the walk: no length-prefixed segments are sought past them.
        if (marker == 0xDA || marker == 0xD9)
            return;
        const quint16 length = b.be16(at + 2);
        // A length below 2 could not hold itself and would keep at from moving forward, so it ends
        // the walk.
        if (length < 2)
            return;
        // An E1 segment starting with "Exif" and two NULs holds a TIFF structure 10 bytes in: 2
        // marker bytes, 2 length bytes, 6 identifier bytes. Only the first such segment is read.
        if (marker == 0xE1 && b.mid(at + 4, 6) == QByteArray("Exif\0\0", 6)) {
            readTiff(b, at + 10, facts);
            return;
        }
        // A segment at 2 with length 16 moves at to 20, the next marker.
        at += 2 + length;
    }
}

void readPng(const Bytes &b, Facts *facts)
{
    // After the 8-byte signature come chunks of 4-byte length, 4-byte type, data and 4-byte CRC,
    // so the next chunk lies 12 + length bytes on.
    if (b.mid(0, 8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return;
    qsizetype at = 8;
    for (int i = 0; i < kMaxEntries && b.has(at, 12); ++i) {
        const quint32 length = b.be32(at);
        const QByteArray type = b.mid(at + 4, 4);
        // tIME holds seven bytes: a 16-bit year, then month, day, hour, minute and second, taken
        // as UTC. Finding it ends the scan even when its values are invalid.
        if (type == "tIME" && length == 7 && b.has(at + 8, 7)) {
            const QDate date(b.be16(at + 8), b.u8(at + 10), b.u8(at + 11));
            const QTime time(b.u8(at + 12), b.u8(at + 13), b.u8(at + 14));
            if (date.isValid() && time.isValid()) {
                facts->time = QDateTime(date, time, Qt::UTC);
                facts->timeSource = QStringLiteral("PNG");
            }
            return;
        }
        // The walk stops at image data or the end chunk; the length test keeps a damaged length
        // from sending at far past the buffer.
        if (type == "IDAT" || type == "IEND" || length > quint32(b.size()))
            return;
        at += 12 + qsizetype(length);
    }
}

// --- PDF --------------------------------------------------------------------

QString pdfText(const QByteArray &raw)
{
    // A byte-order mark picks the decoding: FE FF for UTF-16BE, EF BB BF for UTF-8; anything else
    // is read as Latin-1.
    if (raw.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringDecoder::Utf16BE);
        return clean(utf16(raw.mid(2)));
    }
    if (raw.startsWith("\xEF\xBB\xBF"))
        return clean(QString::fromUtf8(raw.mid(3)));
    return clean(QString::fromLatin1(raw));
}

// The PDF string that starts at `at` (a literal "(...)" or a hex "<...>").
QByteArray pdfString(const QByteArray &data, qsizetype at)
{
    // Whitespace between the key and its value is skipped first.
    while (at < data.size() && (data[at] == ' ' || data[at] == '\r' || data[at] == '\n' || data[at] == '\t'))
        ++at;
    if (at >= data.size())
        return {};
    QByteArray out;
    if (data[at] == '<') {
        const qsizetype end = data.indexOf('>', at + 1);
        if (end < 0 || end - at > 4 * kMaxField)
            return {};
        return QByteArray::fromHex(data.mid(at + 1, end - at - 1));
    }
    if (data[at] != '(')
        return {};
    // Literal strings may nest balanced parentheses, so depth counts them and only the ) that
    // brings it back to 0 closes the string: "(a(b)c)" gives "a(b)c".
    int depth = 1;
    // Output is capped at 2 * kMaxField bytes; a string cut by the cap, or one missing its closing
    // ), gives empty.
    for (qsizetype i = at + 1; i < data.size() && out.size() < 2 * kMaxField; ++i) {
        const char c = data[i];
        if (c == '\\' && i + 1 < data.size()) {
            const char e = data[++i];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            // A backslash before a line break joins the lines, dropping both.
            case '\r':
            case '\n': break;
            default:
                // Up to three octal digits form one byte: "\101" gives 65, 'A'.
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int k = 0; k < 2 && i + 1 < data.size() && data[i + 1] >= '0' && data[i + 1] <= '7'; ++k)
                        value = value * 8 + (data[++i] - '0');
                    out += char(value);
                } else {
                    // Any other escaped character stands for itself, so "\(" adds ( without
                    // touching depth.
                    out += e;
                }
            }
            continue;
        }
        if (c == '(')
            ++depth;
        if (c == ')' && --depth == 0)
            return out;
        out += c;
    }
    return {};
}

QDateTime pdfTime(const QString &text)
{
    // PDF dates are "D:", a year, then optional month, day, hour, minute and second in two digits
    // each, then optionally Z or a signed hour and minute offset with apostrophes.
    static const QRegularExpression form(
        QStringLiteral("^D:(\\d{4})(\\d{2})?(\\d{2})?(\\d{2})?(\\d{2})?(\\d{2})?(?:([Zz+-])(\\d{2})?'?(\\d{2})?'?)?"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    // Missing parts default to month and day 1 and to zero for the time, so a bare year means the
    // start of that year.
    auto part = [&m](int i, int fallback) { return m.captured(i).isEmpty() ? fallback : m.captured(i).toInt(); };
    const QDate date(part(1, 1), part(2, 1), part(3, 1));
    const QTime time(part(4, 0), part(5, 0), part(6, 0));
    if (!date.isValid() || !time.isValid())
        return {};
    const QString zone = m.captured(7);
    if (zone.isEmpty())
        return QDateTime(date, time);
    // Offset in seconds: "+05'30" gives (5 * 60 + 30) * 60 = 19800, "-05'30" gives -19800, and Z
    // gives 0 whatever digits follow.
    int offset = (part(8, 0) * 60 + part(9, 0)) * 60;
    if (zone == QLatin1String("-"))
        offset = -offset;
    return QDateTime(date, time, QTimeZone(zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0 ? 0 : offset));
}

// The dictionary of the document information object the trailer names, or
// empty when it cannot be found in these bytes.
QByteArray pdfInfo(const QByteArray &data)
{
    // Every "/Info n g R" reference is matched and the last kept, since trailers appended by later
    // updates follow older ones.
    static const QRegularExpression info(QStringLiteral("/Info\\s+(\\d+)\\s+(\\d+)\\s+R"));
    QRegularExpressionMatchIterator it = info.globalMatch(QString::fromLatin1(data));
    QRegularExpressionMatch last;
    while (it.hasNext())
        last = it.next();
    if (!last.hasMatch())
        return {};
    // The reference "12 0 R" becomes "12 0 obj", searched from the end so the newest copy of the
    // object is found.
    const QByteArray header = last.captured(1).toLatin1() + ' ' + last.captured(2).toLatin1() + " obj";
    qsizetype at = data.lastIndexOf(header);
    // The object number must stand alone ("12 0 obj", not "112 0 obj").
    while (at > 0 && data[at - 1] >= '0' && data[at - 1] <= '9')
        at = data.lastIndexOf(header, at - 1);
    if (at < 0)
        return {};
    // Without "endobj" the slice runs to the buffer's end.
    const qsizetype end = data.indexOf("endobj", at);
    return data.mid(at, (end < 0 ? data.size() : end) - at);
}

QString xmlText(const QByteArray &xml, const QByteArray &element);

void readPdf(const QByteArray &head, const QByteArray &tail, Facts *facts)
{
    // The tail is tried before the head because in-place updates append their Info near the end. A
    // value already found is never replaced, and once both are found the search ends.
    for (const QByteArray *data : {&tail, &head}) {
        const QByteArray dict = pdfInfo(*data);
        if (dict.isEmpty())
            continue;
        // The offsets +6 and +13 are the lengths of "/Title" and "/CreationDate", so pdfString
        // starts right after the key.
        const qsizetype title = dict.indexOf("/Title");
        if (title >= 0 && facts->title.isEmpty())
            facts->title = pdfText(pdfString(dict, title + 6));
        const qsizetype created = dict.indexOf("/CreationDate");
        if (created >= 0 && !facts->time.isValid()) {
            facts->time = pdfTime(QString::fromLatin1(pdfString(dict, created + 13)));
            if (facts->time.isValid())
                facts->timeSource = QStringLiteral("PDF");
        }
        if (!facts->title.isEmpty() && facts->time.isValid())
            return;
    }
    // XMP packets say the same in XML (and are all that some writers fill).
    for (const QByteArray *data : {&head, &tail}) {
        const qsizetype start = data->indexOf("<x:xmpmeta");
        if (start < 0)
            continue;
        const qsizetype end = data->indexOf("</x:xmpmeta>", start);
        const QByteArray xmp = data->mid(start, (end < 0 ? data->size() : end) - start);
        if (facts->title.isEmpty()) {
            // The title is the first rdf:li at or after <dc:title, where the title's text sits
            // inside its list.
            const QByteArray titleBlock = xmp.mid(qMax<qsizetype>(0, xmp.indexOf("<dc:title")));
            if (xmp.contains("<dc:title"))
                facts->title = xmlText(titleBlock, "rdf:li");
        }
        if (!facts->time.isValid()) {
            // The create date may be an element or an attribute; the element is tried first.
            facts->time = isoTime(xmlText(xmp, "xmp:CreateDate"));
            if (!facts->time.isValid()) {
                static const QRegularExpression attr(QStringLiteral("xmp:CreateDate=\"([^\"]+)\""));
                const QRegularExpressionMatch m = attr.match(QString::fromUtf8(xmp));
                if (m.hasMatch())
                    facts->time = isoTime(m.captured(1));
            }
            if (facts->time.isValid())
                facts->timeSource = QStringLiteral("XMP");
        }
    }
}

// --- XML inside ZIP (Office core properties, OpenDocument meta) -------------

QString xmlDecode(QString text)
{
    // Numeric references go first: "&#65;" and "&#x41;" both give A, while a code of zero or
    // beyond U+10FFFF is dropped.
    static const QRegularExpression numeric(QStringLiteral("&#(x?)([0-9A-Fa-f]+);"));
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = numeric.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        bool ok = false;
        const uint code = m.captured(2).toUInt(&ok, m.captured(1).isEmpty() ? 10 : 16);
        if (ok && code > 0 && code < 0x110000)
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // &amp; is replaced last so "&amp;lt;" becomes the text "&lt;" rather than "<".
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

// The text of the first `element` (with any attributes) in `xml`.
QString xmlText(const QByteArray &xml, const QByteArray &element)
{
    qsizetype at = 0;
    // The character after the name must be > or whitespace, so a search for dc:title does not stop
    // at a longer name with the same start.
    while ((at = xml.indexOf('<' + element, at)) >= 0) {
        const qsizetype after = at + 1 + element.size();
        if (after < xml.size() && (xml[after] == '>' || xml[after] == ' ' || xml[after] == '\t' || xml[after] == '\n' || xml[after] == '\r')) {
            const qsizetype open = xml.indexOf('>', after);
            // A self-closing element has no text and gives empty, as does a start tag never
            // closed.
            if (open < 0 || xml[open - 1] == '/')
                return {};
            const qsizetype close = xml.indexOf("</" + element, open);
            if (close < 0)
                return {};
            // At most 4 * kMaxField bytes between the tags are decoded; any nested markup stays in
            // as text.
            return clean(xmlDecode(QString::fromUtf8(xml.mid(open + 1, qMin<qsizetype>(close - open - 1, 4 * kMaxField)))));
        }
        at = after;
    }
    return {};
}

QByteArray inflateRaw(const QByteArray &compressed)
{
    z_stream z{};
    // A negative window size makes zlib read raw deflate data without a zlib header, the form ZIP
    // entries store.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return {};
    QByteArray out(kMaxInflated, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    z.avail_in = uInt(compressed.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_FINISH);
    const qsizetype produced = qsizetype(z.total_out);
    inflateEnd(&z);
    // Z_BUF_ERROR and Z_OK are accepted alongside Z_STREAM_END, so output cut short by the
    // kMaxInflated cap or by truncated input is returned as far as it got.
    if (result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK)
        return {};
    // total_out is how much was written, so the buffer shrinks to the bytes produced.
    out.truncate(produced);
    return out;
}

// The bytes of the ZIP entry `name` whose local header lies in `data`.
QByteArray zipEntry(const QByteArray &data, const QByteArray &name)
{
    const Bytes b(data);
    qsizetype at = 0;
    for (int i = 0; i < kMaxEntries; ++i) {
        // Each "PK\3\4" starts a local file header; when the name differs, the search resumes four
        // bytes on.
        at = data.indexOf("PK\x03\x04", at);
        if (at < 0 || !b.has(at, 30))
            return {};
        // Local header fields are little-endian: method at 8, compressed size at 18, name length
        // at 26, extra length at 28; data follows the 30-byte header, the name and the extra
        // field.
        const quint16 method = b.le16(at + 8);
        const quint32 compressed = b.le32(at + 18);
        const quint16 nameLength = b.le16(at + 26);
        const quint16 extraLength = b.le16(at + 28);
        const qsizetype body = at + 30 + nameLength + extraLength;
        if (b.mid(at + 30, nameLength) == name && b.has(body, 0)) {
            // A size left for the data descriptor is read up to the buffer's end.
            const qsizetype length = compressed != 0 ? qMin<qsizetype>(compressed, data.size() - body) : data.size() - body;
            const QByteArray raw = data.mid(body, qMin<qsizetype>(length, kMaxInflated));
            // Method 0 stores bytes as they are and 8 is deflate; any other method gives empty.
            if (method == 0)
                return raw;
            if (method == 8)
                return inflateRaw(raw);
            return {};
        }
        at += 4;
    }
    return {};
}

void readOffice(const QByteArray &head, const QByteArray &tail, Facts *facts)
{
    // core.xml belongs to Office Open XML, meta.xml to OpenDocument. The first one found, head
    // before tail, sets title and time, even to empty, and ends the search.
    for (const QByteArray *data : {&head, &tail}) {
        const QByteArray core = zipEntry(*data, "docProps/core.xml");
        if (!core.isEmpty()) {
            facts->title = xmlText(core, "dc:title");
            facts->time = isoTime(xmlText(core, "dcterms:created"));
            if (facts->time.isValid())
                facts->timeSource = QStringLiteral("Office");
            return;
        }
        const QByteArray meta = zipEntry(*data, "meta.xml");
        if (!meta.isEmpty()) {
            facts->title = xmlText(meta, "dc:title");
            facts->time = isoTime(xmlText(meta, "meta:creation-date"));
            if (facts->time.isValid())
                facts->timeSource = QStringLiteral("OpenDocument");
            return;
        }
    }
}

// --- MP4/MOV ------------------------------------------------------------------

void readMovie(const QByteArray &head, const QByteArray &tail, Facts *facts)
{
    static const QDateTime epoch1904(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
    for (const QByteArray *data : {&head, &tail}) {
        const Bytes b(*data);
        qsizetype at = 0;
        // The box's 32-bit size sits four bytes before its "mvhd" type, so a match needs at >= 4.
        while ((at = data->indexOf("mvhd", at)) >= 4) {
            const quint32 size = b.be32(at - 4);
            const quint8 version = b.u8(at + 4);
            // Version 1 stores a 64-bit creation time, version 0 a 32-bit one; both start at at +
            // 8, after the version byte and three flag bytes.
            if (size >= 100 && version <= 1 && b.has(at + 8, 16)) {
                const quint64 seconds = version == 1 ? b.be64(at + 8) : b.be32(at + 8);
                // Zero means unset, and the cap of 200 * 366 * 86400 = 6,324,480,000 seconds
                // rejects anything over about two centuries past epoch1904. The first header
                // passing the size and version test ends the search either way.
                if (seconds != 0 && seconds < quint64(200) * 366 * 86400) {
                    facts->time = epoch1904.addSecs(qint64(seconds));
                    facts->timeSource = QStringLiteral("MP4");
                }
                return;
            }
            at += 4;
        }
    }
}

// --- audio tags ---------------------------------------------------------------

QString id3Text(const QByteArray &frame)
{
    if (frame.isEmpty())
        return {};
    // The first byte names the encoding: 1 is UTF-16 with a byte-order mark (little-endian unless
    // the mark is FE FF), 2 is UTF-16BE, 3 is UTF-8, and 0 or anything else is Latin-1.
    const QByteArray text = frame.mid(1);
    switch (quint8(frame[0])) {
    case 1: {
        QStringDecoder utf16(text.startsWith("\xFE\xFF") ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
        return clean(utf16(text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF") ? text.mid(2) : text));
    }
    case 2: {
        QStringDecoder utf16(QStringDecoder::Utf16BE);
        return clean(utf16(text));
    }
    case 3:
        return clean(QString::fromUtf8(text));
    default:
        return latin1(text);
    }
}

void readId3(const QByteArray &head, const QByteArray &tail, Facts *facts)
{
    const Bytes b(head);
    if (head.startsWith("ID3") && b.has(0, 10)) {
        const quint8 version = b.u8(3);
        // The tag size is syncsafe, seven bits per byte: bytes 00 00 02 01 give 2 << 7 | 1 = 257
        // bytes after the 10-byte header.
        const quint32 tagSize = quint32(b.u8(6) & 0x7F) << 21 | quint32(b.u8(7) & 0x7F) << 14 | quint32(b.u8(8) & 0x7F) << 7 | (b.u8(9) & 0x7F);
        const qsizetype end = qMin<qsizetype>(10 + qsizetype(tagSize), head.size());
        qsizetype at = 10;
        // Flag 0x40 of byte 5 marks an extended header, skipped by its stated size before the
        // first frame.
        if ((b.u8(5) & 0x40) && version >= 3)
            at += version == 4 ? qsizetype(b.be32(10) & 0x7F7F7F7F) : qsizetype(b.be32(10)) + 4;
        // Version 2 frames have 3-byte IDs and sizes with a 6-byte header; versions 3 and 4 have
        // 4-byte IDs and a 10-byte header, with syncsafe sizes only in version 4.
        const bool short22 = version == 2;
        const int headerBytes = short22 ? 6 : 10;
        for (int i = 0; i < kMaxEntries && at + headerBytes <= end; ++i) {
            const QByteArray id = b.mid(at, short22 ? 3 : 4);
            // A zero byte where an ID should be is padding, so the frames are over.
            if (id.isEmpty() || id[0] == '\0')
                break;
            quint32 size;
            if (short22)
                size = quint32(b.u8(at + 3)) << 16 | quint32(b.u8(at + 4)) << 8 | b.u8(at + 5);
            else if (version == 4)
                size = quint32(b.u8(at + 4) & 0x7F) << 21 | quint32(b.u8(at + 5) & 0x7F) << 14 | quint32(b.u8(at + 6) & 0x7F) << 7 | (b.u8(at + 7) & 0x7F);
            else
                size = b.be32(at + 4);
            const qsizetype body = at + headerBytes;
            // A zero size, or one reaching past the tag, ends the walk because the next header
            // position could not be trusted.
            if (size == 0 || qsizetype(size) > end - body)
                break;
            // Frames over 4 * kMaxField bytes are skipped unread; a later title or artist frame
            // replaces an earlier one.
            if (size <= quint32(4 * kMaxField)) {
                if (id == "TIT2" || id == "TT2")
                    facts->title = id3Text(b.mid(body, size));
                else if (id == "TPE1" || id == "TP1")
                    facts->artist = id3Text(b.mid(body, size));
            }
            at = body + size;
        }
    }
    // ID3v1 at the very end of the file.
    const QByteArray &last = tail.isEmpty() ? head : tail;
    // ID3v1 fills only what ID3v2 left empty: a 128-byte block starting "TAG", with a NUL-padded
    // 30-byte title at 3 and artist at 33.
    if (last.size() >= 128 && last.mid(last.size() - 128, 3) == "TAG") {
        const qsizetype v1 = last.size() - 128;
        if (facts->title.isEmpty())
            facts->title = latin1(last.mid(v1 + 3, 30));
        if (facts->artist.isEmpty())
            facts->artist = latin1(last.mid(v1 + 33, 30));
    }
}

// A Vorbis comment list (FLAC, Ogg Vorbis, Opus) starting at `at`.
void readVorbisComments(const Bytes &b, qsizetype at, Facts *facts)
{
    // The list opens with a little-endian vendor length and vendor string, then a comment count;
    // each comment is a length followed by "KEY=value" in UTF-8.
    const quint32 vendor = b.le32(at);
    at += 4 + qsizetype(vendor);
    if (!b.has(at, 4))
        return;
    // The count is capped at kMaxEntries, and a comment running past the buffer ends the list.
    const quint32 count = qMin<quint32>(b.le32(at), kMaxEntries);
    at += 4;
    for (quint32 i = 0; i < count && b.has(at, 4); ++i) {
        const quint32 length = b.le32(at);
        if (!b.has(at + 4, length))
            return;
        const QString comment = QString::fromUtf8(b.mid(at + 4, length));
        const qsizetype eq = comment.indexOf(QLatin1Char('='));
        if (eq > 0) {
            // Keys match case-insensitively and the first TITLE or ARTIST wins; a comment without
            // = or starting with it is ignored.
            const QString key = comment.left(eq).toUpper();
            if (key == QLatin1String("TITLE") && facts->title.isEmpty())
                facts->title = clean(comment.mid(eq + 1));
            else if (key == QLatin1String("ARTIST") && facts->artist.isEmpty())
                facts->artist = clean(comment.mid(eq + 1));
        }
        at += 4 + qsizetype(length);
    }
}

void readFlacOrOgg(const QByteArray &head, Facts *facts)
{
    const Bytes b(head);
    if (head.startsWith("fLaC")) {
        qsizetype at = 4;
        for (int i = 0; i < kMaxEntries && b.has(at, 4); ++i) {
            // A FLAC block header is one byte (high bit marks the last block, low seven bits the
            // type) plus a 24-bit length; type 4 holds Vorbis comments.
            const quint8 type = b.u8(at) & 0x7F;
            const quint32 length = quint32(b.u8(at + 1)) << 16 | quint32(b.u8(at + 2)) << 8 | b.u8(at + 3);
            if (type == 4) {
                readVorbisComments(b, at + 4, facts);
                return;
            }
            if (b.u8(at) & 0x80)
                return;
            at += 4 + qsizetype(length);
        }
        return;
    }
    if (!head.startsWith("OggS"))
        return;
    // In Ogg the comment packet is found by its marker in the head alone, and the list starts
    // right after the marker.
    for (const QByteArray &mark : {QByteArray("\x03vorbis"), QByteArray("OpusTags")}) {
        const qsizetype at = head.indexOf(mark);
        if (at >= 0) {
            readVorbisComments(b, at + mark.size(), facts);
            return;
        }
    }
}

// The comparison is exact and case-sensitive, so extensions must arrive in lower case.
bool isOneOf(const QString &extension, std::initializer_list<const char *> list)
{
    for (const char *e : list) {
        if (extension == QLatin1String(e))
            return true;
    }
    return false;
}

} // namespace

Facts read(const QString &extension, const QByteArray &head, const QByteArray &tail)
{
    Facts facts;
    const Bytes b(head);
    // Exactly one reader runs; an unlisted extension gives empty facts. heic, avif and cr3 go
    // through the same mvhd search as MP4.
    if (isOneOf(extension, {"jpg", "jpeg"}))
        readJpeg(b, &facts);
    else if (isOneOf(extension, {"tif", "tiff", "cr2", "nef", "arw", "dng", "orf", "rw2", "pef"}))
        readTiff(b, 0, &facts);
    else if (extension == QLatin1String("png"))
        readPng(b, &facts);
    else if (extension == QLatin1String("pdf"))
        readPdf(head, tail, &facts);
    else if (isOneOf(extension, {"docx", "xlsx", "pptx", "odt", "ods", "odp"}))
        readOffice(head, tail, &facts);
    else if (isOneOf(extension, {"mp4", "mov", "m4a", "3gp", "heic", "avif", "cr3"}))
        readMovie(head, tail, &facts);
    else if (extension == QLatin1String("mp3"))
        readId3(head, tail, &facts);
    else if (isOneOf(extension, {"flac", "ogg", "oga", "opus"}))
        readFlacOrOgg(head, &facts);
    return facts;
}

QString suggestedName(const QString &extension, const Facts &facts)
{
    QString name;
    if (isOneOf(extension, {"jpg", "jpeg", "tif", "tiff", "cr2", "nef", "arw", "dng", "orf", "rw2", "pef", "png", "heic"})) {
        // A photo without a time gets no name, even when a camera model is known.
        if (facts.time.isValid()) {
            name = facts.time.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
            if (!facts.cameraModel.isEmpty())
                name += QLatin1Char(' ') + facts.cameraModel;
        }
    } else if (isOneOf(extension, {"mp3", "flac", "ogg", "oga", "opus", "m4a", "wav", "aac"})) {
        // "Artist - Title" needs both; an artist alone gives no name.
        if (!facts.artist.isEmpty() && !facts.title.isEmpty())
            name = facts.artist + QStringLiteral(" - ") + facts.title;
        else
            name = facts.title;
    } else if (isOneOf(extension, {"pdf", "docx", "xlsx", "pptx", "odt", "ods", "odp"})) {
        name = facts.title;
    }
    // clean runs again over the joined parts, then the name is cut to 120 characters and trimmed
    // so the cut leaves no trailing space.
    name = clean(name);
    if (name.size() > 120)
        name = name.left(120).trimmed();
    return name;
}

} // namespace ContentFacts
