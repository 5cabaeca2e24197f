/*
 * Chooses one of three decoding paths by lowercased extension: SVG goes to the vector renderer,
 * WEBP is decoded with its format forced, and every other listed extension goes through
 * loadImageSafely, which tries content detection before the extension's format. Each path either
 * yields a pixmap, which is scaled into 600×400 keeping its aspect ratio, or puts a styled message
 * on the label and returns. Every raster decode goes through decode(), which sets the process-wide
 * reader allocation limit before reading.
 */
#include "preview/ImagePreviewHandler.h"

#include "preview/PreviewStyles.h"

#include <QBuffer>
#include <QDebug>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

#include <exception>

namespace {

// Matched after lowercasing, so "PNG" is taken too. svg and webp are listed here but not in
// kFormatByExtension, because preview() gives them their own paths.
const QStringList kExtensions = {"jpg", "jpeg", "png", "gif", "bmp", "tiff", "tif", "webp",
                                 "ico", "svg", "ppm", "pgm", "pbm", "xpm", "xbm"};

// The reader format tried when detection fails; extensions not listed get none.
const QHash<QString, QByteArray> kFormatByExtension = {
    {"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"png", "PNG"}, {"gif", "GIF"}, {"bmp", "BMP"}, {"tiff", "TIFF"},
    {"tif", "TIFF"}, {"ico", "ICO"},   {"ppm", "PPM"}, {"pgm", "PGM"}, {"pbm", "PBM"}, {"xpm", "XPM"},
    {"xbm", "XBM"},
};

// This is both the canvas SVG is drawn on and the box every pixmap is scaled into. A 1200×600
// picture ends up 600×300.
constexpr QSize kDisplaySize(600, 400);

} // namespace

bool ImagePreviewHandler::canHandle(const QString &extension) const
{
    return kExtensions.contains(extension.toLower());
}

QImage ImagePreviewHandler::decode(const QByteArray &data, const QByteArray &format)
{
    // The allocation limit is a process-wide static, so it is set again before each read instead
    // of relying on an earlier call.
    QImageReader::setAllocationLimit(kAllocationLimitMiB);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // With an empty format the reader detects the type from the content. With a named format,
    // detection is turned off, so only that decoder is tried.
    reader.setDecideFormatFromContent(format.isEmpty());
    return reader.read();
}

QPixmap ImagePreviewHandler::loadImageSafely(const QByteArray &data, const QString &extension)
{
    if (data.isEmpty())
        return {};
    if (data.size() > kMaxImageBytes) {
        qWarning() << "[ImagePreviewHandler] Image data too large for safe loading:" << data.size() << " bytes";
        return {};
    }
    try {
        QImage image = decode(data, {});
        // Detection found nothing or refused the data, so the extension's format is the second
        // try. An extension with no entry, such as webp passed in directly, ends here as a null
        // pixmap.
        if (image.isNull()) {
            const QByteArray format = kFormatByExtension.value(extension.toLower());
            if (!format.isEmpty())
                image = decode(data, format);
        }
        return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    } catch (const std::exception &e) {
        qWarning() << "[ImagePreviewHandler] Exception during image loading:" << e.what();
    } catch (...) {
        qWarning() << "[ImagePreviewHandler] Unknown exception during image loading";
    }
    return {};
}

QPixmap ImagePreviewHandler::renderSvg(const QByteArray &data)
{
    try {
        QSvgRenderer renderer(data);
        if (!renderer.isValid())
            return {};
        QPixmap pixmap(kDisplaySize);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // A painter that could not begin on the pixmap would draw nothing, so this empty result is
        // reported to the user as an invalid SVG.
        if (!painter.isActive())
            return {};
        renderer.render(&painter);
        return pixmap;
    } catch (const std::exception &e) {
        qWarning() << "[ImagePreviewHandler] SVG rendering error:" << e.what();
    } catch (...) {
        qWarning() << "[ImagePreviewHandler] Unknown exception during SVG rendering";
    }
    return {};
}

void ImagePreviewHandler::preview(const QByteArray &data, QVBoxLayout *, QLabel *label, const QString &extension)
{
    using namespace previewstyle;
    if (data.isEmpty()) {
        showMessage(label, QStringLiteral("No image data available for preview"), kGreyMessage);
        return;
    }
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QString::fromLatin1(kPictureFrame));

    const QString ext = extension.toLower();
    QPixmap pixmap;
    if (ext == QLatin1String("svg")) {
        pixmap = renderSvg(data);
        if (pixmap.isNull()) {
            showMessage(label, QStringLiteral("Invalid SVG file format."), kRedError);
            return;
        }
    } else if (ext == QLatin1String("webp")) {
        // The format is forced to WEBP with no fallback, so a .webp file whose bytes are another
        // format is shown as unavailable.
        const QImage image = decode(data, "WEBP");
        if (image.isNull()) {
            showMessage(label,
                        QStringLiteral("WEBP Preview Not Available\n\nThis WEBP image may be corrupted or unsupported."),
                        "QLabel { background-color: #fffbe6; border: 1px solid #e67e22; padding: 20px; color: #e67e22; "
                        "font-size: 14px; }");
            return;
        }
        pixmap = QPixmap::fromImage(image);
    } else {
        pixmap = loadImageSafely(data, ext);
        if (pixmap.isNull()) {
            showMessage(label,
                        QStringLiteral("Image Preview Not Available\n\nThis image format may not be supported or the file "
                                       "may be corrupted."),
                        kGreyMessage);
            return;
        }
    }
    // The aspect ratio is kept, so the picture fills the 600×400 box along one side only. Smooth
    // scaling is applied to SVG canvases too.
    label->setPixmap(pixmap.scaled(kDisplaySize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
