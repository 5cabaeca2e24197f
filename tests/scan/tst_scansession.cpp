// A scan session on real FAT images: two sessions in one process scan two
// images at once and each sees only its own findings; a path that names no
// device is refused; pause, resume and stop say whether they acted, and a
// stop ends the session without a wait on the calling thread.

#include "LoopDevice.h"
#include "scan/ScanSession.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Bounds on the waits only keep a broken session from hanging the suite.
constexpr int kHangGuardMs = 180000;

// The extensions of a session's quick records, by count.
QMap<QString, int> quickExtensions(ScanSession &session)
{
    QMap<QString, int> counts;
    for (const DeletedFileMetadata &file : session.database()->getAllDeletedFiles()) {
        if (!file.isDirectory)
            ++counts[file.extension.toLower()];
    }
    return counts;
}

} // namespace

class TestScanSession : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_work;
    QString m_alpha; // FAT16 with 12 deleted notes named alpha*.txt
    QString m_beta;  // FAT16 with 5 deleted files named beta*.dat
    QString m_long;  // alpha with a 3 GiB empty tail, for a deep stage that lasts
    QStringList m_alphaNames, m_betaNames;

    bool makeImage(const QString &image, const QString &prefix, const QString &extension, int files, QStringList *names)
    {
        const QString source = m_work.filePath(prefix);
        QDir().mkpath(source);
        QStringList paths;
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("%1%2.%3").arg(prefix).arg(i).arg(extension);
            QFile f(QDir(source).filePath(name));
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write(QStringLiteral("%1 %2\n").arg(prefix).arg(i).repeated(100).toUtf8());
            paths << f.fileName();
            *names << name;
        }
        names->sort();
        if (LoopDevice::run(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-C"), image,
                                                         QStringLiteral("16384")})
            != 0)
            return false;
        if (LoopDevice::run(QStringLiteral("mcopy"), QStringList{QStringLiteral("-i"), image} + paths + QStringList{QStringLiteral("::/")}) != 0)
            return false;
        return LoopDevice::run(QStringLiteral("mdel"), {QStringLiteral("-i"), image, QStringLiteral("::/*.%1").arg(extension)}) == 0;
    }

    QString folder(const QString &name) const { return m_work.filePath(QStringLiteral("db-") + name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        m_alpha = m_work.filePath(QStringLiteral("alpha.img"));
        m_beta = m_work.filePath(QStringLiteral("beta.img"));
        if (!makeImage(m_alpha, QStringLiteral("alpha"), QStringLiteral("txt"), 12, &m_alphaNames))
            QSKIP("mkfs.fat or mtools are missing");
        QVERIFY(makeImage(m_beta, QStringLiteral("beta"), QStringLiteral("dat"), 5, &m_betaNames));
        m_long = m_work.filePath(QStringLiteral("long.img"));
        QVERIFY(QFile::copy(m_alpha, m_long));
        QFile big(m_long);
        QVERIFY(big.open(QIODevice::ReadWrite));
        QVERIFY(big.resize(3LL * 1024 * 1024 * 1024));
    }

    // Two sessions at once in one process: each database holds its own
    // image's files and none of the other's.
    void twoSessionsAtOnce()
    {
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")})
            QVERIFY(QDir().mkpath(folder(name)));
        ScanSession alpha(folder(QStringLiteral("a")));
        ScanSession beta(folder(QStringLiteral("b")));
        QSignalSpy alphaDone(&alpha, &ScanSession::finished);
        QSignalSpy betaDone(&beta, &ScanSession::finished);
        QVERIFY(alpha.start(m_alpha, QStringLiteral("SSD")));
        QVERIFY(beta.start(m_beta, QStringLiteral("SSD")));
        QVERIFY(alpha.databasePath() != beta.databasePath());
        QTRY_COMPARE_WITH_TIMEOUT(alphaDone.count() + betaDone.count(), 2, kHangGuardMs);
        QCOMPARE(alphaDone.first().first().toBool(), false);
        QCOMPARE(alpha.state(), ScanSession::State::Finished);
        QCOMPARE(beta.state(), ScanSession::State::Finished);
        QCOMPARE(quickExtensions(alpha), (QMap<QString, int>{{QStringLiteral("txt"), 12}}));
        QCOMPARE(quickExtensions(beta), (QMap<QString, int>{{QStringLiteral("dat"), 5}}));
        // Each carved finding lies inside its own image.
        for (ScanSession *session : {&alpha, &beta}) {
            const qint64 sectors = QFileInfo(session == &alpha ? m_alpha : m_beta).size() / 512;
            for (const ScannedFile &file : session->database()->getAllScannedFiles())
                QVERIFY(qint64(file.sectorNumber) < sectors);
        }
    }

    // Paths that name no device: refused with the reason, nothing runs.
    void unresolvablePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("one letter") << QStringLiteral("E");
        QTest::newRow("empty") << QString();
    }
    void unresolvablePath()
    {
        QFETCH(QString, path);
        QVERIFY(QDir().mkpath(folder(QStringLiteral("bad"))));
        ScanSession session(folder(QStringLiteral("bad")));
        QSignalSpy states(&session, &ScanSession::stateChanged);
        QString error;
        QVERIFY(!session.start(path, QStringLiteral("HDD"), &error));
        QCOMPARE(error, QStringLiteral("Unable to resolve raw device path"));
        QCOMPARE(session.state(), ScanSession::State::Idle);
        QCOMPARE(states.count(), 0);
        QVERIFY(!session.stop());
        QVERIFY(!session.pause());
    }

    // What each request does in each stage.
    void requestsByStage()
    {
        QVERIFY(QDir().mkpath(folder(QStringLiteral("c"))));
        ScanSession session(folder(QStringLiteral("c")));
        QSignalSpy deepStarts(&session, &ScanSession::deepScanStarted);
        QSignalSpy done(&session, &ScanSession::finished);
        QVERIFY(session.start(m_long, QStringLiteral("HDD")));
        QCOMPARE(session.state(), ScanSession::State::Quick);
        QVERIFY(!session.pause()); // the quick stage cannot pause
        QVERIFY(!session.resume());
        QTRY_COMPARE_WITH_TIMEOUT(session.state(), ScanSession::State::Deep, kHangGuardMs);
        QVERIFY(session.pause());
        QCOMPARE(session.state(), ScanSession::State::Paused);
        QVERIFY(!session.pause());
        QVERIFY(session.resume());
        QCOMPARE(session.state(), ScanSession::State::Deep);
        QVERIFY(session.pause());
        // A paused scan stops too.
        QVERIFY(session.stop());
        QCOMPARE(session.state(), ScanSession::State::Stopping);
        QVERIFY(!session.stop());
        QVERIFY(!session.resume());
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kHangGuardMs);
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(session.state(), ScanSession::State::Finished);
        QCOMPARE(deepStarts.count(), 1);
        QVERIFY(!session.stop());
    }

    // A stop in the quick stage ends the session there: no deep stage.
    void stopInQuickStage()
    {
        QVERIFY(QDir().mkpath(folder(QStringLiteral("d"))));
        ScanSession session(folder(QStringLiteral("d")));
        QSignalSpy deepStarts(&session, &ScanSession::deepScanStarted);
        QSignalSpy done(&session, &ScanSession::finished);
        QVERIFY(session.start(m_alpha, QStringLiteral("HDD")));
        // The quick stage's end reaches the session through this thread's
        // events, so the session is still in it here.
        QVERIFY(session.stop());
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kHangGuardMs);
        QTest::qWait(200);
        QCOMPARE(deepStarts.count(), 0);
        QVERIFY(session.wasStopped());
    }

    // A session deleted while it runs ends its threads and leaves no
    // database behind; one that deletes itself when finished does too.
    void noDatabaseLeftBehind()
    {
        const QString path = folder(QStringLiteral("e"));
        QVERIFY(QDir().mkpath(path));
        {
            ScanSession session(path);
            QVERIFY(session.start(m_long, QStringLiteral("HDD")));
            QTRY_COMPARE_WITH_TIMEOUT(session.state(), ScanSession::State::Deep, kHangGuardMs);
        }
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(QDir().mkpath(path));
        QPointer<ScanSession> session = new ScanSession(path);
        QVERIFY(session->start(m_long, QStringLiteral("HDD")));
        QTRY_COMPARE_WITH_TIMEOUT(session->state(), ScanSession::State::Deep, kHangGuardMs);
        QVERIFY(session->stop());
        session->deleteWhenFinished();
        QTRY_VERIFY_WITH_TIMEOUT(session.isNull(), kHangGuardMs);
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_MAIN(TestScanSession)
#include "tst_scansession.moc"
