// SPDX-License-Identifier: MIT
#include "editor/SlideCollectionView.h"

#include "editor/SlideView.h"
#include "platform/LocalizedStrings.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QStandardItemModel>

#include <algorithm>

// The model and the Delete action are children of the strip. The one action serves every menu the
// strip shows and deleteItem(), and it reaches deleteAttachmentsRequested only through
// deleteAction, which checks for a selection first.
SlideCollectionView::SlideCollectionView(QWidget *parent)
    : QListView(parent)
    , m_model(new QStandardItemModel(this))
    , m_deleteItem(new QAction(localizedString(QStringLiteral("NoteView"), QStringLiteral("attachments.menu.delete"),
                                   QStringLiteral("Delete")),
          this))
{
    setObjectName(QStringLiteral("collectionView"));
    setAccessibleName(localizedString(
        QStringLiteral("NoteView"), QStringLiteral("attachments.accessible-name"), QStringLiteral("Attachments")));
    setModel(m_model);
    // SlideView paints each item and sizes it to the strip's icon size, so the items change size
    // with setItemSize.
    setItemDelegate(new SlideView(this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    // The same spacing pads the grid cells in setItemSize.
    setSpacing(10);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The strip starts closed: with a 0 x 0 icon size the delegate's size hint makes every item
    // empty until setItemSize gives a size.
    setIconSize(QSize(0, 0));
    m_deleteItem->setObjectName(QStringLiteral("deleteAction"));
    connect(m_deleteItem, &QAction::triggered, this, &SlideCollectionView::deleteAction);
}

SlideCollectionView::~SlideCollectionView() = default;

void SlideCollectionView::reloadData(const QList<Slide> &slides)
{
    // Items kept stay selected, and the focus stays on its item or goes to the one in its place.
    QSet<QString> selected;
    // The selection is kept by attachment identifier, not by row, because rows shift. Deleting B
    // from A, B, C keeps C selected although it moves from row 2 to row 1.
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        selected.insert(index.data(Qt::UserRole).toString());
    // Read before the clear, which drops the current index. When nothing is current (the strip
    // lost the focus), the item remembered then is kept.
    rememberFocusItem();
    m_model->clear();
    QItemSelection selection;
    for (const Slide &slide : slides) {
        auto *item = new QStandardItem;
        // SlideView::paint reads the thumbnail back from this role.
        item->setData(slide.thumbnailImage, Qt::DecorationRole);
        item->setData(slide.attachmentIdentifier, Qt::UserRole);
        item->setData(slide.filename, Qt::AccessibleTextRole);
        item->setEditable(false);
        m_model->appendRow(item);
        if (selected.contains(slide.attachmentIdentifier))
            selection.select(item->index(), item->index());
    }
    // ClearAndSelect replaces whatever the clear left; an empty selection leaves nothing selected.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // Without the focus no item is made current; the next focusInEvent does it.
    if (hasFocus())
        makeFocusItemCurrent();
}

void SlideCollectionView::rememberFocusItem()
{
    // When nothing is current the old values stay, so a second call after the focus left does not
    // forget the item.
    if (const QModelIndex current = currentIndex(); current.isValid()) {
        m_focusIdentifier = current.data(Qt::UserRole).toString();
        m_focusRow = current.row();
    }
}

// If B was current in A, B, C and has been deleted, itemOf finds no B and answers row 1, now C. C
// becomes current and is selected if nothing else is. If the last item of A, B was deleted, row 1
// is clamped to row 0, which is A.
QModelIndex SlideCollectionView::makeFocusItemCurrent()
{
    const QModelIndex focus = itemOf(m_focusIdentifier, m_focusRow);
    // NoUpdate moves the current index without touching the selection.
    selectionModel()->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
    // Only a replacement is selected: the remembered item itself, or an empty identifier after
    // startOver, leaves the selection alone.
    if (!m_focusIdentifier.isEmpty() && focus.data(Qt::UserRole).toString() != m_focusIdentifier)
        selectWhenNothingIsSelected(focus);
    return focus;
}

void SlideCollectionView::selectWhenNothingIsSelected(const QModelIndex &item)
{
    if (item.isValid() && selectedItems().isEmpty())
        selectionModel()->select(item, QItemSelectionModel::Select);
}

void SlideCollectionView::startOver()
{
    clearSelection();
    m_focusIdentifier.clear();
    // With an empty identifier, row -1 is clamped to 0 by itemOf, which gives the first item.
    m_focusRow = -1;
}

QModelIndex SlideCollectionView::itemOf(const QString &identifier, int row) const
{
    const int count = m_model->rowCount();
    // An empty identifier skips the search and goes straight to the row.
    for (int at = 0; at < count && !identifier.isEmpty(); ++at) {
        if (m_model->item(at)->data(Qt::UserRole).toString() == identifier)
            return m_model->index(at, 0);
    }
    // The row is clamped into the model: -1 gives 0, and 7 among 3 items gives 2.
    return count ? m_model->index(std::clamp(row, 0, count - 1), 0) : QModelIndex();
}

void SlideCollectionView::setThumbnail(int row, const QImage &image)
{
    // item() is null for a row that is gone, for example after a reload, and such a thumbnail is
    // dropped.
    if (QStandardItem *item = m_model->item(row))
        item->setData(image, Qt::DecorationRole);
}

int SlideCollectionView::numberOfItems() const
{
    return m_model->rowCount();
}

QList<int> SlideCollectionView::selectedItems() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows.append(index.row());
    // selectedIndexes comes in selection order; it is sorted for callers that walk the rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void SlideCollectionView::setItemSize(const QSize &size)
{
    setIconSize(size);
    // Each cell is the item plus one spacing: 80 x 80 items take 90 x 90 cells. An empty size
    // removes the grid, and doItemsLayout lays the items out again at once.
    setGridSize(size.isEmpty() ? QSize() : size + QSize(spacing(), spacing()));
    doItemsLayout();
}

void SlideCollectionView::deleteBackward()
{
    // The signal carries no rows; the receiver reads selectedItems.
    if (!selectedItems().isEmpty())
        Q_EMIT deleteAttachmentsRequested();
}

void SlideCollectionView::deleteAction()
{
    // Like deleteBackward, this emits only while something is selected.
    if (!selectedItems().isEmpty())
        Q_EMIT deleteAttachmentsRequested();
}

bool SlideCollectionView::validateMenuItem(const QAction *item) const
{
    // Any action other than the strip's own is reported disabled.
    return item == m_deleteItem && !selectedItems().isEmpty();
}

void SlideCollectionView::redrawSelectedItems()
{
    // Repainting lets SlideView choose the frame colour again from the strip's current focus.
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        update(index);
}

void SlideCollectionView::keyPressEvent(QKeyEvent *event)
{
    // Without a selection these keys fall through to QListView.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !selectedItems().isEmpty()) {
        deleteBackward();
        event->accept();
        return;
    }
    // The Menu key comes as a context-menu event; Shift+F10 is the other key for it.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        showMenu(keyboardMenuPosition());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void SlideCollectionView::focusInEvent(QFocusEvent *event)
{
    // Come in by the keyboard, the picture it is on is the one Delete and the menu act on.
    const Qt::FocusReason reason = event->reason();
    // No item is current after focusOutEvent cleared it. After a reload while focused, reloadData
    // has already made one current.
    if (!currentIndex().isValid()) {
        const QModelIndex focus = makeFocusItemCurrent();
        // Only Tab and Backtab select the item. A click makes its own selection, so coming in by
        // the mouse adds none here.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            selectWhenNothingIsSelected(focus);
    }
    // Repainted first because the frame colours depend on the focus.
    redrawSelectedItems();
    QListView::focusInEvent(event);
}

void SlideCollectionView::focusOutEvent(QFocusEvent *event)
{
    // A menu opened from the strip leaves the focus where it is.
    if (event->reason() != Qt::PopupFocusReason) {
        rememberFocusItem();
        // Nothing is current while the strip lacks the focus.
        selectionModel()->clearCurrentIndex();
    }
    redrawSelectedItems();
    QListView::focusOutEvent(event);
}

bool SlideCollectionView::event(QEvent *event)
{
    // Delete and Backspace on a selection are the strip's, before a window's shortcut for them.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !selectedItems().isEmpty()) {
            // Accepting the override makes the key arrive as a key press here instead of firing
            // the window's shortcut. The keypad flag is ignored, so the keypad's Delete counts
            // too.
            event->accept();
            return true;
        }
    }
    // The frames follow the window's activation too.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        redrawSelectedItems();
    return QListView::event(event);
}

void SlideCollectionView::contextMenuEvent(QContextMenuEvent *event)
{
    // A menu opened by the keyboard opens at the current item; a mouse menu opens at the pointer.
    showMenu(event->reason() == QContextMenuEvent::Keyboard ? keyboardMenuPosition() : event->globalPos());
}

QPoint SlideCollectionView::keyboardMenuPosition() const
{
    const QModelIndex current = currentIndex();
    // visualRect is in viewport coordinates, hence the viewport's mapping. With no current item
    // the menu opens at the strip's centre.
    return current.isValid() ? viewport()->mapToGlobal(visualRect(current).center()) : mapToGlobal(rect().center());
}

void SlideCollectionView::showMenu(const QPoint &globalPosition)
{
    // exec blocks until the menu closes, so a stack menu is enough.
    QMenu menu(this);
    menu.addAction(m_deleteItem);
    // The enabled state is set just before showing, since the selection changes between menus.
    m_deleteItem->setEnabled(validateMenuItem(m_deleteItem));
    menu.exec(globalPosition);
}
