// SPDX-License-Identifier: MIT
#include "store/Tag.h"

#include "store/IdentifierPrefixes.h"
#include "store/RealmTag.h"

Tag Tag::initFromRealmTag(const RealmTag &record)
{
    // Only the identifier and the name are taken from the record.
    return Tag { record.identifier, record.name };
}

Tag Tag::initWithIdentifier(const QString &identifier, const QString &name)
{
    return Tag { identifier, name };
}

Tag Tag::initWithNewIdentifier(const QString &name)
{
    // The identifier is made by IdentifierPrefixes under the tag prefix; the name is kept as
    // given, even empty.
    return initWithIdentifier(IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tag()), name);
}
