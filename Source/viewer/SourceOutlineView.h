// SPDX-License-Identifier: MIT
#pragma once

#include <QPersistentModelIndex>
#include <QPixmap>
#include <QTreeView>

#include <functional>

// The sidebar's journal tree on its dark background: rounded selection fills, light disclosure
// triangles and one selected journal at a time.
class SourceOutlineView : public QTreeView
{
    Q_OBJECT
public:
    explicit SourceOutlineView(QWidget *parent = nullptr);

    // Whether the selection is drawn emphasized: the outline has the focus in the active window.
    bool isSelectionEmphasized() const;
    // The selection's fill colour as it would be drawn now.
    QColor selectionFillColor() const;

    // Drag and drop, answered by the sidebar. A drop is proposed on a row (the row's index and child
    // index -1), between rows (the parent row, invalid for the top level, and the child index where
    // it would go) or on no row (invalid index, -1). The validation answers Qt::MoveAction or
    // Qt::IgnoreAction.
    struct DragAndDrop
    {
        std::function<bool(const QModelIndexList &items, QMimeData *pasteboard)> writeItems;
        std::function<Qt::DropAction(const QMimeData *info, const QModelIndex &item, int childIndex)> validateDrop;
        std::function<bool(const QMimeData *info, const QModelIndex &item, int childIndex)> acceptDrop;
    };
    void setDragAndDrop(DragAndDrop handlers);
    // Where a drop at the viewport position would go.
    std::pair<QModelIndex, int> proposedDrop(const QPoint &position) const;
    // The row drawn as the drop target; invalid when none.
    QModelIndex dropTargetIndex() const { return m_dropTarget; }

    // Asked just before a field opens to rename a journal (by F2, a double-click or a click on the
    // selected row); false opens none. The row may be changed meanwhile (a name read anew).
    void setMayBeginEditing(std::function<bool(const QModelIndex &index)> ask);
    using QTreeView::edit;

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setDropTarget(const QModelIndex &index);
    // The picture a dragged journal shows: its row as drawn now.
    QPixmap dragPicture(const QRect &row) const;

    DragAndDrop m_dragAndDrop;
    std::function<bool(const QModelIndex &)> m_mayBeginEditing;
    QPersistentModelIndex m_dropTarget;
};
