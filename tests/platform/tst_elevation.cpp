#include "core/ElevationHelper.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// The relaunch hands pkexec the program's own path, then its options, then
// "--" and the image files: the polkit rule is written for that path, and a
// wrapper such as `env` in front of it would let pkexec run another command
// as root. A stand-in pkexec found first on PATH records what it was given
// and behaves as the real one does when the prompt is dismissed, when no
// agent answers, or when the elevated copy comes up.
class TestElevation : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;

    QString record() const { return m_dir.filePath(QStringLiteral("args")); }

    void installFakePkexec(const QString &body)
    {
        const QString fake = m_dir.filePath(QStringLiteral("pkexec"));
        QFile::remove(fake);
        QFile::remove(record());
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\n%2\n")
                         .arg(record(), body)
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QStringList recordedArguments()
    {
        QFile out(record());
        if (!out.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(out.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile image(m_dir.filePath(QStringLiteral("card.img")));
        QVERIFY(image.open(QIODevice::WriteOnly));
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);
    }
    void cleanupTestCase() { qputenv("PATH", m_oldPath); }

    // Only regular files and block devices are passed on, as absolute paths.
    void relaunchPassesTheImageFilesOn()
    {
        installFakePkexec(QString());
        const QString image = m_dir.filePath(QStringLiteral("card.img"));
        const QStringList given{image, m_dir.filePath(QStringLiteral("missing.img")), m_dir.path(),
                                QStringLiteral("/dev/null"), QStringLiteral("--help")};
        QVERIFY(platform::relaunchElevated(given));

        // The stand-in runs detached; it renames its record when done.
        while (!QFile::exists(record()))
            QThread::msleep(10);
        QCOMPARE(recordedArguments(), (QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--"), image}));
    }

    void watchedRelaunch_data()
    {
        QTest::addColumn<QString>("pkexec");    // the stand-in's behaviour; empty: no pkexec at all
        QTest::addColumn<QString>("outcome");   // "started", "refused", "failed"
        QTest::newRow("prompt dismissed") << "exit 126" << "refused";
        QTest::newRow("no authentication agent")
            << "echo 'Error executing command as another user: No authentication agent found.' >&2; exit 127" << "failed";
        QTest::newRow("elevated copy ended before its window")
            << "exit 1" << "failed";
        QTest::newRow("elevated window opens")
            << QStringLiteral("echo '%1'; sleep 0.2; exit 0").arg(QLatin1String(ElevatedRelaunch::kStartedLine))
            << "started";
        QTest::newRow("pkexec missing") << "" << "failed";
    }
    void watchedRelaunch()
    {
        QFETCH(QString, pkexec);
        QFETCH(QString, outcome);
        if (pkexec.isEmpty()) {
            QFile::remove(m_dir.filePath(QStringLiteral("pkexec")));
            qputenv("PATH", QFile::encodeName(m_dir.path()));
        } else {
            installFakePkexec(pkexec);
        }

        ElevatedRelaunch relaunch;
        QSignalSpy started(&relaunch, &ElevatedRelaunch::started);
        QSignalSpy ended(&relaunch, &ElevatedRelaunch::ended);
        QSignalSpy failed(&relaunch, &ElevatedRelaunch::failed);
        relaunch.start({m_dir.path() + QStringLiteral("/card.img")});
        // The bound only keeps a broken relaunch from hanging the suite.
        QTRY_VERIFY_WITH_TIMEOUT(ended.size() + failed.size() > 0, 60000);
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);

        QCOMPARE(started.size(), outcome == QLatin1String("started") ? 1 : 0);
        QCOMPARE(ended.size(), outcome == QLatin1String("started") ? 1 : 0);
        QCOMPARE(failed.size(), outcome == QLatin1String("started") ? 0 : 1);
        if (!failed.isEmpty())
            QCOMPARE(failed.first().first().toBool(), outcome == QLatin1String("refused"));
        if (!pkexec.isEmpty()) {
            QCOMPARE(recordedArguments(),
                     (QStringList{QCoreApplication::applicationFilePath(), QString::fromLatin1(ElevatedRelaunch::kNotifyStartedOption),
                                  QStringLiteral("--"), m_dir.path() + QStringLiteral("/card.img")}));
        }
    }
};

QTEST_GUILESS_MAIN(TestElevation)
#include "tst_elevation.moc"
