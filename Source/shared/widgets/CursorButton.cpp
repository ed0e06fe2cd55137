// SPDX-License-Identifier: MIT
#include "shared/widgets/CursorButton.h"

// Stores the chosen cursor and applies it, or falls back to the inherited cursor when none is
// given.
void CursorButton::setButtonCursor(const std::optional<QCursor> &cursor)
{
    m_buttonCursor = cursor;
    if (cursor)
        setCursor(*cursor);
    else
        unsetCursor();
}
