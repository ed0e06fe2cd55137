// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Texts looked up by string table and key. The default text given at the call site is the answer
// unless a translation for one of the user's languages exists: "<directory>/<language>/<table>.json",
// a JSON object from key to text, where language is e.g. "de_DE" or "de" (QLocale's UI languages,
// in order). The directory is ":/strings" unless set otherwise.
class LocalizedStrings
{
public:
    // An empty default text answers the key itself, for tables keyed by their English text.
    static QString lookup(const QString &table, const QString &key, const QString &defaultText = {});

    static void setTableDirectory(const QString &directory);
    static QString tableDirectory();
};

inline QString localizedString(const QString &table, const QString &key, const QString &defaultText = {})
{
    return LocalizedStrings::lookup(table, key, defaultText);
}
