// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPoint>

class ListViewController;
class QAbstractItemView;

// Starts a drag of the list's selected entries when the pointer, pressed on a selected entry row,
// moves the drag distance: the list's drag writer fills the payload and the drag offers only a
// move. Lives on the table's viewport as an event filter.
class EntryDragSource : public QObject
{
    Q_OBJECT
public:
    EntryDragSource(ListViewController *list, QAbstractItemView *table);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ListViewController *m_list;
    QAbstractItemView *m_table;
    QPoint m_pressPosition;
    bool m_armed = false;
};
