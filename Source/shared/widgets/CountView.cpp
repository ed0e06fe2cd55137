// SPDX-License-Identifier: MIT
#include "shared/widgets/CountView.h"

#include <QPainter>
#include <QPainterPath>

// Paints the badge as a rounded rectangle of radius 3, filled white and then outlined in grey. The
// rectangle is inset half a pixel so the 0.5-wide stroke stays inside the widget.
void CountView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3.0, 3.0);
    painter.fillPath(box, QColor::fromRgbF(1.0, 1.0, 1.0));
    painter.strokePath(box, QPen(QColor::fromRgbF(0.7, 0.7, 0.7), 0.5));
}
