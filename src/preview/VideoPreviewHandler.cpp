/*
 * Writes the file's bytes to a temporary file and plays it with a media player under a bar of
 * play, stop, a seek slider and a time label; AudioPreviewHandler reuses all of it with sound and
 * a note in place of the picture. preview() checks the size and calls setupVideoPlayer(), which
 * builds the widgets, the player and the signal connections only on its first call, then writes
 * the bytes and starts playing. Any failure, including a playback error the player reports later,
 * goes through showVideoError(), which hides the player's widgets and turns the dialog's label
 * into the message. The destructor releases the player before it deletes the temporary file and
 * folder.
 */
#include "preview/VideoPreviewHandler.h"

#include "preview/PreviewStyles.h"

#include <QAudioOutput>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QStyle>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <exception>

namespace {

const QStringList kExtensions = {"mp4", "avi", "mov", "wmv", "mkv", "flv"};

// A RAM-backed place private to the user where there is one, so the preview
// writes nothing to any disk, least of all to the one being scanned.
QString temporaryBase()
{
    // The runtime folder comes first, then /dev/shm; an unset variable gives an empty candidate,
    // which is skipped, and the system temporary folder is the last resort.
    for (const QString &candidate : {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm")}) {
        const QFileInfo info(candidate);
        if (!candidate.isEmpty() && info.isDir() && info.isWritable())
            return candidate;
    }
    return QDir::tempPath();
}

} // namespace

const QStringList AudioPreviewHandler::kAudioExtensions = {"mp3", "wav", "ogg", "oga", "flac", "m4a", "aac", "opus"};

// Videos play without an audio output; only the sound variant attaches one.
VideoPreviewHandler::VideoPreviewHandler() : VideoPreviewHandler(kExtensions, false) {}

VideoPreviewHandler::VideoPreviewHandler(const QStringList &extensions, bool withSound)
    : m_extensions(extensions), m_withSound(withSound)
{
}

AudioPreviewHandler::AudioPreviewHandler() : VideoPreviewHandler(kAudioExtensions, true) {}

VideoPreviewHandler::~VideoPreviewHandler()
{
    // Stopping and clearing the source before the deletions makes the player let go of the
    // temporary file before that file and its folder are removed.
    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
    }
    delete m_player;
    delete m_audioOutput;
    delete m_soundArt;
    delete m_controls; // holds the buttons, the slider and the time label
    delete m_videoWidget;
    delete m_temporaryFile; // removes the file
    // Comes after the file, which lies inside this folder.
    m_temporaryDir.reset(); // removes the folder
}

bool VideoPreviewHandler::canHandle(const QString &extension) const
{
    return m_extensions.contains(extension.toLower());
}

QString VideoPreviewHandler::temporaryFilePath() const
{
    return m_temporaryFile ? m_temporaryFile->fileName() : QString();
}

