#pragma once

// Picks the visible text out of word-processor (docx) and presentation (pptx)
// files for the preview, without widgets so it can be fuzzed on its own.
//
// The text runs live in XML parts of the ZIP container: word/document.xml, and
// ppt/slides/slideN.xml in slide order. Those parts are read through the
// bounded ZipEntryReader (each inflates to at most kMaxXmlBytes, all slides
// together too); when the container holds none of them (a carved fragment,
// a damaged directory) the raw bytes are searched instead, which finds runs of
// parts stored uncompressed. The runs are then collected by the fixed
// patterns and limits of the preview: 2000 characters of a document, 51
// pieces of a presentation.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace officetext {

inline constexpr qint64 kMaxXmlBytes = 8 * 1024 * 1024;
inline constexpr int kMaxWordCharacters = 2000;
inline constexpr int kMaxSlidePieces = 50; // collecting stops once the count goes above this

// The XML to search: the parts named above, or the raw bytes.
QByteArray wordXml(const QByteArray &data);
QByteArray slidesXml(const QByteArray &data);

// The text runs, in order, with XML character references decoded.
QStringList wordRuns(const QByteArray &xml);
QStringList slideRuns(const QByteArray &xml);

// What the editor shows for the runs: rich text with the heading, or the
// plain explanation when there are none (isHtml tells which).
struct Rendering {
    QString text;
    bool isHtml = false;
};
Rendering wordPreview(const QStringList &runs);
Rendering slidePreview(const QStringList &runs);

} // namespace officetext
