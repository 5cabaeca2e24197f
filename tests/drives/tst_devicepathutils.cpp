/*
 * Checks DevicePathUtils on both name styles. Table rows map Windows letters, PhysicalDriveN names
 * and Linux device nodes either to a device path or to an empty string. A plain image file maps to
 * itself with offset zero, and the root folder maps to the device the platform reports for it.
 * initTestCase writes the 4096-byte image that imageFileIsItsOwnDisk needs, and the last slot
 * lists names for which getPhysicalDriveAndOffset must fail.
 */
#include "drives/DevicePathUtils.h"
#include "platform/Platform.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDevicePathUtils : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_image;

private slots:
    void initTestCase()
    {
        // The image lives in the temporary folder, so it is removed together with m_dir.
        m_image = m_dir.filePath(QStringLiteral("disk.img"));
        QFile f(m_image);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\0'));
    }

    void toDevicePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Windows forms
        QTest::newRow("letter slash") << "C:/" << "\\\\.\\C:";
        QTest::newRow("letter folder") << "C:\\Windows" << "\\\\.\\C:";
        QTest::newRow("bare letter") << "C:" << "\\\\.\\C:";
        QTest::newRow("lower letter") << "c:/" << "\\\\.\\c:";
        QTest::newRow("physical drive") << "PhysicalDrive2" << "\\\\.\\PhysicalDrive2";
        QTest::newRow("device path") << "\\\\.\\D:" << "\\\\.\\D:";
        // Only the capitalised PhysicalDrive form is expected to map; the lower-case form gives an
        // empty string.
        QTest::newRow("lower physical") << "physicaldrive2" << "";
        QTest::newRow("single char") << "X" << "";
        QTest::newRow("empty") << "" << "";
        // Linux forms
        QTest::newRow("partition node") << "/dev/sdb1" << "/dev/sdb1";
        QTest::newRow("disk node") << "/dev/nvme0n1" << "/dev/nvme0n1";
        QTest::newRow("loop partition") << "/dev/loop0p1" << "/dev/loop0p1";
        // Paths that do not exist give an empty string, unlike the image file, which does exist.
        QTest::newRow("missing file") << "/no/such/disk.img" << "";
        QTest::newRow("relative nothing") << "disk.img.missing" << "";
    }
    void toDevicePath()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(DevicePathUtils::toDevicePath(name), expected);
    }

    void imageFileIsItsOwnDisk()
    {
        QCOMPARE(DevicePathUtils::toDevicePath(m_image), m_image);
        const PhysicalDriveMapping m = DevicePathUtils::getPhysicalDriveAndOffset(m_image);
        QVERIFY(m.ok);
        QCOMPARE(m.physicalDrivePath, m_image);
        QCOMPARE(m.partitionOffset, qint64(0));
    }

    void mountedFolderGivesItsDevice()
    {
        const QString device = platform::sourceDeviceOf(QStringLiteral("/"));
        // Skipped rather than failed when the platform finds no block device behind "/".
        if (device.isEmpty())
            QSKIP("the root file system is not on a block device here");
        QCOMPARE(DevicePathUtils::toDevicePath(QStringLiteral("/")), device);
    }

    void unmappableNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("windows volume") << "C:/";
        QTest::newRow("windows disk") << "PhysicalDrive1";
        QTest::newRow("missing node") << "/dev/does-not-exist";
        // /dev/null exists but is a character device, so it must still not map to a disk.
        QTest::newRow("character device") << "/dev/null";
        QTest::newRow("empty") << "";
    }
    void unmappableNames()
    {
        QFETCH(QString, name);
        QVERIFY(!DevicePathUtils::getPhysicalDriveAndOffset(name).ok);
    }
};

QTEST_GUILESS_MAIN(TestDevicePathUtils)
#include "tst_devicepathutils.moc"
