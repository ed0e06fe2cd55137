// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class RealmTag;

// A tag as the store hands it out.
struct Tag
{
    QString identifier;
    QString name;

    static Tag initFromRealmTag(const RealmTag &record);
    static Tag initWithIdentifier(const QString &identifier, const QString &name);
    // identifier = "Tag-" + a new UUID.
    static Tag initWithNewIdentifier(const QString &name);

    bool operator==(const Tag &) const = default;
};
