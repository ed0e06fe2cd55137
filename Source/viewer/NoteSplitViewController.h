// SPDX-License-Identifier: MIT
#pragma once

#include "platform/widgets/SplitViewControllerBase.h"

// The right-hand split of a viewer window: the entry list first, then the pane that shows the
// editor or a placard.
class NoteSplitViewController : public SplitViewControllerBase
{
    Q_OBJECT
public:
    explicit NoteSplitViewController(QWidget *parent = nullptr);

    // The entry list's controller: the item's view controller named "ListViewController".
    QWidget *listViewController() const { return m_listViewController; }
    void setListViewController(QWidget *controller) { m_listViewController = controller; }

    void viewDidLoad() override;

private:
    QWidget *m_listViewController = nullptr;
};
