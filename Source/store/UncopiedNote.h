// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// An entry that a copy left out, with the reason in words for the user: its text or one of its
// pictures could not be read whole, and a copy without it would pass for a whole one.
struct UncopiedNote
{
    QString identifier;
    QString summary;
    QString problem;
    // It changed while its copy was made ahead: the copy made then no longer stands, and another may.
    bool changed = false;

    bool operator==(const UncopiedNote &) const = default;
};
