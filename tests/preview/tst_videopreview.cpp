/*
 * Tests VideoPreviewHandler and the audio handler, both directly and through the preview dialog.
 * Covered are time formatting, refusal of empty or oversized input without writing a file, where
 * the bytes are written and that they are removed with the dialog, and that real clips and songs
 * load in QMediaPlayer. initTestCase first moves the working directory into a temporary folder;
 * leftovers then checks that no "videopreview_*" file lands there, including once more at the end.
 * The player reports asynchronously, so readiness is polled with waitFor.
 */
#include "PreviewTestSupport.h"
#include "preview/VideoPreviewHandler.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QMediaPlayer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QAudioOutput>
#include <QVideoWidget>

using namespace previewtest;

namespace {

// The media framework reports on its own time; the wait has no bound of its
// own (ctest's time-out ends a test that hangs).
template <typename Condition>
void waitFor(Condition condition)
{
    // The condition is tested before each wait, and qWait keeps handling events so that the
    // player's updates arrive.
    while (!condition())
        QTest::qWait(20);
}

QStringList leftovers(const QString &folder)
{
    // Hidden files are included, so a temporary file of any kind with the handler's prefix is
    // found.
    return QDir(folder).entryList({"videopreview_*"}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestVideoPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(samplesDir() + "/.complete"), qPrintable("sample files missing in " + samplesDir()));
        // The working directory must never receive the temporary file.
        QVERIFY(m_workingDir.isValid());
        // Must happen before any test runs, so that every file a handler might write relative to
        // the working directory lands in this watched folder.
        QVERIFY(QDir::setCurrent(m_workingDir.path()));
    }

