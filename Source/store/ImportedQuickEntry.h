// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Record.h"
#include "platform/RecordClass.h"

#include <QLatin1String>
#include <QString>

// Stored property names of ImportedQuickEntry.
struct ImportedQuickEntryKeys
{
    static constexpr QLatin1String exchangeIdentifier { "exchangeIdentifier" };
};

// A quick entry that became an entry, written in the save's own transaction: a quick entry met again
// in the exchange store (its removal there failed, or the program stopped before it) is only removed,
// never imported twice. Kept while the quick entry may still be waiting. A table of the journal
// database only; a library made before it existed gets it when it opens.
class ImportedQuickEntry : public Record
{
public:
    QString exchangeIdentifier; // RealmShare::exchangeIdentifier of its payload

    static const RecordClass<ImportedQuickEntry> &recordClass();
};
