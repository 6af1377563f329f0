// Writes the application icon for the desktop's icon theme from icon 128 of our resources,
// so the menu entry and the window show one drawing: PNGs at 16, 32 and 48 pixels and an SVG
// of the 32-pixel drawing, one rectangle per run of equal pixels.
#include "resources/resource_ids.h"
#include "resources/resources.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTextStream>
#include <cstdio>

namespace {

QImage imageOf(const velmora::res::Image& image) {
    return QImage(image.xpm.data());
}

bool writeSvg(const QImage& image, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    QTextStream out(&file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << image.width() << "\" height=\""
        << image.height() << "\" viewBox=\"0 0 " << image.width() << ' ' << image.height()
        << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < image.height(); ++y) {
        int x = 0;
        while (x < image.width()) {
            const QRgb pixel = image.pixel(x, y);
            int run = 1;
            while (x + run < image.width() && image.pixel(x + run, y) == pixel) {
                ++run;
            }
            if (qAlpha(pixel) != 0) {
                out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << run
                    << "\" height=\"1\" fill=\"" << QColor(pixel).name() << "\"/>\n";
            }
            x += run;
        }
    }
    out << "</svg>\n";
    return out.status() == QTextStream::Ok && file.flush();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const auto* icon = velmora::res::findIcon(velmora::res::kAppIcon);
    if (icon == nullptr || icon->images.empty()) {
        std::fprintf(stderr, "icon %d is missing\n", velmora::res::kAppIcon);
        return 1;
    }
    QImage large, small;
    for (const auto& image : icon->images) {
        (image.width == 32 ? large : small) = imageOf(image);
    }
    if (large.isNull() || small.isNull()) {
        std::fprintf(stderr, "icon %d needs a 32 and a 16 pixel image\n", velmora::res::kAppIcon);
        return 1;
    }
    const QImage medium = large.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const bool ok =
        small.save(folder + "/velmora-16.png") && large.save(folder + "/velmora-32.png") &&
        medium.save(folder + "/velmora-48.png") && writeSvg(large, folder + "/velmora.svg");
    if (!ok) {
        std::fprintf(stderr, "cannot write the icons into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