QString VideoPreviewHandler::formatVideoTime(qint64 milliseconds)
{
    // Whole seconds only, and minutes are not wrapped into hours: 125300 ms gives 02:05 and
    // 3725000 ms gives 62:05.
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void VideoPreviewHandler::setPlayIcon(bool playing)
{
    m_playButton->setIcon(m_playButton->style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void VideoPreviewHandler::preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &extension)
{
    // Kept for the player's error signal, which can arrive after preview() has returned.
    m_previewLabel = label;
    if (data.isEmpty()) {
        previewstyle::showMessage(label,
                                  m_withSound ? QStringLiteral("No audio data available for preview")
                                              : QStringLiteral("No video data available for preview"),
                                  previewstyle::kGreyMessage);
        return;
    }
    // The size is checked before any widget or file exists, so an oversized file costs nothing but
    // the message.
    if (data.size() > kMaxVideoBytes) {
        showVideoError(QStringLiteral("Video file is too large for preview. Please use an external player."), label);
        return;
    }
    try {
        label->hide();
        // On a second preview the widgets and player from the first are reused, not added again.
        setupVideoPlayer(layout);

        // A file left by an earlier preview is deleted, and so removed, before a new one is made;
        // the folder is kept and reused.
        delete m_temporaryFile;
        m_temporaryFile = nullptr;
        if (!m_temporaryDir)
            m_temporaryDir = std::make_unique<QTemporaryDir>(temporaryBase() + QStringLiteral("/dataRecovery-preview-XXXXXX"));
        // The name keeps the extension only when it is one of this handler's own; otherwise the
        // suffix is media, so no unchecked text reaches the path.
        const QString suffix = m_extensions.contains(extension.toLower()) ? extension.toLower() : QStringLiteral("media");
        if (m_temporaryDir->isValid()) {
            m_temporaryFile =
                new QTemporaryFile(m_temporaryDir->filePath(QStringLiteral("videopreview_XXXXXX.%1").arg(suffix)));
        }
        // open() creates the file under a name made from the template; a folder that could not be
        // made leaves m_temporaryFile null and ends here too.
        if (!m_temporaryFile || !m_temporaryFile->open()) {
            showVideoError(QStringLiteral("Failed to create temporary video file for playback."), label);
            return;
        }
        const qint64 written = m_temporaryFile->write(data);
        const bool flushed = m_temporaryFile->flush();
        m_temporaryFile->close();
        // A short write or a failed flush would hand the player a cut file, so both are checked
        // before playing.
        if (written != data.size() || !flushed) {
            showVideoError(QStringLiteral("Failed to write complete video data to temporary file."), label);
            return;
        }

        m_player->setSource(QUrl::fromLocalFile(m_temporaryFile->fileName()));
        // The views and the bar are shown again because an earlier error may have hidden them.
        if (m_videoWidget)
            m_videoWidget->show();
        if (m_soundArt)
            m_soundArt->show();
        m_controls->show();
        m_player->play();
        // This flag, not the player's state, decides what the play button does next.
        m_isPlaying = true;
        setPlayIcon(true);
    } catch (const std::exception &e) {
        qWarning() << "[VideoPreviewHandler] Exception:" << e.what();
        showVideoError(QStringLiteral("Video preview error: %1").arg(QString::fromLocal8Bit(e.what())), label);
    } catch (...) {
        qWarning() << "[VideoPreviewHandler] Unknown exception";
        showVideoError(QStringLiteral("Unknown error occurred during video preview."), label);
    }
}

void VideoPreviewHandler::setupVideoPlayer(QVBoxLayout *layout)
{
    // Only one view exists per handler: the note for sound, the video widget otherwise, each made
    // once.
    if (m_withSound && !m_soundArt) {
        m_soundArt = new QLabel(QStringLiteral("♫"));
        m_soundArt->setObjectName(QStringLiteral("soundArt"));
        m_soundArt->setAlignment(Qt::AlignCenter);
        m_soundArt->setMinimumSize(400, 200);
        m_soundArt->setStyleSheet(QStringLiteral("QLabel { background-color: #2c3e50; color: #ecf0f1; font-size: 96px; "
                                                 "border: 1px solid #ddd; }"));
        layout->addWidget(m_soundArt, 1);
    }
    if (!m_withSound && !m_videoWidget) {
        m_videoWidget = new QVideoWidget;
        m_videoWidget->setMinimumSize(400, 300);
        m_videoWidget->setStyleSheet(QStringLiteral("QVideoWidget { background-color: black; border: 1px solid #ddd; }"));
        layout->addWidget(m_videoWidget, 1);
    }
    if (!m_player) {
        m_player = new QMediaPlayer;
        if (m_videoWidget)
            m_player->setVideoOutput(m_videoWidget);
        if (m_withSound) {
            m_audioOutput = new QAudioOutput;
            m_player->setAudioOutput(m_audioOutput);
        }
    }
    // Returning here when the bar exists keeps the connections below from being made twice, which
    // would run each lambda twice per signal.
    if (m_controls)
        return;

    m_controls = new QWidget;
    auto *bar = new QHBoxLayout(m_controls);
    bar->setContentsMargins(10, 5, 10, 5);
    m_playButton = new QPushButton;
    m_stopButton = new QPushButton;
    m_positionSlider = new QSlider(Qt::Horizontal);
    m_timeLabel = new QLabel(QStringLiteral("00:00 / 00:00"));
    bar->addWidget(m_playButton);
    bar->addWidget(m_stopButton);
    bar->addWidget(m_positionSlider, 1);
    bar->addWidget(m_timeLabel);
    layout->addWidget(m_controls);

    setPlayIcon(false);
    m_playButton->setFixedSize(32, 32);
    m_playButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #27ae60; border: none; border-radius: 16px; }QPushButton:hover { "
        "background-color: #2ecc71; }QPushButton:pressed { background-color: #229954; }"));
    m_stopButton->setIcon(m_stopButton->style()->standardIcon(QStyle::SP_MediaStop));
    m_stopButton->setFixedSize(32, 32);
    m_stopButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #e74c3c; border: none; border-radius: 16px; }QPushButton:hover { "
        "background-color: #c0392b; }QPushButton:pressed { background-color: #a93226; }"));
    m_timeLabel->setStyleSheet(QStringLiteral("QLabel { color: black; font-weight: bold; }"));
    m_positionSlider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { background-color: #34495e; height: 6px; border-radius: 3px; }"
        "QSlider::handle:horizontal { background-color: #3498db; width: 16px; height: 16px; border-radius: 8px; }"
        "QSlider::sub-page:horizontal { background-color: #3498db; border-radius: 3px; }"));

    connect(m_playButton, &QPushButton::clicked, this, [this] {
        if (m_isPlaying)
            m_player->pause();
        else
            m_player->play();
        m_isPlaying = !m_isPlaying;
        setPlayIcon(m_isPlaying);
    });
    connect(m_stopButton, &QPushButton::clicked, this, [this] {
        m_player->stop();
        m_isPlaying = false;
        setPlayIcon(false);
    });
    // While the user drags the handle the slider is left alone, so position updates do not pull it
    // back.
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (!m_positionSlider->isSliderDown())
            m_positionSlider->setValue(int(position));
        if (m_timeLabel && m_player)
            m_timeLabel->setText(QStringLiteral("%1 / %2").arg(formatVideoTime(position), formatVideoTime(m_player->duration())));
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // The slider counts milliseconds, so a moved value passes straight to setPosition.
        m_positionSlider->setRange(0, int(duration));
        m_timeLabel->setText(QStringLiteral("00:00 / %1").arg(formatVideoTime(duration)));
    });
    connect(m_positionSlider, &QSlider::sliderMoved, this, [this](int value) { m_player->setPosition(value); });
    // Playback errors arrive later and use the label stored by preview(), not a parameter.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        qWarning() << "[VideoPreviewHandler] Video player error:" << error << text;
        showVideoError(QStringLiteral("Video playback error: %1").arg(text), m_previewLabel);
    });
}

void VideoPreviewHandler::showVideoError(const QString &message, QLabel *label)
{
    // The heading is Audio File or Video File by m_withSound, followed by the message.
    const QString text = QStringLiteral("%1 File\n\n%2\n\nPlease use an external player.")
                             .arg(m_withSound ? QStringLiteral("Audio") : QStringLiteral("Video"), message);
    if (m_videoWidget)
        m_videoWidget->hide();
    if (m_soundArt)
        m_soundArt->hide();
    if (m_controls)
        m_controls->hide();
    // The stored label is still null when the player was set up and failed without preview()
    // having run.
    if (label)
        previewstyle::showMessage(label, text, previewstyle::kRedError);
}
