// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QScrollArea>

class LocationCollectionViewDelegate;
class LocationCollectionViewItem;
class QVBoxLayout;

// The picker's list of rows: one column of LocationViews with a single selection. The owner tells
// it of every inserted, deleted and reloaded row; selections made in code are not reported, the
// user's (a click, the arrow keys) pass through the owner's rule and are reported.
class LocationCollectionView : public QScrollArea
{
    Q_OBJECT
public:
    enum class ScrollPosition
    {
        None,
        Top,
    };

    explicit LocationCollectionView(QWidget *parent = nullptr);
    ~LocationCollectionView() override;

    void setDelegate(LocationCollectionViewDelegate *delegate) { m_delegate = delegate; }

    int numberOfItems() const { return int(m_items.size()); }
    // Null outside 0 .. numberOfItems() - 1.
    LocationCollectionViewItem *item(int index) const;

    void insertItems(const QList<int> &indexes);
    void deleteItems(const QList<int> &indexes);
    void reloadItems(const QList<int> &indexes);
    void reloadData();

    QList<int> selectionIndexes() const { return m_selection; }
    // Replaces the selection; indexes outside the list are left out.
    void selectItems(const QList<int> &indexes, ScrollPosition position = ScrollPosition::None);
    void deselectAll();

    // The user chooses the item, as a click on it does.
    void chooseItem(int index);
    // Asks every selected row to redraw (its fill follows the keyboard focus).
    void redrawSelectedItems();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    LocationCollectionViewItem *makeItem(int index);
    void applySelection(const QList<int> &selection);
    void userSelect(const QList<int> &proposed);

    LocationCollectionViewDelegate *m_delegate = nullptr;
    QWidget *m_container;
    QVBoxLayout *m_layout;
    QList<LocationCollectionViewItem *> m_items;
    QList<int> m_selection;
};
