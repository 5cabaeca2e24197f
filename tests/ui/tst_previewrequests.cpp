// Preview requests from the results browser, in the real windows: a scan of a
// small FAT image, a double-click on a quick-scan file row and on a
// deep-scan file row, and the preview dialog showing the deleted file's own bytes; the
// refusals and the message for a carved file that cannot be read.

#include "LoopDevice.h"
#include "UiTestHelpers.h"
#include "drives/DriveManager.h"
#include "preview/FilePreviewDialog.h"
#include "ui/DriveCardWidget.h"
#include "ui/FileExplorerWidget.h"
#include "ui/GalleryView.h"
#include "ui/ThumbnailLoader.h"
#include "ui/MainWindow.h"
#include "ui/ScanWindow.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include "ui/ScanResultsModel.h"

#include <memory>

namespace {

// Bounds on the waits below only keep a broken road from hanging the suite.
constexpr int kHangGuardMs = 180000;

// Closes every preview dialog that opens, after noting what it showed. With
// DR_PREVIEW_SHOT set to a file name, the X server's screen is saved there
// (ImageMagick's import) while the first preview is up.
class PreviewCatcher : public QObject {
    Q_OBJECT
public:
    PreviewCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, &PreviewCatcher::poll);
        m_timer.start(20);
    }
    struct Seen {
        QString title;
        QString text;     // a text view's content
        QPixmap picture;  // the central label's picture
        QString message;  // the central label's text
        QString info;     // the strip of the file's facts above the view
    };
    QList<Seen> seen;

private slots:
    void poll()
    {
        auto *dialog = qobject_cast<FilePreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_last)
            return;
        m_last = dialog;
        Seen s;
        s.title = dialog->windowTitle();
        if (auto *edit = dialog->findChild<QTextEdit *>())
            s.text = edit->toPlainText();
        if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("previewLabel"))) {
            s.picture = label->pixmap();
            s.message = label->text();
        }
        if (auto *strip = dialog->findChild<QLabel *>(QStringLiteral("fileInfoStrip")))
            s.info = strip->text();
        seen.append(s);
        const QByteArray shot = qgetenv("DR_PREVIEW_SHOT");
        if (!shot.isEmpty() && !m_shotTaken) {
            m_shotTaken = true;
            QTest::qWait(500);
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QString::fromLocal8Bit(shot)});
        }
        dialog->reject();
    }

private:
    QTimer m_timer;
    QPointer<FilePreviewDialog> m_last;
    bool m_shotTaken = false;
};

