#pragma once

// Turns a drive name as the drive list gives it into a path that can be opened
// raw, and finds the whole disk and byte offset that hold a volume. Windows
// names (C:/, PhysicalDrive1, \\.\X:) keep their rules; on Linux a device node
// or an image file is used as it is and a mounted folder gives its device.

#include <QString>
#include <QtGlobal>

struct PhysicalDriveMapping {
    QString physicalDrivePath;
    qint64 partitionOffset = 0;
    bool ok = false;
};

namespace DevicePathUtils {

QString toDevicePath(const QString &drivePath);
PhysicalDriveMapping getPhysicalDriveAndOffset(const QString &drivePath);

} // namespace DevicePathUtils
