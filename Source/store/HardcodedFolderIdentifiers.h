// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The fixed identifiers of the three special journals that every library holds.
struct HardcodedFolderIdentifiers
{
    static QString all() { return QStringLiteral("ALL-840D1DFE-A94C-423F-AE56-16552475B1C3"); }
    static QString unfiled() { return QStringLiteral("UNFILED-840D1DFE-A94C-423F-AE56-16552475B1C3"); }
    static QString trash() { return QStringLiteral("TRASH-840D1DFE-A94C-423F-AE56-16552475B1C3"); }
    // One of the three: a journal whose kind is known without reading it.
    static bool isSpecial(const QString &identifier)
    {
        return identifier == all() || identifier == unfiled() || identifier == trash();
    }
};
