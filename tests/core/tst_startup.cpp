// Starts the programs as a user would: the options that only print, without a
// display; the window as a user without administrator rights, on an image
// file; what the start logged.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The environment of a terminal without any display.
QProcessEnvironment withoutDisplay(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home);
    return env;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void startsAndLogsFirstLine()
    {
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(DATARECOVERY_EXE));
        QVERIFY(p.waitForStarted());

        const QDir logDir(home.path() + QStringLiteral("/dataRecovery"));
        QString firstLine;
        QElapsedTimer waited;
        waited.start();
        // Wait for the first line, or for the program to end on its own; the
        // bound only keeps a broken start from hanging the suite.
        while (firstLine.isEmpty() && p.state() == QProcess::Running && waited.elapsed() < 120000) {
            const QStringList logs = logDir.entryList({QStringLiteral("log_*.txt")}, QDir::Files);
            if (!logs.isEmpty()) {
                QFile f(logDir.filePath(logs.first()));
                if (f.open(QIODevice::ReadOnly))
                    firstLine = QString::fromUtf8(f.readLine()).trimmed();
            }
            QTest::qWait(50);
        }
        QVERIFY2(p.state() == QProcess::Running, "the program ended by itself");
        p.kill();
        p.waitForFinished();
        QVERIFY2(firstLine.contains(QLatin1String("[INFO]")) && firstLine.contains(QLatin1String("[Main] Starting dataRecovery")),
                 qPrintable(firstLine));
    }
    void printingOptionsWithoutDisplay_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("printed");   // the start of stdout
        const QString gui = QStringLiteral(DATARECOVERY_EXE);
        const QString cli = QStringLiteral(DATARECOVERY_CLI_EXE);
        const QString version = QStringLiteral(" " DR_VERSION "\n");
        QTest::newRow("window: --version") << gui << QStringList{"--version"} << "dataRecovery" + version;
        QTest::newRow("window: -v") << gui << QStringList{"-v"} << "dataRecovery" + version;
        QTest::newRow("window: --help") << gui << QStringList{"--help"} << "Usage: dataRecovery [IMAGE...]";
        QTest::newRow("window: -h after an image") << gui << QStringList{"card.img", "-h"} << "Usage: dataRecovery [IMAGE...]";
        QTest::newRow("front end: --version") << cli << QStringList{"--version"} << "dataRecovery-cli" + version;
        QTest::newRow("front end: --help") << cli << QStringList{"--help"} << "Usage: ";
    }
    void printingOptionsWithoutDisplay()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, printed);
        QTemporaryDir home;
        QProcess p;
        p.setProcessEnvironment(withoutDisplay(home.path()));
        p.start(program, arguments);
        QVERIFY(p.waitForFinished(-1));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.startsWith(printed), qPrintable(out));
        if (printed.startsWith(QLatin1String("Usage: dataRecovery ")))
            QVERIFY2(out.contains(QLatin1String("--version")), qPrintable(out));
        // Nothing else started: no log, so no crash line either.
        QVERIFY(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // Without a display and without a printing option the window program
    // says why it cannot start, instead of dying in Qt's platform plugin.
    void windowWithoutDisplaySaysWhy()
    {
        QTemporaryDir home;
        QProcess p;
        p.setProcessEnvironment(withoutDisplay(home.path()));
        p.start(QStringLiteral(DATARECOVERY_EXE));
        QVERIFY(p.waitForFinished(-1));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QLatin1String("no display")));
    }

    // A user without administrator rights starts the window on an image file
    // of theirs: it starts, lists the image, and asks nobody for rights
    // (a stand-in pkexec first on PATH would record it).
    void unprivilegedStartOnAnImageFile()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to start the program as another user");
        const struct passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("no user 'nobody'");
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        const QString bin = dir.filePath(QStringLiteral("bin"));
        const QString image = dir.filePath(QStringLiteral("card.img"));
        const QString pkexecRecord = dir.filePath(QStringLiteral("home/pkexec-called"));
        for (const QString &folder : {home, runtime, bin})
            QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
        for (const QString &owned : {home, runtime})
            QVERIFY(::chown(QFile::encodeName(owned).constData(), uid, gid) == 0);
        QCOMPARE(QProcess::execute(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), image, QStringLiteral("2048")}), 0);
        QVERIFY(::chown(QFile::encodeName(image).constData(), uid, gid) == 0);
        QVERIFY(::chmod(QFile::encodeName(image).constData(), 0600) == 0);
        QFile fake(bin + QStringLiteral("/pkexec"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\nexit 126\n").arg(pkexecRecord).toUtf8());
        fake.close();
        QVERIFY(::chmod(QFile::encodeName(fake.fileName()).constData(), 0755) == 0);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                                            QStringLiteral("--clear-groups"), QStringLiteral(DATARECOVERY_EXE), image});
        QVERIFY(p.waitForStarted());

        // The window is up once the log says so and names the image;
        // the bound only keeps a broken start from hanging the suite.
        const QDir logDir(home + QStringLiteral("/dataRecovery"));
        QString log;
        QElapsedTimer waited;
        waited.start();
        while (!log.contains(QLatin1String("[Main] Window shown")) && p.state() == QProcess::Running && waited.elapsed() < 120000) {
            const QStringList logs = logDir.entryList({QStringLiteral("log_*.txt")}, QDir::Files);
            if (!logs.isEmpty()) {
                QFile f(logDir.filePath(logs.first()));
                if (f.open(QIODevice::ReadOnly))
                    log = QString::fromUtf8(f.readAll());
            }
            QTest::qWait(100);
        }
        const bool running = p.state() == QProcess::Running;
        p.kill();
        p.waitForFinished();
        QVERIFY2(running, qPrintable(QString::fromUtf8(p.readAllStandardError()) + log));
        QVERIFY2(log.contains(image), qPrintable(log));
        QVERIFY(!log.contains(QLatin1String("[CRASH]")));
        QVERIFY2(!QFile::exists(pkexecRecord), "elevation was asked for at start-up");
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
