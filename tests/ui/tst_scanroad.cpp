// The whole road of a scan through the real windows: a click on the tile of a
// disk image, the quick scan and the deep scan into the scan database, the
// results browser's type rows and pages, a selection restored into
// DataRecovery_<time>/ and compared byte for byte; stopping in either stage,
// closing a running scan, and scans in a row.

#include "LoopDevice.h"
#include "UiTestHelpers.h"
#include "drives/DriveManager.h"
#include "ui/DriveCardWidget.h"
#include "ui/FileExplorerWidget.h"
#include "ui/MainWindow.h"
#include "ui/ScanWindow.h"
#include "scan/ScanSession.h"
#include "ui/ScanResultsModel.h"
#include "recovery/RestoreJob.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <memory>

namespace {

// Bounds on the waits below only keep a broken road from hanging the suite.
constexpr int kHangGuardMs = 180000;

QByteArray sha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Answers whatever modal window comes up: the folder dialog with `folder`,
// message boxes with Yes (or OK where there is no Yes). Keeps the titles and
// texts of the boxes it answered.
class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    explicit ModalAnswerer(QString folder = {}) : m_folder(std::move(folder))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        m_timer.start(20);
    }
    QStringList titles;
    QStringList texts;
    QStringList captions;

private slots:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == m_last)
            return;
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            // Typed as a user types it; accepted from the event loop, so
            // that this timer can answer a box the dialog may raise.
            if (m_accepting)
                return;
            if (!captions.contains(dialog->windowTitle()))
                captions << dialog->windowTitle();
            if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                edit->setText(m_folder);
            else
                dialog->selectFile(m_folder);
            m_accepting = true;
            QMetaObject::invokeMethod(
                this,
                [this, dialog = QPointer<QFileDialog>(dialog)] {
                    m_accepting = false;
                    if (dialog)
                        QMetaObject::invokeMethod(dialog, "accept");
                },
                Qt::QueuedConnection);
        } else if (modal->inherits("RestoreReportDialog")) {
            m_last = modal;
            titles << modal->windowTitle();
            QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            m_last = modal;
            titles << box->windowTitle();
            texts << box->text();
            QAbstractButton *button = box->button(QMessageBox::Yes);
            if (!button)
                button = box->button(QMessageBox::Ok);
            if (button)
                button->click();
        }
    }

private:
    QString m_folder;
    QTimer m_timer;
    QPointer<QWidget> m_last;
    bool m_accepting = false;
};

