// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DatabaseConfiguration.h"
#include "store/RealmManager.h"
#include "store/RealmNote.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ObjectDatabase;
class RealmRecords;

// Reads of every entry of the open journal database, on the calling thread or on connections of
// their own (RealmManager::noteScans). Used within a call: it holds the manager's parts.
class RealmNoteScans
{
public:
    // readers: the configuration of the read-only connections of other threads.
    RealmNoteScans(const RealmRecords &records, ObjectDatabase *realm, DatabaseConfiguration readers);

    // Visits every entry in database order, one at a time, until visit answers false; false when
    // the read failed.
    bool forEachRealmNote(const std::function<bool(const RealmNote &)> &visit) const;
    // Every entry, read in up to `slices` parts at once: the first part on the calling thread, each
    // other one on a thread of its own with a read-only connection of its own, so that the pages are
    // read and decrypted in parallel. visit(slice, record) runs on those threads, for the records of
    // one slice in database order (slices are numbered in database order), and must be safe for
    // different slices at once. A small library, or one in a write transaction, is read as a single
    // slice on the calling thread. False when a read failed; part of the entries may have been
    // visited then.
    bool forEachRealmNoteInSlices(int slices, const std::function<void(int slice, const RealmNote &)> &visit) const;
    // Every entry with only its identifier, journal, assigned date and favourite mark, which an index
    // holds: far less to read than the whole records. The entries come in index order; their
    // rowId() gives the order of forEachRealmNote.
    bool forEachRealmNoteOutline(const std::function<bool(const RealmNote &)> &visit) const;
    // The outlines of the newest `count` entries by assigned date, of one journal or of all, newest
    // first (entries of one date in insertion order). False when the read failed.
    bool forEachNewestRealmNoteOutline(qint64 count, const std::optional<QString> &folderIdentifier,
        const std::function<void(const RealmNote &)> &visit) const;
    // forEachRealmNoteOutline on a read-only connection of its own, for another thread; empty when no
    // library is open.
    RealmManager::DetachedOutlineRead detachedRealmNoteOutlineRead() const;
    // One more than the highest row id of the entries less the lowest: at least the number of entries;
    // none when the read failed.
    std::optional<qint64> realmNoteCountBound() const;
    // A read of every entry, or of only the given properties of each, that runs on other threads
    // while this manager goes on being used: each of up to `slices` threads reads on a connection of
    // its own and takes the next run of rows when done with one (SlicedNoteRead), so that writers
    // never wait long. Stops when visit answers false (false then); false when a read failed. Empty
    // when no library is open.
    RealmManager::DetachedNoteRead detachedRealmNoteRead(const QStringList &properties = {}) const;
    // assignedDates on a read-only connection of its own, for another thread: none when the read
    // failed. Empty when no library is open.
    RealmManager::DetachedDatesRead detachedAssignedDates(const QString &folderIdentifier) const;
    // The size in bytes of the search texts of those of the entries that exist, found without reading
    // the texts; none when the read failed.
    std::optional<QHash<QString, qint64>> searchTextSizes(const QStringList &identifiers) const;
    // RealmRecords::realmNotesWithIdentifiers, whole, on a read-only connection of its own, for another
    // thread; empty when no library is open.
    RealmManager::DetachedNotesRead detachedRealmNotesWithIdentifiers(const QStringList &identifiers) const;

private:
    const RealmRecords &m_records;
    ObjectDatabase *m_realm;
    DatabaseConfiguration m_readers;
};
