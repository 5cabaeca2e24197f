// The filter bar as a user works it: each control, set the way a user sets
// it, announces the filter it stands for; the type menu offers the types the
// scan found (and keeps a type the filter hides), and the browser's lists
// follow what the bar announces.

#include "database/DatabaseManager.h"
#include "ui/FileExplorerWidget.h"
#include "ui/ResultsFilterBar.h"
#include "ui/ScanResultsModel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

constexpr int kHangGuardMs = 60000;

// Works the control named `control` as a user does: types `value` into a
// field, sets a spin box to it, clicks a check box, or picks the menu entry
// of a tool button whose text starts with it.
bool operate(ResultsFilterBar &bar, const QString &control, const QVariant &value)
{
    QWidget *widget = bar.findChild<QWidget *>(control);
    if (auto *field = qobject_cast<QLineEdit *>(widget)) {
        QTest::keyClicks(field, value.toString());
        return true;
    }
    if (auto *box = qobject_cast<QSpinBox *>(widget)) {
        box->setValue(value.toInt());
        return true;
    }
    if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        check->click();
        return true;
    }
    if (auto *button = qobject_cast<QToolButton *>(widget)) {
        for (QAction *action : button->menu()->actions()) {
            if (action->text().startsWith(value.toString())) {
                action->trigger();
                return true;
            }
        }
    }
    return false;
}

} // namespace

class TestResultsFilterBar : public QObject {
    Q_OBJECT
private slots:
    void controlsAnnounceTheirFilter_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<ResultsFilter>("expected");
        ResultsFilter f;
        f.name = QStringLiteral("*report?");
        QTest::newRow("name") << QStringLiteral("searchField") << QVariant(f.name) << f;
        f = {};
        f.minSize = 4 * 1024;
        QTest::newRow("size from") << QStringLiteral("minSize") << QVariant(4) << f;
        f = {};
        f.maxSize = 2048 * 1024;
        QTest::newRow("size to") << QStringLiteral("maxSize") << QVariant(2048) << f;
        f = {};
        f.conditions = ResultsFilter::Damaged;
        QTest::newRow("condition") << QStringLiteral("conditionsButton") << QVariant(QStringLiteral("Damaged")) << f;
        f = {};
        f.types = {QStringLiteral("png")};
        QTest::newRow("type") << QStringLiteral("typesButton") << QVariant(QStringLiteral("PNG Images")) << f;
        f = {};
        f.hideUnderKiB = 16;
        QTest::newRow("hide small files") << QStringLiteral("hideSmall") << QVariant() << f;
        f = {};
        f.hideLinkedCopies = true;
        QTest::newRow("hide carved copies") << QStringLiteral("hideLinked") << QVariant() << f;
        f = {};
        f.hideDuplicates = true;
        QTest::newRow("hide duplicates") << QStringLiteral("hideDuplicates") << QVariant() << f;
    }

    void controlsAnnounceTheirFilter()
    {
        QFETCH(QString, control);
        QFETCH(QVariant, value);
        QFETCH(ResultsFilter, expected);
        ResultsFilterBar bar;
        bar.addTypes({{QStringLiteral("jpg"), QStringLiteral("JPEG Images")}, {QStringLiteral("png"), QStringLiteral("PNG Images")}});
        bar.show();
        QSignalSpy announced(&bar, &ResultsFilterBar::filterChanged);
        QVERIFY(operate(bar, control, value));
        // Typing is announced once it rests, the rest at once.
        QTRY_VERIFY_WITH_TIMEOUT(!announced.isEmpty(), kHangGuardMs);
        QCOMPARE(announced.last().first().value<ResultsFilter>(), expected);
        QCOMPARE(bar.filter(), expected);

        // "Clear Filter" brings back the empty filter.
        bar.findChild<QPushButton *>(QStringLiteral("clearFilter"))->click();
        QCOMPARE(announced.last().first().value<ResultsFilter>(), ResultsFilter());
        QCOMPARE(bar.findChild<QToolButton *>(QStringLiteral("typesButton"))->text(), QStringLiteral("Type"));
    }

    // The type menu offers the types of the scan; a chosen type narrows the
    // type rows to it, and the menu still offers the types it hides.
    void typeMenuFollowsTheScan()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        DatabaseManager db;
        QVERIFY(db.openDatabase(dir.path()));
        QList<DeletedFileMetadata> records;
        for (const char *name : {"a.jpg", "b.jpg", "c.png", "d.pdf"}) {
            DeletedFileMetadata file;
            file.fileName = QLatin1String(name);
            file.extension = file.fileName.section(QLatin1Char('.'), -1);
            file.fullPath = QLatin1Char('/') + file.fileName;
            file.fileSize = 100;
            records << file;
        }
        QCOMPARE(db.insertDeletedFiles(records), int(records.size()));

        FileExplorerWidget browser;
        browser.setDatabaseManager(&db);
        browser.show();
        browser.finishScanDisplay();
        ResultsFilterBar *bar = browser.filterBar();
        auto *types = bar->findChild<QToolButton *>(QStringLiteral("typesButton"));
        QTRY_COMPARE_WITH_TIMEOUT(types->menu()->actions().size(), 3, kHangGuardMs);
        QStringList offered;
        for (const QAction *action : types->menu()->actions())
            offered << action->text();
        QCOMPARE(offered, (QStringList{QStringLiteral("JPEG Images (.jpg)"), QStringLiteral("PDF Documents (.pdf)"),
                                       QStringLiteral("PNG Images (.png)")}));

        QVERIFY(operate(*bar, QStringLiteral("typesButton"), QStringLiteral("PDF")));
        QCOMPARE(types->text(), QStringLiteral("Type (1)"));
        ScanResultsModel *model = browser.model();
        QTRY_COMPARE_WITH_TIMEOUT(model->typeCounts(false), (QMap<QString, int>{{QStringLiteral("pdf"), 1}}), kHangGuardMs);
        QCOMPARE(types->menu()->actions().size(), 3);
    }
};

QTEST_MAIN(TestResultsFilterBar)
#include "tst_resultsfilterbar.moc"
