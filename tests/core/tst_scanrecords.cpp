/*
 * Tests the scan record types: their default values, their registration by name with the meta-type
 * system, and the extension helper measured against QFileInfo. It also checks that a record
 * survives a QVariant round trip and a hand-over to another thread. registerScanRecordTypes runs
 * once before all tests, since the by-name lookups depend on it.
 */
#include "core/ScanRecords.h"

#include <QFileInfo>
#include <QMetaType>
#include <QTest>
#include <QThread>
#include <QVariant>

class TestScanRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerScanRecordTypes(); }

    void defaults()
    {
        // A fresh record has id -1 and is marked not valid; ScannedFile and RecoveryResult start
        // at zero and not successful.
        const DeletedFileMetadata d;
        QCOMPARE(d.id, qint64(-1));
        QVERIFY(!d.created.isValid());
        QVERIFY(!d.modified.isValid());
        QVERIFY(!d.isDirectory);
        QVERIFY(!d.isValid);
        QVERIFY(d.runlist.isEmpty());
        QCOMPARE(d.partitionOffset, qint64(0));
        const ScannedFile s;
        QCOMPARE(s.id, qint64(0));
        QCOMPARE(s.sectorSize, quint64(0));
        const RecoveryResult r;
        QVERIFY(!r.success);
        QCOMPARE(r.bytesWritten, qint64(0));
    }

    void registeredByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("scanned") << QStringLiteral("ScannedFile");
        QTest::newRow("shared list") << QStringLiteral("QSharedPointer<QList<ScannedFile>>");
        QTest::newRow("list") << QStringLiteral("QList<ScannedFile>");
        QTest::newRow("deleted") << QStringLiteral("DeletedFileMetadata");
        QTest::newRow("result") << QStringLiteral("RecoveryResult");
    }
    void registeredByName()
    {
        QFETCH(QString, name);
        // fromName finds a type only once it is registered, so a row fails if
        // registerScanRecordTypes leaves that name out.
        QVERIFY2(QMetaType::fromName(name.toLatin1()).isValid(), qPrintable(name));
    }

    // The records' extension is what QFileInfo calls the suffix, also for
    // names a file system allows and a path parser reads its own way.
    void extensionIsTheSuffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << QStringLiteral("Photo.JPG") << QStringLiteral("jpg");
        QTest::newRow("two dots") << QStringLiteral("backup.tar.GZ") << QStringLiteral("gz");
        QTest::newRow("leading dot") << QStringLiteral(".bashrc") << QStringLiteral("bashrc");
        QTest::newRow("trailing dot") << QStringLiteral("name.") << QString();
        QTest::newRow("none") << QStringLiteral("README") << QString();
        QTest::newRow("empty") << QString() << QString();
        // Only the last path component counts: in a.b/c that is c, which has no dot.
        QTest::newRow("separator after the dot") << QStringLiteral("a.b/c") << QString();
        QTest::newRow("separator before the dot") << QStringLiteral("a/b.Txt") << QStringLiteral("txt");
        QTest::newRow("backslash") << QStringLiteral("x\\y.doc") << QStringLiteral("doc");
        // Lowercasing goes beyond ASCII: the suffix ÉPS becomes éps.
        QTest::newRow("non-ASCII") << QStringLiteral("\u00C9T\u00C9.\u00C9PS") << QStringLiteral("\u00E9ps");
    }
    void extensionIsTheSuffix()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QCOMPARE(recordExtension(name), extension);
        QCOMPARE(recordExtension(name), QFileInfo(name).suffix().toLower());
        // QCOMPARE treats a null and an empty QString as equal, so only this check holds the
        // helper to QFileInfo's choice between the two, as for "name.".
        QCOMPARE(recordExtension(name).isNull(), QFileInfo(name).suffix().toLower().isNull());
    }

    void variantRoundTrip()
    {
        DeletedFileMetadata d;
        d.fileName = QStringLiteral("a.jpg");
        d.runlist = {{10, 2}, {40, 1}};
        // The copy taken out of the QVariant keeps both runs, in order.
        const auto back = qvariant_cast<DeletedFileMetadata>(QVariant::fromValue(d));
        QCOMPARE(back.fileName, d.fileName);
        QCOMPARE(back.runlist.size(), 2);
        QCOMPARE(back.runlist.at(1).startCluster, quint64(40));
    }

    // A record handed to another thread keeps its runs even when the sender
    // changes its own copy afterwards.
    void crossThreadCopy()
    {
        DeletedFileMetadata d;
        d.runlist = {{5, 3}, {9, 1}};
        QList<FileRun> seen;
        // The lambda takes its copy when the thread object is created, before the edits below.
        QThread *t = QThread::create([copy = d, &seen] { seen = copy.runlist; });
        // Writing into d's list detaches it from the shared data, so the thread still sees the run
        // starting at 5 first.
        d.runlist[0].startCluster = 999;
        d.runlist.clear();
        t->start();
        t->wait();
        delete t;
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0).startCluster, quint64(5));
    }
};

QTEST_GUILESS_MAIN(TestScanRecords)
#include "tst_scanrecords.moc"
