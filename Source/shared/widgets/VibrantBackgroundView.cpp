// SPDX-License-Identifier: MIT
#include "shared/widgets/VibrantBackgroundView.h"

#include <QPaintEvent>
#include <QPainter>

VibrantBackgroundView::VibrantBackgroundView(QWidget *parent)
    : QWidget(parent)
{ }

void VibrantBackgroundView::setAppearanceType(AppearanceType type)
{
    // Setting the appearance it already has schedules no repaint.
    if (type == m_appearanceType)
        return;
    m_appearanceType = type;
    // This only schedules a repaint; paintEvent then reads the new appearance.
    update();
}

QColor VibrantBackgroundView::fillColor(AppearanceType type)
{
    // Both fills are 75% opaque, so a quarter of what lies behind shows through.
    return type == AppearanceType::Dark ? QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.75f)
                                        : QColor::fromRgbF(0.96f, 0.96f, 0.96f, 0.75f);
}

void VibrantBackgroundView::paintEvent(QPaintEvent *event)
{
    // Only the exposed rectangle is filled, with a painter that lasts for this one statement.
    QPainter(this).fillRect(event->rect(), fillColor(m_appearanceType));
}
