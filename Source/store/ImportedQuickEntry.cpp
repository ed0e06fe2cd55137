// SPDX-License-Identifier: MIT
#include "store/ImportedQuickEntry.h"

const RecordClass<ImportedQuickEntry> &ImportedQuickEntry::recordClass()
{
    // The class description is built once, on the first call. Its only stored property is also its
    // primary key, so each exchange identifier appears at most once.
    static const RecordClass<ImportedQuickEntry> cls
        = RecordClass<ImportedQuickEntry>(QStringLiteral("ImportedQuickEntry"))
              .property(ImportedQuickEntryKeys::exchangeIdentifier, &ImportedQuickEntry::exchangeIdentifier)
              .primaryKey(ImportedQuickEntryKeys::exchangeIdentifier);
    return cls;
}
