// What a restore puts back beyond the bytes, on a real FAT32 image scanned by
// the real quick and deep scans: deleted files under their original folders
// with their recorded times, carved files named and dated from their content,
// folders dated by their newest file, and report.csv and the DFXML file
// listing every file with a SHA-256 that matches the file on disk and byte
// runs that hold those bytes in the image. Then the target checks made before
// anything is written: a selection larger than a small tmpfs is refused, and
// a file over 4 GiB is left out of a FAT target with its reason.

#include "database/DatabaseManager.h"
#include "deepscan/DeepScanner.h"
#include "quickscan/QuickScanWorker.h"
#include "recovery/ContentFacts.h"
#include "recovery/RestoreJob.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray sha256Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Returns an empty array when the file cannot be opened, so a check that hashes the result then
// compares the digest of no bytes and fails.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The child's stderr goes to the test's own, so a failing fixture script or mount shows why. The
// call succeeds only if the program finishes within two minutes, exits normally and returns 0. A
// program that cannot start makes waitForFinished fail, so the result is false.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A mount that is undone when the test ends.
class Mount {
public:
    // The mount point is created first and then appended as the last argument, so args carry only
    // options and the source, such as "tmpfs" or an image file. The mount is tried only when
    // running as root. `program` lets fusefat be used with the same trailing mount point.
    Mount(const QString &where, const QStringList &args, const QString &program = QStringLiteral("mount")) : m_where(where)
    {
        QDir().mkpath(where);
        m_ok = ::geteuid() == 0 && run(program, args + QStringList{where});
    }
    ~Mount()
    {
        // Only a mount this object made is undone, so a failed attempt never unmounts whatever
        // else is at that path.
        if (m_ok)
            run(QStringLiteral("umount"), {m_where});
    }
    bool ok() const { return m_ok; }

private:
    QString m_where;
    bool m_ok = false;
};

// Returns the modification time in whole seconds, the unit the checks compare against
// toSecsSinceEpoch(). Returns -1 when stat fails.
qint64 mtimeSeconds(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_mtime) : -1;
}

// Returns the access time in whole seconds, with the same -1 on failure as mtimeSeconds.
qint64 atimeSeconds(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_atime) : -1;
}

// One CSV line split into fields (quoted fields may hold commas).
QStringList csvFields(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            // Inside quotes, a doubled quote stands for one literal quote: one '"' is added and
            // the second is skipped. For example, `a,"b,""c""",d` splits into "a", `b,"c"` and
            // "d".
            if (c == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"'))
                field += c, ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            // The opening quote itself is dropped, and commas are literal until the closing quote.
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no trailing comma, so it is appended after the loop. An empty line
    // therefore gives one empty field, not none.
    fields << field;
    return fields;
}

// Holds one DFXML fileobject as far as the checks need it. size stays -1 when no filesize element
// was read, and that then fails the size comparison.
struct FileObject {
    QString filename;
    qint64 size = -1;
    QByteArray sha256;
    QList<QPair<qint64, qint64>> runs; // image offset, length
};

QList<FileObject> readDfxml(const QByteArray &xml)
{
    QList<FileObject> objects;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        // Only start elements are looked at. Each fileobject opens a new entry, and later
        // filename, filesize, hashdigest and byte_run elements fill the most recent one. Elements
        // before the first fileobject are skipped. Each byte_run appends one (img_offset, len)
        // pair in document order.
        if (r.name() == QLatin1String("fileobject"))
            objects.append(FileObject());
        else if (objects.isEmpty())
            continue;
        else if (r.name() == QLatin1String("filename"))
            objects.last().filename = r.readElementText();
        else if (r.name() == QLatin1String("filesize"))
            objects.last().size = r.readElementText().toLongLong();
        else if (r.name() == QLatin1String("hashdigest"))
            objects.last().sha256 = r.readElementText().toLatin1();
        else if (r.name() == QLatin1String("byte_run"))
            objects.last().runs.append({r.attributes().value(QLatin1String("img_offset")).toLongLong(),
                                        r.attributes().value(QLatin1String("len")).toLongLong()});
    }
    // Any XML error discards everything, so a malformed file fails the object count instead of
    // giving partial results.
    return r.hasError() ? QList<FileObject>() : objects;
}

} // namespace

