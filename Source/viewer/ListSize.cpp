// SPDX-License-Identifier: MIT
#include "viewer/ListSize.h"

#include "platform/UserDefaults.h"
#include "shell/UserDefaultsKeys.h"

// A missing key, or a stored number that names no size, gives Medium.
ListSize storedListSize()
{
    const UserDefaults &defaults = UserDefaults::standard();
    if (!defaults.contains(UserDefaultsKeys::UITextSize))
        return ListSize::Medium;
    return listSizeFromRawValue(defaults.integerValue(UserDefaultsKeys::UITextSize)).value_or(ListSize::Medium);
}

// Small 20, Medium 24, Large 32; Medium leaves the switch for the value after it.
qreal sidebarRowHeight(ListSize size)
{
    switch (size) {
    case ListSize::Small:
        return 20.0;
    case ListSize::Large:
        return 32.0;
    case ListSize::Medium:
        break;
    }
    return 24.0;
}

// Each size has its own cell identifier, so rows of different heights are not mixed.
QString sidebarCellIdentifier(ListSize size)
{
    switch (size) {
    case ListSize::Small:
        return QStringLiteral("SmallFolderCell");
    case ListSize::Large:
        return QStringLiteral("LargeFolderCell");
    case ListSize::Medium:
        break;
    }
    return QStringLiteral("MediumFolderCell");
}

// 14x14, 18x18 or 24x24 by size, the suffix of the sidebar's icon names.
QString sidebarIconSizeSuffix(ListSize size)
{
    switch (size) {
    case ListSize::Small:
        return QStringLiteral("14x14");
    case ListSize::Large:
        return QStringLiteral("24x24");
    case ListSize::Medium:
        break;
    }
    return QStringLiteral("18x18");
}
