#include "quickscan/TSKMetadataExtractor.h"

#include "drives/DevicePathUtils.h"
#include "platform/RawDevice.h"
#include "quickscan/Ext4JournalRecovery.h"
#include "quickscan/RawFolderReader.h"
#include "quickscan/TskAdapter.h"

#include <QDebug>
#include <QTimeZone>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr quint64 kNoBlock = ~quint64(0);
constexpr qint64 kMiB = 1048576;
// NTFS keeps its metadata files in the first MFT records (0 to 15, 16 to 23
// reserved); a user's file never gets one of them.
constexpr quint64 kFirstNtfsUserRecord = 24;
// How often a walk that finds nothing still says it is alive.
constexpr quint32 kNamesPerProgressCheck = 256;
constexpr qint64 kProgressIntervalMs = 50;

// Boot-sector names that mark a file system worth walking: field offset and
// the 8-byte name found there.
struct BootSignature {
    int offset;
    const char *name;
};
constexpr BootSignature kBootSignatures[] = {
    {3, "NTFS    "},
    {82, "FAT32   "},
    {3, "EXFAT   "},
    {54, "FAT16   "},
};

} // namespace

void runlistBlockCallback(RunCollector &c, quint64 address)
{
    if (address == 0 || address == kNoBlock)
        return;
    if (!c.hasCurrent) {
        c.currentStart = address;
        c.currentLength = 1;
        c.hasCurrent = true;
    } else if (address == c.currentStart + c.currentLength) {
        ++c.currentLength;
    } else {
        c.runs->append(FileRun{c.currentStart, c.currentLength});
        c.currentStart = address;
        c.currentLength = 1;
    }
}

struct TSKMetadataExtractor::OpenFileSystems {
    std::map<qint64, tsk::FileSystemPtr> byOffset;
};

TSKMetadataExtractor::TSKMetadataExtractor(const QString &drivePath, QObject *parent)
    : QObject(parent), m_drivePath(drivePath), m_open(std::make_unique<OpenFileSystems>())
{
    registerScanRecordTypes();
}

TSKMetadataExtractor::~TSKMetadataExtractor() = default;

void TSKMetadataExtractor::stopExtraction()
{
    m_stop.store(true);
}

void TSKMetadataExtractor::extractFilesAsync()
{
    m_filesFound = 0;
    m_sourceLost = false;
    m_readFailures.reset(0);
    m_walkedOffsets.clear();
    m_reported.clear();
    m_sinceProgress.start();

    const PhysicalDriveMapping mapping = DevicePathUtils::getPhysicalDriveAndOffset(m_drivePath);
    if (!mapping.ok) {
        qWarning() << "[TSK] Cannot map drive to PhysicalDrive!";
        emit sourceFailed(QStringLiteral("cannot find the disk that holds %1").arg(m_drivePath));
        emit extractionFinished(0);
        return;
    }

    QString error;
    tsk::ImagePtr image = tsk::openImage(mapping.physicalDrivePath, &error);
    if (!image) {
        qWarning() << "[TSK] Failed to open physical drive:" << error;
        // Not a clean scan of an empty disk: the disk was never read.
        emit sourceFailed(QStringLiteral("cannot open %1: %2")
                              .arg(mapping.physicalDrivePath, error.isEmpty() ? QStringLiteral("unknown error") : error));
        emit extractionFinished(0);
        return;
    }
    m_image = image.get();
    m_readFailures.reset(qint64(image->size));
    tsk::watchReads(image.get(), &m_readFailures);

    m_partitionOffset = mapping.partitionOffset;
    walkFileSystemAt(mapping.partitionOffset);

    if (m_filesFound == 0 && !m_stop.load()) {
        bool tableFound = false;
        walkPartitionTable(mapping.partitionOffset, &tableFound);
        if (!tableFound)
            scanForFilesystemSignatures(mapping.partitionOffset);
    }

    // The orphan search reads every metadata entry before it reports one, so
    // it runs when every named file is out.
    if (m_searchOrphans && !m_walkedOffsets.isEmpty() && !m_stop.load()) {
        emit walkProgress(true);
        for (const qint64 offset : std::as_const(m_walkedOffsets)) {
            if (m_stop.load())
                break;
            searchOrphansAt(offset);
        }
    }

    const qint64 sectorSize = qMax<qint64>(1, image->sector_size);
    m_open->byOffset.clear();
    m_image = nullptr;
    image.reset();
    // libtsk picks its own reads and gives up on what fails, so a walk over
    // a disk that stopped answering just ends; failing reads up to the end
    // say that it did.
    const ReadFailures::Summary unread = m_readFailures.summary();
    if (m_sourceLost || (m_readFailures.failingAtEnd() && !diskAnswers(mapping.physicalDrivePath))) {
        const qint64 from = unread.lostFrom >= 0 ? unread.lostFrom : unread.firstOffset;
        const QString why = QStringLiteral("the source cannot be read any more from sector %1 on: %2")
                                .arg(qMax<qint64>(0, from) / sectorSize)
                                .arg(unread.lastError.isEmpty() ? QStringLiteral("read error") : unread.lastError);
        qWarning() << "[TSKMetadataExtractor] Scan stopped:" << why;
        emit sourceFailed(why);
    }
    if (unread.areas > 0) {
        qWarning() << "[TSKMetadataExtractor]" << unread.areas << "areas could not be read, the first at byte" << unread.firstOffset
                   << "- last error:" << unread.lastError;
        emit readErrorsFound(unread.areas);
    }
    emit extractionFinished(int(m_filesFound));
}

