#include "drives/DriveManager.h"

#include "drives/DevicePathUtils.h"
#include "drives/VolumeSignatures.h"
#include "platform/BlockDevices.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

QHash<QString, QString> g_busTypeCache;
QHash<QString, bool> g_ssdCache;
QMutex g_cacheMutex;

// The first bytes of each probed device, kept until its content stamp
// changes: closing an unmounted block device drops its page cache, so every
// fresh read would wait on the disk, and the list is rebuilt on the GUI
// thread every few seconds.
struct ProbedStart {
    QString stamp;
    QByteArray bytes;
};
QHash<QString, ProbedStart> g_probeCache;

QMutex g_imageMutex;
QStringList g_imageFiles;

const QString kRawPhysical = QStringLiteral("RAW (Physical)");

// Device names come and go on Linux (a new stick takes sdb, a loop device is
// attached to another file), so a cached answer belongs to the device path
// and the medium that carries it.
QString cacheKey(const QString &devicePath)
{
    const QString medium = platform::mediumIdentity(devicePath);
    return medium.isEmpty() ? devicePath : devicePath + QLatin1Char('#') + medium;
}

QByteArray probeStart(const QString &device)
{
    const QString stamp = platform::contentStamp(device);
    if (!stamp.isEmpty()) {
        QMutexLocker lock(&g_cacheMutex);
        const auto it = g_probeCache.constFind(device);
        if (it != g_probeCache.constEnd() && it->stamp == stamp)
            return it->bytes;
    }
    const QByteArray bytes = platform::readStart(device, VolumeSignatures::kProbeBytes);
    if (!stamp.isEmpty() && !bytes.isEmpty()) {
        QMutexLocker lock(&g_cacheMutex);
        g_probeCache.insert(device, {stamp, bytes});
    }
    return bytes;
}

QString deviceOf(const QString &path)
{
    return DevicePathUtils::toDevicePath(path);
}

bool isExternalBus(const QString &bus)
{
    return bus == QLatin1String("USB") || bus == QLatin1String("SD") || bus == QLatin1String("MMC");
}

// Whole disks and image files keep what their own pass worked out: the
// volume queries of the enrichment do not describe them.
bool keepsBasicValues(const DriveInfo &drive)
{
    return drive.fileSystem == kRawPhysical || !drive.path.startsWith(QLatin1String("/dev/"));
}

// Mount types that do not name the file system the way a user knows it get
// the name its boot sector gives.
QString shownFileSystem(const QString &mountType, const QString &device)
{
    static const QSet<QString> vague{QStringLiteral("vfat"), QStringLiteral("msdos"), QStringLiteral("fuseblk"),
                                     QStringLiteral("exfat"), QStringLiteral("ntfs"), QStringLiteral("ntfs3")};
    if (!vague.contains(mountType))
        return mountType;
    const QString probed = VolumeSignatures::fileSystemOf(probeStart(device));
    return probed.isEmpty() ? mountType : probed;
}

void setWindowsDriveType(DriveInfo &entry, unsigned int type)
{
    entry.mediaType = DriveManager::getMediaTypeString(type);
    entry.category = DriveManager::detectDriveCategory(entry, type);
    entry.isRemovable = type == 2;
}

bool isMounted(const QString &device)
{
    for (const platform::MountedVolume &volume : platform::mountedBlockVolumes()) {
        if (volume.device == device)
            return true;
    }
    return false;
}

} // namespace

QList<DriveInfo> DriveManager::getDrives()
{
    const platform::SystemSnapshot snapshot;
    QList<DriveInfo> drives = getBasicDrives();
    for (DriveInfo &drive : drives)
        enrichDriveInfo(drive);
    return drives;
}

