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
class SlideCollectionView : public QListView
{
    Q_OBJECT
public:
    explicit SlideCollectionView(QWidget *parent = nullptr);
    ~SlideCollectionView() override;

    // Replaces the items; item i shows slides[i].
    void reloadData(const QList<Slide> &slides);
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
    QStandardItemModel *m_model;
    QAction *m_deleteItem;
};
