/*
 * Checks a restore folder before writing: targetOf reads its file system type and free space,
 * maxFileSizeOf gives FAT's per-file limit, and plan separates files too large for the target from
 * the rest, choosing a fitting subset when free space minus the reserve is short.
 */
#include "recovery/DestinationCheck.h"

#include <QStorageInfo>

namespace DestinationCheck {

qint64 maxFileSizeOf(const QString &fileSystemType)
{
    const QString type = fileSystemType.toLower();
    if (type == QLatin1String("vfat") || type == QLatin1String("msdos") || type == QLatin1String("fat")
        || type == QLatin1String("fat32") || type == QLatin1String("fat16") || type == QLatin1String("umsdos"))
        return qint64(0xFFFFFFFFLL);
    return -1;
}

Target targetOf(const QString &folder)
{
    Target target;
    QStorageInfo info(folder);
    if (!info.isValid())
        return target;
    target.fileSystemType = QString::fromLatin1(info.fileSystemType());
    // A FUSE file system names itself "fuseblk" or "fuse.<program>"; the
    // program behind it tells what it serves.
    if (target.fileSystemType.startsWith(QLatin1String("fuse"))) {
        const QString device = QString::fromLocal8Bit(info.device());
        // Only FAT is recognised behind FUSE; other FUSE types keep their name and get no limit.
        if (target.fileSystemType.contains(QLatin1String("fat")) || device.contains(QLatin1String("fat"), Qt::CaseInsensitive))
            target.fileSystemType = QStringLiteral("vfat");
    }
    target.availableBytes = info.bytesAvailable();
    target.maxFileSize = maxFileSizeOf(target.fileSystemType);
    return target;
}

Plan plan(const Target &target, const QList<qint64> &sizes, qint64 reserve)
{
    Plan p;
    for (int i = 0; i < sizes.size(); ++i) {
        if (target.maxFileSize >= 0 && sizes.at(i) > target.maxFileSize)
            p.tooLarge.append(i);
        else
            p.totalBytes += sizes.at(i);
    }
    // Unknown free space leaves fits true.
    if (target.availableBytes < 0)
        return p;
    // With 10 MiB free and the 4 MiB reserve, room is 6 MiB; sizes 5, 3 and 1 MiB total 9 and do
    // not fit.
    const qint64 room = qMax<qint64>(0, target.availableBytes - reserve);
    p.fits = p.totalBytes <= room;
    if (p.fits)
        return p;
    // Taken in order while they fit, the example keeps indexes 0 and 2, 6 MiB.
    for (int i = 0; i < sizes.size(); ++i) {
        if (p.tooLarge.contains(i))
            continue;
        if (p.fittingBytes + sizes.at(i) <= room) {
            p.fitting.append(i);
            p.fittingBytes += sizes.at(i);
        }
    }
    return p;
}

} // namespace DestinationCheck
