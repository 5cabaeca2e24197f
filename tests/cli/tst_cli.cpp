// Runs the real dataRecovery-cli as a separate process on small disk images
// built from real sample files, and checks what it prints, what it writes,
// what it leaves alone and how it exits. The Sleuth Kit's fls names the
// deleted files that the quick scan should find.

#include "recovery/RestoreLayout.h"
#include "LoopDevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <limits>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Only keeps a hung process from hanging the suite.
constexpr int kHangGuardMs = 300000;

// Path of the command-line program under test, fixed at build time through DR_CLI_PATH; every run
// below starts it directly or wraps it in setpriv, sh or script.
const QString kCli = QStringLiteral(DR_CLI_PATH);
// Folder that make_samples.sh fills in initTestCase; sample names from the manifests are resolved
// against it, for example to get the expected size of a restored file.
const QString kSamples = QStringLiteral(DR_BINARY_DIR "/fixtures/samples");

// Outcome of one run. The defaults (CrashExit, exit code -1, empty outputs) are what run() returns
// when the program does not start or outlives the hang guard, so such a run fails every exit-code
// check.
struct Result {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    // Empty pieces are skipped, so the trailing newline does not count as a line:
    // "dataRecovery-cli: x\n" gives one line. The refusal tests rely on this to demand exactly one
    // line.
    QStringList errLines() const { return QString::fromLocal8Bit(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// One row of the manifest TSV that the image script writes beside each image: where the file's
// partition starts, its path, the sample it was copied from, whether it was deleted, and its hash.
struct ManifestEntry {
    // Byte offset of the partition in the image; divided by 512 for fls and compared with
    // Expected::offset to tie a finding to its partition.
    qint64 offset = 0;
    QString path; // inside its file system, from "/"
    QString sample;
    bool deleted = false;
    // Hex text straight from the manifest, compared as bytes with sha256Of's toHex result, so both
    // sides must use the same letter case.
    QByteArray sha256;
};

// A deleted file as the quick scan should report it.
struct Expected {
    // Byte offset of the partition whose fls listing named this file.
    qint64 offset = 0;
    // May show FAT's mangled first character, so it is matched to the manifest with sameEntry
    // rather than by equality.
    QString path; // as fls names it, from "/"
    // The manifest row this finding was matched to; an empty sample means no row matched, which
    // initTestCase rejects.
    ManifestEntry original;
};

// Streams the file through the hash. A file that cannot be opened gives an empty result, which
// equals no real digest, so a missing restored file fails the comparison instead of stopping the
// test.
QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The QIODevice overload reads the file in chunks, so a large image is never loaded whole into
    // memory.
    hash.addData(&file);
    return hash.result().toHex();
}

// Returns empty content when the file cannot be opened; the report checks then fail on their
// contains() tests.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a helper tool to completion and returns its exit code. Failure to start, running past the
// hang guard and a crash all give -1, so callers comparing with 0 treat them alike. stdout is kept
// only when out is given.
int runTool(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(program, args);
    // On a failed start or a timeout the function returns at once, without reading any output.
    if (!p.waitForStarted() || !p.waitForFinished(kHangGuardMs))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    // After a crash the exit code has no meaning, so it is mapped to -1 as well.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Reads a tab-separated manifest. A missing file gives an empty list, which initTestCase refuses.
// A line with other than five fields is dropped silently; for example
// "1048576\t/A.JPG\ta.jpg\t1\t<hash>" gives offset 1048576, path "/A.JPG", deleted true.
QList<ManifestEntry> readManifest(const QString &tsv)
{
    QList<ManifestEntry> entries;
    QFile file(tsv);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    // Text mode normalises line endings and SkipEmptyParts drops the empty piece after the last
    // newline.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        // Only the exact text "1" marks a deleted file; any other value in that column counts as
        // live.
        if (f.size() == 5)
            entries.append({f[0].toLongLong(), f[1], f[2], f[3] == QLatin1String("1"), f[4].toLatin1()});
    }
    return entries;
}

// Lowercased part after the last dot: "/x/Report.Final.PDF" gives "pdf". A name with no dot gives
// an empty string, which want() accepts only when no type filter is set.
QString extensionOf(const QString &name)
{
    return QFileInfo(name).suffix().toLower();
}

// FAT marks a deleted short entry by overwriting its first character, so a
// name without a long entry comes back as "_HOTO2.JPG" for "PHOTO2.JPG".
bool sameEntry(const QString &onDisk, const QString &original)
{
    // Names whose long entry survived come back unchanged and match here.
    if (onDisk == original)
        return true;
    // Otherwise the names must lie in the same folder, have the same length and agree from the
    // second character on: "/DCIM/_HOTO2.JPG" and "/DCIM/PHOTO2.JPG" share "/DCIM", both are 10
    // characters long and both end in "HOTO2.JPG".
    const QFileInfo a(onDisk), b(original);
    return a.path() == b.path() && a.fileName().size() == b.fileName().size() && a.fileName().mid(1) == b.fileName().mid(1);
}

// Every entry below `root`, as paths relative to it.
// What a run leaves in the RAM-backed folder: the private state folder of
// both front ends; the run's own database folder inside it is gone.
const QStringList kStateFolderEntries{QStringLiteral("dataRecovery")};

// Every file, folder and hidden or system entry below root, as sorted relative paths, so two
// snapshots taken before and after a run compare with QCOMPARE whatever order the iterator
// returned. A root that does not exist gives an empty list.
QStringList entriesBelow(const QString &root)
{
    QStringList found;
    // Hidden and System are included so that dot files, sockets or pipes a run leaves behind also
    // show up as a difference.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    // Sorted so that the comparison does not depend on the directory order of the file system.
    found.sort();
    return found;
}

// Only files, with folders left out, as sorted paths like "JPG/JPG_001.jpg"; these are compared
// with expected key lists that QMap also keeps sorted.
QStringList filesBelow(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

// The findings of a --json summary as the lines --list prints.
QStringList listingFromJson(const QJsonObject &json)
{
    // Rebuilds one tab-joined line per entry of the "files" array, in the field order --list uses,
    // so the two outputs can be compared line for line.
    QStringList lines;
    // A missing or non-array "files" value gives an empty array and therefore no lines.
    for (const QJsonValue &v : json.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        // The stage picks the fields: quick rows carry the path and partitionOffset, deep rows the
        // generated name and the sector.
        const bool quick = f.value(QStringLiteral("stage")).toString() == QLatin1String("quick");
        // JSON numbers arrive as doubles; casting to qint64 prints them as integers, so 20480.0
        // becomes "20480", as in the plain listing.
        QStringList fields{f.value(QStringLiteral("stage")).toString(),
                           f.value(quick ? QStringLiteral("path") : QStringLiteral("name")).toString(),
                           f.value(QStringLiteral("extension")).toString(),
                           QString::number(qint64(f.value(QStringLiteral("size")).toDouble())),
                           QString::number(qint64(f.value(quick ? QStringLiteral("partitionOffset") : QStringLiteral("sector")).toDouble()))};
        // Deep rows as --list prints them: end or partial, and the quick-scan file it is.
        if (!quick)
            fields << (f.value(QStringLiteral("endFound")).toBool() ? QStringLiteral("end") : QStringLiteral("partial"))
                   << f.value(QStringLiteral("linkedQuick")).toString();
        // Then the condition and the times.
        fields << f.value(QStringLiteral("condition")).toString();
        // With the times added a quick row has 9 fields (stage, path, type, size, offset,
        // condition and three times) and a deep row 10 (stage, name, type, size, sector, end,
        // linked path, condition, time, time source).
        const QStringList times = quick ? QStringList{QStringLiteral("created"), QStringLiteral("modified"), QStringLiteral("accessed")}
                                        : QStringList{QStringLiteral("contentTime"), QStringLiteral("contentTimeSource")};
        for (const QString &time : times)
            fields << f.value(time).toString();
        // A missing key gives an empty field rather than a missing one, so the field count per
        // stage stays fixed.
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines;
}

// Wraps an argument in single quotes for sh and turns each quote inside into '\'' (close, escaped
// quote, reopen): it's becomes 'it'\''s'. Used where the command line passes through sh -c or
// script -c.
QString shellQuote(const QString &arg)
{
    QString quoted = arg;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A disk image served through FUSE by tests/common/failing_disk.c, with a
// stretch of zeros behind it and reads that fail in [failFrom, failTo), or
// everywhere once dieNow() was called; unmounted at the end of the test.
class FailingDisk {
public:
    // Starts the FUSE helper in the foreground (-f) to serve folder/mnt/disk.img. Any reason it
    // could not come up goes into m_why, which the test turns into a skip instead of a failure.
    FailingDisk(const QString &folder, const QString &backing, qint64 zeroBytes, qint64 failFrom, qint64 failTo)
        : m_mount(folder + QStringLiteral("/mnt")), m_dieFlag(folder + QStringLiteral("/die"))
    {
#ifdef DR_FAILING_DISK
        // Checked before anything is started, so the destructor then finds the server not running
        // and does nothing.
        if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/dev/fuse"))) {
            m_why = QStringLiteral("FUSE mounts need root and /dev/fuse");
            return;
        }
        QDir().mkpath(m_mount);
        // The helper takes, in order: the backing image, the bytes of zeros after it, the failing
        // range, the die flag's path, the mount point and -f.
        m_server.start(QStringLiteral(DR_FAILING_DISK), {backing, QString::number(zeroBytes), QString::number(failFrom), QString::number(failTo),
                                                         m_dieFlag, m_mount, QStringLiteral("-f")});
        m_server.waitForStarted();
        // Polls up to 200 times 20 ms, four seconds in all, for disk.img to appear, and stops
        // early when the server ends.
        for (int i = 0; i < 200 && !QFile::exists(path()) && m_server.state() == QProcess::Running; ++i)
            QTest::qWait(20);
        // The message carries the server's state, exit code and stderr, so a skipped run shows why
        // the mount failed.
        if (!QFile::exists(path()))
            m_why = QStringLiteral("the FUSE disk did not come up (%1, exit %2): %3")
                        .arg(m_server.state() == QProcess::Running ? QStringLiteral("running") : QStringLiteral("ended"))
                        .arg(m_server.exitCode())
                        .arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
#else
        // Without the helper these arguments are not used; Q_UNUSED keeps the build free of
        // warnings.
        Q_UNUSED(backing);
        Q_UNUSED(zeroBytes);
        Q_UNUSED(failFrom);
        Q_UNUSED(failTo);
        m_why = QStringLiteral("built without libfuse3");
#endif
    }
    // Nothing to undo if the server never ran. Otherwise it unmounts with fusermount3, waits up to
    // 10 s for the server to end, and kills it if it has not.
    ~FailingDisk()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        runTool(QStringLiteral("fusermount3"), {QStringLiteral("-u"), m_mount});
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    // Not copyable: the object owns a running process and a mount, which must be torn down once.
    FailingDisk(const FailingDisk &) = delete;
    FailingDisk &operator=(const FailingDisk &) = delete;

    // Up exactly when no reason was recorded.
    bool isUp() const { return m_why.isEmpty(); }
    QString whyNot() const { return m_why; }
    // The file the program under test scans, inside the FUSE mount.
    QString path() const { return m_mount + QStringLiteral("/disk.img"); }
    // From now on every read fails, as on a disk pulled out of its port.
    bool dieNow()
    {
        // Opening for writing creates the empty flag file at the path handed to the server; the
        // return value says whether it could be created.
        QFile flag(m_dieFlag);
        return flag.open(QIODevice::WriteOnly);
    }

private:
    // Mount point, created by the constructor.
    QString m_mount;
    // Flag file whose existence the server is given to watch.
    QString m_dieFlag;
    // Empty while the disk is up, otherwise the reason given to QSKIP.
    QString m_why;
    // The FUSE server; its state decides whether the destructor has anything to tear down.
    QProcess m_server;
};

} // namespace

// Each test runs the program with its own temporary and target folders below m_dir; the images,
// their manifests and the list of deleted files are built once in initTestCase and shared by every
// test.
class TestCli : public QObject {
    Q_OBJECT
private:
    // Holds every image, scratch, temporary and target folder, removed with the object at the end
    // of the suite.
    QTemporaryDir m_dir;
    // Built by cli_make_images.sh; its manifest is m_diskFiles.
    QString m_disk;      // two FAT partitions with deleted and live files
    QString m_truncated; // a deleted file's clusters lie past its end
    QList<ManifestEntry> m_diskFiles;
    QList<ManifestEntry> m_truncatedFiles;
    // Filled from fls in initTestCase; its size is the quick-scan count that several tests expect.
    QList<Expected> m_deleted; // what the quick scan of m_disk should find
    // Shared counter for every generated name; each helper increments it first, so no two runs in
    // the suite share a folder.
    int m_runs = 0;

    // A fresh, empty folder for the scan database of one run.
    QString freshTemp()
    {
        // tmp-1, tmp-2 and so on: a new folder per run, so what a run leaves behind can be told
        // apart from earlier runs.
        const QString path = m_dir.filePath(QStringLiteral("tmp-%1").arg(++m_runs));
        QDir().mkpath(path);
        // Open to everyone so that a run switched to the nobody user can still create its scan
        // database here.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::WriteOther
                                        | QFile::ExeOther | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup);
        return path;
    }

    QString freshTarget()
    {
        // Returns target-N/restored without creating it: the program must create it, and the
        // refusal tests check that it never appears.
        return m_dir.filePath(QStringLiteral("target-%1/restored").arg(++m_runs));
    }

    QProcessEnvironment environment(const QString &tempDir) const
    {
        // Starts from the real environment so PATH and the rest stay usable; only the folders
        // below are redirected.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Temporary files go to the run's own folder, where the test inspects what is left.
        env.insert(QStringLiteral("TMPDIR"), tempDir);
        // The scan database's RAM-backed folder.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tempDir);
        // Keeps the program's log files out of the home folder.
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("xdg")));
        return env;
    }

