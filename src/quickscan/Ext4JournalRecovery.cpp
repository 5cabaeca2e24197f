/*
 * Recovers deleted ext2/3/4 files from the copies of metadata blocks kept in the file system's
 * JBD2 journal. recover drives a Recovery object in a fixed order. readGeometry reads the
 * superblock and inode table locations, and readJournal parses the journal through a windowed
 * reader. collectInodes keeps the newest live copy of each regular file and folder inode found in
 * journaled inode-table blocks, and deletedCandidates keeps the files whose on-disk inode now has
 * no links. collectNames then reads journaled folder blocks for entries naming those files or any
 * folder, and each candidate gets a block list rebuilt as of its copy's transaction, a name and a
 * folder path.
 */
#include "quickscan/Ext4JournalRecovery.h"

#include "quickscan/Jbd2Journal.h"

#include <QDebug>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

quint16 le16(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint16(u[0] | quint16(u[1]) << 8);
}

quint32 le32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

constexpr quint32 kCompatHasJournal = 0x4;
constexpr quint32 kIncompatMetaBg = 0x10;
constexpr quint32 kIncompat64Bit = 0x80;
constexpr quint32 kInodeExtents = 0x80000;
constexpr quint32 kInodeInlineData = 0x10000000;
constexpr quint16 kModeTypeMask = 0xF000;
constexpr quint16 kModeRegular = 0x8000;
constexpr quint16 kModeDirectory = 0x4000;
constexpr quint16 kExtentMagic = 0xF30A;
// Inode 2 is the root folder, where folderPath stops climbing.
constexpr quint64 kRootFolder = 2;
// Bounds against crafted metadata: how deep an extent tree or a folder chain
// may go, and how many pieces one file's block list may have.
constexpr int kMaxTreeDepth = 5;
constexpr int kMaxFolderDepth = 64;
constexpr int kMaxExtents = 1 << 20;

// The parts of the superblock and group descriptors the journal's copies are
// read against.
struct Geometry {
    quint32 blockSize = 0;
    quint64 blockCount = 0;
    quint32 inodesCount = 0;
    quint32 inodesPerGroup = 0;
    quint32 inodeSize = 0;
    quint32 journalInode = 0;
    quint32 inodeTableBlocks = 0;
    // Start of each group's inode table, by group; and (start, group) sorted.
    QList<quint64> tableStart;
    std::map<quint64, quint32> tableByStart;
};

struct InodeCopy {
    quint32 sequence = 0;
    QByteArray bytes;
};

// A folder entry seen in a copy of a folder block.
struct NameEntry {
    QString name;
    quint64 folderBlock = 0;
    quint32 sequence = 0;      // the latest transaction whose copy shows it
    quint32 firstSequence = 0; // the earliest
};

// One piece of a file's block list: `length` blocks from `physical`, at block
// `logical` of the file.
struct Extent {
    quint64 logical;
    quint64 physical;
    quint64 length;
};

// Journal blocks read ahead together.
struct JournalWindow {
    // The window spans 256 KiB whatever the block size: 64 blocks of 4 KiB, or 256 blocks of 1
    // KiB.
    static constexpr quint64 kBlocks = 64; // in 4 KiB units
    quint64 first = 0;
    quint64 count = 0;
    QByteArray bytes;
};

class Recovery {
public:
    Recovery(TSK_FS_INFO *fs, const std::atomic<bool> &stop) : m_fs(fs), m_stop(stop) {}

    bool readGeometry(QString *error);
    bool readJournal(QString *error);
    void sortCopies();
    // Walks the copies of inode-table blocks: live regular files and folders.
    void collectInodes();
    // Walks the copies of every other block for folder entries that point to
    // one of `wanted`, and the "." entries that say which folder a block is.
    void collectNames(const QSet<quint64> &wanted);
    QList<quint64> deletedCandidates() const;
    bool blockList(const InodeCopy &copy, QList<FileRun> *runs, quint64 size) const;
    QString nameOf(quint64 inode, quint32 before, quint64 *folder) const;
    QString folderPath(quint64 folder, const QHash<quint64, QString> &live, int depth = 0) const;

