/*
 * Exercises the drive tile built from a DriveInfo record. Each test fills a record through the
 * local drive() helper, builds a DriveCardWidget from it, and then checks the result. It looks up
 * child widgets by object name, such as the space bar, the name and capacity labels, the Scan
 * button and the click container. It also reads the widget's getters and its static formatSize and
 * getIconForDriveType helpers. Most checks are data-driven: each _data slot supplies rows that its
 * namesake slot fetches. Tests that click or read pixels show the tile and wait until it is
 * exposed before acting.
 */
#include "ui/DriveCardWidget.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>
#include <QTranslator>

namespace {

// Gives every test the same baseline: 100 GiB total with 40 GiB free and known, ext4, Internal.
// Tests overwrite only the fields they vary. That baseline is why texts() can expect "40.0 GB free
// of 100.0 GB" for every row.
DriveInfo drive(const QString &path, const QString &displayName, const QString &type = QStringLiteral("SSD"))
{
    DriveInfo d;
    d.path = path;
    d.displayName = displayName;
    d.driveType = type;
    d.fileSystem = QStringLiteral("ext4");
    d.category = QStringLiteral("Internal");
    d.totalBytes = 100ull << 30;
    d.freeBytes = 40ull << 30;
    d.freeSpaceKnown = true;
    return d;
}

// A binary gigabyte, 2^30 bytes, matching the 1024 steps that formatSize uses, so 5 * GB prints as
// "5.0 GB".
const quint64 GB = 1ull << 30;

} // namespace

class TestDriveCardWidget : public QObject {
    Q_OBJECT
private slots:
    // The used percentage is (total - free) * 100 / total, truncated. The bands switch only
    // strictly above 90, 75 and 50: 91 and up is red, 76 to 90 orange, 51 to 75 blue, and the rest
    // green. The "(strict)" rows pin each boundary to the lower band.
    void usageBands_data()
    {
        QTest::addColumn<quint64>("total");
        QTest::addColumn<quint64>("free");
        QTest::addColumn<int>("used");
        QTest::addColumn<QString>("colour");
        QTest::newRow("95 red") << 100 * GB << 5 * GB << 95 << "#d32f2f";
        QTest::newRow("90 orange (strict)") << 100 * GB << 10 * GB << 90 << "#ff9800";
        QTest::newRow("80 orange") << 100 * GB << 20 * GB << 80 << "#ff9800";
        QTest::newRow("75 blue (strict)") << 100 * GB << 25 * GB << 75 << "#0078d4";
        QTest::newRow("60 blue") << 100 * GB << 40 * GB << 60 << "#0078d4";
        QTest::newRow("50 green (strict)") << 100 * GB << 50 * GB << 50 << "#4BB543";
        // A zero-sized drive must not divide by zero. It shows 0 used, which falls in the green
        // band.
        QTest::newRow("total 0") << quint64(0) << quint64(0) << 0 << "#4BB543";
        // 999 of 1000 bytes used is 99.9 percent. It must read 99, not round up to 100.
        QTest::newRow("truncated 99.9") << quint64(1000) << quint64(1) << 99 << "#d32f2f";
        // 12 TB used of 16 TB gives exactly 75, so blue. The row keeps the percentage right at
        // byte counts far beyond 32 bits.
        QTest::newRow("16 TB, no overflow") << (16ull << 40) << (4ull << 40) << 75 << "#0078d4";
    }
    void usageBands()
    {
        QFETCH(quint64, total);
        QFETCH(quint64, free);
        QFETCH(int, used);
        QFETCH(QString, colour);
        DriveInfo d = drive(QStringLiteral("/dev/sdb1"), QStringLiteral("Data"));
        d.totalBytes = total;
        d.freeBytes = free;
        DriveCardWidget card(d);
        auto *bar = card.findChild<QProgressBar *>(QStringLiteral("spaceProgressBar"));
        QVERIFY(bar);
        QCOMPARE(bar->value(), used);
        // Only the colour that ends a style rule is matched. On failure, the whole style sheet is
        // printed so the actual colour can be seen.
        QVERIFY2(bar->styleSheet().contains(QStringLiteral("background-color: %1; }").arg(colour)), qPrintable(bar->styleSheet()));
        QVERIFY(!bar->isTextVisible());
    }

