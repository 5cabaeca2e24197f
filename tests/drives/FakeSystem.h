/*
 * Lets a test describe a Linux machine disk by disk by writing, under one root folder, the sysfs
 * attributes, device nodes and mountinfo table that a drive lister reads. addDisk records each
 * disk's folder in m_diskDirs, so it must run before setDiskFile or addPartition for that disk.
 * addMount appends one line per call, and the static volume helpers supply the first bytes for the
 * device nodes.
 */
#pragma once

// Builds a fake system tree (sys/, dev/, proc/self/mountinfo) in a folder, the
// way the kernel lays it out: sys/block and sys/class/block link into
// sys/devices/<bus path>/block/<disk>, partitions are folders of their disk,
// and the device nodes are small files holding each volume's first bytes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

class FakeSystem {
public:
    explicit FakeSystem(const QString &root)
        : m_root(root)
    {
        QDir(root).mkpath(QStringLiteral("sys/block"));
        QDir(root).mkpath(QStringLiteral("sys/class/block"));
        QDir(root).mkpath(QStringLiteral("dev"));
        QDir(root).mkpath(QStringLiteral("proc/self"));
        // Created empty so that a machine with no mounts still has a table, and so that addMount
        // appends to a file that already exists.
        write(QStringLiteral("proc/self/mountinfo"), {});
    }

    QString root() const { return m_root; }

    // A whole disk under sys/devices/<busPath>/block/<name>.
    void addDisk(const QString &busPath, const QString &name, quint64 sectors, int rotational, int removable,
                 const QByteArray &start = {})
    {
        const QString dir = QStringLiteral("sys/devices/%1/block/%2").arg(busPath, name);
        QDir(m_root).mkpath(dir + QStringLiteral("/queue"));
        write(dir + QStringLiteral("/size"), QByteArray::number(sectors));
        write(dir + QStringLiteral("/queue/rotational"), QByteArray::number(rotational));
        write(dir + QStringLiteral("/removable"), QByteArray::number(removable));
        // Every disk starts with sequence number 1; tests rewrite this file to make another medium
        // answer to the same name.
        write(dir + QStringLiteral("/diskseq"), "1");
        // Relative targets keep the links inside the fake root wherever it lives: sys/block is one
        // level below sys, and sys/class/block is two.
        link(QStringLiteral("../devices/%1/block/%2").arg(busPath, name), QStringLiteral("sys/block/") + name);
        link(QStringLiteral("../../devices/%1/block/%2").arg(busPath, name), QStringLiteral("sys/class/block/") + name);
        m_diskDirs.insert(name, dir);
        write(QStringLiteral("dev/") + name, start);
    }

    void setDiskFile(const QString &disk, const QString &file, const QByteArray &value)
    {
        const QString path = m_diskDirs.value(disk) + QLatin1Char('/') + file;
        QDir(m_root).mkpath(QFileInfo(path).path());
        write(path, value);
    }

    void addPartition(const QString &disk, const QString &name, int number, quint64 startSector, quint64 sectors,
                      const QByteArray &start)
    {
        const QString dir = m_diskDirs.value(disk) + QLatin1Char('/') + name;
        QDir(m_root).mkpath(dir);
        write(dir + QStringLiteral("/partition"), QByteArray::number(number));
        write(dir + QStringLiteral("/start"), QByteArray::number(startSector));
        write(dir + QStringLiteral("/size"), QByteArray::number(sectors));
        // dir begins with "sys/", which mid(4) drops, so from sys/class/block the link reads
        // ../../devices/<bus path>/block/<disk>/<name>.
        link(QStringLiteral("../../") + dir.mid(4), QStringLiteral("sys/class/block/") + name);
        write(QStringLiteral("dev/") + name, start);
    }

    void addMount(const QString &device, const QString &mountPoint, const QString &type, bool readOnly = false)
    {
        QFile f(m_root + QStringLiteral("/proc/self/mountinfo"));
        f.open(QIODevice::Append);
        // Ids start at 21 and also fill the minor number, so the fourth mount begins "24 1 8:24 /
        // ...".
        ++m_mountId;
        // The single-number arg fills both %1; the four-string arg then fills %2 to %5 in order. A
        // blank in a mount point is written as \040, so "my disk" becomes "my\040disk".
        f.write(QStringLiteral("%1 1 8:%1 / %2 %3,relatime shared:1 - %4 %5 rw\n")
                    .arg(m_mountId)
                    .arg(QString(mountPoint).replace(QLatin1Char(' '), QStringLiteral("\\040")),
                         readOnly ? QStringLiteral("ro") : QStringLiteral("rw"), type, device)
                    .toUtf8());
    }

    // Boot-sector bytes of a few file systems, enough for their signatures.
    static QByteArray volume(const QByteArray &magic, int offset)
    {
        QByteArray bytes(4096, '\0');
        bytes.replace(offset, magic.size(), magic);
        return bytes;
    }
    static QByteArray fat32() { return volume("FAT32   ", 82); }
    static QByteArray fat16() { return volume("FAT16   ", 54); }
    static QByteArray exfat() { return volume("EXFAT   ", 3); }
    static QByteArray ntfs() { return volume("NTFS    ", 3); }
    static QByteArray bitlocker() { return volume("-FVE-FS-", 3); }
    static QByteArray ext4()
    {
        QByteArray bytes = volume("\x53\xEF", 1080);
        // The signature tests treat a nonzero byte here as what makes the volume ext4 rather than
        // ext3 or ext2.
        bytes[1024 + 0x60] = char(0x40);
        return bytes;
    }
    // Ten bytes placed at 4086 end exactly at byte 4096, the end of the buffer.
    static QByteArray swap() { return volume("SWAPSPACE2", 4086); }

private:
    void write(const QString &relative, const QByteArray &data)
    {
        QFile f(m_root + QLatin1Char('/') + relative);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(data);
    }
    void link(const QString &target, const QString &relative)
    {
        QFile::link(target, m_root + QLatin1Char('/') + relative);
    }

    QString m_root;
    QHash<QString, QString> m_diskDirs;
    int m_mountId = 20;
};
