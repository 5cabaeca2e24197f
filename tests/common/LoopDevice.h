#pragma once

// Attaches a disk image to a loop device with its partitions for the length
// of a test, and detaches it again. Where the kernel does not scan the
// partitions on attach, they are added with partx.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

#include <memory>

#include <unistd.h>

class LoopDevice {
public:
    explicit LoopDevice(const QString &image, bool readOnly = false)
    {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("needs root");
            return;
        }
        QStringList args{QStringLiteral("-fP"), QStringLiteral("--show")};
        if (readOnly)
            args << QStringLiteral("-r");
        args << image;
        QByteArray out;
        if (run(QStringLiteral("losetup"), args, &out) != 0 || out.isEmpty()) {
            m_why = QStringLiteral("loop devices are not available here");
            return;
        }
        m_device = QString::fromLocal8Bit(out);
    }

    // Attaches at a device number far above the ones `losetup -f` hands out,
    // so a test that watches device paths come and go never sees its path
    // taken by another test's device running at the same time.
    static std::unique_ptr<LoopDevice> apart(const QString &image)
    {
        auto loop = std::unique_ptr<LoopDevice>(new LoopDevice);
        if (::geteuid() != 0) {
            loop->m_why = QStringLiteral("needs root");
            return loop;
        }
        for (int number = 200; number < 260; ++number) {
            if (QFile::exists(QStringLiteral("/sys/block/loop%1/loop/backing_file").arg(number)))
                continue;
            const QString node = QStringLiteral("/dev/loop%1").arg(number);
            QByteArray out;
            if (run(QStringLiteral("losetup"), {QStringLiteral("-P"), QStringLiteral("--show"), node, image}, &out) == 0
                && !out.isEmpty()) {
                loop->m_device = QString::fromLocal8Bit(out);
                return loop;
            }
        }
        loop->m_why = QStringLiteral("no loop device could be attached at a number of its own");
        return loop;
    }
    ~LoopDevice()
    {
        if (!m_device.isEmpty())
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_device});
    }
    LoopDevice(const LoopDevice &) = delete;
    LoopDevice &operator=(const LoopDevice &) = delete;

    bool isAttached() const { return !m_device.isEmpty(); }
    QString device() const { return m_device; }
    QString whyNot() const { return m_why; }

    // The node of partition `n`, or empty when it does not appear.
    QString partition(int n)
    {
        const QString node = m_device + QStringLiteral("p%1").arg(n);
        for (int i = 0; i < 40 && !QFile::exists(node); ++i) {
            if (i == 10)
                run(QStringLiteral("partx"), {QStringLiteral("-a"), m_device});
            QTest::qWait(50);
        }
        return QFile::exists(node) ? node : QString();
    }

    static int run(const QString &program, const QStringList &args, QByteArray *out = nullptr, const QByteArray &input = {})
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForStarted())
            return -1;
        if (!input.isEmpty())
            p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        if (out)
            *out = p.readAllStandardOutput().trimmed();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private:
    LoopDevice() = default;

    QString m_device;
    QString m_why;
};
