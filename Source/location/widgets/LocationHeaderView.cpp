// SPDX-License-Identifier: MIT
#include "location/widgets/LocationHeaderView.h"

#include <QLinearGradient>
#include <QPainter>

LocationHeaderView::LocationHeaderView(QWidget *parent)
    : QWidget(parent)
{
}

void LocationHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor top(Qt::white);
    top.setAlphaF(0.85);
    QColor clear(Qt::white);
    clear.setAlphaF(0.0);
    const int band = std::min(bandHeight, height());
    painter.fillRect(QRect(0, 0, width(), band), top);
    if (height() > band) {
        QLinearGradient gradient(0, band, 0, height());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, clear);
        painter.fillRect(QRect(0, band, width(), height() - band), gradient);
    }
}
