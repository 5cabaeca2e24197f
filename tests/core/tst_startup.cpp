// Starts the desktop program as a user would and reads what it logged.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
