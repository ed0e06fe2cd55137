// SPDX-License-Identifier: MIT
#include "store/TagAssignment.h"

#include "store/IdentifierPrefixes.h"
#include "store/RealmTagAssignment.h"

TagAssignment TagAssignment::initFromRealmTagAssignment(const RealmTagAssignment &record)
{
    // The three identifiers are copied from the record as they are, without checking that the tag
    // or entry exists.
    return TagAssignment { record.identifier, record.tagIdentifier, record.noteIdentifier };
}

TagAssignment TagAssignment::initWithIdentifier(
    const QString &identifier, const QString &tagIdentifier, const QString &noteIdentifier)
{
    return TagAssignment { identifier, tagIdentifier, noteIdentifier };
}

TagAssignment TagAssignment::initWithNewIdentifier(const QString &tagIdentifier, const QString &noteIdentifier)
{
    // Each call makes a fresh identifier, so putting the same tag on the same entry twice gives
    // two assignments with different identifiers; the pair is not checked.
    return initWithIdentifier(
        IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()), tagIdentifier, noteIdentifier);
}
