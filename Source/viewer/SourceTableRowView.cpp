// SPDX-License-Identifier: MIT
#include "viewer/SourceTableRowView.h"

#include "shared/StandardColors.h"

#include <QPainter>
#include <QPainterPath>

QColor SourceTableRowView::selectionColor(bool emphasized)
{
    return emphasized ? StandardColors::teal() : StandardColors::gray85Translucent();
}

void SourceTableRowView::drawSelectionInRect(QPainter *painter, const QRectF &rowRect, bool emphasized)
{
    QPainterPath path;
    // Inset 3 pixels on each side so the rounded fill, with 3-pixel corners, clears the view's
    // edges.
    path.addRoundedRect(rowRect.adjusted(3.0, 0.0, -3.0, 0.0), 3.0, 3.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, selectionColor(emphasized));
    painter->restore();
}
