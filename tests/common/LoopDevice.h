#pragma once

// Attaches a disk image to a loop device with its partitions for the length
// of a test, and detaches it again. Where the kernel does not scan the
// partitions on attach, they are added with partx.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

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
    QString m_device;
    QString m_why;
};
