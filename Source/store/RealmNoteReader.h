// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ObjectDatabase.h"
#include "store/RealmNote.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// The reads of every entry of the open library: in slices on threads of their own, in outline (the
// fields an index holds), on read-only connections for other threads, and the days that have entries.
// A read on another thread opens its own connection with the readers' configuration it is given.
class RealmNoteReader
{
public:
    // The reads for another thread, each on a connection of its own.
    using DetachedOutlineRead = std::function<bool(const std::function<bool(const RealmNote &)> &visit)>;
    using DetachedNoteRead
        = std::function<bool(int slices, const std::function<bool(int slice, const RealmNote &)> &visit)>;
    using DetachedDatesRead = std::function<std::optional<QMap<QDateTime, bool>>()>;

    explicit RealmNoteReader(const ObjectDatabase &realm);

    // EntryScans::forEachNoteInSlices, its other slices on connections opened with readers.
    bool forEachInSlices(const DatabaseConfiguration &readers, int slices,
        const std::function<void(int slice, const RealmNote &)> &visit) const;
    bool forEachOutline(const std::function<bool(const RealmNote &)> &visit) const;
    bool forEachNewestOutline(qint64 count, const std::optional<QString> &folderIdentifier,
        const std::function<void(const RealmNote &)> &visit) const;
    static DetachedOutlineRead detachedOutlineRead(DatabaseConfiguration readers);
    // None when the read failed.
    std::optional<qint64> countBound() const;
    // See SlicedNoteRead: every property of each record when properties is empty.
    DetachedNoteRead detachedRead(DatabaseConfiguration readers, const QStringList &properties = {}) const;

    // The days of the entries of a journal (of every journal outside the Trash for the All journal);
    // none when the read failed.
    static std::optional<QMap<QDateTime, bool>> assignedDates(const ObjectDatabase &database,
        const QString &folderIdentifier, const QString &allIdentifier, const std::optional<QString> &trashIdentifier);
    static DetachedDatesRead detachedAssignedDates(DatabaseConfiguration readers,
        const QString &folderIdentifier, const QString &allIdentifier, const std::optional<QString> &trashIdentifier);

private:
    const ObjectDatabase &m_realm;
};
