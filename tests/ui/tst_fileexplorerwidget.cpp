// The results browser driven as a user drives it, on a real scan database:
// a type opens with a click on its arrow and stays open, scrolling to the end
// of a type brings its next page, a single click opens no preview while a
// double-click or Enter does, check boxes and Select All as they look, the
// selection line, and the restore's refusals; its size texts and tooltips.

#include "UiTestHelpers.h"
#include "database/DatabaseManager.h"
#include "ui/FileExplorerWidget.h"
#include "ui/ScanResultsModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

constexpr int kHangGuardMs = 60000;

QModelIndex shownType(FileExplorerWidget &browser, bool deep, const QString &extension)
{
    auto *proxy = static_cast<QSortFilterProxyModel *>(browser.view()->model());
    return proxy->mapFromSource(browser.model()->typeIndex(deep, extension));
}

// Clicks where a user clicks: the middle of a row's cell, or its arrow.
void clickCell(QTreeView *view, const QModelIndex &index, Qt::MouseButton button = Qt::LeftButton, bool twice = false)
{
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    if (twice)
        QTest::mouseDClick(view->viewport(), button, {}, at);
    else
        QTest::mouseClick(view->viewport(), button, {}, at);
}

void clickArrow(QTreeView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    const QRect rect = view->visualRect(index.siblingAtColumn(0));
    // The arrow sits in the indentation just left of the row's own cell.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() - view->indentation() / 2, rect.center().y()));
}

} // namespace

class TestFileExplorerWidget : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    DatabaseManager m_db;

