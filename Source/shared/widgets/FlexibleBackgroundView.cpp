// SPDX-License-Identifier: MIT
#include "shared/widgets/FlexibleBackgroundView.h"

#include <QPaintEvent>
#include <QPainter>

// Paints an optional fill and two optional horizontal lines from stored properties.
// useSolidColorAppearanceWithColor turns the fill on with the given colour.
FlexibleBackgroundView::FlexibleBackgroundView(QWidget *parent)
    : QWidget(parent)
{ }

void FlexibleBackgroundView::useSolidColorAppearanceWithColor(const QColor &color)
{
    m_appearanceType = AppearanceType::SolidColor;
    setSolidColor(color);
}

void FlexibleBackgroundView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Only the region being repainted is filled, and a colour with zero alpha skips the fill
    // entirely.
    if (m_appearanceType == AppearanceType::SolidColor && m_solidColor.alpha() != 0)
        painter.fillRect(event->rect(), m_solidColor);

    // Half a line's width inside the edge, so with no offset a line lies flush with it.
    painter.setRenderHint(QPainter::Antialiasing);
    const auto stroke = [&](qreal y, qreal width, const QColor &color) {
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(0, y), QPointF(this->width(), y));
    };
    const auto offset = [this](qreal value) { return value > 0 && value < height() ? value : 0.0; };
    if (m_topLineWidth > 0)
        stroke(m_topLineWidth * 0.5 + offset(m_topLineOffset), m_topLineWidth, m_topLineColor);
    // Example: height 40, width 2 and offset 3 give y = 40 − 1 − 3 = 36, so the line covers 35 to
    // 37. An offset of 50 would count as 0 and put the line flush with the bottom edge.
    if (m_bottomLineWidth > 0)
        stroke(height() - m_bottomLineWidth * 0.5 - offset(m_bottomLineOffset), m_bottomLineWidth, m_bottomLineColor);
}
