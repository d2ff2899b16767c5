// Draws the application's icon from its SVG at every size that a macOS icon set holds, into a
// folder named as iconutil wants it:
//
//   tarvelle-render-icon <icon.svg> <folder.iconset>
//
// writes icon_16x16.png, icon_16x16@2x.png, ... icon_512x512@2x.png (16 to 1024 pixels). Each
// size is drawn from the vector image itself, not scaled down from a larger picture, so that
// the small ones stay sharp.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>

namespace {

struct IconSize {
    int points;
    int scale;
};

constexpr IconSize kIconSizes[] = {{16, 1},  {16, 2},  {32, 1},  {32, 2},  {128, 1},
                                   {128, 2}, {256, 1}, {256, 2}, {512, 1}, {512, 2}};

QString file_name(const IconSize& size) {
    const QString points = QString::number(size.points);
    return QStringLiteral("icon_%1x%1%2.png").arg(points, size.scale == 2 ? "@2x" : "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <icon.svg> <folder.iconset>\n", argv[0]);
        return 2;
    }
    // Only images are drawn (no text, no window), so no application object and no display.
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: cannot read the image %s\n", argv[0], argv[1]);
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "%s: cannot make the folder %s\n", argv[0], argv[2]);
        return 1;
    }
    for (const IconSize& size : kIconSizes) {
        const int pixels = size.points * size.scale;
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        }
        const QString path = folder.filePath(file_name(size));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
    }
    return 0;
}
