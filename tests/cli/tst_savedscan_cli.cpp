// Saved scans through the real dataRecovery-cli, run as separate processes:
// a save taken while a deep scan runs opens in another process with the same
// findings up to its recorded position; a run killed with SIGKILL and then
// resumed ends with exactly the findings of one uninterrupted run; an opened
// scan whose source is gone, moved to another loop device or replaced by
// other data of the same size is refused, found, and refused; damaged and
// newer files are refused with their reason.

#include "LoopDevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

constexpr int kHangGuardMs = 600000; // only keeps a hung process from hanging the suite

const QString kCli = QStringLiteral(DR_CLI_PATH);
const QString kSamples = QStringLiteral(DR_BINARY_DIR "/fixtures/samples");

struct Result {
    int exitCode = -1;
    QJsonObject json;
    QByteArray err;
};

Result runCli(const QStringList &args)
{
    QProcess p;
    p.start(kCli, args);
    Result r;
    if (!p.waitForStarted() || !p.waitForFinished(kHangGuardMs))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.json = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    r.err = p.readAllStandardError();
    return r;
}

// A carved finding without its name (names follow the order the threads
// store them in): "ext size offset end".
QStringList deepFindings(const QJsonObject &json, qint64 belowSector = -1)
{
    QStringList found;
    for (const QJsonValue &v : json.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        if (f.value(QStringLiteral("stage")).toString() != QLatin1String("deep"))
            continue;
        if (belowSector >= 0 && qint64(f.value(QStringLiteral("sector")).toDouble()) >= belowSector)
            continue;
        found << QStringLiteral("%1 %2 %3 %4")
                     .arg(f.value(QStringLiteral("extension")).toString())
                     .arg(qint64(f.value(QStringLiteral("size")).toDouble()))
                     .arg(qint64(f.value(QStringLiteral("offset")).toDouble()))
                     .arg(f.value(QStringLiteral("endFound")).toBool() ? QStringLiteral("end") : QStringLiteral("partial"));
    }
    found.sort();
    return found;
}

// What the checks found for each carved finding: "ext offset condition sha256".
QStringList deepConditions(const QJsonObject &json)
{
    QStringList found;
    for (const QJsonValue &v : json.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        if (f.value(QStringLiteral("stage")).toString() != QLatin1String("deep"))
            continue;
        found << QStringLiteral("%1 %2 %3 %4")
                     .arg(f.value(QStringLiteral("extension")).toString())
                     .arg(qint64(f.value(QStringLiteral("offset")).toDouble()))
                     .arg(f.value(QStringLiteral("condition")).toString(), f.value(QStringLiteral("sha256")).toString());
    }
    found.sort();
    return found;
}

QStringList names(const QJsonObject &json)
{
    QStringList all;
    for (const QJsonValue &v : json.value(QStringLiteral("files")).toArray())
        all << v.toObject().value(QStringLiteral("name")).toString();
    return all;
}

// The deep stage's recorded position in a saved file: {finished below, total};
// {-1, -1} while there is none. Read from a copy: the program replaces the
// file while it runs.
QPair<qint64, qint64> savedDeepProgress(const QString &file, const QString &copy)
{
    QFile::remove(copy);
    if (!QFile::copy(file, copy))
        return {-1, -1};
    QPair<qint64, qint64> progress{-1, -1};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(copy);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT finishedBelowSector, totalSectors FROM scan_progress WHERE stage = 'deep'")) && q.next())
                progress = {q.value(0).toLongLong(), q.value(1).toLongLong()};
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return progress;
}

// Lets a running scan go on in short slices and looks at its save between
// them, until a save shows the deep scan between its first and last sector.
// A fast scan of a sparse image would otherwise end between two looks on a
// busy machine. The scan is left stopped at the save found; it is the caller's
// to kill or continue. Returns {-1, -1} when the scan ended first.
QPair<qint64, qint64> stopWhenSavedMidDeepScan(QProcess &run, const QString &saved, const QString &peek)
{
    const pid_t pid = pid_t(run.processId());
    while (run.state() == QProcess::Running) {
        ::kill(pid, SIGSTOP);
        const QPair<qint64, qint64> p = savedDeepProgress(saved, peek);
        if (p.first > 0 && p.first < p.second)
            return p;
        ::kill(pid, SIGCONT);
        QTest::qWait(20);
    }
    return {-1, -1};
}

bool writeAt(QFile &image, qint64 offset, const QString &sample)
{
    QFile in(kSamples + QLatin1Char('/') + sample);
    return in.open(QIODevice::ReadOnly) && image.seek(offset) && image.write(in.readAll()) == in.size();
}

