#pragma once

// Lists the drives a user can scan and classifies each one for display. Three
// passes: mounted volumes that live on block devices, unmounted partitions
// (BitLocker-locked ones and those with a recognised file system), and whole
// disks (loop devices with a backing file included); disk image files named on
// the desktop program's command line follow as entries of their own. The only
// state is two process-wide caches of bus type and solid-state answers and the
// list of image files. Every function may run on any thread.
//
// Linux names: a volume or disk is its device node (/dev/sdb1, /dev/sdb), an
// image file its absolute path. Where the system facts come from (sysfs, the
// mount table, the device nodes) is the platform layer's, see
// platform/BlockDevices.h; tests point it at a fake tree.

#include "drives/DriveInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

class DriveManager {
public:
    static QList<DriveInfo> getDrives();
    static QList<DriveInfo> getBasicDrives();
    static void enrichDriveInfo(DriveInfo &drive);

    static QString detectDriveType(const DriveInfo &drive);
    static QString getBusType(const QString &devicePath);
    static bool detectSSD(const QString &devicePath);
    static bool isBitLockerEncrypted(const QString &path);
    static bool detectRAWFileSystem(const QString &path);
    static bool isSystemDrive(const QString &path);
    static bool getVolumeSize(const QString &path, quint64 &size);
    static int getPhysicalDriveNumber(const QString &path);
    static QString getMediaTypeString(unsigned int windowsDriveType);
    static QString detectDriveCategory(const DriveInfo &drive, unsigned int windowsDriveType);
    static bool cachedBusType(const QString &devicePath, QString &busType);
    static bool cachedIsSSD(const QString &devicePath, bool &isSSD);

    // Disk image files given on the desktop program's command line; each one
    // that exists as a regular file becomes an entry after the disks.
    static void setImageFiles(const QStringList &paths);
    static QStringList imageFiles();

    // Forgets the bus type and solid-state answers (tests that swap the
    // system tree between cases).
    static void clearCaches();
};
