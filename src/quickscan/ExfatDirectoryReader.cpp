#include "quickscan/ExfatDirectoryReader.h"

#include "quickscan/TskAdapter.h"

#include <algorithm>
#include <limits>

namespace {

using exfat::kEntrySize;

// libtsk numbers the entry slots from the cluster heap on, after its own
// pseudo entries.
constexpr quint64 kFirstSlotAddress = 3;
// A folder holds at most 256 MiB of entries; no real tree goes this deep.
constexpr qint64 kMaxFolderBytes = 256 * 1024 * 1024;
constexpr int kMaxDepth = 64;
constexpr qint64 kFatChunk = 4096;
// The bitmap of the largest volume read: 2^29 clusters.
constexpr qint64 kMaxBitmapBytes = 64 * 1024 * 1024;
// How the root folder is read for the bitmap's entry.
constexpr int kMaxRootClusters = 256;
// How much is read ahead in one read where a folder's next cluster most
// likely is, and how many free clusters there are looked at.
constexpr qint64 kWindowBytes = 256 * 1024;
constexpr quint32 kLookahead = 64;
// How many clusters of other data between a folder's last file and the
// files of a cluster found for it still count as near.
constexpr qint64 kNearGap = 8;
// How many ends of other files' data after the folder's last file are
// looked at: the files written into other folders meanwhile.
constexpr int kEndsLooked = 64;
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
quint64 le64(const char *p)
{
    return quint64(le32(p)) | quint64(le32(p + 4)) << 32;
}

} // namespace

std::unique_ptr<ExfatDirectoryReader> ExfatDirectoryReader::open(TSK_FS_INFO *fs)
{
    if (!fs || fs->ftype != TSK_FS_TYPE_EXFAT)
        return nullptr;
    std::unique_ptr<ExfatDirectoryReader> reader(new ExfatDirectoryReader(fs));
    if (!reader->readBootSector())
        return nullptr;
    return reader;
}

bool ExfatDirectoryReader::readBytes(qint64 offset, QByteArray *out, qint64 length)
{
    out->resize(length);
    return tsk::readFileSystem(m_fs, offset, out->data(), length) == length;
}

bool ExfatDirectoryReader::readBootSector()
{
    QByteArray boot;
    if (!readBytes(0, &boot, 512) || boot.mid(3, 8) != QByteArrayLiteral("EXFAT   "))
        return false;
    const char *b = boot.constData();
    const int sectorShift = quint8(b[108]);
    const int clusterShift = quint8(b[109]);
    if (sectorShift < 9 || sectorShift > 12 || sectorShift + clusterShift > 25)
        return false;
    m_sectorBytes = 1u << sectorShift;
    m_clusterBytes = m_sectorBytes << clusterShift;
    m_fatOffset = qint64(le32(b + 80)) * m_sectorBytes;
    m_heapOffset = qint64(le32(b + 88)) * m_sectorBytes;
    m_clusterCount = le32(b + 92);
    m_rootCluster = le32(b + 96);
    if (m_clusterCount == 0 || m_clusterCount > 0xFFFFFFF5u - 2 || !validCluster(m_rootCluster))
        return false;

    // The allocation bitmap's entry sits in the root folder.
    quint32 cluster = m_rootCluster;
    QSet<quint32> seen;
    for (int k = 0; k < kMaxRootClusters && validCluster(cluster) && !seen.contains(cluster); ++k) {
        seen.insert(cluster);
        QByteArray bytes;
        if (!readCluster(cluster, &bytes))
            return false;
        for (qsizetype at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
            const char *e = bytes.constData() + at;
            if (quint8(e[0]) == 0)
                return false;
            if (quint8(e[0]) != 0x81 || (quint8(e[1]) & 1))
                continue; // the second FAT's bitmap is not the one in use
            const quint32 first = le32(e + 20);
            const qint64 needed = (qint64(m_clusterCount) + 7) / 8;
            if (!validCluster(first) || le64(e + 24) < quint64(needed) || needed > kMaxBitmapBytes)
                return false;
            return readBytes(clusterOffset(first), &m_bitmap, needed);
        }
        cluster = fatEntry(cluster);
    }
    return false;
}

bool ExfatDirectoryReader::isFree(quint32 cluster) const
{
    const quint32 bit = cluster - 2;
    return !(quint8(m_bitmap.at(bit / 8)) & (1u << (bit % 8)));
}

