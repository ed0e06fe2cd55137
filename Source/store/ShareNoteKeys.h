// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1String>

// Keys of the quick-entry dictionary in an exchange-store payload, in the order the writer fills it.
struct ShareNoteKeys
{
    static constexpr QLatin1String plainText { "plainText" };
    static constexpr QLatin1String folderIdentifier { "folderIdentifier" };
    static constexpr QLatin1String dateCreated { "dateCreated" };
    static constexpr QLatin1String dateEdited { "dateEdited" };
    static constexpr QLatin1String dateAssigned { "dateAssigned" };
    static constexpr QLatin1String timeZoneIdentifier { "timeZoneIdentifier" };
    static constexpr QLatin1String favorite { "favorite" };
    static constexpr QLatin1String weather { "weather" };
    static constexpr QLatin1String latitude { "latitude" };
    static constexpr QLatin1String longitude { "longitude" };
};
