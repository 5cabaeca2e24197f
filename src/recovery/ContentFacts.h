#pragma once

// What a file says about itself: when it was made, its title, the camera or
// the artist, read from the metadata its format carries (a photo's EXIF, a
// PNG's tIME chunk, a PDF's Info dictionary or XMP packet, an Office or
// OpenDocument file's core properties, an MP4/MOV movie header, an MP3's ID3
// tags, Vorbis comments of FLAC and Ogg). Carved files have lost their names
// and dates with their directory entries; these facts give them back a date
// and a name a person recognises.
//
// Only the bytes handed in are read: the first and the last bytes of the file
// (most formats keep their metadata near the start; PDFs updated in place and
// MP4s written without "faststart" keep it near the end). Every field read is
// bounded by those buffers; malformed metadata gives empty facts, never more.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace ContentFacts {

// How much of each end of a file is worth reading.
constexpr qint64 kHeadBytes = 256 * 1024;
constexpr qint64 kTailBytes = 64 * 1024;

struct Facts {
    QDateTime time;      // when the content says it was made; invalid when unknown
    QString timeSource;  // "EXIF", "PNG", "PDF", "XMP", "Office", "OpenDocument", "MP4"
    QString title;
    QString artist;
    QString cameraModel;

    bool isEmpty() const { return !time.isValid() && title.isEmpty() && artist.isEmpty() && cameraModel.isEmpty(); }
};

// Reads the facts of a file of type `extension` (lower case, as the carver
// names it) from its first bytes `head` and its last bytes `tail` (empty when
// the head already holds the whole file).
Facts read(const QString &extension, const QByteArray &head, const QByteArray &tail = QByteArray());

// A file name (without extension) from the facts: photos
// "YYYY-MM-DD HH.MM.SS <camera model>", songs "Artist - Title", documents
// their title; empty when the facts give none. The caller makes it safe for
// the target file system and unique.
QString suggestedName(const QString &extension, const Facts &facts);

} // namespace ContentFacts