bool TSKMetadataExtractor::diskAnswers(const QString &diskPath) const
{
    // libtsk gives up on a walk at its first read that fails, so a walk that
    // ended in failing reads may have met a bad area or a dead disk. A disk
    // that still reads at its start, middle or end is only damaged.
    QString error;
    const std::unique_ptr<RawDevice> disk = RawDevice::open(diskPath, &error);
    if (!disk)
        return false;
    const qint64 last = qMax<qint64>(0, disk->size() - 512);
    char sector[512];
    for (const qint64 at : {qint64(0), last / 2 / 512 * 512, last}) {
        if (disk->readAt(at, sector, qMin<qint64>(512, disk->size() - at)) > 0)
            return true;
    }
    return false;
}

void TSKMetadataExtractor::walkFileSystemAt(qint64 offset)
{
    tsk::FileSystemPtr fs = tsk::openFileSystem(m_image, offset);
    if (!fs)
        return;
    m_fileSystem = fs.get();
    if (!m_walkedOffsets.contains(offset))
        m_walkedOffsets.append(offset);
    m_holdBack = TSK_FS_TYPE_ISEXT(fs->ftype);
    m_heldBack.clear();
    m_folderPaths.clear();
    const TSK_INUM_T start = TSK_FS_TYPE_ISNTFS(fs->ftype) ? TSK_INUM_T(5) : fs->root_inum;
    m_entriesVisited = 0;
    m_entriesTotal = qint64(fs->inum_count);
    m_fat = m_readFatFolders ? RawFolderReader::open(fs.get()) : nullptr;
    QString error;
    if (!tsk::walkNames(fs.get(), start,
                               [this](TSK_FS_FILE *file, const char *path) {
                                   return fileWalkCallback(file, path) ? tsk::Walk::Continue : tsk::Walk::Stop;
                               },
                               &error)
        && !m_stop.load()) {
        qWarning() << "[TSKMetadataExtractor] Directory walk ended early at offset" << offset << "error:" << error;
    }
    if (!m_stop.load())
        emit entriesWalked(m_entriesTotal, m_entriesTotal);
    m_entriesTotal = 0;
    if (m_holdBack) {
        m_holdBack = false;
        recoverFromJournal(fs.get(), offset);
    }
    if (m_fat)
        reportFatFolders(fs.get());
    m_fileSystem = nullptr;
    m_open->byOffset[offset] = std::move(fs);
}

void TSKMetadataExtractor::recoverFromJournal(TSK_FS_INFO *fs, qint64 offset)
{
    QHash<quint64, QString> deletedNames;
    for (const DeletedFileMetadata &held : std::as_const(m_heldBack))
        deletedNames.insert(held.mftEntryId, held.fullPath);
    QList<DeletedFileMetadata> found;
    if (!m_stop.load()) {
        Ext4JournalRecovery journal(fs, offset, m_stop);
        journal.setFolderPaths(m_folderPaths);
        journal.setDeletedNames(deletedNames);
        QString error;
        found = journal.recover(&error);
        if (!error.isEmpty())
            qDebug() << "[TSKMetadataExtractor] No journal read at offset" << offset << ":" << error;
    }
    QSet<quint64> &reported = m_reported[offset];
    QSet<quint64> fromJournal;
    for (const DeletedFileMetadata &record : std::as_const(found)) {
        fromJournal.insert(record.mftEntryId);
        reported.insert(record.mftEntryId);
        report(record);
    }
    for (const DeletedFileMetadata &held : std::as_const(m_heldBack)) {
        if (!fromJournal.contains(held.mftEntryId))
            report(held);
    }
    m_heldBack.clear();
    m_folderPaths.clear();
}