quint32 ExfatDirectoryReader::fatEntry(quint32 cluster)
{
    const qint64 at = m_fatOffset + qint64(cluster) * 4;
    if (m_fatCacheOffset < 0 || at < m_fatCacheOffset || at + 4 > m_fatCacheOffset + m_fatCache.size()) {
        m_fatCacheOffset = at / kFatChunk * kFatChunk;
        if (!readBytes(m_fatCacheOffset, &m_fatCache, kFatChunk)) {
            m_fatCacheOffset = -1;
            return 0;
        }
    }
    return le32(m_fatCache.constData() + (at - m_fatCacheOffset));
}

quint64 ExfatDirectoryReader::addressOf(quint32 cluster, int index) const
{
    return quint64(cluster - 2) * (m_clusterBytes / kEntrySize) + quint64(index) + kFirstSlotAddress;
}

void ExfatDirectoryReader::readWindow(quint32 from, quint32 clusters)
{
    clusters = quint32(qMin<quint64>(clusters, quint64(m_clusterCount) + 2 - from));
    if (clusters < 2 || !readBytes(clusterOffset(from), &m_window, qint64(clusters) * m_clusterBytes)) {
        m_window.clear();
        return;
    }
    m_windowStart = from;
}

bool ExfatDirectoryReader::readCluster(quint32 cluster, QByteArray *out)
{
    if (!validCluster(cluster))
        return false;
    if (!m_window.isEmpty() && cluster >= m_windowStart && cluster - m_windowStart < m_window.size() / m_clusterBytes) {
        *out = m_window.mid(qsizetype(cluster - m_windowStart) * m_clusterBytes, m_clusterBytes);
        return true;
    }
    return readBytes(clusterOffset(cluster), out, m_clusterBytes);
}

bool ExfatDirectoryReader::setAt(quint64 address, exfat::EntrySet *set)
{
    const quint64 perCluster = m_clusterBytes / kEntrySize;
    if (address < kFirstSlotAddress)
        return false;
    const quint64 slot = address - kFirstSlotAddress;
    const quint64 cluster = slot / perCluster + 2;
    const int index = int(slot % perCluster);
    if (!validCluster(cluster))
        return false;
    if (m_lastClusterRead != cluster || m_lastCluster.isEmpty()) {
        if (!readCluster(quint32(cluster), &m_lastCluster)) {
            m_lastCluster.clear();
            return false;
        }
        m_lastClusterRead = quint32(cluster);
    }
    // Only the set's own entries are read: libtsk asks for every deleted
    // entry in turn.
    const char *e = m_lastCluster.constData() + qsizetype(index) * kEntrySize;
    if ((quint8(e[0]) | 0x80) != 0x85)
        return false;
    const int count = quint8(e[1]) + 1;
    const int here = qMin(count, int(perCluster) - index);
    QByteArray open;
    bool found = false;
    const auto take = [&](const exfat::EntrySet &s) {
        *set = s;
        found = true;
    };
    exfat::parseEntries(m_lastCluster.mid(qsizetype(index) * kEntrySize, qsizetype(here) * kEntrySize), &open, take);
    if (found || open.isEmpty())
        return found;
    // The set goes on in the folder's next cluster: the one its FAT entry
    // names, else the next one (a folder in one run).
    const quint32 fat = fatEntry(quint32(cluster));
    const quint32 next = validCluster(fat) ? fat : quint32(cluster + 1);
    QByteArray bytes;
    if (!readCluster(next, &bytes))
        return false;
    exfat::parseEntries(bytes.left(qsizetype(count - here) * kEntrySize), &open, take);
    return found;
}

QString ExfatDirectoryReader::nameAt(quint64 address)
{
    exfat::EntrySet set;
    if (!setAt(address, &set))
        return QString();
    if (set.isFolder && set.deleted)
        noteFolder(set.firstCluster, set.dataLength, set.noFatChain);
    return set.name;
}

void ExfatDirectoryReader::noteFolder(quint32 first, quint64 length, bool noFatChain)
{
    // Known before any folder is walked (libtsk's walk asks for every
    // deleted name first): where deleted folders begin, and the clusters of
    // those in one run, are no other folder's.
    if (!validCluster(first))
        return;
    m_folderStarts.insert(first);
    if (!noFatChain)
        return;
    const quint64 clusters = qMin<quint64>(length, kMaxFolderBytes) / m_clusterBytes;
    for (quint64 c = first; c < first + clusters && validCluster(c); ++c)
        m_reservedBy.insert(quint32(c), first);
}

