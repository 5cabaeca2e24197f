// InstanceFolder on POSIX: mkdtemp for the name, flock on the folder's own
// descriptor as the sign of life, and a removal that walks below folder
// descriptors with unlinkat so a link inside is removed, not followed.

#include "platform/InstanceFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

QString errorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Removes everything inside the folder `dirFd` (which it closes).
void removeContents(int dirFd)
{
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (::unlinkat(::dirfd(dir), name, 0) == 0)
            continue;
        const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            removeContents(sub);
            ::unlinkat(::dirfd(dir), name, AT_REMOVEDIR);
        }
    }
    ::closedir(dir);
}

// Removes the folder `name` in `parentFd` with everything in it.
void removeTree(int parentFd, const QByteArray &name)
{
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    removeContents(fd);
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

} // namespace

InstanceFolder::~InstanceFolder()
{
    if (m_lock < 0)
        return;
    const QByteArray parent = QFile::encodeName(QFileInfo(m_path).absolutePath());
    const QByteArray name = QFile::encodeName(QFileInfo(m_path).fileName());
    const int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd >= 0) {
        removeTree(parentFd, name);
        ::close(parentFd);
    }
    ::close(m_lock);
}

std::unique_ptr<InstanceFolder> InstanceFolder::make(const QString &parent, const QString &prefix, QString *error)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        QByteArray templ = QFile::encodeName(QDir(parent).filePath(prefix + QStringLiteral("XXXXXX")));
        if (!::mkdtemp(templ.data())) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(parent, errorText(errno));
            return nullptr;
        }
        const int fd = ::open(templ.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A start beside us may take the folder for a dead one's between
        // mkdtemp and the lock and remove it; a folder that is gone by the
        // time we hold the lock is given up and another one made.
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        std::unique_ptr<InstanceFolder> folder(new InstanceFolder);
        folder->m_path = QFile::decodeName(templ);
        folder->m_lock = fd;
        return folder;
    }
    if (error)
        *error = QStringLiteral("%1: no folder of our own could be made").arg(parent);
    return nullptr;
}

QStringList InstanceFolder::removeStale(const QString &parent, const QString &prefix)
{
    QStringList removed;
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return removed;
    const QByteArray wanted = QFile::encodeName(prefix);
    const QStringList names = QDir(parent).entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString &entry : names) {
        const QByteArray name = QFile::encodeName(entry);
        if (!name.startsWith(wanted))
            continue;
        const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Someone else's folder, or one whose process still runs, stays.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            removeTree(parentFd, name);
            removed << QDir(parent).filePath(entry);
        }
        ::close(fd);
    }
    ::close(parentFd);
    return removed;
}

bool checkPrivateRoot(const QString &path, bool create, QString *error)
{
    const QByteArray p = QFile::encodeName(path);
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    if (p.isEmpty())
        return fail(QStringLiteral("no folder"));
    if (create && ::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return fail(errorText(errno));
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0)
        return fail(errorText(errno));
    if (S_ISLNK(st.st_mode))
        return fail(QStringLiteral("a link"));
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("not a folder"));
    const bool othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersMayWrite && !(st.st_mode & S_ISVTX))
        return fail(QStringLiteral("others may change it"));
    // A shared sticky folder (/dev/shm, /tmp) is root's; one of our own
    // must be ours.
    if (st.st_uid != ::geteuid() && !(st.st_uid == 0 && (st.st_mode & S_ISVTX)))
        return fail(QStringLiteral("owned by user %1").arg(st.st_uid));
    return true;
}

bool isRamBacked(const QString &path)
{
    struct statfs fs {};
    if (::statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return false;
    return fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
}

} // namespace platform