    // Starts the program with the run's environment. asNobody wraps it in setpriv, switching user
    // and group to 65534 and dropping supplementary groups, so file permissions apply as they
    // would to an ordinary user.
    Result run(const QStringList &args, const QString &tempDir, bool asNobody = false)
    {
        QProcess p;
        p.setProcessEnvironment(environment(tempDir));
        if (asNobody)
            p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                           QStringLiteral("--clear-groups"), kCli}
                                                   + args);
        else
            p.start(kCli, args);
        // Closing stdin means a program that reads it sees end of input at once instead of
        // waiting.
        p.closeWriteChannel();
        Result r;
        // A run that does not start or does not end within the guard is killed and reaped, so no
        // process outlives the test, and the default Result is returned.
        if (!p.waitForStarted() || !p.waitForFinished(kHangGuardMs)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // The outputs are read only after the process ended, so both streams are complete.
        r.status = p.exitStatus();
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // Three checks in order: root, setpriv on PATH, and a trial run of true as user 65534 that
    // must exit 0. The first that fails sets *why, which the caller passes to QSKIP.
    static bool canRunAsNobody(QString *why)
    {
        if (::geteuid() != 0) {
            *why = QStringLiteral("running as another user needs root");
            return false;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
            *why = QStringLiteral("setpriv is not installed");
            return false;
        }
        if (runTool(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                QStringLiteral("--clear-groups"), QStringLiteral("true")})
            != 0) {
            *why = QStringLiteral("setpriv cannot switch to nobody here");
            return false;
        }
        return true;
    }

    // The one DataRecovery_<time> folder in `target`, or empty.
    static QString recoveryFolderIn(const QString &target)
    {
        // Exactly one entry is required: none or several give an empty path, which the callers
        // treat as a failure.
        const QStringList names = QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        if (names.size() != 1)
            return {};
        return QDir(target).filePath(names.first());
    }