void ExfatDirectoryReader::addDataEnd(quint32 end)
{
    const auto at = std::lower_bound(m_dataEnds.begin(), m_dataEnds.end(), end);
    if (at == m_dataEnds.end() || *at != end)
        m_dataEnds.insert(at, end);
}

quint32 ExfatDirectoryReader::freeClusterFrom(quint64 from) const
{
    for (quint32 skipped = 0; validCluster(from) && skipped < kMaxSkip; ++from, ++skipped) {
        if (isFree(quint32(from)) && !m_walkedClusters.contains(quint32(from)))
            return quint32(from);
    }
    return 0;
}

int ExfatDirectoryReader::tieOf(const FolderWalk &walk, quint32 c, qint64 *gap)
{
    if (!validCluster(c) || !isFree(c) || m_walkedClusters.contains(c) || m_notFolder.contains(c) || m_folderStarts.contains(c)
        || m_reservedBy.value(c, walk.first) != walk.first)
        return -1;
    QByteArray bytes;
    if (!readCluster(c, &bytes))
        return -1;
    ++m_candidatesRead;
    QByteArray open = walk.open;
    bool live = false;
    quint32 minStart = 0;
    QList<SubFolder> folders;
    const exfat::ParseResult r = exfat::parseEntries(bytes, &open, [&](const exfat::EntrySet &set) {
        live = live || !set.deleted;
        if (set.isFolder && validCluster(set.firstCluster))
            folders.append(SubFolder{set.firstCluster, set.dataLength, set.noFatChain, {}});
        // A subfolder's first cluster was given out when it was made, like
        // a file's data when the file was written.
        if (set.dataLength > 0 && validCluster(set.firstCluster) && (minStart == 0 || set.firstCluster < minStart))
            minStart = set.firstCluster;
    });
    if (r.foreign > 0 || (r.sets == 0 && !r.ended)) {
        m_notFolder.insert(c);
        return -1;
    }
    // Only deleted sets: a folder is emptied before it is removed.
    if (live || r.sets == 0)
        return -1;
    // The folders this cluster names begin elsewhere: none of them is
    // another folder's next cluster, and they take their clusters before
    // it is decided which folder this one continues (a folder made in a
    // folder has its clusters before the folder's next). Whose they are is
    // known once this cluster is walked; till then their entries wait.
    for (SubFolder &folder : folders) {
        noteFolder(folder.first, folder.length, folder.noFatChain);
        if (m_waiting.contains(folder.first) || m_walkedClusters.contains(folder.first) || walk.depth >= kMaxDepth)
            continue;
        folder.path = placeholder(folder.first);
        QList<Entry> entries;
        walkFolder(folder, walk.depth + 1, *m_stop, &entries);
        m_waiting.insert(folder.first, entries);
    }
    // A folder walked ahead may have gone on into this very cluster.
    if (m_walkedClusters.contains(c))
        return -1;
    if (!walk.open.isEmpty())
        return r.openClosed ? 0 : -1;
    // Entries at the start that continue no set: the rest of a set begun
    // in the cluster before, which this folder does not have, unless the
    // set it left open is lost.
    if (r.badStart && !walk.openLost)
        return -1;
    if (minStart == 0 || walk.lastFileStart == 0)
        return 2;
    // Files are written into a folder in the order of its entries.
    if (minStart <= walk.lastFileStart)
        return -1;
    *gap = qint64(minStart) - qint64(walk.lastFileEnd);
    // Another folder left open whose last file's data end where these
    // files' begin has the better claim.
    for (auto it = m_openEnds.cbegin(); it != m_openEnds.cend(); ++it) {
        if (it.key() != walk.first && it.value() == minStart && *gap > 0)
            return -1;
    }
    return 1;
}

