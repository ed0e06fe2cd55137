// SPDX-License-Identifier: MIT
#include "helper/StatusItemImage.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// The artwork's shape filled with one colour.
QImage tinted(const QImage &shape, const QColor &color)
{
    QImage image = shape;
    QPainter painter(&image);
    // SourceIn keeps each pixel's coverage from the shape and takes its colour from the fill, so
    // antialiased edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

}

QImage StatusItemImage::image(const QPalette &palette, const QString &artwork, int side)
{
    QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QSvgRenderer renderer(artwork);
    // Artwork that cannot be read gives a null image, which icon() leaves out.
    if (!renderer.isValid())
        return {};
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    QColor ink = palette.color(QPalette::Active, QPalette::WindowText);
    QColor halo = palette.color(QPalette::Active, QPalette::Window);
    // A palette whose two colours are alike still gets a dark and a light one.
    if (qAbs(ink.lightnessF() - halo.lightnessF()) < 0.5) {
        // Example: ink at lightness 0.3 on a window at 0.4 differ by only 0.1. The window is dark,
        // so the ink becomes white and the halo near-black; the next line still tests the window's
        // original lightness, since only the ink has changed.
        ink = halo.lightnessF() < 0.5 ? QColor(Qt::white) : QColor(0x20, 0x20, 0x20);
        halo = halo.lightnessF() < 0.5 ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white);
    }
    halo.setAlphaF(0.85f);

    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    const QImage haloImage = tinted(shape, halo);
    // The halo is eight copies of the shape, shifted by step in every direction around it. Step is
    // side / 22, but at least 1: 1 pixel for sides 16 to 32, and 2 for 44 and 48.
    const int step = std::max(1, side / 22);
    for (int dx = -step; dx <= step; dx += step) {
        for (int dy = -step; dy <= step; dy += step) {
            if (dx || dy)
                painter.drawImage(QPoint(dx, dy), haloImage);
        }
    }
    // The ink copy is drawn last and unshifted, so it covers the middle of the halo.
    painter.drawImage(QPoint(0, 0), tinted(shape, ink));
    return result;
}

QIcon StatusItemImage::icon(const QPalette &palette, const QString &artwork)
{
    QIcon icon;
    // Each size is drawn on its own, so the halo's width follows the size. A size that fails is
    // left out, and unreadable artwork gives an empty icon.
    for (int side : { 16, 22, 24, 32, 44, 48 }) {
        const QImage one = image(palette, artwork, side);
        if (!one.isNull())
            icon.addPixmap(QPixmap::fromImage(one));
    }
    return icon;
}
