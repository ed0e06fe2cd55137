// SPDX-License-Identifier: MIT
#include "location/widgets/LocationHeaderView.h"

#include <QLinearGradient>
#include <QPainter>

LocationHeaderView::LocationHeaderView(QWidget *parent)
    : QWidget(parent)
{
}

namespace {

constexpr float bandOpacity = 0.85f;

}

QColor LocationHeaderView::bandColorOver(const QColor &beneath)
{
    // The band at 0.85 opacity over an opaque colour gives 0.85 + 0.15 × beneath for each channel:
    // black beneath (0) shows as 0.85, and white stays 1.
    const auto over = [](float under) { return bandOpacity + (1.0f - bandOpacity) * under; };
    return QColor::fromRgbF(over(beneath.redF()), over(beneath.greenF()), over(beneath.blueF()));
}

void LocationHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor top(Qt::white);
    top.setAlphaF(bandOpacity);
    QColor clear(Qt::white);
    clear.setAlphaF(0.0);
    // The band is capped at the widget's height. Below it, a gradient fades from the band colour
    // to fully transparent white at the bottom edge.
    const int band = std::min(bandHeight, height());
    painter.fillRect(QRect(0, 0, width(), band), top);
    if (height() > band) {
        QLinearGradient gradient(0, band, 0, height());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, clear);
        painter.fillRect(QRect(0, band, width(), height() - band), gradient);
    }
}
