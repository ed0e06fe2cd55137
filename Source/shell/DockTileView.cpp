// SPDX-License-Identifier: MIT
#include "shell/DockTileView.h"

#include "platform/Clock.h"
#include "shared/widgets/AnimatedIconView.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace {

// The image of that name in the directory, SVG or PNG, with its natural size; empty when unreadable.
void readImage(const QString &directory, const QString &name, QByteArray &data, QSize &naturalSize)
{
    // SVG is tried first and a missing file moves on to PNG. A file that exists but cannot be
    // opened or sized ends the search with empty results; PNG is not tried after it.
    for (const char *suffix : { ".svg", ".png" }) {
        QFile file(QDir(directory).filePath(name + QLatin1String(suffix)));
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly))
            break;
        QByteArray bytes = file.readAll();
        QBuffer buffer(&bytes);
        // The reader is only asked for the size here. The whole file is kept so that render can
        // decode it later at any requested size.
        const QSize size = QImageReader(&buffer).size();
        if (size.isEmpty())
            break;
        data = bytes;
        naturalSize = size;
        return;
    }
    data.clear();
    naturalSize = QSize();
}

QImage render(const QByteArray &data, const QSize &size)
{
    // The bytes are copied because QBuffer needs a non-const QByteArray, and the stored data is
    // const here.
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // The scaled size is set before reading so the reader produces the image at that size. For SVG
    // this means rendering straight to the target pixels.
    reader.setScaledSize(size);
    return reader.read();
}

}

DockTileView::DockTileView(const QString &imageDirectory)
    : m_imageDirectory(imageDirectory)
{ }

QString DockTileView::defaultImageDirectory()
{
    return AnimatedIconView::defaultImageDirectory();
}

double DockTileView::degreesForHour(qint64 hour)
{
    if (hour < 0 || hour > 23)
        return 120;
    // Worked examples: hour 15 gives 90 - 30*3 = 0 (right). Hour 9 gives -180, which becomes 180
    // (left). Hours 0 and 12 give 90 (up).
    const double degrees = 90 - 30 * double(hour % 12);
    return degrees < 0 ? degrees + 360 : degrees;
}

void DockTileView::loadImages() const
{
    // Kept once the day background has been read; until then each drawing tries again.
    if (!m_dayBackground.naturalSize.isEmpty())
        return;
    // All four images are read together while the day background is still missing. Once it has
    // loaded nothing is read again, so a night image that failed at that point stays empty and
    // night drawings return null.
    readImage(m_imageDirectory, QStringLiteral("DayBackground"), m_dayBackground.data, m_dayBackground.naturalSize);
    readImage(m_imageDirectory, QStringLiteral("DaySun"), m_daySun.data, m_daySun.naturalSize);
    readImage(
        m_imageDirectory, QStringLiteral("NightBackground"), m_nightBackground.data, m_nightBackground.naturalSize);
    readImage(m_imageDirectory, QStringLiteral("NightMoon"), m_nightMoon.data, m_nightMoon.naturalSize);
}

QImage DockTileView::draw(int size, const QDateTime &localTime) const
{
    loadImages();
    const QTime time = localTime.time();
    double angle = degreesForHour(time.hour());
    // From half past on the body stands half way to the next hour.
    if (time.minute() > 30)
        angle -= 15;
    // Hours 6 through 18 count as day, so 18:59 still shows the sun and 19:00 shows the moon.
    const bool day = time.hour() >= 6 && time.hour() <= 18;
    const Image &background = day ? m_dayBackground : m_nightBackground;
    const Image &body = day ? m_daySun : m_nightMoon;
    // Without its background's width there is no scale to draw by.
    if (size <= 0 || background.naturalSize.isEmpty() || body.naturalSize.isEmpty())
        return {};

    QImage tile(size, size, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, size, size), render(background.data, QSize(size, size)));

    // The scale turns artwork units into pixels. Example: a background 400 units wide drawn at 32
    // px gives 0.08, so the 80-unit orbit becomes 6.4 px.
    const double scale = double(size) / background.naturalSize.width();
    const double radius = orbitRadius * scale;
    const double theta = angle / 180.0 * M_PI;
    // y grows downwards here: up on the clock is minus.
    const QPointF centre(size / 2.0 + radius * std::cos(theta), size / 2.0 - radius * std::sin(theta));
    const double side = body.naturalSize.width() * scale;
    const QRectF target(centre.x() - side / 2, centre.y() - side / 2, side, side);
    // The body is decoded at whole pixels, at least 1, so the smallest sizes still yield an image.
    // The painter then fits it into the fractional target rectangle.
    const QSize pixels(qMax(1, qCeil(side)), qMax(1, qCeil(side)));
    painter.drawImage(target, render(body.data, pixels));
    return tile;
}

QIcon DockTileView::icon() const
{
    const QDateTime now = Clock::shared().now().toLocalTime();
    QIcon icon;
    // Every size uses the same now, so all of them show one moment. If any size fails, the whole
    // icon is dropped.
    for (int size : iconSizes) {
        const QImage image = draw(size, now);
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

bool DockTileView::display()
{
    const QIcon drawn = icon();
    if (drawn.isNull())
        return false;
    // This sets the application-wide icon, which every window without an icon of its own shows.
    QGuiApplication::setWindowIcon(drawn);
    return true;
}