    Geometry geo;
    jbd2::Journal journal;
    QHash<quint64, InodeCopy> files;   // newest live copy of each regular file
    QHash<quint64, InodeCopy> folders; // newest live copy of each folder
    QHash<quint64, QList<NameEntry>> names; // by the inode the entry points to
    QHash<quint64, quint64> blockOwner;     // folder block -> folder inode

private:
    bool readDisk(quint64 offset, char *buffer, qint64 length) const
    {
        return tsk::readFileSystem(m_fs, qint64(offset), buffer, length) == length;
    }
    bool inodeOnDisk(quint64 inode, QByteArray *bytes) const;
    // The block as it was at transaction `before` or earlier where the
    // journal has such a copy, else as the disk has it now.
    QByteArray blockAsOf(quint64 block, quint32 before) const;
    bool walkExtents(const char *node, int length, int depth, quint32 before, QList<Extent> *out) const;
    bool walkMap(quint64 block, int level, quint32 before, quint64 *logical, quint64 needed, QList<Extent> *out) const;
    void readFolderBlock(const QByteArray &data, quint64 block, quint32 sequence, const QSet<quint64> &wanted);
    bool inInodeTable(quint64 block, quint64 *start, quint32 *group) const;

    TSK_FS_INFO *m_fs;
    const std::atomic<bool> &m_stop;
    tsk::FilePtr m_journalFile;
};

bool Recovery::readGeometry(QString *error)
{
    char sb[1024];
    // The primary superblock starts at byte 1024 of the file system; 0xEF53 at offset 0x38 is its
    // magic.
    if (!readDisk(1024, sb, sizeof sb) || le16(sb + 0x38) != 0xEF53) {
        *error = QStringLiteral("no ext2/3/4 superblock");
        return false;
    }
    const quint32 logBlock = le32(sb + 0x18);
    if (logBlock > 6) {
        *error = QStringLiteral("unusable block size");
        return false;
    }
    // Block size is 1024 shifted by the log field, so the accepted values 0 to 6 give 1 KiB to 64
    // KiB.
    geo.blockSize = 1024u << logBlock;
    const quint32 incompat = le32(sb + 0x60);
    geo.blockCount = le32(sb + 0x04);
    if (incompat & kIncompat64Bit)
        geo.blockCount |= quint64(le32(sb + 0x150)) << 32;
    geo.inodesCount = le32(sb + 0x00);
    geo.inodesPerGroup = le32(sb + 0x28);
    // A revision field of 0 means fixed 128-byte inodes; later revisions state the size at 0x58.
    geo.inodeSize = le32(sb + 0x4C) == 0 ? 128 : le16(sb + 0x58);
    geo.journalInode = le32(sb + 0xE0);
    const quint32 firstDataBlock = le32(sb + 0x14);
    const quint32 blocksPerGroup = le32(sb + 0x20);
    if (!(le32(sb + 0x5C) & kCompatHasJournal) || geo.journalInode == 0) {
        *error = QStringLiteral("the file system has no journal of its own");
        return false;
    }
    if (incompat & kIncompatMetaBg) {
        *error = QStringLiteral("group descriptors in meta groups are not read");
        return false;
    }
    if (geo.inodeSize < 128 || geo.inodeSize > geo.blockSize || (geo.inodeSize & (geo.inodeSize - 1)) != 0
        || geo.inodesPerGroup == 0 || blocksPerGroup == 0 || geo.blockCount <= firstDataBlock) {
        *error = QStringLiteral("inconsistent superblock");
        return false;
    }
    // Groups cover the blocks after firstDataBlock, rounded up: 100000 blocks from block 0 at
    // 32768 per group gives 4 groups.
    const quint64 groups = (geo.blockCount - firstDataBlock + blocksPerGroup - 1) / blocksPerGroup;
    // Rejects a group count whose inodes would far exceed what a 32-bit inode number can address.
    if (groups == 0 || groups * geo.inodesPerGroup > quint64(0xFFFFFFFF) + geo.inodesPerGroup) {
        *error = QStringLiteral("inconsistent superblock");
        return false;
    }
    // Without the 64-bit feature descriptors are 32 bytes; with it the superblock's size field is
    // used, but never below 32.
    const quint32 descSize = (incompat & kIncompat64Bit) ? qMax<quint32>(32, le16(sb + 0xFE)) : 32;
    if (descSize > 1024) {
        *error = QStringLiteral("inconsistent superblock");
        return false;
    }
    QByteArray table(qsizetype(groups * descSize), Qt::Uninitialized);
    // The descriptor table begins in the block after the superblock's: block 2 (byte 2048) with 1
    // KiB blocks where firstDataBlock is 1, block 1 (byte 4096) with 4 KiB blocks where it is 0.
    if (!readDisk(quint64(firstDataBlock + 1) * geo.blockSize, table.data(), table.size())) {
        *error = QStringLiteral("the group descriptors cannot be read");
        return false;
    }
    // With 8192 inodes of 256 bytes per group and 4 KiB blocks, each inode table spans 512 blocks.
    geo.inodeTableBlocks = quint32((quint64(geo.inodesPerGroup) * geo.inodeSize + geo.blockSize - 1) / geo.blockSize);
    for (quint64 g = 0; g < groups; ++g) {
        const char *d = table.constData() + g * descSize;
        quint64 start = le32(d + 0x08);
        // Descriptors of 64 bytes or more carry the high 32 bits of the table start at 0x28.
        if (descSize >= 64)
            start |= quint64(le32(d + 0x28)) << 32;
        geo.tableStart.append(start);
        // tableStart keeps an entry for every group so inodeOnDisk can index it by group number;
        // only tables lying inside the volume go into the lookup used to classify journaled
        // blocks.
        if (start != 0 && start + geo.inodeTableBlocks <= geo.blockCount)
            geo.tableByStart.emplace(start, quint32(g));
    }
    return true;
}

