// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// An ordering by one key as the views describe it: the key, the direction and how texts compare.
struct SortDescriptor
{
    enum class Comparison {
        Default,
        LocalizedCaseInsensitive, // TextCollation
    };

    QString key;
    bool ascending = true;
    Comparison comparison = Comparison::Default;

    bool operator==(const SortDescriptor &) const = default;
};
