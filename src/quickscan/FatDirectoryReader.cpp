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
// How many runs of folder clusters, before the next deleted folders or the
// allocation hint, are looked at for a folder's next cluster.
constexpr int kRunsLooked = 64;
// How many ends of other files' data after the folder's last file are
// looked at: the files written into other folders meanwhile.
constexpr int kEndsLooked = 64;
// How much is read ahead in one read past a folder's last cluster and past
// its last file's data, where its next cluster most likely is.
constexpr qint64 kWindowBytes = 256 * 1024;
constexpr quint32 kWindowClusters = 512;
// How far allocated clusters are skipped to reach free ones.
constexpr quint32 kMaxSkip = 1 << 16;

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

static_assert(sizeof(FatDirectoryReader::Slot::chars) == kCharsPerLongSlot * sizeof(char16_t));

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
    QByteArray info;
    const quint32 infoSector = le16(b + 48);
    if (m_fatBits == 32 && infoSector > 0 && infoSector < reserved && readBytes(sectorOffset(infoSector), &info, 512)
        && le32(info.constData()) == 0x41615252 && le32(info.constData() + 484) == 0x61417272) {
        const quint32 hint = le32(info.constData() + 492);
        if (hint >= 2 && hint < m_clusterCount + 2)
            m_nextFreeHint = hint;
    }
    if (m_nextFreeHint)
        m_barriers.append(m_nextFreeHint);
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
            if (tied) {
                p.name = longName;
                p.longTied = true;
            }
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
    quint32 cluster = 0;
    if (sector < m_firstClusterSector) {
        if (m_lastBlockCluster != 0) {
            m_lastBlockParsed = false;
            if (!readBytes(sectorOffset(m_firstDataSector), &block, qint64(m_rootSectors) * m_bytesPerSector)) {
                m_lastBlockCluster = quint32(-1);
                return {};
            }
        }
        m_lastBlockCluster = 0;
        index = int((sector - m_firstDataSector) * (m_bytesPerSector / kSlotSize) + slot);
    } else {
        cluster = quint32((sector - m_firstClusterSector) / m_sectorsPerCluster + 2);
        if (m_lastBlockCluster != cluster) {
            m_lastBlockParsed = false;
            if (!readCluster(cluster, &block)) {
                m_lastBlockCluster = quint32(-1);
                return {};
            }
        }
        m_lastBlockCluster = cluster;
        index = int((sector - clusterSector(cluster)) * (m_bytesPerSector / kSlotSize) + slot);
    }
    Parsed found;
    bool seen = false;
    const auto parseAt = [&](const QByteArray &bytes, int at) {
        QList<Slot> pending;
        seen = false;
        parseSlots(bytes, pending, true, at, [&](const Parsed &p) {
            if (p.index == at) {
                found = p;
                seen = true;
            }
        });
    };
    if (!m_lastBlockParsed) {
        m_lastBlockEntries.clear();
        QList<Slot> pending;
        parseSlots(block, pending, true, -1, [this](const Parsed &p) { m_lastBlockEntries.push_back(p); });
        m_lastBlockParsed = true;
    }
    // An entry's name depends only on the slots before it, so the whole
    // block's parse names it as a parse that stops at it would.
    const auto entry = std::lower_bound(m_lastBlockEntries.cbegin(), m_lastBlockEntries.cend(), index,
                                        [](const Parsed &p, int at) { return p.index < at; });
    if (entry != m_lastBlockEntries.cend() && entry->index == index) {
        found = *entry;
        seen = true;
    }
    // Long-name slots that start at the end of the cluster before: a live
    // folder's chain leads back to it (a name of 20 slots may span three
    // clusters of 512 bytes).
    QByteArray joined;
    for (int back = 0; seen && found.nameUnknown && cluster >= 2 && back < 2; ++back) {
        const quint32 previous = previousInChain(cluster);
        QByteArray before;
        if (previous == 0 || !readCluster(previous, &before))
            break;
        joined = before + (joined.isEmpty() ? block : joined);
        index += int(before.size() / kSlotSize);
        cluster = previous;
        parseAt(joined, index);
    }
    if (!seen || found.nameUnknown)
        return {};
    // A deleted folder's first cluster tells where the run of later
    // clusters of the folder before it may end.
    if (found.deleted && found.isFolder && !found.dot)
        addBarrier(found.firstCluster);
    return found.name;
}

void FatDirectoryReader::addBarrier(quint32 cluster)
{
    if (cluster < 2 || cluster >= m_clusterCount + 2)
        return;
    const auto at = std::lower_bound(m_barriers.begin(), m_barriers.end(), cluster);
    if (at == m_barriers.end() || *at != cluster)
        m_barriers.insert(at, cluster);
}