void TSKMetadataExtractor::searchOrphansAt(qint64 offset)
{
    tsk::FileSystemPtr &kept = m_open->byOffset[offset];
    if (!kept)
        kept = tsk::openFileSystem(m_image, offset);
    tsk::FileSystemPtr fs = std::move(kept);
    m_open->byOffset.erase(offset);
    if (!fs)
        return;
    m_fileSystem = fs.get();
    m_partitionOffset = offset;
    m_fat = m_readFatFolders ? RawFolderReader::open(fs.get()) : nullptr;
    m_inOrphanWalk = true;
    QString error;
    if (!tsk::walkOrphans(fs.get(),
                          [this](TSK_FS_FILE *file, const char *path) {
                              return fileWalkCallback(file, path) ? tsk::Walk::Continue : tsk::Walk::Stop;
                          },
                          &error)
        && !m_stop.load()) {
        qWarning() << "[TSKMetadataExtractor] Orphan search ended early at offset" << offset << "error:" << error;
    }
    m_inOrphanWalk = false;
    m_fat.reset();
    m_fileSystem = nullptr;
}

void TSKMetadataExtractor::noteProgress()
{
    ++m_entriesVisited;
    if (++m_namesSinceProgress < kNamesPerProgressCheck)
        return;
    m_namesSinceProgress = 0;
    if (m_readFailures.sourceLost()) {
        // Names still come from libtsk's caches, but the disk behind them is gone.
        m_sourceLost = true;
        m_stop.store(true);
    }
    if (m_sinceProgress.elapsed() < kProgressIntervalMs)
        return;
    m_sinceProgress.restart();
    emit walkProgress(false);
    if (m_entriesTotal > 0)
        emit entriesWalked(m_entriesVisited, m_entriesTotal);
}

bool TSKMetadataExtractor::isSystemFile(const TSK_FS_FILE *file, const QString &parentPath) const
{
    if (!TSK_FS_TYPE_ISNTFS(m_fileSystem->ftype))
        return false;
    if (parentPath.startsWith(QLatin1String("$Extend/")) || parentPath == QLatin1String("$Extend"))
        return true;
    // Metadata files by record number, not by a "$" in the name: a user's
    // "$tmp.log" or a Recycle Bin file ($R..., $I...) is no system file, and
    // the reserved records 16 to 23 show up nameless among the orphans.
    return file->meta->addr < kFirstNtfsUserRecord;
}

void TSKMetadataExtractor::walkPartitionTable(qint64 offset, bool *found)
{
    tsk::VolumeSystemPtr vs = tsk::openVolumeSystem(m_image, offset);
    *found = bool(vs);
    if (!vs)
        return;
    // libtsk counts partition starts from the table's own position, so the
    // table's offset is added: partitions of a table found inside a volume
    // then land where they really are on the disk.
    const qint64 tableOffset = qint64(vs->offset);
    const qint64 blockSize = qint64(vs->block_size);
    tsk::walkPartitions(vs.get(), [&](const TSK_VS_PART_INFO *part) {
        if (m_stop.load())
            return tsk::Walk::Stop;
        if (!part)
            return tsk::Walk::Continue;
        m_partitionOffset = tableOffset + qint64(part->start) * blockSize;
        walkFileSystemAt(m_partitionOffset);
        return tsk::Walk::Continue;
    });
}

void TSKMetadataExtractor::scanForFilesystemSignatures(qint64 baseOffset)
{
    std::vector<qint64> candidates = {32256, kMiB, 135266304};
    for (qint64 k = 0; k < 2048; ++k)
        candidates.push_back(baseOffset + k * kMiB);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    char sector[512];
    for (const qint64 candidate : candidates) {
        if (m_stop.load())
            break;
        if (tsk::readImage(m_image, candidate, sector, sizeof sector) != qint64(sizeof sector))
            continue;
        const bool accepted = std::any_of(std::begin(kBootSignatures), std::end(kBootSignatures),
                                          [&sector](const BootSignature &s) { return std::equal(s.name, s.name + 8, sector + s.offset); });
        if (!accepted)
            continue;
        m_partitionOffset = candidate;
        walkFileSystemAt(candidate);
    }
}

