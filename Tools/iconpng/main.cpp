// SPDX-License-Identifier: MIT
// Renders an SVG icon into the PNG sizes of an icon theme:
//   larkway-iconpng ICON.svg THEME-FOLDER SIZE...
// writes THEME-FOLDER/<SIZE>x<SIZE>/apps/<name of ICON>.png for each size.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The program name, the SVG, the theme folder and at least one size are required.
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: larkway-iconpng ICON.svg THEME-FOLDER SIZE...\n");
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "larkway-iconpng: cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    // Only the last suffix is dropped, so "app.icon.svg" gives "app.icon.png".
    const QString name = QFileInfo(arguments.at(1)).completeBaseName() + QStringLiteral(".png");
    for (const QString &argument : arguments.mid(3)) {
        bool ok = false;
        const int size = argument.toInt(&ok);
        // A size that is not an integer from 1 to 4096 stops the run with 2, while sizes before it
        // are already written.
        if (!ok || size < 1 || size > 4096) {
            std::fprintf(stderr, "larkway-iconpng: not a size: %s\n", qPrintable(argument));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared to transparent so that areas the
        // SVG does not cover stay transparent in the PNG.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The whole drawing is scaled into the size by size square.
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        // The size fills both %2 places, so size 48 under "theme" gives "theme/48x48/apps".
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments.at(2)).arg(size);
        const QString output = folder + QLatin1Char('/') + name;
        // mkpath also succeeds when the folder already exists; a failed folder or save ends the
        // run with 1.
        if (!QDir().mkpath(folder) || !image.save(output, "PNG")) {
            std::fprintf(stderr, "larkway-iconpng: could not write %s\n", qPrintable(output));
            return 1;
        }
    }
    return 0;
}