private slots:
    void initTestCase()
    {
        QVERIFY(m_db.openDatabase(m_dir.path()));
        QList<DeletedFileMetadata> quick;
        for (int i = 0; i < 10; ++i) {
            DeletedFileMetadata f;
            f.fileName = QStringLiteral("photo%1.jpg").arg(i);
            f.extension = QStringLiteral("jpg");
            f.fileSize = 1000 + i;
            f.isValid = true;
            quick << f;
        }
        for (int i = 0; i < 250; ++i) {
            DeletedFileMetadata f;
            f.fileName = QStringLiteral("note%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            f.extension = QStringLiteral("txt");
            f.fileSize = 200;
            f.isValid = true;
            quick << f;
        }
        QCOMPARE(m_db.insertDeletedFiles(quick), 260);
        for (int i = 0; i < 4; ++i) {
            ScannedFile s;
            s.description = QStringLiteral("JPG_%1").arg(i);
            s.extension = QStringLiteral("jpg");
            s.sectorNumber = 100 + i;
            s.size = 4096;
            QVERIFY(m_db.insertScannedFile(s));
        }
    }

    void formatFileSize_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << quint64(0) << QStringLiteral("0 B");
        QTest::newRow("1023") << quint64(1023) << QStringLiteral("1023 B");
        QTest::newRow("1024") << quint64(1024) << QStringLiteral("1.0 KB");
        QTest::newRow("1536") << quint64(1536) << QStringLiteral("1.5 KB");
        QTest::newRow("1 MiB") << quint64(1048576) << QStringLiteral("1.0 MB");
        QTest::newRow("2^50") << (quint64(1) << 50) << QStringLiteral("1024.0 TB");
    }
    void formatFileSize()
    {
        QFETCH(quint64, size);
        QFETCH(QString, text);
        QCOMPARE(FileExplorerWidget::formatFileSize(size), text);
    }

    void toolTips()
    {
        DeletedFileMetadata orphan;
        orphan.fileName = QStringLiteral("lost.jpg");
        orphan.foundBy = DeletedFileMetadata::FoundBy::Orphan;
        orphan.blockSize = 4096;
        const QString quickTip = FileExplorerWidget::quickFileToolTip(orphan);
        QVERIFY(quickTip.contains(QStringLiteral("Orphan")));
        QVERIFY(quickTip.contains(QStringLiteral("4096")));
        ScannedFile carved;
        carved.sectorNumber = 77;
        QVERIFY(!FileExplorerWidget::deepFileToolTip(carved).contains(QStringLiteral("Partial")));
        carved.endFound = false;
        carved.linkedQuickId = 12;
        const QString tip = FileExplorerWidget::deepFileToolTip(carved);
        QVERIFY(tip.contains(QStringLiteral("Partial")));
        QVERIFY(tip.contains(QStringLiteral("record 12")));
    }

    // Opening types with the mouse: each stays open with its arrow while the
    // next is opened, and scrolling to the end of one loads its next page.
    void typesOpenAndPageOnScroll()
    {
        FileExplorerWidget browser;
        browser.resize(900, 500);
        browser.setDatabaseManager(&m_db);
        browser.startScanDisplay();
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        QTreeView *view = browser.view();
        QTRY_VERIFY_WITH_TIMEOUT(shownType(browser, false, QStringLiteral("txt")).isValid(), kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(shownType(browser, true, QStringLiteral("jpg")).isValid(), kHangGuardMs);
        const QModelIndex txt = shownType(browser, false, QStringLiteral("txt"));
        const QModelIndex deepJpg = shownType(browser, true, QStringLiteral("jpg"));
        QCOMPARE(txt.siblingAtColumn(ScanResultsModel::NameColumn).data().toString(), QStringLiteral("Text Files (250)"));

        clickArrow(view, deepJpg);
        QVERIFY(view->isExpanded(deepJpg));
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(deepJpg), 4, kHangGuardMs);
        clickArrow(view, txt);
        QVERIFY(view->isExpanded(txt));
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(txt), 100, kHangGuardMs);
        QVERIFY(view->isExpanded(deepJpg));
        QCOMPARE(view->model()->rowCount(deepJpg), 4);
        QTest::qWait(300);
        QCOMPARE(view->model()->rowCount(txt), 100); // its end is out of sight

        // The end of the text files in sight: the next page comes, and then
        // the last; no button to look for.
        for (int expected : {200, 250}) {
            view->scrollTo(view->model()->index(view->model()->rowCount(txt) - 1, 0, txt), QAbstractItemView::PositionAtBottom);
            QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(txt), expected, kHangGuardMs);
        }
        QVERIFY(!browser.model()->fetchNextPage(browser.model()->typeIndex(false, QStringLiteral("txt"))));

        // Closed and opened again: the loaded rows are still there.
        clickArrow(view, txt);
        QVERIFY(!view->isExpanded(txt));
        clickArrow(view, txt);
        QVERIFY(view->isExpanded(txt));
        QCOMPARE(view->model()->rowCount(txt), 250);
    }

    // Check boxes by mouse, what the line says, Select All as it looks, and
    // the restore button after Deselect All.
    void checkBoxesAndSelectionLine()
    {
        FileExplorerWidget browser;
        browser.resize(900, 500);
        browser.setDatabaseManager(&m_db);
        browser.startScanDisplay();
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        QTreeView *view = browser.view();
        auto *selection = browser.findChild<QLabel *>(QStringLiteral("selectionLabel"));
        auto *restore = browser.findChild<QPushButton *>(QStringLiteral("restoreButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shownType(browser, true, QStringLiteral("jpg")).isValid(), kHangGuardMs);
        const QModelIndex quickJpg = shownType(browser, false, QStringLiteral("jpg"));
        const QModelIndex deepJpg = shownType(browser, true, QStringLiteral("jpg"));

        // The quick JPEG row's box: its 10 files, not the 4 carved ones.
        const auto toggle = [&](const QModelIndex &index) {
            const QModelIndex box = index.siblingAtColumn(0);
            view->scrollTo(box);
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.rect = view->visualRect(box);
            option.features |= QStyleOptionViewItem::HasCheckIndicator;
            const QRect check = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, check.isValid() ? check.center() : option.rect.center());
        };
        toggle(quickJpg);
        QCOMPARE(quickJpg.siblingAtColumn(0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(deepJpg.siblingAtColumn(0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(selection->text(), QStringLiteral("10 file(s) selected for recovery"));
        QVERIFY(restore->isEnabled());

        // Two carved files by hand.
        clickArrow(view, deepJpg);
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(deepJpg), 4, kHangGuardMs);
        toggle(view->model()->index(0, 0, deepJpg));
        toggle(view->model()->index(2, 0, deepJpg));
        QCOMPARE(selection->text(), QStringLiteral("12 file(s) selected for recovery"));

        browser.onSelectAllClicked();
        QCOMPARE(selection->text(), QStringLiteral("264 file(s) selected for recovery"));
        QCOMPARE(view->model()->index(1, 0, deepJpg).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        browser.findChild<QPushButton *>(QStringLiteral("deselectAllButton"))->click();
        QCOMPARE(selection->text(), QStringLiteral("No files selected - Click file type folders to load files"));
        QVERIFY(!restore->isEnabled());
        QCOMPARE(view->model()->index(0, 0, deepJpg).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    // A single click on a file opens nothing; a double-click or Enter asks
    // for its preview. The preview of a record without data says so.
    void previewOnDoubleClickOrEnter()
    {
        FileExplorerWidget browser;
        browser.resize(900, 500);
        browser.setDatabaseManager(&m_db);
        browser.startScanDisplay();
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        QTreeView *view = browser.view();
        QTRY_VERIFY_WITH_TIMEOUT(shownType(browser, false, QStringLiteral("jpg")).isValid(), kHangGuardMs);
        const QModelIndex jpg = shownType(browser, false, QStringLiteral("jpg"));
        view->expand(jpg);
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(jpg), 10, kHangGuardMs);
        const QModelIndex file = view->model()->index(0, ScanResultsModel::NameColumn, jpg);

        // The records name no drive that can be read: each preview ends in
        // its dialog without data, which the answerer closes.
        BoxAnswerer answerer(QMessageBox::Ok);
        clickCell(view, file);
        QTest::qWait(300);
        QVERIFY(!browser.findChild<QDialog *>());

        int dialogs = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QDialog *dialog : browser.findChildren<QDialog *>()) {
                if (dialog->isVisible() && dialog->inherits("FilePreviewDialog")) {
                    ++dialogs;
                    dialog->reject();
                }
            }
        });
        closer.start(20);
        clickCell(view, file, Qt::LeftButton, true);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs, 1, kHangGuardMs);
        view->setCurrentIndex(file);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs, 2, kHangGuardMs);
    }

    void restoreRefusals()
    {
        // Nothing checked: a warning and no folder dialog.
        {
            FileExplorerWidget browser;
            browser.setDatabaseManager(&m_db);
            BoxAnswerer answerer(QMessageBox::Ok);
            browser.onRestoreSelectedClicked();
            QCOMPARE(answerer.seen.size(), 1);
            QCOMPARE(answerer.seen.first().title, QStringLiteral("No Selection"));
        }
    }
};

QTEST_MAIN(TestFileExplorerWidget)
#include "tst_fileexplorerwidget.moc"
