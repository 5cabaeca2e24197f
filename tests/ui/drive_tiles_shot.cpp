// Shows drive tiles the way the drive page lays them out (three per row) and
// saves what the X server shows, for the screenshots in docs/screenshots.
//
// usage: drive_tiles_shot OUTPUT.png               five typical drives
//        drive_tiles_shot OUTPUT.png --this-machine [IMAGE...]
//                                                  this machine's drive list
//        drive_tiles_shot OUTPUT.png --loader      five drives under the busy dialog
// Run it under Xvfb (xvfb-run -s "-screen 0 1200x700x24"). The pointer is
// moved over the second tile so its "Scan" button shows; the first tile is
// selected.

#include "ShotLocale.h"
#include "drives/DriveManager.h"
#include "ui/DriveCardWidget.h"
#include "ui/LoaderDialog.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const quint64 GiB = 1ull << 30;

DriveInfo entry(const char *path, const char *name, const char *type, const char *category, const char *fs,
                quint64 total, quint64 free, bool system = false)
{
    DriveInfo d;
    d.path = QString::fromUtf8(path);
    d.displayName = QString::fromUtf8(name);
    d.driveType = QString::fromUtf8(type);
    d.category = QString::fromUtf8(category);
    d.fileSystem = QString::fromUtf8(fs);
    d.totalBytes = total;
    d.freeBytes = free;
    // The listed drives with no free space given are the ones no mounted
    // file system speaks for.
    d.freeSpaceKnown = free != 0;
    d.isSystem = system;
    return d;
}

QList<DriveInfo> typicalDrives()
{
    return {
        entry("/dev/sda2", "/", "SSD", "Internal", "ext4", 476 * GiB, 98 * GiB, true),
        entry("/dev/sdb1", "Data", "USB", "External", "FAT32", 29 * GiB + GiB / 2, 2 * GiB),
        entry("/dev/nvme0n1", "Physical Disk 3", "NVMe SSD", "Internal", "RAW (Physical)", 953 * GiB + GiB / 3, 0),
        entry("/dev/loop0p1", "", "HDD", "Internal", "FAT16", 255 * (1ull << 20), 0),
        entry("/srv/images/camera-card.img", "camera-card.img", "SSD", "Virtual", "exFAT", 14 * GiB + GiB / 2, 0),
        entry("/dev/mmcblk0p1", "CAMERA", "SD Card", "External", "exFAT", 59 * GiB + GiB / 2, 41 * GiB),
    };
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 1;
    const QString output = args.takeFirst();
    const bool thisMachine = !args.isEmpty() && args.first() == QLatin1String("--this-machine");
    const bool loader = !args.isEmpty() && args.first() == QLatin1String("--loader");
    if (thisMachine || loader)
        args.removeFirst();

    QFile style(QStringLiteral(DR_SOURCE_DIR "/resources/styles.qss"));
    if (style.open(QIODevice::ReadOnly | QIODevice::Text))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));

    QTranslator translator;
    installShotLocale(translator);

    QList<DriveInfo> drives;
    if (thisMachine) {
        DriveManager::setImageFiles(args);
        drives = DriveManager::getDrives();
    } else {
        drives = typicalDrives();
    }

    QWidget page;
    page.setStyleSheet(QStringLiteral("background-color: #f5f5f5;"));
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->setSpacing(15);
    auto *heading = new QLabel(QStringLiteral("Drives Detected"), &page);
    heading->setStyleSheet(QStringLiteral("font-size: 13px; color: #666; margin-top: 10px;"));
    layout->addWidget(heading);
    auto *grid = new QGridLayout;
    grid->setSpacing(15);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QList<DriveCardWidget *> cards;
    for (int i = 0; i < drives.size(); ++i) {
        auto *card = new DriveCardWidget(drives.at(i), &page);
        card->setMinimumSize(280, 150);
        card->setMaximumSize(350, 160);
        grid->addWidget(card, i / 3, i % 3);
        cards << card;
    }
    layout->addLayout(grid);
    layout->addStretch();
    page.resize(1200, 700);
    page.move(0, 0);
    QCursor::setPos(0, 699);
    page.show();

    if (!cards.isEmpty())
        cards.first()->setSelected(true);
    QTimer::singleShot(400, [&] {
        if (cards.size() > 1)
            QCursor::setPos(cards.at(1)->mapToGlobal(QPoint(150, 40)));
    });
    LoaderDialog dialog(&page);
    if (loader) {
        QTimer::singleShot(300, [&] {
            dialog.show();
            dialog.move(page.mapToGlobal(QPoint(510, 290)));
        });
    }
    QTimer::singleShot(1200, [&] {
        const QPixmap shot = page.screen()->grabWindow(0, 0, 0, 1200, 700);
        app.exit(shot.save(output) ? 0 : 2);
    });
    return app.exec();
}
