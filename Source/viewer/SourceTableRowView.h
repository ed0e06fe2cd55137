// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// How the sidebar draws the selection of a journal row: a rounded fill, teal while the journal
// outline has the keyboard focus in the active window, translucent grey otherwise (also while a name
// is being edited, since the editor then has the focus).
class SourceTableRowView
{
public:
    static QColor selectionColor(bool emphasized);
    static void drawSelectionInRect(QPainter *painter, const QRectF &rowRect, bool emphasized);
};
