// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Record.h"
#include "platform/RecordClass.h"

#include <QLatin1String>
#include <QString>

// Stored property names of RealmTagAssignment.
struct RealmTagAssignmentKeys
{
    static constexpr QLatin1String identifier { "identifier" };
    static constexpr QLatin1String tagIdentifier { "tagIdentifier" };
    static constexpr QLatin1String noteIdentifier { "noteIdentifier" };
};

// One tag put on one entry.
class RealmTagAssignment : public Record
{
public:
    QString identifier;
    QString tagIdentifier;
    QString noteIdentifier;

    static const RecordClass<RealmTagAssignment> &recordClass();
};
