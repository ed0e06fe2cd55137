// SPDX-License-Identifier: MIT
#include "viewer/SidebarImages.h"

#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

QImage SidebarImages::named(const QString &name, qreal devicePixelRatio)
{
    // The name must end in a non-digit before the size. For example, "icon12x8" gives "icon" and
    // 12×8; without that rule the greedy match would give "icon1" and a width of 2.
    static const QRegularExpression sizeSuffix(QStringLiteral("^(.*[^0-9])([0-9]+)x([0-9]+)$"));
    QString artwork = name;
    QSize size;
    if (const QRegularExpressionMatch match = sizeSuffix.match(name); match.hasMatch()) {
        artwork = match.captured(1);
        size = QSize(match.captured(2).toInt(), match.captured(3).toInt());
    }
    QSvgRenderer renderer(QStringLiteral(":/sidebar/images/%1.svg").arg(artwork));
    // An unknown artwork name gives a null image.
    if (!renderer.isValid())
        return {};
    if (!size.isValid())
        size = renderer.defaultSize();
    // The pixel size is the logical size times the ratio, so 16×16 at ratio 2 gives 32×32. The
    // ratio set on the image makes it paint at 16×16.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // The new image's memory is not initialised, so it is cleared to transparent before the
    // artwork is drawn over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}
