#pragma once

// Reads exFAT folder entries from raw bytes, one folder cluster at a time.
// A file or folder is an entry set: a File entry (0x85), its Stream
// Extension (0xC0) and one FileName entry (0xC1) per 15 characters of its
// name; the File entry counts the entries after it and carries a checksum
// over the whole set. Deleting clears bit 7 of each entry's type and leaves
// the rest, checksum included, as it was, so a deleted set still checks
// once the bits are put back. A set may begin at the end of one cluster and
// end in the folder's next; what is left open is carried to the next call.
// Pure byte work without libtsk, so it can be fuzzed alone.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace exfat {

constexpr int kEntrySize = 32;

struct EntrySet {
    int index = 0;          // the File entry's entry index in the bytes read; negative when it began before them
    bool deleted = false;
    bool isFolder = false;
    bool noFatChain = false; // the data lie in one run from firstCluster
    quint32 firstCluster = 0;
    quint64 dataLength = 0;
    QString name;           // every character, as the FileName entries keep them
};

// The checksum a File entry carries over its set (`bytes`, a whole number
// of entries), computed as the file system does: over the entries as they
// are in use, its own checksum field left out.
quint16 setChecksum(const QByteArray &bytes);

struct ParseResult {
    bool ended = false;   // the folder's end mark (an entry of type 0) was met
    int openStart = -1;   // the index of a File entry whose set goes on past the bytes read
    int sets = 0;         // sets whose checksum held
    int foreign = 0;      // entries that belong in no folder a file system writes: the bytes are other data
    bool badStart = false; // the bytes begin with entries that continue no set left open
    bool openClosed = false; // the set left open before ends here and its checksum holds
};

// Walks the entries of `bytes` (one cluster of a folder), calling `each`
// for every set whose checksum holds, whether in use or deleted. `open`
// holds the entries of a set begun in the cluster before (empty when none)
// and on return those of a set this cluster leaves open.
ParseResult parseEntries(const QByteArray &bytes, QByteArray *open, const std::function<void(const EntrySet &)> &each);

} // namespace exfat
