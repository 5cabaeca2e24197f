#pragma once

// The one place that talks to libtsk. Handles are owned by unique_ptr with
// libtsk's close functions; libtsk's error text (thread-local inside the
// library) is copied into a QString at this boundary; walks take
// std::function callbacks, and the void* that libtsk hands back stays in here.

#include <tsk/libtsk.h>

#include "core/ReadFailures.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace tsk {

struct ImageCloser {
    void operator()(TSK_IMG_INFO *img) const;
};
struct FileSystemCloser {
    void operator()(TSK_FS_INFO *fs) const { tsk_fs_close(fs); }
};
struct VolumeSystemCloser {
    void operator()(TSK_VS_INFO *vs) const { tsk_vs_close(vs); }
};
struct FileCloser {
    void operator()(TSK_FS_FILE *file) const { tsk_fs_file_close(file); }
};

using ImagePtr = std::unique_ptr<TSK_IMG_INFO, ImageCloser>;
using FileSystemPtr = std::unique_ptr<TSK_FS_INFO, FileSystemCloser>;
using VolumeSystemPtr = std::unique_ptr<TSK_VS_INFO, VolumeSystemCloser>;
using FilePtr = std::unique_ptr<TSK_FS_FILE, FileCloser>;

// libtsk's current error text for this thread, then cleared.
QString takeError();

// Opens a disk, partition or image file read-only with type detection and the
// default sector size.
ImagePtr openImage(const QString &path, QString *error = nullptr);

// Has every read libtsk makes from `image` go through `reads`: a failed
// one is noted there with the system's reason, a good one too. Stays in
// force until the image is closed; `reads` must outlive it.
void watchReads(TSK_IMG_INFO *image, ReadFailures *reads);
FileSystemPtr openFileSystem(TSK_IMG_INFO *image, qint64 offset, QString *error = nullptr);
VolumeSystemPtr openVolumeSystem(TSK_IMG_INFO *image, qint64 offset, QString *error = nullptr);
FilePtr openFileByAddress(TSK_FS_INFO *fs, TSK_INUM_T address, QString *error = nullptr);

// Continue or stop a walk.
enum class Walk { Continue, Stop };

// Recursive walk over every name below `start`, allocated and not, without
// the orphan-files folder: a deleted file can hide behind a name libtsk reads
// as allocated (an NTFS index entry left in a freed slot), so the caller
// decides from the name's and the metadata's flags. The callback gets the
// entry and its parent path as libtsk reports it (UTF-8). Returns false when
// libtsk reports a failure.
bool walkNames(TSK_FS_INFO *fs, TSK_INUM_T start,
               const std::function<Walk(TSK_FS_FILE *file, const char *parentPath)> &visit,
               QString *error = nullptr);

// Recursive walk over libtsk's orphan-files folder: deleted files whose folder
// entry is gone, found through their metadata. libtsk searches every metadata
// entry before the first callback. Parent paths are relative to that folder.
bool walkOrphans(TSK_FS_INFO *fs, const std::function<Walk(TSK_FS_FILE *file, const char *parentPath)> &visit,
                 QString *error = nullptr);

// The orphan-files folder's name as libtsk shows it in paths.
QString orphanFolderName();

// Walk over the blocks of a file's default data attribute, in file order,
// with libtsk's flags for each block (sparse, compressed, resident ...).
// With `addressesOnly` libtsk does not read the blocks' contents.
bool walkFileBlocks(TSK_FS_FILE *file, bool addressesOnly,
                    const std::function<Walk(TSK_DADDR_T address, TSK_FS_BLOCK_FLAG_ENUM flags)> &visit,
                    QString *error = nullptr);

// The flags of the default data attribute (resident, compressed, sparse), 0
// when the file has none or it cannot be loaded.
int dataAttributeFlags(TSK_FS_FILE *file);

// Whether the file system counts a block as in use now.
bool blockAllocated(TSK_FS_INFO *fs, TSK_DADDR_T address);

// Walk over every entry of a partition table (allocated, unallocated, meta).
bool walkPartitions(TSK_VS_INFO *vs, const std::function<Walk(const TSK_VS_PART_INFO *part)> &visit,
                    QString *error = nullptr);

QString fileSystemTypeName(const TSK_FS_INFO *fs);

} // namespace tsk

namespace tsk {
// Reads raw bytes of the opened disk; returns the count read or -1.
qint64 readImage(TSK_IMG_INFO *image, qint64 offset, char *buffer, qint64 length, QString *error = nullptr);
// Reads a file's content through its metadata, from `offset`.
qint64 readFile(TSK_FS_FILE *file, qint64 offset, char *buffer, qint64 length, QString *error = nullptr);
// Reads bytes of the file system at an offset relative to its start.
qint64 readFileSystem(TSK_FS_INFO *fs, qint64 offset, char *buffer, qint64 length, QString *error = nullptr);
} // namespace tsk