// Counts the main window's log lines that announce a deep scan.
QMutex g_logMutex;
QStringList g_deepScanLines;
QtMessageHandler g_previousHandler = nullptr;
void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("[ScanSession] Deep scan of"))) {
        QMutexLocker lock(&g_logMutex);
        g_deepScanLines << message;
    }
    if (type != QtInfoMsg && type != QtDebugMsg && g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

class TestScanRoad : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_work;
    QString m_image;       // FAT16 with 250 deleted text files and one deleted PNG
    QString m_bigImage;    // the same with a long empty tail, for a deep scan that lasts
    QHash<QByteArray, QByteArray> m_originals; // sha256 -> bytes of every deleted file
    QByteArray m_png;

    static DriveCardWidget *tileFor(const MainWindow &window, const QString &path)
    {
        for (DriveCardWidget *card : window.findChildren<DriveCardWidget *>()) {
            if (card->getDrivePath() == path && card->parentWidget())
                return card;
        }
        return nullptr;
    }

    // Starts the main window with the image as its only extra drive and
    // clicks the image's tile.
    static void clickTile(MainWindow &window, const QString &image)
    {
        DriveCardWidget *tile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((tile = tileFor(window, image)) != nullptr, kHangGuardMs);
        auto *scan = tile->findChild<QPushButton *>();
        QVERIFY(scan);
        scan->click();
        QVERIFY(window.currentScanWindow());
    }

    static bool finished(ScanWindow *scan)
    {
        auto *stop = scan->findChild<QPushButton *>(QStringLiteral("stopScanButton"));
        return !scan->scanRunning && !scan->deepScanActive && stop->text() == QLatin1String("Scan Completed");
    }

    static QMap<QString, int> databaseCounts(const QString &databasePath, const QString &table)
    {
        QMap<QString, int> counts;
        const QString name = QStringLiteral("oracle_") + table;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(databasePath);
            db.open();
            QSqlQuery q(db);
            const QString filter = table == QLatin1String("deleted_files") ? QStringLiteral(" AND isDirectory = 0") : QString();
            q.exec(QStringLiteral("SELECT extension, COUNT(*) FROM %1 WHERE extension <> ''%2 GROUP BY extension")
                       .arg(table, filter));
            while (q.next())
                counts[q.value(0).toString()] = q.value(1).toInt();
        }
        QSqlDatabase::removeDatabase(name);
        return counts;
    }

    static QModelIndex shownType(FileExplorerWidget *browser, bool deep, const QString &extension)
    {
        auto *proxy = static_cast<QSortFilterProxyModel *>(browser->view()->model());
        return proxy->mapFromSource(browser->model()->typeIndex(deep, extension));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_work.filePath(QStringLiteral("runtime"))));
        QDir().mkpath(m_work.filePath(QStringLiteral("runtime")));
        g_previousHandler = qInstallMessageHandler(countingHandler);

        // A picture with enough detail that its PNG spans several sectors.
        QImage picture(96, 64, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, random.generate());
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));

        const QString source = m_work.filePath(QStringLiteral("source"));
        QDir().mkpath(source);
        QStringList files;
        for (int i = 0; i < 250; ++i) {
            const QString name = QStringLiteral("t%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            QByteArray bytes;
            for (int line = 0; line < 20; ++line)
                bytes += QStringLiteral("file %1 line %2 of a deleted note\n").arg(i).arg(line).toUtf8();
            QFile f(QDir(source).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            files << f.fileName();
            m_originals.insert(sha(bytes), bytes);
        }
        QFile png(QDir(source).filePath(QStringLiteral("picture.png")));
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.write(m_png);
        png.close();
        files << png.fileName();
        m_originals.insert(sha(m_png), m_png);

        m_image = m_work.filePath(QStringLiteral("notes.img"));
        if (LoopDevice::run(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-C"),
                                                         m_image, QStringLiteral("16384")}) != 0)
            QSKIP("mkfs.fat is missing");
        QCOMPARE(LoopDevice::run(QStringLiteral("mcopy"), QStringList{QStringLiteral("-i"), m_image} + files
                                                               + QStringList{QStringLiteral("::/")}),
                 0);
        QCOMPARE(LoopDevice::run(QStringLiteral("mdel"), {QStringLiteral("-i"), m_image, QStringLiteral("::/*.txt"),
                                                          QStringLiteral("::/picture.png")}),
                 0);

        // The same volume followed by 3 GiB of nothing: the deep scan reads
        // it all, so it is still running when the test acts.
        m_bigImage = m_work.filePath(QStringLiteral("long.img"));
        QVERIFY(QFile::copy(m_image, m_bigImage));
        QFile big(m_bigImage);
        QVERIFY(big.open(QIODevice::ReadWrite));
        QVERIFY(big.resize(3LL * 1024 * 1024 * 1024));
        big.close();

        DriveManager::setImageFiles({m_image, m_bigImage});
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void scanBrowseAndRestore_data()
    {
        QTest::addColumn<bool>("onLoopDevice");
        QTest::newRow("image file") << false;
        QTest::newRow("partition of a loop device") << true;
    }

    // The road to byte-identical files, from an image file and from the
    // partition of a partitioned disk on a loop device.
    void scanBrowseAndRestore()
    {
        QFETCH(bool, onLoopDevice);
        QString source = m_image;
        std::unique_ptr<LoopDevice> loop;
        if (onLoopDevice) {
            // The same volume as the first partition of an MBR disk.
            const QString disk = m_work.filePath(QStringLiteral("disk.img"));
            QFile::remove(disk);
            QFile out(disk);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QVERIFY(out.resize(18LL << 20));
            QFile volume(m_image);
            QVERIFY(volume.open(QIODevice::ReadOnly));
            QVERIFY(out.seek(1LL << 20));
            QCOMPARE(out.write(volume.readAll()), 16LL << 20);
            out.close();
            if (LoopDevice::run(QStringLiteral("sfdisk"), {QStringLiteral("-q"), disk}, nullptr,
                                "label: dos\nstart=2048, size=32768, type=6\n")
                != 0)
                QSKIP("sfdisk is missing");
            loop = std::make_unique<LoopDevice>(disk);
            if (!loop->isAttached())
                QSKIP(qPrintable(loop->whyNot()));
            source = loop->partition(1);
            QVERIFY(!source.isEmpty());
        }
        const QString target = m_work.filePath(onLoopDevice ? QStringLiteral("restored-loop") : QStringLiteral("restored"));
        QDir().mkpath(target);
        MainWindow window(m_work.filePath(QStringLiteral("state")));
        window.show();
        clickTile(window, source);
        QPointer<ScanWindow> scan = window.currentScanWindow();
        QCOMPARE(scan->size(), QSize(1000, 700));
        QCOMPARE(scan->windowModality(), Qt::ApplicationModal);
        QCOMPARE(scan->windowTitle(), QStringLiteral("File Recovery Scanner - ") + source);
        QTRY_VERIFY_WITH_TIMEOUT(finished(scan), kHangGuardMs);

        // Type rows and counts are those of the database.
        FileExplorerWidget *browser = scan->getFileExplorerWidget();
        ScanResultsModel *model = browser->model();
        QTreeView *tree = browser->view();
        const QMap<QString, int> quick = databaseCounts(window.databasePath(), QStringLiteral("deleted_files"));
        const QMap<QString, int> deep = databaseCounts(window.databasePath(), QStringLiteral("scanned_files"));
        QCOMPARE(quick.value(QStringLiteral("txt")), 250);
        QCOMPARE(quick.value(QStringLiteral("png")), 1);
        QVERIFY(deep.value(QStringLiteral("png")) >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(model->typeCounts(false), quick, kHangGuardMs);
        QTRY_COMPARE_WITH_TIMEOUT(model->typeCounts(true), deep, kHangGuardMs);
        QCOMPARE(tree->model()->rowCount(), 2);
        int total = 0;
        for (int count : quick)
            total += count;
        for (int count : deep)
            total += count;
        const auto countShown = [&] {
            for (QLabel *label : scan->findChildren<QLabel *>()) {
                if (label->text() == QStringLiteral("Files found: %1").arg(total))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(countShown(), kHangGuardMs);

        // Pages of 100 as the user scrolls to the end of the type.
        const QModelIndex txt = shownType(browser, false, QStringLiteral("txt"));
        QVERIFY(txt.isValid());
        tree->expand(txt);
        for (int expected : {100, 200, 250}) {
            QTRY_COMPARE_WITH_TIMEOUT(tree->model()->rowCount(txt), expected, kHangGuardMs);
            tree->scrollTo(tree->model()->index(expected - 1, 0, txt), QAbstractItemView::PositionAtBottom);
        }

        // Three files by hand and the deep PNG type row.
        for (int i : {0, 17, 120})
            QVERIFY(tree->model()->setData(tree->model()->index(i, 0, txt), Qt::Checked, Qt::CheckStateRole));
        auto *selection = browser->findChild<QLabel *>(QStringLiteral("selectionLabel"));
        QCOMPARE(selection->text(), QStringLiteral("3 file(s) selected for recovery"));
        QVERIFY(tree->model()->setData(shownType(browser, true, QStringLiteral("png")), Qt::Checked, Qt::CheckStateRole));
        const int pngFiles = deep.value(QStringLiteral("png"));
        QCOMPARE(selection->text(), QStringLiteral("%1 file(s) selected for recovery").arg(3 + pngFiles));

        ModalAnswerer answerer(target);
        // A folder per type, which the counts below look into.
        auto *keepFolders = browser->findChild<QCheckBox *>(QStringLiteral("keepFoldersBox"));
        QVERIFY(keepFolders && keepFolders->isChecked());
        keepFolders->setChecked(false);
        auto *restore = browser->findChild<QPushButton *>(QStringLiteral("restoreButton"));
        QVERIFY(restore->isEnabled());
        QSignalSpy reports(browser, &FileExplorerWidget::restoreFinished);
        // A second restore asked for while this one runs is refused.
        connect(browser, &FileExplorerWidget::restoreStarted, browser,
                [browser] { QTimer::singleShot(0, browser, &FileExplorerWidget::onRestoreSelectedClicked); });
        restore->click();
        QTRY_COMPARE_WITH_TIMEOUT(reports.count(), 1, kHangGuardMs);
        QVERIFY2(answerer.titles.contains(QStringLiteral("Restore Running")), qPrintable(answerer.titles.join(QLatin1Char(','))));
        const auto report = reports.first().first().value<RestoreReport>();
        QCOMPARE(answerer.captions, QStringList{QStringLiteral("Choose Recovery Location for %1 files").arg(3 + pngFiles)});
        QCOMPARE(answerer.titles.first(), QStringLiteral("Confirm Recovery"));
        QVERIFY2(report.allRestored(), qPrintable(report.error));
        // After the restore nothing is selected, and the button says so.
        QCOMPARE(selection->text(), QStringLiteral("No files selected - Click file type folders to load files"));
        QVERIFY(!restore->isEnabled());

        // Every restored file is one of the deleted originals, byte for byte.
        const QStringList jobs = QDir(target).entryList({QStringLiteral("DataRecovery_*")}, QDir::Dirs);
        QCOMPARE(jobs.size(), 1);
        const QDir job(QDir(target).filePath(jobs.first()));
        QVERIFY(job.exists(QStringLiteral("README.txt")));
        QMap<QString, int> perFolder;
        QSet<QByteArray> seen;
        QDirIterator it(job.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName() == QLatin1String("README.txt") || it.fileName().startsWith(QLatin1String("report.")))
                continue;
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY2(m_originals.contains(sha(bytes)), qPrintable(path));
            ++perFolder[job.relativeFilePath(QFileInfo(path).path())];
            // Each checked text file comes out once.
            if (path.contains(QLatin1String("/TXT/")))
                QVERIFY2(!seen.contains(sha(bytes)), qPrintable(path));
            seen.insert(sha(bytes));
        }
        QCOMPARE(perFolder.value(QStringLiteral("Quick-Scan-Files/TXT")), 3);
        // The carved PNG is the deleted picture: restored once, under the
        // name the file system gave it, though only the carved type was checked.
        QCOMPARE(perFolder.value(QStringLiteral("Quick-Scan-Files/PNG")) + perFolder.value(QStringLiteral("Deep-Scan-Files/PNG")), pngFiles);
        QVERIFY(seen.contains(sha(m_png)));
        QCOMPARE(report.count(RestoreOutcome::Restored) + report.count(RestoreOutcome::Partial), 3 + pngFiles);

        scan->close();
        QTRY_VERIFY_WITH_TIMEOUT(scan.isNull(), kHangGuardMs);
    }

    // A stop while the quick scan runs ends the scan there: no deep scan.
    void stopDuringQuickScan()
    {
        MainWindow window(m_work.filePath(QStringLiteral("state")));
        window.show();
        g_deepScanLines.clear();
        clickTile(window, m_image);
        QPointer<ScanWindow> scan = window.currentScanWindow();
        // The quick scan's end reaches the window queued, so it is still
        // running as far as the window knows. The request goes out as the
        // window sends it after "Yes": the question's own event loop could
        // deliver the quick scan's end first.
        QVERIFY(scan->scanRunning);
        QVERIFY(!scan->deepScanActive);
        emit scan->scanStopRequested();
        QVERIFY(!scan->scanRunning);
        QTRY_VERIFY_WITH_TIMEOUT(finished(scan), kHangGuardMs);
        QTest::qWait(300); // the quick scan's end, had it been queued, is delivered now
        QVERIFY(g_deepScanLines.isEmpty());
        QVERIFY(finished(scan));
        QVERIFY(!scan->findChild<QPushButton *>(QStringLiteral("pauseResumeButton"))->isVisible());
    }

    // A stop in the deep scan stops the scanner and hides pause/resume.
    void stopDuringDeepScan()
    {
        MainWindow window(m_work.filePath(QStringLiteral("state")));
        window.show();
        ModalAnswerer answerer;
        clickTile(window, m_bigImage);
        QPointer<ScanWindow> scan = window.currentScanWindow();
        auto *pause = scan->findChild<QPushButton *>(QStringLiteral("pauseResumeButton"));
        QTRY_VERIFY_WITH_TIMEOUT(scan->deepScanActive, kHangGuardMs);
        QVERIFY(pause->isVisible());
        scan->findChild<QPushButton *>(QStringLiteral("stopScanButton"))->click();
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Stop Scan")});
        QTRY_VERIFY_WITH_TIMEOUT(finished(scan), kHangGuardMs);
        QVERIFY(!pause->isVisible());
        // A progress report still queued from the stopped scanner changes nothing.
        QTest::qWait(300);
        QVERIFY(finished(scan));
        QVERIFY(!scan->getFileExplorerWidget()->findChild<QProgressBar *>()->isVisible());
    }

    // Closing a running scan asks, shows the busy dialog and tears down.
    void closeRunningScan()
    {
        MainWindow window(m_work.filePath(QStringLiteral("state")));
        window.show();
        ModalAnswerer answerer;
        clickTile(window, m_bigImage);
        QPointer<ScanWindow> scan = window.currentScanWindow();
        QTRY_VERIFY_WITH_TIMEOUT(scan->deepScanActive, kHangGuardMs);
        QSignalSpy closed(scan.data(), &ScanWindow::windowClosed);
        scan->close();
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Close Window")});
        QVERIFY(scan);
        QVERIFY(scan->findChild<QDialog *>());
        QTRY_VERIFY_WITH_TIMEOUT(scan.isNull(), kHangGuardMs);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!window.currentScanWindow());
        for (QThread *thread : window.findChildren<QThread *>())
            QTRY_VERIFY_WITH_TIMEOUT(!thread->isRunning(), kHangGuardMs);
        for (DriveCardWidget *card : window.findChildren<DriveCardWidget *>())
            QVERIFY(!card->isSelected());

        // The same drive again right away: a scan of its own, with its files.
        clickTile(window, m_image);
        QPointer<ScanWindow> again = window.currentScanWindow();
        QTRY_VERIFY_WITH_TIMEOUT(finished(again), kHangGuardMs);
        QTRY_COMPARE_WITH_TIMEOUT(again->getFileExplorerWidget()->model()->typeCounts(false).value(QStringLiteral("txt")), 250,
                                  kHangGuardMs);
    }

    // What the restore's "Scan Running" question leads to is what the
    // session did: Yes pauses the deep scan, No stops it.
    void restoreDuringScan()
    {
        MainWindow window(m_work.filePath(QStringLiteral("state")));
        window.show();
        clickTile(window, m_bigImage);
        QPointer<ScanWindow> scan = window.currentScanWindow();
        QTRY_VERIFY_WITH_TIMEOUT(scan->deepScanActive, kHangGuardMs);
        FileExplorerWidget *browser = scan->getFileExplorerWidget();
        QTRY_VERIFY_WITH_TIMEOUT(browser->model()->typeIndex(false, QStringLiteral("txt")).isValid(), kHangGuardMs);
        browser->model()->setData(browser->model()->typeIndex(false, QStringLiteral("txt")), Qt::Checked, Qt::CheckStateRole);
        ScanSession *session = window.currentScanSession();
        {
            ModalAnswerer answerer;
            browser->onRestoreSelectedClicked();
            QCOMPARE(answerer.titles, (QStringList{QStringLiteral("Scan Running"), QStringLiteral("Scan Paused")}));
            QCOMPARE(session->state(), ScanSession::State::Paused);
            QCOMPARE(scan->findChild<QPushButton *>(QStringLiteral("pauseResumeButton"))->text(), QStringLiteral("Resume Scanning"));
        }
        QVERIFY(session->resume());
        {
            // No, then Yes to the scan window's own question.
            QStringList titles;
            QTimer answering;
            QPointer<QMessageBox> last;
            connect(&answering, &QTimer::timeout, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box || !box->isVisible() || box == last)
                    return;
                last = box;
                titles << box->windowTitle();
                const QMessageBox::StandardButton answer = box->windowTitle() == QLatin1String("Scan Running") ? QMessageBox::No
                                                           : box->windowTitle() == QLatin1String("Stop Scan")  ? QMessageBox::Yes
                                                                                                                : QMessageBox::Ok;
                box->button(answer)->click();
            });
            answering.start(20);
            browser->onRestoreSelectedClicked();
            QCOMPARE(titles, (QStringList{QStringLiteral("Scan Running"), QStringLiteral("Stop Scan"), QStringLiteral("Scan Stopped")}));
        }
        QTRY_VERIFY_WITH_TIMEOUT(finished(scan), kHangGuardMs);
        QVERIFY(session->wasStopped());
        scan->close();
        QTRY_VERIFY_WITH_TIMEOUT(scan.isNull(), kHangGuardMs);

        // A restore during a paused scan, and the scan stopped while the
        // restore runs: the restore goes on to its report.
        clickTile(window, m_bigImage);
        scan = window.currentScanWindow();
        QTRY_VERIFY_WITH_TIMEOUT(scan->deepScanActive, kHangGuardMs);
        browser = scan->getFileExplorerWidget();
        session = window.currentScanSession();
        QVERIFY(session->pause());
        QTRY_VERIFY_WITH_TIMEOUT(browser->model()->typeIndex(false, QStringLiteral("txt")).isValid(), kHangGuardMs);
        browser->model()->setData(browser->model()->typeIndex(false, QStringLiteral("txt")), Qt::Checked, Qt::CheckStateRole);
        const QString target = m_work.filePath(QStringLiteral("restored-during-scan"));
        QDir().mkpath(target);
        ModalAnswerer answerer(target);
        QSignalSpy reports(browser, &FileExplorerWidget::restoreFinished);
        connect(browser, &FileExplorerWidget::restoreStarted, scan,
                [scan] { QTimer::singleShot(0, scan, [scan] { emit scan->scanStopRequested(); }); });
        browser->onRestoreSelectedClicked();
        QTRY_COMPARE_WITH_TIMEOUT(reports.count(), 1, kHangGuardMs);
        const auto report = reports.first().first().value<RestoreReport>();
        QVERIFY(session->wasStopped());
        QVERIFY2(report.allRestored(), qPrintable(report.error));
        QCOMPARE(report.count(RestoreOutcome::Restored), 250);
        QDirIterator files(report.recoveryFolder, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        int written = 0;
        while (files.hasNext()) {
            QFile f(files.next());
            if (files.fileName() == QLatin1String("README.txt"))
                continue;
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(m_originals.contains(sha(f.readAll())));
            ++written;
        }
        QCOMPARE(written, 250);
        QTRY_VERIFY_WITH_TIMEOUT(finished(scan), kHangGuardMs);
    }

    // A drive name that resolves to no device: the error, and a window that
    // shows no scan.
    void unresolvableDrive()
    {
        MainWindow window(m_work.filePath(QStringLiteral("state")));
        window.show();
        ModalAnswerer answerer;
        window.onDriveSelected(QStringLiteral("E"));
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Error")});
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("Unable to resolve raw device path")});
        ScanWindow *scan = window.currentScanWindow();
        QVERIFY(scan);
        QVERIFY(!scan->scanRunning);
        QVERIFY(!scan->findChild<QPushButton *>(QStringLiteral("stopScanButton"))->isEnabled());
        QVERIFY(!scan->getFileExplorerWidget()->findChild<QProgressBar *>()->isVisible());
        QVERIFY(!window.currentScanSession());
        bool notStarted = false;
        for (QLabel *label : scan->findChildren<QLabel *>())
            notStarted |= label->text() == QLatin1String("Scan not started");
        QVERIFY(notStarted);
    }

    // Each quick scan hands over to exactly one deep scan.
    void threeScansInARow()
    {
        MainWindow window(m_work.filePath(QStringLiteral("state")));
        window.show();
        for (int round = 1; round <= 3; ++round) {
            g_deepScanLines.clear();
            clickTile(window, m_image);
            QPointer<ScanWindow> scan = window.currentScanWindow();
            QTRY_VERIFY_WITH_TIMEOUT(finished(scan), kHangGuardMs);
            QCOMPARE(g_deepScanLines.size(), 1);
            scan->close();
            QTRY_VERIFY_WITH_TIMEOUT(scan.isNull(), kHangGuardMs);
        }
    }
};

QTEST_MAIN(TestScanRoad)
#include "tst_scanroad.moc"
