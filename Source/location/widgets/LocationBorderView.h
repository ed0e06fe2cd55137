// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// The fill behind a selected row: a rectangle with rounded corners in the border colour.
class LocationBorderView : public QWidget
{
    Q_OBJECT
public:
    explicit LocationBorderView(QWidget *parent = nullptr);

    std::optional<QColor> borderColor() const { return m_borderColor; }
    void setBorderColor(const std::optional<QColor> &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> m_borderColor;
};
