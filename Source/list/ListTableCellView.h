// SPDX-License-Identifier: MIT
#pragma once

#include "list/DateBoxView.h"
#include "viewer/ListSize.h"

#include <QColor>
#include <QRect>
#include <QString>

class InterfaceNote;
class QPainter;

// What an entry row shows: its summary, the day of the month and the short weekday of its assigned
// date in the current time zone, and the date box, in the colours of the row's selection.
struct ListTableCellView
{
    // "SmallNoteCell", "MediumNoteCell" or "LargeNoteCell".
    static QString cellIdentifierForListSize(ListSize listSize);

    QString identifier;
    QString summary;
    QString day;
    QString weekday;
    QString noteIdentifier;
    QColor textColor;
    DateBoxView dateBoxView;

    void fill(const InterfaceNote &row);
    // White texts and line on a selected row, gray 0.2 on others.
    void setBackgroundStyle(bool rowIsSelected);
    // Draws the cell in rect, its fonts sized for the cell kind.
    void paint(QPainter &painter, const QRect &rect) const;
};
