#pragma once

// The plain value records that every subsystem passes around: what the quick
// scan finds through file-system metadata (DeletedFileMetadata with its cluster
// runs), what the deep scan carves (ScannedFile) and what a metadata restore
// produced (RecoveryResult). They are built from implicitly shared Qt values so
// that copies are cheap and may cross threads through queued signals.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

struct FileRun {
    quint64 startCluster = 0;
    quint64 lengthClusters = 0;
};

struct DeletedFileMetadata {
    qint64 id = -1;
    QString fileName;
    QString extension;
    QString fullPath;
    quint64 fileSize = 0;
    QDateTime created;
    QDateTime modified;
    QDateTime accessed;
    QString fileSystemType;
    bool isDirectory = false;
    bool isValid = false;
    quint64 mftEntryId = 0;
    quint64 parentEntryId = 0;
    QList<FileRun> runlist;
    qint64 partitionOffset = 0;

    // How the quick scan came to the record; the results can say so.
    enum class FoundBy : int {
        DeletedName = 0,    // an unallocated name in its folder
        Orphan = 1,         // no folder entry left; found through its metadata entry
        FreedIndexSlot = 2, // a name still readable in a freed folder-index slot
        Journal = 3,        // an earlier copy of its metadata in the file system's journal (ext3/ext4)
    };
    FoundBy foundBy = FoundBy::DeletedName;
    // Bytes per cluster of the record's file system: a cluster number of the
    // runs times this, plus partitionOffset, is a byte offset on the disk.
    quint32 blockSize = 0;
    // The runs are not the whole file (compressed, sparse, resident or
    // zero-length data, or runs cut at the volume's size): its bytes come
    // from the file system's own read of the metadata entry, not the runs.
    bool readThroughMetadata = false;
    // Filled by the checks after the scan. The share (0..100) of the file's
    // clusters that the file system now counts as in use; -1 not worked out.
    int overwrittenPercent = -1;
    // 1 the whole file decoded without error, 0 decoding failed, -1 not checked.
    int verified = -1;
};

struct ScannedFile {
    qint64 id = 0;
    QString description;
    quint64 sectorNumber = 0;
    QString extension;
    quint64 size = 0;
    quint64 sectorSize = 0;
    // False when the carver did not find the file's end: size then is the
    // length its walk accepted, and the file is partial.
    bool endFound = true;
    // The walk found the file's structure broken inside (an index pointing
    // outside the carved bytes, a failed check): its bytes are not the file.
    bool damaged = false;
    // The id of the quick-scan record that is the same file (its first
    // cluster is this file's first sector and the lengths agree), or -1.
    qint64 linkedQuickId = -1;
    // Bytes from the start of sector sectorNumber to the file's first byte:
    // not 0 for a file that does not start on a sector (a member of a TAR or
    // of a stored ZIP, data kept inline in file-system metadata).
    quint32 byteInSector = 0;
    // The description of another finding whose bytes this file lies inside,
    // or empty: that finding's length came from a header the scan could not
    // check, so it may cover other files, or it is a container (a ZIP or TAR
    // whose members are files of their own).
    QString insideOf;
    // Filled by the checks after the scan: 1 the whole file decoded without
    // error, 0 decoding failed, -1 not checked.
    int verified = -1;
    // The time the file's own content records (invalid when none) and where
    // it was read ("EXIF", "PDF", ...).
    QDateTime contentTime;
    QString contentTimeSource;
    // A name the content suggests (without extension), and the SHA-256 of the
    // carved bytes in hex; empty when not worked out.
    QString contentName;
    QString contentHash;
};

// The extension a record carries: what follows the name's last '.', in lower
// case, as QFileInfo::suffix() gives it; empty without a '.'.
QString recordExtension(const QString &fileName);

// The device byte where a carved file begins.
inline qint64 carvedStartByte(const ScannedFile &file)
{
    const quint64 sectorSize = file.sectorSize < 1 ? 512 : file.sectorSize;
    return qint64(file.sectorNumber * sectorSize + file.byteInSector);
}

struct RecoveryResult {
    QString fileName;
    QString outputPath;
    bool success = false;
    QString errorMessage;
    qint64 bytesWritten = 0;
    // SHA-256 (hex) of the bytes written, when the file was restored.
    QByteArray sha256;
    // Nothing was written, and nothing failed: the file was empty (size 0),
    // so its record tells that it existed but there are no bytes to restore.
    // errorMessage then says so; success stays false.
    bool skippedEmpty = false;
};

// Only implicitly shared Qt values inside: lists of records grow by moving
// bytes, not by copying each record.
Q_DECLARE_TYPEINFO(DeletedFileMetadata, Q_RELOCATABLE_TYPE);

Q_DECLARE_METATYPE(FileRun)
Q_DECLARE_METATYPE(DeletedFileMetadata)
Q_DECLARE_METATYPE(ScannedFile)
Q_DECLARE_METATYPE(RecoveryResult)
Q_DECLARE_METATYPE(QSharedPointer<QList<ScannedFile>>)

// Registers the records under their names so queued calls can carry them by
// name; safe to call more than once and from any thread.
void registerScanRecordTypes();