bool TSKMetadataExtractor::fileWalkCallback(TSK_FS_FILE *file, const char *path)
{
    if (m_stop.load())
        return false;
    noteProgress();
    if (!file->name || !file->meta || !file->name->name)
        return true;
    const bool metaFree = (file->meta->flags & TSK_FS_META_FLAG_UNALLOC) != 0;
    if (m_holdBack && !metaFree && TSK_FS_IS_DIR_META(file->meta->type) && !(file->name->flags & TSK_FS_NAME_FLAG_UNALLOC)) {
        const QString folderName = QString::fromUtf8(file->name->name);
        if (folderName != QLatin1String(".") && folderName != QLatin1String(".."))
            m_folderPaths.insert(quint64(file->meta->addr), QString::fromUtf8(path ? path : "") + folderName);
    }
    DeletedFileMetadata::FoundBy how;
    if (m_inOrphanWalk) {
        if (!metaFree)
            return true;
        how = DeletedFileMetadata::FoundBy::Orphan;
    } else if (file->name->flags & TSK_FS_NAME_FLAG_UNALLOC) {
        how = DeletedFileMetadata::FoundBy::DeletedName;
    } else if (metaFree) {
        how = DeletedFileMetadata::FoundBy::FreedIndexSlot;
    } else {
        return true; // a live file
    }
    QString name = QString::fromUtf8(file->name->name);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return true;
    QString parent = QString::fromUtf8(path ? path : "");
    if (m_fat && how != DeletedFileMetadata::FoundBy::FreedIndexSlot)
        mendFatName(file, &parent, &name);
    if (TSK_FS_IS_DIR_META(file->meta->type)) {
        if (!m_inOrphanWalk && how == DeletedFileMetadata::FoundBy::DeletedName)
            reportDeletedFolder(file, parent, name);
        return true;
    }
    if (file->meta->size < 0)
        return true;
    if (m_inOrphanWalk)
        parent = tsk::orphanFolderName() + QLatin1Char('/') + parent;
    if (parent.trimmed().isEmpty())
        parent = QStringLiteral("/");
    if (isSystemFile(file, parent))
        return true;
    QSet<quint64> &reported = m_reported[m_partitionOffset];
    const quint64 address = quint64(file->meta->addr);
    if (reported.contains(address))
        return true;
    reported.insert(address);
    emitMetadata(file, parent, how, name);
    return true;
}

namespace {
QString trimSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}
} // namespace

void TSKMetadataExtractor::mendFatName(const TSK_FS_FILE *file, QString *parentPath, QString *name)
{
    // libtsk shows a deleted entry's short name with "_" for its lost first
    // letter where its long name was there to read, and pairs long-name
    // slots with a deleted entry without checking their checksum; the paths
    // below a folder carry the folder's name as libtsk read it.
    const QString walkParent = trimSlashes(*parentPath);
    const auto mended = m_fatFolderPaths.constFind(walkParent);
    if (mended != m_fatFolderPaths.cend())
        *parentPath = *mended + QLatin1Char('/');
    const QString walkName = *name;
    const QString read = m_fat->nameAt(quint64(file->meta->addr));
    if (!read.isEmpty())
        *name = read;
    if (TSK_FS_IS_DIR_META(file->meta->type) && !m_inOrphanWalk) {
        const QString parent = mended != m_fatFolderPaths.cend() ? *mended : walkParent;
        const QString folder = parent.isEmpty() ? *name : parent + QLatin1Char('/') + *name;
        m_fatFolderPaths.insert(walkParent.isEmpty() ? walkName : walkParent + QLatin1Char('/') + walkName, folder);
        m_fatDeletedFolders.append({quint64(file->meta->addr), folder});
    }
}

