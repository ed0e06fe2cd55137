// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// The background of a count badge: a white box with rounded corners and a thin grey outline, drawn
// behind whatever is placed on it.
class CountView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};
