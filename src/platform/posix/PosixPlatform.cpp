// Linux answers to the platform questions: thread ids, the volume-to-disk
// mapping from sysfs, the mount that holds a path, and the rights check and
// relaunch through pkexec.

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

// The C library reads TZ once, at the tzset call here. A TZ already present in the environment is
// kept, because the overwrite flag is 0.
void holdLocalTimeZone()
{
    // Without TZ, the C library checks /etc/localtime at every conversion;
    // naming that same file keeps the zone it read the first time.
    if (!std::getenv("TZ"))
        ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

quint64 currentThreadNumber()
{
    // This is the kernel's id for the calling thread, taken from the gettid system call rather
    // than the pthread handle; in the main thread it equals the process id.
    return quint64(::syscall(SYS_gettid));
}

quint32 currentUserId()
{
    // This is the effective id, so a process started through pkexec reports 0 here.
    return quint32(::geteuid());
}

QString executablePath()
{
    // The link's text as the kernel gives it: resolving it again would need
    // read access to every folder on the way, which a user running a program
    // kept in another user's folder lacks.
    char buffer[4096];
    // readlink adds no terminating NUL, so only the returned length marks where the text ends.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    return QFile::decodeName(QByteArray(buffer, qsizetype(length)));
}

namespace {

// sysfs values end in a newline, which trimmed() drops; e.g. "2048\n" becomes "2048". A missing
// file and an empty one both give an empty string.
QString readSysfsLine(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).trimmed();
}

} // namespace

// There are three results. An image file is its own disk, under its absolute path. A whole disk or
// a device with no partition entry is its own disk, under the path as given. A partition maps to
// /dev/<parent> plus the byte offset of its start.
DiskLocation locateOnDisk(const QString &devicePath)
{
    DiskLocation result;
    struct stat st {};
    if (devicePath.isEmpty() || ::stat(QFile::encodeName(devicePath).constData(), &st) != 0) {
        result.error = QStringLiteral("No such device or file");
        return result;
    }
    if (S_ISREG(st.st_mode)) {
        result.diskPath = QFileInfo(devicePath).absoluteFilePath();
        result.ok = true;
        return result;
    }
    if (!S_ISBLK(st.st_mode)) {
        result.error = QStringLiteral("Not a block device or image file");
        return result;
    }

    // The kernel links /sys/dev/block/MAJOR:MINOR to the device's folder, e.g. 8:1 to
    // .../block/sda/sda1. canonicalFilePath gives an empty string when that link does not exist.
    const QString sysLink = QStringLiteral("/sys/dev/block/%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
    const QString sysDir = QFileInfo(sysLink).canonicalFilePath();
    if (sysDir.isEmpty()) {
        result.error = QStringLiteral("No sysfs entry for the device");
        return result;
    }

    // Only partitions have a "partition" attribute in their sysfs folder.
    if (!QFileInfo::exists(sysDir + QStringLiteral("/partition"))) {
        // A whole disk (or a device without a partition table entry, such as a
        // device-mapper volume) is its own disk.
        result.diskPath = devicePath;
        result.ok = true;
        return result;
    }

    bool okStart = false;
    const qint64 startSectors = readSysfsLine(sysDir + QStringLiteral("/start")).toLongLong(&okStart);
    // The folder that holds a partition's folder is named after its disk: .../sda/sda1 gives
    // "sda".
    const QString parentName = QFileInfo(QFileInfo(sysDir).absolutePath()).fileName();
    const QString diskPath = QStringLiteral("/dev/") + parentName;
    if (!okStart || parentName.isEmpty() || !QFileInfo::exists(diskPath)) {
        result.error = QStringLiteral("Cannot find the disk that holds the partition");
        return result;
    }
    // sysfs counts partition starts in 512-byte units whatever the sector size.
    result.diskPath = diskPath;
    // For example, a start of 2048 gives an offset of 1048576 bytes.
    result.offset = startSectors * 512;
    result.ok = true;
    return result;
}

// Returns the /dev node mounted at the file system that holds the path. Sources outside /dev, such
// as tmpfs or network mounts, give an empty string, and so does a path with no valid mount.
QString sourceDeviceOf(const QString &path)
{
    QString existing = QFileInfo(path).absoluteFilePath();
    // A target folder may not exist yet: look at its nearest existing parent.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        // At the root, absolutePath returns the path itself, which ends the climb.
        if (parent == existing)
            break;
        existing = parent;
    }
    const QStorageInfo info(existing);
    if (!info.isValid())
        return {};
    const QString device = QString::fromLocal8Bit(info.device());
    if (!device.startsWith(QLatin1String("/dev/")))
        return {};
    return device;
}

