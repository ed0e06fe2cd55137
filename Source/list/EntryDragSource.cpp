// SPDX-License-Identifier: MIT
#include "list/EntryDragSource.h"

#include "list/ListViewController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>

EntryDragSource::EntryDragSource(ListViewController *list, QAbstractItemView *table)
    : QObject(table)
    , m_list(list)
    , m_table(table)
{
    table->viewport()->installEventFilter(this);
}

bool EntryDragSource::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_table->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_table->indexAt(mouse->position().toPoint());
        // Only a press on an entry that is already selected (month rows are never selected).
        m_armed = mouse->button() == Qt::LeftButton && index.isValid()
            && m_table->selectionModel()->isSelected(index);
        m_pressPosition = mouse->position().toPoint();
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_armed || !(mouse->buttons() & Qt::LeftButton))
            return false;
        if ((mouse->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
            return true;
        m_armed = false;
        QList<int> rows;
        for (const QModelIndex &index : m_table->selectionModel()->selectedIndexes())
            rows.append(index.row());
        auto *payload = new QMimeData;
        if (!m_list->tableViewWriteRowsWithIndexesToPasteboard(m_table, rows, payload)) {
            delete payload;
            return false;
        }
        auto *drag = new QDrag(m_table);
        drag->setMimeData(payload);
        drag->exec(Qt::MoveAction, Qt::MoveAction);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_armed = false;
        return false;
    default:
        return false;
    }
}
