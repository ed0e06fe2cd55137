// SPDX-License-Identifier: MIT
#include "store/Attachment.h"

#include "store/IdentifierPrefixes.h"
#include "store/RealmAttachment.h"

Attachment Attachment::initFromRealmAttachment(const RealmAttachment &record)
{
    // The record's four fields are copied as they are; nothing checks the identifier's prefix
    // here.
    return Attachment { record.identifier, record.noteIdentifier, record.filename, record.type };
}

Attachment Attachment::initWithIdentifier(
    const QString &identifier, const QString &noteIdentifier, const QString &filename, const QString &type)
{
    return Attachment { identifier, noteIdentifier, filename, type };
}

Attachment Attachment::initWithNewIdentifier(
    const QString &noteIdentifier, const QString &filename, const QString &type)
{
    // Each call gets a fresh identifier, so two attachments read from the same file still have
    // distinct identifiers and files.
    return initWithIdentifier(
        IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), noteIdentifier, filename, type);
}
