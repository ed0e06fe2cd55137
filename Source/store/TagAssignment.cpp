// SPDX-License-Identifier: MIT
#include "store/TagAssignment.h"

#include "store/IdentifierPrefixes.h"

TagAssignment TagAssignment::initWithIdentifier(
    const QString &identifier, const QString &tagIdentifier, const QString &noteIdentifier)
{
    return TagAssignment { identifier, tagIdentifier, noteIdentifier };
}

TagAssignment TagAssignment::initWithNewIdentifier(const QString &tagIdentifier, const QString &noteIdentifier)
{
    return initWithIdentifier(
        IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()), tagIdentifier, noteIdentifier);
}