    // Without a mounted file system nobody knows the free space: the tile
    // says so and keeps its bar empty and grey, where it used to read as a
    // full drive ("0 B free", red).
    void unknownFreeSpace_data()
    {
        QTest::addColumn<quint64>("total");
        QTest::addColumn<QString>("text");
        // 256 << 20 is 256 MiB. With free space unknown, the label shows only the size plus the
        // unknown note, not a "free of" phrase.
        QTest::newRow("unmounted partition") << (quint64(256) << 20) << "256.0 MB, free space unknown";
        QTest::newRow("empty image") << quint64(0) << "0 B, free space unknown";
    }
    void unknownFreeSpace()
    {
        QFETCH(quint64, total);
        QFETCH(QString, text);
        DriveInfo d = drive(QStringLiteral("/dev/sdb1"), QStringLiteral("Data"));
        d.totalBytes = total;
        d.freeBytes = 0;
        d.freeSpaceKnown = false;
        DriveCardWidget card(d);
        auto *bar = card.findChild<QProgressBar *>(QStringLiteral("spaceProgressBar"));
        QCOMPARE(bar->value(), 0);
        QVERIFY(bar->styleSheet().contains(QLatin1String(DriveCardWidget::kUnknownSpaceColor)));
        QCOMPARE(card.findChild<QLabel *>(QStringLiteral("capacityLabel"))->text(), text);
        // Retranslating rebuilds the label text. The second comparison proves that the rebuilt
        // text still takes the unknown branch instead of falling back to "0 B free".
        card.retranslateUi();
        QCOMPARE(card.findChild<QLabel *>(QStringLiteral("capacityLabel"))->text(), text);
    }

