// SPDX-License-Identifier: MIT

#include "store/RealmNoteScans.h"
#include "platform/ObjectDatabase.h"
#include "store/RealmNoteReader.h"

// realm is null when no library is open; only the detached methods test for that, answering with
// an empty function.
RealmNoteScans::RealmNoteScans(const RealmRecords &records, ObjectDatabase *realm, DatabaseConfiguration readers)
    : m_records(records)
    , m_realm(realm)
    , m_readers(std::move(readers))
{ }

bool RealmNoteScans::forEachRealmNote(const std::function<bool(const RealmNote &)> &visit) const
{
    // Reads whole records on the calling thread's connection, including the long text columns.
    return m_realm->objects<RealmNote>().forEach(visit);
}

bool RealmNoteScans::forEachRealmNoteInSlices(
    int slices, const std::function<void(int slice, const RealmNote &)> &visit) const
{
    // Each call wraps the same connection in a short-lived RealmNoteReader, which keeps no state
    // between calls.
    return RealmNoteReader(*m_realm).forEachInSlices(m_readers, slices, visit);
}

bool RealmNoteScans::forEachRealmNoteOutline(const std::function<bool(const RealmNote &)> &visit) const
{
    return RealmNoteReader(*m_realm).forEachOutline(visit);
}

bool RealmNoteScans::forEachNewestRealmNoteOutline(qint64 count, const std::optional<QString> &folderIdentifier,
    const std::function<void(const RealmNote &)> &visit) const
{
    return RealmNoteReader(*m_realm).forEachNewestOutline(count, folderIdentifier, visit);
}

RealmManager::DetachedOutlineRead RealmNoteScans::detachedRealmNoteOutlineRead() const
{
    if (!m_realm)
        return {};
    return RealmNoteReader::detachedOutlineRead(m_readers);
}

std::optional<qint64> RealmNoteScans::realmNoteCountBound() const
{
    return RealmNoteReader(*m_realm).countBound();
}

RealmManager::DetachedNoteRead RealmNoteScans::detachedRealmNoteRead(const QStringList &properties) const
{
    if (!m_realm)
        return {};
    return RealmNoteReader(*m_realm).detachedRead(m_readers, properties);
}

RealmManager::DetachedDatesRead RealmNoteScans::detachedAssignedDates(const QString &folderIdentifier) const
{
    if (!m_realm)
        return {};
    // The All and Trash journals are looked up now, on the calling thread. A failed lookup yields
    // a read that answers none, while a library without an All journal yields no read at all.
    const std::optional<RealmNoteReader::CalendarJournals> journals = RealmNoteReader::calendarJournals(m_records);
    if (!journals)
        return [] { return std::optional<QMap<QDateTime, bool>>(); };
    if (!journals->all)
        return {};
    return RealmNoteReader::detachedAssignedDates(m_readers, folderIdentifier, *journals->all, journals->trash);
}

std::optional<QHash<QString, qint64>> RealmNoteScans::searchTextSizes(const QStringList &identifiers) const
{
    QHash<QString, qint64> sizes;
    // An empty list answers an empty map without reading anything.
    if (identifiers.isEmpty())
        return sizes;
    // The identifiers' index gives the row ids; each row's header then gives its text's size.
    QStringList found;
    QList<qint64> rows;
    // found and rows grow together, so position i of each belongs to the same entry; an identifier
    // that matches no entry is in neither list.
    const bool read = m_realm->objects<RealmNote>()
                          .where(Predicate::in(RealmNoteKeys::identifier, identifiers))
                          .only({ RealmNoteKeys::identifier })
                          .forEach([&](const RealmNote &record) {
                              found.append(record.identifier);
                              rows.append(record.rowId());
                              return true;
                          });
    // Sizes are asked only when the lookup succeeded, and they are paired with found by position.
    const std::optional<QList<qint64>> bytes
        = read ? m_realm->valueSizes<RealmNote>(rows, RealmNoteKeys::searchable) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    for (qsizetype i = 0; i < found.size(); ++i)
        sizes.insert(found.at(i), bytes->at(i));
    return sizes;
}

RealmManager::DetachedNotesRead RealmNoteScans::detachedRealmNotesWithIdentifiers(const QStringList &identifiers) const
{
    if (!m_realm)
        return {};
    // The connection configuration and the identifiers are copied into the closure. No connection
    // is opened for an empty list.
    return [readers = m_readers, identifiers]() -> std::optional<QList<RealmNote>> {
        if (identifiers.isEmpty())
            return QList<RealmNote>();
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(readers);
        if (!reader)
            return std::nullopt;
        QList<RealmNote> notes;
        // A failed read drops the entries gathered so far and answers none, never a partial list.
        if (!reader->objects<RealmNote>()
                 .where(Predicate::in(RealmNoteKeys::identifier, identifiers))
                 .forEach([&](const RealmNote &record) {
                     notes.append(record);
                     return true;
                 }))
            return std::nullopt;
        return notes;
    };
}
