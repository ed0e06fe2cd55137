// SPDX-License-Identifier: MIT
#include "shared/widgets/TransparentScroller.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSlider>

TransparentScroller::TransparentScroller(QWidget *parent)
    : QScrollBar(Qt::Vertical, parent)
{ }

bool TransparentScroller::stylePrefersLegacyScrollers(const QWidget *widget)
{
    return !widget->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, widget);
}

QRect TransparentScroller::knobRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void TransparentScroller::paintEvent(QPaintEvent *)
{
    // The track is left unpainted, so whatever lies behind shows through.
    const QRect knob = knobRect();
    if (knob.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3));
    // An 8-pixel capsule with round ends of radius 4, centred across the knob and as long as it.
    const qreal middle = knob.x() + knob.width() * 0.5;
    QPainterPath capsule;
    capsule.setFillRule(Qt::WindingFill);
    capsule.addEllipse(QRectF(middle - 4.0, knob.y(), 8.0, 8.0));
    capsule.addRect(QRectF(middle - 4.0, knob.y() + 4.0, 8.0, qMax(0, knob.height() - 8)));
    capsule.addEllipse(QRectF(middle - 4.0, knob.y() + knob.height() - 8.0, 8.0, 8.0));
    painter.drawPath(capsule.simplified());
}