// Double-clicks (or clicks once) the middle of `column` of the row, where a
// user clicks.
void clickRow(QTreeView *tree, const QModelIndex &row, int column, bool twice = true)
{
    const QModelIndex cell = row.siblingAtColumn(column);
    tree->scrollTo(cell);
    const QRect rect = tree->visualRect(cell);
    const QPoint at(rect.left() + rect.width() * 3 / 4, rect.center().y());
    if (twice)
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class TestPreviewRequests : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_work;
    QString m_image;
    QByteArray m_note;
    QByteArray m_png;
    std::unique_ptr<MainWindow> m_window;
    QPointer<ScanWindow> m_scan;
    QTreeView *m_tree = nullptr;
    FileExplorerWidget *m_browser = nullptr;

    static bool finished(ScanWindow *scan)
    {
        auto *stop = scan->findChild<QPushButton *>(QStringLiteral("stopScanButton"));
        return !scan->scanRunning && !scan->deepScanActive && stop->text() == QLatin1String("Scan Completed");
    }

    // The first file row of a type, its page loaded as a user opens it.
    QModelIndex firstFileOf(bool deep, const QString &extension)
    {
        auto *proxy = static_cast<QSortFilterProxyModel *>(m_tree->model());
        const QModelIndex type = proxy->mapFromSource(m_browser->model()->typeIndex(deep, extension));
        if (!type.isValid())
            return {};
        m_tree->expand(type);
        if (!QTest::qWaitFor([&] { return proxy->rowCount(type) > 0; }, kHangGuardMs))
            return {};
        return proxy->index(0, 0, type);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_work.filePath(QStringLiteral("runtime"))));
        QDir().mkpath(m_work.filePath(QStringLiteral("runtime")));

        // A note longer than one cluster, and a picture with enough detail
        // that its PNG spans several sectors.
        for (int line = 0; line < 200; ++line)
            m_note += QStringLiteral("line %1 of the deleted note\n").arg(line).toUtf8();
        QImage picture(96, 64, QImage::Format_RGB32);
        QRandomGenerator random(11);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, random.generate());
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));

        const QString source = m_work.filePath(QStringLiteral("source"));
        QDir().mkpath(source);
        const QStringList files = {QDir(source).filePath(QStringLiteral("note.txt")), QDir(source).filePath(QStringLiteral("picture.png"))};
        for (const auto &[path, bytes] : {std::pair{files[0], m_note}, std::pair{files[1], m_png}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        m_image = m_work.filePath(QStringLiteral("preview.img"));
        if (LoopDevice::run(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-C"), m_image,
                                                         QStringLiteral("16384")})
            != 0)
            QSKIP("mkfs.fat is missing");
        QCOMPARE(LoopDevice::run(QStringLiteral("mcopy"), QStringList{QStringLiteral("-i"), m_image} + files + QStringList{QStringLiteral("::/")}), 0);
        QCOMPARE(LoopDevice::run(QStringLiteral("mdel"), {QStringLiteral("-i"), m_image, QStringLiteral("::/note.txt"), QStringLiteral("::/picture.png")}), 0);
        DriveManager::setImageFiles({m_image});

        // One scan serves every test: the tile's click, to the end of the
        // deep scan.
        m_window = std::make_unique<MainWindow>(m_work.filePath(QStringLiteral("state")));
        m_window->show();
        DriveCardWidget *tile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (DriveCardWidget *card : m_window->findChildren<DriveCardWidget *>()) {
                    if (card->getDrivePath() == m_image && card->parentWidget())
                        tile = card;
                }
                return tile != nullptr;
            }(),
            kHangGuardMs);
        tile->findChild<QPushButton *>()->click();
        m_scan = m_window->currentScanWindow();
        QVERIFY(m_scan);
        QTRY_VERIFY_WITH_TIMEOUT(finished(m_scan), kHangGuardMs);
        m_browser = m_scan->getFileExplorerWidget();
        m_tree = m_browser->findChild<QTreeView *>(QStringLiteral("fileTree"));
        QVERIFY(m_tree);
    }

    void cleanupTestCase()
    {
        if (m_scan)
            m_scan->close();
        m_window.reset();
    }

    // A double-click on a quick-scan file shows its bytes as read from the
    // image; a single click opens nothing, and neither does a double-click
    // in the check-box column.
    void quickFileRow_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<bool>("opens");
        QTest::newRow("name column") << 1 << true << true;
        QTest::newRow("size column") << 3 << true << true;
        QTest::newRow("single click") << 1 << false << false;
        QTest::newRow("check-box column") << 0 << true << false;
    }
    void quickFileRow()
    {
        QFETCH(int, column);
        QFETCH(bool, twice);
        QFETCH(bool, opens);
        const QModelIndex row = firstFileOf(false, QStringLiteral("txt"));
        QVERIFY(row.isValid());
        // The checks after the scan give the record its condition.
        QTRY_VERIFY_WITH_TIMEOUT(!row.siblingAtColumn(ScanResultsModel::ConditionColumn).data().toString().isEmpty(),
                                 kHangGuardMs);
        const auto record = row.data(ScanResultsModel::QuickRecordRole).value<DeletedFileMetadata>();
        QCOMPARE(record.fileSize, quint64(m_note.size()));
        const Qt::CheckState before = Qt::CheckState(row.data(Qt::CheckStateRole).toInt());
        PreviewCatcher catcher;
        // The opening gestures themselves (double-click, Enter) are driven
        // in tst_fileexplorerwidget; here the request they make.
        if (opens)
            m_browser->previewIndex(row.siblingAtColumn(column));
        else
            clickRow(m_tree, row, column, twice);
        if (!opens) {
            QTest::qWait(500);
            QVERIFY(catcher.seen.isEmpty());
            // A double-click on the box toggles it twice.
            QCOMPARE(Qt::CheckState(row.data(Qt::CheckStateRole).toInt()), before);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, kHangGuardMs);
        QCOMPARE(catcher.seen.first().title, QStringLiteral("File Preview - ") + record.fileName);
        QCOMPARE(catcher.seen.first().text, QString::fromUtf8(m_note));
        // The strip says what the record knows: size, path, the times libtsk read.
        const QString info = catcher.seen.first().info;
        // The path as the list writes it: single separators (libtsk's own
        // path of a root file starts with two).
        QVERIFY2(info.contains(QStringLiteral("Path: ") + ScanResultsModel::displayPath(record.fullPath)), qPrintable(info));
        QVERIFY2(!info.contains(QLatin1String("//")), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("Size: ") + QLocale().formattedDataSize(m_note.size())), qPrintable(info));
        QCOMPARE(info.contains(QStringLiteral("Modified: ")), record.modified.isValid());
        // And the condition the list shows for it.
        const QString condition = row.siblingAtColumn(ScanResultsModel::ConditionColumn).data().toString();
        QVERIFY2(info.contains(QStringLiteral("Condition: ") + condition), qPrintable(info));

        // Closed, the next double-click opens a new preview; Enter does too.
        QTRY_VERIFY_WITH_TIMEOUT(!m_browser->findChild<FilePreviewDialog *>(), kHangGuardMs);
        m_browser->previewIndex(row);
        QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 2, kHangGuardMs);
    }

    // A carved file shows once the pool has carved it; a second request
    // while the first is read is not started.
    void deepFileRow()
    {
        const QModelIndex row = firstFileOf(true, QStringLiteral("png"));
        QVERIFY(row.isValid());
        const auto carved = row.data(ScanResultsModel::ScannedRecordRole).value<ScannedFile>();
        PreviewCatcher catcher;
        m_browser->previewIndex(row);
        m_browser->previewIndex(row);
        QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, kHangGuardMs);
        QCOMPARE(catcher.seen.first().title, QStringLiteral("File Preview - ") + carved.description);
        const QPixmap expected = QPixmap::fromImage(QImage::fromData(m_png, "PNG"))
                                     .scaled(QSize(600, 400), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(catcher.seen.first().picture.toImage(), expected.toImage());
        // The condition the list shows: Complete, or Verified once the
        // checks after the scan decoded it.
        const QString condition = row.siblingAtColumn(ScanResultsModel::ConditionColumn).data().toString();
        QVERIFY2(condition == QLatin1String("Complete") || condition == QLatin1String("Verified"), qPrintable(condition));
        QVERIFY2(catcher.seen.first().info.contains(QStringLiteral("Condition: ") + condition), qPrintable(catcher.seen.first().info));
        QTest::qWait(500);
        QCOMPARE(catcher.seen.size(), 1);
    }

    // The gallery toggle: the deleted picture as found by the quick scan and
    // as carved, each with a thumbnail made from its bytes on the image, and
    // a click on one opens its preview. With DR_GALLERY_SHOT set to a file
    // name, the screen is saved there once the thumbnails are in.
    void gallery()
    {
        auto *toggle = m_browser->findChild<QPushButton *>(QStringLiteral("galleryButton"));
        QVERIFY(toggle);
        toggle->click();
        QVERIFY(m_browser->isGalleryShown());
        QVERIFY(m_tree->isHidden());
        GalleryModel *model = m_browser->gallery()->model();
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, kHangGuardMs);
        const QImage picture = QImage::fromData(m_png, "PNG");
        for (int row = 0; row < 2; ++row) {
            QTRY_VERIFY_WITH_TIMEOUT(model->index(row).data(GalleryModel::HasThumbnailRole).toBool(), kHangGuardMs);
            const QImage thumbnail = m_browser->gallery()->loader()->thumbnail(model->index(row).data(GalleryModel::KeyRole).toString());
            QCOMPARE(thumbnail.width(), ThumbnailLoader::kThumbnailSize);
            const QImage expected = picture.scaled(thumbnail.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                        .convertToFormat(thumbnail.format());
            // The same picture, whatever filter scaled it: the mean colour agrees.
            auto mean = [](const QImage &image) {
                qint64 sum = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        sum += qGray(image.pixel(x, y));
                return sum / (image.width() * image.height());
            };
            QVERIFY(qAbs(mean(thumbnail) - mean(expected)) < 8);
        }
        QCOMPARE(model->item(0).deep, false);
        QCOMPARE(model->item(1).deep, true);
        const QByteArray shot = qgetenv("DR_GALLERY_SHOT");
        if (!shot.isEmpty()) {
            m_scan->raise();
            QTest::qWait(500);
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QString::fromLocal8Bit(shot)});
        }

        PreviewCatcher catcher;
        QListView *list = m_browser->gallery()->listView();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model->index(0)).center());
        QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, kHangGuardMs);
        QCOMPARE(catcher.seen.first().title, QStringLiteral("File Preview - ") + model->item(0).quick.fileName);
        QTRY_VERIFY_WITH_TIMEOUT(!m_browser->findChild<FilePreviewDialog *>(), kHangGuardMs);

        toggle->click();
        QVERIFY(!m_browser->isGalleryShown());
        QVERIFY(!m_tree->isHidden());
    }

    // A carved file that cannot be read: the written message, no dialog.
    void deepFileUnreadable()
    {
        const QModelIndex row = firstFileOf(true, QStringLiteral("png"));
        QVERIFY(row.isValid());
        m_browser->setCurrentDrivePath(m_work.filePath(QStringLiteral("gone.img")));
        PreviewCatcher catcher;
        BoxAnswerer boxes(QMessageBox::Ok);
        m_browser->previewIndex(row);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, kHangGuardMs);
        m_browser->setCurrentDrivePath(m_image);
        QCOMPARE(boxes.seen.first().title, QStringLiteral("Preview Error"));
        QCOMPARE(boxes.seen.first().text,
                 QStringLiteral("Failed to read file data from disk for preview. The file may be fragmented or unreadable."));
        QVERIFY(catcher.seen.isEmpty());
    }

    // Records the browser refuses before reading, and the largest it reads.
    void quickRefusals_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint64>("size");
        QTest::addColumn<QString>("message"); // empty: a preview opens
        QTest::newRow("invalid record") << false << quint64(10) << QStringLiteral("Invalid file data. Cannot preview this file.");
        QTest::newRow("one byte over 100 MiB")
            << true << quint64(104857601)
            << QStringLiteral("File is too large for preview (%1).\nPlease use an external viewer.")
                   .arg(FileExplorerWidget::formatFileSize(104857601));
        QTest::newRow("exactly 100 MiB") << true << quint64(104857600) << QString();
    }
    void quickRefusals()
    {
        QFETCH(bool, valid);
        QFETCH(quint64, size);
        QFETCH(QString, message);
        DeletedFileMetadata file;
        file.fileName = QStringLiteral("huge.txt");
        file.extension = QStringLiteral("txt");
        file.fullPath = QStringLiteral("/huge.txt");
        file.fileSize = size;
        file.isValid = valid;
        file.mftEntryId = 999999; // no such entry: nothing is read
        file.readThroughMetadata = true;
        PreviewCatcher catcher;
        BoxAnswerer boxes(QMessageBox::Ok);
        m_browser->onFilePreviewRequested(file);
        if (message.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, kHangGuardMs);
            QVERIFY(boxes.seen.isEmpty());
            return;
        }
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().title, QStringLiteral("Preview Error"));
        QCOMPARE(boxes.seen.first().text, message);
        QVERIFY(catcher.seen.isEmpty());
    }

    void byteLimits_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<quint64>("size");
        QTest::addColumn<quint64>("limit");
        QTest::newRow("3 MiB jpg: size plus slack") << "jpg" << quint64(3 << 20) << quint64(4194304);
        QTest::newRow("20 MiB JPEG: image cap") << "JPEG" << quint64(20 << 20) << quint64(5242880);
        QTest::newRow("500-byte txt: other cap") << "txt" << quint64(500) << quint64(1048576);
        QTest::newRow("7 MiB mp4: size plus slack") << "mp4" << quint64(7 << 20) << quint64(8388608);
        QTest::newRow("50 MiB webm: video cap") << "webm" << quint64(50 << 20) << quint64(10485760);
        QTest::newRow("50 MiB pdf: other cap") << "pdf" << quint64(50 << 20) << quint64(1048576);
    }
    void byteLimits()
    {
        QFETCH(QString, extension);
        QFETCH(quint64, size);
        QFETCH(quint64, limit);
        QCOMPARE(FileExplorerWidget::previewByteLimit(extension, size), limit);
    }
};

QTEST_MAIN(TestPreviewRequests)
#include "tst_previewrequests.moc"
