// SPDX-License-Identifier: MIT
#include "store/IdentifierPrefixes.h"

#include <QUuid>

QString IdentifierPrefixes::newIdentifier(const QString &prefix)
{
    // This is plain concatenation, so the prefix must carry its own separator, as "Folder-" does.
    return prefix + newUuidString();
}

QString IdentifierPrefixes::newUuidString()
{
    // QUuid prints lower case; stored identifiers are upper case.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool IdentifierPrefixes::isIdentifier(const QString &identifier, const QString &prefix)
{
    // Checking the length first keeps the loop's 36 indexes inside the string. For "Note-" (5
    // characters) the identifier must be 41 long.
    if (!identifier.startsWith(prefix) || identifier.size() != prefix.size() + 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = identifier.at(prefix.size() + i);
        // Offsets 8, 13, 18 and 23 are the hyphens of the 8-4-4-4-12 layout; any other character
        // must be 0-9 or A-F, so lower-case hex is rejected.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != QLatin1Char('-') : !((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}
