// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SortDescriptor.h"
#include "store/Answer.h"
#include "store/Folder.h"
#include "store/FolderType.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class RealmManager;

// The journals and settings of the open library, as value objects (NoteManager::journals). Reads
// answer none, empty, 0 or false while no library is open. Main thread only; use it within the call.
class JournalReads
{
public:
    // Over the open library's data-access object; null while none is open.
    explicit JournalReads(const RealmManager *realm);

    // Every journal (an empty list while no library is open); none when the read failed.
    std::optional<QList<Folder>> allFolders() const;
    // The children of the parent, or the top-level journals when the parent is none or names no
    // stored journal (an empty list while no library is open); none when the read failed, the
    // parent's included.
    std::optional<QList<Folder>> childFolders(
        const std::optional<QString> &parentIdentifier, const QList<SortDescriptor> &descriptors) const;
    // Counts are 0 while no library is open and none when the read failed.
    std::optional<qint64> childFolderCount(const std::optional<QString> &parentIdentifier) const;
    std::optional<QString> trashFolderIdentifier() const;
    std::optional<QString> unfiledFolderIdentifier() const;
    std::optional<QString> allFolderIdentifier() const;
    // Every journal below the journal, depth first, parents before children, siblings in database
    // order (an empty list for a journal not stored, or while no library is open); none when the read
    // failed. A damaged tree with a cycle lists each journal once.
    std::optional<QStringList> descendantFolderIdentifiers(const QString &identifier) const;
    std::optional<qint64> noteCount(const QString &folderIdentifier) const;
    // None both when there is none and when the read failed.
    std::optional<Folder> folder(const QString &identifier) const;
    // Sets folder to the journal, to none when there is none; false when the read failed or no
    // library is open.
    bool readFolder(const QString &identifier, std::optional<Folder> &folder) const;
    bool isTrashFolder(const QString &identifier) const;
    // Whether a stored journal of the identifier has the type: No when there is none or no library
    // is open.
    Answer isSmartFolder(const QString &identifier) const;
    Answer isAllFolder(const QString &identifier) const;
    std::optional<qint64> trashNoteCount() const;
    // The journal's entries in database order; an empty list while no library is open, none when
    // the read failed.
    std::optional<QStringList> noteIdentifiers(const QString &folderIdentifier) const;
    // An empty map while no library is open; none when the read failed.
    std::optional<QMap<QDateTime, bool>> assignedDates(const QString &folderIdentifier) const;
    // assignedDates on a read-only connection of its own, for another thread: none when the read
    // failed. Empty while no library is open.
    using DetachedDatesRead = std::function<std::optional<QMap<QDateTime, bool>>()>;
    DetachedDatesRead detachedAssignedDates(const QString &folderIdentifier) const;
    // None both when there is none and when the read failed.
    std::optional<QString> setting(const QString &key) const;
    // Sets value to the setting's, to none when there is none; false when the read failed or no
    // library is open.
    bool readSetting(const QString &key, std::optional<QString> &value) const;

private:
    Answer isFolderOfType(const QString &identifier, FolderType type) const;
    // The identifiers of the first journal of the types that the calendar's reads need, each none
    // when there is none; none when a read failed.
    struct CalendarJournals
    {
        std::optional<QString> all;
        std::optional<QString> trash;
    };
    std::optional<CalendarJournals> calendarJournals() const;

    const RealmManager *m_realm;
};
