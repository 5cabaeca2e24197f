#include "quickscan/TskAdapter.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace tsk {

namespace {

// Images whose reads are watched: libtsk's read function of each, and where
// its outcomes go. libtsk hands its callback only the image, so the
// pairing is kept here.
struct WatchedImage {
    ssize_t (*read)(TSK_IMG_INFO *, TSK_OFF_T, char *, size_t);
    ReadFailures *reads;
};
QMutex g_watchedMutex;
QHash<TSK_IMG_INFO *, WatchedImage> g_watched;

ssize_t watchedRead(TSK_IMG_INFO *image, TSK_OFF_T offset, char *buffer, size_t length)
{
    WatchedImage watched;
    {
        QMutexLocker lock(&g_watchedMutex);
        watched = g_watched.value(image);
    }
    errno = 0;
    const ssize_t n = watched.read(image, offset, buffer, length);
    const int err = errno;
    if (n < 0)
        watched.reads->readFailed(qint64(offset), qint64(length), QString::fromLocal8Bit(std::strerror(err ? err : EIO)));
    else
        watched.reads->readSucceeded(qint64(offset), qint64(n));
    return n;
}

} // namespace

void ImageCloser::operator()(TSK_IMG_INFO *img) const
{
    {
        QMutexLocker lock(&g_watchedMutex);
        if (g_watched.contains(img)) {
            img->read = g_watched.value(img).read;
            g_watched.remove(img);
        }
    }
    tsk_img_close(img);
}

void watchReads(TSK_IMG_INFO *image, ReadFailures *reads)
{
    if (!image || !reads)
        return;
    QMutexLocker lock(&g_watchedMutex);
    if (g_watched.contains(image)) {
        g_watched[image].reads = reads;
        return;
    }
    g_watched.insert(image, WatchedImage{image->read, reads});
    image->read = &watchedRead;
}

QString takeError()
{
    const char *text = tsk_error_get();
    QString copy = text ? QString::fromUtf8(text).trimmed() : QString();
    tsk_error_reset();
    return copy;
}

namespace {

void setError(QString *error)
{
    const QString text = takeError();
    if (error)
        *error = text;
}

TSK_WALK_RET_ENUM toTsk(Walk w)
{
    return w == Walk::Continue ? TSK_WALK_CONT : TSK_WALK_STOP;
}

} // namespace

ImagePtr openImage(const QString &path, QString *error)
{
    tsk_error_reset();
    const QByteArray utf8 = path.toUtf8();
    const char *const utf8Paths[] = {utf8.constData()};
    ImagePtr image(tsk_img_open_utf8(1, utf8Paths, TSK_IMG_TYPE_DETECT, 0));
    if (!image)
        setError(error);
    return image;
}

FileSystemPtr openFileSystem(TSK_IMG_INFO *image, qint64 offset, QString *error)
{
    tsk_error_reset();
    FileSystemPtr fs(image ? tsk_fs_open_img(image, TSK_OFF_T(offset), TSK_FS_TYPE_DETECT) : nullptr);
    if (!fs)
        setError(error);
    return fs;
}

VolumeSystemPtr openVolumeSystem(TSK_IMG_INFO *image, qint64 offset, QString *error)
{
    tsk_error_reset();
    VolumeSystemPtr vs(image ? tsk_vs_open(image, TSK_DADDR_T(offset), TSK_VS_TYPE_DETECT) : nullptr);
    if (!vs)
        setError(error);
    return vs;
}

FilePtr openFileByAddress(TSK_FS_INFO *fs, TSK_INUM_T address, QString *error)
{
    tsk_error_reset();
    FilePtr file(fs ? tsk_fs_file_open_meta(fs, nullptr, address) : nullptr);
    if (!file || !file->meta) {
        setError(error);
        return nullptr;
    }
    return file;
}

namespace {

using NameVisitor = std::function<Walk(TSK_FS_FILE *, const char *)>;
using BlockVisitor = std::function<Walk(TSK_DADDR_T, TSK_FS_BLOCK_FLAG_ENUM)>;
using PartVisitor = std::function<Walk(const TSK_VS_PART_INFO *)>;

TSK_WALK_RET_ENUM onName(TSK_FS_FILE *file, const char *path, void *context)
{
    return toTsk((*static_cast<const NameVisitor *>(context))(file, path));
}

TSK_WALK_RET_ENUM onBlock(TSK_FS_FILE *, TSK_OFF_T, TSK_DADDR_T address, char *, size_t, TSK_FS_BLOCK_FLAG_ENUM flags,
                          void *context)
{
    return toTsk((*static_cast<const BlockVisitor *>(context))(address, flags));
}

TSK_WALK_RET_ENUM onPart(TSK_VS_INFO *, const TSK_VS_PART_INFO *part, void *context)
{
    return toTsk((*static_cast<const PartVisitor *>(context))(part));
}

} // namespace

bool walkNames(TSK_FS_INFO *fs, TSK_INUM_T start, const NameVisitor &visit, QString *error)
{
    tsk_error_reset();
    const auto flags = TSK_FS_DIR_WALK_FLAG_ENUM(TSK_FS_DIR_WALK_FLAG_ALLOC | TSK_FS_DIR_WALK_FLAG_UNALLOC
                                                 | TSK_FS_DIR_WALK_FLAG_RECURSE | TSK_FS_DIR_WALK_FLAG_NOORPHAN);
    if (tsk_fs_dir_walk(fs, start, flags, onName, const_cast<NameVisitor *>(&visit)) != 0) {
        setError(error);
        return false;
    }
    return true;
}

