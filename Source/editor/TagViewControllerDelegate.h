// SPDX-License-Identifier: MIT
#pragma once

class TagViewController;

// The caller of a tag popover: told after every change the popover made, to the tags or to the
// caller's log; never after a change the popover or the store refused.
class TagViewControllerDelegate
{
public:
    virtual ~TagViewControllerDelegate() = default;
    virtual void tagViewControllerTagAssignmentsChanged(TagViewController *controller) = 0;
    // A tag was renamed: the store holds the new name and the log is as it was. Told as any other
    // change unless the caller tells it apart.
    virtual void tagViewControllerTagRenamed(TagViewController *controller)
    {
        tagViewControllerTagAssignmentsChanged(controller);
    }
};
