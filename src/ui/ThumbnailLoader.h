#pragma once

// Makes the gallery's thumbnails: a request names a key and a read function,
// the read and the decode run on a small pool of its own (never on the GUI
// thread), and thumbnailReady(key) follows once the picture is in the cache.
// The picture is decoded from the file's own bytes, scaled while decoding, so
// a photo whose embedded preview survived but whose body was overwritten
// shows as what it is. The cache lives as long as the loader (a scan's
// session) and is bounded in bytes; the newest request is served first, so
// what the user scrolls to comes before what was scrolled past. A key whose
// bytes do not decode is remembered as failed and not read again.

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    using Read = std::function<QByteArray(const std::atomic<bool> &cancel)>;

    static constexpr int kThumbnailSize = 160;
    static constexpr qint64 kCacheBytes = 96ll * 1024 * 1024;
    // Largest decoded picture a thumbnail is made from (a crafted header
    // must not make the decoder ask for gigabytes).
    static constexpr int kMaxSourcePixels = 100 * 1000 * 1000;

    explicit ThumbnailLoader(QObject *parent = nullptr);
    // Cancels the reads still running and waits for them.
    ~ThumbnailLoader() override;

    // The thumbnail of `key` when it is made; a null image otherwise.
    QImage thumbnail(const QString &key) const;
    bool hasFailed(const QString &key) const { return m_failed.contains(key); }
    bool isPending(const QString &key) const { return m_pending.contains(key); }
    // Queues the key unless it is cached, pending or failed.
    void request(const QString &key, const Read &read);
    // Forgets queued requests (not the cache): the gallery was reloaded.
    void dropQueued();

    static QImage makeThumbnail(const QByteArray &bytes, int size = kThumbnailSize);

signals:
    void thumbnailReady(const QString &key);
    void thumbnailFailed(const QString &key);

private:
    void finish(const QString &key, const QImage &image);

    QThreadPool m_pool;
    QCache<QString, QImage> m_cache;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    int m_priority = 0;
};
