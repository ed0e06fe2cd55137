// SPDX-License-Identifier: MIT
#include "shared/ListSize.h"

#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"

// Medium when the preference is absent or its integer is outside 0 to 2; a stored 5 gives Medium.
ListSize storedListSize()
{
    const UserDefaults &defaults = UserDefaults::standard();
    if (!defaults.contains(UserDefaultsKeys::UITextSize))
        return ListSize::Medium;
    return listSizeFromRawValue(defaults.integerValue(UserDefaultsKeys::UITextSize)).value_or(ListSize::Medium);
}

namespace {

struct SidebarMetrics
{
    qreal rowHeight;
    const char *cellIdentifier;
    int iconSide;
};

const SidebarMetrics &sidebarMetrics(ListSize size)
{
    // The table is indexed by raw value, so its rows must stay in the order Small, Medium, Large.
    // Rows and icons grow together: 20, 24 and 32 pixel rows hold 14, 18 and 24 pixel icons.
    static const SidebarMetrics metrics[] = {
        { 20.0, "SmallFolderCell", 14 },
        { 24.0, "MediumFolderCell", 18 },
        { 32.0, "LargeFolderCell", 24 },
    };
    // A value outside the enumeration (a cast) counts as Medium.
    return metrics[rawValue(listSizeFromRawValue(rawValue(size)).value_or(ListSize::Medium))];
}

}

qreal sidebarRowHeight(ListSize size)
{
    return sidebarMetrics(size).rowHeight;
}

QString sidebarCellIdentifier(ListSize size)
{
    return QString::fromLatin1(sidebarMetrics(size).cellIdentifier);
}

int sidebarIconSide(ListSize size)
{
    return sidebarMetrics(size).iconSide;
}

QString sidebarIconSizeSuffix(ListSize size)
{
    // Medium has an icon side of 18, which gives "18x18".
    return QStringLiteral("%1x%1").arg(sidebarIconSide(size));
}
