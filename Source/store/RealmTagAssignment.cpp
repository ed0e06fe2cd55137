// SPDX-License-Identifier: MIT
#include "store/RealmTagAssignment.h"

const RecordClass<RealmTagAssignment> &RealmTagAssignment::recordClass()
{
    // Assignments are read by entry, and by tag for the entries' identifiers (covered by the index).
    static const RecordClass<RealmTagAssignment> cls
        = RecordClass<RealmTagAssignment>(QStringLiteral("RealmTagAssignment"))
              .property(RealmTagAssignmentKeys::identifier, &RealmTagAssignment::identifier)
              .property(RealmTagAssignmentKeys::tagIdentifier, &RealmTagAssignment::tagIdentifier)
              .property(RealmTagAssignmentKeys::noteIdentifier, &RealmTagAssignment::noteIdentifier)
              .primaryKey(RealmTagAssignmentKeys::identifier)
              .index({ RealmTagAssignmentKeys::noteIdentifier })
              .index({ RealmTagAssignmentKeys::tagIdentifier, RealmTagAssignmentKeys::noteIdentifier });
    return cls;
}
