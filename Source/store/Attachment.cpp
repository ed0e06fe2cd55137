// SPDX-License-Identifier: MIT
#include "store/Attachment.h"

#include "store/IdentifierPrefixes.h"

Attachment Attachment::initWithIdentifier(
    const QString &identifier, const QString &noteIdentifier, const QString &filename, const QString &type)
{
    return Attachment { identifier, noteIdentifier, filename, type };
}

Attachment Attachment::initWithNewIdentifier(
    const QString &noteIdentifier, const QString &filename, const QString &type)
{
    return initWithIdentifier(
        IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), noteIdentifier, filename, type);
}
