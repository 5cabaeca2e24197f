#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// The relaunch hands pkexec the program's own path and nothing else: the
// polkit rule is written for that path, and a wrapper such as `env` in front
// of it would let pkexec run another command as root. A stand-in pkexec found
// first on PATH records what it was given.
class TestElevation : public QObject {
    Q_OBJECT
private slots:
    void relaunchRunsPkexecOfTheProgramItself()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString record = dir.filePath(QStringLiteral("args"));
        const QString fake = dir.filePath(QStringLiteral("pkexec"));
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\n").arg(record).toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()) + ':' + oldPath);
        const bool started = platform::relaunchElevated();
        qputenv("PATH", oldPath);
        QVERIFY(started);

        // The stand-in runs detached; it renames its record when done.
        while (!QFile::exists(record))
            QThread::msleep(10);
        QFile out(record);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(out.readAll()), QCoreApplication::applicationFilePath() + QLatin1Char('\n'));
    }
};

QTEST_GUILESS_MAIN(TestElevation)
#include "tst_elevation.moc"