    void formatSize_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        // Below 1024 the size stays in whole bytes with no decimal. From 1024 up, one decimal is
        // shown, so 1536 reads 1.5 KB.
        QTest::newRow("0") << quint64(0) << "0 B";
        QTest::newRow("1023") << quint64(1023) << "1023 B";
        QTest::newRow("1024") << quint64(1024) << "1.0 KB";
        QTest::newRow("1536") << quint64(1536) << "1.5 KB";
        QTest::newRow("5 GB") << 5 * GB << "5.0 GB";
        QTest::newRow("2 TB") << (2ull << 40) << "2.0 TB";
        // TB is the largest unit: 5000 TB is not carried into a bigger unit.
        QTest::newRow("5000 TB stays TB") << (5000ull << 40) << "5000.0 TB";
    }
    void formatSize()
    {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(DriveCardWidget::formatSize(bytes), text);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("system");
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typeLine");
        QTest::addColumn<QString>("rawPath");
        // The name is the label followed by the device's last path part in brackets, with "
        // [System]" added for system volumes. The type line joins category and drive type, then "
        // • " and the file system. An "Unknown" or empty category is dropped, and so is an empty
        // file system.
        QTest::newRow("labelled partition") << "/dev/sdb1" << "Data" << false << "FAT32" << "External" << "Data (sdb1)"
                                            << "External SSD • FAT32" << "/dev/sdb1";
        QTest::newRow("system volume") << "/dev/nvme0n1p2" << "/" << true << "ext4" << "Internal" << "/ (nvme0n1p2) [System]"
                                       << "Internal SSD • ext4" << "/dev/nvme0n1p2";
        QTest::newRow("no label") << "/dev/sdc1" << "" << false << "NTFS" << "Unknown" << "/dev/sdc1" << "SSD • NTFS"
                                  << "/dev/sdc1";
        // A label that repeats the path is treated like no label, so the name is the bare path.
        QTest::newRow("label equals path") << "/dev/sdc1" << "/dev/sdc1" << false << "raw" << "" << "/dev/sdc1" << "SSD"
                                           << "/dev/sdc1";
        QTest::newRow("whole disk") << "/dev/sda" << "Physical Disk 4" << false << "RAW (Physical)" << "Internal"
                                    << "Physical Disk 4 (sda)" << "Internal SSD • RAW (Physical)" << "/dev/sda";
        QTest::newRow("image file") << "/srv/images/card.img" << "card.img" << false << "FAT16" << "Virtual"
                                    << "card.img" << "Virtual SSD • FAT16" << "/srv/images/card.img";
        // A drive-letter path "C:/" is named "(C:)", and its raw path becomes the device form
        // \\.\C:.
        QTest::newRow("Windows system") << "C:/" << "Windows" << true << "NTFS" << "Internal" << "Windows (C:) [System]"
                                        << "Internal SSD • NTFS" << "\\\\.\\C:";
        QTest::newRow("Windows disk") << "PhysicalDrive1" << "Physical Disk 1" << false << "RAW (Physical)" << "Internal"
                                      << "Physical Disk 1" << "Internal SSD • RAW (Physical)" << "\\\\.\\PhysicalDrive1";
        QTest::newRow("device path") << "\\\\.\\D:" << "" << false << "" << "" << "\\\\.\\D:" << "SSD" << "\\\\.\\D:";
        // A path of no recognised form yields an empty raw path, while the name still falls back
        // to the path.
        QTest::newRow("unknown form") << "X" << "" << false << "" << "" << "X" << "SSD" << "";
    }
    void texts()
    {
        QFETCH(QString, path);
        QFETCH(QString, displayName);
        QFETCH(bool, system);
        QFETCH(QString, fileSystem);
        QFETCH(QString, category);
        QFETCH(QString, name);
        QFETCH(QString, typeLine);
        QFETCH(QString, rawPath);
        DriveInfo d = drive(path, displayName);
        d.isSystem = system;
        d.fileSystem = fileSystem;
        d.category = category;
        DriveCardWidget card(d);
        QCOMPARE(card.getDisplayName(), name);
        QCOMPARE(card.findChild<QLabel *>(QStringLiteral("driveNameLabel"))->text(), name);
        QCOMPARE(card.getDriveTypeLabel(), typeLine);
        QCOMPARE(card.getDrivePath(), rawPath);
        QCOMPARE(card.findChild<QLabel *>(QStringLiteral("capacityLabel"))->text(), QStringLiteral("40.0 GB free of 100.0 GB"));
    }

    // The drive list names a whole disk in English; a translated tile says it
    // in its language, and keeps every other name as the list gives it.
    void wholeDiskTranslated()
    {
        QTranslator german;
        // The catalogue is loaded from the translations folder next to the test binary, so the
        // compiled German .qm must be deployed there.
        QVERIFY(german.load(QCoreApplication::applicationDirPath() + QStringLiteral("/translations/dataRecovery_de_DE.qm")));
        QVERIFY(QCoreApplication::installTranslator(&german));
        // The guard removes the translator even when a check below returns early, so later tests
        // still see English texts.
        const auto removeTranslator = qScopeGuard([&] { QCoreApplication::removeTranslator(&german); });
        DriveInfo disk = drive(QStringLiteral("/dev/sda"), QStringLiteral("Physical Disk 4"));
        disk.fileSystem = QStringLiteral("RAW (Physical)");
        disk.category = QStringLiteral("Internal");
        const DriveCardWidget diskCard(disk);
        QCOMPARE(diskCard.getDisplayName(), QStringLiteral("Datenträger 4 (sda)"));
        QCOMPARE(diskCard.getDriveTypeLabel(), QStringLiteral("Interne SSD • RAW (physisch)"));
        // A label that merely starts like a whole-disk name stays as given. Only the whole-disk
        // wording itself is translated, keeping its number 4.
        const DriveCardWidget labelled(drive(QStringLiteral("/dev/sdb1"), QStringLiteral("Physical Disk 4 backup")));
        QCOMPARE(labelled.getDisplayName(), QStringLiteral("Physical Disk 4 backup (sdb1)"));
    }

    void icons_data()
    {
        QTest::addColumn<QString>("driveType");
        QTest::addColumn<QString>("resource");
        QTest::newRow("SSD") << "SSD" << ":/icons/ssd.png";
        QTest::newRow("NVMe") << "NVMe SSD" << ":/icons/ssd.png";
        QTest::newRow("HDD") << "HDD" << ":/icons/hdd.png";
        QTest::newRow("USB") << "USB" << ":/icons/usb.png";
        QTest::newRow("Removable") << "Removable" << ":/icons/usb.png";
        QTest::newRow("SD Card") << "SD Card" << ":/icons/sdcard.png";
        QTest::newRow("Optical") << "Optical" << ":/icons/cdrom.png";
        QTest::newRow("Network") << "Network" << ":/icons/network.png";
        QTest::newRow("RAW") << "RAW" << ":/icons/raw.png";
        // BitLocker types get the lock icon rather than the SSD or HDD one, even though their
        // names contain those words.
        QTest::newRow("BitLocker SSD") << "BitLocker SSD" << ":/icons/bitlocker.png";
        QTest::newRow("BitLocker HDD") << "BitLocker HDD" << ":/icons/bitlocker.png";
        // Matching is case-sensitive: lower-case "ssd" falls through to the default icon.
        QTest::newRow("lower case is not a match") << "ssd" << ":/icons/default_drive.png";
        QTest::newRow("RAM") << "RAM" << ":/icons/default_drive.png";
        QTest::newRow("Unknown") << "Unknown" << ":/icons/default_drive.png";
    }
    void icons()
    {
        QFETCH(QString, driveType);
        QFETCH(QString, resource);
        QCOMPARE(DriveCardWidget::getIconForDriveType(driveType), resource);
        // The mapping alone is not enough. The named resource must also load, or the tile would
        // show an empty image.
        QVERIFY2(!QPixmap(resource).isNull(), qPrintable(resource));
        DriveCardWidget card(drive(QStringLiteral("/dev/sdb1"), QStringLiteral("Data"), driveType));
        // The icon is taken as the first QLabel found, so this depends on the icon label coming
        // before the other labels. It sits in a 52 px box with a 48 px pixmap.
        const QLabel *icon = card.findChildren<QLabel *>().first();
        QCOMPARE(icon->size(), QSize(52, 52));
        QCOMPARE(icon->pixmap().size(), QSize(48, 48));
    }

    // Lists images that other windows load by resource path, so a file dropped from the resource
    // collection fails here and not at run time.
    void everyWindowIconIsCompiledIn_data()
    {
        QTest::addColumn<QString>("resource");
        for (const char *name : {"pc.png", "sdcard.png", "nas.png", "phone-icon.png", "crashed.png", "help.png",
                                 "recycle.png", "desktop.png", "folder.png", "checkmark.png", "lock.png",
                                 "app-icon-4.bmp", "didazaved.ico", "default_drive.png"})
            QTest::newRow(name) << QStringLiteral(":/icons/") + QLatin1String(name);
    }
    void everyWindowIconIsCompiledIn()
    {
        QFETCH(QString, resource);
        const QImage image(resource);
        QVERIFY2(!image.isNull(), qPrintable(resource));
        // Requires at least 64 px of width, so icons are not blurred by scaling up.
        QVERIFY(image.width() >= 64);
    }

    // Only a left click on the tile emits driveClicked. Right and middle clicks must emit nothing.
    void clicks_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("emitted");
        QTest::newRow("left") << int(Qt::LeftButton) << 1;
        QTest::newRow("right does nothing") << int(Qt::RightButton) << 0;
        QTest::newRow("middle does nothing") << int(Qt::MiddleButton) << 0;
    }
    void clicks()
    {
        QFETCH(int, button);
        QFETCH(int, emitted);
        DriveCardWidget card(drive(QStringLiteral("/dev/sdb1"), QStringLiteral("Data")));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QSignalSpy spy(&card, &DriveCardWidget::driveClicked);
        auto *container = card.findChild<QWidget *>(QStringLiteral("containerWidget"));
        // The click goes to the inner container at (5, 5), near its corner, because the handler is
        // on the container. The tile must already be exposed for the event to reach it.
        QTest::mouseClick(container, Qt::MouseButton(button), {}, QPoint(5, 5));
        QCOMPARE(spy.count(), emitted);
        if (emitted)
            QCOMPARE(spy.first().first().toString(), QStringLiteral("/dev/sdb1"));
    }

    // The Scan button emits the same driveClicked signal with the path, so the list treats a
    // button press like a click on the tile. The tile need not be shown for this.
    void scanButtonEmitsPath()
    {
        DriveCardWidget card(drive(QStringLiteral("/dev/sdb1"), QStringLiteral("Data")));
        QSignalSpy spy(&card, &DriveCardWidget::driveClicked);
        auto *scan = card.findChild<QPushButton *>(QStringLiteral("scanButton"));
        QCOMPARE(scan->text(), QStringLiteral("Scan"));
        scan->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toString(), QStringLiteral("/dev/sdb1"));
    }

    void hoverAndSelection()
    {
        DriveCardWidget card(drive(QStringLiteral("/dev/sdb1"), QStringLiteral("Data")));
        auto *scan = card.findChild<QPushButton *>(QStringLiteral("scanButton"));
        QVERIFY(scan->isHidden());
        QCursor::setPos(2000, 2000); // the pointer is not over the tile when it shows
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QVERIFY(!scan->isVisible());

        // The enter and leave events are sent directly, so the result does not depend on where the
        // real pointer is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(&card, &enter);
        QVERIFY(scan->isVisible());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&card, &leave);
        QVERIFY(!scan->isVisible());

        // Selection forces the Scan button visible and switches to the 2 px blue border. Clearing
        // it restores the 1 px grey border and hides the button again.
        card.setSelected(true);
        QVERIFY(scan->isVisible());
        QVERIFY(card.styleSheet().contains(QStringLiteral("border: 2px solid #0078FF")));
        QCoreApplication::sendEvent(&card, &leave); // a selected tile keeps its button
        QVERIFY(scan->isVisible());
        card.setSelected(false);
        QVERIFY(!scan->isVisible());
        QVERIFY(card.styleSheet().contains(QStringLiteral("border: 1px solid #E0E0E0")));
    }

    // The frame is what selection visibly changes: the tile's pixels at its
    // edge turn blue.
    void selectedFrameIsBlue()
    {
        DriveCardWidget card(drive(QStringLiteral("/dev/sdb1"), QStringLiteral("Data")));
        card.resize(300, 160);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // The pixel at (150, 0) is the middle of the top edge of a 300 px wide tile, which lies on
        // the border.
        const QColor before = card.grab().toImage().pixelColor(150, 0);
        card.setSelected(true);
        const QColor after = card.grab().toImage().pixelColor(150, 0);
        // This is the same #0078FF as the selected border in the style sheet. Comparing with the
        // earlier colour proves that selection changed it, rather than it being blue already.
        QCOMPARE(after, QColor(0x00, 0x78, 0xFF));
        QVERIFY(before != after);
    }

    // Pins the tile's size range, the hand cursor and the Scan button's 36 px height that the
    // drive list's layout relies on.
    void layoutLimits()
    {
        DriveCardWidget card(drive(QStringLiteral("/dev/sdb1"), QStringLiteral("Data")));
        QCOMPARE(card.minimumSize(), QSize(280, 150));
        QCOMPARE(card.maximumSize(), QSize(350, 180));
        QCOMPARE(card.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(card.findChild<QPushButton *>(QStringLiteral("scanButton"))->height(), 36);
    }
};

QTEST_MAIN(TestDriveCardWidget)
#include "tst_drivecardwidget.moc"