QList<DriveInfo> DriveManager::getBasicDrives()
{
    const platform::SystemSnapshot snapshot;
    QList<DriveInfo> drives;
    QSet<QString> listed;

    // Pass 1: mounted volumes on block devices.
    for (const platform::MountedVolume &volume : platform::mountedBlockVolumes()) {
        DriveInfo entry;
        entry.path = volume.device;
        entry.fileSystem = shownFileSystem(volume.fileSystem, volume.device);
        const platform::VolumeSpace space = platform::volumeSpace(volume.mountPoint);
        entry.totalBytes = space.total;
        entry.freeBytes = space.free;
        entry.freeSpaceKnown = space.ok;
        const QString label = platform::labelOf(volume.device);
        entry.displayName = label.isEmpty() ? volume.mountPoint : label;
        entry.isReadOnly = volume.readOnly;
        listed.insert(volume.device);
        setWindowsDriveType(entry, platform::driveTypeNumber(volume.device));
        entry.isSystem = isSystemDrive(entry.path);
        drives.append(entry);
    }

    const QList<platform::BlockDevice> devices = platform::blockDevices();

    // Pass 2: partitions nobody mounted. Locked BitLocker volumes as in the
    // Windows rule, and, because on Linux an unmounted stick is the usual
    // case, every partition whose file system is recognised.
    for (const platform::BlockDevice &device : devices) {
        if (!device.isPartition || device.hidden || listed.contains(device.node))
            continue;
        const unsigned int type = platform::driveTypeNumber(device.node);
        if (type != 2 && type != 3 && type != 5)
            continue;
        const QByteArray start = probeStart(device.node);
        DriveInfo entry;
        entry.path = device.node;
        if (VolumeSignatures::hasBitLockerSignature(start.left(512))) {
            entry.fileSystem = QStringLiteral("BitLocker");
            entry.isReadOnly = true;
            entry.isBitLocker = true;
            entry.isEncrypted = true;
            quint64 size = 0;
            if (getVolumeSize(entry.path, size))
                entry.totalBytes = size;
        } else {
            entry.fileSystem = VolumeSignatures::fileSystemOf(start);
            if (entry.fileSystem.isEmpty())
                continue;
            entry.displayName = platform::labelOf(device.node);
            if (entry.displayName.isEmpty()) // no udev (a container, a rescue system)
                entry.displayName = VolumeSignatures::labelOf(start);
            entry.totalBytes = device.sizeBytes;
        }
        setWindowsDriveType(entry, type);
        entry.isSystem = isSystemDrive(entry.path);
        listed.insert(device.node);
        drives.append(entry);
    }

    // Pass 3: whole disks, numbered by their place among the system's disks.
    // A disk that holds listed volumes is listed as well (it can be scanned
    // as a whole); a disk that is itself a listed volume is not listed twice.
    for (const platform::BlockDevice &device : devices) {
        if (device.isPartition || device.hidden || device.sizeBytes == 0 || listed.contains(device.node))
            continue;
        const unsigned int type = platform::driveTypeNumber(device.node);
        if (type == 5 || type == 6)
            continue;
        const int n = platform::diskIndexOf(device.node);
        DriveInfo entry;
        entry.path = device.node;
        entry.displayName = QStringLiteral("Physical Disk %1").arg(n);
        entry.fileSystem = kRawPhysical;
        entry.totalBytes = device.sizeBytes;
        entry.isRaw = true;
        entry.physicalDriveNumber = n;
        entry.category = isExternalBus(getBusType(device.node)) ? QStringLiteral("External") : QStringLiteral("Internal");
        entry.isSSD = detectSSD(device.node);
        // A whole disk carries no media type of its own, but its type is told
        // from the disk's media: a fixed disk reads "SSD" or "HDD".
        DriveInfo asMedia = entry;
        asMedia.mediaType = getMediaTypeString(type);
        entry.driveType = detectDriveType(asMedia);
        drives.append(entry);
    }

    // Image files from the command line: typed by the disk that holds them.
    for (const QString &file : imageFiles()) {
        const QFileInfo info(file);
        if (!info.isFile())
            continue;
        DriveInfo entry;
        entry.path = info.absoluteFilePath();
        entry.displayName = info.fileName();
        entry.fileSystem = VolumeSignatures::fileSystemOf(probeStart(entry.path));
        if (entry.fileSystem.isEmpty()) {
            entry.fileSystem = kRawPhysical;
            entry.isRaw = true;
        }
        entry.totalBytes = quint64(info.size());
        const unsigned int type = platform::driveTypeNumber(entry.path);
        entry.mediaType = getMediaTypeString(type);
        entry.isRemovable = type == 2;
        entry.category = QStringLiteral("Virtual");
        entry.isSSD = detectSSD(entry.path);
        entry.driveType = detectDriveType(entry);
        drives.append(entry);
    }
    return drives;
}

