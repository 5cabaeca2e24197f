/*
 * Checks RawDevice on a 10000-byte image file and on a MemoryRawDevice holding the same bytes;
 * both must report the same size, sector size and read results. Reads cover aligned, unaligned,
 * end-straddling, past-end, empty and negative requests. Refused opens must give exactly the
 * strerror text of a specific errno.
 */
#include "platform/RawDevice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Byte i is (7i + i/251) & 0xff, so the data does not repeat every 256 bytes: byte 0 is 0, byte 1
// is 7, byte 251 is 1758 & 0xff = 222, and byte 256 is 1 rather than 0. A slice compared at the
// wrong offset therefore fails.
QByteArray pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
    return path;
}

} // namespace

class TestRawDevice : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QByteArray m_data = pattern(10000);
    QString m_image;

private slots:
    void initTestCase() { m_image = writeFile(m_dir, QStringLiteral("image.bin"), m_data); }

    void reads_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("start") << qint64(0) << qint64(512) << qint64(512);
        QTest::newRow("unaligned middle") << qint64(1234) << qint64(777) << qint64(777);
        // 9488 + 512 = 10000, so this read ends exactly on the last byte; the next row starts at
        // 9900, where only 100 bytes remain.
        QTest::newRow("up to the end") << qint64(9488) << qint64(512) << qint64(512);
        QTest::newRow("across the end") << qint64(9900) << qint64(512) << qint64(100);
        QTest::newRow("at the end") << qint64(10000) << qint64(512) << qint64(0);
        QTest::newRow("past the end") << qint64(50000) << qint64(512) << qint64(0);
        QTest::newRow("nothing") << qint64(10) << qint64(0) << qint64(0);
        // A negative offset must return -1 and fill the error text, while reads at or past the end
        // just return 0.
        QTest::newRow("negative offset") << qint64(-1) << qint64(10) << qint64(-1);
    }
    void reads()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, length);
        QFETCH(qint64, expected);
        QString error;
        const auto fileDevice = RawDevice::open(m_image, &error);
        QVERIFY2(fileDevice, qPrintable(error));
        const MemoryRawDevice memoryDevice(m_data);
        for (const RawDevice *device : {static_cast<const RawDevice *>(fileDevice.get()), static_cast<const RawDevice *>(&memoryDevice)}) {
            QCOMPARE(device->size(), qint64(10000));
            QCOMPARE(device->sectorSize(), 512);
            // The buffer is pre-filled with 0xee and holds at least one byte, so the zero-length
            // row still passes a valid pointer; only the first expected bytes are compared.
            QByteArray buffer(int(qMax<qint64>(length, 1)), '\xee');
            QString readError;
            QCOMPARE(device->readAt(offset, buffer.data(), length, &readError), expected);
            if (expected > 0)
                QCOMPARE(buffer.left(int(expected)), m_data.mid(int(offset), int(expected)));
            else if (expected < 0)
                QVERIFY(!readError.isEmpty());
        }
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("errnoValue");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing.img")) << ENOENT;
        QTest::newRow("directory") << m_dir.path() << EISDIR;
        // /dev/null exists but is a character device, so the refusal is ENOTBLK rather than an
        // open error; an empty regular file is refused with ENODATA.
        QTest::newRow("character device") << QStringLiteral("/dev/null") << ENOTBLK;
        QTest::newRow("empty file") << writeFile(m_dir, QStringLiteral("empty.img"), {}) << ENODATA;
        QTest::newRow("empty name") << QString() << ENOENT;
    }
    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(int, errnoValue);
        QString error;
        QVERIFY(!RawDevice::open(path, &error));
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(errnoValue)));
    }

    void unreadableFileGivesPermissionDenied()
    {
        const QString path = writeFile(m_dir, QStringLiteral("secret.img"), m_data);
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        // Root is not stopped by file permissions, so only a non-root run can check EACCES
        // directly.
        if (::geteuid() != 0) {
            QString error;
            QVERIFY(!RawDevice::open(path, &error));
            QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EACCES)));
            return;
        }
        // As root, try it as an unprivileged user in a child process.
        const pid_t child = ::fork();
        if (child == 0) {
            // The child reports by exit code: 3 if it cannot change its ids, 0 if the open was
            // refused with the EACCES text, 1 otherwise. _exit leaves at once without the test
            // framework's cleanup running in the copied process.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            QString error;
            const bool refused = !RawDevice::open(path, &error);
            ::_exit(refused && error == QString::fromLocal8Bit(std::strerror(EACCES)) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        // Status 3 means privileges could not be dropped, so the test is skipped rather than
        // failed.
        if (WEXITSTATUS(status) == 3)
            QSKIP("cannot drop privileges here");
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

QTEST_GUILESS_MAIN(TestRawDevice)
#include "tst_rawdevice.moc"
