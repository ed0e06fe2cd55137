// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPushButton>

// A push button drawn as a filled, rounded rectangle (teal, grey while disabled) with its title
// centred in white; the title turns light grey while the button is pressed.
class SolidColorButton : public QPushButton
{
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 5.0;

    using QPushButton::QPushButton;

    QColor fillColor() const;
    QColor titleColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
