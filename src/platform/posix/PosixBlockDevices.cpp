// Linux answers for the drive list: sysfs, /proc/self/mountinfo and /dev, all
// read below one system root that tests may move to a fake tree.

#include "platform/BlockDevices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

QMutex g_rootMutex;
QString g_root;

struct MountLine {
    QString majorMinor;
    QString mountPoint;
    QString fileSystem;
    QString source;
    bool readOnly = false;
};

// What one snapshot has read already (see SystemSnapshot).
struct Memo {
    QHash<QString, QString> lines;
    QHash<QString, QString> classDirs;
    QHash<QString, QString> sysNames;
    QHash<QString, bool> exists;
    QList<MountLine> mounts;
    bool haveMounts = false;
    QStringList disks;
    bool haveDisks = false;
};
thread_local Memo *t_memo = nullptr;

template<typename Map, typename Compute>
auto remembered(Map Memo::*map, const QString &key, Compute compute)
{
    if (!t_memo)
        return compute();
    auto &cache = t_memo->*map;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const auto value = compute();
    cache.insert(key, value);
    return value;
}

QString rootPrefix()
{
    QMutexLocker lock(&g_rootMutex);
    return g_root;
}

QString sysPath(const QString &relative)
{
    return rootPrefix() + QStringLiteral("/sys/") + relative;
}

// A /dev node as the file system sees it under the system root.
QString hostPath(const QString &node)
{
    return rootPrefix() + node;
}

QString readLine(const QString &path)
{
    // Plain open and read: sysfs files are one short line, and QFile's extra
    // calls per file add up over a list rebuilt every few seconds.
    return remembered(&Memo::lines, path, [&path] {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return QString();
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        return n > 0 ? QString::fromLatin1(buffer, n).trimmed() : QString();
    });
}

bool exists(const QString &path)
{
    return remembered(&Memo::exists, path, [&path] { return QFileInfo::exists(path); });
}

// Mount points in the mount table escape blanks and backslashes as octal.
QString unescapeMountField(const QString &field)
{
    static const QRegularExpression octal(QStringLiteral("\\\\([0-7]{3})"));
    QString out = field;
    QRegularExpressionMatch m;
    qsizetype from = 0;
    while ((m = octal.match(out, from)).hasMatch()) {
        out.replace(m.capturedStart(), 4, QChar(m.captured(1).toInt(nullptr, 8)));
        from = m.capturedStart() + 1;
    }
    return out;
}

QList<MountLine> readMountTableNow();

QList<MountLine> readMountTable()
{
    if (!t_memo)
        return readMountTableNow();
    if (!t_memo->haveMounts) {
        t_memo->mounts = readMountTableNow();
        t_memo->haveMounts = true;
    }
    return t_memo->mounts;
}

