// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DatabaseConfiguration.h"
#include "platform/ObjectDatabase.h"
#include "store/PreparedSideFiles.h"
#include "store/RealmNote.h"
#include "store/RealmNoteWriter.h"
#include "store/SideFileJournal.h"
#include "store/UncopiedNote.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class RealmRecords;

// The changes of many entries at once inside the caller's write transaction: moves, copies and
// Empty Trash, each reporting its progress. Reads go through the records (RealmRecords) and entry
// writes through RealmNoteWriter. RealmManager::bulkOperations hands it out.
class RealmBulkOperations
{
public:
    // Over an open library; blobPassword: its password for its side files; prepared: files written
    // ahead that the copies take, may be null.
    RealmBulkOperations(RealmRecords &records, ObjectDatabase &realm, SideFileJournal &sideFiles,
        const QString &blobPassword, PreparedSideFiles *prepared);

    std::optional<QList<RealmNote>> moveAllNotes(
        const QString &fromFolderIdentifier, const QString &toFolderIdentifier);
    std::optional<QList<RealmNote>> moveNotes(const QStringList &noteIdentifiers, const QString &toFolderIdentifier);
    std::optional<QList<RealmNoteWriter::NoteObjects>> copyNotes(const QStringList &noteIdentifiers,
        const QString &toFolderIdentifier, QList<UncopiedNote> *uncopied = nullptr,
        ChangedCopySource changed = ChangedCopySource::LeftOut);
    // For other threads, touching no records: see SealedFiles::detachedCopyPlanning.
    static PreparedSideFiles::DetachedCopyPlanning detachedCopyPlanning(DatabaseConfiguration readers,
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

    // The writes of the copies.
    RealmNoteWriter noteWriter();

    RealmRecords &m_records;
    ObjectDatabase &m_realm;
    SideFileJournal &m_sideFiles;
    const QString &m_blobPassword;
    PreparedSideFiles *m_prepared;
};
