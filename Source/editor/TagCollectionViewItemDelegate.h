// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What the tag rows report to the popover: ticks, unticks and renames by the user.
class TagCollectionViewItemDelegate
{
public:
    virtual ~TagCollectionViewItemDelegate() = default;
    // Called after the row's model changed its isAssigned.
    virtual void tagCollectionViewItemAssignTagWithIdentifier(const QString &identifier) = 0;
    virtual void tagCollectionViewItemUnassignTagWithIdentifier(const QString &identifier) = 0;
    // True when the tag now has the new name; false puts the old name back in the row.
    virtual bool tagCollectionViewItemRenameTagWithIdentifier(
        const QString &identifier, const QString &oldName, const QString &newName)
        = 0;
};