const QStringList kPlaced{QStringLiteral("photo.jpg"),    QStringLiteral("picture.png"), QStringLiteral("plain.pdf"),
                          QStringLiteral("clip.mp4"),     QStringLiteral("commented.zip"), QStringLiteral("animation.gif"),
                          QStringLiteral("linearized.pdf"), QStringLiteral("nested.zip"), QStringLiteral("photo_progressive.jpg")};

// A sparse image of `size` bytes with the samples placed across it: some at
// sector starts, some inside a sector, and in a large one some across the
// 4 MiB boundaries where the deep scan cuts its ranges.
bool makeImage(const QString &path, qint64 size, int salt = 0)
{
    QFile image(path);
    if (!image.open(QIODevice::WriteOnly | QIODevice::Truncate) || !image.resize(size))
        return false;
    // A disk's first MiB tells it from another of its size (its partition
    // table, its boot sector): here the first sample.
    if (!writeAt(image, 0, kPlaced[salt % kPlaced.size()]))
        return false;
    const bool large = size >= (qint64(1) << 30);
    const int count = large ? 36 : 8;
    const qint64 step = size / (count + 4);
    const qint64 align = large ? 4 << 20 : 64 << 10;
    for (int k = 0; k < count; ++k) {
        const qint64 base = (k + 1) * step / align * align;
        qint64 offset = base + 512 * (k + salt);
        if (k % 3 == 1)
            offset = base - 3000; // runs across a range boundary
        else if (k % 3 == 2)
            offset = base + 512 * k + 100; // inside a sector
        if (!writeAt(image, offset, kPlaced[(k + salt) % kPlaced.size()]))
            return false;
    }
    return true;
}

QByteArray sha256Of(const QString &path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result() : QByteArray();
}

} // namespace

class TestSavedScanCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void saveWhileScanningThenOpenElsewhere();
    void killedScanResumesToTheSameFindings();
    void openedScanChecksItsSource_data();
    void openedScanChecksItsSource();
    void damagedOrNewerFileIsRefused_data();
    void damagedOrNewerFileIsRefused();

private:
    // Work files beside the build, never in /tmp: the large image is sparse.
    QTemporaryDir m_work{QStringLiteral(DR_BINARY_DIR "/savedscan-XXXXXX")};
    QString m_big;
    QJsonObject m_whole; // one uninterrupted run over m_big
};

void TestSavedScanCli::initTestCase()
{
    QVERIFY(m_work.isValid());
    if (!QFile::exists(kSamples + QStringLiteral("/photo.jpg")))
        QSKIP("the carving samples are missing (ctest makes them with the fixture carving_samples)");
    m_big = m_work.filePath(QStringLiteral("big.img"));
    QVERIFY(makeImage(m_big, qint64(2) << 30));
}

void TestSavedScanCli::saveWhileScanningThenOpenElsewhere()
{
    // The uninterrupted run is also the one saved from while it runs.
    const QString saved = m_work.filePath(QStringLiteral("running.drscan"));
    const QString peek = m_work.filePath(QStringLiteral("peek.sqlite"));
    const QString snapshot = m_work.filePath(QStringLiteral("snapshot.drscan"));
    QProcess run;
    run.start(kCli, {QStringLiteral("--mode"), QStringLiteral("deep"), QStringLiteral("--drive-type"), QStringLiteral("HDD"),
                     QStringLiteral("--save-scan"), saved, QStringLiteral("--save-every"), QStringLiteral("0.2"), QStringLiteral("--list"),
                     QStringLiteral("--json"), m_big});
    QVERIFY(run.waitForStarted());
    const QPair<qint64, qint64> at = stopWhenSavedMidDeepScan(run, saved, peek);
    if (at.first > 0) {
        QVERIFY(QFile::copy(peek, snapshot));
        ::kill(pid_t(run.processId()), SIGCONT);
    }
    QVERIFY(run.state() == QProcess::NotRunning || run.waitForFinished(kHangGuardMs));
    QCOMPARE(run.exitCode(), 0);
    m_whole = QJsonDocument::fromJson(run.readAllStandardOutput()).object();
    const QStringList whole = deepFindings(m_whole);
    QVERIFY(whole.size() >= 30);
    QVERIFY2(at.first > 0, "the scan ended before a save showed it running");

    const Result opened = runCli({QStringLiteral("--open-scan"), snapshot, QStringLiteral("--list"), QStringLiteral("--json")});
    QCOMPARE(opened.exitCode, 0);
    const QJsonObject info = opened.json.value(QStringLiteral("savedScan")).toObject();
    QCOMPARE(info.value(QStringLiteral("complete")).toBool(), false);
    QCOMPARE(qint64(info.value(QStringLiteral("deepFinishedBelowSector")).toDouble()), at.first);
    QCOMPARE(info.value(QStringLiteral("source")).toString(), QStringLiteral("found"));
    QCOMPARE(deepFindings(opened.json, at.first), deepFindings(m_whole, at.first));

    // The finished save holds the whole scan, with what the checks found.
    const Result final = runCli({QStringLiteral("--open-scan"), saved, QStringLiteral("--list"), QStringLiteral("--json")});
    QCOMPARE(final.exitCode, 0);
    QCOMPARE(final.json.value(QStringLiteral("savedScan")).toObject().value(QStringLiteral("complete")).toBool(), true);
    QCOMPARE(deepFindings(final.json), whole);
    QCOMPARE(deepConditions(final.json), deepConditions(m_whole));
}

