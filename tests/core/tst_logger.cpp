/*
 * Tests the logger in two ways: directly, and through a child probe process. The direct tests
 * build a Logger on a folder and read its file back to check line format, the retention of old
 * logs, an unusable folder, and eight threads writing at once. The handler tests start the probe
 * with XDG_DATA_HOME pointed at a temporary folder. They then match the first and last lines of
 * the single log it leaves, for a plain end, a qFatal and a SIGSEGV.
 */
#include "core/Logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Splitting with SkipEmptyParts drops the empty piece after the final newline, so the count equals
// the logged lines; an unreadable file gives an empty list, which then fails the callers' size
// checks.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Every line starts with a date, a time to the millisecond and one space, which is what this
// pattern matches.
const QString kStamp = QStringLiteral(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");

// Runs the probe with its data folder inside `home`; returns the probe's log.
QStringList runProbe(const QString &home, const QString &mode, QProcess::ExitStatus *status)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LOGGER_PROBE), {mode});
    // Waits at most a minute, so a hung probe cannot stall the suite.
    p.waitForFinished(60000);
    *status = p.exitStatus();
    // The probe's log lands in a logger_probe folder under the data home; anything other than
    // exactly one log there yields an empty list, which the caller's size check catches.
    const QDir dir(home + QStringLiteral("/logger_probe"));
    const QStringList logs = dir.entryList({QStringLiteral("log_*.txt")}, QDir::Files);
    if (logs.size() != 1)
        return {};
    return readLines(dir.filePath(logs.first()));
}

} // namespace

class TestLogger : public QObject {
    Q_OBJECT
private slots:
    void lineHasTimeStampAndText()
    {
        QTemporaryDir dir;
        // The nested folder does not exist yet, so isOpen also shows that the logger created it.
        Logger logger(dir.path() + QStringLiteral("/deeper/logs"));
        QVERIFY(logger.isOpen());
        QVERIFY(QFileInfo(logger.filePath()).fileName().contains(
            QRegularExpression(QStringLiteral(R"(^log_\d{8}_\d{6}\.txt$)"))));
        // The %1 must come out as written, not be taken as a placeholder, as the end of the
        // pattern below checks.
        logger.logMessage(QStringLiteral("[Test] hello %1"));
        // Flushed per line: readable before the logger goes away.
        const QStringList lines = readLines(logger.filePath());
        QCOMPARE(lines.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^") + kStamp + QStringLiteral(R"(\[Test\] hello %1$)"))
                     .match(lines.first()).hasMatch(),
                 qPrintable(lines.first()));
    }

    void retentionKeepsTenLogsAndOtherFiles()
    {
        QTemporaryDir dir;
        // Fifteen old logs get modification times a minute apart, a month back, so old00 is the
        // oldest and old14 the newest.
        const QDateTime base = QDateTime::currentDateTime().addDays(-30);
        for (int i = 0; i < 15; ++i) {
            QFile f(dir.filePath(QStringLiteral("log_old%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\n");
            f.flush();
            QVERIFY(f.setFileTime(base.addSecs(i * 60), QFileDevice::FileModificationTime));
        }
        for (const char *other : {"notes.txt", "log_x.dat", "mylog_1.txt"}) {
            QFile f(dir.filePath(QLatin1String(other)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }

        Logger logger(dir.path());
        // Ten remain: the new log plus the nine newest old ones, old06 to old14; files outside the
        // log_*.txt pattern are neither counted nor removed.
        QStringList logs = QDir(dir.path()).entryList({QStringLiteral("log_*.txt")}, QDir::Files, QDir::Name);
        QCOMPARE(logs.size(), 10);
        QVERIFY(logs.contains(QFileInfo(logger.filePath()).fileName()));
        for (int i = 6; i < 15; ++i)
            QVERIFY(logs.contains(QStringLiteral("log_old%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
        for (const char *other : {"notes.txt", "log_x.dat", "mylog_1.txt"})
            QVERIFY(QFile::exists(dir.filePath(QLatin1String(other))));
    }

    void unopenableFolderDropsMessages()
    {
        // The path runs through a file, so no folder can be made there; logMessage must then just
        // return.
        Logger logger(QStringLiteral("/dev/null/cannot/exist"));
        QVERIFY(!logger.isOpen());
        logger.logMessage(QStringLiteral("dropped"));
    }

    void concurrentLinesNeverInterleave()
    {
        QTemporaryDir dir;
        Logger logger(dir.path());
        // Eight threads times 400 lines gives 3200 lines, each carrying 200 copies of its thread's
        // own letter.
        const int threads = 8, perThread = 400;
        QList<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers << QThread::create([&logger, t] {
                const QString payload = QString(200, QLatin1Char('a' + t));
                for (int i = 0; i < perThread; ++i)
                    logger.logMessage(QStringLiteral("[T%1] %2").arg(t).arg(payload));
            });
            workers.last()->start();
        }
        for (QThread *w : workers) {
            w->wait();
            delete w;
        }
        const QStringList lines = readLines(logger.filePath());
        QCOMPARE(lines.size(), threads * perThread);
        const QRegularExpression shape(QStringLiteral("^") + kStamp + QStringLiteral(R"(\[T(\d)\] ([a-h])\2{199}$)"));
        for (const QString &line : lines) {
            const auto m = shape.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            // The thread number must match the letter, e.g. T3 wrote 'd', code 100 minus 97; a
            // line spliced from two threads fails here or in the shape match.
            QCOMPARE(m.captured(1).toInt(), m.captured(2).at(0).unicode() - 'a');
        }
    }

    void handlerFormatsAndEndsAsWritten_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("crashes");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("plain") << QStringLiteral("plain") << false << QStringLiteral(R"(\[INFO\] .* \[Probe\] literal %1 stays$)");
        // The crash line gives the signal number in hex: 6 is the abort that qFatal ends in, and b
        // is 11, SIGSEGV, for which no source location is known.
        QTest::newRow("fatal") << QStringLiteral("fatal") << true << QStringLiteral(R"(\[DEBUG\] .*\[CRASH\] Code = 6$)");
        QTest::newRow("crash") << QStringLiteral("crash") << true << QStringLiteral(R"(\[DEBUG\] \[TID:\d+\] \(unknown:0, unknown\) \[CRASH\] Code = b$)");
    }
    void handlerFormatsAndEndsAsWritten()
    {
        QFETCH(QString, mode);
        QFETCH(bool, crashes);
        QFETCH(QString, lastLine);
        QTemporaryDir home;
        QProcess::ExitStatus status;
        const QStringList lines = runProbe(home.path(), mode, &status);
        QCOMPARE(status == QProcess::CrashExit, crashes);
        // There must be at least two lines: the early warning and the closing line.
        QVERIFY(lines.size() >= 2);
        // The handler is in place before the application object exists.
        QVERIFY2(QRegularExpression(QStringLiteral("^") + kStamp
                                    + QStringLiteral(R"(\[WARNING\] \[TID:\d+\] \([^:]+:\d+, .+\) \[Probe\] before application$)"))
                     .match(lines.first()).hasMatch(),
                 qPrintable(lines.first()));
        QVERIFY2(QRegularExpression(QStringLiteral("^") + kStamp + lastLine).match(lines.last()).hasMatch(),
                 qPrintable(lines.last()));
        // After qFatal, the fatal message itself comes just before the crash line.
        if (mode == QLatin1String("fatal"))
            QVERIFY(lines.at(lines.size() - 2).contains(QLatin1String("[FATAL]")));
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
