#pragma once

// Shows pictures: SVG drawn by the SVG renderer, everything else decoded by
// the image readers with format detection first (a PNG named .jpg still
// shows) and the extension's format second. Decoding is bounded twice: data
// above 50 MiB is refused, and every decode runs under the image readers'
// allocation limit, so a small file that declares a huge picture is refused
// from its header instead of allocating it.

#include "preview/PreviewHandler.h"

#include <QImage>
#include <QPixmap>

class ImagePreviewHandler : public PreviewHandler {
public:
    static constexpr qint64 kMaxImageBytes = 52428800;
    // The most one decoded picture may take, in MiB (the readers' unit).
    static constexpr int kAllocationLimitMiB = 256;

    bool canHandle(const QString &extension) const override;
    void preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &extension) override;

    static QPixmap loadImageSafely(const QByteArray &data, const QString &extension);

private:
    static QImage decode(const QByteArray &data, const QByteArray &format);
    static QPixmap renderSvg(const QByteArray &data);
};
