#pragma once

// The operating-system services the engines need, behind one small interface.
// Each platform provides these functions in one file set chosen by CMake
// (posix/ for Linux); nothing above this layer includes a system header.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace platform {

// A stable numeric id of the calling thread (the kernel's thread id on Linux),
// shared by the log lines and the per-thread database connections.
quint64 currentThreadNumber();

// The effective user id of this process: owner of the per-user folders it
// makes in shared places.
quint32 currentUserId();

// Full path of the running executable, known before any Qt application object
// exists.
QString executablePath();

// Where a volume lives: the whole disk that holds it and the byte offset of the
// volume on that disk. A whole disk or an image file maps to itself at 0.
struct DiskLocation {
    QString diskPath;
    qint64 offset = 0;
    bool ok = false;
    QString error;
};
DiskLocation locateOnDisk(const QString &devicePath);

// The block device that holds the file system on which `path` lives, or empty
// when it is not a block-device file system (tmpfs, overlay, network).
QString sourceDeviceOf(const QString &path);

// Block devices by the kernel's names (sda1, dm-0, md0, loop3). `sysRoot` is
// where sysfs is mounted; tests hand in a folder that mimics its layout.

// The kernel's name of the block device node `devicePath`, or empty.
QString blockDeviceName(const QString &devicePath);

// `name` and every device it is built on, all the way down: device-mapper
// (LVM, LUKS, dm on dm) and md arrays name theirs in "slaves". With
// `throughBackingFiles`, a loop device also counts as built on the device
// that holds its backing file.
QStringList devicesBeneath(const QString &name, bool throughBackingFiles, const QString &sysRoot = QStringLiteral("/sys"));

// The whole disk of partition `name`; empty when `name` is not a partition.
QString diskOfPartition(const QString &name, const QString &sysRoot = QStringLiteral("/sys"));

// The loop devices whose backing file is the file at `imagePath`.
QStringList loopDevicesBackedBy(const QString &imagePath, const QString &sysRoot = QStringLiteral("/sys"));

// "SSD" or "HDD" for the storage behind a device node or an image file (an
// image takes the kind of the disk that holds it); empty when unknown.
QString storageKindOf(const QString &path);

// Can this process open the machine's block devices for reading?
bool canReadBlockDevices();

// Can this process open `path` (a device node or an image file) for reading?
bool canOpenForReading(const QString &path);

// The command that starts this program again with the rights to read block
// devices: pkexec of the program itself, then `options`, then "--" and those
// of `imageFiles` that are regular files or block devices (anything else is
// dropped, so nothing but a disk reaches the elevated copy as one).
struct Command {
    QString program;
    QStringList arguments;
};
Command elevatedCommand(const QStringList &options, const QStringList &imageFiles);

// The user at the desktop behind an elevated copy: the one pkexec names in
// PKEXEC_UID when this process runs as root, with where that user's session
// can be reached. `valid` is false when the program runs as itself.
struct DesktopUser {
    bool valid = false;
    quint32 uid = 0;
    QString name;
    QString home;
    // KEY=value pairs for that user's session: DISPLAY, XAUTHORITY,
    // WAYLAND_DISPLAY as pkexec kept them, XDG_RUNTIME_DIR and the session
    // bus where they exist.
    QStringList environment;
};
DesktopUser elevatedDesktopUser();

// Starts elevatedCommand() detached; true when pkexec was started.
bool relaunchElevated(const QStringList &imageFiles = {});

// Install the handler that writes one "[CRASH] Code =" line to the log file
// when the process dies of a fatal signal.
void installCrashHandler();

// Holds the local time zone for the life of the process, so a time
// conversion does not look at the zone file again (libtsk converts several
// times per file it loads). The zone stays the system's. Call first in
// main(), before any thread starts.
void holdLocalTimeZone();

// The log file's descriptor and the local time offset, kept so the crash
// handler can write without taking locks or allocating.
void setCrashLogTarget(int fd, qint64 utcOffsetSeconds);

} // namespace platform