quint32 ExfatDirectoryReader::nextCluster(FolderWalk &walk, bool certainOnly, int *tieOut, qint64 *gapOut)
{
    // The best tie wins; among clusters whose files only come after the
    // folder's last file, the one whose files come first. A cluster right
    // where the folder's last file's data end, followed by its own first
    // file's, is how a folder grows, and taken at once. A cluster that
    // another one looked at names as a folder's first is no candidate.
    struct Candidate {
        quint32 cluster;
        int tie;
        qint64 gap;
    };
    QList<Candidate> candidates;
    quint32 certain = 0;
    QSet<quint32> tried;
    const auto consider = [&](quint32 c) {
        if (tried.contains(c))
            return false;
        tried.insert(c);
        qint64 gap = 0;
        const int tie = tieOf(walk, c, &gap);
        if (tie < 0)
            return false;
        // Where the folder's last file's data end, either the first thing
        // given out for this cluster (a subfolder begun just before it) or
        // this cluster itself, followed by its first file's data.
        if (tie == 0 || (tie == 1 && (gap == 0 || (gap == 1 && c == walk.lastFileEnd)))) {
            certain = c;
            return true;
        }
        candidates.append(Candidate{c, tie, gap});
        return false;
    };
    const auto best = [&]() -> quint32 {
        *tieOut = 0;
        *gapOut = 0;
        if (certain != 0)
            return certain;
        if (certainOnly)
            return 0;
        const Candidate *chosen = nullptr;
        for (const Candidate &k : std::as_const(candidates)) {
            if (m_folderStarts.contains(k.cluster))
                continue;
            if (!chosen || k.tie < chosen->tie
                || (k.tie == 1 && chosen->tie == 1 && k.gap >= 0 && (chosen->gap < 0 || k.gap < chosen->gap)))
                chosen = &k;
        }
        if (!chosen)
            return 0;
        *tieOut = chosen->tie;
        *gapOut = chosen->gap;
        return chosen->cluster;
    };
    const quint32 windowClusters = quint32(qMax<qint64>(2, kWindowBytes / m_clusterBytes));
    const auto fromHere = [&](quint64 from, quint32 count, bool window) {
        quint32 c = freeClusterFrom(from);
        if (c != 0 && window)
            readWindow(c, windowClusters);
        for (quint32 k = 0; k < count && c != 0; ++k) {
            if (consider(c))
                return true;
            c = freeClusterFrom(quint64(c) + 1);
        }
        return false;
    };
    // Most folders grow right where their last file's data end, or right
    // after their last cluster: one cluster each is read first.
    if (walk.lastFileEnd > walk.last && fromHere(walk.lastFileEnd, 1, false))
        return best();
    if (fromHere(quint64(walk.last) + 1, 1, false))
        return best();
    if (walk.lastFileEnd > walk.last && fromHere(walk.lastFileEnd, kLookahead, true))
        return best();
    if (fromHere(quint64(walk.last) + 1, kLookahead, true))
        return best();
    m_window.clear();
    // Not near: after the data of the files written meanwhile elsewhere.
    if (!certainOnly) {
        int ends = 0;
        for (auto it = std::upper_bound(m_dataEnds.cbegin(), m_dataEnds.cend(), qMax(walk.lastFileStart, walk.last));
             it != m_dataEnds.cend() && ends < kEndsLooked; ++it, ++ends) {
            if (fromHere(*it, 2, false))
                break;
        }
    }
    return best();
}

QList<RawFolderReader::Entry> ExfatDirectoryReader::deletedEntriesBelow(quint64 folderAddress, const QString &folderPath,
                                                                         const std::atomic<bool> &stop)
{
    QList<Entry> out;
    m_stop = &stop;
    exfat::EntrySet set;
    if (setAt(folderAddress, &set) && set.isFolder && set.deleted) {
        noteFolder(set.firstCluster, set.dataLength, set.noFatChain);
        walkFolder(SubFolder{set.firstCluster, set.dataLength, set.noFatChain, folderPath}, 0, stop, &out);
    }
    return out;
}

void ExfatDirectoryReader::walkFolder(const SubFolder &folder, int depth, const std::atomic<bool> &stop, QList<Entry> *out)
{
    // A deleted folder's first cluster is free; when a live file owns it
    // the folder is gone.
    if (depth > kMaxDepth || !validCluster(folder.first) || !isFree(folder.first) || m_walkedClusters.contains(folder.first))
        return;
    QByteArray bytes;
    if (!readCluster(folder.first, &bytes))
        return;
    FolderWalk walk;
    walk.first = folder.first;
    walk.noFatChain = folder.noFatChain;
    if (folder.noFatChain)
        walk.recordedEnd = folder.first + qMin<quint64>(folder.length, kMaxFolderBytes) / m_clusterBytes;
    walk.path = folder.path;
    walk.ahead = folder.path.startsWith(placeholder(0).front());
    walk.depth = depth;
    walkFrom(walk, folder.first, bytes, stop, out);
}

