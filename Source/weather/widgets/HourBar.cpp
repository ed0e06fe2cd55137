// SPDX-License-Identifier: MIT
#include "weather/widgets/HourBar.h"

#include "platform/NotificationCenter.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

HourBar::HourBar(QWidget *parent)
    : QAbstractSlider(parent)
{
    setOrientation(Qt::Horizontal);
    // The slider counts hundredths of an hour, 0 to 2400; arrow keys move one hour and page keys
    // three.
    setRange(0, 24 * stepsPerHour);
    setSingleStep(stepsPerHour);
    setPageStep(3 * stepsPerHour);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Hours of the day"));
}

void HourBar::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // The pointing-hand cursor marks the collapsed bar as clickable to expand; expanded, the
    // default cursor shows.
    if (expanded)
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    update();
}

void HourBar::setDoubleValue(double value)
{
    // Rounds to the nearest hundredth: 13.456 becomes 1346, read back by doubleValue as 13.46.
    setValue(int(std::lround(value * stepsPerHour)));
}

void HourBar::setMinValue(double value)
{
    setMinimum(int(std::lround(value * stepsPerHour)));
}

void HourBar::setMaxValue(double value)
{
    setMaximum(int(std::lround(value * stepsPerHour)));
}

QRectF HourBar::knobRect() const
{
    return m_cell.knobRectForCellFrame(QRectF(rect()), doubleValue(), maxValue());
}

void HourBar::trackTo(double x)
{
    // A zero width would divide by zero below.
    if (width() <= 0)
        return;
    // Maps x to the same fraction of maxValue, held within the cell's range: width 480, maximum 24
    // and x 120 give 6.0, stored as 600.
    const double value = std::clamp(x / width() * maxValue(), m_cell.ourMinValue(), m_cell.ourMaxValue());
    setSliderPosition(int(std::lround(value * stepsPerHour)));
}

void HourBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // A collapsed bar only posts ExpandHourBar with itself as the object and leaves the value
    // alone; the event is accepted either way so it does not reach the parent.
    if (!m_expanded) {
        NotificationCenter::defaultCenter().post(ExpandHourBar, this);
        return;
    }
    setSliderDown(true);
    trackTo(event->position().x());
}

void HourBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_expanded && isSliderDown())
        trackTo(event->position().x());
}

void HourBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_expanded && isSliderDown()) {
        // The last tracking happens before the slider is released, so the value ends at the
        // release point.
        trackTo(event->position().x());
        setSliderDown(false);
    }
}

void HourBar::paintEvent(QPaintEvent *)
{
    // Any invalidation redraws the whole bar from the prepared pictures.
    QPainter painter(this);
    m_cell.drawWithFrame(painter, QRectF(rect()), doubleValue(), maxValue());
}
