// SPDX-License-Identifier: MIT
#pragma once

#include <QCursor>
#include <QPushButton>

#include <optional>

// A button that shows a chosen mouse cursor over its whole bounds, and the standard cursor when
// none is chosen.
class CursorButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    std::optional<QCursor> buttonCursor() const { return m_buttonCursor; }
    void setButtonCursor(const std::optional<QCursor> &cursor);

private:
    std::optional<QCursor> m_buttonCursor;
};
