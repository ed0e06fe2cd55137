// SPDX-License-Identifier: MIT
#include "viewer/WeatherStripView.h"

#include "shared/StandardColors.h"

#include <QApplication>
#include <QPainter>

WeatherStripView::WeatherStripView(QWidget *parent)
    : FlexibleBackgroundView(parent)
{
    // Both the widget losing focus and the one gaining it are checked. So focus entering the band,
    // or any of its descendants, repaints to draw the ring, and focus leaving repaints to erase
    // it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if ((old && (old == this || isAncestorOf(old))) || (now && (now == this || isAncestorOf(now))))
            update();
    });
}

bool WeatherStripView::hasFocusWithin() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void WeatherStripView::paintEvent(QPaintEvent *event)
{
    FlexibleBackgroundView::paintEvent(event);
    // The backdrop is always painted, and the ring only while the focus is within the band.
    if (!hasFocusWithin())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(StandardColors::lightTeal(), 1.5));
    painter.setBrush(Qt::NoBrush);
    // The ring is inset 2 px so the 1.5 px pen stays inside the widget. A 200×40 band gets a ring
    // from (2,2) to (198,38) with 5 px corners.
    painter.drawRoundedRect(QRectF(rect()).adjusted(2.0, 2.0, -2.0, -2.0), 5.0, 5.0);
}
