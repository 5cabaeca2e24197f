#include "quickscan/FatDirectoryReader.h"

#include "quickscan/TskAdapter.h"

#include <cstring>

namespace {

constexpr int kSlotSize = 32;
constexpr quint8 kDeletedMark = 0xE5;
constexpr quint8 kLongNameAttr = 0x0F;
constexpr quint8 kFolderAttr = 0x10;
constexpr quint8 kVolumeAttr = 0x08;
constexpr int kCharsPerLongSlot = 13;
// libtsk numbers the slotCount from the first data sector on, after its own
// pseudo entries.
constexpr quint64 kFirstSlotAddress = 3;
// A folder holds at most 65536 slotCount (2 MiB); deeper than this no real tree goes.
constexpr qint64 kMaxFolderBytes = 2 * 1024 * 1024;
constexpr int kMaxDepth = 64;
constexpr qint64 kFatChunk = 4096;
// How far past the place where a deleted folder most likely grew its next
// cluster is looked for.
constexpr quint32 kLookahead = 32;

quint16 le16(const char *p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}
quint32 le32(const char *p)
{
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}

// Characters a short name never holds.
bool invalidShortChar(quint8 c)
{
    return c < 0x20 || std::strchr("\"*+,./:;<=>?[\\]|", c) != nullptr || (c >= 'a' && c <= 'z');
}

// The byte a short name starts with when made from this long name, or -1
// when it is not an ASCII character (then "_" or any byte from 0x80 up may be
// it, depending on the code page that made it).
int naturalFirstByte(const QString &longName)
{
    for (const QChar ch : longName) {
        const ushort u = ch.unicode();
        if (u == '.' || u == ' ')
            continue;
        if (u >= 0x80)
            return -1;
        if (u >= 'a' && u <= 'z')
            return int(u - 'a' + 'A');
        if (std::strchr("+,;=[]", int(u)))
            return '_';
        return int(u);
    }
    return -2;
}

} // namespace

struct FatDirectoryReader::Slot {
    bool openStart; // the first slot read, with whatever lay before it unread
    quint8 checksum;
    char16_t chars[kCharsPerLongSlot];
};

// One short entry as read from a folder's slotCount.
struct FatDirectoryReader::Parsed {
    int index = 0; // slot index within the block read
    QString name;
    bool nameUnknown = false; // its long-name slots may begin before what was read
    bool deleted = false;
    bool dot = false;
    bool isFolder = false;
    bool isVolume = false;
    quint32 firstCluster = 0;
    quint32 size = 0;
};

std::unique_ptr<FatDirectoryReader> FatDirectoryReader::open(TSK_FS_INFO *fs)
{
    constexpr int kPlainFat = TSK_FS_TYPE_FAT12 | TSK_FS_TYPE_FAT16 | TSK_FS_TYPE_FAT32;
    if (!fs || !(fs->ftype & kPlainFat))
        return nullptr;
    std::unique_ptr<FatDirectoryReader> reader(new FatDirectoryReader(fs));
    if (!reader->readBootSector())
        return nullptr;
    return reader;
}

bool FatDirectoryReader::readBytes(qint64 offset, QByteArray *out, qint64 length)
{
    out->resize(length);
    return tsk::readFileSystem(m_fs, offset, out->data(), length) == length;
}