void TSKMetadataExtractor::reportFatFolders(TSK_FS_INFO *fs)
{
    // Deleted folders lose their cluster chains, and libtsk reads only their
    // first cluster: the files in the others are read here, with their folders.
    QSet<quint64> &reported = m_reported[m_partitionOffset];
    const auto folders = std::exchange(m_fatDeletedFolders, {});
    const auto emitEntries = [&](const QList<RawFolderReader::Entry> &entries) {
        for (const RawFolderReader::Entry &entry : entries) {
            if (m_stop.load())
                break;
            if (reported.contains(entry.address))
                continue;
            tsk::FilePtr file = tsk::openFileByAddress(fs, TSK_INUM_T(entry.address));
            if (!file || !file->meta || file->meta->size < 0)
                continue;
            // Folders whose entries only this read found are marked deleted
            // like those libtsk's walk passes.
            if (entry.isFolder || TSK_FS_IS_DIR_META(file->meta->type)) {
                if (entry.isFolder && TSK_FS_IS_DIR_META(file->meta->type))
                    reportDeletedFolder(file.get(), entry.folderPath + QLatin1Char('/'), entry.name);
                continue;
            }
            reported.insert(entry.address);
            emitMetadata(file.get(), (entry.folderPath.isEmpty() ? QString() : entry.folderPath) + QLatin1Char('/'),
                         DeletedFileMetadata::FoundBy::DeletedName, entry.name, &entry);
        }
    };
    for (const auto &[address, path] : folders) {
        if (m_stop.load())
            break;
        emitEntries(m_fat->deletedEntriesBelow(address, path, m_stop));
    }
    if (!m_stop.load())
        emitEntries(m_fat->entriesOfOpenFolders(m_stop));
    m_fat.reset();
    m_fatFolderPaths.clear();
}

void TSKMetadataExtractor::emitMetadata(TSK_FS_FILE *file, const QString &parentPath, DeletedFileMetadata::FoundBy how,
                                        const QString &name, const RawFolderReader::Entry *raw)
{
    if (m_stop.load() || !file->meta)
        return;

    DeletedFileMetadata record;
    record.fileName = name.isEmpty() && file->name ? QString::fromUtf8(file->name->name) : name;
    record.extension = recordExtension(record.fileName);
    record.fullPath = parentPath + QLatin1Char('/') + record.fileName;
    record.isDirectory = TSK_FS_IS_DIR_META(file->meta->type);
    record.fileSize = quint64(file->meta->size);
    record.fileSystemType = fileSystemName();
    record.isValid = true;
    record.id = qint64(file->meta->addr);
    record.mftEntryId = quint64(file->meta->addr);
    record.parentEntryId = 0;
    record.partitionOffset = m_partitionOffset;
    // libtsk gives seconds since 1970 in UTC (FAT's local times are taken as
    // this machine's zone); 0 is a time the file system did not record.
    // One zone object for every record: making three anew for each cost a
    // sixth of the record.
    static const QTimeZone utc = QTimeZone::utc();
    const auto timeOf = [](time_t seconds, uint32_t nanoseconds) {
        return seconds > 0 ? QDateTime::fromMSecsSinceEpoch(qint64(seconds) * 1000 + nanoseconds / 1000000, utc) : QDateTime();
    };
    record.created = timeOf(file->meta->crtime, file->meta->crtime_nano);
    record.modified = timeOf(file->meta->mtime, file->meta->mtime_nano);
    record.accessed = timeOf(file->meta->atime, file->meta->atime_nano);

    record.foundBy = how;
    record.blockSize = quint32(m_fileSystem->block_size);
    const quint64 volumeBytes = quint64(m_fileSystem->block_count) * m_fileSystem->block_size;
    if (raw && raw->dataSize >= 0 && !record.isDirectory && record.blockSize > 0 && raw->dataOffset <= volumeBytes
        && quint64(raw->dataSize) <= volumeBytes - raw->dataOffset) {
        // The raw read of the folder knows the file's data better than
        // libtsk's read of its entry.
        record.fileSize = quint64(raw->dataSize);
        record.readThroughMetadata = record.fileSize == 0;
        if (record.fileSize > 0)
            record.runlist = {FileRun{raw->dataOffset / record.blockSize, (record.fileSize + record.blockSize - 1) / record.blockSize}};
    } else if (!record.isDirectory) {
        collectRuns(file, record);
    }

    if (m_holdBack) {
        m_heldBack.append(std::move(record));
        return;
    }
    report(record);
}

