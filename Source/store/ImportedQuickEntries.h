// SPDX-License-Identifier: MIT
#pragma once

#include "store/Answer.h"

#include <QSet>
#include <QString>

class ObjectDatabase;

// The record of the quick entries already made entries of the open journal database
// (RealmManager::importedQuickEntries), so that none is imported twice. Used within a call.
class ImportedQuickEntries
{
public:
    explicit ImportedQuickEntries(ObjectDatabase &realm);

    // Quick entries already made entries (ImportedQuickEntry): whether the one with this exchange
    // identifier is among them.
    Answer isQuickEntryImported(const QString &exchangeIdentifier) const;
    bool recordImportedQuickEntry(const QString &exchangeIdentifier); // W, fails when it is recorded
    // W. Forgets those whose quick entry no longer waits; false when the database refused.
    bool forgetImportedQuickEntriesExcept(const QSet<QString> &waiting);
    // Whether any is recorded; true when the database could not be read.
    bool hasImportedQuickEntries() const;

private:
    ObjectDatabase &m_realm;
};
