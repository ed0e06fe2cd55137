// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

enum class TagAssignmentStatus
{
    NewlyAssigned, // put on the entry in this edit, not yet stored
    AlreadyAssigned, // stored; a save leaves it alone
    Unassigned, // stored, taken off by the user; a save removes it
};

// One tag assignment of the entry being edited:
// TagAssignmentEntry{ identifier, tagIdentifier, noteIdentifier, status }.
struct TagAssignmentEntry
{
    QString identifier; // "TagAssignment-" + UUID, the stored assignment's identifier
    QString tagIdentifier;
    QString noteIdentifier;
    TagAssignmentStatus status = TagAssignmentStatus::NewlyAssigned;

    bool operator==(const TagAssignmentEntry &) const = default;
};