namespace {

// sysRoot is put in front of every sysfs path, so this lookup works on any tree laid out like
// /sys. It returns the kernel name, e.g. 8:1 gives "sda1", or an empty string when there is no
// link.
QString nameOfDeviceNumber(dev_t number, const QString &sysRoot)
{
    const QString link = QStringLiteral("%1/dev/block/%2:%3").arg(sysRoot, QString::number(major(number)), QString::number(minor(number)));
    const QString dir = QFileInfo(link).canonicalFilePath();
    return dir.isEmpty() ? QString() : QFileInfo(dir).fileName();
}

QString classDir(const QString &sysRoot, const QString &name)
{
    return QStringLiteral("%1/class/block/%2").arg(sysRoot, name);
}

// The file behind loop device `name`, or empty when it is not a loop device
// or its file has been deleted.
QString backingFileOf(const QString &sysRoot, const QString &name)
{
    const QString file = readSysfsLine(classDir(sysRoot, name) + QStringLiteral("/loop/backing_file"));
    return file.endsWith(QLatin1String(" (deleted)")) ? QString() : file;
}

} // namespace

// Only block devices get a name, looked up in the real /sys.
QString blockDeviceName(const QString &devicePath)
{
    struct stat st {};
    if (devicePath.isEmpty() || ::stat(QFile::encodeName(devicePath).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return {};
    return nameOfDeviceNumber(st.st_rdev, QStringLiteral("/sys"));
}

// Walks breadth-first down the "slaves" links from name. The result starts with name itself and
// lists each device once; the found list also ends loops. With throughBackingFiles, a loop device
// adds the device of the file system that holds its backing file (st_dev). Names that resolve to
// nothing come back empty and are skipped.
QStringList devicesBeneath(const QString &name, bool throughBackingFiles, const QString &sysRoot)
{
    QStringList found;
    QStringList pending{name};
    while (!pending.isEmpty()) {
        const QString current = pending.takeFirst();
        if (current.isEmpty() || found.contains(current))
            continue;
        found << current;
        pending << QDir(classDir(sysRoot, current) + QStringLiteral("/slaves"))
                       .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        if (throughBackingFiles) {
            const QString file = backingFileOf(sysRoot, current);
            struct stat st {};
            if (!file.isEmpty() && ::stat(QFile::encodeName(file).constData(), &st) == 0)
                pending << nameOfDeviceNumber(st.st_dev, sysRoot);
        }
    }
    return found;
}

// /sys/class/block/<name> links into the disk's folder, so a partition's parent folder names its
// disk. A whole disk or an unknown name gives an empty string.
QString diskOfPartition(const QString &name, const QString &sysRoot)
{
    const QString dir = classDir(sysRoot, name);
    if (name.isEmpty() || !QFileInfo::exists(dir + QStringLiteral("/partition")))
        return {};
    const QString real = QFileInfo(dir).canonicalFilePath();
    return real.isEmpty() ? QString() : QFileInfo(QFileInfo(real).absolutePath()).fileName();
}

// Files are matched by device and inode rather than by path text, so any path or link to the same
// file finds its loop devices.
QStringList loopDevicesBackedBy(const QString &imagePath, const QString &sysRoot)
{
    struct stat image {};
    if (::stat(QFile::encodeName(imagePath).constData(), &image) != 0 || !S_ISREG(image.st_mode))
        return {};
    QStringList loops;
    const QStringList names = QDir(sysRoot + QStringLiteral("/class/block")).entryList({QStringLiteral("loop*")}, QDir::AllEntries | QDir::System);
    for (const QString &name : names) {
        const QString file = backingFileOf(sysRoot, name);
        struct stat st {};
        if (!file.isEmpty() && ::stat(QFile::encodeName(file).constData(), &st) == 0 && st.st_dev == image.st_dev
            && st.st_ino == image.st_ino)
            loops << name;
    }
    return loops;
}

// For a regular file the device is the one behind its mount; any other path is taken as a device.
// The partition is then mapped to its disk, and the disk's queue/rotational value decides the
// answer: 0 means SSD and 1 means HDD. Anything else gives an empty string.
QString storageKindOf(const QString &path)
{
    QString device = path;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (S_ISREG(st.st_mode))
        device = sourceDeviceOf(path);
    if (device.isEmpty())
        return {};
    const DiskLocation disk = locateOnDisk(device);
    if (!disk.ok)
        return {};
    // A link such as one in /dev/mapper resolves to its kernel node, so the file name matches the
    // sysfs name.
    const QString name = QFileInfo(QFileInfo(disk.diskPath).canonicalFilePath()).fileName();
    const QString rotational = readSysfsLine(QStringLiteral("/sys/class/block/%1/queue/rotational").arg(name));
    if (rotational == QLatin1String("0"))
        return QStringLiteral("SSD");
    if (rotational == QLatin1String("1"))
        return QStringLiteral("HDD");
    return {};
}

// Root can always read. Anyone else must be able to read every non-empty disk listed in
// /sys/block, leaving out loop, ram and zram devices. With no disks counted, the answer is false.
bool canReadBlockDevices()
{
    if (::geteuid() == 0)
        return true;
    const QStringList names = QDir(QStringLiteral("/sys/block")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int disks = 0;
    for (const QString &name : names) {
        if (name.startsWith(QLatin1String("loop")) || name.startsWith(QLatin1String("ram"))
            || name.startsWith(QLatin1String("zram")))
            continue;
        if (readSysfsLine(QStringLiteral("/sys/block/%1/size").arg(name)).toLongLong() == 0)
            continue;
        ++disks;
        const QByteArray node = QFile::encodeName(QStringLiteral("/dev/") + name);
        // AT_EACCESS checks with the effective ids, the same ones an open would use.
        if (::faccessat(AT_FDCWD, node.constData(), R_OK, AT_EACCESS) != 0)
            return false;
    }
    return disks > 0;
}

bool canOpenForReading(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO or a slow device. The descriptor is closed
    // at once, since only the open is tested.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The arguments are the program path, the options, "--", then the absolute paths of the image
// files that exist and are regular files or block devices. Any other file is dropped without a
// word. Absolute paths keep the files found whatever the new process's working directory is.
Command elevatedCommand(const QStringList &options, const QStringList &imageFiles)
{
    // pkexec of the program itself: the installed polkit rule names this path
    // and lets pkexec keep DISPLAY and XAUTHORITY, so the elevated copy can
    // open its window and no other command runs as root on its say-so.
    Command command{QStringLiteral("pkexec"), {QCoreApplication::applicationFilePath()}};
    command.arguments += options;
    command.arguments << QStringLiteral("--");
    for (const QString &file : imageFiles) {
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
            command.arguments << QFileInfo(file).absoluteFilePath();
    }
    return command;
}

// The result is valid only when running as effective root with PKEXEC_UID, the caller's id that
// pkexec sets, naming a non-root user found in the password database. Otherwise the record is left
// empty.
DesktopUser elevatedDesktopUser()
{
    DesktopUser user;
    if (::geteuid() != 0)
        return user;
    bool ok = false;
    const uint uid = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
    if (!ok || uid == 0)
        return user;
    struct passwd entry {};
    struct passwd *found = nullptr;
    QByteArray buffer(16384, Qt::Uninitialized);
    if (::getpwuid_r(uid_t(uid), &entry, buffer.data(), size_t(buffer.size()), &found) != 0 || !found)
        return user;
    user.valid = true;
    user.uid = uid;
    user.name = QFile::decodeName(entry.pw_name);
    user.home = QFile::decodeName(entry.pw_dir);
    for (const char *name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            user.environment << QString::fromLatin1(name) + QLatin1Char('=') + value;
    }
    // The session bus address is only added when the user's runtime folder holds a bus socket.
    const QString runtimeDir = QStringLiteral("/run/user/%1").arg(uid);
    if (QFileInfo(runtimeDir).isDir()) {
        user.environment << QStringLiteral("XDG_RUNTIME_DIR=") + runtimeDir;
        if (QFileInfo::exists(runtimeDir + QStringLiteral("/bus")))
            user.environment << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + runtimeDir + QStringLiteral("/bus");
    }
    return user;
}

// This returns whether pkexec could be started. The authentication and the new process run on
// their own, and this process keeps running.
bool relaunchElevated(const QStringList &imageFiles)
{
    if (QCoreApplication::applicationFilePath().isEmpty())
        return false;
    const Command command = elevatedCommand({}, imageFiles);
    return QProcess::startDetached(command.program, command.arguments);
}

} // namespace platform
