/*
 * Decodes exFAT folder entries from raw cluster bytes into EntrySet values. parseEntries walks the
 * 32-byte entries in order and starts a set at each File entry whose secondary count is plausible.
 * It appends the secondary entries that follow to the caller's `open` buffer until that count is
 * met, then hands the buffer to decode. decode checks the setChecksum result, the Stream Extension
 * and the FileName entries before the set reaches the callback. `open` is the only state kept
 * between calls, so a folder's clusters must be passed in order with the same buffer.
 */
#include "quickscan/ExfatEntrySets.h"

namespace exfat {

namespace {

constexpr quint8 kInUse = 0x80;
constexpr quint8 kFile = 0x85;
constexpr quint8 kStream = 0xC0;
constexpr quint8 kFileName = 0xC1;
constexpr quint16 kFolderAttribute = 0x10;
constexpr quint8 kNoFatChainFlag = 0x02;
constexpr int kCharsPerNameEntry = 15;
// A name holds at most 255 characters: 17 FileName entries.
constexpr int kMinSecondaries = 2;
constexpr int kMaxSecondaries = 18;

quint16 le16(const char *p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}
quint32 le32(const char *p)
{
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}
quint64 le64(const char *p)
{
    return quint64(le32(p)) | quint64(le32(p + 4)) << 32;
}

// Entry types a folder that a file system wrote can hold, in use or not:
// the root's allocation bitmap, up-case table and volume label, GUID and
// vendor entries, File sets.
bool knownType(quint8 type)
{
    // ORing in bit 7 lets a deleted entry, whose type has that bit cleared, match the same case as
    // its in-use form.
    switch (type | kInUse) {
    case 0x81: case 0x82: case 0x83: case 0xA0: case 0xA1: case 0xA2:
    case kFile: case kStream: case kFileName: case 0xE0: case 0xE1:
        return true;
    default:
        return false;
    }
}

bool isSecondary(quint8 type)
{
    // Types from 0xC0 up, once bit 7 is restored, are secondary entries that continue a set, so a
    // deleted FileName entry (0x41) counts too.
    return (type | kInUse) >= 0xC0;
}

// The set in `set` (entries from a File entry on) as an EntrySet, or false
// when it does not hold together.
bool decode(const QByteArray &set, EntrySet *out)
{
    const char *f = set.constData();
    const int count = set.size() / kEntrySize;
    if (setChecksum(set) != le16(f + 2))
        return false;
    const char *s = f + kEntrySize;
    if ((quint8(s[0]) | kInUse) != kStream)
        return false;
    const int nameLength = quint8(s[3]);
    // Each FileName entry holds 15 characters, so a 20-character name needs (20+14)/15 = 2 of
    // them, and the set must then have at least 2 entries after the File and Stream entries; a
    // zero length is rejected.
    if (nameLength == 0 || (nameLength + kCharsPerNameEntry - 1) / kCharsPerNameEntry > count - 2)
        return false;
    QString name;
    name.reserve(nameLength);
    for (int e = 2; e < count && name.size() < nameLength; ++e) {
        const char *n = f + e * kEntrySize;
        if ((quint8(n[0]) | kInUse) != kFileName)
            return false;
        for (int i = 0; i < kCharsPerNameEntry && name.size() < nameLength; ++i)
            name.append(QChar(le16(n + 2 + 2 * i)));
    }
    out->deleted = !(quint8(f[0]) & kInUse);
    out->isFolder = le16(f + 4) & kFolderAttribute;
    out->noFatChain = quint8(s[1]) & kNoFatChainFlag;
    out->firstCluster = le32(s + 20);
    out->dataLength = le64(s + 24);
    out->name = name;
    return true;
}

} // namespace

quint16 setChecksum(const QByteArray &bytes)
{
    quint16 sum = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i == 2 || i == 3)
            continue;
        quint8 byte = quint8(bytes[i]);
        if (i % kEntrySize == 0)
            byte |= kInUse;
        sum = quint16(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + byte);
    }
    return sum;
}

ParseResult parseEntries(const QByteArray &bytes, QByteArray *open, const std::function<void(const EntrySet &)> &each)
{
    ParseResult result;
    const int count = int(bytes.size() / kEntrySize);
    // Where the set left open began, counted back from these bytes.
    int openIndex = -int(open->size() / kEntrySize);
    for (int i = 0; i < count; ++i) {
        const char *e = bytes.constData() + i * kEntrySize;
        const quint8 type = quint8(e[0]);
        if (!open->isEmpty()) {
            // The File entry's second byte counts its secondaries, so a File entry with 2 needs 3
            // entries (96 bytes) before the set is decoded.
            const int needed = (quint8(open->at(1)) + 1) * kEntrySize;
            if (isSecondary(type)) {
                open->append(e, kEntrySize);
                if (open->size() < needed)
                    continue;
                EntrySet set;
                set.index = openIndex;
                if (decode(*open, &set)) {
                    ++result.sets;
                    result.openClosed = result.openClosed || openIndex < 0;
                    each(set);
                }
                // The buffer is emptied whether or not the set decoded, so a set failing its
                // checks is dropped without a count.
                open->clear();
                continue;
            }
            // A set cut short: whatever follows starts afresh.
            open->clear();
        }
        if (type == 0) {
            result.ended = true;
            break;
        }
        if (!knownType(type)) {
            ++result.foreign;
            continue;
        }
        if ((type | kInUse) != kFile) {
            // Only a secondary at the very first entry that no open set absorbed marks a bad
            // start; later lone secondaries and root-only entries are passed over.
            if (i == 0 && isSecondary(type))
                result.badStart = true;
            continue;
        }
        const int secondaries = quint8(e[1]);
        if (secondaries < kMinSecondaries || secondaries > kMaxSecondaries) {
            ++result.foreign;
            continue;
        }
        open->append(e, kEntrySize);
        openIndex = i;
    }
    // openStart is set only for a set begun in these bytes; one carried in and still incomplete
    // stays in `open` while openStart stays -1.
    if (!open->isEmpty() && openIndex >= 0)
        result.openStart = openIndex;
    return result;
}

} // namespace exfat
