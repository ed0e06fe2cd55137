// SPDX-License-Identifier: MIT
#include "list/DateBoxView.h"

#include <QPainter>

// Draws in a fixed order: square box, rounded rectangle, right line. Later decorations paint over
// earlier ones. Saving and restoring the painter hands the caller's pen and brush back unchanged.
void DateBoxView::draw(QPainter &painter, const QRectF &bounds) const
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    if (squareBoxStrokeWidth > 0) {
        // A pen is centred on its path, so insetting by half the width keeps the whole stroke
        // inside bounds. For example, a width of 2 shrinks the rectangle by 1 on each side.
        const qreal inset = squareBoxStrokeWidth / 2;
        painter.setPen(QPen(squareBoxStrokeColor, squareBoxStrokeWidth));
        painter.drawRect(bounds.adjusted(inset, inset, -inset, -inset));
    }
    if (roundedRectStrokeWidth > 0) {
        const qreal inset = roundedRectStrokeWidth / 2;
        painter.setPen(QPen(roundedRectStrokeColor, roundedRectStrokeWidth));
        painter.drawRoundedRect(
            bounds.adjusted(inset, inset, -inset, -inset), roundedRectCornerRadius, roundedRectCornerRadius);
    }
    if (rightLineStrokeWidth > 0) {
        // Shifting the line left by half its width makes the stroke end exactly at the right edge.
        const qreal x = bounds.right() - rightLineStrokeWidth / 2;
        painter.setPen(QPen(rightLineStrokeColor, rightLineStrokeWidth));
        painter.drawLine(QPointF(x, bounds.top()), QPointF(x, bounds.bottom()));
    }
    painter.restore();
}