bool Recovery::readJournal(QString *error)
{
    QString tskError;
    m_journalFile = tsk::openFileByAddress(m_fs, TSK_INUM_T(geo.journalInode), &tskError);
    if (!m_journalFile || !m_journalFile->meta) {
        *error = QStringLiteral("the journal cannot be opened: %1").arg(tskError);
        return false;
    }
    TSK_FS_FILE *file = m_journalFile.get();
    const quint64 blocks = quint64(qMax<TSK_OFF_T>(0, file->meta->size)) / geo.blockSize;
    const quint32 blockSize = geo.blockSize;
    // The journal is read front to back once, then copies here and there: a
    // window of blocks read at once keeps libtsk's per-call mapping of file
    // offsets to disk blocks off the per-block path.
    auto window = std::make_shared<JournalWindow>();
    // Accepts only whole-block reads inside the journal; a block outside the current window
    // refills the window starting at that block.
    const auto reader = [file, blockSize, blocks, window](quint64 index, char *buffer, quint32 length) {
        if (length != blockSize || index >= blocks)
            return false;
        if (index < window->first || index >= window->first + window->count) {
            // Reads up to the window's size but never past the journal's last block.
            const quint64 count = qMin<quint64>(JournalWindow::kBlocks * 4096 / blockSize, blocks - index);
            window->bytes.resize(qsizetype(count * blockSize));
            const qint64 got = tsk::readFile(file, qint64(index * blockSize), window->bytes.data(), window->bytes.size());
            // A read shorter than one block empties the window so the next call reads again; a
            // partial read keeps only its whole blocks.
            if (got < qint64(blockSize)) {
                window->count = 0;
                return false;
            }
            window->first = index;
            window->count = quint64(got) / blockSize;
        }
        memcpy(buffer, window->bytes.constData() + (index - window->first) * blockSize, blockSize);
        return true;
    };
    if (!journal.parse(reader, blocks, geo.blockSize)) {
        *error = journal.error();
        return false;
    }
    return true;
}

bool Recovery::inInodeTable(quint64 block, quint64 *start, quint32 *group) const
{
    // upper_bound followed by one step back finds the table with the greatest start not above
    // `block`; the block belongs to that table only if it lies within inodeTableBlocks of the
    // start.
    auto table = geo.tableByStart.upper_bound(block);
    if (table == geo.tableByStart.begin())
        return false;
    --table;
    if (block >= table->first + geo.inodeTableBlocks)
        return false;
    *start = table->first;
    *group = table->second;
    return true;
}

