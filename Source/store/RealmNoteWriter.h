// SPDX-License-Identifier: MIT
#pragma once

#include "store/Note.h"
#include "store/PreparedSideFiles.h"
#include "store/RealmAttachment.h"
#include "store/RealmContent.h"
#include "store/RealmNote.h"
#include "store/RealmTagAssignment.h"
#include "store/SideFileJournal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ObjectDatabase;
class RealmRecords;

// Turns entries into their records and sealed side files, and deletes an entry's records, inside the
// caller's write transaction: the side files are staged in the journal and the records' reads go
// through the records (RealmRecords). RealmManager::noteWriter hands it out.
class RealmNoteWriter
{
public:
    // The records of a new entry, not yet stored: the caller adds them in this order.
    struct NoteObjects
    {
        RealmContent content;
        RealmNote note;
        QList<RealmAttachment> attachments;
        QList<RealmTagAssignment> tagAssignments;
        // The stored entry whose search text the note's record takes once added, within the
        // database (ObjectDatabase::copyValue): a copy's source. 0 when the record carries its own.
        qint64 searchTextFromRow = 0;
    };
    // What an edit changes: the stored content and entry records (the entry with its new fields, to
    // be stored again), and the records to add and to delete. Without content and entry record the
    // update failed and nothing was changed.
    struct NoteUpdate
    {
        std::optional<RealmContent> content;
        std::optional<RealmNote> note;
        QList<RealmAttachment> attachmentsToAdd;
        QList<RealmAttachment> attachmentsToRemove;
        QList<RealmTagAssignment> tagAssignmentsToAdd;
        QList<RealmTagAssignment> tagAssignmentsToRemove;
    };
    // Side files written ahead on another thread (SealedFiles::detachedAttachmentPreparation and
    // detachedContentPreparation).
    using DetachedAttachmentPreparation = std::function<std::shared_ptr<PreparedSideFiles>(
        const Paperclips &paperclips, const std::function<void(int done, int total)> &progress)>;
    using DetachedContentPreparation
        = std::function<bool(PreparedSideFiles &files, const QString &noteIdentifier, const QByteArray &content)>;
    using DetachedContentRewrite = std::function<bool(PreparedSideFiles &files, const QByteArray &content)>;

    // blobPassword: the library's password for its side files. prepared: files written ahead that the
    // writes take instead of sealing the same bytes; may be null.
    RealmNoteWriter(RealmRecords &records, ObjectDatabase &realm, SideFileJournal &sideFiles, const QString &blobPassword,
        PreparedSideFiles *prepared);

    std::optional<NoteObjects> makeNoteObjects(const Note &note);
    // The same, taking the note's content: it is sealed within its own buffer and the note is left
    // without it. When its file cannot be written the note gets it back; when sealing fails it is lost.
    // A content written ahead for the note (PreparedSideFiles::addNewNoteContent) is staged as it is, under
    // the content identifier it was written for, by either.
    std::optional<NoteObjects> makeNoteObjectsTakingContent(Note &note);
    // A copy made ahead (PreparedSideFiles::NoteCopy): the records of note, which carries the copy's
    // fields and tag log, with the copy's attachments; the temporaries written for it are staged as
    // they are. None when one is missing or cannot be staged (nothing is then staged).
    std::optional<NoteObjects> makeCopiedNoteObjects(
        const Note &note, const PreparedSideFiles::NoteCopy &copy);
    NoteUpdate updateNote(const Note &note);
    bool deleteNote(const RealmNote &record);
    static DetachedAttachmentPreparation detachedAttachmentPreparation(
        const SideFileJournal &sideFiles, const QString &blobPassword);
    static DetachedContentPreparation detachedContentPreparation(
        const SideFileJournal &sideFiles, const QString &blobPassword);
    // Seals a stored entry's new content into a temporary of its text file contentIdentifier, recorded
    // in the files as sealed for it (PreparedSideFiles::addSealedFile), on any thread.
    static DetachedContentRewrite detachedContentRewrite(
        const SideFileJournal &sideFiles, const QString &blobPassword, const QString &contentIdentifier);

private:
    // A side file to seal and stage.
    struct SealedWrite
    {
        SideFileJournal::Directory directory;
        QString fileName;
        QByteArray bytes;
    };
    // Seals the files side by side on worker threads (the key derivations dominate), then stages
    // them in order, files written ahead first; false when a seal or a write fails (the caller
    // discards what was staged).
    bool stageSealed(const QList<SealedWrite> &files);
    // The attachment's data and thumbnail files; false for an identifier that is no file name.
    static bool appendAttachmentPair(const Paperclip &paperclip, QList<SealedWrite> &files);
    bool stageAttachmentPairRemoval(const QString &attachmentIdentifier);
    enum class Staging
    {
        Missing, // nothing was written ahead for it
        Staged,
        Failed, // the temporary taken is removed
    };
    // The temporary written ahead for fileName (PreparedSideFiles::addCopiedFile), staged as it is.
    Staging stageCopied(SideFileJournal::Directory directory, const QString &fileName);
    // The data and thumbnail files written ahead for a paperclip that carries no bytes
    // (SealedAttachmentFiles::writeAhead).
    Staging stageWrittenAheadPair(const QString &attachmentIdentifier);
    // A new paperclip's files: sealed from its bytes into files when it carries them, else those
    // written ahead for it. Missing when it has neither: it is left out.
    Staging stageNewPaperclip(const Paperclip &paperclip, QList<SealedWrite> &files);
    std::optional<NoteObjects> makeObjects(const Note &note, Note *takeContentFrom);
    bool stageTakenContent(Note &note, const QString &fileName);
    // Stages the content written ahead; a taken content is then let go. False when the record fails
    // (the temporary is then still the caller's).
    bool stagePreparedContent(const PreparedSideFiles::NewNoteContent &content, Note *takeContentFrom);

    RealmRecords &m_records;
    ObjectDatabase &m_realm;
    SideFileJournal &m_sideFiles;
    const QString &m_blobPassword;
    PreparedSideFiles *m_prepared;
};