// initTestCase builds the image, the scanned database and the expected digests once. Each test
// then restores from that shared state into its own temporary target.
class TestRestoreFacts : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_image;
    DatabaseManager m_db;
    // Only the values are used, as the set of digests that every restored file must match.
    QHash<QString, QByteArray> m_shaByPath; // original path -> sha256
    // Holds the quick-scan records of files only; directory records are dropped.
    QList<DeletedFileMetadata> m_quick;
    // Selects jpg, pdf and mp3 from both scans. checksTheTargetFirst copies it and widens it.
    RestoreSelection m_all;

    // Runs a job through both phases. resolve() emits resolved with the RestoreSummary, the check
    // made before writing, and start() writes and emits finished with the report. A timeout in
    // either phase returns a default report, which the callers' checks then fail. The summary is
    // copied out before start(), so a refused target can still be inspected.
    RestoreReport restore(const QString &target, bool keepFolders, bool contentNames, const RestoreSelection &selection,
                          RestoreSummary *summary = nullptr)
    {
        RestoreJob::Options options;
        options.databasePath = m_db.databasePath();
        options.drivePath = m_image;
        options.chosenFolder = target;
        options.keepFolderStructure = keepFolders;
        options.contentNames = contentNames;
        RestoreJob job(options, selection);
        QSignalSpy resolved(&job, &RestoreJob::resolved);
        QSignalSpy finished(&job, &RestoreJob::finished);
        job.resolve();
        if (!resolved.wait(30000))
            return {};
        if (summary)
            *summary = resolved.first().first().value<RestoreSummary>();
        job.start();
        // The spy is checked first because finished may already have been emitted by the time
        // start() returns. wait() only catches a new emission, so waiting then would block until
        // the timeout.
        if (finished.isEmpty() && !finished.wait(120000))
            return {};
        return finished.first().first().value<RestoreReport>();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The fixture script writes restorefacts.img and a TSV of the originals into the temporary
        // directory. Both are read from there.
        QVERIFY(run(QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_restore_facts_image.sh"), {m_dir.path()}));
        m_image = m_dir.filePath(QStringLiteral("restorefacts.img"));
        for (const QByteArray &line : readAll(m_dir.filePath(QStringLiteral("restorefacts.tsv"))).split('\n')) {
            const QList<QByteArray> cols = line.split('\t');
            // Only lines with exactly three tab-separated columns count, so the empty piece after
            // the final newline is ignored.
            if (cols.size() == 3)
                m_shaByPath.insert(QString::fromUtf8(cols[0]), cols[2]);
        }
        QVERIFY(m_db.openDatabase(m_dir.filePath(QStringLiteral("db"))));

        QThread quickThread;
        auto *quick = new QuickScanWorker;
        quick->setDatabaseManager(&m_db);
        quick->setDrivePath(m_image);
        quick->moveToThread(&quickThread);
        // Each worker is deleted in its own thread once quit() ends that thread's loop. wait()
        // keeps the QThread from being destroyed while it still runs.
        connect(&quickThread, &QThread::finished, quick, &QObject::deleteLater);
        QSignalSpy quickDone(quick, &QuickScanWorker::quickScanFinished);
        quickThread.start();
        // The call is queued so that startQuickScan runs on quickThread, not on the test thread.
        // The quick scan must finish before the deep scan starts.
        QMetaObject::invokeMethod(quick, &QuickScanWorker::startQuickScan, Qt::QueuedConnection);
        QVERIFY(quickDone.wait(60000));
        quickThread.quit();
        quickThread.wait();

        QThread deepThread;
        auto *deep = new DeepScanner;
        deep->setDatabaseManager(&m_db);
        deep->setDriveType(QStringLiteral("SSD"));
        deep->moveToThread(&deepThread);
        connect(&deepThread, &QThread::finished, deep, &QObject::deleteLater);
        QSignalSpy deepDone(deep, &DeepScanner::scanCompleted);
        deepThread.start();
        // The slot is invoked by name, so a wrong name only shows at run time: invokeMethod's
        // result is not checked, and deepDone.wait then times out.
        QMetaObject::invokeMethod(deep, "startScanWithDrivePath", Qt::QueuedConnection, Q_ARG(QString, m_image));
        QVERIFY(deepDone.wait(120000));
        deepThread.quit();
        deepThread.wait();

        for (const DeletedFileMetadata &f : m_db.getAllDeletedFiles()) {
            if (!f.isDirectory)
                m_quick << f;
        }
        QCOMPARE(m_quick.size(), 3);
        // Both scans get the same three types. The data rows expect three quick files and three
        // carved ones.
        m_all.quickTypes = m_all.deepTypes = {QStringLiteral("jpg"), QStringLiteral("pdf"), QStringLiteral("mp3")};
    }

    void restoresFoldersTimesNamesAndRecord_data()
    {
        QTest::addColumn<bool>("keepFolders");
        QTest::addColumn<bool>("contentNames");
        QTest::addColumn<QStringList>("paths"); // every restored file, relative to the recovery folder
        // Deleted names on FAT lose their first letter; libtsk shows "_".
        QTest::newRow("original folders, names from content")
            << true << true
            << QStringList{QStringLiteral("Quick-Scan-Files/DCIM/100CANON/_MG_0001.JPG"), QStringLiteral("Quick-Scan-Files/Documents/Reports/_3.pdf"),
                           QStringLiteral("Quick-Scan-Files/Music/Band/_ong.mp3"), QStringLiteral("Deep-Scan-Files/JPG/2019-12-31 23.59.58 NIKON D750.jpg"),
                           QStringLiteral("Deep-Scan-Files/PDF/Annual Plan.pdf"), QStringLiteral("Deep-Scan-Files/MP3/The Artist - Song Title.mp3")};
        // With both options off, quick files go under a type folder with their recorded names.
        // Carved files are named by type and the number the scan gave, which the rows match with
        // "*".
        QTest::newRow("flat, names by type and number")
            << false << false
            << QStringList{QStringLiteral("Quick-Scan-Files/JPG/_MG_0001.JPG"), QStringLiteral("Quick-Scan-Files/PDF/_3.pdf"),
                           QStringLiteral("Quick-Scan-Files/MP3/_ong.mp3"), QStringLiteral("Deep-Scan-Files/JPG/JPG_*.jpg"),
                           QStringLiteral("Deep-Scan-Files/PDF/PDF_*.pdf"), QStringLiteral("Deep-Scan-Files/MP3/MP3_*.mp3")};
    }

    void restoresFoldersTimesNamesAndRecord()
    {
        QFETCH(bool, keepFolders);
        QFETCH(bool, contentNames);
        QFETCH(QStringList, paths);

        QTemporaryDir target;
        const RestoreReport report = restore(target.path(), keepFolders, contentNames, m_all);
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        QVERIFY(report.allRestored());
        // Each item's outputPath is relative to this folder.
        const QDir out(report.recoveryFolder);

        // Every file where the row says, byte for byte one of the originals.
        QStringList written;
        for (const RestoreItem &item : report.items)
            written << item.outputPath;
        // Comparing counts first makes an extra or duplicated output fail even when every expected
        // path is found.
        QVERIFY2(written.size() == paths.size(), qPrintable(written.join(QStringLiteral(", "))));
        // "*" in a row stands for the number the scan gave.
        for (const QString &want : paths) {
            // For "Deep-Scan-Files/JPG/JPG_*.jpg", before is "Deep-Scan-Files/JPG/JPG_" and after
            // is ".jpg". A row without "*" is compared whole.
            const QString before = want.section(QLatin1Char('*'), 0, 0), after = want.section(QLatin1Char('*'), 1);
            const bool found = std::any_of(written.cbegin(), written.cend(), [&](const QString &path) {
                return want.contains(QLatin1Char('*')) ? path.startsWith(before) && path.endsWith(after) : path == want;
            });
            QVERIFY2(found, qPrintable(want + QStringLiteral(" not in ") + written.join(QStringLiteral(", "))));
        }
        // Only membership is checked: each restored file must equal some original, not a
        // particular one.
        const QList<QByteArray> originals = m_shaByPath.values();
        // Times first: reading a file moves its access time on.
        for (const RestoreItem &item : report.items) {
            if (!item.fromQuick)
                continue;
            // The recorded times, as the scan read them from the file system.
            const auto record = std::find_if(m_quick.cbegin(), m_quick.cend(), [&](const DeletedFileMetadata &f) { return f.id == item.id; });
            QVERIFY(record != m_quick.cend());
            QVERIFY(record->modified.isValid());
            QCOMPARE(mtimeSeconds(out.filePath(item.outputPath)), record->modified.toSecsSinceEpoch());
            if (record->accessed.isValid())
                QCOMPARE(atimeSeconds(out.filePath(item.outputPath)), record->accessed.toSecsSinceEpoch());
        }
        // For each item, the digest the job recorded must match the bytes now on disk.
        for (const RestoreItem &item : report.items) {
            const QByteArray bytes = readAll(out.filePath(item.outputPath));
            const QByteArray onDisk = sha256Of(bytes);
            QCOMPARE(item.sha256, onDisk);
            QVERIFY2(originals.contains(onDisk), qPrintable(item.outputPath));
            if (!item.fromQuick) {
                // The time the content gives, where it gives one.
                const ContentFacts::Facts facts = ContentFacts::read(QFileInfo(item.outputPath).suffix().toLower(), bytes);
                if (facts.time.isValid())
                    QCOMPARE(mtimeSeconds(out.filePath(item.outputPath)), facts.time.toSecsSinceEpoch());
            }
        }
        // The photo was taken in 2021 and the document saved in 2022, and
        // their folders, up to the top one, carry the newest time inside.
        if (keepFolders) {
            // The photo is the only file under DCIM, so both DCIM and 100CANON must carry exactly
            // its time.
            const qint64 photo = mtimeSeconds(out.filePath(QStringLiteral("Quick-Scan-Files/DCIM/100CANON/_MG_0001.JPG")));
            QCOMPARE(QDateTime::fromSecsSinceEpoch(photo, Qt::UTC).date().year(), 2021);
            QCOMPARE(mtimeSeconds(out.filePath(QStringLiteral("Quick-Scan-Files/DCIM/100CANON"))), photo);
            QCOMPARE(mtimeSeconds(out.filePath(QStringLiteral("Quick-Scan-Files/DCIM"))), photo);
            const qint64 pdf = mtimeSeconds(out.filePath(QStringLiteral("Quick-Scan-Files/Documents/Reports/_3.pdf")));
            QCOMPARE(QDateTime::fromSecsSinceEpoch(pdf, Qt::UTC).date().year(), 2022);
            // Documents gets the PDF's time through Reports, one level up from the file's own
            // folder.
            QCOMPARE(mtimeSeconds(out.filePath(QStringLiteral("Quick-Scan-Files/Documents"))), pdf);
        } else {
            // In the flat layout, Deep-Scan-Files/PDF holds only the carved PDF, so the folder
            // must carry this fixed UTC time.
            QCOMPARE(mtimeSeconds(out.filePath(QStringLiteral("Deep-Scan-Files/PDF"))),
                     QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC).toSecsSinceEpoch());
        }

        // report.csv: a row per file, its SHA-256 that of the file on disk.
        QCOMPARE(report.csvPath, out.filePath(QStringLiteral("report.csv")));
        // Rows end in CRLF. SkipEmptyParts drops the empty piece after the last CRLF.
        QStringList lines = QString::fromUtf8(readAll(report.csvPath)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        const QStringList header = csvFields(lines.takeFirst());
        QCOMPARE(lines.size(), paths.size());
        // Columns are found by their header names, so the checks do not depend on column order.
        const int pathColumn = int(header.indexOf(QStringLiteral("restored path")));
        const int shaColumn = int(header.indexOf(QStringLiteral("sha256")));
        const int outcomeColumn = int(header.indexOf(QStringLiteral("outcome")));
        for (const QString &line : std::as_const(lines)) {
            const QStringList fields = csvFields(line);
            QCOMPARE(fields.size(), header.size());
            QCOMPARE(fields.at(outcomeColumn), QStringLiteral("restored"));
            // The restored path column is relative to the recovery folder.
            QCOMPARE(fields.at(shaColumn).toLatin1(), sha256Of(readAll(out.filePath(fields.at(pathColumn)))));
        }

        // The DFXML file: the same files, and the byte runs it names hold
        // exactly those bytes in the image.
        QCOMPARE(report.dfxmlPath, out.filePath(QStringLiteral("report.dfxml")));
        const QList<FileObject> objects = readDfxml(readAll(report.dfxmlPath));
        QCOMPARE(objects.size(), paths.size());
        QFile image(m_image);
        QVERIFY(image.open(QIODevice::ReadOnly));
        // The filename is relative to the recovery folder, as in report.csv.
        for (const FileObject &o : objects) {
            const QByteArray bytes = readAll(out.filePath(o.filename));
            QCOMPARE(o.size, qint64(bytes.size()));
            QCOMPARE(o.sha256, sha256Of(bytes));
            QVERIFY2(!o.runs.isEmpty(), qPrintable(o.filename));
            QByteArray fromImage;
            // The runs are read in listed order and joined. For the joined bytes to hash to the
            // file, the runs must appear in file order.
            for (const auto &[offset, length] : o.runs) {
                QVERIFY(image.seek(offset));
                fromImage += image.read(length);
            }
            QCOMPARE(sha256Of(fromImage), o.sha256);
        }
    }

    void checksTheTargetFirst_data()
    {
        QTest::addColumn<QString>("target"); // "tmpfs": 1 MiB; "fat": a FAT volume
        QTest::newRow("a selection larger than a small tmpfs is refused before writing") << "tmpfs";
        QTest::newRow("a file over 4 GiB is left out of a FAT target with its reason") << "fat";
    }

    // Both rows need root to mount their target and are skipped otherwise.
    void checksTheTargetFirst()
    {
        QFETCH(QString, target);
        QTemporaryDir dir;
        const QString where = dir.filePath(QStringLiteral("target"));
        // Held in an optional so the mount lasts until the test returns. A second emplace replaces
        // a failed loop mount, whose destructor does no umount.
        std::optional<Mount> mount;
        RestoreSelection selection = m_all;
        QString huge;
        if (target == QLatin1String("tmpfs")) {
            mount.emplace(where, QStringList{QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=1m"), QStringLiteral("tmpfs")});
            if (!mount->ok())
                QSKIP("no tmpfs can be mounted here");
        } else {
            const QString fat = dir.filePath(QStringLiteral("fat.img"));
            // Creates a new FAT image of 16384 blocks to mount as the target.
            QVERIFY(run(QStringLiteral("mkfs.vfat"), {QStringLiteral("-C"), fat, QStringLiteral("16384")}));
            // The kernel's FAT driver where it has one, else the FUSE one.
            mount.emplace(where, QStringList{QStringLiteral("-o"), QStringLiteral("loop"), fat});
            if (!mount->ok())
                mount.emplace(where, QStringList{QStringLiteral("-o"), QStringLiteral("rw+"), fat}, QStringLiteral("fusefat"));
            if (!mount->ok())
                QSKIP("a FAT image cannot be mounted here (no FAT driver, no fusefat)");
            // A deleted 5 GiB video: a sparse file's record, whose bytes
            // are never read since it is left out first.
            DeletedFileMetadata video = m_quick.first();
            video.id = -1;
            video.fileName = QStringLiteral("holiday.mov");
            video.extension = QStringLiteral("mov");
            video.fullPath = QStringLiteral("/Videos/holiday.mov");
            video.fileSize = 5ULL * 1024 * 1024 * 1024;
            // The record stays in the shared database. It is added only in the last row of the
            // last test, so the earlier runs count six items.
            QVERIFY(m_db.insertDeletedFile(video));
            selection.quickTypes.insert(QStringLiteral("mov"));
            huge = QStringLiteral("holiday.mov");
        }

        RestoreSummary summary;
        const RestoreReport report = restore(where, true, true, selection, &summary);
        // The six items are three quick files and three carved files. The FAT row adds the video.
        QCOMPARE(report.items.size(), huge.isEmpty() ? 6 : 7);
        if (target == QLatin1String("tmpfs")) {
            QVERIFY(!summary.fits);
            QVERIFY(summary.availableBytes > 0 && summary.availableBytes <= 1024 * 1024);
            // Refusal happens before writing: no recovery folder is named, all six items stay
            // NotAttempted, and the mount stays empty.
            QVERIFY2(report.error.contains(QLatin1String("Not enough free space")), qPrintable(report.error));
            QVERIFY(report.recoveryFolder.isEmpty());
            QCOMPARE(report.count(RestoreOutcome::NotAttempted), 6);
            QVERIFY(QDir(where).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
            return;
        }
        // Only the video is listed as too large. The rest still fits, so the job writes them with
        // no error.
        QCOMPARE(summary.tooLarge, QStringList{huge});
        QVERIFY(summary.fits);
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        QVERIFY(!report.allRestored());
        for (const RestoreItem &item : report.items) {
            if (item.name == huge) {
                QCOMPARE(item.outcome, RestoreOutcome::Skipped);
                // The reason must state the byte limit that the video exceeds.
                QVERIFY2(item.reason.contains(QLatin1String("4294967295")), qPrintable(item.reason));
                QVERIFY(item.outputPath.isEmpty());
            } else {
                QCOMPARE(item.outcome, RestoreOutcome::Restored);
            }
        }
        const QString csv = QString::fromUtf8(readAll(report.csvPath));
        // The row is found by the video's original path. Its outcome field reads "skipped" and its
        // reason says why.
        const QStringList rows = csv.split(QStringLiteral("\r\n")).filter(QStringLiteral("/Videos/holiday.mov"));
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first().contains(QLatin1String(",skipped,")));
        QVERIFY(rows.first().contains(QLatin1String("Larger than")));
    }
};

QTEST_GUILESS_MAIN(TestRestoreFacts)
#include "tst_restorefacts.moc"