void Recovery::collectInodes()
{
    const quint32 perBlock = geo.blockSize / geo.inodeSize;
    for (auto it = journal.copies().cbegin(); it != journal.copies().cend(); ++it) {
        if (m_stop.load())
            return;
        const quint64 block = it.key();
        quint64 start = 0;
        quint32 group = 0;
        if (!inInodeTable(block, &start, &group))
            continue;
        // Inodes are numbered from 1: in group 1 with 8192 per group, block offset 2 of the table
        // at 16 inodes per block starts at 8192 + 32 + 1 = 8225.
        const quint64 first = quint64(group) * geo.inodesPerGroup + (block - start) * perBlock + 1;
        for (const jbd2::BlockCopy &copy : it.value()) {
            const QByteArray data = journal.read(copy);
            if (data.size() != qsizetype(geo.blockSize))
                continue;
            for (quint32 k = 0; k < perBlock; ++k) {
                const quint64 inode = first + k;
                // The last table block may extend past the group's inodes, and the last group past
                // inodesCount; the rest of such a block is not read as inodes.
                if (inode > geo.inodesCount || (block - start) * perBlock + k >= geo.inodesPerGroup)
                    break;
                const char *raw = data.constData() + k * geo.inodeSize;
                const quint16 mode = le16(raw);
                const quint16 links = le16(raw + 0x1A);
                const quint32 dtime = le32(raw + 0x14);
                // Only inodes in use in this copy are kept: at least one link and no deletion
                // time.
                if (links == 0 || dtime != 0)
                    continue;
                QHash<quint64, InodeCopy> *target = nullptr;
                if ((mode & kModeTypeMask) == kModeRegular)
                    target = &files;
                else if ((mode & kModeTypeMask) == kModeDirectory)
                    target = &folders;
                else
                    continue;
                // The file size joins the low 32 bits at 0x04 with the high 32 bits at 0x6C; empty
                // regular files have nothing to recover and are skipped.
                const quint64 size = le32(raw + 0x04) | quint64(le32(raw + 0x6C)) << 32;
                if (target == &files && size == 0)
                    continue;
                InodeCopy &kept = (*target)[inode];
                // The stored copy is replaced unless it is from a later transaction, so the newest
                // copy wins and a tie goes to the copy read later.
                if (kept.bytes.isEmpty() || !jbd2::Journal::sequenceAfter(kept.sequence, copy.sequence))
                    kept = {copy.sequence, QByteArray(raw, geo.inodeSize)};
            }
        }
    }
}

void Recovery::collectNames(const QSet<quint64> &wanted)
{
    for (auto it = journal.copies().cbegin(); it != journal.copies().cend(); ++it) {
        if (m_stop.load())
            return;
        quint64 start = 0;
        quint32 group = 0;
        // Inode-table blocks hold no folder entries, so their copies are skipped.
        if (inInodeTable(it.key(), &start, &group))
            continue;
        for (const jbd2::BlockCopy &copy : it.value()) {
            const QByteArray data = journal.read(copy);
            if (data.size() == qsizetype(geo.blockSize))
                readFolderBlock(data, it.key(), copy.sequence, wanted);
        }
    }
}

