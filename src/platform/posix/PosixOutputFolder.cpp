// OutputFolder on POSIX: a folder descriptor opened with O_DIRECTORY, and
// mkdirat, openat (O_CREAT | O_EXCL | O_NOFOLLOW), renameat2 (RENAME_NOREPLACE)
// and unlinkat relative to it.

#include "platform/OutputFolder.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Records the errno value in OutputError and always returns false, so a caller can write return
// failWith(...). nameTaken is set only for EEXIST, which lets a caller tell a name collision from
// other failures. A null error just yields false.
bool failWith(int err, OutputError *error)
{
    if (error) {
        error->nameTaken = err == EEXIST;
        error->text = QString::fromLocal8Bit(std::strerror(err));
    }
    return false;
}

QByteArray native(const QString &name)
{
    return QFile::encodeName(name);
}

// A name that is a single component: anything else would leave the folder.
bool isComponent(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}

// A time for futimens: UTIME_OMIT for an unknown one.
struct timespec timeSpec(qint64 ms)
{
    struct timespec t {};
    if (ms < 0) {
        t.tv_nsec = UTIME_OMIT;
        return t;
    }
    // Any negative time counts as unknown, so times before 1970 cannot be set. Worked example:
    // 1500 ms gives tv_sec 1 and tv_nsec 500000000.
    t.tv_sec = time_t(ms / 1000);
    t.tv_nsec = long(ms % 1000) * 1000000L;
    return t;
}

bool setHandleTimes(int handle, qint64 accessedMs, qint64 modifiedMs)
{
    if (handle < 0)
        return false;
    // futimens takes the access time first and the modification time second. An entry left as
    // UTIME_OMIT keeps that time unchanged.
    const struct timespec times[2] = {timeSpec(accessedMs), timeSpec(modifiedMs)};
    return ::futimens(handle, times) == 0;
}

} // namespace

NewFile::~NewFile()
{
    abandon();
}

NewFile::NewFile(NewFile &&other) noexcept : m_handle(other.m_handle)
{
    // The source is left at -1 so that exactly one object closes the descriptor.
    other.m_handle = -1;
}

NewFile &NewFile::operator=(NewFile &&other) noexcept
{
    if (this != &other) {
        // Closes any file this object still holds before it takes over the other's descriptor.
        abandon();
        m_handle = other.m_handle;
        other.m_handle = -1;
    }
    return *this;
}

bool NewFile::write(const char *data, qint64 length, OutputError *error)
{
    if (m_handle < 0)
        return failWith(EBADF, error);
    qint64 done = 0;
    // write may accept fewer bytes than asked for, so this loops until done reaches length. EINTR
    // retries the call. A zero-byte write is reported as ENOSPC so the loop cannot spin forever.
    while (done < length) {
        const ssize_t n = ::write(m_handle, data + done, size_t(length - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failWith(errno, error);
        }
        if (n == 0)
            return failWith(ENOSPC, error);
        done += n;
    }
    return true;
}

bool NewFile::truncate(qint64 length, OutputError *error)
{
    if (m_handle < 0)
        return failWith(EBADF, error);
    // ftruncate leaves the offset where it was, so the lseek puts the next write at the new end.
    // For example, cutting a 100-byte file to 40 makes the next write start at 40 instead of
    // leaving a hole.
    if (::ftruncate(m_handle, off_t(length)) != 0 || ::lseek(m_handle, off_t(length), SEEK_SET) < 0)
        return failWith(errno, error);
    return true;
}

bool NewFile::setTimes(qint64 accessedMs, qint64 modifiedMs)
{
    return setHandleTimes(m_handle, accessedMs, modifiedMs);
}

bool NewFile::finish(OutputError *error)
{
    if (m_handle < 0)
        return failWith(EBADF, error);
    // Some file systems (network, FUSE, delayed allocation) report a failed
    // write only here.
    const int handle = m_handle;
    // The handle is cleared before syncing, so whichever way finish returns, the NewFile is closed
    // and abandon() will not close the descriptor again.
    m_handle = -1;
    // EINVAL, returned for files that cannot be synced, is not a failure. Any other sync error
    // closes the handle and reports the sync error rather than the result of close.
    if (::fdatasync(handle) != 0 && errno != EINVAL) {
        const int err = errno;
        ::close(handle);
        return failWith(err, error);
    }
    if (::close(handle) != 0)
        return failWith(errno, error);
    return true;
}

void NewFile::abandon()
{
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
}

OutputFolder::~OutputFolder()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

OutputFolder::OutputFolder(OutputFolder &&other) noexcept : m_handle(other.m_handle), m_path(std::move(other.m_path))
{
    other.m_handle = -1;
}

OutputFolder &OutputFolder::operator=(OutputFolder &&other) noexcept
{
    if (this != &other) {
        if (m_handle >= 0)
            ::close(m_handle);
        m_handle = other.m_handle;
        m_path = std::move(other.m_path);
        other.m_handle = -1;
    }
    return *this;
}

OutputFolder OutputFolder::open(const QString &path, OutputError *error)
{
    OutputFolder folder;
    const QByteArray p = native(path);
    if (p.isEmpty()) {
        failWith(ENOENT, error);
        return folder;
    }
    // With O_NOFOLLOW a link at the path fails with ELOOP. That is reported as ENOTDIR, the same
    // as any other non-folder.
    folder.m_handle = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder.m_handle < 0) {
        failWith(errno == ELOOP ? ENOTDIR : errno, error);
        return folder;
    }
    folder.m_path = path;
    return folder;
}

