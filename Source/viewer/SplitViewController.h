// SPDX-License-Identifier: MIT
#pragma once

#include "platform/widgets/SplitViewControllerBase.h"

class NoteSplitViewController;

// The content of a viewer window: the journal sidebar on the left, the right-hand split beside it.
class SplitViewController : public SplitViewControllerBase
{
    Q_OBJECT
public:
    explicit SplitViewController(QWidget *parent = nullptr);

    // The journal sidebar's controller: the item's view controller named "SourceViewController".
    QWidget *sourceViewController() const { return m_sourceViewController; }
    void setSourceViewController(QWidget *controller) { m_sourceViewController = controller; }
    NoteSplitViewController *noteSplitViewController() const { return m_noteSplitViewController; }
    void setNoteSplitViewController(NoteSplitViewController *controller) { m_noteSplitViewController = controller; }

    void viewDidLoad() override;

private:
    QWidget *m_sourceViewController = nullptr;
    NoteSplitViewController *m_noteSplitViewController = nullptr;
};
