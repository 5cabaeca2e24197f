#pragma once

// The machine's block devices as the drive list needs them: mounts, whole
// disks and their partitions, and the facts that classify them (bus, rotation,
// removable, backing file). Read from sysfs, the mount table and the device
// nodes; all three sit under one system root so tests can point it at a folder
// that holds sys/, dev/ and proc/self/mountinfo. Nothing here opens a device
// for writing.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace platform {

// The folder that stands for "/" when reading sysfs, the mount table and the
// device nodes; empty for the running system.
void setSystemRoot(const QString &folder);
QString systemRoot();

// While one lives on a thread, that thread's reads of sysfs and the mount
// table are made once and remembered, so one drive enumeration sees one state
// of the system at a fraction of the system calls. Device contents are never
// remembered here. Nested snapshots share the outermost one.
class SystemSnapshot {
public:
    SystemSnapshot();
    ~SystemSnapshot();
    SystemSnapshot(const SystemSnapshot &) = delete;
    SystemSnapshot &operator=(const SystemSnapshot &) = delete;

private:
    bool m_owner;
};

struct MountedVolume {
    QString device;      // /dev/sdb1 (the node sysfs names)
    QString mountPoint;
    QString fileSystem;  // the mount table's type (vfat, ext4, fuseblk, ...)
    bool readOnly = false;
};
// Mounts whose source is a block device, one per device (its first mount),
// in mount-table order.
QList<MountedVolume> mountedBlockVolumes();

struct VolumeSpace {
    quint64 total = 0;
    quint64 free = 0;
    bool ok = false;
};
VolumeSpace volumeSpace(const QString &mountPoint);

struct BlockDevice {
    QString name;          // sdb1
    QString node;          // /dev/sdb1
    QString diskName;      // sdb; equal to name for a whole disk
    bool isPartition = false;
    quint64 sizeBytes = 0;
    QString backingFile;   // a loop device's file
    bool hidden = false;
};
// Whole disks in name order, each followed by its partitions in number order.
QList<BlockDevice> blockDevices();
// The block device behind a node; name is empty when there is none.
BlockDevice blockDeviceOf(const QString &node);

// The Windows drive-type number of a device node (2 removable, 3 fixed,
// 5 CD-ROM, 6 RAM disk, 0 unknown).
unsigned int driveTypeNumber(const QString &node);

// The bus of the disk behind a device node or an image file (the disk that
// holds the file): "USB", "SD", "MMC", "NVMe", "SATA", "SCSI", "RAID",
// "Virtual" or "Unknown"; empty when the path is neither.
QString busTypeOf(const QString &path);

// 0 solid-state, 1 rotating, -1 unknown; a loop device and an image file take
// the answer of the disk that holds their file.
int rotationalOf(const QString &path);

// Text that changes when another medium takes the same device name (the
// disk's sequence number where the kernel has one); empty when unknown.
QString mediumIdentity(const QString &path);

// Text that changes whenever the first bytes of a device or image file may
// have changed: another medium, a write to the disk, a loop device's file
// touched; empty when unknown (then nothing may be kept).
QString contentStamp(const QString &path);

// The model and serial number of the disk behind a device node, as the
// kernel names them; empty where it names none (loop devices, image files).
struct DiskNames {
    QString model;
    QString serial;
};
DiskNames diskNamesOf(const QString &path);

// The first `bytes` bytes of a device node or an image file, opened read-only.
QByteArray readStart(const QString &path, int bytes);

// The label udev published for a device node, or empty.
QString labelOf(const QString &node);

// The device mounted at "/", or empty.
QString rootDevice();

// The mount that holds `path` (or its nearest existing parent), found by the
// device number the file system gives it: the source as the mount table
// names it (a device node, an image file a FUSE driver serves, or a word
// such as "tmpfs") and its type.
struct MountOfPath {
    QString source;
    QString fileSystem;
    bool found = false;
};
MountOfPath mountHolding(const QString &path);

// Whether two paths name one file (same device and inode); false when either
// cannot be looked at.
bool sameFile(const QString &a, const QString &b);

// Index of the disk behind a device node among the whole disks of
// blockDevices(), or -1.
int diskIndexOf(const QString &node);

// The share (0..1) of the bytes [offset, offset + length) of a file or device
// that sit in memory already (the page cache), so reading them touches no
// disk; -1 when it cannot be told.
double cachedShare(const QString &path, qint64 offset, qint64 length);

} // namespace platform
