// Restores crafted records from a small FAT16 image whose data sectors carry a
// known pattern, so every byte of the output can be checked.

#include "recovery/TSKRecoveryWorker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The image is 16 MiB; mkfs.fat takes its size in KiB, so it is given 16384.
constexpr qint64 kImageSize = 16 * 1024 * 1024;
// This is sector 2000, byte 1024000. From here to the end, every byte is patternByte of its own
// offset.
constexpr qint64 kPatternFrom = 2000 * 512; // well past the FAT16 metadata

// offset * 31 alone repeats every 256 bytes, and 512 is a multiple of 256, so every sector would
// look the same; adding the sector number makes the sectors differ. At byte 1024000: 31744000 +
// 2000 = 31746000, whose low byte is 208.
char patternByte(qint64 offset)
{
    return char((offset * 31 + offset / 512) & 0xff);
}

// Turns "start:length,start:length" into FileRuns in the same order; empty text gives no runs.
QList<FileRun> parseRuns(const QString &text)
{
    QList<FileRun> runs;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList p = part.split(QLatin1Char(':'));
        runs.append(FileRun{p.at(0).toULongLong(), p.at(1).toULongLong()});
    }
    return runs;
}

} // namespace

class TestTskRecoveryWorker : public QObject {
    Q_OBJECT
private:
    // m_dir lives as long as the test object, so the image inside it stays available to every
    // test.
    QTemporaryDir m_dir;
    QString m_image;
    // This is the whole image after patterning, which expectedBytes slices to get the bytes a
    // restore should produce.
    QByteArray m_imageBytes;

