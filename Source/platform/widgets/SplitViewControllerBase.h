// SPDX-License-Identifier: MIT
#pragma once

#include "platform/widgets/SplitViewItem.h"

#include <QList>
#include <QWidget>

class QSplitter;
class QVariantAnimation;

// A view controller that lays out its split view items side by side in a QSplitter. It owns its
// items and their view controllers; a removed item and its view controller go back to the caller.
class SplitViewControllerBase : public QWidget
{
    Q_OBJECT
public:
    explicit SplitViewControllerBase(QWidget *parent = nullptr);
    ~SplitViewControllerBase() override;

    QSplitter *splitView() const { return m_splitter; }
    QList<SplitViewItem *> splitViewItems() const { return m_items; }
    SplitViewItem *splitViewItemForViewController(const QWidget *viewController) const;

    void addSplitViewItem(SplitViewItem *item) { insertSplitViewItem(item, int(m_items.size())); }
    // An item put where one was just removed takes over its width.
    void insertSplitViewItem(SplitViewItem *item, int index);
    // The item is deleted later; its view controller is unparented, not deleted, so that it can be
    // shown again in a new item.
    void removeSplitViewItem(SplitViewItem *item);

    // Called once its items are in place, by whoever built it.
    virtual void viewDidLoad() { }

    // The widths of the leading panes when the split view is first shown; the last pane takes the
    // rest. (Sizes given to a splitter earlier only set proportions.)
    void setOpeningWidths(const QList<int> &widths) { m_openingWidths = widths; }
    // Empty once the split view was first shown.
    QList<int> openingWidths() const { return m_openingWidths; }
    // The width of one divider between panes.
    int dividerWidth() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // An item collapses its pane through its owner (applyCollapsed), which alone knows the splitter.
    friend class SplitViewItem;
    void applyCollapsed(SplitViewItem *item, bool animated);

    QSplitter *m_splitter;
    QList<SplitViewItem *> m_items;
    QVariantAnimation *m_animation = nullptr;
    // Where the last removed item stood, and its width.
    int m_removedIndex = -1;
    // Every pane's width just before the last removal.
    QList<int> m_removedSizes;
    QList<int> m_openingWidths;
};