void TestSavedScanCli::killedScanResumesToTheSameFindings()
{
    if (m_whole.isEmpty())
        QSKIP("needs the uninterrupted run of the test before");
    const QString saved = m_work.filePath(QStringLiteral("killed.drscan"));
    const QString peek = m_work.filePath(QStringLiteral("peek.sqlite"));
    QProcess run;
    run.start(kCli, {QStringLiteral("--mode"), QStringLiteral("both"), QStringLiteral("--drive-type"), QStringLiteral("HDD"),
                     QStringLiteral("--save-scan"), saved, QStringLiteral("--save-every"), QStringLiteral("0.2"), QStringLiteral("-q"), m_big});
    QVERIFY(run.waitForStarted());
    const bool killed = stopWhenSavedMidDeepScan(run, saved, peek).first > 0;
    if (killed)
        ::kill(pid_t(run.processId()), SIGKILL);
    // A run that ended by itself is not running any more: the check below says so.
    QVERIFY(run.state() == QProcess::NotRunning || run.waitForFinished(kHangGuardMs));
    QVERIFY2(killed, "the scan ended before a save showed it running, so it could not be killed");
    QCOMPARE(run.exitStatus(), QProcess::CrashExit);

    const Result resumed = runCli({QStringLiteral("--resume"), saved, QStringLiteral("--list"), QStringLiteral("--json"), QStringLiteral("-q")});
    QCOMPARE(resumed.exitCode, 0);
    QVERIFY(resumed.json.value(QStringLiteral("savedScan")).toObject().value(QStringLiteral("resumedAtSector")).toDouble() > 0);
    QCOMPARE(deepFindings(resumed.json), deepFindings(m_whole));
    // The files found before the kill are checked as those found after.
    QCOMPARE(deepConditions(resumed.json), deepConditions(m_whole));
    // Each name once: the numbering went on where the killed run stopped.
    const QStringList all = names(resumed.json);
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), all.size());

    // The file now holds the finished scan.
    const Result reopened = runCli({QStringLiteral("--open-scan"), saved, QStringLiteral("--list"), QStringLiteral("--json")});
    QCOMPARE(reopened.json.value(QStringLiteral("savedScan")).toObject().value(QStringLiteral("complete")).toBool(), true);
    QCOMPARE(deepFindings(reopened.json), deepFindings(m_whole));
    QCOMPARE(deepConditions(reopened.json), deepConditions(m_whole));
}

void TestSavedScanCli::openedScanChecksItsSource_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("unchanged: restored") << "none" << true << 0 << "found" << "";
    QTest::newRow("gone: listed") << "gone" << false << 0 << "missing" << "is not connected";
    QTest::newRow("gone: restore refused") << "gone" << true << 2 << "missing" << "is not connected";
    QTest::newRow("other data of the same size: refused") << "replaced" << true << 2 << "different" << "holds other data";
    QTest::newRow("SOURCE that is not it: refused") << "wrong source given" << true << 2 << "different" << "is not the source";
    QTest::newRow("loop device under another number: found") << "loop renamed" << true << 0 << "found" << "";
}

