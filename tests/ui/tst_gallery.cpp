// The photo gallery: thumbnails decoded from a file's own bytes (bounded,
// and refused for what does not decode), and the gallery over a scan
// database of carved pictures on a raw image, whose tiles fill in lazily
// and open the preview of the file clicked; the gallery follows the list's
// filter.

#include "database/DatabaseManager.h"
#include "ui/FileExplorerWidget.h"
#include "ui/GalleryView.h"
#include "ui/ScanResultsModel.h"
#include "ui/ThumbnailLoader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Bounds on the waits below only keep a broken gallery from hanging the suite.
constexpr int kHangGuardMs = 120000;

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture a decoder cannot fake: left half red, right half blue.
QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

// A PNG whose header declares a picture of width x height (and no data).
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray png = encoded(QImage(1, 1, QImage::Format_RGB32), "PNG");
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    return png;
}

} // namespace

class TestGallery : public QObject {
    Q_OBJECT
private slots:
    void thumbnails_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size"); // invalid: no thumbnail
        QTest::newRow("jpeg 800x600") << encoded(halves(800, 600), "JPEG") << QSize(160, 120);
        QTest::newRow("png 300x600") << encoded(halves(300, 600), "PNG") << QSize(80, 160);
        QTest::newRow("small bmp is drawn larger") << encoded(halves(40, 20), "BMP") << QSize(160, 80);
        QTest::newRow("noise") << QByteArray(4096, '\x5a') << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
        QTest::newRow("jpeg cut in its header") << encoded(halves(800, 600), "JPEG").left(100) << QSize();
        QTest::newRow("png declaring 100000x100000") << pngDeclaring(100000, 100000) << QSize();
    }
    void thumbnails()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        const QImage thumbnail = ThumbnailLoader::makeThumbnail(bytes);
        if (!size.isValid()) {
            QVERIFY(thumbnail.isNull());
            return;
        }
        QCOMPARE(thumbnail.size(), size);
        // Made from the picture itself: red on the left, blue on the right.
        const QColor left = thumbnail.pixelColor(2, size.height() / 2);
        const QColor right = thumbnail.pixelColor(size.width() - 3, size.height() / 2);
        QVERIFY2(left.red() > 200 && left.blue() < 60, qPrintable(left.name()));
        QVERIFY2(right.blue() > 200 && right.red() < 60, qPrintable(right.name()));
    }

    void carvedPicturesOnARawImage()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A raw image: a JPEG at sector 0, a PNG at sector 200, and bytes that
        // only claim to be a PNG at sector 400.
        const QByteArray jpeg = encoded(halves(800, 600), "JPEG");
        const QByteArray png = encoded(halves(300, 200), "PNG");
        QVERIFY(jpeg.size() < 200 * 512 && png.size() < 200 * 512);
        QByteArray disk(600 * 512, '\0');
        disk.replace(0, jpeg.size(), jpeg);
        disk.replace(200 * 512, png.size(), png);
        disk.replace(400 * 512, 16, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
        const QString image = dir.filePath(QStringLiteral("card.img"));
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(disk);
        file.close();

        DatabaseManager db;
        QVERIFY(db.openDatabase(dir.path()));
        QList<ScannedFile> carved;
        const struct {
            const char *extension;
            quint64 sector;
            qint64 size;
        } rows[] = {{"jpg", 0, jpeg.size()}, {"png", 200, png.size()}, {"png", 400, 4096}};
        int n = 0;
        for (const auto &row : rows) {
            ScannedFile f;
            f.description = QStringLiteral("carved_%1.%2").arg(++n).arg(QLatin1String(row.extension));
            f.extension = QLatin1String(row.extension);
            f.sectorNumber = row.sector;
            f.sectorSize = 512;
            f.size = quint64(row.size);
            carved << f;
        }
        // A text finding is no photo: it stays out of the gallery.
        ScannedFile text;
        text.description = QStringLiteral("carved_9.txt");
        text.extension = QStringLiteral("txt");
        text.sectorNumber = 500;
        text.sectorSize = 512;
        text.size = 100;
        carved << text;
        QCOMPARE(db.insertScannedFiles(carved), int(carved.size()));

        GalleryView gallery;
        gallery.setDatabaseManager(&db);
        gallery.setDrivePath(image);
        gallery.resize(900, 600);
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        gallery.reload();
        GalleryModel *model = gallery.model();
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 3, kHangGuardMs);
        // Painting the tiles asks for their thumbnails.
        QTRY_VERIFY_WITH_TIMEOUT(model->index(0).data(GalleryModel::HasThumbnailRole).toBool(), kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(model->index(1).data(GalleryModel::HasThumbnailRole).toBool(), kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(gallery.loader()->hasFailed(model->index(2).data(GalleryModel::KeyRole).toString()), kHangGuardMs);
        const QImage first = gallery.loader()->thumbnail(model->index(0).data(GalleryModel::KeyRole).toString());
        QCOMPARE(first.size(), QSize(160, 120));
        QVERIFY(first.pixelColor(2, 60).red() > 200);

        // A click on a tile asks for that file's preview.
        QSignalSpy carvedPreview(&gallery, &GalleryView::carvedPreviewRequested);
        QListView *list = gallery.listView();
        const QRect tile = list->visualRect(model->index(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, tile.center());
        QCOMPARE(carvedPreview.size(), 1);
        QCOMPARE(carvedPreview.first().first().value<ScannedFile>().sectorNumber, quint64(200));
    }

    // The gallery shows what the list's filter lets through: the filter is
    // set on the browser (as the filter bar sets it) and the gallery lists
    // the photos of a scan database that pass it, quick and carved alike.
    void followsTheFilter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint64>("minSize");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<bool>("hideDuplicates");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("no filter") << QString() << quint64(0) << QStringList() << false
                                   << QStringList{QStringLiteral("Beach.jpg"), QStringLiteral("tiny.png"),
                                                  QStringLiteral("JPG_001.jpg"), QStringLiteral("JPG_002.jpg"),
                                                  QStringLiteral("PNG_001.png")};
        QTest::newRow("name part") << QStringLiteral("beach") << quint64(0) << QStringList() << false
                                   << QStringList{QStringLiteral("Beach.jpg")};
        QTest::newRow("name pattern") << QStringLiteral("JPG_*") << quint64(0) << QStringList() << false
                                      << QStringList{QStringLiteral("JPG_001.jpg"), QStringLiteral("JPG_002.jpg")};
        QTest::newRow("size") << QString() << quint64(5000) << QStringList() << false
                              << QStringList{QStringLiteral("Beach.jpg"), QStringLiteral("JPG_002.jpg")};
        QTest::newRow("type") << QString() << quint64(0) << QStringList{QStringLiteral("png")} << false
                              << QStringList{QStringLiteral("tiny.png"), QStringLiteral("PNG_001.png")};
        QTest::newRow("exact duplicates") << QString() << quint64(0) << QStringList() << true
                                          << QStringList{QStringLiteral("Beach.jpg"), QStringLiteral("tiny.png"),
                                                         QStringLiteral("JPG_001.jpg"), QStringLiteral("PNG_001.png")};
        QTest::newRow("nothing") << QStringLiteral("nowhere") << quint64(0) << QStringList() << false << QStringList();
    }

    void followsTheFilter()
    {
        QFETCH(QString, name);
        QFETCH(quint64, minSize);
        QFETCH(QStringList, types);
        QFETCH(bool, hideDuplicates);
        QFETCH(QStringList, shown);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        DatabaseManager db;
        QVERIFY(db.openDatabase(dir.path()));
        QList<DeletedFileMetadata> quick;
        for (const auto &[fileName, size] : {std::pair{"Beach.jpg", 9000}, std::pair{"tiny.png", 300}}) {
            DeletedFileMetadata file;
            file.fileName = QLatin1String(fileName);
            file.extension = QFileInfo(file.fileName).suffix();
            file.fullPath = QLatin1Char('/') + file.fileName;
            file.fileSize = quint64(size);
            quick << file;
        }
        DeletedFileMetadata text;
        text.fileName = QStringLiteral("beach notes.txt");
        text.extension = QStringLiteral("txt");
        text.fullPath = QStringLiteral("/beach notes.txt");
        text.fileSize = 100;
        quick << text;
        QCOMPARE(db.insertDeletedFiles(quick), int(quick.size()));
        QList<ScannedFile> carved;
        const struct {
            const char *description;
            quint64 size;
            const char *hash;
        } rows[] = {{"JPG_001.jpg", 4000, "aa"}, {"JPG_002.jpg", 6000, "aa"}, {"PNG_001.png", 700, "bb"}};
        quint64 sector = 0;
        for (const auto &row : rows) {
            ScannedFile f;
            f.description = QLatin1String(row.description);
            f.extension = QFileInfo(f.description).suffix();
            f.sectorNumber = sector += 100;
            f.sectorSize = 512;
            f.size = row.size;
            f.contentHash = QLatin1String(row.hash); // stored below, as the checks store it
            carved << f;
        }
        QCOMPARE(db.insertScannedFiles(carved), int(carved.size()));
        // The content hashes are what the checks after the scan store.
        QList<ScannedFile> stored = db.getAllScannedFiles();
        for (ScannedFile &f : stored) {
            for (const ScannedFile &made : std::as_const(carved)) {
                if (made.description == f.description)
                    f.contentHash = made.contentHash;
            }
        }
        QCOMPARE(db.storeScannedFileChecks(stored), int(stored.size()));

        FileExplorerWidget browser;
        browser.setDatabaseManager(&db);
        browser.resize(900, 600);
        browser.show();
        browser.finishScanDisplay();
        ResultsFilter filter;
        filter.name = name;
        filter.minSize = minSize;
        filter.types = QSet<QString>(types.cbegin(), types.cend());
        filter.hideDuplicates = hideDuplicates;
        browser.model()->setFilter(filter);
        QCOMPARE(browser.gallery()->filter(), filter);
        browser.setGalleryShown(true);

        GalleryModel *model = browser.gallery()->model();
        // The rows come in with the counts' answer and the pages after it.
        const auto names = [model] {
            QStringList listed;
            for (int row = 0; row < model->rowCount(); ++row)
                listed << model->index(row).data().toString();
            listed.sort();
            return listed;
        };
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QVERIFY(reset.wait(kHangGuardMs));
        shown.sort();
        QTRY_COMPARE_WITH_TIMEOUT(names(), shown, kHangGuardMs);
        const QString label = browser.gallery()->findChild<QLabel *>()->text();
        QVERIFY2(shown.isEmpty() == label.contains(QLatin1String("match")), qPrintable(label));
    }
};

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
