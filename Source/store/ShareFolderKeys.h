// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1String>

// Keys of the journal dictionary in an exchange-store payload. Every value is text.
struct ShareFolderKeys
{
    static constexpr QLatin1String identifier { "identifier" };
    static constexpr QLatin1String name { "name" };
    static constexpr QLatin1String parentIdentifier { "parentIdentifier" };
    static constexpr QLatin1String type { "type" }; // the raw FolderType in decimal digits
};
