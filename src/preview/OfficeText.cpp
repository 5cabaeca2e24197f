/*
 * Each format passes through three steps that the handlers chain. First the XML is found in the
 * ZIP, or the raw bytes are used instead. Then the text runs are pulled out with a regular
 * expression and their references decoded. Finally the editor text is built from the runs. Limits
 * act at two stages: run collection stops near the cap, and the word preview cuts the joined text
 * to it exactly.
 */
#include "preview/OfficeText.h"

#include "preview/ZipEntryReader.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace officetext {

namespace {

// XML text holds "<", "&" and friends as references; the preview shows the
// characters themselves. A reference that does not decode stays as written.
QString decodeReferences(const QString &text)
{
    // With no ampersand there is nothing to decode, so the string is returned unchanged.
    if (!text.contains(QLatin1Char('&')))
        return text;
    // Decimal references take at most 7 digits and hex at most 6, which is enough for 0x10FFFF.
    // Longer ones do not match and stay as written.
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]{1,7}|#x[0-9A-Fa-f]{1,6}|lt|gt|amp|quot|apos);"));
    QString out;
    qsizetype done = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        QString replacement;
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = name.startsWith(QLatin1String("#x")) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
            // Zero, surrogates and values above 0x10FFFF leave the replacement empty, so the
            // reference is kept. For example "&#x41;" becomes "A", while "&#xD800;" stays as
            // written.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t c = code;
                replacement = QString::fromUcs4(&c, 1);
            }
        } else {
            static const QHash<QString, QString> named = {{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}};
            replacement = named.value(name);
        }
        if (replacement.isEmpty())
            continue;
        // Copies the stretch since the last replaced reference, then the replacement. A reference
        // that was skipped falls inside the next stretch copied.
        out += QStringView(text).mid(done, match.capturedStart() - done);
        out += replacement;
        done = match.capturedEnd();
    }
    out += QStringView(text).mid(done);
    return out;
}

int slideNumber(const QString &name)
{
    // Only slide parts directly under ppt/slides match. "ppt/slides/slide12.xml" gives 12, while
    // "ppt/slides/_rels/slide1.xml.rels" gives -1.
    static const QRegularExpression slide(QStringLiteral("^ppt/slides/slide([0-9]{1,6})\\.xml$"));
    const QRegularExpressionMatch match = slide.match(name);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

QByteArray wordXml(const QByteArray &data)
{
    const ZipEntryReader zip(data);
    if (const ZipEntryReader::Entry *entry = zip.find(QStringLiteral("word/document.xml"))) {
        const QByteArray xml = zip.read(*entry, kMaxXmlBytes);
        if (!xml.isEmpty())
            return xml;
    }
    return data;
}

QByteArray slidesXml(const QByteArray &data)
{
    const ZipEntryReader zip(data);
    QList<std::pair<int, const ZipEntryReader::Entry *>> slides;
    for (const ZipEntryReader::Entry &entry : zip.entries()) {
        if (const int number = slideNumber(entry.name); number >= 0)
            slides.append({number, &entry});
    }
    // Sorting by number puts slide10 after slide2 whatever the directory order. The sort is
    // stable, so equal numbers keep their directory order.
    std::stable_sort(slides.begin(), slides.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray xml;
    for (const auto &slide : slides) {
        if (xml.size() >= kMaxXmlBytes)
            break;
        // Each read is capped by what is left of one shared budget, so all slides together stay
        // within kMaxXmlBytes.
        xml += zip.read(*slide.second, kMaxXmlBytes - xml.size());
    }
    return xml.isEmpty() ? data : xml;
}

QStringList wordRuns(const QByteArray &xml)
{
    static const QRegularExpression run(QStringLiteral("<w:t[^>]*>([^<]*)</w:t>"));
    const QString text = QString::fromUtf8(xml);
    QStringList runs;
    qsizetype total = 0;
    // The cap is checked before each match, so the last run kept can carry the total past 2000.
    // wordPreview cuts it back.
    for (auto it = run.globalMatch(text); it.hasNext() && total < kMaxWordCharacters;) {
        const QString piece = decodeReferences(it.next().captured(1));
        // Runs made only of whitespace are dropped, but the runs kept are not trimmed, so the
        // spaces between words survive.
        if (piece.trimmed().isEmpty())
            continue;
        runs.append(piece);
        total += piece.size();
    }
    return runs;
}

QStringList slideRuns(const QByteArray &xml)
{
    static const QRegularExpression run(QStringLiteral("<a:t>([^<]*)</a:t>"));
    const QString text = QString::fromUtf8(xml);
    QStringList runs;
    for (auto it = run.globalMatch(text); it.hasNext() && runs.size() <= kMaxSlidePieces;) {
        // Trimming on both sides of decoding also removes a space that was written as a reference.
        const QString piece = decodeReferences(it.next().captured(1).trimmed()).trimmed();
        if (!piece.isEmpty())
            runs.append(piece);
    }
    return runs;
}

Rendering wordPreview(const QStringList &runs)
{
    if (runs.isEmpty()) {
        return {QStringLiteral("Microsoft Word Document (DOCX)\n\n") + QStringLiteral("Full document preview requires extraction.\n")
                    + QStringLiteral("For complete preview, please restore the file and open in Microsoft Word."),
                false};
    }
    QString text = runs.join(QLatin1Char(' '));
    if (text.size() > kMaxWordCharacters)
        text = text.left(kMaxWordCharacters) + QStringLiteral("...");
    // Escaping comes after truncation and before the newline replacement. That way a decoded "<"
    // shows as text, while the inserted <br> stays markup.
    text = text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return {QStringLiteral("<b>Word Document Preview:</b><br><br>") + text, true};
}

Rendering slidePreview(const QStringList &runs)
{
    if (runs.isEmpty()) {
        return {QStringLiteral("Microsoft PowerPoint Presentation (PPTX)\n\n")
                    + QStringLiteral("Full presentation preview requires extraction.\n")
                    + QStringLiteral("For complete preview, please restore the file and open in PowerPoint."),
                false};
    }
    QStringList escaped;
    for (const QString &piece : runs)
        escaped.append(piece.toHtmlEscaped());
    return {QStringLiteral("<b>PowerPoint Slide Preview:</b><br><br>") + escaped.join(QStringLiteral("<br>")), true};
}

} // namespace officetext
