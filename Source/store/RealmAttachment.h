// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Record.h"
#include "platform/RecordClass.h"

#include <QLatin1String>
#include <QString>

// Stored property names of RealmAttachment.
struct RealmAttachmentKeys
{
    static constexpr QLatin1String identifier { "identifier" };
    static constexpr QLatin1String noteIdentifier { "noteIdentifier" };
    static constexpr QLatin1String filename { "filename" };
    static constexpr QLatin1String type { "type" };
};

// One attachment of an entry: its identifier names the encrypted attachment file and, with the
// extension "thumb", its thumbnail.
class RealmAttachment : public Record
{
public:
    QString identifier;
    QString noteIdentifier;
    QString filename;
    QString type;

    static const RecordClass<RealmAttachment> &recordClass();
};
