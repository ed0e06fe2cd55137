// SPDX-License-Identifier: MIT

#include "store/EntryScans.h"
#include "store/RealmManager.h"
#include "store/RealmNoteScans.h"
#include "store/RecordValues.h"

EntryScans::EntryScans(const NoteManager &manager)
    : m_manager(manager)
{ }

bool EntryScans::forEachNote(const std::function<bool(const Note &)> &visit) const
{
    if (!realm())
        return false;
    return realm()->noteScans().forEachRealmNote(
        [&](const RealmNote &record) { return visit(Note::initFromRealmNote(record)); });
}

bool EntryScans::forEachNoteInSlices(int slices, const std::function<void(int slice, const Note &)> &visit) const
{
    if (!realm())
        return false;
    return realm()->noteScans().forEachRealmNoteInSlices(
        slices, [&](int slice, const RealmNote &record) { visit(slice, Note::initFromRealmNote(record)); });
}

bool EntryScans::forEachNoteOutline(const std::function<bool(qint64 position, const Note &)> &visit) const
{
    if (!realm())
        return false;
    return realm()->noteScans().forEachRealmNoteOutline(
        [&](const RealmNote &record) { return visit(record.rowId(), Note::initFromRealmNote(record)); });
}

bool EntryScans::forEachNewestNoteOutline(qint64 count, const std::optional<QString> &folderIdentifier,
    const std::function<void(qint64 position, const Note &)> &visit) const
{
    if (!realm())
        return false;
    return realm()->noteScans().forEachNewestRealmNoteOutline(count, folderIdentifier,
        [&](const RealmNote &record) { visit(record.rowId(), Note::initFromRealmNote(record)); });
}

EntryScans::DetachedOutlineRead EntryScans::detachedNoteOutlineRead() const
{
    if (!realm())
        return {};
    RealmManager::DetachedOutlineRead read = realm()->noteScans().detachedRealmNoteOutlineRead();
    if (!read)
        return {};
    return [read](const std::function<bool(qint64 position, const Note &)> &visit) {
        return read([&](const RealmNote &record) { return visit(record.rowId(), Note::initFromRealmNote(record)); });
    };
}

std::optional<qint64> EntryScans::noteCountBound() const
{
    return realm() ? realm()->noteScans().realmNoteCountBound() : 0;
}

EntryScans::DetachedNoteRead EntryScans::detachedNoteRead() const
{
    if (!realm())
        return {};
    RealmManager::DetachedNoteRead read = realm()->noteScans().detachedRealmNoteRead();
    if (!read)
        return {};
    return [read](int slices, const std::function<bool(int slice, const Note &)> &visit) {
        return read(
            slices, [&](int slice, const RealmNote &record) { return visit(slice, Note::initFromRealmNote(record)); });
    };
}

EntryScans::DetachedNoteRead EntryScans::detachedRemainingFieldsRead() const
{
    if (!realm())
        return {};
    RealmManager::DetachedNoteRead read = realm()->noteScans().detachedRealmNoteRead(
        { RealmNoteKeys::identifier, RealmNoteKeys::summary, RealmNoteKeys::searchable,
            RealmNoteKeys::timeZoneIdentifier, RealmNoteKeys::dateCreated, RealmNoteKeys::dateEdited });
    if (!read)
        return {};
    return [read](int slices, const std::function<bool(int slice, const Note &)> &visit) {
        return read(
            slices, [&](int slice, const RealmNote &record) { return visit(slice, Note::initFromRealmNote(record)); });
    };
}

EntryScans::DetachedNotesRead EntryScans::detachedNotesWithIdentifiers(const QStringList &identifiers) const
{
    const RealmManager::DetachedNotesRead read
        = realm() ? realm()->noteScans().detachedRealmNotesWithIdentifiers(identifiers) : nullptr;
    if (!read)
        return {};
    return [read] { return RecordValues::valuesOf(read(), &Note::initFromRealmNote); };
}
