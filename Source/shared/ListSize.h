// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The text size of the journal sidebar and the entry list, stored as its raw value under the
// preference "UITextSize".
enum class ListSize : qint64
{
    Small = 0,
    Medium = 1,
    Large = 2,
};

constexpr qint64 rawValue(ListSize size)
{
    return qint64(size);
}

// The size with this raw value; none for any other integer.
constexpr std::optional<ListSize> listSizeFromRawValue(qint64 raw)
{
    if (raw < rawValue(ListSize::Small) || raw > rawValue(ListSize::Large))
        return std::nullopt;
    return ListSize(raw);
}

// The size stored under "UITextSize" in the standard defaults; Medium when nothing usable is stored.
ListSize storedListSize();

// What the sidebar derives from the size: the journal rows' height in pixels, the kind of cell that
// shows a journal, the side of the journal icons and their names' size suffix ("18x18").
qreal sidebarRowHeight(ListSize size);
int sidebarIconSide(ListSize size);
QString sidebarCellIdentifier(ListSize size);
QString sidebarIconSizeSuffix(ListSize size);
