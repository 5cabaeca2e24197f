// The checks' image decoder, built as a module of its own: decoding pictures
// needs Qt's image readers (QtGui and the 26 shared libraries it pulls in),
// which a quick scan from the command line never uses. The
// checks load this module when they decode their first image; a program
// that does not decode one never maps QtGui.
//
// The one entry point is a C function, so the checks resolve it by name.

#include "scan/FindingChecksImages.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>

#include <cstring>
#include <mutex>

namespace {

// Qt's readers go on over damaged data where the decoding library only
// warns (a JPEG whose entropy-coded data is broken decodes to a picture with
// grey or garbled blocks), and say so through their logging category. The
// warnings of a decode are counted on the thread that decodes; every
// message still goes on to the handler that was there before.
thread_local int t_imageWarnings = 0;
QtMessageHandler g_previousHandler = nullptr;

void countImageWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && context.category
        && qstrncmp(context.category, "qt.gui.imageio", 14) == 0)
        ++t_imageWarnings;
    // Qt hands out its default handler when none was installed: never null.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

void watchImageWarnings()
{
    static std::once_flag installed;
    std::call_once(installed, [] { g_previousHandler = qInstallMessageHandler(countImageWarnings); });
}

// A JPEG is decoded at an eighth of its size: the decoding library still
// reads every marker and decodes every block's coefficients, which is where
// it finds and reports damage, but leaves out most of the inverse transform
// and the colour conversion, most of the work on a large photo. A picture
// whose full size the reader would refuse (its allocation limit, at the four
// bytes a pixel it may take) is decoded at full size, so it is refused as
// before.
void decodeJpegSmall(QImageReader &reader, const char *data, long long length)
{
    // The content decides the reader, not the name: a JPEG starts so.
    if (length < 3 || std::memcmp(data, "\xff\xd8\xff", 3) != 0)
        return;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return;
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (limit > 0 && qint64(size.width()) * size.height() * 4 > limit)
        return;
    reader.setScaledSize(QSize((size.width() + 7) / 8, (size.height() + 7) / 8));
}

} // namespace

extern "C" Q_DECL_EXPORT int dataRecoveryDecodeImage(const char *format, const char *data, long long size)
{
    if (!format || !data || size <= 0)
        return 0;
    watchImageWarnings();
    t_imageWarnings = 0;
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(data, qsizetype(size)));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QByteArray(format));
    reader.setDecideFormatFromContent(true);
    decodeJpegSmall(reader, data, size);
    const QImage image = reader.read();
    return image.isNull() || t_imageWarnings > 0 ? 0 : 1;
}
