/*
 * Turns a drive name into a path that can be opened raw, then asks the platform which whole disk
 * and byte offset hold it. toDevicePath tries the Linux forms first (device node, image file,
 * mounted folder), then the Windows forms; getPhysicalDriveAndOffset builds on its answer.
 */
#include "drives/DevicePathUtils.h"

#include "platform/Platform.h"

#include <QFileInfo>

namespace DevicePathUtils {

QString toDevicePath(const QString &drivePath)
{
    if (drivePath.startsWith(QLatin1String("/dev/")))
        return drivePath;
    if (!drivePath.isEmpty() && drivePath.startsWith(QLatin1Char('/'))) {
        const QFileInfo info(drivePath);
        if (info.isFile())
            return drivePath;
        if (info.isDir()) {
            const QString device = platform::sourceDeviceOf(drivePath);
            if (!device.isEmpty())
                return device;
        }
    } else if (!drivePath.isEmpty() && QFileInfo(drivePath).isFile()) {
        // A relative image path names the file as well.
        return QFileInfo(drivePath).absoluteFilePath();
    }

    // Reached also by an absolute path that is neither a file nor a folder with a known device.
    if (drivePath.startsWith(QLatin1String("\\\\.\\")))
        return drivePath;
    if (drivePath.startsWith(QLatin1String("PhysicalDrive")))
        return QStringLiteral("\\\\.\\") + drivePath;
    // Keeps only the drive letter and colon: "D:/data" becomes "\\.\D:".
    if (drivePath.size() >= 2 && drivePath.at(1) == QLatin1Char(':'))
        return QStringLiteral("\\\\.\\") + drivePath.left(2);
    return {};
}

PhysicalDriveMapping getPhysicalDriveAndOffset(const QString &drivePath)
{
    PhysicalDriveMapping result;
    const QString devicePath = toDevicePath(drivePath);
    // Failure leaves ok false and offset 0.
    if (devicePath.isEmpty())
        return result;
    const platform::DiskLocation location = platform::locateOnDisk(devicePath);
    if (!location.ok)
        return result;
    result.physicalDrivePath = location.diskPath;
    result.partitionOffset = location.offset;
    result.ok = true;
    return result;
}

} // namespace DevicePathUtils