private slots:
    // Builds the samples and the images with the fixture scripts, reads both manifests, then asks
    // fls which files are deleted on each partition of the disk image.
    void initTestCase()
    {
        // Everything below is created inside m_dir, so nothing can go on without it.
        QVERIFY(m_dir.isValid());
        // Lets the runs as nobody reach the images that are meant for them.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        // The path is printed on failure, so a missing build of the program is named.
        QVERIFY2(QFileInfo(kCli).isExecutable(), qPrintable(kCli));
        // The scripts must exit 0; runTool's -1 for a crash or a hang fails here too.
        QCOMPARE(runTool(QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_samples.sh"), {kSamples}), 0);
        const QString images = m_dir.filePath(QStringLiteral("images"));
        QCOMPARE(runTool(QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/cli_make_images.sh"), {images, kSamples}), 0);
        m_disk = images + QStringLiteral("/disk.img");
        m_truncated = images + QStringLiteral("/truncated.img");
        m_diskFiles = readManifest(images + QStringLiteral("/disk.tsv"));
        m_truncatedFiles = readManifest(images + QStringLiteral("/truncated.tsv"));
        QVERIFY(!m_diskFiles.isEmpty());
        QVERIFY(!m_truncatedFiles.isEmpty());

        // What fls lists as deleted regular files, partition by partition.
        QSet<qint64> offsets;
        // The distinct partition offsets that hold files in the manifest; only these partitions
        // are listed.
        for (const ManifestEntry &e : std::as_const(m_diskFiles))
            offsets.insert(e.offset);
        for (const qint64 offset : std::as_const(offsets)) {
            QByteArray out;
            // -r lists recursively, -d only deleted entries, -p full paths; -o takes sectors, so a
            // partition at byte 1048576 is passed as 2048.
            QCOMPARE(runTool(QStringLiteral("fls"), {QStringLiteral("-rdp"), QStringLiteral("-o"), QString::number(offset / 512), m_disk}, &out), 0);
            for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                // Only regular-file lines; folders and other entry types are not findings of the
                // quick scan.
                if (!line.startsWith(QLatin1String("r/r")))
                    continue;
                Expected e;
                e.offset = offset;
                // section() from field 1 onward keeps everything after the first tab, so the whole
                // name stays intact; the leading "/" matches the manifest's paths.
                e.path = QLatin1Char('/') + line.section(QLatin1Char('\t'), 1);
                // Only deleted rows of the same partition are candidates; if several match, the
                // last one wins.
                for (const ManifestEntry &m : std::as_const(m_diskFiles)) {
                    if (m.deleted && m.offset == offset && sameEntry(e.path, m.path))
                        e.original = m;
                }
                // A file that fls lists as deleted but the fixture did not delete stops the suite,
                // with the name shown.
                QVERIFY2(!e.original.sample.isEmpty(), qPrintable(QStringLiteral("fls lists %1, which the fixture did not delete").arg(e.path)));
                m_deleted.append(e);
            }
        }
        // The manifest's count of deleted files, compared with what fls found, so a deleted file
        // that fls does not list also stops the suite.
        int deletedInManifest = 0;
        for (const ManifestEntry &m : std::as_const(m_diskFiles))
            deletedInManifest += m.deleted ? 1 : 0;
        QCOMPARE(m_deleted.size(), deletedInManifest);
    }

    // Quick and deep scan and restore: the listing, the JSON summary, the
    // output layout, the names and the contents.
    void scansListsAndRestores_data()
    {
        // "image" scans the file itself; the two loop values attach it as a block device, whole or
        // its second partition.
        QTest::addColumn<QString>("source");       // image, loop disk, loop partition 2
        QTest::addColumn<QString>("mode");
        // Passed to --types exactly as typed; its case and leading dots are part of what is
        // tested.
        QTest::addColumn<QString>("types");        // as typed on the command line
        // The lowercase extensions the findings must be limited to; an empty list means every
        // type.
        QTest::addColumn<QStringList>("wanted");   // extensions kept; empty: all
        QTest::addColumn<QStringList>("stages");

        // Every row restores into a fresh target with the flat, numbered layout, so all rows share
        // the same checks.
        const QString image = QStringLiteral("image");
        const QStringList both{QStringLiteral("quick"), QStringLiteral("deep")};
        QTest::newRow("both stages, every type") << image << QStringLiteral("both") << QString() << QStringList() << both;
        // Mixed case in --types: the expected types are lowercase.
        QTest::newRow("both stages, --types jpg,PDF") << image << QStringLiteral("both") << QStringLiteral("jpg,PDF")
                                                      << QStringList{QStringLiteral("jpg"), QStringLiteral("pdf")} << both;
        QTest::newRow("quick only") << image << QStringLiteral("quick") << QString() << QStringList() << QStringList{QStringLiteral("quick")};
        // A leading dot in --types must be accepted and dropped.
        QTest::newRow("deep only, --types .gif,xlsx") << image << QStringLiteral("deep") << QStringLiteral(".gif,xlsx")
                                                      << QStringList{QStringLiteral("gif"), QStringLiteral("xlsx")}
                                                      << QStringList{QStringLiteral("deep")};
        // Only quick findings of one type; if none of that type was deleted, the run takes the
        // no-findings branch with no result folder.
        QTest::newRow("quick only, a type never deleted") << image << QStringLiteral("quick") << QStringLiteral("png")
                                                          << QStringList{QStringLiteral("png")} << QStringList{QStringLiteral("quick")};
        // The loop rows need root and are skipped where loop devices cannot be attached.
        QTest::newRow("loop device of the whole disk") << QStringLiteral("loop disk") << QStringLiteral("both") << QString() << QStringList() << both;
        QTest::newRow("loop device of partition 2") << QStringLiteral("loop partition 2") << QStringLiteral("both") << QString() << QStringList()
                                                    << both;
    }

    // One full run with --list and --json, then checks in order: the listing against fls, the JSON
    // against the listing, and the restored files against the originals.
    void scansListsAndRestores()
    {
        QFETCH(QString, source);
        QFETCH(QString, mode);
        QFETCH(QString, types);
        QFETCH(QStringList, wanted);
        QFETCH(QStringList, stages);
        // True for every extension when no filter was given.
        auto want = [&wanted](const QString &ext) { return wanted.isEmpty() || wanted.contains(ext); };

        // A block device source: the disk attached read-only, whole or one
        // partition, whose files alone are then expected.
        QString sourcePath = m_disk;
        // -1 means files of every partition are expected.
        qint64 onlyOffset = -1;
        std::unique_ptr<LoopDevice> loop;
        if (source != QLatin1String("image")) {
            loop = std::make_unique<LoopDevice>(m_disk, true);
            if (!loop->isAttached())
                QSKIP(qPrintable(loop->whyNot()));
            // The whole-disk device path replaces the image path.
            sourcePath = loop->device();
            if (source == QLatin1String("loop partition 2")) {
                sourcePath = loop->partition(2);
                if (sourcePath.isEmpty())
                    QSKIP("the loop device's partitions do not appear");
                // Partition 2 is taken to be the one with the largest offset in the manifest; only
                // its files are then expected.
                for (const ManifestEntry &m : std::as_const(m_diskFiles))
                    onlyOffset = qMax(onlyOffset, m.offset);
            }
        }
        // With no partition chosen every offset belongs to the source.
        auto inSource = [onlyOffset](qint64 offset) { return onlyOffset < 0 || offset == onlyOffset; };

        const QString target = freshTarget();
        // The layout by type and number; the default one (original folders,
        // names from content) is checked by reportsFilesThatCouldNotBeRestored.
        QStringList args{QStringLiteral("--mode"), mode, QStringLiteral("--list"), QStringLiteral("--json"), QStringLiteral("--restore-to"), target,
                         QStringLiteral("--flat"), QStringLiteral("--no-content-names")};
        if (!types.isEmpty())
            args << QStringLiteral("--types") << types;
        args << sourcePath;
        // The program is run from a fresh temporary folder; the one JSON object on stdout is
        // checked below.
        const Result r = run(args, freshTemp());
        QCOMPARE(r.status, QProcess::NormalExit);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // stderr is a pipe here, not a terminal, so even the progress bar must be absent.
        QVERIFY2(r.err.isEmpty(), r.err.constData()); // no terminal: no progress, and nothing went wrong

        // stdout: one JSON object that carries the findings.
        QJsonParseError parseError;
        // object() of anything that is not a JSON object is empty; the parse error check below
        // catches output that is not JSON.
        const QJsonObject json = QJsonDocument::fromJson(r.out, &parseError).object();
        QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
        QVERIFY(json.value(QStringLiteral("files")).isArray());
        // The findings in --list form, so the quick and deep rows are checked the same way in
        // every test.
        const QStringList lines = listingFromJson(json);

        // Expected quick findings: fls's deleted files of the wanted types.
        QSet<QString> expectedQuick;
        // Quick findings are expected only when the quick stage runs, and then only for the wanted
        // types on the chosen partition.
        if (stages.contains(QStringLiteral("quick"))) {
            for (const Expected &e : std::as_const(m_deleted)) {
                // The same four fields the listing holds after the stage: path, type, the original
                // sample's size and the partition offset, for example
                // "/_HOTO2.JPG\tjpg\t20480\t1048576".
                if (want(extensionOf(e.path)) && inSource(e.offset))
                    expectedQuick.insert(QStringLiteral("%1\t%2\t%3\t%4").arg(e.path, extensionOf(e.path)).arg(QFileInfo(kSamples + QLatin1Char('/') + e.original.sample).size()).arg(e.offset));
            }
        }
        // The listed quick rows in that same four-field form.
        QSet<QString> listedQuick;
        QMap<QString, int> listedQuickPerType, listedDeepPerType;
        QMap<QString, QList<int>> deepNumbers;
        // Key as the flat layout names the file on disk, so the file list below can be compared
        // with the keys.
        QMap<QString, qint64> deepSizes; // "JPG/JPG_001.jpg" -> listed size, of the findings restored as carved
        // Values of the linked-path field, each a quick path that a deep finding duplicates.
        QSet<QString> linkedQuickPaths;  // quick files that deep findings are, restored once by name
        int deepListed = 0;
        // An uppercase type, an underscore and at least three digits: "JPG_001" gives "JPG" and
        // "001", and "JPG_1000" also matches.
        static const QRegularExpression deepName(QStringLiteral("^([A-Z0-9]+)_(\\d{3,})$"));
        for (const QString &line : lines) {
            const QStringList f = line.split(QLatin1Char('\t'));
            // 10 fields for a deep row and 9 for a quick one, as listingFromJson builds them.
            QCOMPARE(f.size(), f[0] == QLatin1String("deep") ? 10 : 9);
            QVERIFY2(stages.contains(f[0]), qPrintable(line));
            // The type filter must hold for every row of both stages.
            QVERIFY2(want(f[2]), qPrintable(line));
            if (f[0] == QLatin1String("quick")) {
                // Fields 1 to 4: path, type, size, offset.
                listedQuick.insert(f.mid(1, 4).join(QLatin1Char('\t')));
                ++listedQuickPerType[f[2]];
            } else {
                const QRegularExpressionMatch m = deepName.match(f[1]);
                QVERIFY2(m.hasMatch(), qPrintable(line));
                // The name's prefix, lowercased, must be the row's extension.
                QCOMPARE(m.captured(1).toLower(), f[2]);
                deepNumbers[f[2]] << m.captured(2).toInt();
                QVERIFY2(f[5] == QLatin1String("end") || f[5] == QLatin1String("partial"), qPrintable(line));
                // An empty linked field means the carved file is restored under its generated
                // name, with its listed size.
                if (f[6].isEmpty())
                    deepSizes.insert(m.captured(1) + QLatin1Char('/') + f[1] + QLatin1Char('.') + f[2], f[3].toLongLong());
                else
                    linkedQuickPaths.insert(f[6]);
                ++deepListed;
                ++listedDeepPerType[f[2]];
            }
        }
        // Exactly fls's deleted files, none missing and none extra.
        QCOMPARE(listedQuick, expectedQuick);
        // Per type the numbers, once sorted, must be 1, 2, 3 and so on without gaps or repeats:
        // {3, 1, 2} passes, {1, 3} fails at the second.
        for (auto it = deepNumbers.begin(); it != deepNumbers.end(); ++it) {
            std::sort(it->begin(), it->end());
            for (int i = 0; i < it->size(); ++i)
                QCOMPARE(it->at(i), i + 1); // numbered per type from 001 on
        }

        // The JSON summary agrees with the listing.
        QCOMPARE(json.value(QStringLiteral("source")).toString(), QFileInfo(sourcePath).absoluteFilePath());
        // The stages in the JSON must match the expected list in number and order.
        QStringList jsonStages;
        for (const QJsonValue &v : json.value(QStringLiteral("stages")).toArray())
            jsonStages << v.toString();
        QCOMPARE(jsonStages, stages);
        const QJsonObject counts = json.value(QStringLiteral("counts")).toObject();
        // The per-stage count objects exist exactly for the stages that ran.
        QCOMPARE(counts.contains(QStringLiteral("quick")), stages.contains(QStringLiteral("quick")));
        QCOMPARE(counts.contains(QStringLiteral("deep")), stages.contains(QStringLiteral("deep")));
        // The per-type counts of each stage, read back into maps so they compare with the
        // listing's counts.
        QMap<QString, int> jsonQuick, jsonDeep;
        const QJsonObject quickCounts = counts.value(QStringLiteral("quick")).toObject();
        for (auto it = quickCounts.begin(); it != quickCounts.end(); ++it)
            jsonQuick.insert(it.key(), it.value().toInt());
        const QJsonObject deepCounts = counts.value(QStringLiteral("deep")).toObject();
        for (auto it = deepCounts.begin(); it != deepCounts.end(); ++it)
            jsonDeep.insert(it.key(), it.value().toInt());
        // Each type's count in the JSON equals the rows the listing shows for it.
        QCOMPARE(jsonQuick, listedQuickPerType);
        QCOMPARE(jsonDeep, listedDeepPerType);
        const QJsonObject found = json.value(QStringLiteral("found")).toObject();
        // The totals equal the distinct quick rows and all deep rows.
        QCOMPARE(found.value(QStringLiteral("quick")).toInt(), int(listedQuick.size()));
        QCOMPARE(found.value(QStringLiteral("deep")).toInt(), deepListed);
        // One linked entry per distinct linked path.
        QCOMPARE(json.value(QStringLiteral("linked")).toArray().size(), int(linkedQuickPaths.size()));
        // Each linked path must be a listed quick row or the path before the first tab of one, so
        // a deep finding never links to a file the quick scan did not list.
        for (const QString &path : std::as_const(linkedQuickPaths))
            QVERIFY2(listedQuick.contains(path) || std::any_of(listedQuick.begin(), listedQuick.end(), [&](const QString &q) { return q.startsWith(path + QLatin1Char('\t')); }),
                     qPrintable(path));
        // The default -1 makes a missing "failed" key fail instead of reading as 0.
        QCOMPARE(json.value(QStringLiteral("failed")).toInt(-1), 0);
        // elapsedSeconds must be a number and not negative.
        QVERIFY(json.value(QStringLiteral("elapsedSeconds")).isDouble());
        QVERIFY(json.value(QStringLiteral("elapsedSeconds")).toDouble() >= 0);

        // Files that should be on disk: every quick row and every unlinked deep row; linked deep
        // rows add none.
        const int findings = int(listedQuick.size() + deepSizes.size());
        // With nothing to restore, the target is either never created or left empty.
        if (findings == 0) {
            // Nothing to restore: no empty result folder.
            QVERIFY(json.value(QStringLiteral("targetFolder")).isNull());
            // The default -1 makes a missing "restored" key fail.
            QCOMPARE(json.value(QStringLiteral("restored")).toInt(-1), 0);
            QVERIFY(!QFileInfo::exists(target) || QDir(target).isEmpty());
            return;
        }

        // The layout: one DataRecovery_<time> folder holding README.txt and
        // the two sub-folders.
        const QString folder = recoveryFolderIn(target);
        // On failure the message lists what the target does hold.
        QVERIFY2(!folder.isEmpty(), qPrintable(entriesBelow(target).join(QLatin1Char(' '))));
        // The JSON must name the very folder that was created.
        QCOMPARE(json.value(QStringLiteral("targetFolder")).toString(), folder);
        static const QRegularExpression folderName(QStringLiteral("^DataRecovery_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}$"));
        // Year, month, day, then hour, minute and second, separated as the pattern shows.
        QVERIFY2(folderName.match(QFileInfo(folder).fileName()).hasMatch(), qPrintable(folder));
        // Exactly these five entries in QDir's default name order: no other file is left in the
        // result folder.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("Deep-Scan-Files"), QStringLiteral("Quick-Scan-Files"), QStringLiteral("README.txt"),
                              QStringLiteral("report.csv"), QStringLiteral("report.dfxml")}));
        // The report paths in the JSON point into the same folder.
        const QJsonObject record = json.value(QStringLiteral("report")).toObject();
        QCOMPARE(record.value(QStringLiteral("csv")).toString(), folder + QStringLiteral("/report.csv"));
        QCOMPARE(record.value(QStringLiteral("dfxml")).toString(), folder + QStringLiteral("/report.dfxml"));
        // mid(13) skips "DataRecovery_" (12 letters and the underscore); the rest must parse as
        // the timestamp.
        const QDateTime stamp = QDateTime::fromString(QFileInfo(folder).fileName().mid(13), QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
        QVERIFY(stamp.isValid());
        QFile readme(folder + QStringLiteral("/README.txt"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        // The README must equal the library's text for that timestamp, character for character.
        QCOMPARE(QString::fromUtf8(readme.readAll()), RestoreLayout::readmeText(stamp));

        // Quick files: the names on disk in a folder per type, a repeated name
        // numbered, the bytes of the deleted originals.
        const QString quickRoot = folder + QStringLiteral("/Quick-Scan-Files");
        // A multimap, since files of one name may come from both partitions.
        QMultiMap<QString, QByteArray> expectedQuickFiles; // "JPG/Holiday Photo.jpg" -> sha256
        // How often each TYPE/name key has been seen so far.
        QMap<QString, int> seen;
        for (const Expected &e : std::as_const(m_deleted)) {
            if (!stages.contains(QStringLiteral("quick")) || !want(extensionOf(e.path)) || !inSource(e.offset))
                continue;
            const QFileInfo name(e.path);
            // The type folder is the uppercase extension, for example "JPG/PHOTO2.JPG".
            const QString key = extensionOf(e.path).toUpper() + QLatin1Char('/') + name.fileName();
            const int n = seen.value(key, 0);
            seen[key] = n + 1;
            // The first file keeps its name, the second becomes "PHOTO2 (1).JPG" and the third
            // "PHOTO2 (2).JPG", the suffix keeping its case.
            const QString numbered = n == 0 ? name.fileName() : QStringLiteral("%1 (%2).%3").arg(name.completeBaseName()).arg(n).arg(name.suffix());
            expectedQuickFiles.insert(extensionOf(e.path).toUpper() + QLatin1Char('/') + numbered, e.original.sha256);
        }
        // Every restored quick file as a sorted relative path.
        const QStringList quickFiles = filesBelow(quickRoot);
        // uniqueKeys() is sorted and collapses repeats, so the names on disk must be exactly the
        // expected ones.
        QCOMPARE(quickFiles, expectedQuickFiles.uniqueKeys());
        // Files of one name may come out in either order; the contents per
        // type folder must be the originals'.
        QMap<QString, QList<QByteArray>> gotPerFolder, wantPerFolder;
        // Hashes grouped by type folder, the first path part.
        for (const QString &f : quickFiles)
            gotPerFolder[f.section(QLatin1Char('/'), 0, 0)] << sha256Of(quickRoot + QLatin1Char('/') + f);
        for (auto it = expectedQuickFiles.begin(); it != expectedQuickFiles.end(); ++it)
            wantPerFolder[it.key().section(QLatin1Char('/'), 0, 0)] << it.value();
        // Sorting both lists compares each folder's contents as a multiset: which of two
        // same-named files got "(1)" does not matter.
        for (auto it = gotPerFolder.begin(); it != gotPerFolder.end(); ++it) {
            std::sort(it->begin(), it->end());
            std::sort(wantPerFolder[it.key()].begin(), wantPerFolder[it.key()].end());
            QCOMPARE(*it, wantPerFolder.value(it.key()));
        }

        // Deep files: TYPE/TYPE_NNN.ext as listed, of the listed size, and
        // every original of a wanted type, live or deleted, byte for byte.
        const QString deepRoot = folder + QStringLiteral("/Deep-Scan-Files");
        // Every carved file on disk, as a sorted relative path.
        const QStringList deepFiles = filesBelow(deepRoot);
        // Exactly the unlinked deep rows, under their listed names.
        QCOMPARE(deepFiles, deepSizes.keys());
        QSet<QByteArray> deepHashes;
        for (const QString &f : deepFiles) {
            // Each carved file has the size the listing gave it, and its hash is collected for the
            // check below.
            QCOMPARE(QFileInfo(deepRoot + QLatin1Char('/') + f).size(), deepSizes.value(f));
            deepHashes.insert(sha256Of(deepRoot + QLatin1Char('/') + f));
        }
        // Every manifest file of a wanted type in the source, live or deleted, must come back
        // whole from the deep scan.
        if (stages.contains(QStringLiteral("deep"))) {
            for (const ManifestEntry &m : std::as_const(m_diskFiles)) {
                // A carved file that is a quick-scan file came out once, under its name.
                const bool restoredByName = !linkedQuickPaths.isEmpty()
                    && std::any_of(gotPerFolder.begin(), gotPerFolder.end(), [&](const QList<QByteArray> &l) { return l.contains(m.sha256); });
                // Its hash must be among the carved files or, when any finding was linked, among
                // the quick files that were restored instead.
                if (want(extensionOf(m.sample)) && inSource(m.offset))
                    QVERIFY2(deepHashes.contains(m.sha256) || restoredByName, qPrintable(QStringLiteral("%1 (%2) was not carved intact").arg(m.path, m.sample)));
            }
        }
        // The JSON's count equals the files on disk in both folders.
        QCOMPARE(json.value(QStringLiteral("restored")).toInt(-1), int(quickFiles.size() + deepFiles.size()));
    }

    // Each refusal: its exit code, one line on stderr, nothing on stdout,
    // no target folder and no scan database left behind.
    void refusesWithOneLine_data()
    {
        // Placeholders are replaced with real paths per run, since the rows are built before the
        // scratch folder exists.
        QTest::addColumn<QStringList>("args"); // %IMG: the disk image, %DIR: a scratch folder, %TARGET: the target
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<int>("exitCode");
        // Searched for anywhere in the one stderr line, so plain text works and regex syntax is
        // escaped where needed.
        QTest::addColumn<QString>("message"); // a regular expression

        // The exit codes by row: 1 for bad arguments, 2 for a source that cannot be scanned, 3 for
        // a target that cannot be used.
        const QString image = QStringLiteral("%IMG");
        const QString restoreTo = QStringLiteral("--restore-to");
        const QString target = QStringLiteral("%TARGET");
        // Without any source the program refuses with exit code 1.
        QTest::newRow("no arguments") << QStringList() << false << 1 << QStringLiteral("no source given");
        // "nknown" matches with either case of the first letter.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate"), image} << false << 1 << QStringLiteral("nknown option 'frobnicate'");
        QTest::newRow("unknown mode") << QStringList{QStringLiteral("--mode"), QStringLiteral("fast"), image} << false << 1 << QStringLiteral("--mode");
        QTest::newRow("two sources") << QStringList{image, image} << false << 1 << QStringLiteral("exactly one source");
        QTest::newRow("unknown type") << QStringList{QStringLiteral("--types"), QStringLiteral("jpg,jpgg"), image} << false << 1
                                      << QStringLiteral("--types: unknown type 'jpgg'; supported: .*\\bjpg\\b.*\\bpdf\\b");
        QTest::newRow("unknown drive type") << QStringList{QStringLiteral("--drive-type"), QStringLiteral("floppy"), image} << false << 1
                                            << QStringLiteral("--drive-type takes SSD or HDD, not 'floppy'");
        QTest::newRow("missing source") << QStringList{restoreTo, target, QStringLiteral("%DIR/missing.img")} << false << 2
                                        << QStringLiteral("missing\\.img: no such file");
        QTest::newRow("source is a folder") << QStringList{restoreTo, target, QStringLiteral("%DIR")} << false << 2 << QStringLiteral("folder");
        // A character device that is neither a block device nor a regular file.
        QTest::newRow("source is /dev/null") << QStringList{restoreTo, target, QStringLiteral("/dev/null")} << false << 2
                                             << QStringLiteral("/dev/null: not a block device or a disk image");
        QTest::newRow("source is empty") << QStringList{restoreTo, target, QStringLiteral("%DIR/empty.img")} << false << 2 << QStringLiteral("empty");
        // Readable by its owner only, so the program running as nobody is refused with the
        // system's message.
        QTest::newRow("source not readable") << QStringList{restoreTo, target, QStringLiteral("%DIR/private.img")} << true << 2
                                             << QStringLiteral("private\\.img: Permission denied");
        // The image is a file, so a folder below it cannot be created.
        QTest::newRow("target below a file") << QStringList{restoreTo, QStringLiteral("%IMG/restored"), image} << false << 3
                                             << QStringLiteral("is not a folder");
        // Nothing can be created below /proc; only the beginning of the message is fixed.
        QTest::newRow("target cannot be created") << QStringList{restoreTo, QStringLiteral("/proc/dataRecovery-cli-test/restored"), image}
                                                  << false << 3 << QStringLiteral("cannot restore into /proc/dataRecovery-cli-test/restored: ");
        // The source is readable by everyone, so only the locked target, not writable for nobody,
        // makes the run fail.
        QTest::newRow("target not writable") << QStringList{restoreTo, QStringLiteral("%DIR/locked/restored"), QStringLiteral("%DIR/shared.img")}
                                             << true << 3 << QStringLiteral("cannot restore into .*/locked/restored: ");
    }

    // Runs one refusal and checks that it left no trace: the output, the exit code, the target,
    // the scratch folder and the temporary folder.
    void refusesWithOneLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, asNobody);
        QFETCH(int, exitCode);
        QFETCH(QString, message);

        QString why;
        // Only the rows that run as nobody need these conditions; the others run everywhere.
        if (asNobody && !canRunAsNobody(&why))
            QSKIP(qPrintable(why));

        // A new scratch folder per row, so the rows cannot see each other's files.
        const QString scratch = m_dir.filePath(QStringLiteral("scratch-%1").arg(++m_runs));
        // The locked folder must exist for the target check to fail on permissions rather than on
        // a missing parent.
        QVERIFY(QDir().mkpath(scratch + QStringLiteral("/locked")));
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther;
        // Readable and enterable by others but writable only by the owner, so nobody can reach the
        // images yet cannot write into locked.
        QFile::setPermissions(scratch, open);
        QFile::setPermissions(scratch + QStringLiteral("/locked"), open);
        { QFile empty(scratch + QStringLiteral("/empty.img")); QVERIFY(empty.open(QIODevice::WriteOnly)); }
        // A copy that only its owner can read or write.
        QVERIFY(QFile::copy(m_truncated, scratch + QStringLiteral("/private.img")));
        QFile::setPermissions(scratch + QStringLiteral("/private.img"), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(QFile::copy(m_truncated, scratch + QStringLiteral("/shared.img")));
        // A copy readable by everyone, used where the source must pass and only the target may
        // fail.
        QFile::setPermissions(scratch + QStringLiteral("/shared.img"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

        const QString target = freshTarget();
        // Each replace returns the string itself, so the three placeholders are replaced in one
        // statement.
        for (QString &a : args)
            a.replace(QLatin1String("%IMG"), m_disk).replace(QLatin1String("%DIR"), scratch).replace(QLatin1String("%TARGET"), target);
        // Taken after setup and before the run, so any file the run creates or removes in the
        // scratch folder shows up.
        const QStringList scratchBefore = entriesBelow(scratch);
        const QString temp = freshTemp();

        const Result r = run(args, temp, asNobody);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.out.isEmpty(), r.out.constData());
        const QStringList lines = r.errLines();
        QVERIFY2(lines.size() == 1, r.err.constData());
        // Each message is prefixed with the program's name.
        QVERIFY2(lines.first().startsWith(QLatin1String("dataRecovery-cli: ")), r.err.constData());
        QVERIFY2(QRegularExpression(message).match(lines.first()).hasMatch(), r.err.constData());
        // Neither the target nor its parent is created by a refused run; the parent is at most
        // left empty.
        QVERIFY2(!QFileInfo::exists(target), qPrintable(target));
        QVERIFY(!QFileInfo::exists(QFileInfo(target).absolutePath()) || QDir(QFileInfo(target).absolutePath()).isEmpty());
        // The run leaves the scratch folder exactly as it was.
        QCOMPARE(entriesBelow(scratch), scratchBefore);
        // Not even the private state folder that successful runs leave: a refusal happens before
        // any of it is made.
        QCOMPARE(entriesBelow(temp), QStringList());
    }

    // With --json a refused or failed run still prints one JSON object on
    // stdout, carrying the error that stderr shows.
    void reportsErrorsAsJson_data()
    {
        QTest::addColumn<QStringList>("args"); // %IMG: the disk image
        QTest::addColumn<int>("exitCode");
        // One row per kind of exit code, each checked with --json added in front.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate"), QStringLiteral("%IMG")} << 1;
        QTest::newRow("unknown type") << QStringList{QStringLiteral("--types"), QStringLiteral("bogus"), QStringLiteral("%IMG")} << 1;
        QTest::newRow("missing source") << QStringList{QStringLiteral("/no/such/disk.img")} << 2;
        QTest::newRow("target below a file") << QStringList{QStringLiteral("--restore-to"), QStringLiteral("%IMG/restored"), QStringLiteral("%IMG")} << 3;
    }

    void reportsErrorsAsJson()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        for (QString &a : args)
            a.replace(QLatin1String("%IMG"), m_disk);
        // --json goes first, so it is seen even when a later argument is refused.
        const Result r = run(QStringList{QStringLiteral("--json")} + args, freshTemp());
        QCOMPARE(r.exitCode, exitCode);
        QJsonParseError parseError;
        // The one object must parse even though the run was refused.
        const QJsonObject json = QJsonDocument::fromJson(r.out, &parseError).object();
        QVERIFY2(parseError.error == QJsonParseError::NoError, r.out.constData());
        const QStringList lines = r.errLines();
        QCOMPARE(lines.size(), 1);
        // The stderr line is the program's name followed by the JSON's "error" text.
        QCOMPARE(QStringLiteral("dataRecovery-cli: ") + json.value(QStringLiteral("error")).toString(), lines.first());
    }

    // --help names every type --types accepts; the plain listing is the
    // JSON's file list line for line; the log goes where the README says and
    // the scan database leaves nothing behind.
    void helpListingAndLog()
    {
        // simplified() folds line breaks and runs of spaces into single spaces, so a wrapped list
        // of types still matches.
        const Result help = run({QStringLiteral("--help")}, freshTemp());
        QCOMPARE(help.exitCode, 0);
        const QString text = QString::fromUtf8(help.out).simplified();
        QVERIFY2(text.contains(QLatin1String("Supported: 7z, aac, aep,")) && text.contains(QLatin1String(" jpg,")) && text.contains(QLatin1String("zip.")),
                 help.out.constData());

        const QString xdg = m_dir.filePath(QStringLiteral("xdg"));
        // Old logs are removed so that the check below sees a log from these runs.
        QDir(xdg + QStringLiteral("/dataRecovery")).removeRecursively();
        const QString temp = freshTemp();
        // Both runs use the same temporary folder; only the private state folder may remain after
        // both.
        const Result listed = run({QStringLiteral("--mode"), QStringLiteral("quick"), QStringLiteral("--list"), m_disk}, temp);
        const Result json = run({QStringLiteral("--mode"), QStringLiteral("quick"), QStringLiteral("--list"), QStringLiteral("--json"), m_disk}, temp);
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(json.exitCode, 0);
        QVERIFY(listed.err.isEmpty());
        // The plain listing: one line per finding, without a trailing empty piece.
        QStringList lines = QString::fromUtf8(listed.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList fromJson = listingFromJson(QJsonDocument::fromJson(json.out).object());
        // A quick scan lists exactly the deleted files fls found.
        QCOMPARE(lines.size(), m_deleted.size());
        // Both lists are sorted, since the two outputs may order the findings differently.
        lines.sort();
        fromJson.sort();
        QCOMPARE(lines, fromJson);

        // The log file lies in the state folder's dataRecovery folder under XDG_DATA_HOME.
        QVERIFY(!QDir(xdg + QStringLiteral("/dataRecovery")).entryList({QStringLiteral("log_*.txt")}, QDir::Files).isEmpty());
        // No log folder is made under the program's own name.
        QVERIFY(!QFileInfo::exists(xdg + QStringLiteral("/dataRecovery-cli")));
        // Only the private state folder is left in the temporary folder; the run's database folder
        // inside it is gone.
        QCOMPARE(entriesBelow(temp), kStateFolderEntries);
    }

    // A target on the file system being scanned is refused before anything
    // runs: on the scanned volume itself, or on a partition of a scanned
    // whole disk.
    void refusesTargetOnScannedDrive_data()
    {
        // Whether the whole loop disk or only its partition is passed as the source.
        QTest::addColumn<bool>("wholeDisk");
        QTest::newRow("the scanned partition") << false;
        QTest::newRow("a partition of the scanned disk") << true;
    }

    void refusesTargetOnScannedDrive()
    {
        QFETCH(bool, wholeDisk);
        // A new 24 MiB file per row, partitioned and formatted below.
        const QString image = m_dir.filePath(QStringLiteral("ext2-disk-%1.img").arg(++m_runs));
        {
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(24 * 1024 * 1024));
        }
        // The last argument carries sfdisk's script: a DOS label and one Linux partition from
        // sector 2048.
        QCOMPARE(LoopDevice::run(QStringLiteral("sfdisk"), {QStringLiteral("-q"), image}, nullptr, "label: dos\nstart=2048, type=83\n"), 0);
        LoopDevice loop(image);
        // Loop devices need privileges; without them the test is skipped.
        if (!loop.isAttached())
            QSKIP(qPrintable(loop.whyNot()));
        const QString partition = loop.partition(1);
        if (partition.isEmpty())
            QSKIP("the loop device's partition does not appear");
        // -F formats the partition without asking.
        QCOMPARE(LoopDevice::run(QStringLiteral("mkfs.ext2"), {QStringLiteral("-q"), QStringLiteral("-F"), partition}), 0);
        const QString mountPoint = m_dir.filePath(QStringLiteral("mnt-%1").arg(m_runs));
        QVERIFY(QDir().mkpath(mountPoint));
        // A failed mount skips the test, since the refusal cannot be staged then.
        if (LoopDevice::run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("ext2"), partition, mountPoint}) != 0)
            QSKIP("cannot mount an ext2 file system here");
        // Declared after the loop device, so it is destroyed first: the file system is unmounted
        // on every way out of the test before the loop device goes.
        struct Unmount {
            QString path;
            ~Unmount() { LoopDevice::run(QStringLiteral("umount"), {path}); }
        } unmount{mountPoint};
        // The mounted file system's contents before the run, to prove the refused run writes
        // nothing to it.
        const QStringList before = entriesBelow(mountPoint);

        // Either way the target lies on the source: in the partition itself, or on a partition of
        // the disk being scanned.
        const QString source = wholeDisk ? loop.device() : partition;
        const QString temp = freshTemp();
        // The target is a folder inside the mounted file system.
        const Result r = run({QStringLiteral("--restore-to"), mountPoint + QStringLiteral("/restored"), source}, temp);
        QCOMPARE(r.status, QProcess::NormalExit);
        // Exit code 3 is the target class of refusals.
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.out.isEmpty(), r.out.constData());
        const QStringList lines = r.errLines();
        QVERIFY2(lines.size() == 1, r.err.constData());
        // The message names the source exactly as it was given on the command line.
        QVERIFY2(lines.first().contains(QStringLiteral("You cannot recover files to the same drive (%1) that you are scanning from.").arg(source)),
                 r.err.constData());
        QCOMPARE(entriesBelow(mountPoint), before);
        // Refused before the scan, so no database or state folder was made.
        QCOMPARE(entriesBelow(temp), QStringList());
    }

    // A quick-scan record whose clusters lie past the end of the image cannot
    // be restored: exit 4, a line naming it, no empty file under its name,
    // and the rest restored intact.
    void reportsFilesThatCouldNotBeRestored()
    {
        // The default layout, so restored files keep their original folders.
        const QString target = freshTarget();
        const Result r = run({QStringLiteral("--json"), QStringLiteral("--restore-to"), target, m_truncated}, freshTemp());
        QCOMPARE(r.status, QProcess::NormalExit);
        // Exit code 4: the run finished, but not every file was restored.
        QVERIFY2(r.exitCode == 4, r.err.constData());
        const QStringList lines = r.errLines();
        QVERIFY2(lines.size() == 1, r.err.constData());
        // The failed file is named by its path within the file system, followed by a reason.
        QVERIFY2(lines.first().startsWith(QLatin1String("dataRecovery-cli: could not restore /Late Document.pdf: ")), r.err.constData());
        const QJsonObject json = QJsonDocument::fromJson(r.out).object();
        // Exactly one file failed.
        QCOMPARE(json.value(QStringLiteral("failed")).toInt(), 1);

        // Even with a failure the result folder exists, since the other file was restored.
        const QString folder = recoveryFolderIn(target);
        QVERIFY(!folder.isEmpty());
        // Both files lay in the root folder: restored there, not by type.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Quick-Scan-Files/Late Document.pdf")));
        // The manifest's first row must be the file that can be restored, so its hash is the one
        // checked.
        const ManifestEntry early = m_truncatedFiles.first();
        QCOMPARE(early.path, QStringLiteral("/Early Photo.jpg"));
        // Restored byte for byte under its own name in the root of the quick folder.
        QCOMPARE(sha256Of(folder + QStringLiteral("/Quick-Scan-Files/Early Photo.jpg")), early.sha256);
        // The record names both, the failed one with its reason.
        const QString csv = QString::fromUtf8(readFile(json.value(QStringLiteral("report")).toObject().value(QStringLiteral("csv")).toString()));
        // The CSV holds a row for the restored file with its hash.
        QVERIFY2(csv.contains(QStringLiteral("Early Photo.jpg,/Early Photo.jpg,")) && csv.contains(QString::fromLatin1(early.sha256)), qPrintable(csv));
        // And a row for the failed one, with the failed status.
        QVERIFY2(csv.contains(QStringLiteral(",/Late Document.pdf,")) && csv.contains(QStringLiteral(",failed,")), qPrintable(csv));
        // The deep scan's JPG_001 is the same file: restored once, by name.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Deep-Scan-Files/JPG/JPG_001.jpg")));
        const QJsonArray linked = json.value(QStringLiteral("linked")).toArray();
        // One link, from the deep finding to the quick file's path.
        QCOMPARE(linked.size(), 1);
        QCOMPARE(linked.first().toObject().value(QStringLiteral("quick")).toString(), early.path);
        // Only the one file was written.
        QCOMPARE(json.value(QStringLiteral("restored")).toInt(), 1);
    }

    // Files that do not reach the target whole are counted as failed, with
    // their reason, leave nothing under their names, and make the exit code
    // 4; every file that is there is an original, byte for byte.
    void countsFilesThatDidNotArrive_data()
    {
        // How the target is made to refuse files.
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("reason");
        // A target too small for the selection is refused before anything is written.
        QTest::newRow("target smaller than the selection: refused before writing") << "full" << "Not enough free space";
        // A file-size limit makes files fail while they are being written.
        QTest::newRow("file-size limit") << "fsize" << "File too large";
    }

    void countsFilesThatDidNotArrive()
    {
        QFETCH(QString, condition);
        QFETCH(QString, reason);
        // The folder is created first, so the tmpfs can be mounted over it.
        const QString target = freshTarget();
        QVERIFY(QDir().mkpath(target));
        // Unmounts only when a tmpfs was mounted; the path stays empty in the other row.
        struct Unmount {
            QString path;
            ~Unmount()
            {
                if (!path.isEmpty())
                    LoopDevice::run(QStringLiteral("umount"), {path});
            }
        } unmount;
        // A quick scan of the sample disk with --json, restored into the target.
        const QStringList cliArgs{QStringLiteral("--mode"), QStringLiteral("quick"), QStringLiteral("--json"), QStringLiteral("--restore-to"), target, m_disk};
        QStringList args = cliArgs;
        QString program = kCli;
        if (condition == QLatin1String("full")) {
            if (::geteuid() != 0)
                QSKIP("mounting a small tmpfs needs root");
            // A 256 KiB tmpfs over the target.
            if (LoopDevice::run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                          QStringLiteral("size=256k"), QStringLiteral("tmpfs"), target})
                != 0)
                QSKIP("cannot mount a tmpfs here");
            // From here on the guard unmounts the tmpfs when the test ends, by any path.
            unmount.path = target;
        } else {
            // A file-size limit with SIGXFSZ ignored, so that writes past it
            // fail instead of killing the program; the scan database of a
            // quick scan of this disk stays well below it.
            if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
                QSKIP("prlimit is not installed");
            // 131072 bytes is a 128 KiB limit on each file the program writes.
            QStringList quoted{QStringLiteral("prlimit"), QStringLiteral("--fsize=131072"), shellQuote(kCli)};
            for (const QString &a : cliArgs)
                quoted << shellQuote(a);
            program = QStringLiteral("sh");
            // A signal ignored by the shell stays ignored across exec, so with SIGXFSZ ignored,
            // writes past the limit fail with "File too large" instead of killing the program.
            args = QStringList{QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; exec ") + quoted.join(QLatin1Char(' '))};
        }
        QProcess p;
        // Started directly rather than through run(), since the program may be sh.
        p.setProcessEnvironment(environment(freshTemp()));
        p.start(program, args);
        // The hang guard bounds the wait; a run that does not end fails here.
        QVERIFY(p.waitForFinished(kHangGuardMs));
        const QByteArray out = p.readAllStandardOutput();
        // stderr is split like errLines(), one entry per failed file.
        const QStringList errLines = QString::fromLocal8Bit(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        if (condition == QLatin1String("full")) {
            // The free space is checked first: the numbers, and nothing written.
            QCOMPARE(p.exitCode(), 3);
            const QString error = QJsonDocument::fromJson(out).object().value(QStringLiteral("error")).toString();
            // The error mentions the reason and how many bytes are free.
            QVERIFY2(error.contains(reason) && error.contains(QLatin1String("bytes are free")), qPrintable(error));
            // Nothing, not even a hidden file, was written to the target.
            QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
            return;
        }
        // With the size limit some files fail, so the run ends with 4.
        QCOMPARE(p.exitCode(), 4);

        const QJsonObject json = QJsonDocument::fromJson(out).object();
        const int restored = json.value(QStringLiteral("restored")).toInt(-1);
        const int failed = json.value(QStringLiteral("failed")).toInt(-1);
        // Each deleted file is counted once, either restored or failed.
        QCOMPARE(restored + failed, m_deleted.size());
        // The limit must have made at least one file fail.
        QVERIFY(failed >= 1);
        const QJsonArray failures = json.value(QStringLiteral("failures")).toArray();
        // One entry in "failures" and one stderr line per failed file.
        QCOMPARE(failures.size(), failed);
        QCOMPARE(errLines.size(), failed);
        // Each failure's reason carries the system's message.
        for (const QJsonValue &f : failures)
            QVERIFY2(f.toObject().value(QStringLiteral("reason")).toString().contains(reason), qPrintable(f.toObject().value(QStringLiteral("reason")).toString()));

        QSet<QByteArray> originals;
        for (const Expected &e : std::as_const(m_deleted))
            originals.insert(e.original.sha256);
        const QString folder = json.value(QStringLiteral("targetFolder")).toString();
        const QStringList files = filesBelow(folder + QStringLiteral("/Quick-Scan-Files"));
        // The files on disk are exactly the restored ones.
        QCOMPARE(files.size(), restored);
        for (const QString &f : files) {
            // No hidden file is left beside the restored ones.
            QVERIFY2(!QFileInfo(f).fileName().startsWith(QLatin1Char('.')), qPrintable(f));
            // Every file present is one of the originals, byte for byte.
            QVERIFY2(originals.contains(sha256Of(folder + QStringLiteral("/Quick-Scan-Files/") + f)), qPrintable(f));
        }
    }

    // A full scan and restore must leave the image's content and its modification time unchanged.
    void neverWritesTheSource()
    {
        // Hash and time are taken before the run, so any write during the run changes one of them.
        const QByteArray before = sha256Of(m_disk);
        const QDateTime modified = QFileInfo(m_disk).lastModified();
        const Result r = run({QStringLiteral("--restore-to"), freshTarget(), m_disk}, freshTemp());
        QCOMPARE(r.status, QProcess::NormalExit);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(sha256Of(m_disk), before);
        // The modification time is checked as well, in case content was rewritten unchanged.
        QCOMPARE(QFileInfo(m_disk).lastModified(), modified);
    }

    // A scan database whose folder runs full stops the scan: exit code 5 and
    // one line that says why, not a short list reported as complete.
    void stopsWhenTheScanDatabaseRunsFull_data()
    {
        QTest::addColumn<QString>("mode");
        // The same check for each stage, each on its own image built to give many findings.
        QTest::newRow("quick scan") << "quick";
        QTest::newRow("deep scan") << "deep";
    }

    void stopsWhenTheScanDatabaseRunsFull()
    {
        QFETCH(QString, mode);
        // The small tmpfs below needs root.
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        // A new image name per row.
        const QString image = m_dir.filePath(QStringLiteral("many-%1.img").arg(++m_runs));
        if (mode == QLatin1String("quick")) {
            // Thousands of deleted files on FAT.
            const QString folder = m_dir.filePath(QStringLiteral("many-%1").arg(m_runs));
            QVERIFY(QDir().mkpath(folder));
            // Three thousand small files, each holding its number as text.
            for (int i = 0; i < 3000; ++i) {
                QFile f(folder + QStringLiteral("/file%1.txt").arg(i));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(QByteArray::number(i));
            }
            // mkfs.fat counts in 1 KiB blocks, so 65536 gives a 64 MiB FAT32 image.
            QCOMPARE(runTool(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("32"), image,
                                                          QStringLiteral("65536")}),
                     0);
            // The folder is copied into the image, then its files are deleted, leaving thousands
            // of deleted entries for the quick scan.
            QCOMPARE(runTool(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, folder, QStringLiteral("::")}), 0);
            QCOMPARE(runTool(QStringLiteral("mdel"), {QStringLiteral("-i"), image, QStringLiteral("::/many-%1/*").arg(m_runs)}), 0);
        } else {
            // Small complete pictures back to back: one finding per two sectors.
            QByteArray jpeg = QByteArray::fromHex("FFD8FFC0000B080001000101011100FFDA000801010000003F00");
            // Filler brings each picture to exactly 1024 bytes with the two closing bytes last;
            // 8192 copies make 8 MiB, one picture per two 512-byte sectors.
            jpeg.append(QByteArray(1024 - jpeg.size() - 2, '\x55')).append(QByteArray::fromHex("FFD9"));
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 8192; ++i)
                f.write(jpeg);
        }

        // A tmpfs of 320 KiB, too small for the database of either scan.
        const QString full = m_dir.filePath(QStringLiteral("full-%1").arg(m_runs));
        QVERIFY(QDir().mkpath(full));
        // Mounted directly with mount(2), since the test already runs as root.
        if (::mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=320k,mode=0700") != 0)
            QSKIP("cannot mount a tmpfs here");
        // A lazy unmount on every way out of the test, even if the folder is still in use.
        auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(full).constData(), MNT_DETACH); });
        // The scan database goes to the temporary folder or to the per-user
        // runtime folder: both are the small one.
        QProcessEnvironment env = environment(full);
        // Both places the database can go point at the small tmpfs.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), full);
        QProcess p;
        p.setProcessEnvironment(env);
        // -q turns off progress output, so stderr can only hold the one message.
        p.start(kCli, {QStringLiteral("--mode"), mode, QStringLiteral("-q"), image});
        QVERIFY(p.waitForStarted() && p.waitForFinished(kHangGuardMs));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QByteArray err = p.readAllStandardError();
        // Exit code 5 is the one for a scan stopped by its database.
        QCOMPARE(p.exitCode(), 5);
        // Nothing on stdout: without --json or --list there is no listing.
        QVERIFY(p.readAllStandardOutput().isEmpty());
        const QStringList lines = QString::fromLocal8Bit(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 1, err.constData());
        // The message names the stage that stopped and the database's "database or disk is full"
        // text.
        QVERIFY2(QRegularExpression(QStringLiteral("^dataRecovery-cli: %1 scan stopped: the scan database could not store the files "
                                                   "found: database or disk is full")
                                        .arg(mode))
                     .match(lines.first())
                     .hasMatch(),
                 err.constData());
        // The image is removed at once, since it would otherwise stay in m_dir until the suite
        // ends.
        QFile::remove(image);
    }

    // Ctrl-C or a termination request during a deep scan stops the workers,
    // removes the scan database and exits with 130, without a crash and
    // without a summary or a target folder.
    void stopsOnInterrupt_data()
    {
        QTest::addColumn<int>("signalNumber");
        // Both signals must lead to the same orderly stop.
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }

    void stopsOnInterrupt()
    {
        // The signal sent to the program below.
        QFETCH(int, signalNumber);
        // Holes read fast but not instantly: a single-threaded scan of this
        // many sectors is still running when the signal arrives.
        const QString image = m_dir.filePath(QStringLiteral("large-%1.img").arg(++m_runs));
        {
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // resize() makes a 4 GiB file of holes without writing its data.
            QVERIFY(f.resize(qint64(4) << 30));
        }
        const QString temp = freshTemp();
        const QString target = freshTarget();
        QProcess p;
        p.setProcessEnvironment(environment(temp));
        // The HDD drive type, with --json and a target, so the test can check that no summary and
        // no target folder are left.
        p.start(kCli, {QStringLiteral("--mode"), QStringLiteral("deep"), QStringLiteral("--drive-type"), QStringLiteral("HDD"),
                       QStringLiteral("--json"), QStringLiteral("--restore-to"), target, image});
        // The scan's start is detected through its database below.
        QVERIFY(p.waitForStarted());

        // The scan has begun once its database exists, in a folder of its
        // own in the private RAM-backed folder.
        auto databaseExists = [&temp] {
            // Looks for the database anywhere below the temporary folder.
            QDirIterator it(temp, {QStringLiteral("savedScan.ovra")}, QDir::Files, QDirIterator::Subdirectories);
            // It must lie in a cli- folder of its own inside the private state folder.
            return it.hasNext() && QRegularExpression(QStringLiteral("/dataRecovery/cli-[^/]+/savedState/savedScan\\.ovra$")).match(it.next()).hasMatch();
        };
        // Waits for the database or the end of the program, whichever comes first.
        QTRY_VERIFY_WITH_TIMEOUT(databaseExists() || p.state() == QProcess::NotRunning, kHangGuardMs);
        // A program that ended before the signal could be sent fails here.
        QCOMPARE(p.state(), QProcess::Running);
        // The private state folder is not readable by group or others.
        QCOMPARE(QFileInfo(temp + QStringLiteral("/dataRecovery")).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        // A short pause, so the signal arrives while the scan is running.
        QTest::qWait(100);
        // The signal goes straight to the program's process id.
        QCOMPARE(::kill(pid_t(p.processId()), signalNumber), 0);
        QVERIFY(p.waitForFinished(kHangGuardMs));

        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // Exit code 130 after the interrupt, for both signals, with a normal exit rather than a
        // crash.
        QCOMPARE(p.exitCode(), 130);
        // What was found so far, as one JSON object, then the one line.
        QJsonParseError parseError;
        const QJsonObject json = QJsonDocument::fromJson(p.readAllStandardOutput(), &parseError).object();
        QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
        // The JSON says the run was interrupted, with no deep findings on an empty image.
        QCOMPARE(json.value(QStringLiteral("interrupted")).toBool(), true);
        QCOMPARE(json.value(QStringLiteral("found")).toObject().value(QStringLiteral("deep")).toInt(-1), 0);
        QVERIFY(json.value(QStringLiteral("targetFolder")).isNull());
        // Exactly one line on stderr.
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()), QStringLiteral("dataRecovery-cli: interrupted\n"));
        // Only the private state folder is left; the run's database folder is removed.
        QCOMPARE(entriesBelow(temp), kStateFolderEntries);
        QVERIFY(!QFileInfo::exists(target));
        // Removed at once, so the sparse file does not stay in m_dir.
        QFile::remove(image);
    }

    // Ctrl-C during a scan still shows what was found so far: here the quick
    // scan's files, listed, before the deep scan of a large empty tail is
    // interrupted.
    void listsFindingsOnInterrupt()
    {
        const QString image = m_dir.filePath(QStringLiteral("grown-%1.img").arg(++m_runs));
        // A copy of the sample disk, so the original stays untouched.
        QVERIFY(QFile::copy(m_disk, image));
        {
            QFile f(image);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Grown to 16 GiB with holes, so the deep scan of the tail is still running when the
            // signal comes.
            QVERIFY(f.resize(qint64(16) << 30));
        }
        const QString temp = freshTemp();
        QProcess p;
        p.setProcessEnvironment(environment(temp));
        // Both stages by default, with --list; the signal comes after the quick scan.
        p.start(kCli, {QStringLiteral("--drive-type"), QStringLiteral("hdd"), QStringLiteral("--list"), image});
        QVERIFY(p.waitForStarted());
        // Interrupt once the quick scan's files are in the database.
        auto quickRows = [&temp] {
            // The database's path below the temporary folder, if it exists yet.
            const QStringList db = entriesBelow(temp).filter(QRegularExpression(QStringLiteral("savedScan\\.ovra$")));
            if (db.isEmpty())
                return 0;
            int rows = 0;
            {
                QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
                c.setDatabaseName(temp + QLatin1Char('/') + db.first());
                // Opened read-only, so peeking does not write to the program's database.
                c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
                if (c.open()) {
                    // Counts only files, not folders, among the rows the quick scan stored.
                    QSqlQuery q(QStringLiteral("SELECT COUNT(*) FROM deleted_files WHERE isDirectory = 0"), c);
                    if (q.next())
                        rows = q.value(0).toInt();
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("peek"));
            return rows;
        };
        // Waits until every deleted file is in the database, or the program ends.
        QTRY_VERIFY_WITH_TIMEOUT(quickRows() >= m_deleted.size() || p.state() == QProcess::NotRunning, kHangGuardMs);
        // A program that ended before the signal fails here.
        QCOMPARE(p.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(p.processId()), SIGINT), 0);
        QVERIFY(p.waitForFinished(kHangGuardMs));
        QCOMPARE(p.exitCode(), 130);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Every quick finding is listed despite the interrupt.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^quick\t"))).size(), m_deleted.size());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // stderr ends with the note about findings before the interrupt, then the interrupt line.
        QVERIFY2(err.endsWith(QStringLiteral(" before the interrupt\ndataRecovery-cli: interrupted\n")), qPrintable(err));
        QFile::remove(image);
    }

    // A source with an unreadable stretch, or one that dies: the scans step
    // over what fails, count it and report it. Unreadable areas in the
    // middle end a scan that finds the files behind them with exit code 6
    // and an "errors" entry; a source whose reads fail for good ends with
    // exit code 2 and its error, still reporting what was found before.
    // A FUSE file plays the failing disk: the sample disk with an unreadable
    // megabyte in it, a disk whose every read fails, and the sample disk with
    // 8 GiB of zeros behind it that stops answering mid-scan.
    void reportsWhatCouldNotBeRead_data()
    {
        // middle, dead or dies, as in the comment above.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("exitCode");
        // The stage whose entry in "errors" is checked.
        QTest::addColumn<QString>("failedStage"); // the stage whose reads failed
        // Whether that entry must carry lostFromOffset.
        QTest::addColumn<bool>("lost");
        // The unreadable megabyte: the scan steps over it and ends with 6.
        QTest::newRow("unreadable area in the middle") << QStringLiteral("middle") << 6 << QStringLiteral("deep") << false;
        // Every read fails from offset 0 on, so the quick scan stops and the run ends with 2.
        QTest::newRow("every read fails") << QStringLiteral("dead") << 2 << QStringLiteral("quick") << true;
        // The disk fails mid-scan, after the deep scan found files.
        QTest::newRow("dies during the deep scan") << QStringLiteral("dies") << 2 << QStringLiteral("deep") << true;
    }
    void reportsWhatCouldNotBeRead()
    {
        QFETCH(QString, layout);
        QFETCH(int, exitCode);
        QFETCH(QString, failedStage);
        QFETCH(bool, lost);
        // Free space near the end of partition 1, whole blocks of the SSD setting.
        const qint64 badFrom = 61440 * 512, badTo = 63488 * 512;
        // The 8 GiB of zeros only for the row that dies, so the deep scan is still running when
        // the disk fails.
        const qint64 zeros = layout == QLatin1String("dies") ? qint64(8) << 30 : 0;
        // A new folder per row for the mount point and the die flag.
        const QString folder = m_dir.filePath(QStringLiteral("fuse-%1").arg(++m_runs));
        FailingDisk disk(folder, m_disk, zeros, layout == QLatin1String("middle") ? badFrom : (layout == QLatin1String("dead") ? 0 : -1),
                         layout == QLatin1String("middle") ? badTo : std::numeric_limits<qint64>::max());
        // Without FUSE the row is skipped with the reason FailingDisk gives.
        if (!disk.isUp())
            QSKIP(qPrintable(disk.whyNot()));

        const QString temp = freshTemp();
        QProcess p;
        p.setProcessEnvironment(environment(temp));
        // --drive-type SSD, the setting whose block size the unreadable area is aligned to.
        p.start(kCli, {QStringLiteral("--json"), QStringLiteral("--drive-type"), QStringLiteral("SSD"), disk.path()});
        QVERIFY(p.waitForStarted());
        if (layout == QLatin1String("dies")) {
            // Once the deep scan has found the sample disk's files, the
            // whole device starts failing.
            auto deepRows = [&temp] {
                const QStringList db = entriesBelow(temp).filter(QRegularExpression(QStringLiteral("savedScan\\.ovra$")));
                int rows = 0;
                if (!db.isEmpty()) {
                    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
                    c.setDatabaseName(temp + QLatin1Char('/') + db.first());
                    c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
                    if (c.open()) {
                        QSqlQuery q(QStringLiteral("SELECT COUNT(*) FROM scanned_files"), c);
                        if (q.next())
                            rows = q.value(0).toInt();
                    }
                }
                QSqlDatabase::removeDatabase(QStringLiteral("peek"));
                return rows;
            };
            // At least five deep findings before the disk dies, or the end of the program.
            QTRY_VERIFY_WITH_TIMEOUT(deepRows() >= 5 || p.state() == QProcess::NotRunning, kHangGuardMs);
            QCOMPARE(p.state(), QProcess::Running);
            // From here on every read fails.
            QVERIFY(disk.dieNow());
        }
        QVERIFY(p.waitForFinished(kHangGuardMs));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // The exit code, printed with stderr on failure.
        QVERIFY2(p.exitCode() == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(p.exitCode()).arg(err)));

        QJsonParseError parseError;
        const QJsonObject json = QJsonDocument::fromJson(p.readAllStandardOutput(), &parseError).object();
        QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
        // Every row must report at least one failed area.
        const QJsonArray errors = json.value(QStringLiteral("errors")).toArray();
        QVERIFY2(!errors.isEmpty(), qPrintable(err));
        // The stage that met the failure says so (the quick scan's orphan
        // search reads the free space of partition 1 too).
        QJsonObject entry;
        // The last entry for the stage that met the failure is kept.
        for (const QJsonValue &e : errors) {
            if (e.toObject().value(QStringLiteral("stage")).toString() == failedStage)
                entry = e.toObject();
        }
        QVERIFY2(!entry.isEmpty(), qPrintable(QJsonDocument(errors).toJson()));
        // The areas, the system's error text and the lost offset are checked for that entry.
        QVERIFY(entry.value(QStringLiteral("areas")).toInt() >= 1);
        QCOMPARE(entry.value(QStringLiteral("lastError")).toString(), QStringLiteral("Input/output error"));
        QCOMPARE(entry.contains(QStringLiteral("lostFromOffset")), lost);
        // stderr mentions the unreadable areas in every row.
        QVERIFY2(err.contains(QStringLiteral("areas of the source could not be read")), qPrintable(err));
        const QJsonObject found = json.value(QStringLiteral("found")).toObject();
        if (layout == QLatin1String("middle")) {
            // The first failed offset is the start of the unreadable megabyte.
            QCOMPARE(qint64(entry.value(QStringLiteral("firstOffset")).toDouble()), badFrom);
            // A scan that steps over the area finishes without an "error".
            QVERIFY(!json.contains(QStringLiteral("error")));
            // The quick findings are all there.
            QCOMPARE(found.value(QStringLiteral("quick")).toInt(), m_deleted.size());
            // The files of partition 2, behind the unreadable area, are found too.
            const QJsonObject counts = json.value(QStringLiteral("counts")).toObject().value(QStringLiteral("deep")).toObject();
            // At least one GIF behind the unreadable area.
            QVERIFY(counts.value(QStringLiteral("gif")).toInt() >= 1);
        } else {
            const QString error = json.value(QStringLiteral("error")).toString();
            // The error names the stage that stopped and ends with the system's message.
            QVERIFY2(error.startsWith(failedStage + QStringLiteral(" scan stopped: ")), qPrintable(error));
            QVERIFY2(error.endsWith(QStringLiteral("Input/output error")), qPrintable(error));
            // stderr's last line is the program's name followed by that error.
            QVERIFY2(err.endsWith(QStringLiteral("dataRecovery-cli: ") + error + QLatin1Char('\n')), qPrintable(err));
            if (layout == QLatin1String("dies")) {
                QCOMPARE(found.value(QStringLiteral("quick")).toInt(), m_deleted.size());
                // The findings from before the failure are still reported.
                QVERIFY(found.value(QStringLiteral("deep")).toInt() >= 5); // what was found before the disk died
            } else {
                QCOMPARE(found.value(QStringLiteral("quick")).toInt(), 0);
                // With every read failing, only the quick stage is listed.
                QCOMPARE(json.value(QStringLiteral("stages")).toArray().size(), 1); // the deep scan never began
            }
        }
    }

    // The progress bar goes to stderr only when it is a terminal and -q is
    // not given.
    void showsProgressOnlyOnATerminal_data()
    {
        // Whether the program gets a terminal.
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("expectBar");
        // The bar is shown only with a terminal and without -q.
        QTest::newRow("terminal") << true << false << true;
        QTest::newRow("terminal, --quiet") << true << true << false;
        QTest::newRow("pipe") << false << false << false;
    }

    void showsProgressOnlyOnATerminal()
    {
        QFETCH(bool, terminal);
        QFETCH(bool, quiet);
        QFETCH(bool, expectBar);

        // Only -q and the disk, so both stages run.
        QStringList args;
        if (quiet)
            args << QStringLiteral("-q");
        args << m_disk;
        QByteArray shown;
        // script provides the terminal; without it the row is skipped.
        if (terminal) {
            if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
                QSKIP("script is not installed");
            // Quoted because script -c passes the command line through a shell.
            QStringList quoted{shellQuote(kCli)};
            for (const QString &a : args)
                quoted << shellQuote(a);
            QProcess p;
            p.setProcessEnvironment(environment(freshTemp()));
            // script gives the program a terminal and copies what it shows.
            p.start(QStringLiteral("script"), {QStringLiteral("-qefc"), quoted.join(QLatin1Char(' ')), QStringLiteral("/dev/null")});
            // The program gets end of input at once.
            p.closeWriteChannel();
            QVERIFY(p.waitForFinished(kHangGuardMs));
            QCOMPARE(p.exitCode(), 0);
            // What the program showed on its terminal arrives on script's stdout.
            shown = p.readAllStandardOutput();
        } else {
            const Result r = run(args, freshTemp());
            QCOMPARE(r.exitCode, 0);
            // Without a terminal the progress lines and the summary go to stderr.
            shown = r.err;
        }
        // The summary with the quick count appears in every row.
        QVERIFY2(shown.contains(QStringLiteral("found %1 quick-scan and ").arg(m_deleted.size()).toUtf8()), shown.constData());
        // A carriage return followed by an erase-line sequence redraws the bar; it appears only
        // when a bar is shown.
        QCOMPARE(shown.contains("\r\033[K"), expectBar);
        // The quick stage's progress with its count, only with a bar.
        QCOMPARE(shown.contains(QStringLiteral("quick scan: %1 deleted files").arg(m_deleted.size()).toUtf8()), expectBar);
        QCOMPARE(shown.contains("deep scan ("), expectBar);
        // The bar filled to 100%, only with a bar.
        QCOMPARE(shown.contains("[########################] 100%"), expectBar);
    }
};

// A core application without a GUI runs every test.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
