/*
 * Checks OutputPaths, which turns names and folders read from a scanned file system into paths for
 * writing a restore. sanitizeFileName must return a single name that both Linux and Windows
 * accept, and isInside must tell whether a path stays within the output folder. folderParts turns
 * an original path into safe folder names, and UniqueNamer hands out a distinct path for each
 * claim within one job. The tests are tables of input and expected output.
 */
#include "recovery/OutputPaths.h"

#include <QTest>

class TestOutputPaths : public QObject {
    Q_OBJECT
private slots:
    void sanitize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "photo.JPG" << "photo.JPG";
        QTest::newRow("spaces and unicode") << "Größe Übersicht.txt" << "Größe Übersicht.txt";
        // Each separator becomes '_', so a name can never add a folder.
        QTest::newRow("slash") << "a/b" << "a_b";
        QTest::newRow("backslash") << "a\\b" << "a_b";
        // Names made only of dots become "unnamed".
        QTest::newRow("parent") << ".." << "unnamed";
        QTest::newRow("dot") << "." << "unnamed";
        QTest::newRow("dots only") << "...." << "unnamed";
        // Once the slashes are replaced, the dots are just part of a single name.
        QTest::newRow("escape") << "../../etc/passwd" << ".._.._etc_passwd";
        // Windows drops a trailing dot or space, so such a name would not
        // open there; a type folder "JPG " would be another than "JPG".
        QTest::newRow("trailing dot") << "trail.jpg." << "trail.jpg";
        QTest::newRow("trailing dots and spaces") << "a . . " << "a";
        QTest::newRow("trailing space on a folder") << "JPG " << "JPG";
        // Only trailing dots and spaces are dropped.
        QTest::newRow("leading space kept") << " a.txt" << " a.txt";
        // Device names, with any extension and in any case, name no file on
        // Windows.
        QTest::newRow("reserved name") << "con.jpg" << "_con.jpg";
        QTest::newRow("reserved, no extension") << "NUL" << "_NUL";
        QTest::newRow("reserved, two extensions") << "Aux.tar.gz" << "_Aux.tar.gz";
        // The device check looks at the part before the first dot with its spaces trimmed, so "prn
        // " counts as a device.
        QTest::newRow("reserved before a space") << "prn .txt" << "_prn .txt";
        QTest::newRow("reserved COM and LPT") << "com1.txt" << "_com1.txt";
        QTest::newRow("reserved LPT9") << "LPT9" << "_LPT9";
        // Trimming happens before the device check: "CON." loses its dot and then becomes "_CON".
        QTest::newRow("reserved after trimming") << "CON." << "_CON";
        // A digit of 0, or a two-digit number, does not make a device name.
        QTest::newRow("not reserved: COM0") << "COM0.txt" << "COM0.txt";
        QTest::newRow("not reserved: COM10") << "COM10" << "COM10";
        QTest::newRow("not reserved: longer name") << "console.log" << "console.log";
        QTest::newRow("not reserved: inside a name") << "my con.jpg" << "my con.jpg";
        // Newline, tab and DEL (0x7f) each become '_'.
        QTest::newRow("control chars") << QString("a\nb\tc") + QChar(0x7f) << "a_b_c_";
        // The embedded NUL, kept in the string by passing a length of 3, is replaced as well.
        QTest::newRow("nul") << QString::fromUtf8("x\0y", 3) << "x_y";
        QTest::newRow("characters FAT refuses") << "a\"b*c:d<e>f?g|h.txt" << "a_b_c_d_e_f_g_h.txt";
        QTest::newRow("percent kept") << "x%2.jpg" << "x%2.jpg";
        QTest::newRow("empty") << "" << "unnamed";
        QTest::newRow("blank") << "   " << "unnamed";
    }
    void sanitize()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(OutputPaths::sanitizeFileName(name), expected);
    }

    void longNamesKeepTheirExtension()
    {
        // 300 'é' characters take 600 bytes in UTF-8, over the 255-byte limit, which counts bytes
        // rather than characters; the shortened name keeps ".jpg".
        const QString name = QString(300, QChar(0x00e9)) + QStringLiteral(".jpg");
        const QString clean = OutputPaths::sanitizeFileName(name);
        QVERIFY(clean.toUtf8().size() <= 255);
        QVERIFY(clean.endsWith(QLatin1String(".jpg")));
    }

    void inside_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        QTest::newRow("child") << "/t/out/JPG/a.jpg" << true;
        QTest::newRow("parent hop") << "/t/out/../a.jpg" << false;
        // Paths are compared by component, not by string prefix.
        QTest::newRow("sibling prefix") << "/t/outside/a.jpg" << false;
        // The folder itself does not count as inside it.
        QTest::newRow("itself") << "/t/out" << false;
        // ".." is resolved before the comparison.
        QTest::newRow("hop back in") << "/t/out/JPG/../PNG/x.png" << true;
    }
    void inside()
    {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QCOMPARE(OutputPaths::isInside(QStringLiteral("/t/out"), path), inside);
    }

    // A file's folders on the scanned file system become folders of the
    // restore: nothing in them may climb out of it or name a device.
    void folderParts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("nested") << "/DCIM/100CANON/IMG_0001.JPG" << QStringList{"DCIM", "100CANON"};
        QTest::newRow("root") << "/a.jpg" << QStringList{};
        QTest::newRow("doubled separators") << "//Photos//2024/a.jpg" << QStringList{"Photos", "2024"};
        // ".." and "." are dropped rather than resolved, so ".." does not remove "x".
        QTest::newRow("dot-dot and dot dropped") << "/../x/./../y/a.jpg" << QStringList{"x", "y"};
        QTest::newRow("backslashes split") << "\\Docs\\..\\Work\\a.doc" << QStringList{"Docs", "Work"};
        // Each part is cleaned like a file name: ':' is replaced, a device name gets a prefix and
        // a trailing ". " is trimmed. The last part, "f", is the file name and is dropped.
        QTest::newRow("unsafe characters and devices") << "/a:b/CON/tail. /f" << QStringList{"a_b", "_CON", "tail"};
    }

    void folderParts()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, parts);
        QCOMPARE(OutputPaths::folderParts(path), parts);
    }

    void namesAreUniqueWithinAJob()
    {
        // Remembers every path it has handed out. A repeat gets " (n)" before its last extension,
        // or at the end when there is none.
        OutputPaths::UniqueNamer namer;
        QCOMPARE(namer.claim("/o/JPG", "a.jpg"), QStringLiteral("/o/JPG/a.jpg"));
        QCOMPARE(namer.claim("/o/JPG", "a.jpg"), QStringLiteral("/o/JPG/a (1).jpg"));
        // A trailing slash names the same folder, so the count goes on to 2.
        QCOMPARE(namer.claim("/o/JPG/", "a.jpg"), QStringLiteral("/o/JPG/a (2).jpg"));
        QCOMPARE(namer.claim("/o/PNG", "a.jpg"), QStringLiteral("/o/PNG/a.jpg"));
        QCOMPARE(namer.claim("/o/X", "README"), QStringLiteral("/o/X/README"));
        QCOMPARE(namer.claim("/o/X", "README"), QStringLiteral("/o/X/README (1)"));
        // A name that starts with a dot is treated as having no extension.
        QCOMPARE(namer.claim("/o/X", ".hidden"), QStringLiteral("/o/X/.hidden"));
        QCOMPARE(namer.claim("/o/X", ".hidden"), QStringLiteral("/o/X/.hidden (1)"));
        // Case-insensitively unique, and a "%" in a name is not a placeholder.
        QCOMPARE(namer.claim("/o/JPG", "A.JPG"), QStringLiteral("/o/JPG/A (3).JPG"));
        QCOMPARE(namer.claim("/o/Y", "x%2.jpg"), QStringLiteral("/o/Y/x%2.jpg"));
        QCOMPARE(namer.claim("/o/Y", "X%2.JPG"), QStringLiteral("/o/Y/X%2 (1).JPG"));
    }
};

QTEST_GUILESS_MAIN(TestOutputPaths)
#include "tst_outputpaths.moc"