void Recovery::readFolderBlock(const QByteArray &data, quint64 block, quint32 sequence, const QSet<quint64> &wanted)
{
    // A folder block is a chain of entries that ends exactly at the block's
    // end; anything else (a file's data, an index node) is not read as names.
    // The chain is checked whole before any name is taken.
    const char *p = data.constData();
    const quint32 size = geo.blockSize;
    struct Entry {
        quint64 inode;
        quint32 at;
        quint32 length;
    };
    QVarLengthArray<Entry, 128> entries;
    quint32 offset = 0;
    while (offset < size) {
        if (offset + 8 > size)
            return;
        const quint64 inode = le32(p + offset);
        quint32 recordLength = le16(p + offset + 4);
        // The 16-bit length field cannot hold 65536, so in a 64 KiB block a first entry with 0 or
        // 65535 is read as spanning the whole block.
        if ((recordLength == 0 || recordLength == 65535) && size == 65536 && offset == 0)
            recordLength = size;
        const quint32 nameLength = uchar(p[offset + 6]);
        const quint32 type = uchar(p[offset + 7]);
        // Each record must be at least its 8-byte header, 4-aligned, inside the block and long
        // enough for its name, and it must point at an inode that exists; one bad record rejects
        // the whole block.
        if (recordLength < 8 || recordLength % 4 != 0 || offset + recordLength > size || nameLength + 8 > recordLength
            || inode > geo.inodesCount)
            return;
        if (inode != 0) {
            // A used entry needs a non-empty name and a file type from 0 to 7.
            if (nameLength == 0 || type > 7)
                return;
            const char *name = p + offset + 8;
            // A slash or NUL cannot appear in an ext name, so a block containing one is treated as
            // other data.
            if (memchr(name, '/', nameLength) || memchr(name, '\0', nameLength))
                return;
            entries.append({inode, offset + 8, nameLength});
        }
        offset += recordLength;
    }
    auto isDot = [p](const Entry &e) { return e.length == 1 && p[e.at] == '.'; };
    auto isDotDot = [p](const Entry &e) { return e.length == 2 && p[e.at] == '.' && p[e.at + 1] == '.'; };
    // A block whose first entry is "." is a folder's first block, and that entry gives the folder
    // that owns it.
    if (!entries.isEmpty() && isDot(entries.first()))
        blockOwner.insert(block, entries.first().inode);
    for (const Entry &e : entries) {
        // "." and ".." are skipped because they name the folder itself and its parent, not the
        // wanted inode.
        if (!wanted.contains(e.inode) || isDot(e) || isDotDot(e))
            continue;
        const QString name = QString::fromUtf8(p + e.at, e.length);
        // The same entry in many copies of its block is kept once, with the
        // earliest and the latest transaction that show it.
        QList<NameEntry> &list = names[e.inode];
        auto same = std::find_if(list.begin(), list.end(), [&](const NameEntry &n) { return n.folderBlock == block && n.name == name; });
        if (same == list.end()) {
            list.append({name, block, sequence, sequence});
        } else {
            if (jbd2::Journal::sequenceAfter(same->firstSequence, sequence))
                same->firstSequence = sequence;
            if (jbd2::Journal::sequenceAfter(sequence, same->sequence))
                same->sequence = sequence;
        }
    }
}

bool Recovery::inodeOnDisk(quint64 inode, QByteArray *bytes) const
{
    // Inode 0 does not exist, and numbers above inodesCount are out of range.
    if (inode == 0 || inode > geo.inodesCount)
        return false;
    const quint64 group = (inode - 1) / geo.inodesPerGroup;
    const quint64 index = (inode - 1) % geo.inodesPerGroup;
    if (group >= quint64(geo.tableStart.size()) || geo.tableStart.at(group) == 0)
        return false;
    bytes->resize(geo.inodeSize);
    // Reads the inode as the disk holds it now, not from the journal.
    return readDisk(geo.tableStart.at(group) * geo.blockSize + index * geo.inodeSize, bytes->data(), geo.inodeSize);
}

QList<quint64> Recovery::deletedCandidates() const
{
    QList<quint64> out;
    QByteArray now;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!inodeOnDisk(it.key(), &now))
            continue;
        // Free now: no links left (the deletion sets a deletion time and
        // clears the mode or keeps it; either way no folder points here).
        if (le16(now.constData() + 0x1A) != 0)
            continue;
        out.append(it.key());
    }
    std::sort(out.begin(), out.end());
    return out;
}

QByteArray Recovery::blockAsOf(quint64 block, quint32 before) const
{
    const auto found = journal.copies().constFind(block);
    if (found != journal.copies().cend()) {
        // Walks the block's copies from the back and returns the first whose sequence is `before`
        // or earlier.
        for (auto it = found->crbegin(); it != found->crend(); ++it) {
            if (it->sequence == before || jbd2::Journal::sequenceAfter(before, it->sequence))
                return journal.read(*it);
        }
    }
    QByteArray data(geo.blockSize, Qt::Uninitialized);
    // Blocks past the volume's end give an empty array, which callers reject by its size.
    if (block >= geo.blockCount || !readDisk(block * geo.blockSize, data.data(), data.size()))
        return {};
    return data;
}

