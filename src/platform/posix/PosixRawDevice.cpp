// RawDevice on POSIX: open(O_RDONLY) and pread, sizes from BLKGETSIZE64 and
// BLKSSZGET for block devices and from fstat for image files.

#include "platform/RawDevice.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns an errno value into the C library's text for it.
QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Owns the descriptor it is given and closes it on destruction. The size and sector size are fixed
// at open time.
class PosixRawDevice : public RawDevice {
public:
    PosixRawDevice(int fd, qint64 size, int sectorSize, QString path)
        : m_fd(fd), m_size(size), m_sectorSize(sectorSize), m_path(std::move(path))
    {
    }
    ~PosixRawDevice() override { ::close(m_fd); }

    // Loops until length bytes are read or the end is reached, and returns the count; e.g. 4096
    // bytes asked for at size - 1024 gives 1024. EINTR restarts the read, and any other error
    // gives -1.
    qint64 readAt(qint64 offset, char *buffer, qint64 length, QString *error) const override
    {
        if (offset < 0 || length < 0) {
            if (error)
                *error = systemError(EINVAL);
            return -1;
        }
        qint64 done = 0;
        while (done < length) {
            // pread takes its position as an argument and leaves the descriptor's file offset
            // alone.
            const ssize_t n = ::pread(m_fd, buffer + done, size_t(length - done), off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (error)
                    *error = systemError(errno);
                return -1;
            }
            if (n == 0)
                break; // end of device
            done += n;
        }
        return done;
    }

    qint64 size() const override { return m_size; }
    int sectorSize() const override { return m_sectorSize; }
    QString path() const override { return m_path; }

private:
    int m_fd;
    qint64 m_size;
    int m_sectorSize;
    QString m_path;
};

} // namespace

// Accepts only block devices and regular files, and refuses a device or file of size zero. On
// failure the errno text goes to error and the result is null.
std::unique_ptr<RawDevice> RawDevice::open(const QString &path, QString *error)
{
    auto fail = [error](int err) -> std::unique_ptr<RawDevice> {
        if (error)
            *error = systemError(err);
        return nullptr;
    };

    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return fail(ENOENT);

    // Look before opening: opening a FIFO would block and a terminal could
    // become the controlling one.
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return fail(errno);
    if (S_ISDIR(st.st_mode))
        return fail(EISDIR);
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode))
        return fail(ENOTBLK);

    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(errno);

    auto closeAndFail = [&](int err) {
        ::close(fd);
        return fail(err);
    };

    // fstat describes the file that was actually opened, which may differ from the one stat looked
    // at before.
    if (::fstat(fd, &st) != 0)
        return closeAndFail(errno);

    qint64 size = 0;
    // Image files, and devices whose sector size cannot be read, keep 512.
    int sectorSize = 512;
    if (S_ISBLK(st.st_mode)) {
        quint64 bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0)
            return closeAndFail(errno);
        size = qint64(bytes);
        int logical = 0;
        if (::ioctl(fd, BLKSSZGET, &logical) == 0 && logical > 0)
            sectorSize = logical;
    } else if (S_ISREG(st.st_mode)) {
        size = st.st_size;
    } else {
        return closeAndFail(ENOTBLK);
    }
    if (size <= 0)
        return closeAndFail(ENODATA);

    return std::make_unique<PosixRawDevice>(fd, size, sectorSize, path);
}
