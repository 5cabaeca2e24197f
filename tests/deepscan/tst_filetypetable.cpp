/*
 * Checks the file type table against real sample files and hand-made byte strings, reaching it
 * only through FileTypeTable's static functions. It tests four things. A 512-byte first sector
 * picks the expected row, refined to a subtype through the row's refineExtension. The
 * start-candidate bitmask never excludes a row whose start test passes. Extension lookups give the
 * expected end rule. The rows keep the order and pairing of fields that generic loops over rows()
 * depend on. Every data-driven test reads the sample files.
 */
#include "Samples.h"
#include "deepscan/FileTypeTable.h"

#include <QSet>
#include <QTest>

using namespace samples;

class TestFileTypeTable : public QObject {
    Q_OBJECT

private slots:
    // Fails the whole run at once when the sample set is absent; only the marker file is checked,
    // not each sample.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(samplesDir() + "/.complete"), qPrintable("sample files missing in " + samplesDir()));
    }

    // A real file's first sector picks its row, and a ZIP's first bytes pick
    // the row of its subtype.
    void firstSectorPicksTheRow_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("extension");
        for (const Sample &s : kSamples)
            QTest::newRow(s.file) << s.file << s.extension;
    }
    void firstSectorPicksTheRow()
    {
        QFETCH(QString, file);
        QFETCH(QString, extension);
        const QByteArray data = readSample(file);
        // Detection sees only one sector; first(512) needs the sample to be at least 512 bytes
        // long.
        const FileTypeRow *row = FileTypeTable::detectStart(QByteArrayView(data).first(512));
        QVERIFY(row);
        // refineExtension names a subtype from up to 524288 bytes (512 KiB) of the file; the name
        // goes back through byExtension, which gives null for an unlisted name, hence the second
        // check.
        if (row->refineExtension)
            row = FileTypeTable::byExtension(row->refineExtension(data.left(524288)));
        QVERIFY(row);
        QCOMPARE(QString(row->extension), extension);
        // A real file smaller than its row's minimumSize would show the minimum is set too high.
        QVERIFY(data.size() >= row->minimumSize);
    }

    // The scan calls a row's start test only where the row's start key
    // holds: a key stricter than its test would lose every such file. Real
    // first sectors, cut to the lengths where the short tests begin to pass.
    void startKeysHoldWhereTestsPass_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const Sample &s : kSamples) {
            const QByteArray data = readSample(s.file);
            // Prefix lengths run from a whole sector down to 3 bytes, so a key is tried at each
            // length where some short start test begins to pass.
            for (const int length : {512, 64, 44, 16, 12, 8, 3})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(s.file).arg(length))) << data.left(length);
        }
        // Hand-made starts that strain single keys: a JPEG start whose third byte is not 0xFF,
        // markup behind a UTF-8 byte order mark, and a mail header.
        QTest::newRow("JPEG marker without a third FF") << QByteArray("\xFF\xD8\x00\x10", 4) + QByteArray(508, 'x');
        QTest::newRow("markup after a byte order mark") << QByteArray("\xEF\xBB\xBF<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>\n");
        QTest::newRow("mail header") << QByteArray("Subject: hi\nFrom: a@b.c\nTo: d@e.f\n\nText of the message.\n");
    }
    void startKeysHoldWhereTestsPass()
    {
        QFETCH(QByteArray, bytes);
        // Bit i of the mask belongs to rows()[i], as the loop below reads it.
        const quint64 candidates = FileTypeTable::startCandidates(bytes);
        const std::span<const FileTypeRow> rows = FileTypeTable::rows();
        // The mask is checked only for rows below kKeyedRows, and the loop ends at the first row
        // without a start test; rowsAreConsistent shows that all rows with start tests come before
        // that point.
        for (std::size_t i = 0; i < rows.size() && i < FileTypeTable::kKeyedRows && rows[i].startTest; ++i) {
            if (rows[i].startTest(bytes))
                QVERIFY2((candidates >> i) & 1, rows[i].extension.data());
        }
    }

    void byExtension_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("rule"); // -1: no row
        // The expected rule is stored as an int so that -1 can mark an extension with no row.
        const int walk = int(EndRule::StructureWalk), gather = int(EndRule::GatherCap);
        for (const char *e : {"png", "gif", "bmp", "jpg", "mp4", "mov", "mp3", "aac", "wav", "pdf", "zip", "docx", "xlsx",
                              "pptx", "epub", "apk", "jar", "odt", "ods", "odp", "txt", "xls", "rar", "doc", "avi", "webp",
                              "ogg", "opus", "ogv", "mkv", "webm", "wmv", "wma", "mpg", "ts", "mts", "heic", "avif", "cr3", "7z", "xz", "bz2", "tar", "sqlite", "psd",
                              "flac", "gz", "tif", "cr2", "nef", "arw", "dng", "orf", "rw2", "pef"})
            QTest::newRow(e) << e << walk;
        for (const char *e : {"xml", "aep"})
            QTest::newRow(e) << e << gather;
        // Lookup is exact: an upper-case name, an empty name and an unlisted spelling ("tiff",
        // while "tif" is listed) all give null.
        QTest::newRow("upper case") << "JPG" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("unknown") << "tiff" << -1;
    }
    void byExtension()
    {
        QFETCH(QString, extension);
        QFETCH(int, rule);
        const FileTypeRow *row = FileTypeTable::byExtension(extension);
        QCOMPARE(row ? int(row->endRule) : -1, rule);
    }

    // What the scan and restore loops rely on when they read the table
    // without naming a format.
    void rowsAreConsistent()
    {
        QSet<QString> seen;
        bool startTestsOver = false;
        for (const FileTypeRow &row : FileTypeTable::rows()) {
            const QString extension = row.extension;
            // Extensions are unique, so byExtension has a single answer for each.
            QVERIFY2(!seen.contains(extension), qPrintable(extension));
            seen.insert(extension);
            // typeName is the extension in upper case, e.g. "jpg" gives "JPG".
            QCOMPARE(QString(row.typeName), extension.toUpper());
            // Each pair must agree both ways: a walker factory exactly on StructureWalker rows, a
            // tail test exactly on TailTest rows.
            QCOMPARE(row.endRule == EndRule::StructureWalk, row.makeWalker != nullptr);
            QCOMPARE(row.endRule == EndRule::TailTest, row.tailTest != nullptr);
            // A minimum below the cap leaves every row some size it can accept.
            QVERIFY(row.minimumSize >= 0 && row.minimumSize < row.sizeCap);
            // Once a row without a start test appears, no later row may have one, so rows with
            // start tests form a prefix of the table.
            QVERIFY2(!(startTestsOver && row.startTest), qPrintable(extension + " comes after rows without a start test"));
            startTestsOver |= !row.startTest;
        }
    }

    // Text that only starts like mail, markup or RTF stays plain text.
    void lookalikesStayPlainText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("From at a line's start") << QByteArray("From the desk of the manager: a note about the meeting.\nSee you there.\n");
        QTest::newRow("one field, then text") << QByteArray("Date: Monday\nThings to do this week, in no order at all:\n- call\n");
        QTest::newRow("fields not a message's") << QByteArray("Name: Alice\nPhone: 555 0100\nCity: Springfield\n\nNotes follow.\n");
        QTest::newRow("a page fragment") << QByteArray("<p>A piece of a page without its html element.</p>\n<p>More.</p>\n");
        QTest::newRow("other XML") << QByteArray("<?xml version=\"1.0\"?>\n<notes><note>buy milk and bread</note></notes>\n");
        QTest::newRow("braces") << QByteArray("{ \"rtf\": \"not a document\", \"lines\": [1, 2, 3] }\n");
    }
    void lookalikesStayPlainText()
    {
        QFETCH(QByteArray, text);
        // Padding with zeros to a full 512-byte sector gives detection what it sees in a scan;
        // each text must be shorter than 512 bytes.
        const FileTypeRow *row = FileTypeTable::detectStart(text + QByteArray(512 - text.size(), '\0'));
        QVERIFY(row);
        QCOMPARE(QString(row->extension), QStringLiteral("txt"));
    }

    void nothingStartsInBlankSectors()
    {
        // A sector of zeros, a sector of 0xFF bytes and an empty view pick no row at all, not even
        // plain text.
        QCOMPARE(FileTypeTable::detectStart(QByteArray(512, '\0')), nullptr);
        QCOMPARE(FileTypeTable::detectStart(QByteArray(512, '\xFF')), nullptr);
        QCOMPARE(FileTypeTable::detectStart(QByteArrayView()), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestFileTypeTable)
#include "tst_filetypetable.moc"
