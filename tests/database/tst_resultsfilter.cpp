// The results filter against a small scan database: for each filter the
// per-type counts and the ids read through the filtered getters must be what
// the test's own plain SQL (written another way: instr, GLOB, joins) finds in
// the same tables. The rows are chosen so that a wrong term shows: names with
// LIKE's specials in them, an unknown time, a duplicate content, a carved
// copy of a quick record, a folder row.

#include "database/DatabaseManager.h"
#include "database/ResultsFilter.h"
#include "recovery/FindingLinks.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Parses ISO text and shifts it to UTC. The test's times end in Z, so this gives a valid UTC time
// for each of them.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QLatin1String(text), Qt::ISODate).toUTC();
}

// A quick-scan record of the given name in the given folder. The extension is the lowercased text
// after the last dot, so "IMG_0001.JPG" gets "jpg". A null modified pointer leaves the time
// invalid, which stands for an unknown time. A nonzero firstCluster gives one run of 1 + size /
// 4096 clusters; for 2097152 bytes that is 513.
DeletedFileMetadata quick(const QString &name, const QString &folder, quint64 size, const char *modified,
                          quint64 firstCluster = 0)
{
    DeletedFileMetadata f;
    f.fileName = name;
    f.extension = name.section(QLatin1Char('.'), -1).toLower();
    f.fullPath = folder + name;
    f.fileSize = size;
    f.modified = modified ? utc(modified) : QDateTime();
    f.isValid = true;
    f.blockSize = 4096;
    if (firstCluster > 0)
        f.runlist = {FileRun{firstCluster, 1 + size / 4096}};
    return f;
}

// A carved finding with 512-byte sectors, so its byte start is sector * 512. For example, sector
// 800 is 409600, which is cluster 100 times 4096: the start of "Holiday Photo.jpg".
ScannedFile carved(const QString &name, const QString &extension, quint64 sector, quint64 size, bool endFound = true,
                   bool damaged = false)
{
    ScannedFile s;
    s.description = name;
    s.extension = extension;
    s.sectorNumber = sector;
    s.sectorSize = 512;
    s.size = size;
    s.endFound = endFound;
    s.damaged = damaged;
    return s;
}

using Counts = QMap<QString, int>;

// The keys are lowercased to match the oracle's lower(extension) grouping. A later entry with the
// same lowercased key replaces the earlier one instead of adding to it.
Counts asMap(const QList<DatabaseManager::FileTypeCount> &counts)
{
    Counts m;
    for (const auto &c : counts)
        m.insert(c.extension.toLower(), c.count);
    return m;
}

} // namespace

class TestResultsFilter : public QObject {
    Q_OBJECT
private:
    // Holds the database file for the whole run. The database is opened on it in initTestCase.
    QTemporaryDir m_dir;
    DatabaseManager m_db;
    // The value makeQuickStartsTable returns, passed to each carved-file getter. An empty value
    // means there is no table, and then no copies are hidden.
    QString m_links;

    // The oracle: its own connection, its own statements.
    Counts plainCounts(const QString &table, const QString &where)
    {
        // Quick rows with isDirectory set are left out, so the folder row never counts. The filter
        // text goes inside parentheses so that its OR terms stay together. On an SQL error, a
        // "<error>" key with -1 makes the comparison fail instead of two empty maps matching.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("oracle")));
        const QString statement =
            table == QLatin1String("deleted_files")
                ? QStringLiteral("SELECT lower(extension), COUNT(*) FROM deleted_files WHERE isDirectory = 0 AND (%1) "
                                 "GROUP BY lower(extension)")
                      .arg(where)
                : QStringLiteral("SELECT lower(extension), COUNT(*) FROM scanned_files WHERE (%1) GROUP BY lower(extension)")
                      .arg(where);
        Counts m;
        if (!q.exec(statement)) {
            qWarning() << q.lastError().text() << statement;
            m.insert(QStringLiteral("<error>"), -1);
        }
        while (q.next())
            m.insert(q.value(0).toString(), q.value(1).toInt());
        return m;
    }

