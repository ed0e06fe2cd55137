// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The frame beside an entry's day and weekday: up to three decorations, each drawn only while its
// stroke width is above 0.
struct DateBoxView
{
    qreal squareBoxStrokeWidth = 0;
    QColor squareBoxStrokeColor = Qt::transparent;
    qreal roundedRectStrokeWidth = 0;
    QColor roundedRectStrokeColor = Qt::transparent;
    qreal roundedRectCornerRadius = 0;
    qreal rightLineStrokeWidth = 0;
    QColor rightLineStrokeColor = Qt::transparent;

    void draw(QPainter &painter, const QRectF &bounds) const;
};