void ExfatDirectoryReader::walkFrom(FolderWalk &walk, quint32 cluster, QByteArray bytes, const std::atomic<bool> &stop,
                                    QList<Entry> *out)
{
    QList<SubFolder> subfolders;
    bool open = false;
    const qint64 maxClusters = kMaxFolderBytes / m_clusterBytes;
    for (; walk.clusters < maxClusters && cluster != 0 && !stop.load(); ++walk.clusters) {
        m_walkedClusters.insert(cluster);
        walk.last = cluster;
        walk.openLost = false;
        const exfat::ParseResult r = exfat::parseEntries(bytes, &walk.open, [&](const exfat::EntrySet &set) {
            if (set.dataLength > 0 && validCluster(set.firstCluster)) {
                // A subfolder counts with its first cluster, given out when it was made.
                const quint64 end = set.firstCluster + (set.isFolder ? 1 : (set.dataLength + m_clusterBytes - 1) / m_clusterBytes);
                const quint32 clampedEnd = quint32(qMin<quint64>(end, quint64(m_clusterCount) + 2));
                if (!set.isFolder)
                    addDataEnd(clampedEnd);
                if (set.firstCluster > walk.lastFileStart) {
                    walk.lastFileStart = set.firstCluster;
                    walk.lastFileEnd = clampedEnd;
                }
            }
            if (!set.deleted)
                return;
            const quint64 address = set.index >= 0 ? addressOf(cluster, set.index) : walk.openAddress;
            Entry entry{address, set.name, walk.path, set.isFolder};
            // A deleted file's clusters lie in one run from its first: its
            // FAT chain, if it had one, was freed.
            if (!set.isFolder && set.dataLength <= quint64(std::numeric_limits<qint64>::max())
                && (set.dataLength == 0 || validCluster(set.firstCluster))) {
                entry.dataSize = qint64(set.dataLength);
                entry.dataOffset = set.dataLength == 0 ? 0 : quint64(clusterOffset(set.firstCluster));
            }
            out->append(entry);
            if (!set.isFolder)
                return;
            const QString path = walk.path + QLatin1Char('/') + set.name;
            noteFolder(set.firstCluster, set.dataLength, set.noFatChain);
            const auto waiting = m_waiting.find(set.firstCluster);
            if (waiting != m_waiting.end()) {
                m_placed.insert(placeholder(set.firstCluster), path);
                for (Entry entry : std::as_const(*waiting)) {
                    entry.folderPath = path + entry.folderPath.mid(placeholder(set.firstCluster).size());
                    out->append(entry);
                }
                m_waiting.erase(waiting);
                return;
            }
            subfolders.append(SubFolder{set.firstCluster, set.dataLength, set.noFatChain, path});
        });
        if (r.openStart >= 0)
            walk.openAddress = addressOf(cluster, r.openStart);
        if (r.ended)
            break;
        quint32 next = 0;
        qint64 gap = 0;
        if (walk.noFatChain) {
            // In one run: within the recorded size every free cluster is the
            // folder's (one a live file owns now is passed over, and a set
            // running into it is lost); past it, while they go on holding
            // its entries (the size may have been cut).
            quint64 c = quint64(cluster) + 1;
            while (c < walk.recordedEnd && validCluster(c) && !isFree(quint32(c))) {
                walk.open.clear();
                ++c;
            }
            if (c < walk.recordedEnd)
                next = validCluster(c) && !m_walkedClusters.contains(quint32(c)) ? quint32(c) : 0;
            else if (tieOf(walk, quint32(qMin<quint64>(c, 0xFFFFFFFF)), &gap) >= 0)
                next = quint32(c);
        } else {
            // A chain the FAT still holds is followed where it leads to a
            // cluster that continues the folder; else it is looked for, once
            // the subfolders made so far have taken their clusters: a folder
            // made in this one has its clusters before this one's next.
            m_openEnds.insert(walk.first, walk.lastFileEnd);
            const quint32 fat = fatEntry(cluster);
            if (validCluster(fat) && tieOf(walk, fat, &gap) >= 0) {
                next = fat;
            } else {
                for (const SubFolder &sub : std::exchange(subfolders, {})) {
                    if (stop.load())
                        return;
                    walkFolder(sub, walk.depth + 1, stop, out);
                }
                // A folder walked ahead takes only a certain tie now: the
                // folder it was found from is still looking for its own next
                // cluster, which may be the best this one has. Others take a
                // near one too; one further off waits till every folder was
                // walked (a folder whose last cluster is full may have ended,
                // and the cluster be another's that was not walked yet).
                int tie = 0;
                next = nextCluster(walk, walk.ahead, &tie, &gap);
                if (tie > 1 || (tie == 1 && (gap < 0 || gap > kNearGap)))
                    next = 0;
            }
            open = next == 0;
        }
        if (next == 0)
            break;
        cluster = next;
        if (!readCluster(cluster, &bytes))
            break;
    }
    if (open && !stop.load())
        m_openWalks.append(walk);
    else
        m_openEnds.remove(walk.first);
    for (const SubFolder &sub : std::as_const(subfolders)) {
        if (stop.load())
            return;
        walkFolder(sub, walk.depth + 1, stop, out);
    }
}