bool Recovery::walkExtents(const char *node, int length, int depth, quint32 before, QList<Extent> *out) const
{
    // An extent node is a 12-byte header (magic, entry count, depth at offset 6) followed by
    // 12-byte entries.
    if (length < 12 || le16(node) != kExtentMagic)
        return false;
    const int entries = le16(node + 2);
    const int nodeDepth = le16(node + 6);
    // The stored depth must equal the depth expected here, so each level down must say one less; a
    // tree claiming a loop or too deep a level fails, and entries beyond the given length are
    // refused.
    if (nodeDepth != depth || depth > kMaxTreeDepth || 12 + entries * 12 > length)
        return false;
    for (int i = 0; i < entries; ++i) {
        const char *e = node + 12 + i * 12;
        if (depth == 0) {
            quint32 count = le16(e + 4);
            // An extent reserved but never written reads as zeros: its blocks
            // hold no data of this file.
            if (count > 32768)
                return false;
            // A leaf entry gives the logical block at 0, the length at 4, and the 48-bit start
            // split into high 16 bits at 6 and low 32 bits at 8.
            const quint64 physical = quint64(le16(e + 6)) << 32 | le32(e + 8);
            if (count == 0 || physical == 0 || physical + count > geo.blockCount || out->size() >= kMaxExtents)
                return false;
            out->append({le32(e), physical, count});
        } else {
            // An index entry gives its child node's block as low 32 bits at 4 and high 16 bits at
            // 8; the child is read as of the same transaction.
            const quint64 child = quint64(le16(e + 8)) << 32 | le32(e + 4);
            if (child == 0 || child >= geo.blockCount)
                return false;
            const QByteArray data = blockAsOf(child, before);
            if (data.size() != qsizetype(geo.blockSize)
                || !walkExtents(data.constData(), data.size(), depth - 1, before, out))
                return false;
        }
    }
    return true;
}

bool Recovery::walkMap(quint64 block, int level, quint32 before, quint64 *logical, quint64 needed,
                       QList<Extent> *out) const
{
    // A zero pointer is a hole, and it fails the walk, as does a block past the volume.
    if (block == 0 || block >= geo.blockCount)
        return false;
    if (level == 0) {
        if (out->size() >= kMaxExtents)
            return false;
        // A data block that continues the last extent both on disk and in the file lengthens that
        // extent instead of adding a new one.
        if (!out->isEmpty() && out->last().physical + out->last().length == block
            && out->last().logical + out->last().length == *logical)
            ++out->last().length;
        else
            out->append({*logical, block, 1});
        ++*logical;
        return true;
    }
    const QByteArray data = blockAsOf(block, before);
    if (data.size() != qsizetype(geo.blockSize))
        return false;
    // An indirect block holds blockSize/4 pointers; the walk stops once `needed` blocks are found,
    // so pointers past the file's end are not followed.
    for (quint32 i = 0; i < geo.blockSize / 4 && *logical < needed; ++i) {
        if (!walkMap(le32(data.constData() + i * 4), level - 1, before, logical, needed, out))
            return false;
    }
    return true;
}

bool Recovery::blockList(const InodeCopy &copy, QList<FileRun> *runs, quint64 size) const
{
    const char *raw = copy.bytes.constData();
    const quint32 flags = le32(raw + 0x20);
    // Data stored inside the inode has no blocks to list.
    if (flags & kInodeInlineData)
        return false;
    // needed rounds the size up to whole blocks: 10000 bytes at 4096 per block needs 3.
    const quint64 needed = (size + geo.blockSize - 1) / geo.blockSize;
    QList<Extent> extents;
    if (flags & kInodeExtents) {
        // The extent root sits in the 60-byte block map area at 0x28, a 12-byte header with up to
        // four entries; its own depth field gives the starting depth.
        if (!walkExtents(raw + 0x28, 60, le16(raw + 0x28 + 6), copy.sequence, &extents))
            return false;
    } else {
        quint64 logical = 0;
        for (int i = 0; i < 15 && logical < needed; ++i) {
            // Pointers 0 to 11 point at data, 12 at a single indirect block, 13 at a double and 14
            // at a triple, so level is i - 11 for the last three.
            const int level = i < 12 ? 0 : i - 11;
            if (!walkMap(le32(raw + 0x28 + i * 4), level, copy.sequence, &logical, needed, &extents))
                return false;
        }
    }
    std::sort(extents.begin(), extents.end(), [](const Extent &a, const Extent &b) { return a.logical < b.logical; });
    // The runs are read one after the other, so the file's blocks must follow
    // from its first block without a hole up to its size.
    quint64 expected = 0;
    for (const Extent &e : std::as_const(extents)) {
        if (expected >= needed)
            break;
        if (e.logical != expected)
            return false;
        // The last extent is cut at `needed`, and physically adjacent pieces merge: extents (0,
        // 500, 4) and (4, 504, 8) with needed 10 give one run of 10 blocks from 500.
        const quint64 take = qMin(e.length, needed - expected);
        if (!runs->isEmpty() && runs->last().startCluster + runs->last().lengthClusters == e.physical)
            runs->last().lengthClusters += take;
        else
            runs->append(FileRun{e.physical, take});
        expected += take;
    }
    // Fewer blocks than the size needs means the list is not whole.
    return expected == needed;
}

