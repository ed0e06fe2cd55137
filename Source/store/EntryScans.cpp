// SPDX-License-Identifier: MIT

#include "store/EntryScans.h"
#include "platform/ObjectDatabase.h"
#include "store/RealmManager.h"
#include "store/RealmNote.h"
#include "store/RealmNoteReader.h"

EntryScans::EntryScans(const RealmManager *realm)
    : m_realm(realm)
{ }

bool EntryScans::forEachNote(const std::function<bool(const Note &)> &visit) const
{
    // No library answers false here, where EntryReads would answer an empty list.
    if (!m_realm)
        return false;
    // Each record becomes a Note just before visit runs; visit's answer goes back to forEach, so
    // false stops the scan.
    return m_realm->realm()->objects<RealmNote>().forEach(
        [&](const RealmNote &record) { return visit(Note::initFromRealmNote(record)); });
}

bool EntryScans::forEachNoteInSlices(int slices, const std::function<void(int slice, const Note &)> &visit) const
{
    if (!m_realm)
        return false;
    // visit returns nothing, so this lambda cannot stop the sliced read early; every entry is
    // visited unless a read fails.
    return RealmNoteReader(*m_realm->realm())
        .forEachInSlices(m_realm->readerConfiguration(), slices,
            [&](int slice, const RealmNote &record) { visit(slice, Note::initFromRealmNote(record)); });
}

bool EntryScans::forEachNoteOutline(const std::function<bool(qint64 position, const Note &)> &visit) const
{
    if (!m_realm)
        return false;
    return RealmNoteReader(*m_realm->realm()).forEachOutline([&](const RealmNote &record) {
        // The record's row id is passed as position.
        return visit(record.rowId(), Note::initFromRealmNote(record));
    });
}

bool EntryScans::forEachNewestNoteOutline(qint64 count, const std::optional<QString> &folderIdentifier,
    const std::function<void(qint64 position, const Note &)> &visit) const
{
    if (!m_realm)
        return false;
    return RealmNoteReader(*m_realm->realm())
        .forEachNewestOutline(count, folderIdentifier,
            [&](const RealmNote &record) { visit(record.rowId(), Note::initFromRealmNote(record)); });
}

EntryScans::DetachedOutlineRead EntryScans::detachedNoteOutlineRead() const
{
    // An empty std::function comes back while no library is open, so callers must test it before
    // calling.
    if (!m_realm)
        return {};
    // The outline read is built from readerConfiguration now and captured by value. The returned
    // callable holds no pointer to m_realm, so it does not depend on this object staying alive.
    return [read = RealmNoteReader::detachedOutlineRead(m_realm->readerConfiguration())](
               const std::function<bool(qint64 position, const Note &)> &visit) {
        return read([&](const RealmNote &record) { return visit(record.rowId(), Note::initFromRealmNote(record)); });
    };
}

std::optional<qint64> EntryScans::noteCountBound() const
{
    // No library gives 0, not none.
    return m_realm ? RealmNoteReader(*m_realm->realm()).countBound() : 0;
}

EntryScans::DetachedNoteRead EntryScans::detachedRead(const QStringList &properties) const
{
    if (!m_realm)
        return {};
    // The RealmNoteReader is a temporary used only to build the detached read; the callable keeps
    // just read.
    return [read = RealmNoteReader(*m_realm->realm()).detachedRead(m_realm->readerConfiguration(), properties)](
               int slices, const std::function<bool(int slice, const Note &)> &visit) {
        return read(
            slices, [&](int slice, const RealmNote &record) { return visit(slice, Note::initFromRealmNote(record)); });
    };
}

EntryScans::DetachedNoteRead EntryScans::detachedNoteRead() const
{
    // An empty property list asks for every field.
    return detachedRead({});
}

EntryScans::DetachedNoteRead EntryScans::detachedRemainingFieldsRead() const
{
    return detachedRead({ RealmNoteKeys::identifier, RealmNoteKeys::summary, RealmNoteKeys::searchable,
        RealmNoteKeys::timeZoneIdentifier, RealmNoteKeys::dateCreated, RealmNoteKeys::dateEdited });
}

EntryScans::DetachedNotesRead EntryScans::detachedNotesWithIdentifiers(const QStringList &identifiers) const
{
    if (!m_realm)
        return {};
    // The configuration and identifiers are captured by value; nothing is opened until the
    // callable runs.
    return [readers = m_realm->readerConfiguration(), identifiers]() -> std::optional<QList<Note>> {
        // An empty list answers at once, without opening a connection.
        if (identifiers.isEmpty())
            return QList<Note>();
        // Each call opens a connection of its own; failing to open gives none.
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(readers);
        if (!reader)
            return std::nullopt;
        QList<Note> notes;
        // A failed read discards the notes gathered so far and answers none.
        if (!reader->objects<RealmNote>()
                 .where(Predicate::in(RealmNoteKeys::identifier, identifiers))
                 .forEach([&](const RealmNote &record) {
                     notes.append(Note::initFromRealmNote(record));
                     return true;
                 }))
            return std::nullopt;
        return notes;
    };
}
