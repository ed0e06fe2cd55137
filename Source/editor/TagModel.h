// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// One row of the tag popover: a stored tag and whether the caller's log counts it as chosen.
struct TagModel
{
    QString identifier; // "Tag-" + UUID
    QString name; // as stored
    bool isAssigned = false; // the row's check box is ticked

    bool operator==(const TagModel &) const = default;
};
