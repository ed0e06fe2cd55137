// SPDX-License-Identifier: MIT
#pragma once

#include <QListView>
#include <QPointer>

class TagViewController;

// The tag popover's list. The Delete key and its Delete menu item delete the selected tags through
// the popover; every other command asked of the list (Select All among them) is disabled. Selected
// rows are redrawn when the list gains or loses the focus, whose border colour they show.
class TagCollectionView : public QListView
{
    Q_OBJECT
public:
    explicit TagCollectionView(QWidget *parent = nullptr);

    TagViewController *controller() const { return m_controller; }
    void setController(TagViewController *controller) { m_controller = controller; }

    bool hasSelectedItems() const;
    // The Delete menu item: deletes the selected tags; nothing without a selection or a popover.
    void deleteAction();
    // Only "deleteAction" with a selection is enabled.
    bool validateMenuItem(const QAction *item) const;
    // The list's menu: one Delete item, validated.
    QMenu *makeContextMenu(QWidget *parent);
    void redrawSelectedItems();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QPointer<TagViewController> m_controller;
};
