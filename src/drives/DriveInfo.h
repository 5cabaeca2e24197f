#pragma once

// One listed drive with its classification: a mounted or unmounted volume, a
// whole disk or a disk image file. A plain value type; the windows keep copies.

#include <QMetaType>
#include <QString>
#include <QtGlobal>

struct DriveInfo {
    QString path;             // /dev/sdb1, /dev/sdb, or an image file's absolute path
    QString fileSystem;       // as reported; "BitLocker" for a locked volume; "RAW (Physical)" for a whole disk
    quint64 totalBytes = 0;
    quint64 freeBytes = 0;    // 0 when not known (unmounted volumes, disks, images)
    bool freeSpaceKnown = false; // only a mounted file system can say how much of it is free
    QString displayName;      // volume label (or mount point); "Physical Disk %1" for a whole disk
    QString driveType;        // "SSD", "HDD", "USB", "NVMe SSD", "SD Card", "BitLocker SSD", ...
    QString category;         // "Internal", "External", "Network", "Virtual" or "Unknown"
    QString mediaType;        // "Removable", "Fixed", "Remote", "CDROM", "RAMDisk" or "Unknown"; empty for a whole disk
    bool isSSD = false;
    bool isRemovable = false;
    bool isBitLocker = false;
    bool isEncrypted = false; // always equal to isBitLocker
    bool isReadOnly = false;
    bool isRaw = false;       // no recognised file system
    bool isSystem = false;    // the volume mounted at "/"
    int physicalDriveNumber = -1;
};

Q_DECLARE_METATYPE(DriveInfo)
