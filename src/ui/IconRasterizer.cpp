// Build-time tool: draws an SVG icon source into the picture file the
// resources name (PNG, BMP or ICO by the output's suffix).
//
// usage: rasterize_icons SIZE INPUT.svg OUTPUT

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: rasterize_icons SIZE INPUT.svg OUTPUT\n");
        return 1;
    }
    const int size = args.at(1).toInt();
    QSvgRenderer renderer(args.at(2));
    if (size <= 0 || !renderer.isValid()) {
        std::fprintf(stderr, "rasterize_icons: cannot read %s\n", qPrintable(args.at(2)));
        return 1;
    }
    const QString suffix = QFileInfo(args.at(3)).suffix().toLower();
    // BMP has no alpha channel: the picture sits on white there.
    QImage image(size, size, suffix == QLatin1String("bmp") ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(suffix == QLatin1String("bmp") ? Qt::white : Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    if (!image.save(args.at(3), suffix.toUpper().toLatin1().constData())) {
        std::fprintf(stderr, "rasterize_icons: cannot write %s\n", qPrintable(args.at(3)));
        return 1;
    }
    return 0;
}
