// Runs scans in the real windows under Xvfb and saves what the X server shows,
// for the screenshots in docs/screenshots.
//
// usage: scan_road_shot OUTDIR LONG_IMAGE IMAGE
//   OUTDIR/scan-running.png   the scan window during the deep scan of LONG_IMAGE
//   OUTDIR/scan-finished.png  a finished scan of IMAGE with its text type expanded
// Run it under Xvfb (xvfb-run -s "-screen 0 1200x800x24") with the images'
// folder writable; the scan database goes to XDG_RUNTIME_DIR.

#include "drives/DriveManager.h"
#include "ui/DriveCardWidget.h"
#include "ui/FileExplorerWidget.h"
#include "ui/MainWindow.h"
#include "ui/ScanWindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

void waitFor(const std::function<bool()> &condition)
{
    while (!condition()) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

ScanWindow *startScan(MainWindow &window, const QString &image)
{
    DriveCardWidget *tile = nullptr;
    waitFor([&] {
        for (DriveCardWidget *card : window.findChildren<DriveCardWidget *>()) {
            if (card->getDrivePath() == image && card->parentWidget())
                tile = card;
        }
        return tile != nullptr;
    });
    tile->findChild<QPushButton *>()->click();
    ScanWindow *scan = window.currentScanWindow();
    scan->move(100, 50);
    return scan;
}

void shoot(ScanWindow *scan, const QString &path)
{
    pause(700);
    const QRect frame = scan->frameGeometry();
    QApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(path);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3) {
        qCritical("usage: scan_road_shot OUTDIR LONG_IMAGE IMAGE");
        return 1;
    }
    const QDir out(args.at(0));
    QFile style(QStringLiteral(":/resources/styles.qss"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));
    DriveManager::setImageFiles({args.at(1), args.at(2)});

    const QString state = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("shot-state"));
    MainWindow window(state);
    window.move(0, 0);
    window.show();

    ScanWindow *running = startScan(window, args.at(1));
    auto *progress = running->getFileExplorerWidget();
    bool reported = false;
    QObject::connect(progress, &FileExplorerWidget::scanProgress, [&](int current, int) { reported = current > 0; });
    waitFor([&] { return running->deepScanActive && reported; });
    pause(2500); // a poll and a clock tick after the deep scan's first report
    shoot(running, out.filePath(QStringLiteral("scan-running.png")));
    running->scanRunning = false;
    emit running->scanStopRequested();
    running->close();
    waitFor([&] { return window.currentScanWindow() == nullptr; });

    ScanWindow *done = startScan(window, args.at(2));
    waitFor([&] { return !done->scanRunning && !done->deepScanActive; });
    done->getFileExplorerWidget()->pollDatabaseForTypeCounts();
    auto *tree = done->findChild<QTreeWidget *>(QStringLiteral("fileTree"));
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole + 3).toString() == QLatin1String("quick_txt")) {
            tree->expandItem(*it);
            (*it)->child(1)->setCheckState(0, Qt::Checked);
            (*it)->child(3)->setCheckState(0, Qt::Checked);
            break;
        }
    }
    shoot(done, out.filePath(QStringLiteral("scan-finished.png")));
    done->close();
    return 0;
}
