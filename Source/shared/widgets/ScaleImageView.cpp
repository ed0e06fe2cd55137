// SPDX-License-Identifier: MIT
#include "shared/widgets/ScaleImageView.h"

#include <QPainter>

void ScaleImageView::setImage(const QPixmap &picture)
{
    m_image = picture;
    // The crop is worked out in `paintEvent`, so only a repaint is needed here.
    update();
}

QRectF ScaleImageView::cropRect(const QSizeF &picture, const QSizeF &view)
{
    // The crop divides by both sizes.
    if (picture.isEmpty() || view.isEmpty())
        return {};
    // For example, a 400×300 picture in a 100×100 view gives ratio 1, above the picture's 0.75, so
    // the crop keeps the full height at 300×300 and sits at (50, 0). A view wider than the
    // picture's proportions instead keeps the full width.
    const qreal ratio = view.height() / view.width();
    const QSizeF crop = ratio > picture.height() / picture.width() ? QSizeF(picture.height() / ratio, picture.height())
                                                                   : QSizeF(picture.width(), picture.width() * ratio);
    return { QPointF((picture.width() - crop.width()) * 0.5, (picture.height() - crop.height()) * 0.5), crop };
}

void ScaleImageView::paintEvent(QPaintEvent *)
{
    // The picture's size is in device-independent pixels, like the widget's, so the crop is in
    // widget units; a null pixmap has an empty size and paints nothing.
    const QRectF crop = cropRect(m_image.deviceIndependentSize(), size());
    if (crop.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // In device pixels of the picture, for pictures with a device pixel ratio.
    const qreal scale = m_image.devicePixelRatio();
    // With a device pixel ratio of 2, a crop of (50, 0, 300, 300) reads the source rect (100, 0,
    // 600, 600).
    painter.drawPixmap(QRectF(rect()), m_image, QRectF(crop.topLeft() * scale, crop.size() * scale));
}
