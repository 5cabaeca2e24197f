/*
 * Turns a restore's entries into the bytes of its two records. csv writes a fixed header row and
 * one CRLF-ended row per entry, passing text through field for quoting and formula guarding and
 * passing times through isoTime. dfxml streams the same entries through QXmlStreamWriter and lists
 * only those with a restored path. Neither function writes a file; the caller stores the returned
 * bytes.
 */
#include "recovery/RestoreRecord.h"

#include <QXmlStreamWriter>

namespace RestoreRecord {

namespace {

// RFC 4180: a field with a separator, a quote or a line break is quoted and
// its quotes doubled. A field that a spreadsheet would run as a formula is
// prefixed with a quote mark, as names come from the scanned disk.
QByteArray field(const QString &text)
{
    // The guard runs before quoting: =SUM(A1) becomes '=SUM(A1), and a guarded name that also
    // holds a comma is then quoted with the apostrophe inside.
    QString value = text;
    if (!value.isEmpty() && QStringLiteral("=+-@").contains(value.at(0)))
        value.prepend(QLatin1Char('\''));
    QByteArray out = value.toUtf8();
    if (out.contains(',') || out.contains('"') || out.contains('\n') || out.contains('\r')) {
        // Example: say "hi" becomes "say ""hi""" with its surrounding quotes.
        out.replace('"', "\"\"");
        out = '"' + out + '"';
    }
    return out;
}

QString isoTime(const QDateTime &time)
{
    // Valid times are shifted to UTC, so rows from different time zones compare directly; an
    // invalid time gives an empty field.
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

} // namespace

QByteArray csv(const QList<Entry> &entries)
{
    QByteArray out = "restored path,original path,size,modified,accessed,created,found by,condition,sha256,outcome,reason\r\n";
    for (const Entry &e : entries) {
        // The eleven fields follow the header's eleven columns in order. size and sha256 skip
        // field because a number and a hex digest hold no separator, quote or leading formula
        // sign.
        const QList<QByteArray> fields = {field(e.restoredPath), field(e.originalPath), QByteArray::number(e.size),
                                          field(isoTime(e.modified)), field(isoTime(e.accessed)), field(isoTime(e.created)),
                                          field(e.foundBy), field(e.condition), e.sha256, field(e.outcome), field(e.reason)};
        out += fields.join(',') + "\r\n";
    }
    // An empty list yields the header row alone.
    return out;
}

QByteArray dfxml(const Source &source, const QList<Entry> &entries)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("dfxml"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("creator"));
    xml.writeTextElement(QStringLiteral("program"), source.program);
    xml.writeTextElement(QStringLiteral("execution_environment"), QString());
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("source"));
    xml.writeTextElement(QStringLiteral("image_filename"), source.path);
    xml.writeEndElement();
    for (const Entry &e : entries) {
        // Entries with nothing written are left out here, though csv lists them, so the XML holds
        // only written files.
        if (e.restoredPath.isEmpty())
            continue;
        xml.writeStartElement(QStringLiteral("fileobject"));
        xml.writeTextElement(QStringLiteral("filename"), e.restoredPath);
        xml.writeTextElement(QStringLiteral("original_filename"), e.originalPath);
        xml.writeTextElement(QStringLiteral("filesize"), QString::number(e.size));
        // Invalid times are left out rather than written empty.
        if (e.modified.isValid())
            xml.writeTextElement(QStringLiteral("mtime"), isoTime(e.modified));
        if (e.accessed.isValid())
            xml.writeTextElement(QStringLiteral("atime"), isoTime(e.accessed));
        if (e.created.isValid())
            xml.writeTextElement(QStringLiteral("crtime"), isoTime(e.created));
        if (!e.runs.isEmpty()) {
            xml.writeStartElement(QStringLiteral("byte_runs"));
            for (const ByteRun &run : e.runs) {
                // Each run is an empty element that carries its offsets and length as attributes.
                xml.writeEmptyElement(QStringLiteral("byte_run"));
                xml.writeAttribute(QStringLiteral("file_offset"), QString::number(run.fileOffset));
                xml.writeAttribute(QStringLiteral("img_offset"), QString::number(run.sourceOffset));
                xml.writeAttribute(QStringLiteral("len"), QString::number(run.length));
            }
            xml.writeEndElement();
        }
        if (!e.sha256.isEmpty()) {
            xml.writeStartElement(QStringLiteral("hashdigest"));
            xml.writeAttribute(QStringLiteral("type"), QStringLiteral("sha256"));
            // The hex digest is ASCII, so Latin-1 decoding keeps it unchanged.
            xml.writeCharacters(QString::fromLatin1(e.sha256));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    // Closes the dfxml root element opened at the top.
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace RestoreRecord