bool OutputFolder::makeFolder(const QString &name, OutputError *error) const
{
    const QByteArray n = native(name);
    if (!isComponent(n))
        return failWith(EINVAL, error);
    if (::mkdirat(m_handle, n.constData(), 0777) != 0)
        return failWith(errno, error);
    return true;
}

OutputFolder OutputFolder::openFolder(const QString &name, OutputError *error) const
{
    OutputFolder folder;
    const QByteArray n = native(name);
    if (!isComponent(n)) {
        failWith(EINVAL, error);
        return folder;
    }
    folder.m_handle = ::openat(m_handle, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder.m_handle < 0) {
        failWith(errno == ELOOP ? ENOTDIR : errno, error);
        return folder;
    }
    // The path is only joined text. Every later call goes through the descriptor, so this folder
    // stays the one opened even if names above it change.
    folder.m_path = m_path + QLatin1Char('/') + name;
    return folder;
}

bool OutputFolder::createFile(const QString &name, NewFile *file, OutputError *error) const
{
    const QByteArray n = native(name);
    if (!isComponent(n))
        return failWith(EINVAL, error);
    // O_EXCL turns an existing name into EEXIST, which sets nameTaken. O_NOFOLLOW means a link at
    // the name is never written through. The process umask narrows the 0666 mode.
    const int handle = ::openat(m_handle, n.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (handle < 0)
        return failWith(errno, error);
    *file = NewFile();
    // The assignment above closes any file that *file already held before it takes this
    // descriptor.
    file->m_handle = handle;
    return true;
}

bool OutputFolder::renameNoReplace(const QString &from, const QString &to, OutputError *error) const
{
    const QByteArray f = native(from), t = native(to);
    if (!isComponent(f) || !isComponent(t))
        return failWith(EINVAL, error);
    if (::renameat2(m_handle, f.constData(), m_handle, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these three errors mean the flag or the call is unsupported. Anything else, EEXIST
    // included, is the real outcome.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return failWith(errno, error);
    // File systems without the flag: a hard link cannot replace either.
    if (::linkat(m_handle, f.constData(), m_handle, t.constData(), 0) == 0) {
        ::unlinkat(m_handle, f.constData(), 0);
        return true;
    }
    // EEXIST means the target name is taken. EPERM, EOPNOTSUPP and ENOSYS mean the file system has
    // no hard links, which leads to the check-then-rename below.
    if (errno == EEXIST || (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS))
        return failWith(errno, error);
    // Neither: look first. Only a writer racing us inside our own fresh job
    // folder could slip in between.
    struct stat st {};
    if (::fstatat(m_handle, t.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return failWith(EEXIST, error);
    if (::renameat(m_handle, f.constData(), m_handle, t.constData()) != 0)
        return failWith(errno, error);
    return true;
}

bool OutputFolder::setTimes(qint64 accessedMs, qint64 modifiedMs) const
{
    return setHandleTimes(m_handle, accessedMs, modifiedMs);
}

bool OutputFolder::remove(const QString &name) const
{
    const QByteArray n = native(name);
    // Flag 0 removes only non-folder entries. A name that is not a single component is refused
    // without calling unlinkat.
    return isComponent(n) && ::unlinkat(m_handle, n.constData(), 0) == 0;
}

} // namespace platform
