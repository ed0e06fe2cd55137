// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

// The backgrounds of the entry list's rows.
struct ListTableRowView
{
    // Teal in the active window with the list focused, light teal with the focus elsewhere in it,
    // gray 0.8 in a window in the background or while another program is active.
    static QColor selectionColor(bool windowIsMain, bool applicationIsActive, bool tableViewIsFirstResponder);
    // Month header rows: near-white, a little translucent while floating over the entries.
    static QColor groupRowBackground(bool floating);
};