    // Each "sector:bytes" part takes that many image bytes starting at sector * 512. mid stops at
    // the image's end, so a part reaching past it gives fewer bytes.
    QByteArray expectedBytes(const QString &segments)
    {
        QByteArray out;
        for (const QString &part : segments.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList p = part.split(QLatin1Char(':'));
            out += m_imageBytes.mid(p.at(0).toLongLong() * 512, p.at(1).toLongLong());
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        m_image = m_dir.filePath(QStringLiteral("fat16.img"));
        // -C makes mkfs.fat create the image file itself, at the given size in KiB.
        QCOMPARE(QProcess::execute(QStringLiteral("mkfs.fat"),
                                   {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("16"), m_image,
                                    QString::number(kImageSize / 1024)}),
                 0);
        QFile f(m_image);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // 16777216 - 1024000 = 15753216 bytes of pattern, written over everything past
        // kPatternFrom.
        QByteArray pattern(int(kImageSize - kPatternFrom), '\0');
        for (qint64 i = 0; i < pattern.size(); ++i)
            pattern[i] = patternByte(kPatternFrom + i);
        QVERIFY(f.seek(kPatternFrom));
        QCOMPARE(f.write(pattern), qint64(pattern.size()));
        f.close();
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The image is read back after writing, so the expected bytes also include what mkfs.fat
        // wrote before the pattern.
        m_imageBytes = f.readAll();
    }

    void restoresRecordedRuns_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<QString>("runs");
        QTest::addColumn<QString>("segments"); // sector:bytes of the image, in output order
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        // Runs count 512-byte units. 16 units give 8192 bytes from sector 3000, and only the 1808
        // bytes still missing of 10000 come from sector 5000.
        QTest::newRow("cut at the recorded size") << quint64(10000) << "3000:16,5000:4" << "3000:8192,5000:1808" << true << "";
        // All 1000 bytes come from the first run, so the second run, far past the 16 MiB image, is
        // never read and the file still succeeds.
        QTest::newRow("runs past the size are not read") << quint64(1000) << "3000:4,999999999:5" << "3000:1000" << true << "";
        // A zero-length run adds nothing; the 1024 bytes are 2 units from sector 4000.
        QTest::newRow("empty run skipped") << quint64(1024) << "3000:0,4000:2" << "4000:1024" << true << "";
        // A file that cannot be read whole is a failure and leaves nothing
        // behind, whatever part of it was read.
        QTest::newRow("second of three fails") << quint64(5000) << "3000:2,90000000:2,4000:6" << "3000:1024" << false
                                               << "Failed reading cluster run at cluster 90000000";
        // With size 0, the run is read until the image ends. expectedBytes clips segment
        // 30000:1441792 to the 1417216 bytes from sector 30000 to the end, and bytesWritten must
        // match that.
        QTest::newRow("huge run, size unknown") << quint64(0) << "30000:1000000000000000" << "30000:1441792" << false
                                                << "Failed reading cluster run at cluster 30000";
        // Size 1 takes a single byte of the 2^50-unit run and succeeds.
        QTest::newRow("huge run, huge size") << quint64(1) << "30000:1125899906842624" << "30000:1" << true << "";
        // Size 2^62 with the same run reads to the image end and then fails, like the row with
        // size 0.
        QTest::newRow("huge size, huge run") << quint64(4611686018427387904ULL) << "30000:1125899906842624"
                                             << "30000:1441792" << false << "Failed reading cluster run at cluster 30000";
        // Two 2-unit runs give 2048 bytes, short of 5000, so the file fails with both counts in
        // its message.
        QTest::newRow("runs shorter than the size") << quint64(5000) << "3000:2,4000:2" << "3000:1024,4000:1024" << false
                                                    << "Incomplete: 2048 of 5000 bytes written";
        // A start of 2^62 fails before any byte is read, so the expected segment is empty.
        QTest::newRow("start past any disk") << quint64(100) << "4611686018427387904:1" << "" << false
                                             << "Failed reading cluster run at cluster 4611686018427387904";
        QTest::newRow("no runs") << quint64(100) << "" << "" << false << "No runlist recorded. Cannot recover this file.";
        // Listed, so the user knows it existed, but an empty file is not written.
        QTest::newRow("empty") << quint64(0) << "" << "" << false << "Not written: the file is empty";
    }
    void restoresRecordedRuns()
    {
        QFETCH(quint64, size);
        QFETCH(QString, runs);
        QFETCH(QString, segments);
        QFETCH(bool, success);
        QFETCH(QString, error);

        DeletedFileMetadata file;
        file.fileName = QStringLiteral("data.bin");
        file.extension = QStringLiteral("bin");
        file.fileSize = size;
        file.runlist = parseRuns(runs);
        QTemporaryDir out;
        TSKRecoveryWorker worker;
        worker.setParameters({file}, openOutputFolder(out.path()), m_image);
        QSignalSpy results(&worker, &TSKRecoveryWorker::fileRecovered);
        QSignalSpy finished(&worker, &TSKRecoveryWorker::recoveryFinished);
        // No wait follows startRecovery and both spies are read at once, so the whole job, its
        // signals included, has to run within this call.
        worker.startRecovery();
        QCOMPARE(finished.size(), 1);
        // The job message stays "All files recovered" even when this file failed; only the
        // per-file result shows the failure.
        QCOMPARE(finished.first().at(1).toString(), QStringLiteral("All files recovered"));
        QCOMPARE(results.size(), 1);
        const auto result = results.first().first().value<RecoveryResult>();
        QCOMPARE(result.success, success);
        QCOMPARE(result.errorMessage, error);
        // skippedEmpty is expected only for the row with size 0 and no runs.
        QCOMPARE(result.skippedEmpty, size == 0 && runs.isEmpty());
        const QByteArray expected = expectedBytes(segments);
        // This is compared before the success branch, so a failed file must still report the bytes
        // it read before stopping.
        QCOMPARE(result.bytesWritten, qint64(expected.size()));
        if (!success) {
            QVERIFY(result.outputPath.isEmpty());
            // Not under its name, nor under a temporary one.
            QCOMPARE(QDir(out.path() + QStringLiteral("/BIN")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
            return;
        }
        // Output goes into a folder named after the upper-cased extension, BIN, under the chosen
        // folder.
        QCOMPARE(result.outputPath, out.path() + QStringLiteral("/BIN/data.bin"));
        QFile written(result.outputPath);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll() == expected);
    }

    // An entry that claims 16 GiB on an 8 MiB volume gives the volume's size
    // of bytes at most, and says it was cut.
    void fileClaimingMoreThanItsVolumeIsCut()
    {
        // The fixture script builds this image, so the test needs python3 and the script under
        // DR_SOURCE_DIR.
        const QString image = m_dir.filePath(QStringLiteral("claims.img"));
        QCOMPARE(QProcess::execute(QStringLiteral("python3"), {QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_ext2_claims.py"), image}), 0);
        DeletedFileMetadata file;
        file.fileName = QStringLiteral("victim.bin");
        file.extension = QStringLiteral("bin");
        file.fileSize = quint64(16) << 30;
        file.mftEntryId = 12;
        // No runlist is set: the file is read through its metadata entry 12 instead.
        file.readThroughMetadata = true;
        QTemporaryDir out;
        TSKRecoveryWorker worker;
        worker.setParameters({file}, openOutputFolder(out.path()), image);
        QSignalSpy results(&worker, &TSKRecoveryWorker::fileRecovered);
        worker.startRecovery();
        QCOMPARE(results.size(), 1);
        const auto result = results.first().first().value<RecoveryResult>();
        // 8 << 20 is 8 MiB, the volume's size, against the 16 << 30 that the entry claims.
        QCOMPARE(result.bytesWritten, qint64(8) << 20);
        QVERIFY2(result.errorMessage.startsWith(QLatin1String("The file claims more bytes than its volume holds")),
                 qPrintable(result.errorMessage));
    }

    void outputNames_data()
    {
        QTest::addColumn<QString>("outputFolderSuffix");
        QTest::addColumn<QStringList>("names");      // fileName|extension
        QTest::addColumn<QStringList>("relative");   // expected paths below the folder
        // The folder is the extension in upper case, or UNKNOWN when there is none. A name lacking
        // its extension gets it appended, as notes becomes notes.txt, while non-ASCII names pass
        // through unchanged.
        QTest::newRow("names and type folders")
            << "" << QStringList{"photo.JPG|jpg", "notes|txt", "README|", "Größe Übersicht.txt|txt"}
            << QStringList{"JPG/photo.JPG", "TXT/notes.txt", "UNKNOWN/README", "TXT/Größe Übersicht.txt"};
        // A trailing slash on the folder gives no doubled slash in the output path.
        QTest::newRow("folder ending in a slash") << "/" << QStringList{"a.png|png"} << QStringList{"PNG/a.png"};
        // Unique in any case: FAT, exFAT and NTFS targets fold case.
        QTest::newRow("same name twice") << "" << QStringList{"a.jpg|jpg", "a.jpg|jpg", "A.JPG|jpg"}
                                         << QStringList{"JPG/a.jpg", "JPG/a (1).jpg", "JPG/A (2).JPG"};
        // ? : * " < > each become _, while % is kept.
        QTest::newRow("characters FAT refuses") << "" << QStringList{"a?b:c*.txt|txt", "\"q\" <x>.jpg|jpg", "100%|txt"}
                                                << QStringList{"TXT/a_b_c_.txt", "JPG/_q_ _x_.jpg", "TXT/100%.txt"};
        // Slashes, control characters and a bare .. become _ or unnamed, so no result climbs out
        // of the folder, as the last check of outputNames confirms.
        QTest::newRow("hostile names")
            << "" << QStringList{"..|", "a/b|", "../../escape|txt", "x|../..", QString("bell\a.txt|txt")}
            << QStringList{"UNKNOWN/unnamed", "UNKNOWN/a_b", "TXT/.._.._escape.txt", ".._/x..._", "TXT/bell_.txt"};
        // A trailing dot and a trailing space are dropped, and reserved device names such as con
        // and LPT1 get a leading _.
        QTest::newRow("names Windows would not open")
            << "" << QStringList{"trail.jpg.|", "con.jpg|jpg", "a|jpg ", "LPT1|"}
            << QStringList{"UNKNOWN/trail.jpg", "JPG/_con.jpg", "JPG/a.jpg", "UNKNOWN/_LPT1"};
    }
    void outputNames()
    {
        QFETCH(QString, outputFolderSuffix);
        QFETCH(QStringList, names);
        QFETCH(QStringList, relative);
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("out"));
        QList<DeletedFileMetadata> files;
        for (const QString &entry : names) {
            DeletedFileMetadata f;
            f.fileName = entry.section(QLatin1Char('|'), 0, 0);
            f.extension = entry.section(QLatin1Char('|'), 1);
            f.fileSize = 10;
            // One run of one unit at sector 3000 covers the 10 bytes of every file.
            f.runlist = {{3000, 1}};
            files << f;
        }
        TSKRecoveryWorker worker;
        worker.setParameters(files, openOutputFolder(folder + outputFolderSuffix), m_image);
        QSignalSpy results(&worker, &TSKRecoveryWorker::fileRecovered);
        worker.startRecovery();
        // There is one result per file, in the order the files were given.
        QCOMPARE(results.size(), relative.size());
        for (int i = 0; i < relative.size(); ++i) {
            const auto r = results.at(i).first().value<RecoveryResult>();
            QVERIFY2(r.success, qPrintable(r.errorMessage));
            QCOMPARE(r.outputPath, folder + QLatin1Char('/') + relative.at(i));
            QVERIFY(QFile::exists(r.outputPath));
        }
        // Nothing was written outside the target folder.
        QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"out"});
    }

    // random and fat are tokens that jobFailures swaps for a generated file and for the FAT16
    // image.
    void jobFailures_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing disk") << "/no/such/disk.img" << "Unable to open disk";
        QTest::newRow("no file system") << "random" << "Unable to open filesystem";
        // An empty list on a readable file system starting at offset 0 finishes with success.
        QTest::newRow("empty list, file system at 0") << "fat" << "All files recovered";
    }
    void jobFailures()
    {
        QFETCH(QString, source);
        QFETCH(QString, message);
        QString path = source;
        // This is 1 MiB of pattern bytes from past the FAT metadata: readable, but with no file
        // system to open.
        if (source == QLatin1String("random")) {
            path = m_dir.filePath(QStringLiteral("random.img"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(m_imageBytes.mid(int(kPatternFrom), 1 << 20));
        } else if (source == QLatin1String("fat")) {
            path = m_image;
        }
        TSKRecoveryWorker worker;
        worker.setParameters({}, openOutputFolder(m_dir.filePath(QStringLiteral("unused"))), path);
        QSignalSpy results(&worker, &TSKRecoveryWorker::fileRecovered);
        QSignalSpy finished(&worker, &TSKRecoveryWorker::recoveryFinished);
        worker.startRecovery();
        // None of these cases sends a per-file result.
        QCOMPARE(results.size(), 0);
        QCOMPARE(finished.size(), 1);
        // The success flag is true only alongside the message All files recovered.
        QCOMPARE(finished.first().at(0).toBool(), message == QLatin1String("All files recovered"));
        QCOMPARE(finished.first().at(1).toString(), message);
    }

    void unwritableTarget()
    {
        DeletedFileMetadata f;
        f.fileName = QStringLiteral("a.txt");
        f.extension = QStringLiteral("txt");
        f.fileSize = 10;
        f.runlist = {{3000, 1}};
        TSKRecoveryWorker worker;
        // No folder can be created under /proc, so opening the output file fails.
        worker.setParameters({f}, openOutputFolder(QStringLiteral("/proc/cannot/write")), m_image);
        QSignalSpy results(&worker, &TSKRecoveryWorker::fileRecovered);
        worker.startRecovery();
        QCOMPARE(results.size(), 1);
        const auto r = results.first().first().value<RecoveryResult>();
        QVERIFY(!r.success);
        QCOMPARE(r.errorMessage, QStringLiteral("Cannot open output file for writing"));
    }

    // A device path stays as it is, and a path starting with a drive letter gives that letter's
    // device path. A physical drive name or a Unix path gives an empty string.
    void driveFromPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("drive");
        QTest::newRow("device") << "\\\\.\\E:" << "\\\\.\\E:";
        QTest::newRow("letter") << "D:\\photos\\a.jpg" << "\\\\.\\D:";
        QTest::newRow("physical") << "PhysicalDrive1" << "";
        QTest::newRow("unix") << "/photos/a.jpg" << "";
    }
    void driveFromPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, drive);
        QCOMPARE(TSKRecoveryWorker::extractDriveFromPath(path), drive);
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestTskRecoveryWorker)
#include "tst_tskrecoveryworker.moc"
