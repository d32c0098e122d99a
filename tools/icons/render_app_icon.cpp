// Renders the program's icon, drawn by the window's own artwork, into the
// files of the desktop's hicolor icon theme:
//   render_app_icon OUTDIR
// writes OUTDIR/<N>x<N>/apps/vantor.png for the usual sizes and
// OUTDIR/scalable/apps/vantor.svg.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "ui/frame/Artwork.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_app_icon OUTDIR\n");
        return 2;
    }
    // Set before QGuiApplication is built, so the offscreen platform is used and no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // Each size gets its own theme folder: 48 gives OUTDIR/48x48/apps/vantor.png.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // Pixels the symbol does not paint stay transparent in the PNG.
        image.fill(Qt::transparent);
        {
            // The painter ends at the close of the block, before the image is saved.
            QPainter p(&image);
            PaintTrafficSymbol(p, 1, size);
        }
        if (!QDir().mkpath(folder) || !image.save(folder + "/vantor.png")) {
            std::fprintf(stderr, "render_app_icon: cannot write %s/vantor.png\n", qPrintable(folder));
            return 1;
        }
    }
    const QString scalable = out + "/scalable/apps";
    if (!QDir().mkpath(scalable)) return 1;
    constexpr int kSvgSize = 64;
    QSvgGenerator svg;
    svg.setFileName(scalable + "/vantor.svg");
    svg.setSize(QSize(kSvgSize, kSvgSize));
    // The view box equals the size, so a 64-unit drawing maps one to one onto the SVG's
    // coordinates.
    svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
    svg.setTitle(QStringLiteral("Vantor"));
    {
        QPainter p;
        if (!p.begin(&svg)) {
            std::fprintf(stderr, "render_app_icon: cannot write %s/vantor.svg\n", qPrintable(scalable));
            return 1;
        }
        // The painter ends when the block closes, which finishes the SVG file before returning.
        PaintTrafficSymbol(p, 1, kSvgSize);
    }
    return 0;
}
