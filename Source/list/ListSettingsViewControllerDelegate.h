// SPDX-License-Identifier: MIT
#pragma once

class ListSettingsViewController;

// The list pane's side of its settings popover.
class ListSettingsViewControllerDelegate
{
public:
    virtual ~ListSettingsViewControllerDelegate() = default;
    // The user asked to show (true) or hide (false) the journal list.
    virtual void listSettingsViewControllerChangeFolderListVisibility(ListSettingsViewController *controller, bool visible)
        = 0;
};
