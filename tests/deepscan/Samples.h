#pragma once

// The real sample files that tests/fixtures/make_samples.sh builds into the
// build tree (through the ctest fixture "carving_samples"), with what the
// carving tests expect of each.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace samples {

inline QString samplesDir()
{
    return QStringLiteral(DR_BINARY_DIR "/fixtures/samples");
}

inline QByteArray readSample(const QString &name)
{
    QFile file(QDir(samplesDir()).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

struct Sample {
    const char *file;
    const char *extension;
    bool endsBeforeACopy; // a second copy right after it is told apart
    bool skipsData;       // its walk reads headers only
};

// Every file that tests/fixtures/make_samples.sh builds.
inline const Sample kSamples[] = {
    {"photo.jpg", "jpg", true, false},
    {"photo_progressive.jpg", "jpg", true, false},
    {"photo_restart.jpg", "jpg", true, false},
    {"photo_exif_thumb.jpg", "jpg", true, false},
    {"picture.png", "png", true, false},
    {"animation.gif", "gif", true, false},
    {"bitmap_rgb24.bmp", "bmp", true, false},
    {"bitmap_palette8.bmp", "bmp", true, false},
    {"bitmap_topdown.bmp", "bmp", true, false},
    {"clip.mp4", "mp4", true, true},
    {"clip_faststart.mp4", "mp4", true, true},
    {"clip_mdat64.mp4", "mp4", true, true},
    {"clip.mov", "mov", true, true},
    {"song_id3v23.mp3", "mp3", true, false},
    {"song_id3v24_mpeg2.mp3", "mp3", true, false},
    {"tone.wav", "wav", true, true},
    // ADTS has no file header: two streams back to back are one stream.
    {"tone.aac", "aac", false, false},
    {"plain.pdf", "pdf", true, false},
    {"linearized.pdf", "pdf", true, false},
    {"updated.pdf", "pdf", true, false},
    {"objstreams.pdf", "pdf", true, false},
    {"nested.zip", "zip", true, false},
    {"commented.zip", "zip", true, false},
    {"report.docx", "docx", true, false},
    {"sheet.xlsx", "xlsx", true, false},
    {"slides.pptx", "pptx", true, false},
    {"text.odt", "odt", true, false},
    {"table.ods", "ods", true, false},
    {"talk.odp", "odp", true, false},
    {"book.epub", "epub", true, false},
    {"app.jar", "jar", true, false},
    {"calc_sheet.xls", "xls", true, false},
    {"calc_large.xls", "xls", true, false},
    // A word-processor file is a compound file too, and carved as one.
    {"writer_text.xls", "xls", true, true},
    {"archive_v4.rar", "rar", true, false},
    {"archive_v4_large.rar", "rar", true, true},
    {"volume1_v4.rar", "rar", true, false},
    {"archive_v5.rar", "rar", true, false},
    // Text ends at the first byte that is not text; a copy right after it is
    // more text.
    {"notes_ascii.txt", "txt", false, false},
    {"notes_utf8.txt", "txt", false, false},
    {"notes_crlf.txt", "txt", false, false},
    {"clip.avi", "avi", true, true},
    {"picture.webp", "webp", true, false},
    {"picture_lossless.webp", "webp", true, false},
    {"song.ogg", "ogg", true, false},
    {"voice.opus", "opus", true, false},
    {"clip.ogv", "ogv", true, false},
    {"clip.mkv", "mkv", true, true},
    // Written to a pipe, so its Segment's size is unknown.
    {"clip_live.mkv", "mkv", true, false},
    {"clip.webm", "webm", true, true},
    {"clip.wmv", "wmv", true, true},
    {"song.wma", "wma", true, false},
    // Program and transport streams need no end marker: a copy right after
    // one is told apart by its clock or its packet counters.
    {"clip.mpg", "mpg", true, false},
    {"clip.ts", "ts", true, false},
    {"clip.mts", "mts", true, false},
    {"photo.heic", "heic", true, false},
    {"photo.avif", "avif", true, false},
    {"photo.cr3", "cr3", true, false},
    {"picture.psd", "psd", true, false},
    {"picture_raw.psd", "psd", true, false},
    {"layered.psd", "psd", true, false},
    {"bundle.tar", "tar", true, false},
    {"bundle.7z", "7z", true, true},
    {"notes.xz", "xz", true, false},
    {"notes.bz2", "bz2", true, false},
    {"records.sqlite", "sqlite", true, true},
    {"letter.rtf", "rtf", true, false},
    {"page.html", "html", true, false},
    {"drawing.svg", "svg", true, false},
    {"message.eml", "eml", true, false},
    // Messages behind "From " lines until the text ends, like plain text.
    {"mailbox.mbox", "mbox", false, false},
    {"song.flac", "flac", true, false},
    {"noise.flac", "flac", true, false},
    // GZIP members may follow one another: a copy right after one is one
    // more member of the same file.
    {"notes.gz", "gz", false, false},
    {"parts.gz", "gz", false, false},
    // Small pictures whose IFD comes after the strips: a reader of 4 KiB
    // pieces reads them whole.
    {"picture.tif", "tif", true, false},
    {"picture_lzw.tif", "tif", true, false},
    {"picture_tiled.tif", "tif", true, false},
    {"picture_mm.tif", "tif", true, false},
    {"pages.tif", "tif", true, false},
    {"raw.cr2", "cr2", true, false},
    {"raw.nef", "nef", true, false},
    {"raw.arw", "arw", true, false},
    {"raw.dng", "dng", true, false},
    {"raw.orf", "orf", true, false},
    {"raw.rw2", "rw2", true, false},
    {"raw.pef", "pef", true, false},
};

// Types that end where their text ends: random printable bytes after them
// would be more of them, and at the end of the source they may go on.
inline bool endsWithItsText(const QString &extension)
{
    return extension == QLatin1String("txt") || extension == QLatin1String("mbox");
}

} // namespace samples
