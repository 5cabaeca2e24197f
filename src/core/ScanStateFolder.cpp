#include "core/ScanStateFolder.h"

#include "platform/Platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Makes `path` a directory of this user with mode 0700; false when it is
// someone else's, a link, or cannot be made.
bool makePrivateDir(const QString &path, quint32 userId)
{
    QDir().mkdir(path);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != userId)
        return false;
    return QFile::setPermissions(path, kOwnerOnly);
}

} // namespace

ScanStateRoots currentScanStateRoots()
{
    ScanStateRoots roots;
    roots.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    roots.shmDir = QStringLiteral("/dev/shm");
    roots.appDataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    roots.userId = platform::currentUserId();
    return roots;
}

QString prepareScanStateFolder(const ScanStateRoots &roots)
{
    QStringList candidates;
    if (!roots.runtimeDir.isEmpty() && QFileInfo(roots.runtimeDir).isDir())
        candidates << roots.runtimeDir + QStringLiteral("/dataRecovery");
    if (!roots.shmDir.isEmpty() && QFileInfo(roots.shmDir).isDir())
        candidates << roots.shmDir + QStringLiteral("/dataRecovery-%1").arg(roots.userId);
    if (!roots.appDataDir.isEmpty())
        candidates << roots.appDataDir;

    for (const QString &folder : std::as_const(candidates)) {
        // The application data folder is the last resort: made only when
        // it is needed, not left behind by a run that never used it.
        if (folder == roots.appDataDir)
            QDir().mkpath(QFileInfo(folder).absolutePath());
        if (makePrivateDir(folder, roots.userId) && makePrivateDir(folder + QStringLiteral("/savedState"), roots.userId))
            return folder;
        qWarning() << "[ScanState] Not a private folder of this user, passed over:" << folder;
    }
    return {};
}
