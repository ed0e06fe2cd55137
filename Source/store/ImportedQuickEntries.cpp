// SPDX-License-Identifier: MIT

#include "store/ImportedQuickEntries.h"
#include "platform/ObjectDatabase.h"
#include "store/ImportedQuickEntry.h"

ImportedQuickEntries::ImportedQuickEntries(ObjectDatabase &realm)
    : m_realm(realm)
{ }

Answer ImportedQuickEntries::isQuickEntryImported(const QString &exchangeIdentifier) const
{
    bool found = false;
    // Returning false from the callback ends the walk at the first match. A read that fails gives
    // Unreadable rather than No, so an unreadable table is never taken to mean "not imported".
    const bool read = m_realm.objects<ImportedQuickEntry>()
                          .where(Predicate::equal(ImportedQuickEntryKeys::exchangeIdentifier, exchangeIdentifier))
                          .forEach([&](const ImportedQuickEntry &) {
                              found = true;
                              return false;
                          });
    if (!read)
        return Answer::Unreadable;
    return found ? Answer::Yes : Answer::No;
}

bool ImportedQuickEntries::recordImportedQuickEntry(const QString &exchangeIdentifier)
{
    ImportedQuickEntry record;
    record.exchangeIdentifier = exchangeIdentifier;
    // exchangeIdentifier is the primary key of ImportedQuickEntry, so adding an identifier that is
    // already recorded fails instead of making a second record.
    return m_realm.add(record);
}

bool ImportedQuickEntries::forgetImportedQuickEntriesExcept(const QSet<QString> &waiting)
{
    QStringList gone;
    // The callback returns true so every record is read before anything is removed. For example,
    // records {a, b, c} with waiting {b} collect gone = {a, c}.
    const bool read = m_realm.objects<ImportedQuickEntry>().forEach([&](const ImportedQuickEntry &record) {
        if (!waiting.contains(record.exchangeIdentifier))
            gone << record.exchangeIdentifier;
        return true;
    });
    if (!read)
        return false;
    // When nothing is gone, no write is made. Otherwise one remove covers the whole list, and a
    // negative count from remove is taken as the database refusing.
    return gone.isEmpty()
        || m_realm.remove(m_realm.objects<ImportedQuickEntry>().where(
               Predicate::in(ImportedQuickEntryKeys::exchangeIdentifier, gone)))
        >= 0;
}

bool ImportedQuickEntries::hasImportedQuickEntries() const
{
    bool found = false;
    const bool read = m_realm.objects<ImportedQuickEntry>().forEach([&](const ImportedQuickEntry &) {
        found = true;
        return false;
    });
    // A failed read answers true, so an unreadable table is counted as still holding records.
    return found || !read;
}