void FatDirectoryReader::addDataEnd(quint32 start, quint32 size)
{
    if (start < 2 || start >= m_clusterCount + 2 || size == 0)
        return;
    const auto first = std::lower_bound(m_dataStarts.begin(), m_dataStarts.end(), start);
    if (first == m_dataStarts.end() || *first != start)
        m_dataStarts.insert(first, start);
    const quint64 end = start + (quint64(size) + m_clusterBytes - 1) / m_clusterBytes;
    if (end >= quint64(m_clusterCount) + 2)
        return;
    const auto at = std::lower_bound(m_dataEnds.begin(), m_dataEnds.end(), quint32(end));
    if (at == m_dataEnds.end() || *at != end)
        m_dataEnds.insert(at, quint32(end));
}

quint32 FatDirectoryReader::parentOf(quint32 folderCluster)
{
    const auto cached = m_parents.constFind(folderCluster);
    if (cached != m_parents.cend())
        return *cached;
    quint32 parent = 0;
    QByteArray bytes;
    if (readCluster(folderCluster, &bytes) && bytes.startsWith(QByteArrayLiteral(".          "))
        && bytes.mid(kSlotSize, 11) == QByteArrayLiteral("..         ")) {
        const char *e = bytes.constData() + kSlotSize;
        parent = quint32(le16(e + 26)) | quint32(le16(e + 20)) << 16;
    }
    m_parents.insert(folderCluster, parent);
    return parent;
}

bool FatDirectoryReader::isBelow(quint32 folderCluster, quint32 ancestor)
{
    quint32 c = folderCluster;
    for (int depth = 0; depth <= kMaxDepth && c >= 2; ++depth) {
        c = parentOf(c);
        if (c == ancestor)
            return true;
    }
    return false;
}

quint32 FatDirectoryReader::freeClusterFrom(quint64 from)
{
    for (quint32 k = 0; k < kMaxSkip && from + k < quint64(m_clusterCount) + 2; ++k) {
        if (fatEntry(quint32(from + k)) == 0)
            return quint32(from + k);
    }
    return 0;
}

void FatDirectoryReader::readWindow(quint32 from, quint32 clusters)
{
    m_window.clear();
    m_windowStart = from;
    if (from < 2 || from >= m_clusterCount + 2)
        return;
    const quint32 count = quint32(std::min<quint64>({quint64(clusters), quint64(kWindowBytes / m_clusterBytes),
                                                 quint64(m_clusterCount) + 2 - from}));
    if (count > 0 && !readBytes(sectorOffset(clusterSector(from)), &m_window, qint64(count) * m_clusterBytes))
        m_window.clear();
}

