#pragma once

// What a restore target can take, checked before anything is written: the
// free space of its file system against the selection's total, and the
// largest file that file system can hold (FAT's 4 GiB - 1), so a selection
// that cannot fit is refused with the numbers, or cut down to what fits,
// instead of running until the disk is full or failing at 4 GiB.

#include <QList>
#include <QString>
#include <QtGlobal>

namespace DestinationCheck {

struct Target {
    QString fileSystemType;  // as the system names it (vfat, exfat, ntfs3, ext4 ...)
    qint64 availableBytes = -1; // for this user; -1 when unknown
    qint64 maxFileSize = -1;    // -1 when the file system sets no practical limit
};

// The file system `folder` lives on.
Target targetOf(const QString &folder);

// The largest file a file system of this type holds; -1 when practically
// unlimited. FAT keeps a file's size in 32 bits.
qint64 maxFileSizeOf(const QString &fileSystemType);

struct Plan {
    qint64 totalBytes = 0;       // of the files that can go there at all
    QList<int> tooLarge;         // indexes of files larger than the target allows
    bool fits = true;            // the rest fits into the free space
    QList<int> fitting;          // when it does not: the indexes that fit, in order
    qint64 fittingBytes = 0;
};

// Plans the restore of files of `sizes` onto `target`. `reserve` bytes of the
// free space are left free (folders, the report, the file system's own needs).
Plan plan(const Target &target, const QList<qint64> &sizes, qint64 reserve = 4 * 1024 * 1024);

} // namespace DestinationCheck
