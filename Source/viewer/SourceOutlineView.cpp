// SPDX-License-Identifier: MIT
#include "viewer/SourceOutlineView.h"

#include "shared/StandardColors.h"
#include "viewer/SourceTableRowView.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

// Sets the tree up for the sidebar: no header, one selected row at a time, renaming by
// double-click, F2 or a click on the selected row, and drag and drop whose answers come from the
// DragAndDrop handlers rather than from the model.
SourceOutlineView::SourceOutlineView(QWidget *parent)
    : QTreeView(parent)
{
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setIndentation(14);
    setFrameShape(QFrame::NoFrame);
    setAllColumnsShowFocus(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The selection is drawn by drawRow; the style's highlight stays out.
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, Qt::transparent);
    colours.setColor(QPalette::HighlightedText, Qt::white);
    // A transparent Base, together with no auto-filled background on the view and its viewport,
    // lets the sidebar's own colour show beneath the rows.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, StandardColors::gray85());
    setPalette(colours);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Qt's drop indicator stays off: drawRow outlines the target row itself, and a drop between
    // rows shows no mark.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
}

bool SourceOutlineView::isSelectionEmphasized() const
{
    const QWidget *top = window();
    // All four conditions must hold, so deactivating the window or sending the application to the
    // background turns the fill grey even though the outline keeps the focus.
    return hasFocus() && top && top->isActiveWindow() && QApplication::applicationState() == Qt::ApplicationActive;
}

QColor SourceOutlineView::selectionFillColor() const
{
    return SourceTableRowView::selectionColor(isSelectionEmphasized());
}

void SourceOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (selectionModel() && selectionModel()->isSelected(index)) {
        // The fill spans the whole viewport width from x 0 rather than option.rect, so nested
        // journals are not shifted by their indentation; it is drawn before the base call so the
        // row's contents paint over it.
        const QRect row(0, option.rect.y(), viewport()->width(), option.rect.height());
        SourceTableRowView::drawSelectionInRect(painter, row, isSelectionEmphasized());
    }
    if (m_dropTarget.isValid() && index == m_dropTarget) {
        // Inset by half the 2-pixel pen so the stroke stays inside the row: a row 20 high at y 40
        // gives a rectangle from y 40.5, 19 high.
        const QRectF row(1.5, option.rect.y() + 0.5, viewport()->width() - 3.0, option.rect.height() - 1.0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(StandardColors::gray85(), 2.0));
        painter->drawRoundedRect(row, 3.0, 3.0);
        painter->restore();
    }
    QTreeView::drawRow(painter, option, index);
}

void SourceOutlineView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // Rows without children get no triangle, and since the base call is never made, the style's
    // own branch lines never appear.
    if (!model() || !model()->hasChildren(index))
        return;
    const qreal side = 7.0;
    // Centred in the indentation column just left of the row's content: with an indentation of 14
    // the centre lies at rect.right() - 7 + 1, six pixels in from the right edge.
    const QPointF centre(rect.right() - indentation() / 2.0 + 1.0, rect.center().y() + 0.5);
    QPainterPath triangle;
    // Expanded rows get a triangle pointing down, collapsed ones a triangle pointing right, both 7
    // pixels across.
    if (isExpanded(index)) {
        triangle.moveTo(centre.x() - side / 2, centre.y() - side / 4);
        triangle.lineTo(centre.x() + side / 2, centre.y() - side / 4);
        triangle.lineTo(centre.x(), centre.y() + side / 3);
    } else {
        triangle.moveTo(centre.x() - side / 4, centre.y() - side / 2);
        triangle.lineTo(centre.x() + side / 3, centre.y());
        triangle.lineTo(centre.x() - side / 4, centre.y() + side / 2);
    }
    triangle.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(triangle, StandardColors::gray85());
    painter->restore();
}

void SourceOutlineView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    // Repaints so the selection fill switches between the colours isSelectionEmphasized gives as
    // the focus comes and goes.
    viewport()->update();
}

void SourceOutlineView::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void SourceOutlineView::setMayBeginEditing(std::function<bool(const QModelIndex &)> ask)
{
    // An empty function turns the check off; edit then behaves exactly as QTreeView's.
    m_mayBeginEditing = std::move(ask);
}

bool SourceOutlineView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Asked only where a field opens at once: a click on the selected row opens it a moment later,
    // by a timer that comes back here with every trigger.
    const bool opensNow = trigger == AllEditTriggers || (trigger != SelectedClicked && (editTriggers() & trigger));
    // Without a callback, on a trigger that opens nothing now, or on a row that is not editable,
    // the base decides alone, including starting its delayed edit for a click on the selected row.
    if (!m_mayBeginEditing || !opensNow || !(index.flags() & Qt::ItemIsEditable))
        return QTreeView::edit(index, trigger, event);
    // The callback may change the model, so the row is held as a persistent index; if the row
    // vanished meanwhile, no field opens.
    const QPersistentModelIndex row(index);
    if (!m_mayBeginEditing(row) || !row.isValid())
        return false;
    return QTreeView::edit(row, trigger, event);
}

