// SPDX-License-Identifier: MIT
#include "weather/widgets/VLWeatherView.h"

#include "platform/NotificationCenter.h"

#include <QMouseEvent>

#include <algorithm>

// Turns a left-button press into a notification naming which of eight equal columns was hit; other
// buttons go on to QWidget. For example, x=250 in an 800-wide view gives column 2. Clamping keeps
// edge clicks within 0–7, and a zero width gives 0.
int VLWeatherView::dayIndexForClick(double x, double width)
{
    if (width <= 0)
        return 0;
    return std::clamp(int(x / (width / columns)), 0, columns - 1);
}

void VLWeatherView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    NotificationCenter::defaultCenter().post(MouseDownInWeatherView, this,
                                             { { DayIndex, dayIndexForClick(event->position().x(), width()) } });
}
