// The results browser against a real scan database: type rows and counts,
// pages, one loaded type at a time, the selection label, the restore job's
// refusals; and its size texts and tooltips.

#include "UiTestHelpers.h"
#include "database/DatabaseManager.h"
#include "ui/FileExplorerWidget.h"
#include "ui/ScanWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

class TestFileExplorerWidget : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    DatabaseManager m_db;

    static QTreeWidgetItem *typeRow(QTreeWidget *tree, const QString &key)
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole + 3).toString() == key)
                return *it;
        }
        return nullptr;
    }
    static int loadedFileRows(QTreeWidget *tree)
    {
        int rows = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            rows += (*it)->data(0, Qt::UserRole).isValid() || (*it)->data(0, Qt::UserRole + 1).isValid();
        return rows;
    }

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
            quick << f;
        }
        for (int i = 0; i < 100; ++i) {
            DeletedFileMetadata f;
            f.fileName = QStringLiteral("icon%1.png").arg(i);
            f.extension = QStringLiteral("png");
            f.fileSize = 200;
            quick << f;
        }
        QCOMPARE(m_db.insertDeletedFiles(quick), 110);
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
        QTest::newRow("below a KB") << quint64(1023) << QStringLiteral("1023 B");
        QTest::newRow("one KB") << quint64(1024) << QStringLiteral("1.0 KB");
        QTest::newRow("one and a half KB") << quint64(1536) << QStringLiteral("1.5 KB");
        QTest::newRow("one MB") << quint64(1048576) << QStringLiteral("1.0 MB");
        QTest::newRow("beyond TB stays TB") << (quint64(1) << 50) << QStringLiteral("1024.0 TB");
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
        orphan.fileName = QStringLiteral("a.jpg");
        orphan.foundBy = DeletedFileMetadata::FoundBy::Orphan;
        orphan.blockSize = 4096;
        QVERIFY(FileExplorerWidget::quickFileToolTip(orphan).contains(QStringLiteral("Orphan")));
        QVERIFY(FileExplorerWidget::quickFileToolTip(orphan).contains(QStringLiteral("4096")));
        orphan.foundBy = DeletedFileMetadata::FoundBy::FreedIndexSlot;
        QVERIFY(FileExplorerWidget::quickFileToolTip(orphan).contains(QStringLiteral("freed slot")));

        ScannedFile carved;
        carved.sectorNumber = 77;
        QVERIFY(!FileExplorerWidget::deepFileToolTip(carved).contains(QStringLiteral("Partial")));
        carved.endFound = false;
        carved.linkedQuickId = 12;
        const QString tip = FileExplorerWidget::deepFileToolTip(carved);
        QVERIFY(tip.contains(QStringLiteral("Partial")));
        QVERIFY(tip.contains(QStringLiteral("record 12")));
    }

    void typeRowsPagesAndSelection()
    {
        FileExplorerWidget browser;
        browser.setDatabaseManager(&m_db);
        browser.startScanDisplay();
        browser.finishScanDisplay();
        auto *tree = browser.findChild<QTreeWidget *>(QStringLiteral("fileTree"));
        auto *selection = browser.findChild<QLabel *>(QStringLiteral("selectionLabel"));
        QCOMPARE(typeRow(tree, QStringLiteral("quick_jpg"))->text(1), QStringLiteral("JPEG Images (10)"));
        QCOMPARE(typeRow(tree, QStringLiteral("deep_jpg"))->text(1), QStringLiteral("JPEG Images (4)"));

        // Exactly one page: no Load More row.
        QTreeWidgetItem *png = typeRow(tree, QStringLiteral("quick_png"));
        tree->expandItem(png);
        QCOMPARE(png->childCount(), 100);

        // Another type replaces the loaded rows; expanding it again loads nothing new.
        tree->expandItem(typeRow(tree, QStringLiteral("deep_jpg")));
        QCOMPARE(loadedFileRows(tree), 4);
        tree->collapseItem(typeRow(tree, QStringLiteral("deep_jpg")));
        tree->expandItem(typeRow(tree, QStringLiteral("deep_jpg")));
        QCOMPARE(loadedFileRows(tree), 4);

        // A checked type row stands for its extension in both scans.
        typeRow(tree, QStringLiteral("quick_jpg"))->setCheckState(0, Qt::Checked);
        QCOMPARE(selection->text(), QStringLiteral("14 file(s) selected for recovery"));
        QVERIFY(browser.findChild<QPushButton *>(QStringLiteral("restoreButton"))->isEnabled());
        browser.onDeselectAllClicked();
        QVERIFY(!browser.findChild<QPushButton *>(QStringLiteral("restoreButton"))->isEnabled());
    }

    // A carved file that starts at a quick record's first cluster and has its
    // size names that record's path; one elsewhere, one of another size at the
    // same place and one whose end was not found name nothing. The quick
    // records arrive off the GUI thread, so the first page is linked when they
    // do and a page shown later is linked as it loads.
    void deepFindingNamesItsQuickFile()
    {
        QTemporaryDir dir;
        DatabaseManager db;
        QVERIFY(db.openDatabase(dir.path()));
        const auto record = [](const QString &path, quint64 firstCluster) {
            DeletedFileMetadata f;
            f.fullPath = path;
            f.fileName = path.section(QLatin1Char('/'), -1);
            f.extension = QStringLiteral("pdf");
            f.fileSize = 3000;
            f.blockSize = 4096;
            f.partitionOffset = 1048576;
            f.runlist = {FileRun{firstCluster, 1}};
            return f;
        };
        // First bytes 1048576 + 10 * 4096 (sector 2128) and + 20 * 4096 (sector 2208).
        QCOMPARE(db.insertDeletedFiles({record(QStringLiteral("/docs/holiday.pdf"), 10),
                                        record(QStringLiteral("/docs/other.pdf"), 20)}),
                 2);
        const auto finding = [](const QString &name, quint64 sector, quint64 size, bool endFound) {
            ScannedFile s;
            s.description = name;
            s.extension = QStringLiteral("pdf");
            s.sectorNumber = sector;
            s.sectorSize = 512;
            s.size = size;
            s.endFound = endFound;
            return s;
        };
        QCOMPARE(db.insertScannedFiles({finding(QStringLiteral("same"), 2128, 3000, true),
                                        finding(QStringLiteral("elsewhere"), 5000, 3000, true),
                                        finding(QStringLiteral("other size"), 2208, 2999, true),
                                        finding(QStringLiteral("partial"), 2208, 3000, false)}),
                 4);

        FileExplorerWidget browser;
        browser.setDatabaseManager(&db);
        browser.startScanDisplay();
        browser.finishScanDisplay();
        auto *tree = browser.findChild<QTreeWidget *>(QStringLiteral("fileTree"));
        const auto rowTips = [&] {
            QMap<QString, QString> tips;
            QTreeWidgetItem *type = typeRow(tree, QStringLiteral("deep_pdf"));
            for (int i = 0; i < type->childCount(); ++i)
                tips.insert(type->child(i)->text(1), type->child(i)->toolTip(1));
            return tips;
        };
        const QString linked = QStringLiteral("Same file as /docs/holiday.pdf (quick scan)");

        tree->expandItem(typeRow(tree, QStringLiteral("deep_pdf")));
        QTRY_VERIFY_WITH_TIMEOUT(rowTips().value(QStringLiteral("same")).contains(linked), 60000);
        for (const QString &name : {QStringLiteral("elsewhere"), QStringLiteral("other size"), QStringLiteral("partial")})
            QVERIFY2(!rowTips().value(name).contains(QStringLiteral("Same file")), qPrintable(name));

        tree->expandItem(typeRow(tree, QStringLiteral("quick_pdf")));
        tree->collapseItem(typeRow(tree, QStringLiteral("deep_pdf")));
        tree->expandItem(typeRow(tree, QStringLiteral("deep_pdf")));
        const QMap<QString, QString> again = rowTips();
        QCOMPARE(again.size(), 4);
        QVERIFY(again.value(QStringLiteral("same")).contains(linked));
        QVERIFY(!again.value(QStringLiteral("partial")).contains(QStringLiteral("Same file")));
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
        // A running scan: the question, then the pause request and its box.
        {
            ScanWindow window;
            window.scanRunning = true;
            FileExplorerWidget *browser = window.getFileExplorerWidget();
            browser->setDatabaseManager(&m_db);
            browser->startScanDisplay();
            browser->onSelectAllClicked();
            QSignalSpy pauses(browser, &FileExplorerWidget::pauseScanRequested);
            QSignalSpy restores(browser, &FileExplorerWidget::filesSelectedForRecovery);
            BoxAnswerer answerer(QMessageBox::Yes);
            browser->onRestoreSelectedClicked();
            QCOMPARE(pauses.count(), 1);
            QCOMPARE(restores.count(), 0);
            QCOMPARE(answerer.seen.size(), 2);
            QCOMPARE(answerer.seen.at(0).title, QStringLiteral("Scan Running"));
            QCOMPARE(answerer.seen.at(1).title, QStringLiteral("Scan Paused"));
        }
    }
};

QTEST_MAIN(TestFileExplorerWidget)
#include "tst_fileexplorerwidget.moc"
