#include "recovery/TSKRecoveryWorker.h"

#include "drives/DevicePathUtils.h"
#include "recovery/QuickFileReader.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <limits>

TSKRecoveryWorker::TSKRecoveryWorker(QObject *parent) : QObject(parent)
{
    registerScanRecordTypes();
}

TSKRecoveryWorker::~TSKRecoveryWorker() = default;

void TSKRecoveryWorker::setParameters(const QList<DeletedFileMetadata> &files, platform::SharedOutputFolder outputFolder,
                                      const QString &drivePath)
{
    m_files = files;
    m_outputFolders.setBase(std::move(outputFolder));
    m_drivePath = drivePath;
}

QString TSKRecoveryWorker::extractDriveFromPath(const QString &path)
{
    if (path.startsWith(QLatin1String("\\\\.\\")))
        return path;
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':'))
        return QStringLiteral("\\\\.\\") + path.left(2);
    return {};
}

void TSKRecoveryWorker::stopRecovery()
{
    m_stop.store(true);
}

TSK_FS_INFO *TSKRecoveryWorker::fileSystemAt(qint64 offset)
{
    auto it = m_fileSystems.find(offset);
    if (it == m_fileSystems.end()) {
        tsk::FileSystemPtr fs = tsk::openFileSystem(m_image.get(), offset);
        it = m_fileSystems.emplace(offset, std::move(fs)).first;
    }
    return it->second.get();
}

bool TSKRecoveryWorker::openDisk(QString *error)
{
    QString diskPath;
    const PhysicalDriveMapping mapping = DevicePathUtils::getPhysicalDriveAndOffset(m_drivePath);
    if (mapping.ok)
        diskPath = mapping.physicalDrivePath;
    else
        diskPath = DevicePathUtils::toDevicePath(m_drivePath);
    if (diskPath.isEmpty() && !m_files.isEmpty())
        diskPath = extractDriveFromPath(m_files.first().fullPath);
    if (diskPath.isEmpty())
        diskPath = QStringLiteral("\\\\.\\C:");

    m_fileSystems.clear();
    QString why;
    m_image = tsk::openImage(diskPath, &why);
    if (!m_image) {
        qWarning() << "[TSKRecoveryWorker] Cannot open" << diskPath << why;
        if (error)
            *error = why.isEmpty() ? diskPath : QStringLiteral("%1: %2").arg(diskPath, why);
        return false;
    }
    return true;
}

void TSKRecoveryWorker::startRecovery()
{
    qDebug() << "started recovery";
    m_stop.store(false);
    m_namer = OutputPaths::UniqueNamer();

    if (!openDisk(nullptr)) {
        emit recoveryFinished(false, QStringLiteral("Unable to open disk"));
        return;
    }
    const qint64 firstOffset = m_files.isEmpty() ? 0 : m_files.first().partitionOffset;
    if (!fileSystemAt(firstOffset)) {
        m_fileSystems.clear();
        m_image.reset();
        emit recoveryFinished(false, QStringLiteral("Unable to open filesystem"));
        return;
    }

    const int total = int(m_files.size());
    for (int i = 0; i < total && !m_stop.load(); ++i) {
        const RecoveryResult result = recoverOne(m_files.at(i));
        emit fileRecovered(result);
        emit recoveryProgress(i + 1, total);
    }

    m_outputFolders.stampFolderTimes();
    m_fileSystems.clear();
    m_image.reset();
    emit recoveryFinished(true, QStringLiteral("All files recovered"));
}

QStringList TSKRecoveryWorker::outputFolderOf(const DeletedFileMetadata &file) const
{
    if (!m_keepFolders)
        return {file.extension.isEmpty() ? QStringLiteral("UNKNOWN") : OutputPaths::sanitizeFileName(file.extension.toUpper())};
    // A record found through its metadata entry alone has no folder left;
    // libtsk lists such files under a virtual "$OrphanFiles" folder.
    QStringList parts = OutputPaths::folderParts(file.fullPath);
    if (file.foundBy == DeletedFileMetadata::FoundBy::Orphan || (!parts.isEmpty() && parts.first() == QLatin1String("$OrphanFiles")))
        return {QStringLiteral("Orphans")};
    return parts;
}

QString TSKRecoveryWorker::outputNameFor(const DeletedFileMetadata &file) const
{
    QString name = file.fileName;
    const QString ext = file.extension.toLower();
    if (!ext.isEmpty() && !name.toLower().endsWith(QLatin1Char('.') + ext))
        name += QLatin1Char('.') + ext;
    return OutputPaths::sanitizeFileName(name);
}

const platform::OutputFolder *TSKRecoveryWorker::outputFolderFor(const QStringList &parts)
{
    QString error;
    const platform::OutputFolder *folder = m_outputFolders.folderAt(parts, &error);
    if (!folder)
        qWarning() << "[TSKRecoveryWorker] Cannot open output folder" << parts.join(QLatin1Char('/')) << error;
    return folder;
}

