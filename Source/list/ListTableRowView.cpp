// SPDX-License-Identifier: MIT
#include "list/ListTableRowView.h"

#include "shared/StandardColors.h"

// An inactive window or application always gets gray 0.8, whatever has the focus.
QColor ListTableRowView::selectionColor(bool windowIsMain, bool applicationIsActive, bool tableViewIsFirstResponder)
{
    if (!windowIsMain || !applicationIsActive)
        return StandardColors::gray80();
    return tableViewIsFirstResponder ? StandardColors::teal() : StandardColors::lightTeal();
}

// Rows are the same gray either way; only the alpha drops to 0.95 when floating.
QColor ListTableRowView::groupRowBackground(bool floating)
{
    return QColor::fromRgbF(0.97f, 0.97f, 0.97f, floating ? 0.95f : 1.0f);
}
