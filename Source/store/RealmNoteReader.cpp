// SPDX-License-Identifier: MIT
#include "store/RealmNoteReader.h"

#include "platform/RecordStatement.h"
#include "shared/StartOfDayFinder.h"
#include "store/SlicedNoteRead.h"


#include <algorithm>

// Keeps only a reference to the open connection, so a reader must not outlive it; every method
// below reads through it or, for the detached reads, through connections of their own.
RealmNoteReader::RealmNoteReader(const ObjectDatabase &realm)
    : m_realm(realm)
{ }

bool RealmNoteReader::forEachInSlices(const DatabaseConfiguration &readers, int slices,
    const std::function<void(int slice, const RealmNote &)> &visit) const
{
    // A slice pays for a connection of its own (opening, the schema, the first pages), worth it only
    // for a few thousand entries at least.
    constexpr qint64 MinimumSliceRows = 2000;
    // The span of row ids sizes the read without counting the rows: deleted rows leave gaps, so
    // the span is at least the number of entries.
    const Query<RealmNote> notes = m_realm.objects<RealmNote>();
    std::optional<std::pair<qint64, qint64>> bounds;
    if (!notes.rowIdBounds(bounds))
        return false;
    // A table with no rows has no bounds; that is a successful read that visits nothing.
    if (!bounds)
        return true; // no entries
    const qint64 rows = bounds->second - bounds->first + 1;
    // For example, 8 slices asked over ids 1 to 10000 give 10000 / 2000 = 5, then min(8, 5) = 5
    // slices; a span of 3000 gives 3000 / 2000 = 1, so one slice; 0 slices or a span under 2000
    // give 0, which the clamp raises to 1. No read is split into more than 64 slices.
    const int count = int(std::clamp<qint64>(std::min<qint64>(slices, rows / MinimumSliceRows), 1, 64));
    // Turns the caller's void visit into the bool visitor that forEach and SlicedNoteRead expect;
    // it always answers true, so no slice stops early.
    const auto visitSlice = [&visit](int slice, const RealmNote &record) {
        visit(slice, record);
        return true;
    };
    // Another connection would not see what an open write transaction changed.
    if (count == 1 || m_realm.isInWriteTransaction())
        return notes.forEach([&](const RealmNote &record) { return visitSlice(0, record); });
    DatabaseError failure;
    // The bounds read on this connection are passed on, so the readers on other threads split the
    // same span of row ids; the error of a failed part comes back in failure.
    const bool read = SlicedNoteRead(readers, bounds).inParts(count, visitSlice, &failure);
    // The readers' connections have no damage handler of their own.
    if (!read)
        m_realm.reportDamage(failure);
    return read;
}

namespace {

// The same four properties as the first index of RealmNote, so an outline read can be served from
// that index without touching the long text columns.
const QStringList &outlineKeys()
{
    // A function-local static is initialised once and thread-safely, which matters because the
    // detached read calls this from other threads.
    static const QStringList keys { RealmNoteKeys::identifier, RealmNoteKeys::folderIdentifier,
        RealmNoteKeys::dateAssigned, RealmNoteKeys::favorite };
    return keys;
}

}

bool RealmNoteReader::forEachOutline(const std::function<bool(const RealmNote &)> &visit) const
{
    // inAnyOrder leaves the order to the database, which then follows the index rather than
    // sorting.
    return m_realm.objects<RealmNote>().only(outlineKeys()).inAnyOrder().forEach(visit);
}

bool RealmNoteReader::forEachNewestOutline(qint64 count, const std::optional<QString> &folderIdentifier,
    const std::function<void(const RealmNote &)> &visit) const
{
    // Zero or a negative count visits nothing and succeeds without touching the database.
    if (count <= 0)
        return true;
    Query<RealmNote> query = m_realm.objects<RealmNote>();
    if (folderIdentifier)
        query = query.where(Predicate::equal(RealmNoteKeys::folderIdentifier, *folderIdentifier));
    qint64 left = count;
    // Sorted on dateAssigned with ascending set to false, so the newest entries come first.
    return query.only(outlineKeys()).sorted(RealmNoteKeys::dateAssigned, false).forEach([&](const RealmNote &record) {
        visit(record);
        // The countdown stops the read after exactly count visits: with count 3, left falls to 2,
        // 1 and then 0, and that third answer is false. Fewer entries simply end the read sooner.
        return --left > 0;
    });
}

