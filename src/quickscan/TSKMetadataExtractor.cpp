#include "quickscan/TSKMetadataExtractor.h"

#include "drives/DevicePathUtils.h"
#include "quickscan/TskAdapter.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

constexpr quint64 kNoBlock = ~quint64(0);
constexpr qint64 kMiB = 1048576;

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

TSKMetadataExtractor::TSKMetadataExtractor(const QString &drivePath, QObject *parent)
    : QObject(parent), m_drivePath(drivePath)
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

    const PhysicalDriveMapping mapping = DevicePathUtils::getPhysicalDriveAndOffset(m_drivePath);
    if (!mapping.ok) {
        qWarning() << "[TSK] Cannot map drive to PhysicalDrive!";
        emit extractionFinished(0);
        return;
    }

    QString error;
    tsk::ImagePtr image = tsk::openImage(mapping.physicalDrivePath, &error);
    if (!image) {
        qWarning() << "[TSK] Failed to open physical drive:" << error;
        emit extractionFinished(0);
        return;
    }
    m_image = image.get();

    m_partitionOffset = mapping.partitionOffset;
    walkFileSystemAt(mapping.partitionOffset);

    if (m_filesFound == 0 && !m_stop.load()) {
        bool tableFound = false;
        walkPartitionTable(mapping.partitionOffset, &tableFound);
        if (!tableFound)
            scanForFilesystemSignatures(mapping.partitionOffset);
    }

    m_image = nullptr;
    image.reset();
    emit extractionFinished(int(m_filesFound));
}

void TSKMetadataExtractor::walkFileSystemAt(qint64 offset)
{
    tsk::FileSystemPtr fs = tsk::openFileSystem(m_image, offset);
    if (!fs)
        return;
    m_fileSystem = fs.get();
    const TSK_INUM_T start = TSK_FS_TYPE_ISNTFS(fs->ftype) ? TSK_INUM_T(5) : fs->root_inum;
    QString error;
    if (!tsk::walkDeletedNames(fs.get(), start,
                               [this](TSK_FS_FILE *file, const char *path) {
                                   return fileWalkCallback(file, path) ? tsk::Walk::Continue : tsk::Walk::Stop;
                               },
                               &error)
        && !m_stop.load()) {
        qWarning() << "[TSKMetadataExtractor] Directory walk ended early at offset" << offset << "error:" << error;
    }
    m_fileSystem = nullptr;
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
    if (!file->name || !file->meta || !file->name->name)
        return true;
    const QString name = QString::fromUtf8(file->name->name);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return true;
    if (TSK_FS_IS_DIR_META(file->meta->type) || file->meta->size < 0 || name.startsWith(QLatin1Char('$')))
        return true;
    QString parent = QString::fromUtf8(path ? path : "");
    if (parent.trimmed().isEmpty())
        parent = QStringLiteral("/");
    emitMetadata(file, parent);
    return true;
}

void TSKMetadataExtractor::emitMetadata(TSK_FS_FILE *file, const QString &parentPath)
{
    if (m_stop.load() || !file->meta)
        return;

    DeletedFileMetadata record;
    record.fileName = QString::fromUtf8(file->name->name);
    record.extension = QFileInfo(record.fileName).suffix().toLower();
    record.fullPath = parentPath + QLatin1Char('/') + record.fileName;
    record.isDirectory = TSK_FS_IS_DIR_META(file->meta->type);
    record.fileSize = quint64(file->meta->size);
    record.fileSystemType = tsk::fileSystemTypeName(m_fileSystem);
    record.isValid = true;
    record.id = qint64(file->meta->addr);
    record.mftEntryId = quint64(file->meta->addr);
    record.parentEntryId = 0;
    record.partitionOffset = m_partitionOffset;

    if (!record.isDirectory && record.fileSize != 0) {
        RunCollector collector;
        collector.runs = &record.runlist;
        QString error;
        const bool walked = tsk::walkFileBlocks(file, !m_readBlockContents,
                                                [&collector](TSK_DADDR_T address) {
                                                    runlistBlockCallback(collector, quint64(address));
                                                    return tsk::Walk::Continue;
                                                },
                                                &error);
        if (!walked) {
            qWarning() << "[TSKMetadataExtractor] tsk_fs_file_walk failed for" << record.fullPath << "error:" << error;
        } else if (collector.hasCurrent && collector.currentLength != 0) {
            record.runlist.append(FileRun{collector.currentStart, collector.currentLength});
        }
    }

    ++m_filesFound;
    emit fileFound(record);
    emit progressUpdated(m_filesFound, 0);
}
