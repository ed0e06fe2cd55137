// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class RealmTagAssignment;

// One tag put on one entry, as the store hands it out.
struct TagAssignment
{
    QString identifier;
    QString tagIdentifier;
    QString noteIdentifier;

    static TagAssignment initFromRealmTagAssignment(const RealmTagAssignment &record);
    static TagAssignment initWithIdentifier(
        const QString &identifier, const QString &tagIdentifier, const QString &noteIdentifier);
    // identifier = "TagAssignment-" + a new UUID.
    static TagAssignment initWithNewIdentifier(const QString &tagIdentifier, const QString &noteIdentifier);

    bool operator==(const TagAssignment &) const = default;
};