void SourceOutlineView::setDragAndDrop(DragAndDrop handlers)
{
    m_dragAndDrop = std::move(handlers);
}

std::pair<QModelIndex, int> SourceOutlineView::proposedDrop(const QPoint &position) const
{
    const QModelIndex index = indexAt(position);
    // No row under the point means "no row": an invalid index and -1.
    if (!index.isValid())
        return { QModelIndex(), -1 };
    const QRect rect = visualRect(index);
    // Near a row's top or bottom edge the drop goes between rows, as Qt's own views place it.
    const int margin = qBound(2, qRound(qreal(rect.height()) / 5.5), 12);
    // The margin is a fifth and a half of the row height, kept within 2 to 12: a row 22 high gives
    // 4, so its top 4 pixels drop before it, its bottom 4 after it and the middle 14 onto it.
    if (position.y() - rect.top() < margin)
        return { index.parent(), index.row() };
    // rect.bottom() is the row's last pixel; near it the drop goes after the row, at index.row() +
    // 1 under the same parent.
    if (rect.bottom() - position.y() < margin)
        return { index.parent(), index.row() + 1 };
    return { index, -1 };
}

void SourceOutlineView::setDropTarget(const QModelIndex &index)
{
    // dragMoveEvent calls this on every move, so an unchanged target repaints nothing.
    if (index == m_dropTarget)
        return;
    m_dropTarget = index;
    viewport()->update();
}

void SourceOutlineView::startDrag(Qt::DropActions supportedActions)
{
    // The selection is always offered as a move, whatever actions Qt proposes.
    Q_UNUSED(supportedActions);
    const QModelIndexList items = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (items.isEmpty() || !m_dragAndDrop.writeItems)
        return;
    auto *payload = new QMimeData;
    // The handler fills the payload; if it refuses, no QDrag has taken the payload, so it is
    // deleted here, whereas after setMimeData the drag owns it.
    if (!m_dragAndDrop.writeItems(items, payload)) {
        delete payload;
        return;
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(payload);
    const QRect row = visualRect(items.constFirst());
    drag->setPixmap(dragPicture(row));
    // The hot spot is the pointer's offset within the first selected row, clamped to that row, so
    // the picture is picked up where the user pressed: a pointer 30 pixels into the row gives x
    // 30.
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos()) - row.topLeft();
    drag->setHotSpot(QPoint(qBound(0, pointer.x(), row.width()), qBound(0, pointer.y(), row.height())));
    // exec runs until the drop or cancel; the move itself is carried out by acceptDrop, and no
    // rows are removed here.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

QPixmap SourceOutlineView::dragPicture(const QRect &row) const
{
    // The row as it shows, on the sidebar's own colour (the view paints no background of its own).
    const QPixmap shot = viewport()->grab(row);
    QPixmap picture(shot.size());
    // Same size and pixel ratio as the grab, so the shot lines up pixel for pixel on high-density
    // screens.
    picture.setDevicePixelRatio(shot.devicePixelRatio());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // Both the rounded background and the row's shot are drawn at 80% opacity.
    painter.setOpacity(0.8);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(StandardColors::gray13());
    painter.drawRoundedRect(QRectF(0, 0, row.width(), row.height()), 3, 3);
    painter.drawPixmap(0, 0, shot);
    return picture;
}

void SourceOutlineView::dragEnterEvent(QDragEnterEvent *event)
{
    // Whether it may be dropped is decided row by row as it moves.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SourceOutlineView::dragMoveEvent(QDragMoveEvent *event)
{
    const auto [item, childIndex] = proposedDrop(event->position().toPoint());
    const Qt::DropAction answer
        = m_dragAndDrop.validateDrop ? m_dragAndDrop.validateDrop(event->mimeData(), item, childIndex) : Qt::IgnoreAction;
    if (answer == Qt::MoveAction) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        // Only a drop onto a row outlines that row; a drop between rows clears the outline.
        setDropTarget(childIndex == -1 ? item : QModelIndex());
    } else {
        // Without a validation handler, or on any answer other than a move, the drop is refused
        // here and the outline is cleared.
        event->ignore();
        setDropTarget(QModelIndex());
    }
}

void SourceOutlineView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropTarget(QModelIndex());
    event->accept();
}

void SourceOutlineView::dropEvent(QDropEvent *event)
{
    // The outline goes whether or not the drop is taken.
    setDropTarget(QModelIndex());
    const auto [item, childIndex] = proposedDrop(event->position().toPoint());
    // The drop is validated again at its own position, since the last move may have been refused
    // or no move may have followed the enter.
    const bool valid = m_dragAndDrop.validateDrop
        && m_dragAndDrop.validateDrop(event->mimeData(), item, childIndex) == Qt::MoveAction;
    // acceptDrop carries the drop out; when it returns false the event is ignored, so the drag
    // reports no action.
    if (valid && m_dragAndDrop.acceptDrop && m_dragAndDrop.acceptDrop(event->mimeData(), item, childIndex)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}
