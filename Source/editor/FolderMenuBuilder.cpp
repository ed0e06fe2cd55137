// SPDX-License-Identifier: MIT
#include "editor/FolderMenuBuilder.h"

#include <QComboBox>

// findData looks the identifier up in the items' Qt::UserRole data and returns -1 when no item has
// it, so the first item is chosen instead.
void FolderMenuBuilder::selectFolderItem(QComboBox &popUp, const QString &identifier)
{
    const int index = popUp.findData(identifier);
    popUp.setCurrentIndex(index < 0 ? 0 : index);
}
