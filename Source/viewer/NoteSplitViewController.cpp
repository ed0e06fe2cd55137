// SPDX-License-Identifier: MIT
#include "viewer/NoteSplitViewController.h"

// Before the view loads, the list controller stays null unless setListViewController gave it one.
NoteSplitViewController::NoteSplitViewController(QWidget *parent)
    : SplitViewControllerBase(parent)
{
    setObjectName(QStringLiteral("NoteSplitViewController"));
}

void NoteSplitViewController::viewDidLoad()
{
    // The base class runs first so that the split view items exist before they are searched.
    SplitViewControllerBase::viewDidLoad();
    for (SplitViewItem *item : splitViewItems()) {
        QWidget *controller = item->viewController();
        // When more than one item matches, the last match wins; when none matches, the earlier
        // value is kept.
        if (controller && controller->objectName() == QLatin1String("ListViewController"))
            m_listViewController = controller;
    }
}
