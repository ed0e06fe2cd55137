// SPDX-License-Identifier: MIT
#include "location/widgets/LocationBorderView.h"

#include "location/LocationConstants.h"

#include <QPainter>

LocationBorderView::LocationBorderView(QWidget *parent)
    : QWidget(parent)
{
    // Clicks pass through the fill to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LocationBorderView::setBorderColor(const std::optional<QColor> &colour)
{
    m_borderColor = colour;
    update();
}

void LocationBorderView::paintEvent(QPaintEvent *)
{
    // With no colour nothing is painted, and the row shows no fill.
    if (!m_borderColor)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on the path, so insetting by half the border width keeps the whole stroke
    // inside the widget and its rounded corners uncut.
    const qreal inset = LocationConstants::borderWidth / 2;
    painter.setPen(QPen(*m_borderColor, LocationConstants::borderWidth));
    painter.setBrush(*m_borderColor);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), LocationConstants::cornerRadius,
                            LocationConstants::cornerRadius);
}
