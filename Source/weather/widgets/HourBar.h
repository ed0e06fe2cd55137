// SPDX-License-Identifier: MIT
#pragma once

#include "weather/widgets/HourBarCell.h"

#include <QAbstractSlider>

// A slider over the 24 hours of a day whose track is a picture of the day's weather. Collapsed, a click
// asks to expand it ("ExpandHourBar") and moves nothing; expanded, it is an ordinary slider whose knob
// magnifies the track under it. The value is a double from 0 to 24, kept in hundredths by the slider.
class HourBar : public QAbstractSlider
{
    Q_OBJECT
public:
    static inline const QString ExpandHourBar = QStringLiteral("ExpandHourBar");
    static constexpr int stepsPerHour = 100;

    explicit HourBar(QWidget *parent = nullptr);

    HourBarCell &cell() { return m_cell; }
    const HourBarCell &cell() const { return m_cell; }

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    double doubleValue() const { return double(value()) / stepsPerHour; }
    void setDoubleValue(double value);
    double minValue() const { return double(minimum()) / stepsPerHour; }
    double maxValue() const { return double(maximum()) / stepsPerHour; }
    void setMinValue(double value);
    void setMaxValue(double value);

    // The knob's rectangle for the current value.
    QRectF knobRect() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void trackTo(double x);

    HourBarCell m_cell;
    bool m_expanded = false;
};