void TSKMetadataExtractor::reportDeletedFolder(TSK_FS_FILE *file, QString parent, const QString &name)
{
    if (m_stop.load() || !file->meta)
        return;
    if (parent.trimmed().isEmpty())
        parent = QStringLiteral("/");
    DeletedFileMetadata folder;
    folder.fileName = name;
    folder.fullPath = parent + QLatin1Char('/') + name;
    // One row per folder and partition, however often the walks pass it.
    QSet<quint64> &seen = m_reportedFolders[m_partitionOffset];
    if (seen.contains(quint64(file->meta->addr)))
        return;
    seen.insert(quint64(file->meta->addr));
    folder.isDirectory = true;
    folder.isValid = true;
    folder.id = qint64(file->meta->addr);
    folder.mftEntryId = quint64(file->meta->addr);
    folder.partitionOffset = m_partitionOffset;
    folder.fileSystemType = fileSystemName();
    folder.blockSize = quint32(m_fileSystem->block_size);
    emit deletedFolderFound(folder);
}

const QString &TSKMetadataExtractor::fileSystemName()
{
    // One text shared by every record of a file system, not one made for each.
    if (!m_fileSystemName || m_fileSystemName->first != int(m_fileSystem->ftype))
        m_fileSystemName.emplace(int(m_fileSystem->ftype), tsk::fileSystemTypeName(m_fileSystem));
    return m_fileSystemName->second;
}

void TSKMetadataExtractor::report(const DeletedFileMetadata &record)
{
    ++m_filesFound;
    emit fileFound(record);
    emit progressUpdated(m_filesFound, 0);
}

void TSKMetadataExtractor::collectRuns(TSK_FS_FILE *file, DeletedFileMetadata &record)
{
    if (record.fileSize == 0) {
        record.readThroughMetadata = true;
        return;
    }
    const quint64 blockSize = qMax<quint64>(1, m_fileSystem->block_size);
    const quint64 volumeBlocks = m_fileSystem->block_count;
    const quint64 volumeBytes = volumeBlocks * blockSize;

    // An entry that claims more than its volume holds is damaged or crafted.
    // libtsk builds a file's whole block list before the first block comes
    // back, in time that grows with the square of its fragments (ext2's
    // indirect blocks: one block claimed sixteen million times keeps it busy
    // for hours, deaf to a stop), so such a file gets no runs; the restore
    // reads it through libtsk, cut at the volume's size.
    if (record.fileSize > volumeBytes) {
        qWarning() << "[TSKMetadataExtractor] Size beyond the volume's, runs not walked for" << record.fullPath;
        record.readThroughMetadata = true;
        return;
    }

    constexpr int kNotPlain = TSK_FS_ATTR_RES | TSK_FS_ATTR_COMP | TSK_FS_ATTR_SPARSE;
    constexpr int kNotPlainBlock = TSK_FS_BLOCK_FLAG_RES | TSK_FS_BLOCK_FLAG_COMP | TSK_FS_BLOCK_FLAG_SPARSE;
    bool plain = (tsk::dataAttributeFlags(file) & kNotPlain) == 0;
    bool cut = false;
    quint64 blocks = 0;
    RunCollector collector;
    collector.runs = &record.runlist;
    QString error;
    const bool walked = tsk::walkFileBlocks(file, !m_readBlockContents,
                                            [&](TSK_DADDR_T address, TSK_FS_BLOCK_FLAG_ENUM flags) {
                                                if (m_stop.load()) {
                                                    cut = true;
                                                    return tsk::Walk::Stop;
                                                }
                                                if (++blocks > volumeBlocks) {
                                                    cut = true;
                                                    return tsk::Walk::Stop;
                                                }
                                                if ((flags & kNotPlainBlock) || address == 0 || address == kNoBlock)
                                                    plain = false;
                                                runlistBlockCallback(collector, quint64(address));
                                                return tsk::Walk::Continue;
                                            },
                                            &error);
    if (!walked) {
        qWarning() << "[TSKMetadataExtractor] tsk_fs_file_walk failed for" << record.fullPath << "error:" << error;
    } else if (collector.hasCurrent && collector.currentLength != 0) {
        record.runlist.append(FileRun{collector.currentStart, collector.currentLength});
    }

    quint64 covered = 0;
    for (const FileRun &run : std::as_const(record.runlist))
        covered += run.lengthClusters;
    const bool runsHoldAll = covered >= (record.fileSize + blockSize - 1) / blockSize;
    record.readThroughMetadata = !plain || cut || !walked || !runsHoldAll;
}
