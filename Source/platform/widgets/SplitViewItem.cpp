// SPDX-License-Identifier: MIT
#include "platform/widgets/SplitViewItem.h"

#include "platform/widgets/SplitViewControllerBase.h"

SplitViewItem::SplitViewItem(QWidget *viewController, QObject *parent)
    : QObject(parent)
    , m_viewController(viewController)
{ }

SplitViewItem::~SplitViewItem() = default;

void SplitViewItem::setCollapsed(bool collapsed, bool animated)
{
    // Expanding is always allowed. Only a collapse is refused, and only when the pane may not
    // collapse.
    if (m_collapsed == collapsed || (collapsed && !m_canCollapse))
        return;
    // Set before applying, because applyCollapsed reads isCollapsed() to pick the direction.
    m_collapsed = collapsed;
    if (m_owner)
        m_owner->applyCollapsed(this, animated);
    else if (m_viewController)
        m_viewController->setVisible(!collapsed);
    Q_EMIT collapsedChanged(collapsed);
}
