// SPDX-License-Identifier: MIT
#include "viewer/PlacardView.h"

#include <QPaintEvent>
#include <QPainter>

PlacardView::PlacardView(QWidget *parent)
    : QWidget(parent)
{ }

void PlacardView::paintEvent(QPaintEvent *event)
{
    // Without a colour the widget paints nothing of its own, so its parent shows through.
    QWidget::paintEvent(event);
    if (!m_backgroundColor)
        return;
    QPainter painter(this);
    // Only the exposed rectangle is filled.
    painter.fillRect(event->rect(), *m_backgroundColor);
}
