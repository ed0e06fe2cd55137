// SPDX-License-Identifier: MIT
#include "shared/PlatformExtensions.h"

#include <QPainter>

#include <cmath>
#include <limits>

// First the image is drawn at the colour's alpha as opacity. Then SourceAtop fills it with the
// opaque colour, which keeps each pixel's alpha and replaces its colour. With a colour at alpha
// 0.5, an opaque pixel comes out as the colour at half alpha, and a clear pixel stays clear. A
// null image gives a null image.
QImage imageTintedWithColor(const QImage &image, const QColor &colour)
{
    if (image.isNull())
        return QImage();
    // A premultiplied target, cleared to transparent, with the source's pixel ratio, so both
    // passes land on the same pixels.
    QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(image.devicePixelRatio());
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(colour.alphaF());
    painter.drawImage(QPointF(0, 0), image);
    painter.setOpacity(1.0);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    QColor opaque = colour;
    opaque.setAlphaF(1.0f);
    // Painter coordinates are device-independent, so a 200×200 image at ratio 2 is filled as a
    // 100×100 rect that covers every pixel.
    painter.fillRect(QRectF(QPointF(0, 0), tinted.deviceIndependentSize()), opaque);
    painter.end();
    return tinted;
}

std::optional<QImage> forcedBitmapImageRep(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    // Indexed and monochrome images cannot be painted on; anything else is its own bitmap.
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        // The 32-bit format keeps an alpha channel only when the source has one.
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    default:
        return image;
    }
}

namespace {

struct Sexagesimal
{
    qint64 degrees;
    qint64 minutes;
    qint64 seconds;
    bool negative;
};

std::optional<Sexagesimal> sexagesimal(double value)
{
    // Truncation goes toward zero, so parts of an arc-second are dropped and never rounded up:
    // 10.5 gives 37800, and -0.25 gives -900.
    const double arcSeconds = std::trunc(value * 3600.0);
    // Beyond this a double no longer converts to a 64-bit integer.
    if (!std::isfinite(arcSeconds) || std::fabs(arcSeconds) >= 9.2e18)
        return std::nullopt;
    const qint64 t = qint64(arcSeconds);
    // The remainder takes the sign of the dividend, so it is made positive. The sign is kept apart
    // because -0.25 has 0 degrees, and 0 carries no sign.
    const qint64 rest = std::llabs(t % 3600);
    return Sexagesimal { std::llabs(t / 3600), rest / 60, rest % 60, t < 0 };
}

}

QString coordinateString(double latitude, double longitude)
{
    const std::optional<Sexagesimal> lat = sexagesimal(latitude);
    const std::optional<Sexagesimal> lon = sexagesimal(longitude);
    // If either value is not finite or too large, the whole string is empty.
    if (!lat || !lon)
        return QString();
    // For example, (10.5, -0.25) gives 10°30'0"N 0°15'0"W.
    return QStringLiteral("%1\u00b0%2'%3\"%4 %5\u00b0%6'%7\"%8")
        .arg(lat->degrees)
        .arg(lat->minutes)
        .arg(lat->seconds)
        .arg(QChar(lat->negative ? u'S' : u'N'))
        .arg(lon->degrees)
        .arg(lon->minutes)
        .arg(lon->seconds)
        .arg(QChar(lon->negative ? u'W' : u'E'));
}

QString coordinateString(const QGeoCoordinate &coordinate)
{
    return coordinateString(coordinate.latitude(), coordinate.longitude());
}

// The path starts at (minX, minY). It goes along the minX side, rounds the two corners at maxY
// with radius r, and returns along maxX, so the corners at minY stay square.
QPainterPath bezierPathWithTopRoundedRectCornerRadius(const QRectF &rect, qreal radius)
{
    const qreal minX = rect.x();
    const qreal minY = rect.y();
    const qreal maxX = rect.x() + rect.width();
    const qreal maxY = rect.y() + rect.height();
    const qreal r = radius;
    QPainterPath path;
    path.moveTo(minX, minY);
    path.lineTo(minX, maxY - r);
    // Quarter circles tangent to both sides of each rounded corner; angles count counter-clockwise in a
    // y-down frame, so the corner at (minX, maxY) is swept from 180 to 270 degrees.
    path.arcTo(QRectF(minX, maxY - 2 * r, 2 * r, 2 * r), 180, 90);
    path.lineTo(maxX - r, maxY);
    path.arcTo(QRectF(maxX - 2 * r, maxY - 2 * r, 2 * r, 2 * r), 270, 90);
    path.lineTo(maxX, minY);
    path.lineTo(minX, minY);
    path.closeSubpath();
    return path;
}

// For example, QRect(1, 2, 3, 4) gives "{{1, 2}, {3, 4}}".
QString stringFromRect(const QRect &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}
