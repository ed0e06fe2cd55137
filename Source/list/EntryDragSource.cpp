// SPDX-License-Identifier: MIT
#include "list/EntryDragSource.h"

#include "list/ListViewController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// Parented to the table, so it is deleted with it. The filter sits on the viewport because that
// widget receives the table's mouse events.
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
        // A press on an entry row (month rows are never selected); the table selects it as the
        // press goes on.
        m_armed = mouse->button() == Qt::LeftButton && index.isValid()
            && (m_table->model()->flags(index) & Qt::ItemIsSelectable);
        m_pressPosition = mouse->position().toPoint();
        m_pressIndex = index;
        // The press still goes on to the table, which selects the row.
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_armed || !(mouse->buttons() & Qt::LeftButton))
            return false;
        // Moves shorter than the drag distance are swallowed. This keeps the table from treating
        // the small movement as a drag-selection.
        if ((mouse->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
            return true;
        // Disarmed before the drag so that one press starts at most one drag.
        m_armed = false;
        // A modifier press that took the row out of the selection drags nothing.
        if (!m_pressIndex.isValid() || !m_table->selectionModel()->isSelected(m_pressIndex))
            return false;
        QList<int> rows;
        for (const QModelIndex &index : m_table->selectionModel()->selectedIndexes())
            rows.append(index.row());
        auto *payload = new QMimeData;
        // When the list refuses to write the rows, no QDrag has taken the payload yet, so it is
        // deleted here.
        if (!m_list->tableViewWriteRowsWithIndexesToPasteboard(m_table, rows, payload)) {
            delete payload;
            return false;
        }
        // exec() runs the drag to completion. The QDrag owns the mime data and is parented to the
        // table.
        auto *drag = new QDrag(m_table);
        drag->setMimeData(payload);
        drag->setPixmap(dragPicture(int(rows.size())));
        // The hot spot is the press point relative to the row's top-left, so the picture stays
        // under the pointer where the row was grabbed.
        drag->setHotSpot(m_pressPosition - m_table->visualRect(m_pressIndex).topLeft());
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

QPixmap EntryDragSource::dragPicture(int count) const
{
    const QRect row = m_table->visualRect(m_pressIndex);
    const QPixmap shot = m_table->viewport()->grab(row);
    // Several entries show as a stack: up to two more cards behind the row, down and to the right.
    const int behind = std::min(count, 3) - 1;
    const int spread = behind * StackOffset;
    // grab() returns device pixels, so the spread is scaled by the ratio. Giving the picture that
    // same ratio lets the painting below use logical coordinates.
    QPixmap picture(shot.size() + QSize(spread, spread) * shot.devicePixelRatio());
    picture.setDevicePixelRatio(shot.devicePixelRatio());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int card = behind; card > 0; --card) {
        // The farthest card is painted first, so nearer cards cover it. The 0.5 offset puts the
        // 1-pixel pen on pixel centres.
        const QRectF back(card * StackOffset + 0.5, card * StackOffset + 0.5, row.width() - 1, row.height() - 1);
        // Farther cards are fainter: card 2 gets 0.35 and card 1 gets 0.55.
        painter.setOpacity(0.75 - 0.2 * card);
        painter.setPen(QColor(0, 0, 0, 90));
        painter.setBrush(m_table->palette().color(QPalette::Base));
        painter.drawRoundedRect(back, 3, 3);
    }
    painter.setOpacity(0.75);
    painter.drawPixmap(0, 0, shot);
    painter.setOpacity(1);
    if (count > 1) {
        QFont font = m_table->font();
        font.setBold(true);
        painter.setFont(font);
        const QString text = QLocale().toString(count);
        const int height = QFontMetrics(font).height() + 4;
        // The badge is never narrower than it is tall, so a single digit gives a circle. The
        // radius of half the height rounds the ends into a pill shape.
        const int width = std::max(height, QFontMetrics(font).horizontalAdvance(text) + 12);
        // Placed at the row's top-right corner, inset by 4 pixels.
        const QRect badge(row.width() - width - 4, 4, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xd9, 0x30, 0x25));
        painter.drawRoundedRect(badge, height / 2.0, height / 2.0);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
    return picture;
}
