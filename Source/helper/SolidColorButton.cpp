// SPDX-License-Identifier: MIT
#include "helper/SolidColorButton.h"

#include "shared/StandardColors.h"

#include <QPainter>
#include <QPainterPath>

QColor SolidColorButton::fillColor() const
{
    // Teal while enabled and a flat 70% grey while disabled; pressing changes only the title,
    // never the fill.
    return isEnabled() ? StandardColors::teal() : QColor::fromRgbF(0.7f, 0.7f, 0.7f);
}

QColor SolidColorButton::titleColor() const
{
    // A disabled button keeps a white title even while pressed.
    const float white = isEnabled() && isDown() ? 0.9f : 1.0f;
    return QColor::fromRgbF(white, white, white);
}

void SolidColorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, fillColor());

    painter.setPen(titleColor());
    painter.setFont(font());
    // A title wider than the button ends in an ellipsis. The rounded fill covers the whole widget,
    // and no border or focus frame is drawn.
    const QString title = fontMetrics().elidedText(text(), Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignCenter, title);
}
