// SPDX-License-Identifier: MIT
#include "store/RealmNoteReader.h"

#include "platform/RecordStatement.h"
#include "shared/StartOfDayFinder.h"
#include "store/SlicedNoteRead.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

RealmNoteReader::RealmNoteReader(const ObjectDatabase &realm)
    : m_realm(realm)
{ }

bool RealmNoteReader::forEachInSlices(const DatabaseConfiguration &readers, int slices,
    const std::function<void(int slice, const RealmNote &)> &visit) const
{
    // A slice pays for a connection of its own (opening, the schema, the first pages), worth it only
    // for a few thousand entries at least.
    constexpr qint64 MinimumSliceRows = 2000;
    const Query<RealmNote> notes = m_realm.objects<RealmNote>();
    const auto visitSlice = [&](int slice) {
        return [&visit, slice](const RealmNote &record) {
            visit(slice, record);
            return true;
        };
    };
    const std::optional<std::pair<qint64, qint64>> bounds = notes.rowIdBounds();
    if (!bounds) // no entries, or a failure that the plain read reports as well
        return notes.forEach(visitSlice(0));
    const qint64 rows = bounds->second - bounds->first + 1;
    const int count = int(std::clamp<qint64>(std::min<qint64>(slices, rows / MinimumSliceRows), 1, 64));
    // Another connection would not see what an open write transaction changed.
    if (count == 1 || m_realm.isInWriteTransaction())
        return notes.forEach(visitSlice(0));

    // Slices by row id: each is read from its own part of the table.
    const auto sliceBounds = [&](int slice) {
        const qint64 first = bounds->first + rows * slice / count;
        const qint64 last = bounds->first + rows * (slice + 1) / count - 1;
        return std::pair { first, last };
    };
    std::vector<std::thread> workers;
    std::vector<char> succeeded(size_t(count), 0);
    std::vector<DatabaseError> failures(static_cast<size_t>(count));
    for (int slice = 1; slice < count; ++slice) {
        try {
            workers.emplace_back([&, slice] {
                const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(readers, &failures[size_t(slice)]);
                if (!reader)
                    return;
                const auto [first, last] = sliceBounds(slice);
                const Query<RealmNote> part = reader->objects<RealmNote>().rowIdsBetween(first, last);
                succeeded[size_t(slice)] = part.forEach(visitSlice(slice));
                if (!succeeded[size_t(slice)])
                    failures[size_t(slice)] = reader->lastError();
            });
        } catch (const std::system_error &) {
            break; // the slices without a thread stay unread: the read fails and the caller reads again
        }
    }
    const auto [first, last] = sliceBounds(0);
    succeeded[0] = notes.rowIdsBetween(first, last).forEach(visitSlice(0));
    for (std::thread &worker : workers)
        worker.join();
    // The workers' connections have no damage handler of their own.
    for (const DatabaseError &failure : failures)
        m_realm.reportDamage(failure);
    return std::all_of(succeeded.cbegin(), succeeded.cend(), [](char ok) { return ok != 0; });
}

namespace {

const QStringList &outlineKeys()
{
    static const QStringList keys { RealmNoteKeys::identifier, RealmNoteKeys::folderIdentifier,
        RealmNoteKeys::dateAssigned, RealmNoteKeys::favorite };
    return keys;
}

}

bool RealmNoteReader::forEachOutline(const std::function<bool(const RealmNote &)> &visit) const
{
    return m_realm.objects<RealmNote>().only(outlineKeys()).inAnyOrder().forEach(visit);
}

bool RealmNoteReader::forEachNewestOutline(qint64 count, const std::optional<QString> &folderIdentifier,
    const std::function<void(const RealmNote &)> &visit) const
{
    if (count <= 0)
        return true;
    Query<RealmNote> query = m_realm.objects<RealmNote>();
    if (folderIdentifier)
        query = query.where(Predicate::equal(RealmNoteKeys::folderIdentifier, *folderIdentifier));
    qint64 left = count;
    return query.only(outlineKeys()).sorted(RealmNoteKeys::dateAssigned, false).forEach([&](const RealmNote &record) {
        visit(record);
        return --left > 0;
    });
}

RealmManager::DetachedOutlineRead RealmNoteReader::detachedOutlineRead(DatabaseConfiguration readers)
{
    return [readers = std::move(readers)](const std::function<bool(const RealmNote &)> &visit) {
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(readers);
        return reader && reader->objects<RealmNote>().only(outlineKeys()).inAnyOrder().forEach(visit);
    };
}

qint64 RealmNoteReader::countBound() const
{
    const std::optional<std::pair<qint64, qint64>> bounds = m_realm.objects<RealmNote>().rowIdBounds();
    return bounds ? bounds->second - bounds->first + 1 : 0;
}

RealmManager::DetachedNoteRead RealmNoteReader::detachedRead(
    DatabaseConfiguration readers, const QStringList &properties) const
{
    return SlicedNoteRead(std::move(readers), m_realm.objects<RealmNote>().rowIdBounds(), properties);
}

std::optional<QMap<QDateTime, bool>> RealmNoteReader::assignedDates(const ObjectDatabase &database,
    const QString &folderIdentifier, const QString &allIdentifier, const std::optional<QString> &trashIdentifier)
{
    Query<RealmNote> notes = database.objects<RealmNote>();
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
    StartOfDayFinder finder;
    qint64 dayBegins = 0;
    QMap<QDateTime, bool>::iterator day = days.end();
    notes = notes.sorted(RealmNoteKeys::dateAssigned).only({ RealmNoteKeys::dateAssigned, RealmNoteKeys::favorite });
    const int dateColumn = notes.description().loadedColumn(RealmNoteKeys::dateAssigned);
    const int favoriteColumn = notes.description().loadedColumn(RealmNoteKeys::favorite);
    const bool read = notes.forEachRow([&](const RecordStatement &row) {
        const qint64 noteDayBegins = finder.startOfDay(row.integer(dateColumn));
        const bool favorite = row.boolean(favoriteColumn);
        if (day == days.end() || noteDayBegins != dayBegins) {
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

RealmManager::DetachedDatesRead RealmNoteReader::detachedAssignedDates(DatabaseConfiguration readers,
    const QString &folderIdentifier, const QString &allIdentifier, const std::optional<QString> &trashIdentifier)
{
    return [readers = std::move(readers), folderIdentifier, all = allIdentifier,
               trash = trashIdentifier]() -> std::optional<QMap<QDateTime, bool>> {
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(readers);
        if (!reader)
            return std::nullopt;
        return assignedDates(*reader, folderIdentifier, all, trash);
    };
}
