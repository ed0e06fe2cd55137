// SPDX-License-Identifier: MIT
#include "viewer/SplitViewController.h"

#include "viewer/NoteSplitViewController.h"

SplitViewController::SplitViewController(QWidget *parent)
    : SplitViewControllerBase(parent)
{
    setObjectName(QStringLiteral("SplitViewController"));
}

void SplitViewController::viewDidLoad()
{
    SplitViewControllerBase::viewDidLoad();
    // Every item is looked at; when two qualify for one field, the later one wins.
    for (SplitViewItem *item : splitViewItems()) {
        QWidget *controller = item->viewController();
        if (!controller)
            continue;
        if (controller->objectName() == QLatin1String("SourceViewController"))
            m_sourceViewController = controller;
        else if (auto *split = qobject_cast<NoteSplitViewController *>(controller))
            m_noteSplitViewController = split;
    }
}
