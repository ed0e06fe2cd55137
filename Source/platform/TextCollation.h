// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

struct sqlite3;

// The program's one order of names (journals, tags): case-insensitive and locale-aware, in the
// default QLocale at the time of the comparison. The database sorts name properties with it and the
// views sort names in memory with it, so every list of names agrees.
class TextCollation
{
public:
    static int compare(const QString &a, const QString &b);
    static bool lessThan(const QString &a, const QString &b) { return compare(a, b) < 0; }

    // The collation's name in SQL and its registration on a connection.
    static const char *sqlName();
    static bool registerWith(sqlite3 *database);
};