// libtsk keeps the addresses that have a name as a list of runs, largest
// first, which its orphan search scans from the head for every metadata
// entry. A walk of ours builds that list node by node between the records'
// own allocations, so the nodes lie scattered over the heap and nearly every
// step of those scans misses the processor's caches (on FAT32 with 15,000
// deleted files, three fifths of the whole scan's time, against a tenth for
// fls, whose walk allocates nothing else). Made again in one go, smallest
// first (each add then only extends or replaces the head), the nodes lie
// side by side. The list says the same afterwards.
namespace {
void compactNamedList(TSK_FS_INFO *fs)
{
    if (!fs || !fs->list_inum_named)
        return;
    std::vector<std::pair<uint64_t, uint64_t>> runs; // first and last address
    for (const TSK_LIST *node = fs->list_inum_named; node; node = node->next) {
        if (node->len == 0 || node->len > node->key + 1)
            return; // not a list this code understands: left as it is
        runs.emplace_back(node->key - (node->len - 1), node->key);
    }
    TSK_LIST *fresh = nullptr;
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        for (uint64_t address = run->first;; ++address) {
            if (tsk_list_add(&fresh, address) != 0) {
                tsk_list_free(fresh);
                tsk_error_reset();
                return;
            }
            if (address == run->second)
                break;
        }
    }
    tsk_list_free(fs->list_inum_named);
    fs->list_inum_named = fresh;
}
} // namespace

bool walkOrphans(TSK_FS_INFO *fs, const NameVisitor &visit, QString *error)
{
    compactNamedList(fs);
    tsk_error_reset();
    const auto flags = TSK_FS_DIR_WALK_FLAG_ENUM(TSK_FS_DIR_WALK_FLAG_ALLOC | TSK_FS_DIR_WALK_FLAG_UNALLOC
                                                 | TSK_FS_DIR_WALK_FLAG_RECURSE);
    if (tsk_fs_dir_walk(fs, TSK_FS_ORPHANDIR_INUM(fs), flags, onName, const_cast<NameVisitor *>(&visit)) != 0) {
        setError(error);
        return false;
    }
    return true;
}

QString orphanFolderName()
{
    return QStringLiteral("$OrphanFiles");
}

bool walkFileBlocks(TSK_FS_FILE *file, bool addressesOnly, const BlockVisitor &visit, QString *error)
{
    tsk_error_reset();
    const auto flags = addressesOnly ? TSK_FS_FILE_WALK_FLAG_AONLY : TSK_FS_FILE_WALK_FLAG_NONE;
    if (tsk_fs_file_walk(file, flags, onBlock, const_cast<BlockVisitor *>(&visit)) != 0) {
        setError(error);
        return false;
    }
    return true;
}

int dataAttributeFlags(TSK_FS_FILE *file)
{
    tsk_error_reset();
    const TSK_FS_ATTR *attr = tsk_fs_file_attr_get(file);
    if (!attr) {
        tsk_error_reset();
        return 0;
    }
    return int(attr->flags);
}

bool blockAllocated(TSK_FS_INFO *fs, TSK_DADDR_T address)
{
    if (!fs->block_getflags || address > fs->last_block)
        return false;
    return (fs->block_getflags(fs, address) & TSK_FS_BLOCK_FLAG_ALLOC) != 0;
}

bool walkPartitions(TSK_VS_INFO *vs, const PartVisitor &visit, QString *error)
{
    tsk_error_reset();
    if (vs->part_count == 0)
        return true;
    if (tsk_vs_part_walk(vs, 0, vs->part_count - 1, TSK_VS_PART_FLAG_ALL, onPart, const_cast<PartVisitor *>(&visit)) != 0) {
        setError(error);
        return false;
    }
    return true;
}

QString fileSystemTypeName(const TSK_FS_INFO *fs)
{
    const char *name = fs ? tsk_fs_type_toname(fs->ftype) : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

} // namespace tsk

namespace tsk {

qint64 readImage(TSK_IMG_INFO *image, qint64 offset, char *buffer, qint64 length, QString *error)
{
    tsk_error_reset();
    const ssize_t n = tsk_img_read(image, TSK_OFF_T(offset), buffer, size_t(length));
    if (n < 0)
        setError(error);
    return qint64(n);
}

qint64 readFile(TSK_FS_FILE *file, qint64 offset, char *buffer, qint64 length, QString *error)
{
    tsk_error_reset();
    const ssize_t n = tsk_fs_file_read(file, TSK_OFF_T(offset), buffer, size_t(length), TSK_FS_FILE_READ_FLAG_NONE);
    if (n < 0)
        setError(error);
    return qint64(n);
}

qint64 readFileSystem(TSK_FS_INFO *fs, qint64 offset, char *buffer, qint64 length, QString *error)
{
    tsk_error_reset();
    const ssize_t n = tsk_fs_read(fs, TSK_OFF_T(offset), buffer, size_t(length));
    if (n < 0)
        setError(error);
    return qint64(n);
}

} // namespace tsk