void DriveManager::enrichDriveInfo(DriveInfo &drive)
{
    if (keepsBasicValues(drive))
        return;
    const QString devicePath = deviceOf(drive.path);
    drive.isRaw = detectRAWFileSystem(drive.path);
    drive.physicalDriveNumber = getPhysicalDriveNumber(drive.path);
    QString bus;
    if (!cachedBusType(devicePath, bus))
        bus = getBusType(devicePath);
    bool ssd = false;
    if (!cachedIsSSD(devicePath, ssd))
        ssd = detectSSD(devicePath);
    drive.isSSD = ssd;
    drive.isBitLocker = drive.isEncrypted = isBitLockerEncrypted(drive.path);
    drive.driveType = detectDriveType(drive);
    if (isExternalBus(bus))
        drive.category = QStringLiteral("External");
}

QString DriveManager::detectDriveType(const DriveInfo &drive)
{
    const QString fs = drive.fileSystem.toUpper();
    const QString label = drive.displayName.toUpper();
    const QString path = drive.path.toUpper();

    if (drive.mediaType == QLatin1String("RAMDisk"))
        return QStringLiteral("RAM");
    if (drive.mediaType == QLatin1String("Remote"))
        return QStringLiteral("Network");
    if (label.contains(QLatin1String("NETWORK")) || path.contains(QLatin1String("\\\\")))
        return QStringLiteral("Network");
    if (drive.mediaType == QLatin1String("CDROM") || fs == QLatin1String("CDFS") || fs == QLatin1String("UDF")
        || fs == QLatin1String("ISO9660"))
        return QStringLiteral("Optical");

    // Device names are case-sensitive here: the bus is asked with the path as stored.
    const QString bus = getBusType(deviceOf(drive.path));
    if (bus == QLatin1String("USB"))
        return QStringLiteral("USB");
    if (bus == QLatin1String("SD") || bus == QLatin1String("MMC"))
        return QStringLiteral("SD Card");
    if (bus == QLatin1String("NVMe"))
        return QStringLiteral("NVMe SSD");
    if (drive.isBitLocker)
        return drive.isSSD ? QStringLiteral("BitLocker SSD") : QStringLiteral("BitLocker HDD");
    if (drive.mediaType == QLatin1String("Removable")) {
        const bool fatLike = fs == QLatin1String("FAT32") || fs == QLatin1String("EXFAT") || fs == QLatin1String("FAT16");
        return fatLike ? QStringLiteral("USB") : QStringLiteral("Removable");
    }
    if (drive.mediaType == QLatin1String("Fixed"))
        return drive.isSSD ? QStringLiteral("SSD") : QStringLiteral("HDD");
    if (fs == QLatin1String("NTFS") || fs == QLatin1String("REFS"))
        return drive.isSSD ? QStringLiteral("SSD") : QStringLiteral("HDD");
    if (label.contains(QLatin1String("SSD")) || label.contains(QLatin1String("SOLID")))
        return QStringLiteral("SSD");
    return QStringLiteral("Unknown");
}

QString DriveManager::getBusType(const QString &devicePath)
{
    QString bus;
    if (cachedBusType(devicePath, bus))
        return bus;
    bus = platform::busTypeOf(devicePath);
    if (bus.isEmpty())
        return QStringLiteral("Unknown");
    const QString key = cacheKey(devicePath);
    QMutexLocker lock(&g_cacheMutex);
    g_busTypeCache.insert(key, bus);
    return bus;
}

