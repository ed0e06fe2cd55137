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

// A copy whose files were made ahead (PreparedSideFiles): what a source that changed since its copy was
// made does to the copies of the others.
enum class ChangedCopySource
{
    LeftOut, // the others are copied; it is named (changed), to be made ahead again
    NothingCopied, // no entry is copied; the changed sources are named (changed)
};
