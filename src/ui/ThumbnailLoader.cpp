#include "ui/ThumbnailLoader.h"

#include <QBuffer>
#include <QImageReader>

ThumbnailLoader::ThumbnailLoader(QObject *parent)
    : QObject(parent), m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    m_pool.setMaxThreadCount(2);
    m_cache.setMaxCost(qsizetype(kCacheBytes));
}

ThumbnailLoader::~ThumbnailLoader()
{
    m_cancel->store(true);
    m_pool.clear();
    m_pool.waitForDone();
}

QImage ThumbnailLoader::thumbnail(const QString &key) const
{
    const QImage *image = m_cache.object(key);
    return image ? *image : QImage();
}

void ThumbnailLoader::request(const QString &key, const Read &read)
{
    if (m_pending.contains(key) || m_failed.contains(key) || m_cache.contains(key))
        return;
    m_pending.insert(key);
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    // Later requests get a higher priority: the pool serves them first. The
    // destructor waits for the pool, so `this` outlives every job, and a
    // queued answer to a loader that is gone is dropped by Qt.
    m_pool.start(
        [this, key, read, cancel] {
            if (cancel->load())
                return;
            const QImage image = makeThumbnail(read(*cancel));
            if (cancel->load())
                return;
            QMetaObject::invokeMethod(this, [this, key, image] { finish(key, image); }, Qt::QueuedConnection);
        },
        ++m_priority);
}

void ThumbnailLoader::dropQueued()
{
    m_pool.clear();
    m_pending.clear();
}

void ThumbnailLoader::finish(const QString &key, const QImage &image)
{
    m_pending.remove(key);
    if (image.isNull()) {
        m_failed.insert(key);
        emit thumbnailFailed(key);
        return;
    }
    m_cache.insert(key, new QImage(image), qsizetype(image.sizeInBytes()));
    emit thumbnailReady(key);
}

QImage ThumbnailLoader::makeThumbnail(const QByteArray &bytes, int size)
{
    if (bytes.isEmpty() || size <= 0)
        return {};
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (!full.isValid() || qint64(full.width()) * full.height() > kMaxSourcePixels)
        return {};
    // Scaled while decoding: a 24-megapixel photo is never held whole.
    reader.setScaledSize(full.scaled(QSize(size, size), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