RealmNoteReader::DetachedOutlineRead RealmNoteReader::detachedOutlineRead(DatabaseConfiguration readers)
{
    // The configuration is a copy, so setting the sliced readers' page cache size here leaves the
    // caller's configuration unchanged.
    readers.pageCacheKib = SlicedNoteRead::ReaderPageCacheKib;
    return [readers = std::move(readers)](const std::function<bool(const RealmNote &)> &visit) {
        // The connection is opened on whichever thread calls the read and is closed when the call
        // returns; an open that fails answers false without visiting anything.
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(readers);
        return reader && reader->objects<RealmNote>().only(outlineKeys()).inAnyOrder().forEach(visit);
    };
}

std::optional<qint64> RealmNoteReader::countBound() const
{
    std::optional<std::pair<qint64, qint64>> bounds;
    if (!m_realm.objects<RealmNote>().rowIdBounds(bounds))
        return std::nullopt;
    // No bounds means an empty table, so the answer is 0; ids 5 to 12 give 12 - 5 + 1 = 8, even if
    // some of those rows were deleted.
    return bounds ? bounds->second - bounds->first + 1 : 0;
}

RealmNoteReader::DetachedNoteRead RealmNoteReader::detachedRead(
    DatabaseConfiguration readers, const QStringList &properties) const
{
    std::optional<std::pair<qint64, qint64>> bounds;
    if (!m_realm.objects<RealmNote>().rowIdBounds(bounds))
        return [](int, const std::function<bool(int, const RealmNote &)> &) { return false; }; // as the bounds did
    return SlicedNoteRead(std::move(readers), bounds, properties);
}

std::optional<QMap<QDateTime, bool>> RealmNoteReader::assignedDates(const ObjectDatabase &database,
    const QString &folderIdentifier, const QString &allIdentifier, const std::optional<QString> &trashIdentifier)
{
    Query<RealmNote> notes = database.objects<RealmNote>();
    // The All journal is not a real folder value: it stands for every entry, less the Trash
    // journal's when there is one.
    if (folderIdentifier == allIdentifier) {
        // Without a Trash journal there is nothing to leave out.
        if (trashIdentifier)
            notes = notes.where(Predicate::notEqual(RealmNoteKeys::folderIdentifier, *trashIdentifier));
    } else {
        notes = notes.where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier));
    }

    // Entries come in date order, so most share the day of the entry before: the finder keeps that
    // day, and the map grows at its end.
    // The two columns are read straight from the rows: no record is made per entry.
    QMap<QDateTime, bool> days;
    // The finder, the start of the current day and the iterator to its map slot persist across
    // rows; day starts at end() so that the first row always inserts.
    StartOfDayFinder finder;
    qint64 dayBegins = 0;
    QMap<QDateTime, bool>::iterator day = days.end();
    notes = notes.sorted(RealmNoteKeys::dateAssigned).only({ RealmNoteKeys::dateAssigned, RealmNoteKeys::favorite });
    // The column positions are looked up once here and then reused for every row.
    const int dateColumn = notes.description().loadedColumn(RealmNoteKeys::dateAssigned);
    const int favoriteColumn = notes.description().loadedColumn(RealmNoteKeys::favorite);
    const bool read = notes.forEachRow([&](const RecordStatement &row) {
        const qint64 noteDayBegins = finder.startOfDay(row.integer(dateColumn));
        const bool favorite = row.boolean(favoriteColumn);
        // For example, rows on day A (not favourite), day A (favourite) and day B (not favourite)
        // give {A: true, B: false}: the first row inserts A, the second only sets A's flag, and
        // the third inserts B.
        if (day == days.end() || noteDayBegins != dayBegins) {
            // Rows come sorted by date, so each new day is the largest key so far, and inserting
            // with the end() hint appends it. Days are keyed at their start, in UTC milliseconds
            // since the epoch.
            day = days.insert(days.end(), QDateTime::fromMSecsSinceEpoch(noteDayBegins, Qt::UTC), favorite);
            dayBegins = noteDayBegins;
        } else if (favorite) {
            *day = true;
        }
        return true;
    });
    if (!read)
        return std::nullopt;
    return days;
}

RealmNoteReader::DetachedDatesRead RealmNoteReader::detachedAssignedDates(DatabaseConfiguration readers,
    const QString &folderIdentifier, const QString &allIdentifier, const std::optional<QString> &trashIdentifier)
{
    // The strings are copied into the closure, so the read can run on another thread after the
    // caller's copies are gone.
    return [readers = std::move(readers), folderIdentifier, all = allIdentifier,
               trash = trashIdentifier]() -> std::optional<QMap<QDateTime, bool>> {
        // Each call opens a connection of its own and closes it when it returns; a failed open
        // gives none, the same answer as a failed read.
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(readers);
        if (!reader)
            return std::nullopt;
        return assignedDates(*reader, folderIdentifier, all, trash);
    };
}