QString Recovery::nameOf(quint64 inode, quint32 before, quint64 *folder) const
{
    const auto found = names.constFind(inode);
    if (found == names.cend() || found->isEmpty())
        return {};
    auto notLater = [before](quint32 sequence) { return sequence == before || jbd2::Journal::sequenceAfter(before, sequence); };
    // The newest entry seen no later than the inode's copy: after that the
    // inode number may have gone to another file. Failing that, the one seen
    // first after it.
    const NameEntry *best = nullptr;
    quint32 bestSequence = 0;
    bool bestNotLater = false;
    for (const NameEntry &e : *found) {
        // An entry counts as early when its first sighting is no later than `before`; its sequence
        // is then its latest sighting if that is no later too, else its first sighting.
        const bool early = notLater(e.firstSequence);
        const quint32 sequence = notLater(e.sequence) ? e.sequence : e.firstSequence;
        const bool better = !best || (early && !bestNotLater)
                            || (early == bestNotLater && (early ? jbd2::Journal::sequenceAfter(sequence, bestSequence)
                                                                : jbd2::Journal::sequenceAfter(bestSequence, sequence)));
        if (better) {
            best = &e;
            bestSequence = sequence;
            bestNotLater = early;
        }
    }
    *folder = blockOwner.value(best->folderBlock, 0);
    return best->name;
}

QString Recovery::folderPath(quint64 folder, const QHash<quint64, QString> &live, int depth) const
{
    if (folder == kRootFolder)
        return QStringLiteral("/");
    const auto known = live.constFind(folder);
    // Folders whose paths the caller already knows end the climb at once.
    if (known != live.cend())
        return *known;
    quint64 parent = 0;
    const auto copy = folders.constFind(folder);
    // A folder without a journaled copy uses sequence 0 as its cut-off.
    const quint32 before = copy != folders.cend() ? copy->sequence : 0;
    const QString name = nameOf(folder, before, &parent);
    // Stops on an unknown name or parent, a folder that is its own parent, or more than
    // kMaxFolderDepth levels, giving an empty path.
    if (name.isEmpty() || parent == 0 || parent == folder || depth >= kMaxFolderDepth)
        return {};
    const QString above = folderPath(parent, live, depth + 1);
    if (above.isEmpty())
        return {};
    // A folder directly under the root yields its bare name; deeper folders join their names with
    // '/'.
    return above == QLatin1String("/") ? name : above + QLatin1Char('/') + name;
}

