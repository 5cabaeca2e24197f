/*
 * Chooses and makes this running instance's folder for the scan database. create() tries the
 * session's runtime folder first and /dev/shm second, gathering the reason each one could not be
 * used, while createOnDisk() takes a folder the user named. Both end in makeIn(). makeIn() sweeps
 * stale folders of both kinds under the same prefix, has platform::InstanceFolder make this
 * instance's folder and adds an owner-only "savedState" folder inside it. The returned object owns
 * that InstanceFolder, and path() reports its path.
 */
#include "core/ScanStateFolder.h"

#include "platform/InstanceFolder.h"
#include "platform/Platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// The folders of one user in a shared folder.
QString sharedPrefix(quint32 userId)
{
    // The user id keeps users apart in the shared /dev/shm. For user 1000 this gives
    // "dataRecovery-1000-", and makeIn() appends the kind, so a window's folders start with
    // "dataRecovery-1000-window-".
    return QStringLiteral("dataRecovery-%1-").arg(userId);
}

QString kindName(ScanStateFolder::Kind kind)
{
    return kind == ScanStateFolder::Kind::Cli ? QStringLiteral("cli-") : QStringLiteral("window-");
}

} // namespace

ScanStateRoots currentScanStateRoots()
{
    ScanStateRoots roots;
    roots.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    roots.shmDir = QStringLiteral("/dev/shm");
    roots.userId = platform::currentUserId();
    roots.ramBacked = platform::isRamBacked;
    return roots;
}

ScanStateFolder::ScanStateFolder(std::unique_ptr<platform::InstanceFolder> folder) : m_folder(std::move(folder))
{
}

ScanStateFolder::~ScanStateFolder() = default;

QString ScanStateFolder::path() const
{
    return m_folder->path();
}

std::unique_ptr<ScanStateFolder> ScanStateFolder::makeIn(const QString &parent, const QString &prefix, Kind kind, QString *error)
{
    // Both kinds are swept whatever kind is being made. Starting the window therefore also clears
    // folders of a dead headless run under the same parent and prefix, and the other way round.
    for (const Kind any : {Kind::Window, Kind::Cli}) {
        for (const QString &stale : platform::InstanceFolder::removeStale(parent, prefix + kindName(any)))
            qInfo() << "[ScanState] Removed the folder of an instance that has ended:" << stale;
    }
    std::unique_ptr<platform::InstanceFolder> folder = platform::InstanceFolder::make(parent, prefix + kindName(kind), error);
    if (!folder)
        return nullptr;
    const QString saved = folder->path() + QStringLiteral("/savedState");
    // ReadOwner, WriteOwner and ExeOwner together are mode 0700. If making the folder or setting
    // this fails, null is returned, and the local unique_ptr destroys the instance folder just
    // made.
    if (!QDir().mkdir(saved) || !QFile::setPermissions(saved, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        if (error)
            *error = QStringLiteral("%1: cannot make a folder in it").arg(folder->path());
        return nullptr;
    }
    return std::unique_ptr<ScanStateFolder>(new ScanStateFolder(std::move(folder)));
}

std::unique_ptr<ScanStateFolder> ScanStateFolder::create(const ScanStateRoots &roots, Kind kind, QString *error)
{
    QStringList why;
    // With no ramBacked callable every path counts as RAM-backed. The check is applied to the
    // /dev/shm root only.
    const auto ram = [&roots](const QString &path) { return !roots.ramBacked || roots.ramBacked(path); };

    if (roots.runtimeDir.isEmpty()) {
        why << QStringLiteral("XDG_RUNTIME_DIR is not set");
    } else {
        const QString parent = roots.runtimeDir + QStringLiteral("/dataRecovery");
        QString reason;
        // The runtime folder is the session's own (mode 0700 by definition);
        // what is checked is the folder made in it.
        if (!QFileInfo(roots.runtimeDir).isDir())
            why << QStringLiteral("%1: not a folder").arg(roots.runtimeDir);
        else if (!platform::checkPrivateRoot(parent, true, &reason))
            why << reason;
        else if (auto folder = makeIn(parent, QString(), kind, &reason))
            return folder;
        else
            why << reason;
    }

    if (!roots.shmDir.isEmpty()) {
        QString reason;
        if (!platform::checkPrivateRoot(roots.shmDir, false, &reason))
            why << reason;
        else if (!ram(roots.shmDir))
            why << QStringLiteral("%1: not in memory").arg(roots.shmDir);
        else if (auto folder = makeIn(roots.shmDir, sharedPrefix(roots.userId), kind, &reason))
            return folder;
        else
            why << reason;
    }

    // Reached only when no root gave a folder. With both roots unusable the error reads "<runtime
    // reason>; <shm reason>". With no runtime folder and an empty shmDir it is just
    // "XDG_RUNTIME_DIR is not set".
    for (const QString &reason : std::as_const(why))
        qWarning() << "[ScanState] No folder for the scan database:" << reason;
    if (error)
        *error = why.join(QStringLiteral("; "));
    return nullptr;
}

std::unique_ptr<ScanStateFolder> ScanStateFolder::createOnDisk(const QString &parent, quint32 userId, Kind kind, QString *error)
{
    // A relative name is resolved against the current directory. mkpath() makes the folders above
    // it and its result is not checked, because checkPrivateRoot() then decides whether the folder
    // can be used.
    const QString folder = QFileInfo(parent).absoluteFilePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (!platform::checkPrivateRoot(folder, true, error))
        return nullptr;
    return makeIn(folder, sharedPrefix(userId), kind, error);
}
