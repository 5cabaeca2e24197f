#pragma once

// The record a restore leaves beside the files it wrote: report.csv, one row
// per selected file (where it was restored to, where it came from, its size
// and times, how it was found, its condition, the SHA-256 of the bytes
// written, the outcome and why), and a DFXML file, the forensic convention
// other tools read: a fileobject per written file with its name, size,
// hash and the byte runs of the source it was read from.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace RestoreRecord {

struct ByteRun {
    qint64 fileOffset = 0;
    qint64 sourceOffset = 0; // bytes from the start of the scanned drive or image
    qint64 length = 0;
};

struct Entry {
    QString restoredPath;   // relative to the recovery folder; empty when nothing was written
    QString originalPath;   // the quick record's path, or "sector N" of a carved file
    qint64 size = 0;
    QDateTime modified;
    QDateTime accessed;
    QDateTime created;
    QString foundBy;        // "quick scan: deleted name", "deep scan", ...
    QString condition;      // "Good", "Partial" ...
    QByteArray sha256;      // hex; empty when nothing was written
    QString outcome;        // "restored", "partial", "failed", "skipped", "not attempted"
    QString reason;
    QList<ByteRun> runs;
};

struct Source {
    QString path;           // the scanned drive or image
    QString program;        // name and version of this program
    QDateTime started;
};

QByteArray csv(const QList<Entry> &entries);
QByteArray dfxml(const Source &source, const QList<Entry> &entries);

} // namespace RestoreRecord