bool DriveManager::detectSSD(const QString &devicePath)
{
    bool ssd = false;
    if (cachedIsSSD(devicePath, ssd))
        return ssd;
    const QString bus = platform::busTypeOf(devicePath);
    if (bus.isEmpty())
        return false;
    // No seek penalty (not rotating) first; an NVMe disk is solid-state
    // whatever its queue reports.
    ssd = platform::rotationalOf(devicePath) == 0 || bus == QLatin1String("NVMe");
    const QString key = cacheKey(devicePath);
    QMutexLocker lock(&g_cacheMutex);
    g_ssdCache.insert(key, ssd);
    return ssd;
}

bool DriveManager::isBitLockerEncrypted(const QString &path)
{
    const QString device = deviceOf(path);
    if (device.isEmpty())
        return false;
    return VolumeSignatures::hasBitLockerSignature(probeStart(device).left(512));
}

bool DriveManager::detectRAWFileSystem(const QString &path)
{
    const QString device = deviceOf(path);
    if (device.isEmpty())
        return false;
    if (isMounted(device))
        return false;
    const QByteArray start = probeStart(device);
    if (start.isEmpty())
        return false;
    if (VolumeSignatures::hasBitLockerSignature(start.left(512)))
        return false;
    return VolumeSignatures::fileSystemOf(start).isEmpty();
}

bool DriveManager::isSystemDrive(const QString &path)
{
    const QString root = platform::rootDevice();
    return !root.isEmpty() && deviceOf(path) == root;
}

bool DriveManager::getVolumeSize(const QString &path, quint64 &size)
{
    size = 0;
    const QString device = deviceOf(path);
    if (device.isEmpty())
        return false;
    if (!device.startsWith(QLatin1String("/dev/"))) {
        size = quint64(QFileInfo(device).size());
        return true;
    }
    const platform::BlockDevice block = platform::blockDeviceOf(device);
    if (block.name.isEmpty())
        return false;
    size = block.sizeBytes;
    return true;
}

int DriveManager::getPhysicalDriveNumber(const QString &path)
{
    return platform::diskIndexOf(deviceOf(path));
}

QString DriveManager::getMediaTypeString(unsigned int windowsDriveType)
{
    switch (windowsDriveType) {
    case 2: return QStringLiteral("Removable");
    case 3: return QStringLiteral("Fixed");
    case 4: return QStringLiteral("Remote");
    case 5: return QStringLiteral("CDROM");
    case 6: return QStringLiteral("RAMDisk");
    default: return QStringLiteral("Unknown");
    }
}

QString DriveManager::detectDriveCategory(const DriveInfo &, unsigned int windowsDriveType)
{
    switch (windowsDriveType) {
    case 2: return QStringLiteral("External");
    case 3: return QStringLiteral("Internal");
    case 4: return QStringLiteral("Network");
    case 5: return QStringLiteral("External");
    case 6: return QStringLiteral("Virtual");
    default: return QStringLiteral("Unknown");
    }
}

bool DriveManager::cachedBusType(const QString &devicePath, QString &busType)
{
    const QString key = cacheKey(devicePath);
    QMutexLocker lock(&g_cacheMutex);
    const auto it = g_busTypeCache.constFind(key);
    if (it == g_busTypeCache.constEnd())
        return false;
    busType = *it;
    return true;
}

bool DriveManager::cachedIsSSD(const QString &devicePath, bool &isSSD)
{
    const QString key = cacheKey(devicePath);
    QMutexLocker lock(&g_cacheMutex);
    const auto it = g_ssdCache.constFind(key);
    if (it == g_ssdCache.constEnd())
        return false;
    isSSD = *it;
    return true;
}

void DriveManager::setImageFiles(const QStringList &paths)
{
    // Relative names are taken from the folder the program was started in.
    QStringList absolute;
    for (const QString &path : paths)
        absolute << QFileInfo(path).absoluteFilePath();
    QMutexLocker lock(&g_imageMutex);
    g_imageFiles = absolute;
}

QStringList DriveManager::imageFiles()
{
    QMutexLocker lock(&g_imageMutex);
    return g_imageFiles;
}

void DriveManager::clearCaches()
{
    QMutexLocker lock(&g_cacheMutex);
    g_busTypeCache.clear();
    g_ssdCache.clear();
    g_probeCache.clear();
}