quint32 FatDirectoryReader::previousInChain(quint32 cluster)
{
    if (cluster > 2 && fatEntry(cluster - 1) == cluster)
        return cluster - 1;
    // Chains that jump are few (one per fragment): they are gathered in one
    // read of the FAT, the first time one is asked for.
    if (!m_jumpsRead) {
        m_jumpsRead = true;
        for (quint32 c = 2; c < m_clusterCount + 2; ++c) {
            const quint32 next = fatEntry(c);
            if (next >= 2 && next < m_clusterCount + 2 && next != c + 1)
                m_jumps.insert(next, c);
        }
    }
    return m_jumps.value(cluster, 0);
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


bool FatDirectoryReader::looksLikeContinuation(quint32 cluster, QByteArray *bytes)
{
    if (cluster < 2 || cluster >= m_clusterCount + 2 || m_walkedClusters.contains(cluster) || m_notFolderData.contains(cluster))
        return false;
    // A cluster the FAT gives to a file is that file's, whatever it holds.
    if (fatEntry(cluster) != 0)
        return false;
    const quint32 inWindow = quint32(m_window.size() / m_clusterBytes);
    if (cluster >= m_windowStart && cluster - m_windowStart < inWindow)
        *bytes = m_window.mid(qsizetype(cluster - m_windowStart) * m_clusterBytes, m_clusterBytes);
    else if (!readCluster(cluster, bytes))
        bytes->clear();
    if (bytes->isEmpty() || !isContinuation(*bytes)) {
        m_notFolderData.insert(cluster);
        return false;
    }
    return true;
}

quint32 FatDirectoryReader::runStartBefore(quint32 barrier)
{
    const auto cached = m_runStarts.constFind(barrier);
    if (cached != m_runStarts.cend())
        return *cached;
    QByteArray bytes;
    quint32 start = 0;
    const quint32 maxClusters = quint32(kMaxFolderBytes / m_clusterBytes + 1);
    for (quint32 c = barrier - 1; c >= 2 && barrier - c <= maxClusters && looksLikeContinuation(c, &bytes); --c)
        start = c;
    m_runStarts.insert(barrier, start);
    return start;
}

bool FatDirectoryReader::continuesOpenName(const QList<Slot> &pending, const QByteArray &bytes)
{
    // The slots left open go on here with the same checksum, and the short
    // entry they end in fits it.
    const quint8 checksum = pending.constLast().checksum;
    for (int i = 0; i < int(bytes.size() / kSlotSize); ++i) {
        const char *e = bytes.constData() + i * kSlotSize;
        if ((quint8(e[11]) & 0x3F) != kLongNameAttr)
            break;
        if (quint8(e[13]) != checksum)
            return false;
    }
    QList<Slot> open = pending;
    bool tied = false;
    bool first = true;
    parseSlots(bytes, open, false, -1, [&](const Parsed &p) {
        if (first)
            tied = p.longTied;
        first = false;
    });
    return tied;
}

int FatDirectoryReader::tieOf(const FolderWalk &walk, const QByteArray &bytes, qint64 *gap)
{
    // A name left open must go on here.
    const bool nameTied = !walk.pending.isEmpty() && continuesOpenName(walk.pending, bytes);
    if (!walk.pending.isEmpty() && !nameTied)
        return -1;
    // Slots at the start of a cluster that end no name (the slot stored
    // first holds a name's end: its terminator or padding) go on from slots
    // at the end of the cluster before, which this folder does not have.
    if (walk.pending.isEmpty() && bytes.size() >= kSlotSize && (quint8(bytes[11]) & 0x3F) == kLongNameAttr) {
        static constexpr int kCharAt[kCharsPerLongSlot] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        bool ends = false;
        for (const int at : kCharAt) {
            const quint16 ch = le16(bytes.constData() + at);
            ends = ends || ch == 0x0000 || ch == 0xFFFF;
        }
        if (!ends)
            return -1;
    }
    QList<Slot> pending = walk.pending;
    bool contradicted = false;
    bool subfolderTied = false;
    quint32 minStart = 0;
    parseSlots(bytes, pending, false, -1, [&](const Parsed &p) {
        if (p.dot || p.isVolume || p.firstCluster < 2 || p.firstCluster >= m_clusterCount + 2)
            return;
        if (p.isFolder) {
            // Only a subfolder whose first cluster still starts with its
            // "." speaks for or against.
            QByteArray sub;
            if (readCluster(p.firstCluster, &sub) && sub.startsWith(QByteArrayLiteral(".          ")))
                (parentOf(p.firstCluster) == walk.first ? subfolderTied : contradicted) = true;
            return;
        }
        if (p.size > 0 && (minStart == 0 || p.firstCluster < minStart))
            minStart = p.firstCluster;
    });
    if (contradicted)
        return -1;
    if (nameTied || subfolderTied)
        return 0;
    if (minStart == 0 || walk.lastFileStart == 0)
        return 2;
    // Files are written into a folder in the order of its entries.
    if (minStart <= walk.lastFileStart)
        return -1;
    // A folder begun between this folder's last file and these files was
    // made meanwhile, and a folder that grows as it fills, or on closing,
    // has its next cluster before it.
    const quint32 from = quint32(qMin<quint64>(walk.lastFileEnd, 0xFFFFFFFF));
    for (auto it = std::upper_bound(m_barriers.cbegin(), m_barriers.cend(), from); it != m_barriers.cend() && *it < minStart; ++it) {
        if (*it != m_nextFreeHint && *it != walk.first && !walk.subfolders.contains(*it) && !isBelow(*it, walk.first))
            return -1;
    }
    *gap = qint64(minStart) - qint64(walk.lastFileEnd);
    // Another deleted folder that must go on, whose last file's data end
    // right where these files begin, has the better claim.
    if (*gap > 0) {
        for (auto it = m_openEnds.cbegin(); it != m_openEnds.cend(); ++it) {
            if (it.key() != walk.first && it->lastFileEnd == minStart
                && (it->pending.isEmpty() || continuesOpenName(it->pending, bytes)))
                return -1;
        }
    }
    return 1;
}

void FatDirectoryReader::harvestFolders()
{
    // The first clusters of the other deleted folders: where their files'
    // data end, and which of them go on in another cluster.
    for (const quint32 folder : std::as_const(m_barriers)) {
        if (folder == m_nextFreeHint || m_harvested.contains(folder))
            continue;
        m_harvested.insert(folder);
        QByteArray first;
        if (m_walkedClusters.contains(folder) || !readCluster(folder, &first) || !first.startsWith(QByteArrayLiteral(".          ")))
            continue;
        QList<Slot> pending;
        OpenEnd open;
        quint32 lastStart = 0;
        const bool ended = parseSlots(first, pending, false, -1, [&](const Parsed &p) {
            if (p.dot || p.isFolder || p.isVolume || p.size == 0 || p.firstCluster < 2)
                return;
            addDataEnd(p.firstCluster, p.size);
            if (p.firstCluster > lastStart) {
                lastStart = p.firstCluster;
                open.lastFileEnd = p.firstCluster + (quint64(p.size) + m_clusterBytes - 1) / m_clusterBytes;
            }
        });
        if (!ended) {
            open.pending = pending;
            m_openEnds.insert(folder, open);
        }
    }
}

quint32 FatDirectoryReader::nextCluster(FolderWalk &walk)
{
    harvestFolders();
    // Where the folder may have grown: right after its last cluster; after
    // the data of its last file, or of the files written meanwhile, there or
    // into other deleted folders (the file system may also give a file its
    // data before the folder its new cluster, whose entry then points just
    // below it); at the start of a run of folder clusters that ends where
    // another deleted folder begins or where the file system allocates next.
    // The best tie wins; among clusters whose files only come after the
    // folder's last file, the one whose files come first.
    QSet<quint32> tried;
    QByteArray bytes;
    quint32 best = 0;
    int bestClass = 3;
    qint64 bestGap = 0;
    // True when `c` is taken at once.
    const auto consider = [&](quint32 c) {
        if (tried.contains(c))
            return false;
        tried.insert(c);
        if (!looksLikeContinuation(c, &bytes))
            return false;
        qint64 gap = 0;
        const int tie = tieOf(walk, bytes, &gap);
        if (tie < 0)
            return false;
        if (tie == 0 || (tie == 1 && gap == 0)) {
            best = c;
            return true;
        }
        if (tie < bestClass || (tie == 1 && bestClass == 1 && gap >= 0 && (bestGap < 0 || gap < bestGap))) {
            best = c;
            bestClass = tie;
            bestGap = gap;
        }
        return false;
    };
    // Free clusters from `from` on, allocated ones passed over unread (they
    // are live files' data); read ahead in one read where `window`.
    const auto fromHere = [&](quint64 from, quint32 count, bool window) {
        const quint32 first = freeClusterFrom(from);
        if (first == 0)
            return false;
        if (window)
            readWindow(first, count);
        quint64 c = first;
        for (quint32 k = 0; k < count && c != 0; ++k) {
            if (consider(quint32(c)))
                return true;
            c = freeClusterFrom(c + 1);
        }
        return false;
    };
    if (fromHere(quint64(walk.last) + 1, 1, false))
        return best;
    if (walk.lastFileEnd > walk.last + 1 && fromHere(walk.lastFileEnd, kWindowClusters, true))
        return best;
    if (fromHere(quint64(walk.last) + 1, kWindowClusters, true))
        return best;
    m_window.clear();

    harvestFolders();
    int ends = 0;
    for (auto it = std::upper_bound(m_dataEnds.cbegin(), m_dataEnds.cend(), qMax(walk.lastFileStart, walk.last));
         it != m_dataEnds.cend() && ends < kEndsLooked; ++it, ++ends) {
        if (fromHere(*it, 2, false))
            return best;
    }
    const quint32 after = quint32(qMin<quint64>(qMax<quint64>(walk.last, walk.lastFileEnd), 0xFFFFFFFF));
    // Once all folders were walked, a name left open, which ties its next
    // cluster for certain, is looked for after every file's data known.
    if (m_resuming && !walk.pending.isEmpty() && walk.endsSearched != m_dataEnds.size()) {
        walk.endsSearched = m_dataEnds.size();
        for (auto it = std::upper_bound(m_dataEnds.cbegin(), m_dataEnds.cend(), after); it != m_dataEnds.cend(); ++it) {
            if (fromHere(*it, kLookahead, true))
                return best;
        }
    }
    // And then at the start of a run of folder clusters that ends where live
    // data or a deleted file's data begin (a folder grown on closing, after
    // its files' data, before the data written after it).
    if (m_resuming) {
        int runs = 0;
        for (auto it = std::upper_bound(m_dataStarts.cbegin(), m_dataStarts.cend(), after);
             it != m_dataStarts.cend() && runs < kRunsLooked; ++it, ++runs) {
            const quint32 start = runStartBefore(*it);
            if (start != 0 && consider(start))
                return best;
        }
        runs = 0;
        for (auto it = std::upper_bound(m_allocatedAfterFree.cbegin(), m_allocatedAfterFree.cend(), after);
             it != m_allocatedAfterFree.cend() && runs < kRunsLooked; ++it, ++runs) {
            const quint32 start = runStartBefore(*it);
            if (start != 0 && consider(start))
                return best;
        }
    }
    int runs = 0;
    for (auto it = std::upper_bound(m_barriers.cbegin(), m_barriers.cend(), after); it != m_barriers.cend() && runs < kRunsLooked;
         ++it, ++runs) {
        const quint32 start = runStartBefore(*it);
        if (start != 0 && consider(start))
            return best;
    }
    return best;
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
    FolderWalk walk;
    walk.first = firstCluster;
    walk.path = path;
    walk.depth = depth;
    walkFrom(walk, firstCluster, bytes, stop, out);
}

void FatDirectoryReader::walkFrom(FolderWalk &walk, quint32 cluster, QByteArray bytes, const std::atomic<bool> &stop,
                                  QList<Entry> *out)
{
    struct Sub {
        quint32 cluster;
        QString path;
    };
    QList<Sub> subfolders;
    bool open = false;
    const qint64 maxClusters = kMaxFolderBytes / m_clusterBytes + 1;
    for (; walk.clusters < maxClusters && cluster != 0 && !stop.load(); ++walk.clusters) {
        m_walkedClusters.insert(cluster);
        walk.last = cluster;
        const quint64 base = clusterSector(cluster);
        const bool ended = parseSlots(bytes, walk.pending, false, -1, [&](const Parsed &p) {
            if (!p.dot && p.firstCluster >= 2 && p.firstCluster < m_clusterCount + 2) {
                if (p.isFolder) {
                    walk.subfolders.insert(p.firstCluster);
                } else if (p.size > 0) {
                    addDataEnd(p.firstCluster, p.size);
                    if (p.firstCluster > walk.lastFileStart) {
                        walk.lastFileStart = p.firstCluster;
                        walk.lastFileEnd = p.firstCluster + (quint64(p.size) + m_clusterBytes - 1) / m_clusterBytes;
                    }
                }
            }
            if (!p.deleted || p.dot || p.isVolume)
                return;
            const quint64 sector = base + quint64(p.index) * kSlotSize / m_bytesPerSector;
            const quint32 inSector = quint32(p.index % (m_bytesPerSector / kSlotSize));
            out->append(Entry{addressOf(sector, inSector), p.name, walk.path, p.isFolder});
            if (p.isFolder && p.firstCluster >= 2) {
                subfolders.append(Sub{p.firstCluster, walk.path + QLatin1Char('/') + p.name});
                addBarrier(p.firstCluster);
            }
        });
        if (ended)
            break;
        m_openEnds.insert(walk.first, OpenEnd{walk.lastFileEnd, walk.pending});
        // A live folder keeps its chain; a deleted one lost it.
        const quint32 next = fatEntry(cluster);
        if (next >= 2 && next < m_clusterCount + 2 && !m_walkedClusters.contains(next))
            cluster = next;
        else
            cluster = next == 0 ? nextCluster(walk) : 0;
        open = cluster == 0 && next == 0;
        if (cluster != 0 && !readCluster(cluster, &bytes))
            break;
    }
    if (open && !stop.load())
        m_openWalks.append(walk);
    else
        m_openEnds.remove(walk.first);
    for (const Sub &sub : std::as_const(subfolders)) {
        if (stop.load())
            return;
        walkFolder(sub.cluster, sub.path, walk.depth + 1, stop, out);
    }
}

QList<FatDirectoryReader::Entry> FatDirectoryReader::entriesOfOpenFolders(const std::atomic<bool> &stop)
{
    QList<Entry> out;
    if (m_openWalks.isEmpty())
        return out;
    m_resuming = true;
    bool wasFree = false;
    for (quint32 c = 2; c < m_clusterCount + 2 && !stop.load(); ++c) {
        const bool free = fatEntry(c) == 0;
        if (!free && wasFree)
            m_allocatedAfterFree.append(c);
        wasFree = free;
    }
    for (bool progress = true; progress && !stop.load();) {
        progress = false;
        const QList<FolderWalk> walks = std::exchange(m_openWalks, {});
        for (FolderWalk walk : walks) {
            QByteArray bytes;
            const quint32 next = stop.load() ? 0 : nextCluster(walk);
            if (next != 0 && readCluster(next, &bytes)) {
                progress = true;
                walkFrom(walk, next, bytes, stop, &out);
            } else {
                m_openWalks.append(walk);
            }
        }
    }
    m_resuming = false;
    m_openWalks.clear();
    return out;
}
