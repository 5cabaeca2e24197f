#pragma once

// The entries of an archive held in memory, for the preview: ZIP (and the
// formats built on it) from its directory or local headers, TAR from its
// 512-byte headers. The bytes are a deleted file's remains, so the walk
// trusts no size beyond the buffer and stops at the first header that does
// not check out; what came before is listed. A 7-Zip archive keeps its list
// packed at its end: it is named, not listed.

#include <QByteArray>
#include <QList>
#include <QString>

struct ArchiveListing {
    struct Entry {
        QString name;
        qint64 size = -1; // -1 when the archive does not say
        bool folder = false;
    };
    QString format;        // "ZIP", "TAR", "7-Zip"; empty when not recognised
    QList<Entry> entries;
    bool truncated = false; // more entries than kMaxEntries, or the walk stopped at damage

    static constexpr int kMaxEntries = 10000;

    static ArchiveListing read(const QByteArray &bytes);
    static ArchiveListing readTar(const QByteArray &bytes);
    static ArchiveListing readZip(const QByteArray &bytes);
};
