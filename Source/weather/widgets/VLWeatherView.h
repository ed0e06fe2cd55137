// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// The forecast strip's click area: a press posts "MouseDownInWeatherView" with the clicked column of eight.
class VLWeatherView : public QWidget
{
    Q_OBJECT
public:
    static inline const QString MouseDownInWeatherView = QStringLiteral("MouseDownInWeatherView");
    static inline const QString DayIndex = QStringLiteral("DayIndex");
    static constexpr int columns = 8;

    using QWidget::QWidget;

    // The column of eight under x, for a view of that width.
    static int dayIndexForClick(double x, double width);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
