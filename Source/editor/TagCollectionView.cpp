// SPDX-License-Identifier: MIT
#include "editor/TagCollectionView.h"

#include "editor/TagViewController.h"
#include "platform/LocalizedStrings.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

TagCollectionView::TagCollectionView(QWidget *parent)
    : QListView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Double-click or the edit key starts a rename of the row.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setUniformItemSizes(true);
    setSpacing(2);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
}

bool TagCollectionView::hasSelectedItems() const
{
    // Before a model is set there is no selection model.
    return selectionModel() && selectionModel()->hasSelection();
}

void TagCollectionView::deleteAction()
{
    // The QPointer is null once the popover is gone, and then nothing happens.
    if (m_controller && hasSelectedItems())
        m_controller->deleteTagsAction();
}

bool TagCollectionView::validateMenuItem(const QAction *item) const
{
    // Matched by object name, so any action named deleteAction counts, not only this list's own.
    return item && item->objectName() == QLatin1String("deleteAction") && hasSelectedItems();
}

QMenu *TagCollectionView::makeContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QAction *remove = menu->addAction(
        localizedString(QStringLiteral("Tag"), QStringLiteral("delete-tags.menu-item.title"), QStringLiteral("Delete")));
    remove->setObjectName(QStringLiteral("deleteAction"));
    remove->setEnabled(validateMenuItem(remove));
    // The menu belongs to parent; the caller shows it and decides when it goes.
    connect(remove, &QAction::triggered, this, &TagCollectionView::deleteAction);
    return menu;
}

void TagCollectionView::redrawSelectedItems()
{
    if (!selectionModel())
        return;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        update(index);
}

void TagCollectionView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Delete || event->key() == Qt::Key_Backspace) {
        // While a row is being renamed the keys go on to QListView instead of deleting tags.
        if (m_controller && hasSelectedItems() && state() != EditingState) {
            m_controller->deleteTagsAction();
            event->accept();
            return;
        }
    } else if (event == QKeySequence::SelectAll) {
        // Not a command of the tag list.
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void TagCollectionView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeContextMenu(this);
    // popup does not block, so the menu deletes itself when it closes instead of living on the
    // stack.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TagCollectionView::focusInEvent(QFocusEvent *event)
{
    // Selected rows show the focus in their border, so they are repainted as it changes.
    redrawSelectedItems();
    QListView::focusInEvent(event);
}

void TagCollectionView::focusOutEvent(QFocusEvent *event)
{
    redrawSelectedItems();
    QListView::focusOutEvent(event);
}
