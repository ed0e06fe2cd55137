// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Every record identifier is one of these prefixes followed by the upper-case text of a new random UUID.
struct IdentifierPrefixes
{
    static QString folder() { return QStringLiteral("Folder-"); }
    static QString note() { return QStringLiteral("Note-"); }
    static QString content() { return QStringLiteral("Content-"); }
    static QString attachment() { return QStringLiteral("Attachment-"); }
    static QString tag() { return QStringLiteral("Tag-"); }
    static QString tagAssignment() { return QStringLiteral("TagAssignment-"); }

    // prefix + newUuidString(). Never checked against identifiers in use.
    static QString newIdentifier(const QString &prefix);
    // A new random (version 4) UUID as 36 characters: upper-case hex digits in groups of 8-4-4-4-12.
    static QString newUuidString();
    // True when identifier is prefix followed by a UUID in that upper-case form, so that it is safe
    // to use as a file name.
    static bool isIdentifier(const QString &identifier, const QString &prefix);
};
