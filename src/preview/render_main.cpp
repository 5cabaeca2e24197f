// dataRecovery-render: draws one page of a PDF file into a PNG file for the
// preview, in a process of its own so that a file which makes the PDF module
// loop or grow without end costs only this process, which the program ends
// when it takes too long (see PdfPageRenderer).
//
//   dataRecovery-render pdf-page IN.pdf PAGE ZOOM OUT
//
// Prints "pages N" once the document loaded and writes the page to OUT as
// raw pixels (see PdfPageRenderer::readPixels): a page of hundreds of
// megabytes would take seconds to encode as PNG. Exit codes: 0 drawn,
// 1 usage, 2 the document does not load, 3 the page cannot be drawn or
// written.

#include "preview/PdfPageRenderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPdfDocument>
#include <QSizeF>

#include <cmath>
#include <cstdio>

namespace {

// A crafted page size must not allocate without bound: a page that would
// take more than the image readers' limit is drawn smaller, to that limit.
constexpr double kMaxPageBytes = 256.0 * 1024 * 1024;

QSize targetSize(const QSizeF &points, double zoom)
{
    QSize target(int(std::lround(points.width() * zoom)), int(std::lround(points.height() * zoom)));
    if (target.width() < 1 || target.height() < 1)
        target = QSize(800, 1000);
    const double bytes = 4.0 * target.width() * target.height();
    if (bytes > kMaxPageBytes) {
        const double scale = std::sqrt(kMaxPageBytes / bytes);
        target = QSize(int(target.width() * scale), int(target.height() * scale)).expandedTo(QSize(1, 1));
    }
    return target;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 || args.at(1) != QLatin1String("pdf-page")) {
        std::fprintf(stderr, "usage: dataRecovery-render pdf-page IN.pdf PAGE ZOOM OUT\n");
        return 1;
    }
    QPdfDocument document;
    document.load(args.at(2));
    if (document.status() != QPdfDocument::Status::Ready)
        return 2;
    const int pages = document.pageCount();
    std::printf("pages %d\n", pages);
    std::fflush(stdout);
    const int page = args.at(3).toInt();
    const double zoom = args.at(4).toDouble();
    if (page < 0 || page >= pages || zoom <= 0)
        return 3;
    const QImage image = document.render(page, targetSize(document.pagePointSize(page), zoom));
    if (image.isNull() || !PdfPageRenderer::writePixels(image, args.at(5)))
        return 3;
    return 0;
}
