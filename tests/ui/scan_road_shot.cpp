// Runs scans in the real windows under Xvfb and saves what the X server shows,
// for the screenshots in docs/screenshots.
//
// usage: scan_road_shot OUTDIR LONG_IMAGE IMAGE
//   OUTDIR/scan-running.png   the scan window during the deep scan of LONG_IMAGE,
//                             its text type open and its next page being read,
//                             the progress line with the time left once the
//                             rate has settled (LONG_IMAGE should take the deep
//                             scan well over ten seconds: a large sparse tail)
//   OUTDIR/scan-finished.png  a finished scan of IMAGE with its text type expanded
// Run it under Xvfb (xvfb-run -s "-screen 0 1200x800x24") with the images'
// folder writable; the scan database goes to XDG_RUNTIME_DIR.

#include "ShotLocale.h"
#include "drives/DriveManager.h"
#include "ui/DriveCardWidget.h"
#include "ui/FileExplorerWidget.h"
#include "ui/MainWindow.h"
#include "ui/ScanWindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include "ui/ScanResultsModel.h"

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

void shoot(ScanWindow *scan, const QString &path, int settleMs = 700)
{
    pause(settleMs);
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
    QTranslator translator;
    installShotLocale(translator);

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
    auto *progressLine = running->findChild<QLabel *>(QStringLiteral("progressLabel"));
    for (int waited = 0; waited < 30000 && running->deepScanActive && !progressLine->text().contains(QLatin1String("about "));
         waited += 100)
        pause(100);
    {
        // The text type opened, two files checked, and the end of its first
        // page scrolled into sight: the shot shows the next page being read.
        FileExplorerWidget *browser = running->getFileExplorerWidget();
        QTreeView *tree = browser->view();
        auto *proxy = static_cast<QSortFilterProxyModel *>(tree->model());
        const QModelIndex txt = proxy->mapFromSource(browser->model()->typeIndex(false, QStringLiteral("txt")));
        tree->expand(txt);
        waitFor([&] { return proxy->rowCount(txt) > 0; });
        proxy->setData(proxy->index(1, 0, txt), Qt::Checked, Qt::CheckStateRole);
        proxy->setData(proxy->index(3, 0, txt), Qt::Checked, Qt::CheckStateRole);
        pause(300);
        tree->scrollTo(proxy->index(proxy->rowCount(txt) - 1, 0, txt), QAbstractItemView::PositionAtBottom);
        shoot(running, out.filePath(QStringLiteral("scan-running.png")), 0);
    }
    running->getFileExplorerWidget()->model()->clearSelection();
    emit running->scanStopRequested();
    running->close();
    waitFor([&] { return window.currentScanWindow() == nullptr; });

    ScanWindow *done = startScan(window, args.at(2));
    waitFor([&] { return !done->scanRunning && !done->deepScanActive; });
    {
        FileExplorerWidget *browser = done->getFileExplorerWidget();
        QTreeView *tree = browser->view();
        auto *proxy = static_cast<QSortFilterProxyModel *>(tree->model());
        waitFor([&] { return browser->model()->typeIndex(false, QStringLiteral("txt")).isValid(); });
        const QModelIndex txt = proxy->mapFromSource(browser->model()->typeIndex(false, QStringLiteral("txt")));
        tree->expand(txt);
        waitFor([&] { return proxy->rowCount(txt) > 3; });
        proxy->setData(proxy->index(1, 0, txt), Qt::Checked, Qt::CheckStateRole);
        proxy->setData(proxy->index(3, 0, txt), Qt::Checked, Qt::CheckStateRole);
    }
    shoot(done, out.filePath(QStringLiteral("scan-finished.png")));
    done->close();
    return 0;
}
