// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Posted when the user shows or hides a viewer window's journal list; "State" is true when the
// list is now hidden.
struct FolderListNotifications
{
    static inline const QString VisibilityChanged = QStringLiteral("VisibilityChanged");
};
struct FolderListVisibilityUserInfoKeys
{
    static inline const QString State = QStringLiteral("State");
};
