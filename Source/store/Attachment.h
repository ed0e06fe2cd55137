// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class RealmAttachment;

// A stored attachment of an entry, without its bytes (read separately from its encrypted files).
struct Attachment
{
    QString identifier; // also the name of its files
    QString noteIdentifier;
    QString filename; // last path component of the file it was read from
    QString type; // the image type the image reader reported

    static Attachment initFromRealmAttachment(const RealmAttachment &record);
    static Attachment initWithIdentifier(
        const QString &identifier, const QString &noteIdentifier, const QString &filename, const QString &type);
    // identifier = "Attachment-" + a new UUID.
    static Attachment initWithNewIdentifier(
        const QString &noteIdentifier, const QString &filename, const QString &type);

    bool operator==(const Attachment &) const = default;
};