bool FatDirectoryReader::readBootSector()
{
    QByteArray boot;
    if (!readBytes(0, &boot, 512))
        return false;
    const char *b = boot.constData();
    m_bytesPerSector = le16(b + 11);
    m_sectorsPerCluster = quint8(b[13]);
    const quint32 reserved = le16(b + 14);
    const quint32 fats = quint8(b[16]);
    const quint32 rootEntries = le16(b + 17);
    const quint32 totalSectors = le16(b + 19) ? le16(b + 19) : le32(b + 32);
    const quint32 fatSectors = le16(b + 22) ? le16(b + 22) : le32(b + 36);
    if (m_bytesPerSector < 512 || m_bytesPerSector > 4096 || (m_bytesPerSector & (m_bytesPerSector - 1))
        || m_sectorsPerCluster == 0 || (m_sectorsPerCluster & (m_sectorsPerCluster - 1)) || fats == 0 || fatSectors == 0)
        return false;
    m_clusterBytes = m_bytesPerSector * m_sectorsPerCluster;
    m_fatSector = reserved;
    m_firstDataSector = quint64(reserved) + quint64(fats) * fatSectors;
    m_rootSectors = (quint64(rootEntries) * kSlotSize + m_bytesPerSector - 1) / m_bytesPerSector;
    m_firstClusterSector = m_firstDataSector + m_rootSectors;
    if (totalSectors <= m_firstClusterSector)
        return false;
    m_clusterCount = quint32((totalSectors - m_firstClusterSector) / m_sectorsPerCluster);
    m_fatBits = m_clusterCount < 4085 ? 12 : m_clusterCount < 65525 ? 16 : 32;
    return true;
}