    void formatVideoTime_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("just under a minute") << qint64(59999) << "00:59";
        // 61999 ms is 61 whole seconds, which shows as 01:01; the leftover milliseconds are
        // dropped.
        QTest::newRow("61,999 ms") << qint64(61999) << "01:01";
        // There is no hours field: 75 minutes stay "75:00", and past 99 minutes the minutes field
        // widens to "100:05".
        QTest::newRow("75 minutes stay minutes") << qint64(75 * 60000) << "75:00";
        QTest::newRow("over 99 minutes") << qint64(100 * 60000 + 5000) << "100:05";
    }
    void formatVideoTime()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(VideoPreviewHandler::formatVideoTime(milliseconds), text);
    }

    // A refused video writes nothing anywhere.
    void refusedVideoWritesNoFile_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one byte over 50 MiB") << qint64(52428801);
    }
    void refusedVideoWritesNoFile()
    {
        QFETCH(qint64, size);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *label = new QLabel;
        layout->addWidget(label);
        VideoPreviewHandler handler;
        // The handler is used without a dialog, with a bare layout and label. Both zero bytes and
        // 50 MiB plus one must be refused before any path is set or a video widget is created.
        handler.preview(QByteArray(size, '\0'), layout, label, "mp4");
        QVERIFY(handler.temporaryFilePath().isEmpty());
        QVERIFY(!host.findChild<QVideoWidget *>());
        QVERIFY(leftovers(m_workingDir.path()).isEmpty());
    }

    // The bytes go into a file of a private folder, never the working
    // directory, and file and folder go with the dialog.
    void temporaryFileIsPrivateAndGoesWithTheDialog()
    {
        const QByteArray clip = readSample("clip_faststart.mp4");
        QVERIFY(!clip.isEmpty());
        // The upper-case ".MP4" in the name still gives a file ending in ".mp4".
        auto dialog = showFile("clip one.MP4", clip);
        auto *handler = findHandler(*dialog);
        QVERIFY(handler);
        const QString path = handler->temporaryFilePath();
        QVERIFY(!path.isEmpty());
        const QFileInfo file(path);
        QVERIFY(file.fileName().startsWith("videopreview_"));
        QVERIFY(file.fileName().endsWith(".mp4"));
        QVERIFY(!file.absolutePath().startsWith(m_workingDir.path()));
        // The parent folder must have no group read, other read or other write permission.
        QCOMPARE(QFileInfo(file.absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), clip);
        written.close();
        QVERIFY(leftovers(m_workingDir.path()).isEmpty());

        const QString folder = file.absolutePath();
        // Destroying the dialog must remove both the file and its folder.
        dialog.reset();
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void realClipLoads()
    {
        auto dialog = showFile("clip.mp4", readSample("clip_faststart.mp4"));
        QMediaPlayer *player = findHandler(*dialog)->player();
        QVERIFY(player);
        // Waits until the length is known or the player reports an error, whichever comes first.
        waitFor([&] { return player->duration() > 0 || player->error() != QMediaPlayer::NoError; });
        QCOMPARE(player->error(), QMediaPlayer::NoError);
        QVERIFY(player->duration() > 1500);
        QVERIFY(centralLabel(*dialog)->isHidden());
    }

    // Songs and recordings play with sound: a note where a picture would be,
    // the player's own audio output, and the whole length known.
    void songsPlay_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("sample");
        QTest::newRow("mp3 with ID3v2.3") << "song.mp3" << "song_id3v23.mp3";
        QTest::newRow("wav") << "tone.wav" << "tone.wav";
        QTest::newRow("ogg vorbis") << "song.ogg" << "song.ogg";
        QTest::newRow("flac (tone.wav through ffmpeg)") << "tone.flac" << "tone.wav";
    }
    void songsPlay()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, sample);
        QByteArray bytes = readSample(sample);
        // The FLAC file is made at test time by piping tone.wav through the ffmpeg program;
        // without it the row is skipped. waitForFinished(-1) waits without a limit.
        if (fileName.endsWith(QLatin1String(".flac"))) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
                                                    samplesDir() + QLatin1Char('/') + sample, QStringLiteral("-f"),
                                                    QStringLiteral("flac"), QStringLiteral("-")});
            if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
                QSKIP("ffmpeg cannot make a FLAC file here");
            bytes = ffmpeg.readAllStandardOutput();
            QVERIFY(bytes.startsWith("fLaC"));
        }
        auto dialog = showFile(fileName, bytes);
        // The active handler must be the audio handler; a null cast fails here.
        auto *handler = dynamic_cast<AudioPreviewHandler *>(dialog->activeHandler());
        QVERIFY(handler);
        QMediaPlayer *player = handler->player();
        QVERIFY(player && player->audioOutput());
        waitFor([&] { return player->duration() > 0 || player->error() != QMediaPlayer::NoError; });
        QCOMPARE(player->error(), QMediaPlayer::NoError);
        QVERIFY(!dialog->findChild<QVideoWidget *>());
        auto *note = dialog->findChild<QLabel *>(QStringLiteral("soundArt"));
        QVERIFY(note && !note->isHidden());
        // The temporary file keeps the original suffix, such as ".ogg" or ".flac".
        QVERIFY(handler->temporaryFilePath().endsWith(QLatin1Char('.') + QFileInfo(fileName).suffix()));
    }

    // Bytes the player cannot decode end in the player's own error text.
    void undecodableVideoShowsThePlayerError_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("data");
        // Seed 7 gives the same noise on every run. fillRange writes 50000 quint32 values, which
        // fill all 200000 bytes.
        QByteArray noise(200000, '\0');
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QTest::newRow("random bytes named mp4") << "noise.mp4" << noise;
        // Not a file of a few dozen bytes: GStreamer under Qt 6.4 now and then
        // leaves one loading for ever without an error.
    }
    void undecodableVideoShowsThePlayerError()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, data);
        auto dialog = showFile(fileName, data);
        QLabel *label = centralLabel(*dialog);
        // The label appears only once the player has failed.
        waitFor([&] { return !label->isHidden(); });
        QVERIFY2(label->text().startsWith("Video File\n\nVideo playback error: "), qPrintable(label->text()));
        QVERIFY(label->text().endsWith("\n\nPlease use an external player."));
        QVERIFY(dialog->findChild<QVideoWidget *>()->isHidden());
    }

    void cleanupTestCase()
    {
        QVERIFY(leftovers(m_workingDir.path()).isEmpty());
    }

private:
    // Returns null when the active handler is of another type.
    static VideoPreviewHandler *findHandler(const FilePreviewDialog &dialog)
    {
        return dynamic_cast<VideoPreviewHandler *>(dialog.activeHandler());
    }

    QTemporaryDir m_workingDir;
};

QTEST_MAIN(TestVideoPreview)
#include "tst_videopreview.moc"
