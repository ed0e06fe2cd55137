// SPDX-License-Identifier: MIT
#include "location/widgets/LocationSeparatorLineView.h"

#include "location/LocationConstants.h"

#include <QPainter>

LocationSeparatorLineView::LocationSeparatorLineView(QWidget *parent)
    : QWidget(parent)
{
    // Clicks pass through the line to the row beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LocationSeparatorLineView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, LocationConstants::separatorLineWidth));
    // The pen is centred on the line, so a row of height 11 draws its line at y 5.5, half the line
    // width on each side.
    const qreal middle = height() * 0.5;
    painter.drawLine(QPointF(0, middle), QPointF(width(), middle));
}