QList<MountLine> readMountTableNow()
{
    QList<MountLine> lines;
    QFile f(rootPrefix() + QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const QList<QByteArray> rows = f.readAll().split('\n');
    for (const QByteArray &row : rows) {
        const QStringList fields = QString::fromUtf8(row).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const qsizetype dash = fields.indexOf(QStringLiteral("-"));
        if (fields.size() < 6 || dash < 6 || dash + 2 >= fields.size())
            continue;
        MountLine line;
        line.majorMinor = fields.at(2);
        line.mountPoint = unescapeMountField(fields.at(4));
        line.readOnly = fields.at(5).split(QLatin1Char(',')).contains(QStringLiteral("ro"));
        line.fileSystem = fields.at(dash + 1);
        line.source = unescapeMountField(fields.at(dash + 2));
        lines.append(line);
    }
    return lines;
}

QString sysNameOfNow(const QString &node);
QString sysNameOf(const QString &node)
{
    return remembered(&Memo::sysNames, node, [&node] { return sysNameOfNow(node); });
}

// The text of a symbolic link, or empty.
QString linkTarget(const QString &link)
{
    char target[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target, sizeof target - 1);
    return n > 0 ? QFile::decodeName(QByteArray(target, n)) : QString();
}

// The sysfs name of a block device node: through the device number when the
// node exists, else through a symbolic link such as /dev/mapper/x, else the
// node's own name.
QString sysNameOfNow(const QString &node)
{
    const QString host = hostPath(node);
    struct stat st {};
    if (::stat(QFile::encodeName(host).constData(), &st) == 0 && S_ISBLK(st.st_mode)) {
        const QString link = sysPath(QStringLiteral("dev/block/%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev)));
        // The link's last component is the device's name; no need to resolve it.
        const QString target = linkTarget(link);
        if (!target.isEmpty())
            return QFileInfo(target).fileName();
    }
    const QFileInfo info(host);
    const QString name = info.isSymLink() ? QFileInfo(info.canonicalFilePath()).fileName() : QFileInfo(node).fileName();
    if (name.isEmpty() || !exists(sysPath(QStringLiteral("class/block/") + name)))
        return {};
    return name;
}

// The device's folder below sys/devices. The class link names it whole, so
// one readlink does what resolving every component would (the list is
// rebuilt every few seconds on the GUI thread).
QString classDirNow(const QString &name)
{
    const QString link = sysPath(QStringLiteral("class/block/") + name);
    const QString relative = linkTarget(link);
    if (relative.isEmpty())
        return QFileInfo(link).canonicalFilePath();
    if (relative.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(relative);
    return QDir::cleanPath(sysPath(QStringLiteral("class/block/")) + relative);
}

QString classDir(const QString &name)
{
    return remembered(&Memo::classDirs, name, [&name] { return classDirNow(name); });
}

BlockDevice describe(const QString &name)
{
    BlockDevice device;
    const QString dir = classDir(name);
    if (dir.isEmpty())
        return device;
    device.name = name;
    device.node = QStringLiteral("/dev/") + name;
    device.isPartition = exists(dir + QStringLiteral("/partition"));
    device.diskName = device.isPartition ? QFileInfo(QFileInfo(dir).absolutePath()).fileName() : name;
    // sysfs counts sizes in 512-byte units whatever the sector size.
    device.sizeBytes = readLine(dir + QStringLiteral("/size")).toULongLong() * 512;
    device.hidden = readLine(dir + QStringLiteral("/hidden")) == QLatin1String("1");
    if (!device.isPartition)
        device.backingFile = readLine(dir + QStringLiteral("/loop/backing_file"));
    return device;
}

// The whole disk that holds an image file: the block device of the mount
// with the longest mount point that contains the file.
QString holdingDiskOf(const QString &file)
{
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    QString bestDevice;
    qsizetype bestLength = -1;
    for (const MountLine &line : readMountTable()) {
        const QString mp = line.mountPoint;
        const bool inside = mp == QLatin1String("/") || canonical == mp || canonical.startsWith(mp + QLatin1Char('/'));
        if (!inside || mp.size() < bestLength)
            continue;
        bestLength = mp.size();
        bestDevice.clear();
        if (!line.source.startsWith(QLatin1String("/dev/")))
            continue;
        const QString name = sysNameOf(line.source);
        if (!name.isEmpty())
            bestDevice = QStringLiteral("/dev/") + describe(name).diskName;
    }
    return bestDevice;
}

// The whole disk whose facts answer for `path`: a partition's disk, a disk
// itself, or for an image file the disk that holds it.
BlockDevice diskFor(const QString &path)
{
    QString node = path;
    if (!path.startsWith(QLatin1String("/dev/"))) {
        if (!QFileInfo(path).isFile())
            return {};
        node = holdingDiskOf(path);
        if (node.isEmpty())
            return {};
    }
    const QString name = sysNameOf(node);
    if (name.isEmpty())
        return {};
    const BlockDevice device = describe(name);
    return device.isPartition ? describe(device.diskName) : device;
}

struct BusRule {
    const char *pathPart;
    const char *bus;
};

// First match wins: a USB card reader's disk sits below both usb and scsi host
// folders, a virtio-scsi disk below virtio and a scsi host.
const BusRule kBusRules[] = {
    {"/usb", "USB"},
    {"/mmc", "SD"},
    {"/nvme", "NVMe"},
    {"/ata", "SATA"},
    {"/virtio", "Virtual"},
    {"/devices/virtual/block/md", "RAID"},
    {"/devices/virtual/", "Virtual"},
    {"/host", "SCSI"},
};

// The names in sys/block, sorted: the whole disks.
QStringList diskNames()
{
    if (t_memo && t_memo->haveDisks)
        return t_memo->disks;
    QStringList disks = QDir(sysPath(QStringLiteral("block"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    std::sort(disks.begin(), disks.end());
    if (t_memo) {
        t_memo->disks = disks;
        t_memo->haveDisks = true;
    }
    return disks;
}

} // namespace

SystemSnapshot::SystemSnapshot()
    : m_owner(t_memo == nullptr)
{
    if (m_owner)
        t_memo = new Memo;
}

SystemSnapshot::~SystemSnapshot()
{
    if (m_owner) {
        delete t_memo;
        t_memo = nullptr;
    }
}

void setSystemRoot(const QString &folder)
{
    // Canonical, so sysfs paths below it can be compared as text.
    const QString canonical = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    QMutexLocker lock(&g_rootMutex);
    g_root = canonical == QLatin1String("/") ? QString() : canonical;
}

QString systemRoot()
{
    return rootPrefix();
}

QList<MountedVolume> mountedBlockVolumes()
{
    QList<MountedVolume> volumes;
    QStringList seen;
    for (const MountLine &line : readMountTable()) {
        if (!line.source.startsWith(QLatin1String("/dev/")))
            continue;
        QString name = sysNameOf(line.source);
        if (name.isEmpty()) // a source such as /dev/root: go by the device number
            name = QFileInfo(QFileInfo(sysPath(QStringLiteral("dev/block/") + line.majorMinor)).canonicalFilePath()).fileName();
        if (name.isEmpty() || !exists(sysPath(QStringLiteral("class/block/") + name)) || seen.contains(name))
            continue;
        seen.append(name);
        volumes.append({QStringLiteral("/dev/") + name, line.mountPoint, line.fileSystem, line.readOnly});
    }
    return volumes;
}

MountOfPath mountHolding(const QString &path)
{
    MountOfPath mount;
    QString existing = QFileInfo(path).absoluteFilePath();
    struct stat st {};
    while (::stat(QFile::encodeName(existing).constData(), &st) != 0) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return mount;
        existing = parent;
    }
    const QString number = QStringLiteral("%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
    // The last mount of a device number is the one on top.
    const QList<MountLine> lines = readMountTable();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->majorMinor == number) {
            mount.source = it->source;
            mount.fileSystem = it->fileSystem;
            mount.found = true;
            break;
        }
    }
    return mount;
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    if (a.isEmpty() || b.isEmpty() || ::stat(QFile::encodeName(a).constData(), &sa) != 0
        || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

VolumeSpace volumeSpace(const QString &mountPoint)
{
    VolumeSpace space;
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(mountPoint).constData(), &st) != 0)
        return space;
    space.total = quint64(st.f_blocks) * st.f_frsize;
    space.free = quint64(st.f_bavail) * st.f_frsize;
    space.ok = true;
    return space;
}

QList<BlockDevice> blockDevices()
{
    QList<BlockDevice> devices;
    for (const QString &disk : diskNames()) {
        const BlockDevice whole = describe(disk);
        if (whole.name.isEmpty())
            continue;
        devices.append(whole);
        QList<BlockDevice> parts;
        const QString dir = classDir(disk);
        // Partitions are named after their disk (sdb1, nvme0n1p1, loop0p1).
        for (const QString &sub : QDir(dir).entryList({disk + QLatin1Char('*')}, QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (exists(dir + QLatin1Char('/') + sub + QStringLiteral("/partition")))
                parts.append(describe(sub));
        }
        std::sort(parts.begin(), parts.end(), [&dir](const BlockDevice &a, const BlockDevice &b) {
            return readLine(dir + QLatin1Char('/') + a.name + QStringLiteral("/partition")).toInt()
                < readLine(dir + QLatin1Char('/') + b.name + QStringLiteral("/partition")).toInt();
        });
        devices.append(parts);
    }
    return devices;
}

BlockDevice blockDeviceOf(const QString &node)
{
    if (!node.startsWith(QLatin1String("/dev/")))
        return {};
    const QString name = sysNameOf(node);
    return name.isEmpty() ? BlockDevice() : describe(name);
}

unsigned int driveTypeNumber(const QString &node)
{
    const BlockDevice disk = diskFor(node);
    if (disk.name.isEmpty())
        return 0;
    if (disk.name.startsWith(QLatin1String("sr")))
        return 5;
    if (disk.name.startsWith(QLatin1String("ram")) || disk.name.startsWith(QLatin1String("zram")))
        return 6;
    if (readLine(classDir(disk.name) + QStringLiteral("/removable")) == QLatin1String("1"))
        return 2;
    return 3;
}

QString busTypeOf(const QString &path)
{
    const BlockDevice disk = diskFor(path);
    if (disk.name.isEmpty())
        return {};
    const QString dir = classDir(disk.name);
    const QString inside = dir.mid(rootPrefix().size() + 4); // below "<root>/sys"
    for (const BusRule &rule : kBusRules) {
        if (!inside.contains(QLatin1String(rule.pathPart)))
            continue;
        // An MMC host carries SD cards and soldered eMMC alike; the card says which.
        if (qstrcmp(rule.bus, "SD") == 0)
            return readLine(dir + QStringLiteral("/device/type")) == QLatin1String("MMC") ? QStringLiteral("MMC")
                                                                                          : QStringLiteral("SD");
        return QString::fromLatin1(rule.bus);
    }
    return QStringLiteral("Unknown");
}

int rotationalOf(const QString &path)
{
    BlockDevice disk = diskFor(path);
    // A loop device is as fast as the disk that holds its file.
    for (int depth = 0; depth < 4 && !disk.backingFile.isEmpty(); ++depth) {
        const BlockDevice holder = diskFor(disk.backingFile);
        if (holder.name.isEmpty())
            break;
        disk = holder;
    }
    if (disk.name.isEmpty())
        return -1;
    const QString value = readLine(classDir(disk.name) + QStringLiteral("/queue/rotational"));
    return value == QLatin1String("0") ? 0 : value == QLatin1String("1") ? 1 : -1;
}

QString mediumIdentity(const QString &path)
{
    const BlockDevice disk = diskFor(path);
    if (disk.name.isEmpty())
        return {};
    QString identity = readLine(classDir(disk.name) + QStringLiteral("/diskseq"));
    if (!disk.backingFile.isEmpty())
        identity += QLatin1Char(':') + disk.backingFile;
    return identity;
}

DiskNames diskNamesOf(const QString &path)
{
    if (!path.startsWith(QLatin1String("/dev/")))
        return {};
    const BlockDevice disk = diskFor(path);
    if (disk.name.isEmpty())
        return {};
    const QString device = classDir(disk.name) + QStringLiteral("/device/");
    DiskNames names{readLine(device + QStringLiteral("model")), readLine(device + QStringLiteral("serial"))};
    if (names.serial.isEmpty())
        names.serial = readLine(classDir(disk.name) + QStringLiteral("/serial")); // NVMe and virtio name it here
    return names;
}

QString contentStamp(const QString &path)
{
    if (!path.startsWith(QLatin1String("/dev/"))) {
        const QFileInfo file(path);
        if (!file.isFile())
            return {};
        return QStringLiteral("%1:%2").arg(file.size()).arg(file.lastModified().toMSecsSinceEpoch());
    }
    const BlockDevice disk = diskFor(path);
    if (disk.name.isEmpty())
        return {};
    const QString dir = classDir(disk.name);
    // The fifth field of the disk's stat counts its completed writes, through
    // any of its partitions.
    const QStringList stat = readLine(dir + QStringLiteral("/stat")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString stamp = readLine(dir + QStringLiteral("/diskseq")) + QLatin1Char(':') + stat.value(4);
    if (!disk.backingFile.isEmpty()) {
        const QFileInfo backing(disk.backingFile);
        stamp += QStringLiteral(":%1:%2").arg(disk.backingFile).arg(backing.lastModified().toMSecsSinceEpoch());
    }
    return stamp;
}

QByteArray readStart(const QString &path, int bytes)
{
    const QString host = path.startsWith(QLatin1String("/dev/")) ? hostPath(path) : path;
    const int fd = ::open(QFile::encodeName(host).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    QByteArray data(bytes, '\0');
    qsizetype got = 0;
    while (got < bytes) {
        const ssize_t n = ::pread(fd, data.data() + got, size_t(bytes - got), off_t(got));
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    data.truncate(got);
    return data;
}

QString labelOf(const QString &node)
{
    const QString folder = hostPath(QStringLiteral("/dev/disk/by-label"));
    const QString name = sysNameOf(node);
    if (name.isEmpty())
        return {};
    for (const QFileInfo &link : QDir(folder).entryInfoList(QDir::Files | QDir::System)) {
        if (QFileInfo(link.symLinkTarget()).fileName() == name) {
            // udev escapes blanks and slashes in label names as \x20 and \x2f.
            QString label = link.fileName();
            static const QRegularExpression hex(QStringLiteral("\\\\x([0-9a-fA-F]{2})"));
            QRegularExpressionMatch m;
            while ((m = hex.match(label)).hasMatch())
                label.replace(m.capturedStart(), 4, QChar(m.captured(1).toInt(nullptr, 16)));
            return label;
        }
    }
    return {};
}

QString rootDevice()
{
    for (const MountedVolume &volume : mountedBlockVolumes()) {
        if (volume.mountPoint == QLatin1String("/"))
            return volume.device;
    }
    return {};
}

int diskIndexOf(const QString &node)
{
    const BlockDevice device = blockDeviceOf(node);
    if (device.name.isEmpty())
        return -1;
    return int(diskNames().indexOf(device.diskName));
}

double cachedShare(const QString &path, qint64 offset, qint64 length)
{
    if (offset < 0 || length <= 0)
        return -1;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    const qint64 first = offset / page * page;
    const qint64 end = offset + length;
    // Mapped and asked about a window at a time: the mapping reads nothing.
    constexpr qint64 kWindowPages = 16384;
    std::vector<unsigned char> resident(static_cast<size_t>(kWindowPages));
    qint64 pages = 0, cached = 0;
    bool ok = true;
    for (qint64 at = first; at < end && ok; at += kWindowPages * page) {
        const qint64 span = qMin(kWindowPages * page, end - at);
        void *map = ::mmap(nullptr, size_t(span), PROT_READ, MAP_SHARED, fd, off_t(at));
        if (map == MAP_FAILED) {
            ok = false;
            break;
        }
        const qint64 count = (span + page - 1) / page;
        if (::mincore(map, size_t(span), resident.data()) == 0) {
            pages += count;
            for (qint64 i = 0; i < count; ++i)
                cached += resident[size_t(i)] & 1;
        } else {
            ok = false;
        }
        ::munmap(map, size_t(span));
    }
    ::close(fd);
    return ok && pages > 0 ? double(cached) / double(pages) : -1;
}

} // namespace platform