quint8 FatDirectoryReader::shortNameChecksum(const quint8 *name11)
{
    quint8 sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = quint8(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

quint64 FatDirectoryReader::addressOf(quint64 sector, quint32 slotInSector) const
{
    return (sector - m_firstDataSector) * (m_bytesPerSector / kSlotSize) + slotInSector + kFirstSlotAddress;
}

bool FatDirectoryReader::slotLocation(quint64 address, quint64 *sector, quint32 *slot) const
{
    if (address < kFirstSlotAddress)
        return false;
    const quint64 perSector = m_bytesPerSector / kSlotSize;
    *sector = (address - kFirstSlotAddress) / perSector + m_firstDataSector;
    *slot = quint32((address - kFirstSlotAddress) % perSector);
    return *sector < m_firstClusterSector + quint64(m_clusterCount) * m_sectorsPerCluster;
}

bool FatDirectoryReader::readCluster(quint32 cluster, QByteArray *out)
{
    if (cluster < 2 || cluster >= m_clusterCount + 2)
        return false;
    return readBytes(sectorOffset(clusterSector(cluster)), out, m_clusterBytes);
}

quint32 FatDirectoryReader::fatEntry(quint32 cluster)
{
    const qint64 fatStart = sectorOffset(m_fatSector);
    const qint64 at = m_fatBits == 32 ? qint64(cluster) * 4 : m_fatBits == 16 ? qint64(cluster) * 2 : qint64(cluster) * 3 / 2;
    const qint64 chunk = at / kFatChunk * kFatChunk;
    if (chunk != m_fatCacheOffset) {
        // Two chunks, so a FAT12 entry that straddles the boundary is whole.
        if (!readBytes(fatStart + chunk, &m_fatCache, 2 * kFatChunk) && !readBytes(fatStart + chunk, &m_fatCache, kFatChunk)) {
            m_fatCacheOffset = -1;
            return 0xFFFFFFFF;
        }
        m_fatCacheOffset = chunk;
    }
    const qint64 in = at - chunk;
    if (in + 4 > m_fatCache.size() && m_fatBits == 32)
        return 0xFFFFFFFF;
    if (in + 2 > m_fatCache.size())
        return 0xFFFFFFFF;
    const char *p = m_fatCache.constData() + in;
    if (m_fatBits == 32)
        return le32(p) & 0x0FFFFFFF;
    if (m_fatBits == 16)
        return le16(p);
    const quint16 v = le16(p);
    return (cluster & 1) ? quint32(v >> 4) : quint32(v & 0x0FFF);
}

namespace {

// The short name as shown when no long name belongs to it: "_" for a lost
// first letter, base and extension lower-cased where the entry says so.
QString shortNameText(const char *e)
{
    const quint8 caseFlags = quint8(e[12]);
    // Bytes outside printable ASCII belong to a code page not known here;
    // they show as "^", as in libtsk's own names.
    auto part = [](const char *p, int n, bool lower) {
        QString s;
        for (int i = 0; i < n; ++i)
            s.append(quint8(p[i]) < 0x20 || quint8(p[i]) > 0x7E ? QLatin1Char('^') : QLatin1Char(p[i]));
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return lower ? s.toLower() : s;
    };
    QByteArray base(e, 8);
    if (quint8(base[0]) == kDeletedMark)
        base[0] = '_';
    else if (quint8(base[0]) == 0x05)
        base[0] = char(kDeletedMark);
    QString name = part(base.constData(), 8, caseFlags & 0x08);
    const QString ext = part(e + 8, 3, caseFlags & 0x10);
    if (!ext.isEmpty())
        name += QLatin1Char('.') + ext;
    return name;
}

} // namespace

// Walks the slotCount of one block of a folder (a cluster, or FAT12/16's fixed
// root) in order. Long-name slotCount wait in `pending` (carried from block to
// block) until the short entry they belong to; `visit` gets every short
// entry. Returns true when the folder's end mark was reached.
template<typename Visit>
static bool parseSlots(const QByteArray &bytes, QList<FatDirectoryReader::Slot> &pending, bool openStart, int stopAt,
                       Visit visit)
{
    const int slotCount = int(bytes.size() / kSlotSize);
    for (int i = 0; i < slotCount && (stopAt < 0 || i <= stopAt); ++i) {
        const char *e = bytes.constData() + i * kSlotSize;
        const quint8 first = quint8(e[0]);
        if (first == 0x00)
            return true;
        const quint8 attr = quint8(e[11]);
        if ((attr & 0x3F) == kLongNameAttr) {
            FatDirectoryReader::Slot slot;
            slot.openStart = openStart && i == 0;
            slot.checksum = quint8(e[13]);
            static constexpr int kCharAt[kCharsPerLongSlot] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
            for (int c = 0; c < kCharsPerLongSlot; ++c)
                slot.chars[c] = char16_t(le16(e + kCharAt[c]));
            pending.append(slot);
            continue;
        }
        FatDirectoryReader::Parsed p;
        p.index = i;
        p.deleted = first == kDeletedMark;
        p.dot = e[0] == '.';
        p.isVolume = (attr & kVolumeAttr) != 0;
        p.isFolder = (attr & kFolderAttr) != 0;
        p.firstCluster = quint32(le16(e + 26)) | quint32(le16(e + 20)) << 16;
        p.size = le32(e + 28);

        // Long-name slotCount nearest the short entry come first in the name.
        QString longName;
        bool complete = false;
        bool terminated = false;
        bool reachedOpenStart = openStart && i == 0;
        quint8 checksum = 0;
        for (int k = int(pending.size()) - 1; k >= 0 && !complete; --k) {
            const FatDirectoryReader::Slot &s = pending.at(k);
            if (k != int(pending.size()) - 1 && s.checksum != checksum)
                break;
            checksum = s.checksum;
            reachedOpenStart = s.openStart;
            for (int c = 0; c < kCharsPerLongSlot; ++c) {
                if (s.chars[c] == 0) {
                    complete = terminated = true;
                    break;
                }
                longName.append(QChar(s.chars[c]));
            }
            if (!complete && longName.size() % kCharsPerLongSlot == 0 && (k == 0 || pending.at(k - 1).checksum != checksum))
                complete = true;
        }
        pending.clear();
        // A name that fills its slots to the last character, with nothing
        // read before them, may go on in slots before the block read.
        p.nameUnknown = reachedOpenStart && !terminated;
        if (complete && !longName.isEmpty() && !p.nameUnknown) {
            quint8 name11[11];
            std::memcpy(name11, e, 11);
            const int natural = naturalFirstByte(longName);
            bool tied = false;
            if (!p.deleted) {
                tied = FatDirectoryReader::shortNameChecksum(name11) == checksum;
            } else if (natural >= 0) {
                name11[0] = quint8(natural);
                tied = FatDirectoryReader::shortNameChecksum(name11) == checksum;
            } else if (natural == -1) {
                // A letter outside ASCII: its code-page byte, or "_" where
                // the code page has none.
                name11[0] = '_';
                tied = FatDirectoryReader::shortNameChecksum(name11) == checksum;
                for (int b = 0x80; b <= 0xFF && !tied; ++b) {
                    name11[0] = quint8(b);
                    tied = FatDirectoryReader::shortNameChecksum(name11) == checksum;
                }
            }
            if (tied)
                p.name = longName;
        }
        if (p.name.isEmpty())
            p.name = shortNameText(e);
        visit(p);
    }
    return false;
}

QString FatDirectoryReader::nameAt(quint64 address)
{
    quint64 sector = 0;
    quint32 slot = 0;
    if (!slotLocation(address, &sector, &slot))
        return {};
    // Deleted entries come in folder order, many from one cluster: the
    // last block read is kept.
    QByteArray &block = m_lastBlock;
    int index = 0;
    if (sector < m_firstClusterSector) {
        if (m_lastBlockCluster != 0
            && !readBytes(sectorOffset(m_firstDataSector), &block, qint64(m_rootSectors) * m_bytesPerSector)) {
            m_lastBlockCluster = quint32(-1);
            return {};
        }
        m_lastBlockCluster = 0;
        index = int((sector - m_firstDataSector) * (m_bytesPerSector / kSlotSize) + slot);
    } else {
        const quint32 cluster = quint32((sector - m_firstClusterSector) / m_sectorsPerCluster + 2);
        if (m_lastBlockCluster != cluster && !readCluster(cluster, &block)) {
            m_lastBlockCluster = quint32(-1);
            return {};
        }
        m_lastBlockCluster = cluster;
        index = int((sector - clusterSector(cluster)) * (m_bytesPerSector / kSlotSize) + slot);
    }
    QList<Slot> pending;
    QString found;
    parseSlots(block, pending, true, index, [&](const Parsed &p) {
        if (p.index == index && !p.nameUnknown)
            found = p.name;
    });
    return found;
}

bool FatDirectoryReader::isContinuation(const QByteArray &cluster) const
{
    // A later cluster of a deleted folder: no "." entry at its start, every
    // slot up to the end mark deleted and shaped like a folder entry.
    const int slotCount = int(cluster.size() / kSlotSize);
    if (slotCount == 0 || quint8(cluster[0]) != kDeletedMark)
        return false;
    for (int i = 0; i < slotCount; ++i) {
        const char *e = cluster.constData() + i * kSlotSize;
        const quint8 first = quint8(e[0]);
        if (first == 0x00)
            return true;
        if (first != kDeletedMark)
            return false;
        const quint8 attr = quint8(e[11]);
        if ((attr & 0x3F) == kLongNameAttr) {
            if (le16(e + 26) != 0 || e[12] != 0)
                return false;
            continue;
        }
        if (attr & 0xC0)
            return false;
        for (int c = 1; c < 11; ++c) {
            if (invalidShortChar(quint8(e[c])) && !(c >= 8 && e[c] == ' ') && e[c] != ' ')
                return false;
        }
        const quint32 start = quint32(le16(e + 26)) | quint32(le16(e + 20)) << 16;
        if (start != 0 && (start < 2 || start >= m_clusterCount + 2))
            return false;
    }
    return true;
}

quint32 FatDirectoryReader::nextCluster(quint32 previous, const QByteArray &previousBytes)
{
    // Where the folder grew: the file system takes the next free cluster
    // after the last one it gave out, which is the data of the file written
    // into the folder last, or the folder's own previous cluster.
    QList<quint32> candidates;
    const int slotCount = int(previousBytes.size() / kSlotSize);
    for (int i = slotCount - 1; i >= 0; --i) {
        const char *e = previousBytes.constData() + i * kSlotSize;
        const quint8 attr = quint8(e[11]);
        if ((attr & 0x3F) == kLongNameAttr || e[0] == '.' || (attr & kVolumeAttr))
            continue;
        const quint32 start = quint32(le16(e + 26)) | quint32(le16(e + 20)) << 16;
        if (start < 2)
            continue;
        const quint32 size = le32(e + 28);
        const quint64 clusters = (attr & kFolderAttr) ? 1 : (quint64(size) + m_clusterBytes - 1) / m_clusterBytes;
        if (clusters > 0)
            candidates.append(quint32(qMin<quint64>(start + clusters, 0xFFFFFFFF)));
        break;
    }
    candidates.append(previous + 1);
    // The file system may give the next file its data before the folder its
    // new cluster (the entry that opens the cluster then points just below
    // it), so a few clusters past each place are looked at too.
    QByteArray bytes;
    for (const quint32 from : std::as_const(candidates)) {
        for (quint32 k = 0; k < kLookahead; ++k) {
            const quint64 c = quint64(from) + k;
            if (c < 2 || c >= quint64(m_clusterCount) + 2)
                break;
            if (m_walkedClusters.contains(quint32(c)) || fatEntry(quint32(c)) != 0)
                continue;
            if (readCluster(quint32(c), &bytes) && isContinuation(bytes))
                return quint32(c);
        }
    }
    return 0;
}

QList<FatDirectoryReader::Entry> FatDirectoryReader::deletedEntriesBelow(quint64 folderAddress, const QString &folderPath,
                                                                          const std::atomic<bool> &stop)
{
    QList<Entry> out;
    quint64 sector = 0;
    quint32 slot = 0;
    QByteArray bytes;
    if (!slotLocation(folderAddress, &sector, &slot) || !readBytes(sectorOffset(sector) + slot * kSlotSize, &bytes, kSlotSize))
        return out;
    const quint32 first = quint32(le16(bytes.constData() + 26)) | quint32(le16(bytes.constData() + 20)) << 16;
    walkFolder(first, folderPath, 0, stop, &out);
    return out;
}

void FatDirectoryReader::walkFolder(quint32 firstCluster, const QString &path, int depth, const std::atomic<bool> &stop,
                                    QList<Entry> *out)
{
    if (depth > kMaxDepth || m_walkedClusters.contains(firstCluster))
        return;
    QByteArray bytes;
    // The folder's first cluster starts with its "." entry; anything else
    // means the cluster went to other data since.
    if (!readCluster(firstCluster, &bytes) || bytes.left(11) != QByteArrayLiteral(".          "))
        return;
    QList<Slot> pending;
    struct Sub {
        quint32 cluster;
        QString path;
    };
    QList<Sub> subfolders;
    quint32 cluster = firstCluster;
    const qint64 maxClusters = kMaxFolderBytes / m_clusterBytes + 1;
    for (qint64 n = 0; n < maxClusters && cluster != 0 && !stop.load(); ++n) {
        m_walkedClusters.insert(cluster);
        const quint64 base = clusterSector(cluster);
        const bool ended = parseSlots(bytes, pending, false, -1, [&](const Parsed &p) {
            if (!p.deleted || p.dot || p.isVolume)
                return;
            const quint64 sector = base + quint64(p.index) * kSlotSize / m_bytesPerSector;
            const quint32 inSector = quint32(p.index % (m_bytesPerSector / kSlotSize));
            out->append(Entry{addressOf(sector, inSector), p.name, path, p.isFolder});
            if (p.isFolder && p.firstCluster >= 2)
                subfolders.append(Sub{p.firstCluster, path + QLatin1Char('/') + p.name});
        });
        if (ended)
            break;
        // A live folder keeps its chain; a deleted one lost it.
        const quint32 next = fatEntry(cluster);
        if (next >= 2 && next < m_clusterCount + 2 && !m_walkedClusters.contains(next))
            cluster = next;
        else
            cluster = next == 0 ? nextCluster(cluster, bytes) : 0;
        if (cluster != 0 && !readCluster(cluster, &bytes))
            break;
    }
    for (const Sub &sub : std::as_const(subfolders)) {
        if (stop.load())
            return;
        walkFolder(sub.cluster, sub.path, depth + 1, stop, out);
    }
}
