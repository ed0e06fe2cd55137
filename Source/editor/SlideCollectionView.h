// SPDX-License-Identifier: MIT
#pragma once

#include "editor/Slide.h"

#include <QListView>

class QAction;
class QStandardItemModel;

// The editor's strip of attachment thumbnails: one row of square items, several selectable. The
// Delete and Backspace keys and the context menu's Delete ask for the selected items to be deleted
// (deleteAttachmentsRequested); with nothing selected the keys do what a list does. While items
// are selected the keys go to the strip even where a window has a shortcut for them.
//
// By keyboard the strip is one stop of Tab: it comes in on the item it was left on (the first one at
// first) and selects it when nothing is selected, so that Delete acts on the picture the focus ring
// shows. The arrow keys move between the items, selecting as they go (with Ctrl only the focus
// moves); the Menu key and Shift+F10 open the context menu at the focused item. While the strip has
// not the focus no item is current, so that screen readers are not told that a picture has it.
class SlideCollectionView : public QListView
{
    Q_OBJECT
public:
    explicit SlideCollectionView(QWidget *parent = nullptr);
    ~SlideCollectionView() override;

    // Replaces the items; item i shows slides[i]. Items kept stay selected.
    void reloadData(const QList<Slide> &slides);
    // Another entry: nothing selected, and the keyboard comes in on the first item.
    void startOver();
    // Item row shows the image from now on.
    void setThumbnail(int row, const QImage &image);
    int numberOfItems() const;
    // The rows of the selected items, in ascending order.
    QList<int> selectedItems() const;
    // The item size; 0 x 0 while the strip is closed.
    QSize itemSize() const { return iconSize(); }
    void setItemSize(const QSize &size);

    // The Delete key and the Delete menu item.
    void deleteBackward();
    void deleteAction();
    // The context menu's Delete is enabled while an item is selected.
    bool validateMenuItem(const QAction *item) const;
    QAction *deleteItem() const { return m_deleteItem; }
    // Repaints the selected items, whose frames follow the focus.
    void redrawSelectedItems();

Q_SIGNALS:
    void deleteAttachmentsRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The item of this attachment, else the one now at row (the last one past the end); invalid in
    // an empty strip.
    QModelIndex itemOf(const QString &identifier, int row) const;
    void rememberFocusItem();
    // The remembered item (or the one now in its place) becomes current; one that took the place of
    // a deleted item is selected too, as long as nothing else is, so that Delete goes on with it.
    // Answers the item, invalid in an empty strip.
    QModelIndex makeFocusItemCurrent();
    // Selects the item when no item is selected.
    void selectWhenNothingIsSelected(const QModelIndex &item);
    // A menu opened from the keyboard opens at the focused item.
    QPoint keyboardMenuPosition() const;
    void showMenu(const QPoint &globalPosition);

    QStandardItemModel *m_model;
    QAction *m_deleteItem;
    // The item the keyboard is on: the current one, remembered while the strip has not the focus.
    QString m_focusIdentifier;
    int m_focusRow = -1;
};
