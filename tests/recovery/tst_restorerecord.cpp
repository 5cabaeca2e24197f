// The record a restore writes: report.csv read back by a CSV reader that
// knows RFC 4180 (names from a scanned disk may hold commas, quotes, line
// breaks and leading "=" that a spreadsheet would run), and the DFXML file
// read back by an XML reader: every written file with its name, size, hash
// and byte runs, nothing for a file that was not written.

#include "recovery/RestoreRecord.h"

#include <QTest>
#include <QXmlStreamReader>

namespace {

// A small RFC 4180 reader: rows of fields.
QList<QStringList> readCsv(const QByteArray &bytes)
{
    // readCsv walks the decoded text one character at a time: cell gathers the current field, row
    // gathers the fields of the current line, and rows gathers the finished lines. While quoted is
    // set, commas and line breaks count as text.
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    const QString text = QString::fromUtf8(bytes);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote and ++i skips the second one.
            // For example, the written text "IMG, ""best"".jpg" reads back as IMG, "best".jpg.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                // A lone quote only ends quoting. The cell goes on, so any characters after it
                // still join the same field.
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << cell;
            cell.clear();
        } else if (c == QLatin1Char('\r')) {
        } else if (c == QLatin1Char('\n')) {
            // Only an unquoted newline ends a row. Carriage returns outside quotes are dropped, so
            // CRLF and LF rows read the same, and text after the last newline is never added to
            // rows.
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
        } else {
            cell += c;
        }
    }
    return rows;
}

// The three entries cover the cases: a restored path with a comma and quotes plus two runs, names
// that start with = and hold a line break, and a failed entry with no restored path or hash.
QList<RestoreRecord::Entry> entries()
{
    RestoreRecord::Entry quick;
    quick.restoredPath = QStringLiteral("Quick-Scan-Files/DCIM/100A/IMG, \"best\".jpg");
    quick.originalPath = QStringLiteral("/DCIM/100A/IMG, \"best\".jpg");
    quick.size = 12345;
    quick.modified = QDateTime(QDate(2024, 7, 14), QTime(10, 30), Qt::UTC);
    quick.foundBy = QStringLiteral("quick scan: deleted name");
    quick.condition = QStringLiteral("Good");
    quick.sha256 = QByteArray(64, 'a');
    quick.outcome = QStringLiteral("restored");
    // Each run is file offset, image offset, then length, in the order dfxmlReadsBack reads them
    // back. The second run starts at file offset 8192, and 8192 + 4153 = 12345, the recorded size.
    quick.runs = {{0, 1048576, 8192}, {8192, 2097152, 4153}};
    RestoreRecord::Entry formula;
    formula.restoredPath = QStringLiteral("Quick-Scan-Files/=cmd.txt");
    formula.originalPath = QStringLiteral("=cmd|' /C calc'!A0\nsecond line");
    formula.size = 3;
    formula.sha256 = QByteArray(64, 'b');
    formula.outcome = QStringLiteral("restored");
    RestoreRecord::Entry failed;
    failed.originalPath = QStringLiteral("sector 2048");
    failed.size = 999;
    failed.outcome = QStringLiteral("failed");
    failed.reason = QStringLiteral("Cluster 12 is now used by another file");
    return {quick, formula, failed};
}

} // namespace

class TestRestoreRecord : public QObject {
    Q_OBJECT
private slots:
    void csvReadsBack()
    {
        const QList<QStringList> rows = readCsv(RestoreRecord::csv(entries()));
        // There is one row more than the three entries, and every row has 11 fields, even where a
        // name holds commas or a line break.
        QCOMPARE(rows.size(), 4);
        for (const QStringList &row : rows)
            QCOMPARE(row.size(), 11);
        QCOMPARE(rows[1][0], QStringLiteral("Quick-Scan-Files/DCIM/100A/IMG, \"best\".jpg"));
        QCOMPARE(rows[1][2], QStringLiteral("12345"));
        QCOMPARE(rows[1][3], QStringLiteral("2024-07-14T10:30:00Z"));
        QCOMPARE(rows[1][8], QString(64, QLatin1Char('a')));
        // Leading formula characters are neutralised; the line break stays inside its field.
        QCOMPARE(rows[2][1], QStringLiteral("'=cmd|' /C calc'!A0\nsecond line"));
        // Only a leading formula character is guarded: this path starts with Q, so the = inside it
        // is kept as it is.
        QVERIFY(rows[2][0].startsWith(QLatin1Char('Q')));
        QCOMPARE(rows[3][9], QStringLiteral("failed"));
        QCOMPARE(rows[3][10], QStringLiteral("Cluster 12 is now used by another file"));
        // The failed entry has no sha256, so its hash column is empty rather than missing.
        QVERIFY(rows[3][8].isEmpty());
    }

    void dfxmlReadsBack()
    {
        QXmlStreamReader xml(RestoreRecord::dfxml({QStringLiteral("/dev/sdb1"), QStringLiteral("dataRecovery 0.1.0"), QDateTime()}, entries()));
        QStringList names;
        QStringList hashes;
        QStringList runs;
        QString sizes;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("filename"))
                names << xml.readElementText();
            else if (xml.name() == QLatin1String("filesize"))
                sizes += xml.readElementText() + QLatin1Char(' ');
            else if (xml.name() == QLatin1String("hashdigest")) {
                QCOMPARE(xml.attributes().value(QLatin1String("type")), QLatin1String("sha256"));
                hashes << xml.readElementText();
            } else if (xml.name() == QLatin1String("byte_run")) {
                runs << QStringLiteral("%1+%2@%3").arg(xml.attributes().value(QLatin1String("file_offset")),
                                                       xml.attributes().value(QLatin1String("len")),
                                                       xml.attributes().value(QLatin1String("img_offset")));
            }
        }
        // A parse error would end the loop early, so the XML is checked to be well formed before
        // its contents are trusted.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // The failed entry adds no filename or filesize, so only the two written files appear, in
        // entry order.
        QCOMPARE(names, (QStringList{QStringLiteral("Quick-Scan-Files/DCIM/100A/IMG, \"best\".jpg"), QStringLiteral("Quick-Scan-Files/=cmd.txt")}));
        QCOMPARE(sizes, QStringLiteral("12345 3 "));
        QCOMPARE(hashes.size(), 2);
        // Runs read back as file_offset+len@img_offset, and only the first entry has any.
        QCOMPARE(runs, (QStringList{QStringLiteral("0+8192@1048576"), QStringLiteral("8192+4153@2097152")}));
    }
};

QTEST_GUILESS_MAIN(TestRestoreRecord)
#include "tst_restorerecord.moc"
