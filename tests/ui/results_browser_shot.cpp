// Scans a disk image in the real windows under Xvfb and saves what the X
// server shows of the results browser, for the screenshots in docs/screenshots.
//
// usage: results_browser_shot OUTDIR IMAGE [PHOTOS]
//   OUTDIR/folder-view.png    the folder view, deleted folders nested three
//                             deep opened, one of them checked as a whole
//                             (its parents partly checked)
//   OUTDIR/filtered-list.png  the type view under a name pattern, a size
//                             floor and a type, the type opened
//   OUTDIR/gallery.png        with PHOTOS: the photo gallery of that image
//                             under the filter "hide files under 20 KiB" and
//                             "hide carved copies"
// Run it under Xvfb (xvfb-run -s "-screen 0 1600x1000x24"); the scan
// database goes to XDG_RUNTIME_DIR. IMAGE is best the FAT32 image of
// tests/fixtures/make_fat_longnames.sh, PHOTOS an image with deleted photos.
// DR_SHOT_LOCALE (de_DE, fr_FR, ...) shows the windows in that language, from
// the translations built beside this program.

#include "ShotLocale.h"
#include "drives/DriveManager.h"
#include "ui/DriveCardWidget.h"
#include "ui/FileExplorerWidget.h"
#include "ui/FolderResultsModel.h"
#include "ui/GalleryView.h"
#include "ui/MainWindow.h"
#include "ui/ResultsFilterBar.h"
#include "ui/ScanResultsModel.h"
#include "ui/ScanWindow.h"
#include "ui/ThumbnailLoader.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include <functional>

namespace {

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void waitFor(const std::function<bool()> &condition)
{
    while (!condition())
        pause(50);
}

void shoot(QWidget *window, const QString &path)
{
    pause(700);
    const QRect frame = window->frameGeometry();
    QApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(path);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2 && args.size() != 3) {
        qCritical("usage: results_browser_shot OUTDIR IMAGE [PHOTOS]");
        return 1;
    }
    const QDir out(args.at(0));
    QFile style(QStringLiteral(":/resources/styles.qss"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));
    DriveManager::setImageFiles(args.mid(1));
    QTranslator translator;
    installShotLocale(translator);

    const QString state = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("shot-state"));
    MainWindow window(state);
    window.move(0, 0);
    window.show();

    // Scans an image through its tile, as a user does, to the end.
    const auto scanOf = [&window](const QString &image) {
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
        scan->move(40, 30);
        waitFor([&] { return !scan->scanRunning && !scan->deepScanActive; });
        return scan;
    };
    ScanWindow *scan = scanOf(args.at(1));
    FileExplorerWidget *browser = scan->getFileExplorerWidget();

    {
        FolderResultsModel *folders = browser->folderModel();
        browser->showView(1);
        waitFor([&] { return folders->folderIndex(QStringLiteral("/Notes/Beta notes/Second level")).isValid(); });
        QTreeView *tree = browser->folderView();
        for (const char *path : {"/Notes", "/Notes/Beta notes", "/Notes/Beta notes/Second level",
                                 "/Notes/Beta notes/Second level/third level"})
            tree->expand(folders->folderIndex(QLatin1String(path)));
        const QModelIndex third = folders->folderIndex(QStringLiteral("/Notes/Beta notes/Second level/third level"));
        waitFor([&] { return folders->rowCount(third) > 0; });
        folders->setData(folders->folderIndex(QStringLiteral("/Notes/Beta notes/Second level")), Qt::Checked,
                         Qt::CheckStateRole);
        waitFor([&] { return browser->model()->selectedFileCount() > 0; });
        // The partly checked parents in sight above the checked folder.
        tree->scrollTo(folders->folderIndex(QStringLiteral("/Notes")), QAbstractItemView::PositionAtTop);
        shoot(scan, out.filePath(QStringLiteral("folder-view.png")));
    }
    {
        browser->showView(0);
        ResultsFilter filter;
        filter.name = QStringLiteral("*report*");
        filter.minSize = 4 * 1024;
        filter.types = {QStringLiteral("txt")};
        browser->filterBar()->setFilter(filter);
        ScanResultsModel *types = browser->model();
        waitFor([&] { return types->typeIndex(false, QStringLiteral("txt")).isValid(); });
        QTreeView *tree = browser->view();
        auto *proxy = static_cast<QSortFilterProxyModel *>(tree->model());
        const QModelIndex txt = proxy->mapFromSource(types->typeIndex(false, QStringLiteral("txt")));
        tree->expand(txt);
        waitFor([&] { return proxy->rowCount(txt) > 0; });
        shoot(scan, out.filePath(QStringLiteral("filtered-list.png")));
    }
    scan->close();
    if (args.size() < 3)
        return 0;

    scan = scanOf(args.at(2));
    // Tall enough for a row of tiles with their names.
    scan->resize(scan->width(), 820);
    browser = scan->getFileExplorerWidget();
    ResultsFilter filter;
    filter.hideUnderKiB = 20;
    filter.hideLinkedCopies = true;
    browser->filterBar()->setFilter(filter);
    browser->setGalleryShown(true);
    GalleryModel *photos = browser->gallery()->model();
    waitFor([&] { return photos->rowCount() > 0; });
    waitFor([&] {
        for (int row = 0; row < photos->rowCount(); ++row) {
            const QString key = photos->index(row).data(GalleryModel::KeyRole).toString();
            if (!photos->index(row).data(GalleryModel::HasThumbnailRole).toBool() && !browser->gallery()->loader()->hasFailed(key))
                return false;
        }
        return true;
    });
    shoot(scan, out.filePath(QStringLiteral("gallery.png")));
    scan->close();
    return 0;
}
