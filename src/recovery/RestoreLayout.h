#pragma once

// The output of one restore job, shared by the desktop program and the
// command-line front end: the time-stamped folder with its quick-scan and
// deep-scan sub-folders and README.txt, the identity keys that keep a file
// from being taken twice, the final quick list, and the check that refuses a
// target on the drive being scanned.

#include "core/ScanRecords.h"
#include "platform/OutputFolder.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace RestoreLayout {

// The paths are for showing; the handles, set by createFolders(), are where
// the restore writes. A folder renamed or replaced by a link after it was
// made does not move the writes: they go below the folder that was made.
struct Folders {
    QString recoveryFolder;
    QString quickScanFolder;
    QString deepScanFolder;
    platform::SharedOutputFolder recovery;
    platform::SharedOutputFolder quick;
    platform::SharedOutputFolder deep;
};

// "DataRecovery_yyyy-MM-dd_hh-mm-ss" inside `chosenFolder`, with
// "Quick-Scan-Files" and "Deep-Scan-Files" inside it.
Folders foldersFor(const QString &chosenFolder, const QDateTime &now);

// Creates the three folders in order, stopping at the first failure, and
// keeps each one open in `folders`. The recovery folder is always a new
// one: when its name is taken (an earlier run in the same second, or
// anything else of that name) it becomes "DataRecovery_<time> (1)",
// " (2)"..., and `folders` is updated to match. The chosen folder itself is
// made when missing; below it no link is followed.
bool createFolders(Folders &folders);

QString readmeText(const QDateTime &now);
// Writes README.txt into the recovery folder made by createFolders() as a
// new file; false when it cannot be created or written.
bool writeReadme(const Folders &folders, const QDateTime &now);

QString quickFileKey(const DeletedFileMetadata &file);
QString deepFileKey(const ScannedFile &file);

// The quick list without every record named like a deep record's description.
QList<DeletedFileMetadata> finalQuickList(const QList<DeletedFileMetadata> &quick, const QList<ScannedFile> &deep);

// Distinct names among the quick files' names and the deep files' descriptions.
int distinctNameCount(const QList<DeletedFileMetadata> &quick, const QList<ScannedFile> &deep);

// Empty when `targetFolder` may receive restored files; otherwise the name of
// the scanned drive to put into the refusal message. A target is refused when
// its file system lives on the scanned storage (see sharesStorage), also when
// it is served from a file (FUSE) that lies there, and when it is mounted
// from the scanned image file itself, through a loop device or a FUSE driver
// (the file's identity decides, not its name). Otherwise an image file never
// blocks a target. Windows names compare their drive letters.
QString sameDriveConflict(const QString &sourceDrivePath, const QString &targetFolder);

// Whether writing to block device `target` can change what the scanned block
// devices `sources` hold: the devices beneath the target (through stacked
// devices and the backing files of loop devices) and those beneath the
// sources meet in one device, or one is a partition of the other's disk.
bool sharesStorage(const QStringList &sources, const QString &target, const QString &sysRoot = QStringLiteral("/sys"));

// The refusal text, filled with the drive that sameDriveConflict() named.
QString sameDriveMessage(const QString &drive);

} // namespace RestoreLayout
