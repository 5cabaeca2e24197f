/*
 * Lays out the folder of one restore job, fills in its README, and decides whether a target may
 * receive restored files. foldersFor only computes paths from the chosen folder and a time.
 * createFolders then makes those folders through platform::OutputFolder handles, takes a numbered
 * name when the job folder's name is taken, and rewrites the paths to match; writeReadme needs the
 * recovery handle it leaves behind. The key, list and count helpers work on scan records alone and
 * touch no disk. sameDriveConflict asks the platform layer which block devices the source and
 * target rest on, hands those lists to sharesStorage, and sameDriveMessage turns its answer into
 * text.
 */
#include "recovery/RestoreLayout.h"

#include "drives/DevicePathUtils.h"
#include "platform/OutputFolder.h"
#include "platform/BlockDevices.h"
#include "platform/Platform.h"
#include "recovery/OutputPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>


namespace RestoreLayout {

Folders foldersFor(const QString &chosenFolder, const QDateTime &now)
{
    Folders f;
    // A relative chosen folder is made absolute against the current directory here, so every path
    // in Folders is absolute from the start.
    const QDir chosen(QFileInfo(chosenFolder).absoluteFilePath());
    // The stamp resolves to the second, so two jobs started within the same second get the same
    // name; createFolders settles that clash.
    f.recoveryFolder = chosen.absoluteFilePath(QStringLiteral("DataRecovery_%1").arg(now.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"))));
    const QDir recovery(f.recoveryFolder);
    f.quickScanFolder = recovery.absoluteFilePath(QStringLiteral("Quick-Scan-Files"));
    f.deepScanFolder = recovery.absoluteFilePath(QStringLiteral("Deep-Scan-Files"));
    return f;
}

bool createFolders(Folders &folders)
{
    // Handles are dropped first, so after any failure below the caller holds no handle from an
    // earlier call; the paths are rewritten only on success.
    folders.recovery.reset();
    folders.quick.reset();
    folders.deep.reset();
    const QFileInfo recovery(folders.recoveryFolder);
    // The parent of the recovery folder is the chosen folder that foldersFor started from.
    const QString chosen = recovery.absolutePath();
    if (!QDir().mkpath(chosen))
        return false;
    // The chosen folder is the user's: a link there is followed on purpose.
    platform::OutputError error;
    // Links in the chosen folder are resolved once, here; every later step works through this
    // handle and not through a path.
    const platform::OutputFolder parent = platform::OutputFolder::open(QFileInfo(chosen).canonicalFilePath(), &error);
    if (!parent.isValid())
        return false;
    // A plain mkdir: whatever sits under the name already, a folder of an
    // earlier run or a planted link, is left alone and another name taken.
    QString name = recovery.fileName();
    // The plain name is tried first; on a taken name, n=1 switches to numberedName(...,1), and so
    // on. At most the plain name plus 1000 numbered names are tried, and any error other than a
    // taken name stops at once.
    for (int n = 1; !parent.makeFolder(name, &error); ++n) {
        if (!error.nameTaken || n > 1000)
            return false;
        name = OutputPaths::numberedName(recovery.fileName(), n);
    }
    auto job = std::make_shared<platform::OutputFolder>(parent.openFolder(name, &error));
    if (!job->isValid())
        return false;
    // Only the last component of each sub-folder path matters here.
    const QString quickName = QFileInfo(folders.quickScanFolder).fileName();
    const QString deepName = QFileInfo(folders.deepScanFolder).fileName();
    // Both sub-folders are made before either is opened; a failure after the job folder exists
    // returns false and leaves that folder on disk.
    if (!job->makeFolder(quickName, &error) || !job->makeFolder(deepName, &error))
        return false;
    auto quick = std::make_shared<platform::OutputFolder>(job->openFolder(quickName, &error));
    auto deep = std::make_shared<platform::OutputFolder>(job->openFolder(deepName, &error));
    if (!quick->isValid() || !deep->isValid())
        return false;
    // The shown paths are rebuilt from the chosen folder as the user spelled it plus the name
    // actually made, which may be numbered, not from the canonical path the handles use.
    const QDir made(QDir(chosen).absoluteFilePath(name));
    folders.recoveryFolder = made.absolutePath();
    folders.quickScanFolder = made.absoluteFilePath(quickName);
    folders.deepScanFolder = made.absoluteFilePath(deepName);
    // Handles are stored only after all three opened, so a true return means recovery, quick and
    // deep are all valid.
    folders.recovery = std::move(job);
    folders.quick = std::move(quick);
    folders.deep = std::move(deep);
    return true;
}

QString readmeText(const QDateTime &now)
{
    // The text holds box-drawing characters, which is why writeReadme encodes it as UTF-8.
    QString text;
    text += QStringLiteral("Data Recovery Results - ") + now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral("\n\n");
    text += QStringLiteral("This folder contains recovered files from the data recovery process.\n\n");
    text += QStringLiteral("Folder Structure:\n");
    text += QStringLiteral("├── Quick-Scan-Files/     - Files recovered using quick scan (file system records)\n");
    text += QStringLiteral("│   ├── PNG/              - PNG image files\n");
    text += QStringLiteral("│   ├── JPG/              - JPEG image files\n");
    text += QStringLiteral("│   ├── DOC/              - Word document files\n");
    text += QStringLiteral("│   ├── PDF/              - PDF document files\n");
    text += QStringLiteral("│   ├── MP4/              - MP4 video files\n");
    text += QStringLiteral("│   ├── MP3/              - MP3 audio files\n");
    text += QStringLiteral("│   ├── ZIP/              - ZIP archive files\n");
    text += QStringLiteral("│   └── ...               - Other file types in their respective folders\n");
    text += QStringLiteral("└── Deep-Scan-Files/      - Files recovered using deep scan (sector carving)\n");
    text += QStringLiteral("    ├── PNG/              - PNG image files\n");
    text += QStringLiteral("    ├── JPG/              - JPEG image files\n");
    text += QStringLiteral("    ├── DOC/              - Word document files\n");
    text += QStringLiteral("    ├── PDF/              - PDF document files\n");
    text += QStringLiteral("    ├── MP4/              - MP4 video files\n");
    text += QStringLiteral("    ├── MP3/              - MP3 audio files\n");
    text += QStringLiteral("    ├── ZIP/              - ZIP archive files\n");
    text += QStringLiteral("    └── ...               - Other file types in their respective folders\n\n");
    text += QStringLiteral("Quick Scan Files:\n");
    text += QStringLiteral("- These files were found using metadata analysis of the file system\n");
    text += QStringLiteral("- They typically have original file names and paths preserved\n");
    text += QStringLiteral("- Recovery success rate is generally higher for these files\n");
    text += QStringLiteral("- Files are organized by type in subfolders for easy browsing\n\n");
    text += QStringLiteral("Deep Scan Files:\n");
    text += QStringLiteral("- These files were found by scanning raw disk sectors for file signatures\n");
    text += QStringLiteral("- They are named by type and number, like 'JPG_001.jpg'\n");
    text += QStringLiteral("- File integrity may vary depending on disk fragmentation\n");
    text += QStringLiteral("- Files are organized by type in subfolders for easy browsing\n\n");
    text += QStringLiteral("Notes:\n");
    text += QStringLiteral("- Always verify recovered files before using them\n");
    text += QStringLiteral("- Some files may be corrupted or incomplete\n");
    text += QStringLiteral("- Original file names may not be preserved for deep scan files\n");
    text += QStringLiteral("- Files are automatically organized by type for easier management\n");
    return text;
}

bool writeReadme(const Folders &folders, const QDateTime &now)
{
    platform::OutputError error;
    platform::NewFile file;
    // A null recovery handle, as when createFolders was not run or failed, returns false before
    // anything is written.
    if (!folders.recovery || !folders.recovery->createFile(QStringLiteral("README.txt"), &file, &error))
        return false;
    const QByteArray text = readmeText(now).toUtf8();
    // finish runs only after the whole write succeeded; a failed write returns false without it.
    return file.write(text.constData(), text.size(), &error) && file.finish(&error);
}

// Keys are filled in one step: a name holding "%2" must stay as it is.
QString quickFileKey(const DeletedFileMetadata &file)
{
    // The third field is always the literal 0. Example: name a.txt with size 10 gives
    // "a.txt|10|0|" followed by the ISO modification time, which is empty for an invalid time.
    return QStringLiteral("%1|%2|%3|%4")
        .arg(file.fileName, QString::number(file.fileSize), QStringLiteral("0"), file.modified.toString(Qt::ISODate));
}

QString deepFileKey(const ScannedFile &file)
{
    // Example: description d, sector 2048, size 5000 and extension jpg give "d|2048|5000|jpg", so
    // two carvings at different sectors get different keys.
    return QStringLiteral("%1|%2|%3|%4")
        .arg(file.description, QString::number(file.sectorNumber), QString::number(file.size), file.extension);
}

QList<DeletedFileMetadata> finalQuickList(const QList<DeletedFileMetadata> &quick, const QList<ScannedFile> &deep)
{
    // Matching is exact and case-sensitive: a deep description that differs only in case removes
    // nothing.
    QSet<QString> deepNames;
    for (const ScannedFile &f : deep)
        deepNames.insert(f.description);
    QList<DeletedFileMetadata> result;
    // Quick order is kept, and records sharing a name are all kept or all dropped together; an
    // empty deep list returns quick unchanged.
    for (const DeletedFileMetadata &f : quick) {
        if (!deepNames.contains(f.fileName))
            result.append(f);
    }
    return result;
}

int distinctNameCount(const QList<DeletedFileMetadata> &quick, const QList<ScannedFile> &deep)
{
    // One set serves both lists: quick {a, b} and deep {b, c} count 3, since b is counted once.
    QSet<QString> names;
    for (const DeletedFileMetadata &f : quick)
        names.insert(f.fileName);
    for (const ScannedFile &f : deep)
        names.insert(f.description);
    return int(names.size());
}

bool sharesStorage(const QStringList &sources, const QString &target, const QString &sysRoot)
{
    // Devices of all sources are gathered before comparing, so a target that meets any one source
    // is enough.
    QStringList scanned;
    for (const QString &source : sources)
        scanned << platform::devicesBeneath(source, false, sysRoot);
    const QStringList written = platform::devicesBeneath(target, true, sysRoot);
    // A written device t matches a scanned s when they are the same, when t's disk is s, or when
    // s's disk is t; t's disk is looked up once per t.
    for (const QString &t : written) {
        const QString tDisk = platform::diskOfPartition(t, sysRoot);
        for (const QString &s : std::as_const(scanned)) {
            if (t == s || tDisk == s || platform::diskOfPartition(s, sysRoot) == t)
                return true;
        }
    }
    return false;
}

QString sameDriveConflict(const QString &sourceDrivePath, const QString &targetFolder)
{
    // With no source there is nothing to protect, so an empty result means no conflict.
    if (sourceDrivePath.isEmpty())
        return {};

    // Windows names: compare the drive letters.
    if (sourceDrivePath.size() >= 2 && sourceDrivePath.at(1) == QLatin1Char(':')) {
        const QString source = sourceDrivePath.left(2).toUpper();
        const bool windowsTarget = targetFolder.size() >= 2 && targetFolder.at(1) == QLatin1Char(':');
        const QString target = (windowsTarget ? targetFolder : QFileInfo(targetFolder).absolutePath()).left(2).toUpper();
        // The upper-cased letter pair is returned, not the source path as given.
        return source == target ? source : QString();
    }

    // An image file is scanned through its own bytes; only a file system
    // served from that file writes into it: one on a loop device backed by
    // it, or one a FUSE driver mounted from the file itself.
    const QString sourceDevice = DevicePathUtils::toDevicePath(sourceDrivePath);
    const QString sourceName = platform::blockDeviceName(sourceDevice);
    // An empty block device name marks the source as an image file; its sources are then the loop
    // devices backed by it, which may be none.
    const bool imageSource = sourceName.isEmpty();
    const QStringList sources = !imageSource ? QStringList{sourceName} : platform::loopDevicesBackedBy(sourceDevice);

    // The devices a write to the target lands on: the one its file system is
    // mounted from and, for a file system served from a file, the one that
    // holds that file.
    QStringList targets{platform::blockDeviceName(platform::sourceDeviceOf(targetFolder))};
    const platform::MountOfPath mount = platform::mountHolding(targetFolder);
    if (mount.source.startsWith(QLatin1String("/dev/"))) {
        targets << platform::blockDeviceName(mount.source);
    } else if (mount.source.startsWith(QLatin1Char('/'))) {
        // This check comes before the device loop because an image with no loop device leaves
        // sources empty, and the loop could not catch it.
        if (imageSource && platform::sameFile(mount.source, sourceDevice))
            return sourceDrivePath;
        // The device holding the file a FUSE file system is served from is a further target, since
        // writes through that file system land there.
        targets << platform::blockDeviceName(platform::sourceDeviceOf(mount.source));
    }
    for (const QString &target : std::as_const(targets)) {
        // With no sources, as for an image without loop devices, no target can conflict here.
        if (!target.isEmpty() && !sources.isEmpty() && sharesStorage(sources, target))
            return sourceDrivePath;
    }
    // On a conflict, sourceDrivePath is returned unchanged for sameDriveMessage.
    return {};
}

QString sameDriveMessage(const QString &drive)
{
    return QStringLiteral("You cannot recover files to the same drive (%1) that you are scanning from.\n\nThis could cause data "
                          "corruption or overwrite the files you're trying to recover.\n\nPlease select a different drive "
                          "or location for recovery.")
        .arg(drive);
}

} // namespace RestoreLayout
