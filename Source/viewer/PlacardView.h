// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// The plain panel of a placard: draws its background colour when it has one, else nothing of its
// own, so what lies behind it shows through.
class PlacardView : public QWidget
{
    Q_OBJECT
public:
    explicit PlacardView(QWidget *parent = nullptr);

    std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const std::optional<QColor> &color) { m_backgroundColor = color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> m_backgroundColor;
};
