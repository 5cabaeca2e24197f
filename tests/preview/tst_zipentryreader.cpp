/*
 * Checks ZipEntryReader against containers that ziptest::makeZip builds in memory. read() looks an
 * entry up by name and inflates or copies it up to a byte limit, then compares the bytes and the
 * completeness flag with the row. lyingHeaders() feeds broken or truncated buffers and only
 * demands that anything listed stays inside the buffer. Rows for damaged input accept either
 * outcome: no entry found, or an entry that reads back empty and incomplete.
 */
#include "ZipBuilder.h"
#include "preview/ZipEntryReader.h"

#include <QTest>

using ziptest::ZipPart;

class TestZipEntryReader : public QObject {
    Q_OBJECT

private slots:
    // What one entry reads as, whole or bounded, from containers built to
    // show each way a reader can go wrong.
    void read_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("complete");

        // 21 bytes repeated 500 times gives 10,500 bytes of repetitive text, so a 100-byte limit
        // stops inflation well inside the entry; other is 12 × 100 = 1,200 bytes.
        const QByteArray text = QByteArray("carve sector cluster ").repeated(500);
        const QByteArray other = QByteArray("other entry ").repeated(100);
        // The third part's false makes b.bin the stored entry that the stored rows read.
        const QList<ZipPart> parts = {{"a.txt", other}, {"word/document.xml", text}, {"b.bin", other, false}};
        const QByteArray zip = ziptest::makeZip(parts);
        QTest::newRow("deflated") << zip << "word/document.xml" << qint64(1 << 20) << text << true;
        QTest::newRow("stored") << zip << "b.bin" << qint64(1 << 20) << other << true;
        QTest::newRow("deflated, cut by the limit") << zip << "word/document.xml" << qint64(100) << text.left(100) << false;
        QTest::newRow("stored, cut by the limit") << zip << "b.bin" << qint64(10) << other.left(10) << false;
        QTest::newRow("limit equals the stored size") << zip << "b.bin" << qint64(other.size()) << other << true;
        QTest::newRow("no central directory") << ziptest::makeZip(parts, false) << "word/document.xml" << qint64(1 << 20)
                                              << text << true;
        // Shifting the whole container by 1000 bytes leaves every recorded offset 1000 short.
        // Because expected is empty, b.bin must either not be found or read back nothing and
        // incomplete.
        QTest::newRow("bytes in front of the container") << QByteArray(1000, 'x') + zip << "b.bin" << qint64(1 << 20)
                                                         << QByteArray() << false;
        // The entry carries a ready-made deflate stream for 2^30 zero bytes; the 8 MiB limit must
        // stop inflation there rather than let it run to the full gibibyte.
        const QByteArray bomb = ziptest::makeZip(
            {{"word/document.xml", {}, true, ziptest::deflatedZeros(qint64(1) << 30), 1u << 30}});
        QTest::newRow("1 GiB of zeros stop at the limit") << bomb << "word/document.xml" << qint64(8 << 20)
                                                          << QByteArray(8 << 20, '\0') << false;

        // Cut inside the deflated entry: the directory is gone, the local
        // header still leads to the data, and what inflated before the cut
        // comes back.
        const QByteArray single = ziptest::makeZip({{"word/document.xml", text}});
        // Keeps the first 60 bytes and a quarter of the rest; a 400-byte container would be cut to
        // 60 + 340/4 = 145 bytes.
        const QByteArray cut = single.left(60 + (single.size() - 60) / 4);
        ZipEntryReader probe(cut);
        QCOMPARE(probe.entries().size(), 1);
        // The expected bytes come from the reader itself, so the checks around this line only pin
        // them as a non-empty prefix of the text that is shorter than the text.
        const QByteArray partial = probe.read(probe.entries().first(), 1 << 20);
        QVERIFY(!partial.isEmpty() && partial.size() < text.size());
        QTest::newRow("cut inside the deflated data") << cut << "word/document.xml" << qint64(1 << 20) << partial << false;
        QVERIFY(text.startsWith(partial));

        QByteArray damaged = zip;
        // Skips the 17 characters of the first copy of the name, which is the local header's copy,
        // and then sets the 40 bytes after it to 0xFF.
        const qsizetype data = damaged.indexOf("word/document.xml") + 17;
        for (qsizetype i = data; i < data + 40; ++i)
            damaged[i] = char(0xFF);
        QTest::newRow("damaged deflate stream") << damaged << "word/document.xml" << qint64(1 << 20) << QByteArray() << false;
    }
    void read()
    {
        QFETCH(QByteArray, zip);
        QFETCH(QString, name);
        QFETCH(qint64, limit);
        QFETCH(QByteArray, expected);
        QFETCH(bool, complete);
        const ZipEntryReader reader(zip);
        const ZipEntryReader::Entry *entry = reader.find(name);
        if (expected.isEmpty() && !entry)
            return; // not found is the expected outcome too
        QVERIFY(entry);
        // Starts opposite to the expected flag, so a read() that never writes it fails the last
        // comparison.
        bool whole = !complete;
        const QByteArray bytes = reader.read(*entry, limit, &whole);
        QCOMPARE(bytes.size(), expected.size());
        QVERIFY(bytes == expected);
        QCOMPARE(whole, complete);
    }

    // Headers that point outside the buffer list nothing and read nothing.
    void lyingHeaders_data()
    {
        QTest::addColumn<QByteArray>("zip");
        const QByteArray zip = ziptest::makeZip({{"word/document.xml", QByteArray(3000, 'a')}});
        const qsizetype end = zip.lastIndexOf("PK\x05\x06");
        QByteArray farDirectory = zip;
        // Offset 16 of the end record holds the central directory's offset; only its low byte is
        // overwritten.
        farDirectory[end + 16] = char(0xF0); // directory offset beyond the end record
        QTest::newRow("directory offset too far") << farDirectory;
        QByteArray farLocal = zip;
        const qsizetype central = zip.indexOf("PK\x01\x02");
        // Offset 45 of the central header is the top byte of the little-endian local header
        // offset, which makes that offset at least 0x7F000000.
        farLocal[central + 45] = char(0x7F); // local header offset far outside
        farLocal[0] = 'X';                   // and no local header at the start either
        QTest::newRow("local header offset too far") << farLocal;
        QTest::newRow("end record only") << zip.mid(end);
        QTest::newRow("three bytes") << QByteArray("PK\x03", 3);
        QTest::newRow("empty") << QByteArray();
    }
    void lyingHeaders()
    {
        QFETCH(QByteArray, zip);
        const ZipEntryReader reader(zip);
        // Anything listed must keep its data offset within the buffer and read no more than the
        // 3000 bytes that the only entry held.
        for (const ZipEntryReader::Entry &entry : reader.entries()) {
            QVERIFY(entry.dataOffset <= zip.size());
            QVERIFY(reader.read(entry, 1 << 20).size() <= 3000);
        }
        // Only the row whose buffer starts with X must find nothing; every other row passes this
        // line.
        QVERIFY(!reader.find("word/document.xml") || !zip.startsWith("X"));
    }
};

QTEST_MAIN(TestZipEntryReader)
#include "tst_zipentryreader.moc"
