// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A tag as the store hands it out.
struct Tag
{
    QString identifier;
    QString name;

    static Tag initWithIdentifier(const QString &identifier, const QString &name);
    // identifier = "Tag-" + a new UUID.
    static Tag initWithNewIdentifier(const QString &name);

    bool operator==(const Tag &) const = default;
};