void TestSavedScanCli::openedScanChecksItsSource()
{
    QFETCH(QString, change);
    QFETCH(bool, restore);
    QFETCH(int, exitCode);
    QFETCH(QString, status);
    QFETCH(QString, message);

    QTemporaryDir dir(QStringLiteral(DR_BINARY_DIR "/savedscan-src-XXXXXX"));
    QVERIFY(dir.isValid());
    const qint64 size = qint64(24) << 20;
    const QString image = dir.filePath(QStringLiteral("card.img"));
    const QString other = dir.filePath(QStringLiteral("other.img"));
    QVERIFY(makeImage(image, size));
    QVERIFY(makeImage(other, size, 1));
    const QString saved = dir.filePath(QStringLiteral("card.drscan"));

    std::unique_ptr<LoopDevice> first;
    std::unique_ptr<LoopDevice> blocker;
    std::unique_ptr<LoopDevice> second;
    QString source = image;
    if (change == QLatin1String("loop renamed")) {
        first = std::make_unique<LoopDevice>(image, true);
        if (!first->isAttached())
            QSKIP(qPrintable(first->whyNot()));
        source = first->device();
    }
    const Result scan = runCli({QStringLiteral("--mode"), QStringLiteral("deep"), QStringLiteral("--save-scan"), saved, QStringLiteral("-q"), source});
    QCOMPARE(scan.exitCode, 0);
    const QByteArray savedHash = sha256Of(saved);

    QStringList args{QStringLiteral("--open-scan"), saved, QStringLiteral("--json")};
    if (change == QLatin1String("gone")) {
        QVERIFY(QFile::rename(image, image + QStringLiteral(".away")));
    } else if (change == QLatin1String("replaced")) {
        QVERIFY(QFile::remove(image));
        QVERIFY(QFile::copy(other, image));
    } else if (change == QLatin1String("wrong source given")) {
        args << other;
    } else if (change == QLatin1String("loop renamed")) {
        const QString old = first->device();
        // The card comes back under a new number (taken while the old one is
        // still held, so other tests attaching loop devices meanwhile cannot
        // hand it the old one), and the old number then holds other data of
        // the same size, where no test took it first.
        second = std::make_unique<LoopDevice>(image, true);
        first.reset();
        blocker = std::make_unique<LoopDevice>(other, true);
        QVERIFY(blocker->isAttached() && second->isAttached());
        QVERIFY(second->device() != old);
    }
    const QString target = dir.filePath(QStringLiteral("restored"));
    if (restore) {
        QVERIFY(QDir().mkpath(target));
        args << QStringLiteral("--restore-to") << target;
    }
    const Result opened = runCli(args);
    QVERIFY2(opened.exitCode == exitCode, opened.err.constData());
    const QJsonObject info = opened.json.value(QStringLiteral("savedScan")).toObject();
    if (!message.isEmpty()) {
        QVERIFY2(opened.json.value(QStringLiteral("error")).toString().contains(message)
                     || info.value(QStringLiteral("sourceMessage")).toString().contains(message),
                 opened.err.constData());
        // The message names what is needed: the recorded source and its size.
        QVERIFY(QString::fromLocal8Bit(opened.err).contains(QString::number(size)));
    }
    if (exitCode == 0) {
        QCOMPARE(info.value(QStringLiteral("source")).toString(), status);
        if (second)
            QCOMPARE(info.value(QStringLiteral("sourcePath")).toString(), second->device());
    }
    if (restore && exitCode == 0) {
        QVERIFY(opened.json.value(QStringLiteral("restored")).toInt() > 0);
        QCOMPARE(opened.json.value(QStringLiteral("failed")).toInt(), 0);
    }
    if (restore && exitCode != 0)
        QVERIFY(QDir(target).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // Browsing never writes into the saved file.
    QCOMPARE(sha256Of(saved), savedHash);
}

void TestSavedScanCli::damagedOrNewerFileIsRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "missing" << "no such file";
    QTest::newRow("not a database") << "garbage" << "damaged or not a saved scan";
    QTest::newRow("cut short") << "truncated" << "damaged or not a saved scan";
    QTest::newRow("a database of something else") << "foreign" << "damaged or not a saved scan";
    QTest::newRow("newer format") << "newer" << "newer version";
}

void TestSavedScanCli::damagedOrNewerFileIsRefused()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    QTemporaryDir dir(QStringLiteral(DR_BINARY_DIR "/savedscan-bad-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("small.img"));
    QVERIFY(makeImage(image, qint64(8) << 20));
    const QString saved = dir.filePath(QStringLiteral("scan.drscan"));
    QCOMPARE(runCli({QStringLiteral("--mode"), QStringLiteral("deep"), QStringLiteral("--save-scan"), saved, QStringLiteral("-q"), image}).exitCode, 0);

    QFile file(saved);
    if (damage == QLatin1String("missing")) {
        QVERIFY(file.remove());
    } else if (damage == QLatin1String("garbage")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
        file.close();
    } else if (damage == QLatin1String("truncated")) {
        QVERIFY(file.resize(file.size() / 2));
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(saved);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(damage == QLatin1String("newer") ? QStringLiteral("UPDATE saved_scan SET value = '99' WHERE key = 'formatVersion'")
                                                         : QStringLiteral("DROP TABLE saved_scan")));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("damage"));
    }
    for (const char *option : {"--open-scan", "--resume"}) {
        const Result r = runCli({QLatin1String(option), saved, QStringLiteral("--json")});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.json.value(QStringLiteral("error")).toString().contains(message), r.err.constData());
    }
}

QTEST_GUILESS_MAIN(TestSavedScanCli)
#include "tst_savedscan_cli.moc"