RecoveryResult TSKRecoveryWorker::recoverOne(const DeletedFileMetadata &file)
{
    RecoveryResult result;
    result.fileName = file.fileName;

    // A size of 0 with runs means the size is unknown; without runs, or read
    // through its metadata entry, the file is empty: an empty output file
    // would restore nothing.
    if (file.fileSize == 0 && (file.readThroughMetadata || file.runlist.isEmpty())) {
        result.skippedEmpty = true;
        result.errorMessage = QStringLiteral("Not written: the file is empty");
        return result;
    }
    if (!file.readThroughMetadata && file.runlist.isEmpty()) {
        result.errorMessage = QStringLiteral("No runlist recorded. Cannot recover this file.");
        return result;
    }

    const QStringList folderParts = outputFolderOf(file);
    const QString outputName = outputNameFor(file);
    const platform::OutputFolder *folder = outputFolderFor(folderParts);
    if (!folder) {
        result.errorMessage = QStringLiteral("Cannot open output file for writing");
        return result;
    }

    TSK_FS_INFO *fs = m_image ? fileSystemAt(file.partitionOffset) : nullptr;
    if (!fs) {
        result.errorMessage = QStringLiteral("Unable to open filesystem");
        return result;
    }
    QuickFileReader reader(fs, file, m_stop);
    if (!reader.open()) {
        result.errorMessage = reader.error();
        return result;
    }

    OutputFile out(*folder);
    if (!out.open()) {
        result.errorMessage = out.error();
        return result;
    }
    out.setTimes(file.modified, file.accessed);

    // Read straight into the file's pieces: the hash of one piece runs
    // while the next is read and written.
    qint64 n;
    while ((n = reader.read(out.nextPiece(kReadChunk), kReadChunk)) > 0) {
        if (!out.writePiece(n)) {
            result.errorMessage = out.error();
            break;
        }
        result.bytesWritten += n;
    }
    if (n < 0 && result.errorMessage.isEmpty())
        result.errorMessage = reader.error();

    // Any file here must reach its recorded size (0: unknown, read from
    // its runs). Only a whole file gets its name; anything short is a
    // failure and leaves nothing behind.
    const bool sizeKnown = file.fileSize != 0;
    if (result.errorMessage.isEmpty() && m_stop.load() && (!sizeKnown || quint64(result.bytesWritten) < file.fileSize))
        result.errorMessage = QStringLiteral("Stopped before the file was complete");
    if (result.errorMessage.isEmpty() && result.bytesWritten == 0)
        result.errorMessage = QStringLiteral("No data recovered");
    if (result.errorMessage.isEmpty() && out.commit(sizeKnown ? qint64(file.fileSize) : -1, m_namer, outputName)) {
        result.success = true;
        result.outputPath = out.path();
        result.sha256 = out.sha256();
        m_outputFolders.noteFileTime(folderParts, file.modified);
    } else if (result.errorMessage.isEmpty()) {
        result.errorMessage = out.error();
    }
    return result;
}

QByteArray TSKRecoveryWorker::recoverFileToBuffer(const DeletedFileMetadata &file, const QString &drivePath, quint64 maxBytes)
{
    QString trimmed = drivePath;
    if (trimmed.endsWith(QLatin1Char('/')) && trimmed.size() > 1)
        trimmed.chop(1);
    else if (trimmed.endsWith(QLatin1Char('\\')))
        trimmed.chop(1);

    // Preview reads the disk the scan read, at the file system the record
    // came from; opening the named volume at offset 0 finds nothing on a
    // whole disk or a partitioned image.
    PhysicalDriveMapping mapping = DevicePathUtils::getPhysicalDriveAndOffset(trimmed);
    if (!mapping.ok)
        mapping = DevicePathUtils::getPhysicalDriveAndOffset(m_drivePath);
    QString devicePath;
    qint64 offset = file.partitionOffset;
    if (mapping.ok) {
        devicePath = mapping.physicalDrivePath;
    } else {
        devicePath = DevicePathUtils::toDevicePath(trimmed);
        if (devicePath.isEmpty())
            devicePath = DevicePathUtils::toDevicePath(m_drivePath);
        if (devicePath.isEmpty())
            devicePath = extractDriveFromPath(file.fullPath);
        offset = 0;
    }
    if (devicePath.isEmpty()) {
        qWarning() << "[TSKRecoveryWorker] Cannot determine device path for preview";
        return {};
    }

    tsk::ImagePtr image = tsk::openImage(devicePath);
    if (!image) {
        qWarning() << "[TSKRecoveryWorker] tsk_img_open_utf8 failed for" << devicePath;
        return {};
    }
    tsk::FileSystemPtr fs = tsk::openFileSystem(image.get(), offset);
    if (!fs) {
        qWarning() << "[TSKRecoveryWorker] tsk_fs_open_img failed for" << devicePath;
        return {};
    }
    // The same reading as the restore: the recorded runs of a plain file,
    // libtsk's read of the entry for compressed, sparse and resident data,
    // and nothing at all where the clusters or the entry belong to another
    // file now.
    const std::atomic<bool> noStop{false};
    QuickFileReader reader(fs.get(), file, noStop);
    if (!reader.open()) {
        qWarning() << "[TSKRecoveryWorker] tsk_fs_file_open_meta failed for mftEntryId" << file.mftEntryId << reader.error();
        return {};
    }
    // A size of 0 on a file read from its runs means the size is unknown:
    // the runs are read up to the limit.
    quint64 length = file.fileSize;
    if (maxBytes != 0 && (length == 0 || maxBytes < length))
        length = maxBytes;
    if (length == 0 || length > quint64(std::numeric_limits<qsizetype>::max()))
        return {};

    QByteArray data(qsizetype(length), Qt::Uninitialized);
    qint64 got = 0;
    while (quint64(got) < length) {
        const qint64 n = reader.read(data.data() + got, qMin<qint64>(kReadChunk, qint64(length) - got));
        if (n < 0) {
            qWarning() << "[TSKRecoveryWorker] tsk_fs_file_read failed for preview" << reader.error();
            return {};
        }
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(qsizetype(got));
    return data;
}