QDateTime timeOf(const char *raw, int secondsAt, quint32 inodeSize, int extraAt)
{
    qint64 seconds = le32(raw + secondsAt);
    // The extra field's low two bits widen the seconds past 2038.
    if (inodeSize > 128 && extraAt > 0 && quint32(0x80 + le16(raw + 0x80)) >= quint32(extraAt + 4))
        seconds += qint64(le32(raw + extraAt) & 3) << 32;
    else
        seconds = qint32(quint32(seconds));
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

Ext4JournalRecovery::Ext4JournalRecovery(TSK_FS_INFO *fs, qint64 partitionOffset, const std::atomic<bool> &stop)
    : m_fs(fs), m_partitionOffset(partitionOffset), m_stop(stop)
{
}

QList<DeletedFileMetadata> Ext4JournalRecovery::recover(QString *error)
{
    QList<DeletedFileMetadata> out;
    Recovery r(m_fs, m_stop);
    // Geometry must be read before the journal, since the journal reader needs the block size and
    // the journal inode.
    if (!r.readGeometry(error) || !r.readJournal(error))
        return out;
    m_counts.transactions = int(r.journal.committedTransactions().size());
    m_counts.droppedCopies = r.journal.droppedCopies();
    for (const auto &list : r.journal.copies())
        m_counts.blockCopies += int(list.size());
    r.collectInodes();
    const QList<quint64> deleted = r.deletedCandidates();
    // Folders are wanted too, so that their own names can be found for folderPath.
    QSet<quint64> wanted(deleted.cbegin(), deleted.cend());
    for (auto it = r.folders.cbegin(); it != r.folders.cend(); ++it)
        wanted.insert(it.key());
    r.collectNames(wanted);

    // Folder blocks without a "." entry (the later blocks of a big folder)
    // belong to whichever folder's block list holds them.
    for (auto it = r.folders.cbegin(); it != r.folders.cend(); ++it) {
        QList<FileRun> runs;
        // Only the low 32 bits of the folder's size are used.
        const quint64 size = le32(it->bytes.constData() + 0x04);
        if (!r.blockList(*it, &runs, size))
            continue;
        for (const FileRun &run : std::as_const(runs))
            for (quint64 b = 0; b < run.lengthClusters && b < 4096; ++b)
                r.blockOwner.insert(run.startCluster + b, it.key());
    }

    const QString fsType = tsk::fileSystemTypeName(m_fs);
    m_counts.candidates = int(deleted.size());
    for (const quint64 inode : deleted) {
        if (m_stop.load())
            break;
        // Every candidate came from `files`, so its copy is there.
        const InodeCopy &copy = r.files.value(inode);
        const char *raw = copy.bytes.constData();
        const quint64 size = le32(raw + 0x04) | quint64(le32(raw + 0x6C)) << 32;
        DeletedFileMetadata record;
        if (!r.blockList(copy, &record.runlist, size)) {
            ++m_counts.leftOut;
            qDebug() << "[Ext4Journal] Inode" << inode << "left out: its block list is not whole in the journal";
            continue;
        }
        quint64 folder = 0;
        QString name = r.nameOf(inode, copy.sequence, &folder);
        QString parent;
        if (!name.isEmpty())
            parent = r.folderPath(folder, m_folderPaths);
        // When the journal held no name, a path the caller supplied is split at its last '/':
        // "/a/b.txt" gives name "b.txt" and parent "/a", and "x" gives parent "/".
        if (name.isEmpty() && m_deletedNames.contains(inode)) {
            const QString path = m_deletedNames.value(inode);
            name = path.section(QLatin1Char('/'), -1);
            parent = path.section(QLatin1Char('/'), 0, -2);
            if (parent.isEmpty())
                parent = QStringLiteral("/");
        }
        if (name.isEmpty())
            name = QStringLiteral("OrphanFile-%1").arg(inode);
        if (parent.isEmpty())
            parent = tsk::orphanFolderName();

        record.fileName = name;
        record.extension = recordExtension(name);
        record.fullPath = parent + QLatin1Char('/') + name;
        record.fileSize = size;
        record.fileSystemType = fsType;
        record.isValid = true;
        record.id = qint64(inode);
        record.mftEntryId = inode;
        record.parentEntryId = folder;
        record.partitionOffset = m_partitionOffset;
        record.foundBy = DeletedFileMetadata::FoundBy::Journal;
        record.blockSize = r.geo.blockSize;
        record.readThroughMetadata = false;
        record.modified = timeOf(raw, 0x10, r.geo.inodeSize, 0x88);
        // Creation time uses the crtime at 0x90 when the inode's extra space reaches 0x94;
        // otherwise it uses the change time at 0x0C.
        record.created = r.geo.inodeSize > 128 && quint32(0x80 + le16(raw + 0x80)) >= 0x94u ? timeOf(raw, 0x90, r.geo.inodeSize, 0x94)
                                                                                  : timeOf(raw, 0x0C, r.geo.inodeSize, 0x84);
        out.append(record);
    }
    qDebug() << "[Ext4Journal]" << m_counts.transactions << "transactions," << m_counts.blockCopies << "block copies ("
             << m_counts.droppedCopies << "dropped)," << out.size() << "deleted files," << m_counts.leftOut << "left out";
    return out;
}
