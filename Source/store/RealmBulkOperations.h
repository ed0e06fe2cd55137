// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DatabaseConfiguration.h"
#include "platform/ObjectDatabase.h"
#include "store/RealmManager.h"
#include "store/RealmNote.h"
#include "store/SideFileJournal.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The changes of many entries at once inside the caller's write transaction: moves, copies and
// Empty Trash, each reporting its progress. Reads and entry writes go through the manager;
// RealmManager's bulk operations call it.
class RealmBulkOperations
{
public:
    // manager must have an open library.
    RealmBulkOperations(RealmManager &manager, SideFileJournal &sideFiles);

    std::optional<QList<RealmNote>> moveAllNotes(
        const QString &fromFolderIdentifier, const QString &toFolderIdentifier);
    std::optional<QList<RealmNote>> moveNotes(const QStringList &noteIdentifiers, const QString &toFolderIdentifier);
    std::optional<QList<RealmManager::NoteObjects>> copyNotes(const QStringList &noteIdentifiers,
        const QString &toFolderIdentifier, QList<UncopiedNote> *uncopied = nullptr,
        ChangedCopySource changed = ChangedCopySource::LeftOut);
    // For other threads, touching no manager: see RealmManager::detachedCopyPlanning.
    static RealmManager::DetachedCopyPlanning detachedCopyPlanning(DatabaseConfiguration readers,
        const SideFileJournal &sideFiles, const QString &blobPassword, const QStringList &noteIdentifiers,
        const QString &toFolderIdentifier);
    bool emptyTrash();

private:
    // A new tag log for the copy of the source: its assignments, naming the copy; none when they
    // cannot be read.
    std::optional<TagAssignmentLog> copiedTags(const QString &sourceIdentifier, const QString &copyIdentifier) const;
    // The entries read, moved to the target in memory; none when the read failed.
    std::optional<QList<RealmNote>> moveNotes(
        std::optional<QList<RealmNote>> notes, qint64 extraUnits, const QString &toFolderIdentifier);

    RealmManager &m_manager;
    ObjectDatabase &m_realm;
    SideFileJournal &m_sideFiles;
};
