// SPDX-License-Identifier: MIT
#pragma once

#include "store/Note.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class RealmManager;

// Every entry of the open library, read a piece at a time on the calling thread or on threads of
// their own with read-only connections of their own (NoteManager::scans). Empty, false or 0 while no
// library is open. Use it within the call.
class EntryScans
{
public:
    // Over the open library's data-access object; null while none is open.
    explicit EntryScans(const RealmManager *realm);

    // Hands out every entry in database order, one at a time, without holding them all at once,
    // until visit answers false; false when the read failed.
    bool forEachNote(const std::function<bool(const Note &)> &visit) const;
    // Every entry, read in up to `slices` parts at once: the first part on the calling thread, each
    // other one on a thread of its own with a read-only connection of its own, so that the pages are
    // read and decrypted in parallel. visit(slice, note) runs on those threads, for the entries of
    // one slice in database order (slices are numbered in database order), and must be safe for
    // different slices at once. A small library, or one in a write transaction, is read as a single
    // slice on the calling thread. False when a read failed; part of the entries may have been
    // visited then.
    bool forEachNoteInSlices(int slices, const std::function<void(int slice, const Note &)> &visit) const;
    // Every entry with only its identifier, journal, assigned date and favourite mark set (the other
    // fields keep a new Note's values), read from an index: quick even for a large library. They come
    // in no set order; position orders them as forEachNote does.
    bool forEachNoteOutline(const std::function<bool(qint64 position, const Note &)> &visit) const;
    // The outlines of the newest `count` entries by assigned date, of one journal or of all, newest
    // first (entries of one date in insertion order); position as above. False when the read failed.
    bool forEachNewestNoteOutline(qint64 count, const std::optional<QString> &folderIdentifier,
        const std::function<void(qint64 position, const Note &)> &visit) const;
    // forEachNoteOutline for another thread, on a connection of its own; empty while no library is open.
    using DetachedOutlineRead = std::function<bool(const std::function<bool(qint64 position, const Note &)> &visit)>;
    DetachedOutlineRead detachedNoteOutlineRead() const;
    // One more than the highest row id of the entries less the lowest: at least the number of entries,
    // found without counting them; 0 while no library is open, none when the read failed.
    std::optional<qint64> noteCountBound() const;
    // A read of every entry that runs on other threads while the store goes on being used: each of up
    // to `slices` threads reads on a connection of its own and takes the next run of rows when done
    // with one (SlicedNoteRead), so that writers never wait long. Stops when visit answers false
    // (false then); false when a read failed. Empty while no library is open.
    using DetachedNoteRead = std::function<bool(int slices, const std::function<bool(int slice, const Note &)> &visit)>;
    DetachedNoteRead detachedNoteRead() const;
    // The same with only what an outline lacks: the identifier, summary, search text, time zone
    // and the creation and edit dates (the other fields of the notes visited are left as made).
    DetachedNoteRead detachedRemainingFieldsRead() const;
    // EntryReads::notesWithIdentifiers, whole, for another thread, on a connection of its own; empty
    // while no library is open.
    using DetachedNotesRead = std::function<std::optional<QList<Note>>()>;
    DetachedNotesRead detachedNotesWithIdentifiers(const QStringList &identifiers) const;

private:
    // A read of every entry's fields in properties (all when empty) for other threads.
    DetachedNoteRead detachedRead(const QStringList &properties) const;

    const RealmManager *m_realm;
};
