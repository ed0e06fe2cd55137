// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// One sort key of a database query. Texts of name-ordered properties sort by TextCollation, all
// others by value; the row's insertion order breaks every remaining tie.
struct RecordSortDescriptor
{
    QString property;
    bool ascending = true;

    bool operator==(const RecordSortDescriptor &) const = default;
};
