#pragma once

// Plays video files silently in the preview; AudioPreviewHandler below plays
// songs and recordings with sound on the same player. The media framework plays only
// files, so the bytes are written to a temporary file first. That file is
// created exclusively inside a private folder (mode 0700) on a RAM-backed file
// system where there is one, never in the working directory, which may lie on
// the drive being scanned; the handler removes file and folder when the dialog
// closes.

#include "preview/PreviewHandler.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QTemporaryDir;
class QTemporaryFile;
class QVideoWidget;
class QWidget;

class VideoPreviewHandler : public QObject, public PreviewHandler {
    Q_OBJECT
public:
    static constexpr qint64 kMaxVideoBytes = 52428800;

    VideoPreviewHandler();
    ~VideoPreviewHandler() override;

    bool canHandle(const QString &extension) const override;
    void preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &extension) override;

    void setupVideoPlayer(QVBoxLayout *layout);
    void showVideoError(const QString &message, QLabel *label);
    static QString formatVideoTime(qint64 milliseconds);

    // Where the temporary file lives while the preview is open; empty before.
    QString temporaryFilePath() const;
    QMediaPlayer *player() const { return m_player; }

protected:
    // The types this handler plays, and whether with sound (then a note
    // stands where the picture would be).
    VideoPreviewHandler(const QStringList &extensions, bool withSound);

private:
    void setPlayIcon(bool playing);

    QMediaPlayer *m_player = nullptr;
    QVideoWidget *m_videoWidget = nullptr;
    QLabel *m_soundArt = nullptr;
    QAudioOutput *m_audioOutput = nullptr;
    QStringList m_extensions;
    bool m_withSound = false;
    QSlider *m_positionSlider = nullptr;
    QPushButton *m_playButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QLabel *m_timeLabel = nullptr;
    QWidget *m_controls = nullptr;
    std::unique_ptr<QTemporaryDir> m_temporaryDir;
    QTemporaryFile *m_temporaryFile = nullptr;
    bool m_isPlaying = false;
    QLabel *m_previewLabel = nullptr;
};

class AudioPreviewHandler : public VideoPreviewHandler {
    Q_OBJECT
public:
    static const QStringList kAudioExtensions;
    AudioPreviewHandler();
};
