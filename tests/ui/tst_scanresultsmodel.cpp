// The results model against a real scan database: type rows whose counts
// follow the database while it grows, pages of 100 read on the reader's
// thread, what a check box stands for, the order of the sorting proxy, and
// carved files linked to the quick records they are.

#include "database/DatabaseManager.h"
#include "ui/ScanResultsModel.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

constexpr int kHangGuardMs = 60000;

DeletedFileMetadata quickRecord(const QString &name, const QString &extension, quint64 size)
{
    DeletedFileMetadata f;
    f.fileName = name;
    f.extension = extension;
    f.fileSize = size;
    f.isValid = true;
    return f;
}

ScannedFile carvedRecord(const QString &name, const QString &extension, quint64 sector, quint64 size)
{
    ScannedFile s;
    s.description = name;
    s.extension = extension;
    s.sectorNumber = sector;
    s.sectorSize = 512;
    s.size = size;
    return s;
}

// Loads pages of a type until `rows` are in (or nothing more comes).
bool loadRows(ScanResultsModel &model, const QModelIndex &type, int rows)
{
    while (model.rowCount(type) < rows) {
        QSignalSpy page(&model, &ScanResultsModel::pageLoaded);
        if (!model.fetchNextPage(type) || !page.wait(kHangGuardMs))
            return false;
    }
    return model.rowCount(type) >= rows;
}

bool pollCounts(ScanResultsModel &model)
{
    QSignalSpy counts(&model, &ScanResultsModel::countsUpdated);
    model.pollNow();
    return counts.wait(kHangGuardMs);
}

} // namespace

class TestScanResultsModel : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    DatabaseManager m_db;

