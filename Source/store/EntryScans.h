// SPDX-License-Identifier: MIT
#pragma once

#include "store/Note.h"
#include "store/NoteManager.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class RealmManager;

// Every entry of the open library, read a piece at a time on the calling thread or on threads of
// their own (NoteManager::scans). Empty, false or 0 while no library is open. Use it within the call.
class EntryScans
{
public:
    explicit EntryScans(const NoteManager &manager);

    // Hands out every entry in database order, one at a time, without holding them all at once,
    // until visit answers false; false when the read failed.
    bool forEachNote(const std::function<bool(const Note &)> &visit) const;
    // Every entry, read in up to `slices` parts at once on worker threads, as
    // RealmNoteScans::forEachRealmNoteInSlices says; visit(slice, note) runs on those threads.
    bool forEachNoteInSlices(int slices, const std::function<void(int slice, const Note &)> &visit) const;
    // Every entry with only its identifier, journal, assigned date and favourite mark set (the other
    // fields keep a new Note's values), read from an index: quick even for a large library. They come
    // in no set order; position orders them as forEachNote does.
    bool forEachNoteOutline(const std::function<bool(qint64 position, const Note &)> &visit) const;
    // The outlines of the newest `count` entries by assigned date, of one journal or of all, newest
    // first; position as above. False when the read failed.
    bool forEachNewestNoteOutline(qint64 count, const std::optional<QString> &folderIdentifier,
        const std::function<void(qint64 position, const Note &)> &visit) const;
    // forEachNoteOutline for another thread, on a connection of its own; empty while no library is open.
    using DetachedOutlineRead = std::function<bool(const std::function<bool(qint64 position, const Note &)> &visit)>;
    DetachedOutlineRead detachedNoteOutlineRead() const;
    // At least the number of entries, found without counting them; 0 while no library is open, none
    // when the read failed.
    std::optional<qint64> noteCountBound() const;
    // A read of every entry to run on other threads while the store goes on being used; see
    // RealmNoteScans::detachedRealmNoteRead. Empty while no library is open.
    using DetachedNoteRead = std::function<bool(int slices, const std::function<bool(int slice, const Note &)> &visit)>;
    DetachedNoteRead detachedNoteRead() const;
    // The same with only what an outline lacks: the identifier, summary, search text, time zone
    // and the creation and edit dates (the other fields of the notes visited are left as made).
    DetachedNoteRead detachedRemainingFieldsRead() const;
    // EntryReads::notesWithIdentifiers for another thread, on a connection of its own; empty while no
    // library is open.
    using DetachedNotesRead = std::function<std::optional<QList<Note>>()>;
    DetachedNotesRead detachedNotesWithIdentifiers(const QStringList &identifiers) const;

private:
    // The open library's data-access object; null while none is open.
    RealmManager *realm() const { return m_manager.realmManager(); }

    const NoteManager &m_manager;
};
