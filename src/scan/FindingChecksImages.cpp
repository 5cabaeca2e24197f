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
    const QImage image = reader.read();
    return image.isNull() || t_imageWarnings > 0 ? 0 : 1;
}