private slots:
    void initTestCase()
    {
        QVERIFY(m_db.openDatabase(m_dir.path()));
        QList<DeletedFileMetadata> quick;
        for (int i = 0; i < 250; ++i)
            quick << quickRecord(QStringLiteral("note%1.txt").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("txt"), 100 + i);
        for (int i = 0; i < 100; ++i)
            quick << quickRecord(QStringLiteral("icon%1.png").arg(i), QStringLiteral("png"), 200);
        // Sizes whose texts sort the other way round: 197.7 KB, 3.3 MB, 300.8 KB.
        quick << quickRecord(QStringLiteral("a.jpg"), QStringLiteral("jpg"), 202445)
              << quickRecord(QStringLiteral("b.jpg"), QStringLiteral("jpg"), 3460300)
              << quickRecord(QStringLiteral("c.jpg"), QStringLiteral("jpg"), 308019);
        QCOMPARE(m_db.insertDeletedFiles(quick), int(quick.size()));
        QList<ScannedFile> deep;
        for (int i = 0; i < 4; ++i)
            deep << carvedRecord(QStringLiteral("JPG_%1").arg(i + 1, 3, 10, QLatin1Char('0')), QStringLiteral("jpg"), 1000 + i, 4096);
        QCOMPARE(m_db.insertScannedFiles(deep), 4);
    }

    // Type rows with counts, pages of 100 up to the count, and no more.
    void typeRowsAndPages_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("250 files: three pages") << QStringLiteral("txt") << QList<int>{100, 200, 250};
        QTest::newRow("exactly one page") << QStringLiteral("png") << QList<int>{100};
        QTest::newRow("fewer than a page") << QStringLiteral("jpg") << QList<int>{3};
    }
    void typeRowsAndPages()
    {
        QFETCH(QString, extension);
        QFETCH(QList<int>, pages);
        ScanResultsModel model;
        model.setDatabase(&m_db);
        QVERIFY(pollCounts(model));
        QCOMPARE(model.typeCounts(false).value(extension), pages.last());
        QCOMPARE(model.typeCounts(true), (QMap<QString, int>{{QStringLiteral("jpg"), 4}}));

        const QModelIndex type = model.typeIndex(false, extension);
        QVERIFY(type.isValid());
        // The arrow is there before anything is loaded.
        QVERIFY(model.hasChildren(type));
        QCOMPARE(model.rowCount(type), 0);
        // The first page is there for the asking; each further one only
        // when asked for, however often a view asks whether there is more.
        QVERIFY(model.canFetchMore(type));
        for (int expected : pages) {
            QSignalSpy page(&model, &ScanResultsModel::pageLoaded);
            QVERIFY(model.fetchNextPage(type));
            QVERIFY(model.isFetching(type));
            QVERIFY(!model.fetchNextPage(type)); // one request at a time
            QVERIFY(page.wait(kHangGuardMs));
            QCOMPARE(model.rowCount(type), expected);
            QVERIFY(!model.canFetchMore(type));
        }
        QVERIFY(!model.fetchNextPage(type));
        QCOMPARE(model.index(0, ScanResultsModel::NameColumn, type).data(ScanResultsModel::KindRole).toInt(),
                 int(ScanResultsModel::FileKind));
    }

    // The counts follow the database while the scan adds to it; loaded rows
    // stay and the next page continues where they end, though the new names
    // sort among the loaded ones: no record twice, none missed.
    void countsFollowTheScan()
    {
        QTemporaryDir dir;
        DatabaseManager db;
        QVERIFY(db.openDatabase(dir.path()));
        QList<DeletedFileMetadata> first;
        for (int i = 0; i < 120; ++i)
            first << quickRecord(QStringLiteral("m%1.pdf").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("pdf"), 10);
        QCOMPARE(db.insertDeletedFiles(first), 120);
        ScanResultsModel model;
        model.setDatabase(&db);
        QVERIFY(pollCounts(model));
        const QModelIndex pdf = model.typeIndex(false, QStringLiteral("pdf"));
        QVERIFY(loadRows(model, pdf, 100));

        // Names before and after the loaded ones arrive while a page is out.
        QList<DeletedFileMetadata> more;
        for (int i = 0; i < 30; ++i)
            more << quickRecord(QStringLiteral("%1%2.pdf").arg(i % 2 ? QStringLiteral("a") : QStringLiteral("z")).arg(i), QStringLiteral("pdf"), 10);
        more << quickRecord(QStringLiteral("new.doc"), QStringLiteral("doc"), 10);
        QCOMPARE(db.insertDeletedFiles(more), 31);
        QVERIFY(pollCounts(model));
        QCOMPARE(model.typeIndex(false, QStringLiteral("pdf")), pdf);
        QCOMPARE(pdf.siblingAtColumn(ScanResultsModel::NameColumn).data().toString(), QStringLiteral("PDF Documents (150)"));
        QVERIFY(model.typeIndex(false, QStringLiteral("doc")).isValid());
        QCOMPARE(model.rowCount(pdf), 100);
        QVERIFY(loadRows(model, pdf, 150));
        QVERIFY(!model.fetchNextPage(pdf));
        QSet<QString> names;
        for (int row = 0; row < model.rowCount(pdf); ++row)
            names.insert(model.index(row, ScanResultsModel::NameColumn, pdf).data().toString());
        QCOMPARE(names.size(), 150);
        QVERIFY(names.contains(QStringLiteral("a1.pdf")));
        QVERIFY(names.contains(QStringLiteral("m119.pdf")));
        QCOMPARE(model.totalFileCount(), 151);
    }

    // A type row checks its own files only; single files are kept by id and
    // stay checked whatever else is loaded; the files of a checked type show
    // checked; counts add up without counting a file twice.
    void checks()
    {
        ScanResultsModel model;
        model.setDatabase(&m_db);
        QVERIFY(pollCounts(model));
        const QModelIndex quickJpg = model.typeIndex(false, QStringLiteral("jpg"));
        const QModelIndex deepJpg = model.typeIndex(true, QStringLiteral("jpg"));
        const QModelIndex txt = model.typeIndex(false, QStringLiteral("txt"));
        QVERIFY(loadRows(model, quickJpg, 3));
        QVERIFY(loadRows(model, deepJpg, 4));
        const auto check = [&](const QModelIndex &index, bool on) {
            return model.setData(index.siblingAtColumn(ScanResultsModel::CheckColumn), on ? Qt::Checked : Qt::Unchecked,
                                 Qt::CheckStateRole);
        };
        const auto state = [](const QModelIndex &index) {
            return Qt::CheckState(index.siblingAtColumn(ScanResultsModel::CheckColumn).data(Qt::CheckStateRole).toInt());
        };

        QVERIFY(check(quickJpg, true));
        QCOMPARE(model.selectedFileCount(), 3);
        QCOMPARE(state(deepJpg), Qt::Unchecked);
        QCOMPARE(state(model.index(0, 0, deepJpg)), Qt::Unchecked);
        QCOMPARE(state(model.index(2, 0, quickJpg)), Qt::Checked);
        // A file of a checked type cannot be unchecked on its own.
        QVERIFY(!(model.flags(model.index(2, 0, quickJpg)) & Qt::ItemIsUserCheckable));
        QVERIFY(!check(model.index(2, 0, quickJpg), false));

        // Two carved files by hand; loading another type keeps them.
        QVERIFY(check(model.index(1, 0, deepJpg), true));
        QVERIFY(check(model.index(3, 0, deepJpg), true));
        QVERIFY(loadRows(model, txt, 200));
        QCOMPARE(state(model.index(1, 0, deepJpg)), Qt::Checked);
        QCOMPARE(model.selectedFileCount(), 5);
        const qint64 id = model.index(1, 0, deepJpg).data(ScanResultsModel::RecordIdRole).toLongLong();
        QVERIFY(model.selection().deepIds.contains(id));
        QCOMPARE(model.selection().quickTypes, QSet<QString>{QStringLiteral("jpg")});
        QVERIFY(model.selection().deepTypes.isEmpty());

        // A single file inside a type checked later counts once.
        QVERIFY(check(model.index(7, 0, txt), true));
        QCOMPARE(model.selectedFileCount(), 6);
        QVERIFY(check(txt, true));
        QCOMPARE(model.selectedFileCount(), 3 + 2 + 250);

        // Select All: every type, and the loaded rows show it.
        model.checkAllTypes();
        QCOMPARE(state(model.index(0, 0, deepJpg)), Qt::Checked);
        QCOMPARE(state(model.index(150, 0, txt)), Qt::Checked);
        QCOMPARE(model.selectedFileCount(), model.totalFileCount());
        model.clearSelection();
        QVERIFY(model.selection().isEmpty());
        QCOMPARE(state(model.index(1, 0, deepJpg)), Qt::Unchecked);
        QCOMPARE(model.selectedFileCount(), 0);
    }

    // Sizes and dates sort as numbers; the quick root stays first in both
    // orders.
    void sorting_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("ascending") << int(Qt::AscendingOrder) << QStringList{QStringLiteral("a.jpg"), QStringLiteral("c.jpg"), QStringLiteral("b.jpg")};
        QTest::newRow("descending") << int(Qt::DescendingOrder) << QStringList{QStringLiteral("b.jpg"), QStringLiteral("c.jpg"), QStringLiteral("a.jpg")};
    }
    void sorting()
    {
        QFETCH(int, order);
        QFETCH(QStringList, names);
        ScanResultsModel model;
        model.setDatabase(&m_db);
        QVERIFY(pollCounts(model));
        QVERIFY(loadRows(model, model.typeIndex(false, QStringLiteral("jpg")), 3));
        ScanResultsSortProxy proxy;
        proxy.setSourceModel(&model);
        for (int column : {int(ScanResultsModel::SizeColumn), int(ScanResultsModel::NameColumn)}) {
            proxy.sort(column, Qt::SortOrder(order));
            QCOMPARE(proxy.index(0, 0).data().toString(), QStringLiteral("Quick Scan Results"));
            QCOMPARE(proxy.index(1, 0).data().toString(), QStringLiteral("Deep Scan Results"));
        }
        proxy.sort(ScanResultsModel::SizeColumn, Qt::SortOrder(order));
        const QModelIndex jpg = proxy.mapFromSource(model.typeIndex(false, QStringLiteral("jpg")));
        QStringList shown;
        for (int row = 0; row < proxy.rowCount(jpg); ++row)
            shown << proxy.index(row, ScanResultsModel::NameColumn, jpg).data().toString();
        QCOMPARE(shown, names);
    }

    // A carved file that starts at a quick record's first cluster and has its
    // size names that record's path; one elsewhere, one of another size at the
    // same place and one whose end was not found name nothing. Before the
    // quick records are final nothing is linked.
    void linkedCarvedFiles()
    {
        QTemporaryDir dir;
        DatabaseManager db;
        QVERIFY(db.openDatabase(dir.path()));
        const auto record = [](const QString &path, quint64 firstCluster) {
            DeletedFileMetadata f = quickRecord(path.section(QLatin1Char('/'), -1), QStringLiteral("pdf"), 3000);
            f.fullPath = path;
            f.blockSize = 4096;
            f.partitionOffset = 1048576;
            f.runlist = {FileRun{firstCluster, 1}};
            return f;
        };
        // First bytes 1048576 + 10 * 4096 (sector 2128) and + 20 * 4096 (sector 2208).
        QCOMPARE(db.insertDeletedFiles({record(QStringLiteral("/docs/holiday.pdf"), 10), record(QStringLiteral("/docs/other.pdf"), 20)}), 2);
        ScannedFile partial = carvedRecord(QStringLiteral("partial"), QStringLiteral("pdf"), 2208, 3000);
        partial.endFound = false;
        QCOMPARE(db.insertScannedFiles({carvedRecord(QStringLiteral("same"), QStringLiteral("pdf"), 2128, 3000),
                                        carvedRecord(QStringLiteral("elsewhere"), QStringLiteral("pdf"), 5000, 3000),
                                        carvedRecord(QStringLiteral("other size"), QStringLiteral("pdf"), 2208, 2999), partial}),
                 4);
        const QString linked = QStringLiteral("Same file as /docs/holiday.pdf (quick scan)");
        const auto tips = [](ScanResultsModel &model) {
            QMap<QString, QString> byName;
            const QModelIndex type = model.typeIndex(true, QStringLiteral("pdf"));
            for (int row = 0; row < model.rowCount(type); ++row) {
                const QModelIndex name = model.index(row, ScanResultsModel::NameColumn, type);
                byName.insert(name.data().toString(), name.data(Qt::ToolTipRole).toString());
            }
            return byName;
        };

        ScanResultsModel running;
        running.setDatabase(&db);
        QVERIFY(pollCounts(running));
        QVERIFY(loadRows(running, running.typeIndex(true, QStringLiteral("pdf")), 4));
        QVERIFY(!tips(running).value(QStringLiteral("same")).contains(QStringLiteral("Same file")));

        ScanResultsModel model;
        model.setDatabase(&db);
        model.setQuickScanFinished(true);
        QVERIFY(pollCounts(model));
        QVERIFY(loadRows(model, model.typeIndex(true, QStringLiteral("pdf")), 4));
        const QMap<QString, QString> shown = tips(model);
        QCOMPARE(shown.size(), 4);
        QVERIFY2(shown.value(QStringLiteral("same")).contains(linked), qPrintable(shown.value(QStringLiteral("same"))));
        for (const QString &name : {QStringLiteral("elsewhere"), QStringLiteral("other size"), QStringLiteral("partial")})
            QVERIFY2(!shown.value(name).contains(QStringLiteral("Same file")), qPrintable(name));
    }

    // The condition column before and after the checks have stored their
    // findings, read again into rows already loaded.
    void conditions_data()
    {
        QTest::addColumn<bool>("deep");
        QTest::addColumn<int>("overwritten"); // quick: the share the checks store
        QTest::addColumn<bool>("endFound");   // carved
        QTest::addColumn<bool>("damaged");    // carved, from the scan
        QTest::addColumn<int>("verified");    // what the checks store
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("quick intact") << false << 0 << true << false << -1 << QString() << QStringLiteral("Good");
        QTest::newRow("quick intact, decoded") << false << 0 << true << false << 1 << QString() << QStringLiteral("Verified");
        QTest::newRow("quick intact, decoding failed") << false << 0 << true << false << 0 << QString() << QStringLiteral("Damaged");
        QTest::newRow("quick reused in part") << false << 40 << true << false << -1 << QString() << QStringLiteral("Overwritten 40 %");
        QTest::newRow("quick reused whole") << false << 100 << true << false << -1 << QString() << QStringLiteral("Overwritten 100 %");
        QTest::newRow("carved whole") << true << -1 << true << false << -1 << QStringLiteral("Complete") << QStringLiteral("Complete");
        QTest::newRow("carved, decoded") << true << -1 << true << false << 1 << QStringLiteral("Complete") << QStringLiteral("Verified");
        QTest::newRow("carved, decoding failed") << true << -1 << true << false << 0 << QStringLiteral("Complete") << QStringLiteral("Damaged");
        QTest::newRow("carved partial") << true << -1 << false << false << -1 << QStringLiteral("Partial") << QStringLiteral("Partial");
        QTest::newRow("carved broken inside") << true << -1 << true << true << -1 << QStringLiteral("Damaged") << QStringLiteral("Damaged");
    }
    void conditions()
    {
        QFETCH(bool, deep);
        QFETCH(int, overwritten);
        QFETCH(bool, endFound);
        QFETCH(bool, damaged);
        QFETCH(int, verified);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QTemporaryDir dir;
        DatabaseManager db;
        QVERIFY(db.openDatabase(dir.path()));
        if (deep) {
            ScannedFile f = carvedRecord(QStringLiteral("JPG_001"), QStringLiteral("jpg"), 100, 5000);
            f.endFound = endFound;
            f.damaged = damaged;
            QCOMPARE(db.insertScannedFiles({f}), 1);
        } else {
            QCOMPARE(db.insertDeletedFiles({quickRecord(QStringLiteral("a.jpg"), QStringLiteral("jpg"), 5000)}), 1);
        }
        ScanResultsModel model;
        model.setDatabase(&db);
        QVERIFY(pollCounts(model));
        const QModelIndex type = model.typeIndex(deep, QStringLiteral("jpg"));
        QVERIFY(loadRows(model, type, 1));
        const QModelIndex condition = model.index(0, ScanResultsModel::ConditionColumn, type);
        QCOMPARE(condition.data().toString(), before);

        if (deep) {
            ScannedFile f = db.getAllScannedFiles().first();
            f.verified = verified;
            QCOMPARE(db.storeScannedFileChecks({f}), 1);
        } else {
            DeletedFileMetadata f = db.getAllDeletedFiles().first();
            f.overwrittenPercent = overwritten;
            f.verified = verified;
            QCOMPARE(db.storeDeletedFileChecks({f}), 1);
        }
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.refreshLoadedFiles();
        QVERIFY(changed.wait(kHangGuardMs));
        QCOMPARE(condition.data().toString(), after);
        QCOMPARE(condition.data(Qt::DecorationRole).isNull(), after.isEmpty());
    }

    // Times in the user's locale: a quick record's own three, a carved
    // file's content time with its source in the Created column; the sort
    // order by the time itself, not its text.
    void times()
    {
        QTemporaryDir dir;
        DatabaseManager db;
        QVERIFY(db.openDatabase(dir.path()));
        const QDateTime created(QDate(2020, 1, 2), QTime(3, 4, 6), QTimeZone::utc());
        const QDateTime modified(QDate(2021, 7, 14), QTime(10, 20, 30), QTimeZone::utc());
        const QDateTime accessed(QDate(2022, 12, 31), QTime(0, 0), QTimeZone::utc());
        DeletedFileMetadata q = quickRecord(QStringLiteral("a.jpg"), QStringLiteral("jpg"), 5000);
        q.created = created;
        q.modified = modified;
        q.accessed = accessed;
        QCOMPARE(db.insertDeletedFiles({q}), 1);
        QCOMPARE(db.insertScannedFiles({carvedRecord(QStringLiteral("JPG_001"), QStringLiteral("jpg"), 100, 5000)}), 1);
        ScannedFile carved = db.getAllScannedFiles().first();
        carved.contentTime = modified;
        carved.contentTimeSource = QStringLiteral("EXIF");
        carved.contentName = QStringLiteral("2021-07-14 10.20.30 Camera");
        QCOMPARE(db.storeScannedFileChecks({carved}), 1);

        ScanResultsModel model;
        model.setDatabase(&db);
        QVERIFY(pollCounts(model));
        const QModelIndex quickType = model.typeIndex(false, QStringLiteral("jpg"));
        const QModelIndex deepType = model.typeIndex(true, QStringLiteral("jpg"));
        QVERIFY(loadRows(model, quickType, 1));
        QVERIFY(loadRows(model, deepType, 1));
        const auto shown = [](const QDateTime &t) { return QLocale().toString(t.toLocalTime(), QLocale::ShortFormat); };
        QCOMPARE(model.index(0, ScanResultsModel::CreatedColumn, quickType).data().toString(), shown(created));
        QCOMPARE(model.index(0, ScanResultsModel::ModifiedColumn, quickType).data().toString(), shown(modified));
        QCOMPARE(model.index(0, ScanResultsModel::AccessedColumn, quickType).data().toString(), shown(accessed));
        QCOMPARE(model.index(0, ScanResultsModel::ModifiedColumn, quickType).data(ScanResultsModel::SortRole).toLongLong(),
                 modified.toMSecsSinceEpoch());
        const QModelIndex carvedCreated = model.index(0, ScanResultsModel::CreatedColumn, deepType);
        QCOMPARE(carvedCreated.data().toString(), QStringLiteral("%1 (EXIF)").arg(shown(modified)));
        QCOMPARE(carvedCreated.data(ScanResultsModel::SortRole).toLongLong(), modified.toMSecsSinceEpoch());
        QVERIFY(carvedCreated.data(Qt::ToolTipRole).toString().contains(QStringLiteral("2021-07-14 10.20.30 Camera")));
        QVERIFY(model.index(0, ScanResultsModel::ModifiedColumn, deepType).data().toString().isEmpty());
    }

    // Answers meant for the database a model had before are dropped.
    void lateAnswersOfAnotherDatabase()
    {
        QTemporaryDir dir;
        DatabaseManager empty;
        QVERIFY(empty.openDatabase(dir.path()));
        ScanResultsModel model;
        model.setDatabase(&m_db);
        QVERIFY(pollCounts(model));
        const QModelIndex txt = model.typeIndex(false, QStringLiteral("txt"));
        model.fetchNextPage(txt);
        model.setDatabase(&empty);
        QTest::qWait(200);
        QCOMPARE(model.rowCount(model.rootIndex(false)), 0);
        QCOMPARE(model.totalFileCount(), 0);
    }

    // Under a filter the type rows and counts are what it lets through, and
    // a checked type row stands for those files only: a restore takes what
    // was shown. The checked files stay checked when the filter goes.
    void filterNarrowsTypesAndTheirChecks()
    {
        ScanResultsModel model;
        model.setDatabase(&m_db);
        QVERIFY(pollCounts(model));
        ResultsFilter filter;
        filter.name = QStringLiteral("icon1?.png");
        QSignalSpy counts(&model, &ScanResultsModel::countsUpdated);
        model.setFilter(filter);
        QVERIFY(counts.wait(kHangGuardMs));
        QCOMPARE(model.typeCounts(false), (QMap<QString, int>{{QStringLiteral("png"), 10}}));
        QVERIFY(model.typeCounts(true).isEmpty());

        const QModelIndex png = model.typeIndex(false, QStringLiteral("png"));
        QVERIFY(loadRows(model, png, 10));
        QVERIFY(!model.canFetchMore(png));
        QVERIFY(model.setData(png, Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(png.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QTRY_COMPARE_WITH_TIMEOUT(model.selection().quickIds.size(), 10, kHangGuardMs);
        QVERIFY(model.selection().quickTypes.isEmpty());
        QCOMPARE(model.selectedFileCount(), 10);
        for (int row = 0; row < model.rowCount(png); ++row) {
            const QModelIndex file = model.index(row, ScanResultsModel::CheckColumn, png);
            QVERIFY(model.selection().quickIds.contains(file.data(ScanResultsModel::RecordIdRole).toLongLong()));
            QCOMPARE(file.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        }

        // Unchecking the row takes back what it checked.
        QVERIFY(model.setData(png, Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(model.selectedFileCount(), 0);
        QVERIFY(model.setData(png, Qt::Checked, Qt::CheckStateRole));
        QTRY_COMPARE_WITH_TIMEOUT(model.selectedFileCount(), 10, kHangGuardMs);

        counts.clear();
        model.setFilter(ResultsFilter());
        QVERIFY(counts.wait(kHangGuardMs));
        QCOMPARE(model.typeCounts(false).value(QStringLiteral("png")), 100);
        const QModelIndex allPng = model.typeIndex(false, QStringLiteral("png"));
        QCOMPARE(allPng.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(model.selectedFileCount(), 10);
    }
};

QTEST_MAIN(TestScanResultsModel)
#include "tst_scanresultsmodel.moc"
