// Archive entries listed for the preview: TAR and ZIP made by real tools or
// by the ZIP builder, cut and damaged ones, and the list in the dialog.

#include "PreviewTestSupport.h"
#include "ZipBuilder.h"
#include "preview/ArchiveListing.h"
#include "preview/ArchivePreviewHandler.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace previewtest;

class TestArchiveListing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The samples directory must contain a ".complete-archives" marker; the failure message
        // names the directory that was checked.
        QVERIFY2(QFile::exists(samplesDir() + "/.complete-archives"), qPrintable("sample files missing in " + samplesDir()));
        // Archives in a known order: a file, a folder, a file in it, and a
        // path longer than a header's name field.
        QVERIFY(m_work.isValid());
        const QDir work(m_work.path());
        QVERIFY(work.mkpath(QStringLiteral("sub")) && work.mkpath(m_long));
        // Sizes are 5, 3000 and 7 bytes; 3000 bytes fill six 512-byte tar blocks, so b.bin's data
        // runs well past the cut used below.
        for (const auto &[name, size] : {std::pair{QStringLiteral("a.txt"), 5}, std::pair{QStringLiteral("sub/b.bin"), 3000},
                                         std::pair{m_long + QStringLiteral("/c.txt"), 7}}) {
            QFile f(work.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, 'x'));
        }
        for (const QString &format : {QStringLiteral("gnu"), QStringLiteral("ustar")}) {
            const QString out = work.filePath(format + QStringLiteral(".tar"));
            QProcess tar;
            tar.setWorkingDirectory(m_work.path());
            // --no-recursion with "sub" named explicitly puts the folder in once, in the order
            // given, so the expected entry list is fixed.
            tar.start(QStringLiteral("tar"), {QStringLiteral("--format=") + format, QStringLiteral("--no-recursion"), QStringLiteral("-cf"),
                                              out, QStringLiteral("a.txt"), QStringLiteral("sub"), QStringLiteral("sub/b.bin"),
                                              m_long + QStringLiteral("/c.txt")});
            QVERIFY(tar.waitForFinished());
            QCOMPARE(tar.exitCode(), 0);
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadOnly));
            m_tars.insert(format, f.readAll());
        }
    }

    void listings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("entries"); // "name size", "name/" for folders
        QTest::addColumn<bool>("truncated");
        // m_long is 60 + 1 + 50 = 111 characters, 117 with "/c.txt", which is past the 100-byte
        // name field of a tar header.
        const QStringList all{"a.txt 5", "sub/", "sub/b.bin 3000", m_long + "/c.txt 7"};
        const QByteArray gnu = m_tars.value("gnu");
        QTest::newRow("GNU tar, long name in its own entry") << gnu << "TAR" << all << false;
        QTest::newRow("ustar, long path split into prefix and name") << m_tars.value("ustar") << "TAR" << all << false;
        // Cut inside the data of its third entry: what came before is listed.
        QTest::newRow("tar cut") << gnu.left(3000) << "TAR" << all.mid(0, 3) << true;
        QByteArray damaged = gnu;
        // 1536 is 3 × 512, the block holding b.bin's header, and 148 is the checksum field within
        // it. The listing stops before that entry, keeping two and flagging truncation.
        damaged[1536 + 148] = '7'; // the third header's checksum
        QTest::newRow("tar with a bad header") << damaged << "TAR" << all.mid(0, 2) << true;
        // The 7z sample is recognized by format but yields no entries and is not truncated.
        QTest::newRow("7z names itself only") << readSample("bundle.7z") << "7-Zip" << QStringList{} << false;
        const QByteArray thousand(1000, 'x');
        // deflate defaults to true, so "dir/" is given empty data and false to make it a stored
        // entry; it must list as a folder.
        QTest::newRow("zip") << ziptest::makeZip({{"a.txt", "hello"}, {"dir/", {}, false}, {"dir/b.txt", thousand}}) << "ZIP"
                             << QStringList{"a.txt 5", "dir/", "dir/b.txt 1000"} << false;
        // With no central directory the stored entry must still be found from its local header
        // alone.
        QTest::newRow("zip without its directory") << ziptest::makeZip({{"a.txt", "hello", false}}, false) << "ZIP"
                                                   << QStringList{"a.txt 5"} << false;
        // Bytes that match no format give an empty format name and no entries, as empty input
        // does.
        QTest::newRow("noise") << QByteArray(4096, '\x5a') << "" << QStringList{} << false;
        QTest::newRow("empty") << QByteArray() << "" << QStringList{} << false;
    }
    void listings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, format);
        QFETCH(QStringList, entries);
        QFETCH(bool, truncated);
        const ArchiveListing listing = ArchiveListing::read(bytes);
        QCOMPARE(listing.format, format);
        QStringList shown;
        // Each entry is rendered in the column's text form so the whole list compares in one step.
        for (const ArchiveListing::Entry &entry : listing.entries) {
            if (entry.folder)
                shown << entry.name + QLatin1Char('/');
            else
                shown << entry.name + QLatin1Char(' ') + QString::number(entry.size);
        }
        QCOMPARE(shown, entries);
        QCOMPARE(listing.truncated, truncated);
    }

    // The dialog lists the entries off the GUI thread, then shows them.
    void dialogListsEntries()
    {
        auto dialog = showFile("bundle.tar", m_tars.value("gnu"));
        // showFile gives the tar bytes a .tar name; the dialog must have picked the archive
        // handler for them.
        auto *handler = dynamic_cast<ArchivePreviewHandler *>(dialog->activeHandler());
        QVERIFY(handler);
        // The listing finishes asynchronously, so the test polls isListed with a generous bound
        // before reading the widget.
        QTRY_VERIFY_WITH_TIMEOUT(handler->isListed(), 120000);
        QTreeWidget *list = dialog->findChild<QTreeWidget *>(QStringLiteral("archiveEntries"));
        QVERIFY(list);
        QCOMPARE(list->topLevelItemCount(), 4);
        // The fourth row must show the full long path, not a name cut at the header field's
        // length.
        QCOMPARE(list->topLevelItem(3)->text(0), m_long + QStringLiteral("/c.txt"));
        QCOMPARE(centralLabel(*dialog)->text(), QStringLiteral("TAR archive: 4 entries"));
    }

private:
    QTemporaryDir m_work;
    // Keyed by tar format name, "gnu" or "ustar", filled once in initTestCase.
    const QString m_long = QString(60, QLatin1Char('d')) + QLatin1Char('/') + QString(50, QLatin1Char('e'));
    QHash<QString, QByteArray> m_tars;
};

QTEST_MAIN(TestArchiveListing)
#include "tst_archivelisting.moc"
