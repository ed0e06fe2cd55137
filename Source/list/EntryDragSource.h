// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPoint>

class ListViewController;
class QAbstractItemView;

// Starts a drag of the list's selected entries when the pointer, pressed on an entry row, moves the
// drag distance: a press on a row not selected yet selects it and drags it at once. The list's drag
// writer fills the payload, the drag offers only a move and shows the pressed row, stacked on cards
// and with the number of dragged entries when there are several. Lives on the table's viewport as an event filter.
class EntryDragSource : public QObject
{
    Q_OBJECT
public:
    EntryDragSource(ListViewController *list, QAbstractItemView *table);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The pressed row as it shows now, with a badge counting the rows when there are more.
    QPixmap dragPicture(int count) const;
    // How far each card of a stack lies behind the one before it.
    static constexpr int StackOffset = 4;

    ListViewController *m_list;
    QAbstractItemView *m_table;
    QPoint m_pressPosition;
    QPersistentModelIndex m_pressIndex;
    bool m_armed = false;
};