    QList<qint64> plainIds(const QString &table, const QString &extension, const QString &where)
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("oracle")));
        // The same filter as plainCounts, narrowed to one lowercased extension and ordered by id,
        // which is the order the getters' lists are compared in.
        q.exec(QStringLiteral("SELECT id FROM %1 WHERE lower(extension) = '%2' %3 AND (%4) ORDER BY id")
                   .arg(table, extension,
                        table == QLatin1String("deleted_files") ? QStringLiteral("AND isDirectory = 0") : QString(), where));
        QList<qint64> ids;
        while (q.next())
            ids << q.value(0).toLongLong();
        return ids;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_db.openDatabase(m_dir.path()));
        // The names test the name filter. If '%' were a wildcard, "50%" would also match
        // "report_500" and "reportx50". If '_' were one, "t_5" would match the "tx5" in
        // "reportx50". The second IMG_0001.JPG has the same name as the first and no time.
        QList<DeletedFileMetadata> records = {
            quick(QStringLiteral("Holiday Photo.jpg"), QStringLiteral("/Photos/"), 2097152, "2026-07-14T10:00:00Z", 100),
            quick(QStringLiteral("IMG_0001.JPG"), QStringLiteral("/DCIM/100A/"), 10240, "2025-01-02T08:00:00Z", 900),
            quick(QStringLiteral("IMG_0001.JPG"), QStringLiteral("/DCIM/100B/"), 307200, nullptr, 1200),
            quick(QStringLiteral("report_50%.docx"), QStringLiteral("/Documents/"), 40960, "2026-07-01T00:00:00Z"),
            quick(QStringLiteral("report_500.docx"), QStringLiteral("/Documents/"), 40960, "2026-06-30T23:59:59Z"),
            quick(QStringLiteral("reportx50.docx"), QStringLiteral("/Documents/"), 1024, "2026-08-01T00:00:00Z"),
            quick(QStringLiteral("notes.txt"), QStringLiteral("/$OrphanFiles/"), 1024, "2026-07-31T23:00:00Z"),
            quick(QStringLiteral("a\\b.txt"), QStringLiteral("/"), 5, "2026-07-20T00:00:00Z"),
        };
        // A folder named like a jpg. If a count or list took in folders, the jpg numbers would be
        // one too high.
        DeletedFileMetadata folder = quick(QStringLiteral("IMG folder.jpg"), QStringLiteral("/"), 0, "2026-07-14T00:00:00Z");
        folder.isDirectory = true;
        records << folder;
        // insertDeletedFiles returns how many rows went in; each one must, folder included.
        QCOMPARE(m_db.insertDeletedFiles(records), int(records.size()));
        const QList<ScannedFile> findings = {
            // At the first byte of "Holiday Photo.jpg" (cluster 100 of 4096 bytes) and of its size: its carved copy.
            carved(QStringLiteral("JPG_001"), QStringLiteral("jpg"), 800, 2097152),
            carved(QStringLiteral("JPG_002"), QStringLiteral("jpg"), 5000, 2097152),
            carved(QStringLiteral("JPG_003"), QStringLiteral("jpg"), 9000, 51200, false),
            // At the first byte of the 100B photo but shorter: not a copy.
            carved(QStringLiteral("JPG_004"), QStringLiteral("JPG"), 9600, 1000),
            carved(QStringLiteral("PDF_001"), QStringLiteral("pdf"), 12000, 8192, true, true),
            carved(QStringLiteral("PDF_002"), QStringLiteral("pdf"), 13000, 102400),
            carved(QStringLiteral("PNG_001"), QStringLiteral("png"), 14000, 4096),
        };
        QCOMPARE(m_db.insertScannedFiles(findings), int(findings.size()));

        // What the checks after the scan fill in, set here by hand.
        QSqlDatabase oracle = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("oracle"));
        // A second connection named "oracle" on the same file. Every expected value comes from
        // statements that do not pass through DatabaseManager.
        oracle.setDatabaseName(m_db.databasePath());
        QVERIFY(oracle.open());
        QSqlQuery q(oracle);
        // JPG_001 and JPG_002 share hash h1, so JPG_002 is the later duplicate. JPG_003 and
        // PNG_001 share h2 across types, so PNG_001 is hidden as a copy of a jpg. PDF_001's empty
        // hash must match nothing. PDF_002's contentName makes name terms reach a carved row
        // through that field.
        const char *updates[] = {
            "UPDATE deleted_files SET overwrittenPercent = 0, verified = 1 WHERE fileName = 'Holiday Photo.jpg'",
            "UPDATE deleted_files SET overwrittenPercent = 100 WHERE fullPath = '/DCIM/100A/IMG_0001.JPG'",
            "UPDATE deleted_files SET overwrittenPercent = 0 WHERE fileName LIKE 'report%'",
            "UPDATE deleted_files SET overwrittenPercent = 40, verified = 0 WHERE fileName = 'notes.txt'",
            "UPDATE scanned_files SET contentHash = 'h1', contentName = 'Holiday Photo', "
            "contentTime = '2026-07-14T09:00:00Z', verified = 1 WHERE description = 'JPG_001'",
            "UPDATE scanned_files SET contentHash = 'h1', contentTime = '2026-07-15T09:00:00Z' WHERE description = 'JPG_002'",
            "UPDATE scanned_files SET contentHash = 'h2' WHERE description IN ('JPG_003', 'PNG_001')",
            "UPDATE scanned_files SET contentHash = '', verified = 0, contentTime = '2024-03-01T12:00:00Z' "
            "WHERE description = 'PDF_001'",
            "UPDATE scanned_files SET verified = 1, contentName = 'Quarterly report_50%' WHERE description = 'PDF_002'",
        };
        for (const char *update : updates)
            QVERIFY2(q.exec(QLatin1String(update)), qPrintable(q.lastError().text()));
        // Called after every row and update is in place. The checks below need it to be non-empty.
        m_links = m_db.makeQuickStartsTable();
        QVERIFY(!m_links.isEmpty());
    }

    void cleanupTestCase()
    {
        // The connection is closed before it is removed by name. Every query that used it was a
        // local that no longer exists.
        QSqlDatabase::database(QStringLiteral("oracle")).close();
        QSqlDatabase::removeDatabase(QStringLiteral("oracle"));
    }

    void countsAndIds_data()
    {
        // One filter and the WHERE text the oracle uses for each table. "1" means every row and
        // "0" means none.
        QTest::addColumn<ResultsFilter>("filter");
        QTest::addColumn<QString>("quickWhere");
        QTest::addColumn<QString>("carvedWhere");

        // Builds a default filter and applies one change, so each row sets only the fields it
        // tests.
        const auto make = [](auto change) {
            ResultsFilter f;
            change(f);
            return f;
        };
        QTest::newRow("no filter") << ResultsFilter() << "1" << "1";
        // On carved rows a name term matches either the description or the contentName.
        QTest::newRow("part of a name, any case")
            << make([](ResultsFilter &f) { f.name = QStringLiteral("img"); }) << "instr(lower(fileName), 'img') > 0"
            << "instr(lower(description), 'img') > 0 OR instr(lower(contentName), 'img') > 0";
        QTest::newRow("a percent sign is itself")
            << make([](ResultsFilter &f) { f.name = QStringLiteral("50%"); }) << "instr(fileName, '50%') > 0"
            << "instr(contentName, '50%') > 0";
        QTest::newRow("an underscore is itself")
            << make([](ResultsFilter &f) { f.name = QStringLiteral("t_5"); }) << "instr(fileName, 't_5') > 0"
            << "instr(contentName, 't_5') > 0";
        // SQLite does not treat a backslash as an escape in a string, so instr looks for the
        // characters a, \, b. No carved name has a backslash.
        QTest::newRow("a backslash is itself")
            << make([](ResultsFilter &f) { f.name = QStringLiteral("a\\b"); }) << "instr(fileName, 'a\\b') > 0" << "0";
        // A name with '*' or '?' is a pattern over the whole name, with case ignored. It matches
        // both IMG_0001.JPG rows but not the folder. No carved description ends in ".jpg", hence
        // "0".
        QTest::newRow("pattern over the whole name")
            << make([](ResultsFilter &f) { f.name = QStringLiteral("IMG_*.jpg"); })
            << "lower(fileName) GLOB 'img[_]*.jpg'" << "0";
        QTest::newRow("question mark is one character")
            << make([](ResultsFilter &f) { f.name = QStringLiteral("notes.tx?"); }) << "lower(fileName) GLOB 'notes.tx?'"
            << "0";
        // '?' stands for exactly one character, so every carved description from JPG_001 to
        // PNG_001 matches, and no quick name does.
        QTest::newRow("pattern on a carved name")
            << make([](ResultsFilter &f) { f.name = QStringLiteral("*_00?"); }) << "lower(fileName) GLOB '*[_]00?'"
            << "lower(description) GLOB '*[_]00?'";
        // Both ends count. The two 40960-byte reports and the 307200-byte photo are in.
        QTest::newRow("size range, ends included")
            << make([](ResultsFilter &f) {
                   f.minSize = 40960;
                   f.maxSize = 307200;
               })
            << "fileSize BETWEEN 40960 AND 307200" << "size BETWEEN 40960 AND 307200";
        // 16 KiB is 16384 bytes, which outranks the lower minSize of 1024. Only the larger bound
        // is left in the expected text.
        QTest::newRow("hide under 16 KiB, over a smaller lower bound")
            << make([](ResultsFilter &f) {
                   f.hideUnderKiB = 16;
                   f.minSize = 1024;
               })
            << "fileSize >= 16384" << "size >= 16384";
        // The unknown time of the second IMG_0001.JPG must not pass. "report_500" at 23:59:59 on
        // 30 June is one second outside the range, while notes.txt at 23:00 on 31 July is inside
        // it.
        QTest::newRow("date range: unknown times stay out")
            << make([](ResultsFilter &f) {
                   f.from = utc("2026-07-01T00:00:00Z");
                   f.to = utc("2026-07-31T23:59:59Z");
               })
            << "substr(modified, 1, 7) = '2026-07'" << "substr(contentTime, 1, 7) = '2026-07'";
        // length(...) > 0 keeps out rows with no time, even though an open start sets no lower
        // bound.
        QTest::newRow("open start of a date range")
            << make([](ResultsFilter &f) { f.to = utc("2026-06-30T23:59:59Z"); })
            << "length(modified) > 0 AND substr(modified, 1, 10) <= '2026-06-30'"
            << "length(contentTime) > 0 AND substr(contentTime, 1, 10) <= '2026-06-30'";
        QTest::newRow("types")
            << make([](ResultsFilter &f) { f.types = {QStringLiteral("jpg"), QStringLiteral("pdf")}; })
            << "lower(extension) = 'jpg' OR lower(extension) = 'pdf'" << "lower(extension) = 'jpg' OR lower(extension) = 'pdf'";
        // Quick rows have overwrittenPercent and carved rows are judged by their own fields, so a
        // Good-only filter shows no carved row.
        QTest::newRow("good") << make([](ResultsFilter &f) { f.conditions = ResultsFilter::Good; })
                              << "overwrittenPercent IS 0" << "0";
        QTest::newRow("overwritten") << make([](ResultsFilter &f) { f.conditions = ResultsFilter::Overwritten; })
                                     << "overwrittenPercent >= 1" << "0";
        // Conditions joined with | act as OR. JPG_003 has no end found and PDF_001 is damaged.
        QTest::newRow("partial or damaged")
            << make([](ResultsFilter &f) { f.conditions = ResultsFilter::Partial | ResultsFilter::Damaged; }) << "0"
            << "NOT endFound OR damaged";
        QTest::newRow("complete") << make([](ResultsFilter &f) { f.conditions = ResultsFilter::Complete; }) << "0"
                                  << "endFound AND NOT damaged";
        QTest::newRow("verified") << make([](ResultsFilter &f) { f.conditions = ResultsFilter::Verified; })
                                  << "verified IS 1" << "verified IS 1";
        // Verified is the only one of these two conditions carved rows have, so only it counts for
        // them.
        QTest::newRow("good or verified")
            << make([](ResultsFilter &f) { f.conditions = ResultsFilter::Good | ResultsFilter::Verified; })
            << "overwrittenPercent IS 0 OR verified IS 1" << "verified IS 1";
        // Within each non-empty content hash only the lowest id stays. Empty hashes form no group,
        // and quick rows are never hidden.
        QTest::newRow("exact duplicates: the first stays")
            << make([](ResultsFilter &f) { f.hideDuplicates = true; }) << "1"
            << "id NOT IN (SELECT later.id FROM scanned_files AS later JOIN scanned_files AS first "
               "ON first.contentHash = later.contentHash AND first.id < later.id WHERE later.contentHash != '')";
        // A carved row is a copy when its end was found, its size equals the record's size, and
        // its first byte is the start of the record's first run. JPG_004 starts where the 100B
        // photo does (sector 9600 is 4915200, cluster 1200 times 4096), but its 1000 bytes are not
        // 307200.
        QTest::newRow("carved copies of quick records")
            << make([](ResultsFilter &f) { f.hideLinkedCopies = true; }) << "1"
            << "id NOT IN (SELECT s.id FROM scanned_files AS s, deleted_files AS d, deleted_file_runs AS r "
               "WHERE r.fileId = d.id AND r.id = (SELECT MIN(id) FROM deleted_file_runs WHERE fileId = d.id) "
               "AND s.endFound = 1 AND s.size = d.fileSize "
               "AND s.sectorNumber * s.sectorSize + s.byteInSector = d.partitionOffset + r.startCluster * d.blockSize)";
        // All terms are ANDed together. On the carved side, the duplicate and the linked copy are
        // named outright so that these two terms are checked without their subqueries.
        QTest::newRow("all together")
            << make([](ResultsFilter &f) {
                   f.name = QStringLiteral("p");
                   f.hideUnderKiB = 16;
                   f.conditions = ResultsFilter::Good | ResultsFilter::Complete;
                   f.hideDuplicates = true;
                   f.hideLinkedCopies = true;
               })
            << "instr(lower(fileName), 'p') > 0 AND fileSize >= 16384 AND overwrittenPercent IS 0"
            << "(instr(lower(description), 'p') > 0 OR instr(lower(contentName), 'p') > 0) AND size >= 16384 "
               "AND endFound AND NOT damaged AND description NOT IN ('JPG_001', 'JPG_002')";
    }

    void countsAndIds()
    {
        QFETCH(ResultsFilter, filter);
        QFETCH(QString, quickWhere);
        QFETCH(QString, carvedWhere);

        const Counts quickExpected = plainCounts(QStringLiteral("deleted_files"), quickWhere);
        const Counts carvedExpected = plainCounts(QStringLiteral("scanned_files"), carvedWhere);
        QCOMPARE(asMap(m_db.getDeletedFileTypeCounts(filter)), quickExpected);
        // The carved counts need m_links, because hideLinkedCopies works through that table.
        QCOMPARE(asMap(m_db.getScannedFileTypeCounts(filter, m_links)), carvedExpected);

        // The pages and the ids a checked type stands for are the same rows.
        for (const QString &extension : quickExpected.keys()) {
            // Each type that has a count must give the same ids through the id list and through
            // paging. A page size of 2 splits the three docx rows over two pages.
            const QList<qint64> ids = plainIds(QStringLiteral("deleted_files"), extension, quickWhere);
            QCOMPARE(m_db.getDeletedFileIds(extension, filter), ids);
            QList<qint64> paged;
            // Key-set paging: each page starts after the last id seen, and -1 comes before every
            // id. An empty page ends the loop.
            for (qint64 after = -1;;) {
                const QList<DeletedFileMetadata> page = m_db.getDeletedFilesByTypeAfter(extension, after, 2, filter);
                if (page.isEmpty())
                    break;
                for (const DeletedFileMetadata &f : page)
                    paged << f.id;
                after = page.last().id;
            }
            QCOMPARE(paged, ids);
        }
        for (const QString &extension : carvedExpected.keys()) {
            const QList<qint64> ids = plainIds(QStringLiteral("scanned_files"), extension, carvedWhere);
            QCOMPARE(m_db.getScannedFileIds(extension, filter, m_links), ids);
            QList<qint64> paged;
            // The carved pages are fetched by offset instead, two rows at a time until an empty
            // page.
            for (int offset = 0;; offset += 2) {
                const QList<ScannedFile> page = m_db.getScannedFilesByTypeBatch(extension, offset, 2, filter, m_links);
                if (page.isEmpty())
                    break;
                for (const ScannedFile &f : page)
                    paged << f.id;
            }
            QCOMPARE(paged, ids);
        }
    }

    // The carved copies the filter hides are the ones the restore links.
    void hiddenCopiesAreTheLinkedOnes()
    {
        QList<ScannedFile> all = m_db.getAllScannedFiles();
        // FindingLinks::link sets linkedQuickId on each carved row, and a negative value means no
        // link. The filter must hide exactly the linked rows, and this data has just one: JPG_001.
        FindingLinks::link(all, m_db.getAllDeletedFiles());
        ResultsFilter f;
        f.hideLinkedCopies = true;
        QSet<qint64> shown;
        for (const QString &extension : {QStringLiteral("jpg"), QStringLiteral("pdf"), QStringLiteral("png")})
            for (qint64 id : m_db.getScannedFileIds(extension, f, m_links))
                shown << id;
        int linked = 0;
        for (const ScannedFile &s : std::as_const(all)) {
            QCOMPARE(shown.contains(s.id), s.linkedQuickId < 0);
            linked += s.linkedQuickId >= 0;
        }
        QCOMPARE(linked, 1);
    }

    // Without the table of where quick records begin (the quick scan still
    // runs) nothing is hidden as a copy.
    void copiesStayWithoutTheTable()
    {
        ResultsFilter f;
        f.hideLinkedCopies = true;
        // The default arguments of getScannedFileTypeCounts stand for no filter.
        QCOMPARE(asMap(m_db.getScannedFileTypeCounts(f, QString())), asMap(m_db.getScannedFileTypeCounts()));
    }

    void folders()
    {
        QMap<QString, int> byFolder;
        QStringList deleted;
        // File rows are counted per folder. A folder row comes back flagged deleted, under its own
        // path.
        for (const DatabaseManager::FolderCount &f : m_db.getQuickFolderCounts(ResultsFilter())) {
            if (f.deleted)
                deleted << f.folder;
            else
                byFolder.insert(f.folder, f.count);
        }
        QCOMPARE(deleted, QStringList{QStringLiteral("/IMG folder.jpg")});
        const QMap<QString, int> expected = {{QStringLiteral("/"), 1},          {QStringLiteral("/$OrphanFiles/"), 1},
                                             {QStringLiteral("/DCIM/100A/"), 1}, {QStringLiteral("/DCIM/100B/"), 1},
                                             {QStringLiteral("/Documents/"), 3}, {QStringLiteral("/Photos/"), 1}};
        QCOMPARE(byFolder, expected);

        ResultsFilter small;
        // Only "reportx50.docx" (1024 bytes) among the documents is 2048 bytes or less.
        small.maxSize = 2048;
        const QList<DeletedFileMetadata> documents =
            m_db.getDeletedFilesInFolder(0, {QStringLiteral("/Documents/")}, -1, 100, small);
        QCOMPARE(documents.size(), 1);
        QCOMPARE(documents.first().fileName, QStringLiteral("reportx50.docx"));
        // A folder's own files only, not those of its subfolders.
        QVERIFY(m_db.getDeletedFilesInFolder(0, {QStringLiteral("/DCIM/")}, -1, 100, ResultsFilter()).isEmpty());
    }

    void likePatterns_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pattern");
        // The typed text is wrapped in '%' so it matches anywhere in the name.
        QTest::newRow("part") << "abc" << "%abc%";
        // '%', '_' and the backslash are each escaped with a backslash, so "5%_\" becomes
        // "%5\%\_\\%".
        QTest::newRow("specials") << "5%_\\" << "%5\\%\\_\\\\%";
        // A typed '*' becomes '%' and a typed '?' becomes '_', which makes them wildcards.
        QTest::newRow("wildcards") << "*.J?G" << "%.J_G";
    }

    void likePatterns()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pattern);
        QCOMPARE(ResultsFilter::likePattern(typed), pattern);
    }
};

QTEST_GUILESS_MAIN(TestResultsFilter)
#include "tst_resultsfilter.moc"