QList<RawFolderReader::Entry> ExfatDirectoryReader::entriesOfOpenFolders(const std::atomic<bool> &stop)
{
    QList<Entry> out;
    m_stop = &stop;
    // Every folder left open goes on where a tie is certain; then the
    // lowest cluster that is some folder's best goes to the folder it fits
    // best (one whose folder was found is before one walked ahead), and
    // again, until no folder finds one.
    while (!m_openWalks.isEmpty() && !stop.load()) {
        bool progress = false;
        const QList<FolderWalk> walks = std::exchange(m_openWalks, {});
        int tie = 0;
        qint64 gap = 0;
        for (FolderWalk walk : walks) {
            QByteArray bytes;
            const quint32 next = stop.load() ? 0 : nextCluster(walk, true, &tie, &gap);
            if (next != 0 && readCluster(next, &bytes)) {
                progress = true;
                walkFrom(walk, next, bytes, stop, &out);
            } else {
                m_openWalks.append(walk);
            }
        }
        if (progress)
            continue;
        qsizetype chosen = -1;
        quint32 chosenNext = 0;
        int chosenTie = 3;
        qint64 chosenGap = 0;
        bool dropOpen = false;
        bool chosenAhead = false;
        for (qsizetype i = 0; i < m_openWalks.size() && !stop.load(); ++i) {
            quint32 next = nextCluster(m_openWalks[i], false, &tie, &gap);
            // A set left open whose rest no free cluster holds was lost
            // with a cluster a live file took: the folder may go on past it.
            bool lost = false;
            if (next == 0 && !m_openWalks[i].open.isEmpty()) {
                FolderWalk without = m_openWalks[i];
                without.open.clear();
                without.openLost = true;
                next = nextCluster(without, false, &tie, &gap);
                lost = next != 0;
            }
            // Clusters were given out in the order of their numbers: the
            // first one any folder wants is decided first, then the others
            // know more.
            const bool ahead = m_openWalks[i].ahead;
            const bool better = chosen < 0 || next < chosenNext
                                || (next == chosenNext
                                    && (chosenAhead > ahead || (chosenAhead == ahead && (tie < chosenTie || (tie == chosenTie && gap >= 0 && (chosenGap < 0 || gap < chosenGap))))));
            if (next != 0 && better) {
                chosen = i;
                chosenNext = next;
                chosenTie = tie;
                chosenGap = gap;
                chosenAhead = ahead;
                dropOpen = lost;
            }
        }
        QByteArray bytes;
        if (chosen < 0 || !readCluster(chosenNext, &bytes))
            break;
        FolderWalk walk = m_openWalks.takeAt(chosen);
        walk.ahead = false;
        if (dropOpen) {
            walk.open.clear();
            walk.openLost = true;
        }
        walkFrom(walk, chosenNext, bytes, stop, &out);
    }
    m_openWalks.clear();
    m_openEnds.clear();
    // Entries of folders walked ahead whose own entry was never found stay
    // out: without their folder they are libtsk's orphans.
    QList<Entry> placed;
    for (Entry &entry : out) {
        if (resolve(&entry.folderPath))
            placed.append(entry);
    }
    return placed;
}

QString ExfatDirectoryReader::placeholder(quint32 folder)
{
    return QChar(0x1) + QString::number(folder);
}

bool ExfatDirectoryReader::resolve(QString *path) const
{
    for (int depth = 0; depth <= kMaxDepth && path->startsWith(QChar(0x1)); ++depth) {
        const qsizetype end = path->indexOf(QLatin1Char('/'));
        const auto placed = m_placed.constFind(path->left(end < 0 ? path->size() : end));
        if (placed == m_placed.cend())
            return false;
        *path = *placed + (end < 0 ? QString() : path->mid(end));
    }
    return !path->startsWith(QChar(0x1));
}
