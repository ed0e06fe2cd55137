// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

// The fill behind everything in a popover: in a `Popover` it paints the popover's outline (body and
// arrow, the arrow in the popover's arrow colour where it has one), anywhere else its whole bounds. Put
// in place by `PopoverContentView`.
class PopoverBackgroundView : public QWidget
{
    Q_OBJECT
public:
    explicit PopoverBackgroundView(QWidget *parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    // Only stores the colour; the caller asks for the repaint.
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_backgroundColor;
};
