// Scans a disk image in the real windows under Xvfb, waits for the checks
// after the scan and saves the results with their times and conditions, the
// picture types of both roots open, for docs/screenshots.
//
// usage: results_columns_shot OUTFILE IMAGE
// Run it under Xvfb (xvfb-run -s "-screen 0 1600x1000x24"); the scan database
// goes to XDG_RUNTIME_DIR.

#include "ShotLocale.h"
#include "drives/DriveManager.h"
#include "ui/DriveCardWidget.h"
#include "ui/FileExplorerWidget.h"
#include "ui/MainWindow.h"
#include "ui/ScanResultsModel.h"
#include "ui/ScanWindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

// Polls every 50 ms by spinning a local event loop, so scans, timers and painting keep running
// meanwhile. It never gives up, so a condition that never holds hangs the program.
void waitFor(const std::function<bool()> &condition)
{
    while (!condition()) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Runs the event loop for a fixed time instead of until a condition holds.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        qCritical("usage: results_columns_shot OUTFILE IMAGE");
        return 1;
    }
    QFile style(QStringLiteral(":/resources/styles.qss"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));
    // Only this image is offered as a drive, so exactly one tile can match it below.
    DriveManager::setImageFiles({args.at(1)});
    QTranslator translator;
    installShotLocale(translator);
    // The scan state is kept in a folder under XDG_RUNTIME_DIR.
    MainWindow window(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("shot-state")));
    window.move(0, 0);
    window.show();

    DriveCardWidget *tile = nullptr;
    // Only a card that has a parent widget counts; if several match, the last one found is kept.
    waitFor([&] {
        for (DriveCardWidget *card : window.findChildren<DriveCardWidget *>()) {
            if (card->getDrivePath() == args.at(1) && card->parentWidget())
                tile = card;
        }
        return tile != nullptr;
    });
    // The tile's first push button starts the scan, and the scan window is fetched right after the
    // click.
    tile->findChild<QPushButton *>()->click();
    ScanWindow *scan = window.currentScanWindow();
    scan->move(20, 20);
    scan->resize(1500, 900);
    // Both the quick scan and the deep scan must be over before the checks can end.
    waitFor([&] { return !scan->scanRunning && !scan->deepScanActive; });
    // The two ends of the checks are translated under the ScanWindow context, so the comparison
    // still holds when DR_SHOT_LOCALE switches the language.
    const QStringList checksOver{QCoreApplication::translate("ScanWindow", "Checks finished: the condition of every file is shown"),
                                 QCoreApplication::translate("ScanWindow", "Checks stopped: conditions shown where known")};
    waitFor([&] { return checksOver.contains(scan->statusBar()->currentMessage()); });

    FileExplorerWidget *browser = scan->getFileExplorerWidget();
    QTreeView *tree = browser->view();
    auto *proxy = static_cast<QSortFilterProxyModel *>(tree->model());
    // The quick root comes first, then the deep root; an extension a root lacks has no valid index
    // and is skipped.
    for (bool deep : {false, true}) {
        for (const QString &extension : {QStringLiteral("png"), QStringLiteral("txt"), QStringLiteral("jpg")}) {
            const QModelIndex type = browser->model()->typeIndex(deep, extension);
            if (!type.isValid())
                continue;
            tree->expand(proxy->mapFromSource(type));
            // Expanding loads the children later, so each type is waited on until its source rows
            // exist.
            waitFor([&] { return browser->model()->rowCount(type) > 0; });
        }
    }
    // Screen 0 is grabbed at the window's frame rectangle, so the decoration is in the picture
    // too.
    pause(700);
    const QRect frame = scan->frameGeometry();
    QApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(args.at(0));
    scan->close();
    return 0;
}
