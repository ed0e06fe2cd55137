// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QComboBox;

// Fills a journal pop-up from the journal tree.
class FolderMenuBuilder
{
public:
    virtual ~FolderMenuBuilder() = default;

    // Replaces the pop-up's items by the whole tree as one list, parents before their children; each
    // item carries its journal's identifier as its Qt::UserRole data.
    virtual void buildIndentedFolderMenu(QComboBox &popUp) const = 0;
    // Selects the item of the journal, or the first item when none has it.
    static void selectFolderItem(QComboBox &popUp, const QString &identifier);
};
