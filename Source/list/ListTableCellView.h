// SPDX-License-Identifier: MIT
#pragma once

#include "list/DateBoxView.h"
#include "shared/ListSize.h"

#include <QColor>
#include <QFont>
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
    // The summary's lines as summaryLines makes them, to draw as they are; made when null.
    QString laidOutSummary;

    // The summary as drawn in a box of that size: wrapped at spaces, the last line elided.
    static QString summaryLines(const QString &summary, const QFont &font, const QSize &box);
    // Where and in which font a cell of this kind in rect draws the summary.
    QRect summaryRect(const QRect &rect) const;
    QFont summaryFont(const QFont &font) const;

    void fill(const InterfaceNote &row);
    // White texts and line on a selected row, gray 0.2 on others.
    void setBackgroundStyle(bool rowIsSelected);
    // Draws the cell in rect, its fonts sized for the cell kind.
    void paint(QPainter &painter, const QRect &rect) const;

private:
    int dateBoxWidth() const;
};
