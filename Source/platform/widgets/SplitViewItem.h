// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class SplitViewControllerBase;

// One pane of a split view controller: the view controller it shows and whether it is collapsed.
// The collapsed state changes at once; an animated change only slides the pane afterwards.
class SplitViewItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool collapsed READ isCollapsed NOTIFY collapsedChanged)
public:
    explicit SplitViewItem(QWidget *viewController, QObject *parent = nullptr);
    ~SplitViewItem() override;

    static SplitViewItem *splitViewItemWithViewController(QWidget *viewController)
    {
        return new SplitViewItem(viewController);
    }

    QWidget *viewController() const { return m_viewController; }

    // Whether the pane may be collapsed; the user never collapses a pane by dragging its divider.
    bool canCollapse() const { return m_canCollapse; }
    void setCanCollapse(bool canCollapse) { m_canCollapse = canCollapse; }

    // The pane's share of width the split gains or loses; a pane of 0 keeps its width.
    int stretchFactor() const { return m_stretchFactor; }
    void setStretchFactor(int stretchFactor) { m_stretchFactor = stretchFactor; }

    bool isCollapsed() const { return m_collapsed; }
    // Does nothing when the state is already so or the pane may not collapse.
    void setCollapsed(bool collapsed, bool animated = false);

Q_SIGNALS:
    void collapsedChanged(bool collapsed);

private:
    // The split view sets and clears the item's owner as it adds and removes it; no one else may.
    friend class SplitViewControllerBase;
    QPointer<QWidget> m_viewController;
    SplitViewControllerBase *m_owner = nullptr;
    bool m_canCollapse = false;
    int m_stretchFactor = 1;
    bool m_collapsed = false;
};
