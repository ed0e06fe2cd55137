// SPDX-License-Identifier: MIT

#include "store/RealmNoteWriter.h"
#include "store/ContainerWriter.h"
#include "store/EncryptedContainer.h"
#include "store/IdentifierPrefixes.h"
#include "platform/ObjectDatabase.h"
#include "store/RealmRecords.h"
#include "store/RecordQueries.h"
#include "store/SideFileReader.h"

#include <QDebug>
#include <QDir>
#include <QFile>

// prepared may be null; then nothing has been written ahead, and every file is sealed while the
// entry is stored.
RealmNoteWriter::RealmNoteWriter(RealmRecords &records, ObjectDatabase &realm, SideFileJournal &sideFiles,
    const QString &blobPassword, PreparedSideFiles *prepared)
    : m_records(records)
    , m_realm(realm)
    , m_sideFiles(sideFiles)
    , m_blobPassword(blobPassword)
    , m_prepared(prepared)
{ }

namespace {

bool carriesItsParts(const Note &note)
{
    // All three parts must be loaded; makeObjects and updateNote refuse an entry that lacks any of
    // them.
    return note.convenienceContentData && note.conveniencePaperclips && note.convenienceTagAssignmentLog;
}

// Copies only the fields an update may change; identifier, dateCreated and dateEdited are set by
// the callers.
void setFields(RealmNote &record, const Note &note)
{
    record.folderIdentifier = note.folderIdentifier;
    record.summary = note.summary;
    record.searchable = note.searchable;
    // With no UTF-8 text the byte array stays null, and then searchable is the column that gets
    // written.
    record.searchableUtf8 = note.convenienceSearchableUtf8.value_or(QByteArray());
    record.dateAssigned = note.dateAssigned;
    record.timeZoneIdentifier = note.timeZoneIdentifier;
    record.favorite = note.favorite;
    record.weather = note.weather;
    record.latitude = note.latitude;
    record.longitude = note.longitude;
}

RealmAttachment attachmentRecord(const Paperclip &paperclip, const QString &noteIdentifier)
{
    RealmAttachment record;
    record.identifier = paperclip.identifier;
    record.noteIdentifier = noteIdentifier;
    record.filename = paperclip.filename;
    record.type = paperclip.type;
    return record;
}

RealmTagAssignment tagAssignmentRecord(const TagAssignmentEntry &entry)
{
    RealmTagAssignment record;
    record.identifier = entry.identifier;
    record.tagIdentifier = entry.tagIdentifier;
    record.noteIdentifier = entry.noteIdentifier;
    return record;
}

// Seals an entry's content into a new temporary of the text file fileName in the directory: its name,
// or none, leaving nothing behind, when the seal or the write failed.
std::optional<QString> sealContentAhead(const SideFileJournal::StreamWriter &write, PreparedSideFiles &files,
    const QString &directory, const QString &fileName, const QString &password, const QByteArray &content)
{
    const QString temporary = files.newTemporaryName(directory, fileName);
    const QString path = QDir(directory).filePath(temporary);
    // The container is streamed straight into the file; any outcome other than Written counts as a
    // failure.
    if (write(path, [&](QIODevice &out) {
            return ContainerWriter::sealTo(content, password, out) == ContainerWriter::WriteOutcome::Written;
        }))
        return temporary;
    // The partial temporary is removed, so a failed seal leaves no file behind.
    QFile::remove(path);
    return std::nullopt;
}

// The entry's own record and its tag assignments, for an entry stored for the first time.
void setNewNoteRecords(RealmNoteWriter::NoteObjects &objects, const Note &note)
{
    // An assignment that was taken off before the entry was first stored gets no record; every
    // other status does.
    for (const TagAssignmentEntry &entry : *note.convenienceTagAssignmentLog) {
        if (entry.status != TagAssignmentStatus::Unassigned)
            objects.tagAssignments.append(tagAssignmentRecord(entry));
    }
    objects.note.identifier = note.identifier;
    setFields(objects.note, note);
    objects.note.dateCreated = note.dateCreated;
    // A new entry was last edited when it was made.
    objects.note.dateEdited = note.dateCreated;
}

}

// A file that the preparation already wrote under the same directory, name and bytes is staged as
// it is; all the others are sealed here and staged as bytes.
bool RealmNoteWriter::stageSealed(const QList<SealedWrite> &files)
{
    QList<SealedWrite> toSeal;
    for (const SealedWrite &file : files) {
        const std::optional<QString> temporary
            = m_prepared ? m_prepared->takeSealedFile(file.directory, file.fileName, file.bytes) : std::nullopt;
        if (!temporary) {
            toSeal.append(file);
        } else if (!m_sideFiles.stageWritten(file.directory, file.fileName, *temporary)) {
            // A temporary that could not be staged still belongs to this writer, so it is deleted
            // here.
            QFile::remove(QDir(m_sideFiles.directoryPath(file.directory)).filePath(*temporary));
            return false;
        }
    }
    QList<QByteArray> plaintexts;
    plaintexts.reserve(toSeal.size());
    for (const SealedWrite &file : std::as_const(toSeal))
        plaintexts.append(file.bytes);
    // sealAll answers one result per plaintext, in the same order, so the loop below pairs them by
    // index.
    const QList<std::optional<QByteArray>> sealed = EncryptedContainer::sealAll(plaintexts, m_blobPassword);
    for (qsizetype i = 0; i < toSeal.size(); ++i) {
        // The first failure stops the loop; what was already staged stays staged until the
        // caller's discardSince undoes it.
        if (!sealed.at(i) || !m_sideFiles.stageWrite(toSeal.at(i).directory, toSeal.at(i).fileName, *sealed.at(i)))
            return false;
    }
    return true;
}

RealmNoteWriter::DetachedAttachmentPreparation RealmNoteWriter::detachedAttachmentPreparation(
    const SideFileJournal &sideFiles, const QString &blobPassword)
{
    const QString &directory = sideFiles.directoryPath(SideFileJournal::Directory::Attachment);
    // With no password or no attachment directory, no preparation is offered. Otherwise the
    // closure captures copies of both and the stream writer, so it can run on another thread.
    if (blobPassword.isEmpty() || directory.isEmpty())
        return {};
    return [directory, password = blobPassword, write = sideFiles.streamWriter()](const Paperclips &paperclips,
               const std::function<void(int done, int total)> &progress) -> std::shared_ptr<PreparedSideFiles> {
        QList<SealedWrite> files;
        for (const Paperclip &paperclip : paperclips) {
            // Only new paperclips that carry both the picture and the thumbnail bytes are
            // prepared; a paperclip skipped here is handled when the entry is written.
            if (paperclip.status != PaperclipStatus::New || !paperclip.data || !paperclip.thumbnailData)
                continue;
            // An identifier that is no valid file name fails the whole preparation before any file
            // is written.
            if (!appendAttachmentPair(paperclip, files))
                return nullptr;
        }
        auto prepared = std::make_shared<PreparedSideFiles>();
        for (const SealedWrite &file : std::as_const(files)) {
            const QString temporary = prepared->newTemporaryName(directory, file.fileName);
            const QString path = QDir(directory).filePath(temporary);
            // Sealed a piece at a time into the file: no second buffer as large as the picture.
            if (!write(path, [&](QIODevice &out) {
                    return ContainerWriter::sealTo(file.bytes, password, out)
                        == ContainerWriter::WriteOutcome::Written;
                })) {
                // The failed file is removed, and the whole preparation answers nullptr.
                QFile::remove(path);
                return nullptr;
            }
            prepared->addSealedFile(file.directory, directory, file.fileName, file.bytes, temporary);
            // Two attachments give four files, so progress reports 1 of 4 up to 4 of 4, once after
            // each file is sealed.
            if (progress)
                progress(int(prepared->count()), int(files.size()));
        }
        return prepared;
    };
}

RealmNoteWriter::DetachedContentPreparation RealmNoteWriter::detachedContentPreparation(
    const SideFileJournal &sideFiles, const QString &blobPassword)
{
    const QString &directory = sideFiles.directoryPath(SideFileJournal::Directory::Content);
    if (blobPassword.isEmpty() || directory.isEmpty())
        return {};
    return [directory, password = blobPassword, write = sideFiles.streamWriter()](
               PreparedSideFiles &files, const QString &noteIdentifier, const QByteArray &content) {
        // A new content identifier is made for each preparation; makeObjects takes it as the
        // content record's identifier when it takes this content for the same entry and bytes.
        const QString contentIdentifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::content());
        const std::optional<QString> temporary
            = sealContentAhead(write, files, directory, contentIdentifier, password, content);
        if (temporary)
            files.addNewNoteContent(noteIdentifier, directory, contentIdentifier, content, *temporary);
        return temporary.has_value();
    };
}

RealmNoteWriter::DetachedContentRewrite RealmNoteWriter::detachedContentRewrite(
    const SideFileJournal &sideFiles, const QString &blobPassword, const QString &contentIdentifier)
{
    const QString &directory = sideFiles.directoryPath(SideFileJournal::Directory::Content);
    // The identifier becomes a file name in the content directory, so only one with the content
    // prefix is accepted.
    if (blobPassword.isEmpty() || directory.isEmpty()
        || !IdentifierPrefixes::isIdentifier(contentIdentifier, IdentifierPrefixes::content()))
        return {};
    return [directory, contentIdentifier, password = blobPassword, write = sideFiles.streamWriter()](
               PreparedSideFiles &files, const QByteArray &content) {
        const std::optional<QString> temporary
            = sealContentAhead(write, files, directory, contentIdentifier, password, content);
        if (temporary)
            files.addSealedFile(SideFileJournal::Directory::Content, directory, contentIdentifier, content, *temporary);
        return temporary.has_value();
    };
}

bool RealmNoteWriter::appendAttachmentPair(const Paperclip &paperclip, QList<SealedWrite> &files)
{
    // The identifier is used as a file name, so one that fails the attachment check is refused
    // before anything is queued.
    if (!IdentifierPrefixes::isIdentifier(paperclip.identifier, IdentifierPrefixes::attachment())) {
        qWarning().noquote() << "RealmManager: refused an attachment identifier that is no file name";
        return false;
    }
    // The picture and its thumbnail are queued as a pair in the attachment directory, the
    // thumbnail under the name derived from the identifier.
    files.append({ SideFileJournal::Directory::Attachment, paperclip.identifier, *paperclip.data });
    files.append({ SideFileJournal::Directory::Attachment, SideFileReader::thumbnailName(paperclip.identifier),
        *paperclip.thumbnailData });
    return true;
}

RealmNoteWriter::Staging RealmNoteWriter::stageCopied(SideFileJournal::Directory directory, const QString &fileName)
{
    // Missing: nothing was prepared for this file. Staged: the temporary now belongs to the
    // journal. Failed: the temporary has been deleted.
    const std::optional<QString> temporary = m_prepared ? m_prepared->takeCopiedFile(directory, fileName) : std::nullopt;
    if (!temporary)
        return Staging::Missing;
    if (m_sideFiles.stageWritten(directory, fileName, *temporary))
        return Staging::Staged;
    QFile::remove(QDir(m_sideFiles.directoryPath(directory)).filePath(*temporary));
    return Staging::Failed;
}

RealmNoteWriter::Staging RealmNoteWriter::stageWrittenAheadPair(const QString &attachmentIdentifier)
{
    // No file can have been prepared under an identifier that is not an attachment identifier, so
    // the paperclip is skipped as Missing.
    if (!IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
        return Staging::Missing;
    const Staging data = stageCopied(SideFileJournal::Directory::Attachment, attachmentIdentifier);
    // A missing or failed picture is passed on as it is, so a paperclip with nothing prepared is
    // skipped rather than failed.
    if (data != Staging::Staged)
        return data;
    // Without its thumbnail the picture would show nowhere.
    return stageCopied(SideFileJournal::Directory::Attachment, SideFileReader::thumbnailName(attachmentIdentifier))
            == Staging::Staged
        ? Staging::Staged
        : Staging::Failed;
}

RealmNoteWriter::Staging RealmNoteWriter::stageNewPaperclip(const Paperclip &paperclip, QList<SealedWrite> &files)
{
    // With bytes in hand the pair is queued for sealing; otherwise only a pair written ahead can
    // supply the files.
    if (paperclip.data && paperclip.thumbnailData)
        return appendAttachmentPair(paperclip, files) ? Staging::Staged : Staging::Failed;
    return stageWrittenAheadPair(paperclip.identifier);
}

bool RealmNoteWriter::stageAttachmentPairRemoval(const QString &attachmentIdentifier)
{
    // No file can be named by another identifier: nothing to remove.
    if (!IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
        return true;
    // The picture and its thumbnail are staged for removal together.
    return m_sideFiles.stageRemoval(SideFileJournal::Directory::Attachment, attachmentIdentifier,
        SideFileReader::thumbnailName(attachmentIdentifier));
}

std::optional<RealmNoteWriter::NoteObjects> RealmNoteWriter::makeNoteObjects(const Note &note)
{
    // The two differ only in whether the content bytes may be taken out of the note to save a
    // copy.
    return makeObjects(note, nullptr);
}

std::optional<RealmNoteWriter::NoteObjects> RealmNoteWriter::makeNoteObjectsTakingContent(Note &note)
{
    return makeObjects(note, &note);
}

bool RealmNoteWriter::stagePreparedContent(const PreparedSideFiles::NewNoteContent &content, Note *takeContentFrom)
{
    if (!m_sideFiles.stageWritten(
            SideFileJournal::Directory::Content, content.contentIdentifier, content.temporaryName))
        return false;
    // Once the prepared file is staged the bytes are stored, so the note gives up its copy.
    if (takeContentFrom)
        takeContentFrom->convenienceContentData.reset();
    return true;
}

bool RealmNoteWriter::stageTakenContent(Note &note, const QString &fileName)
{
    const std::optional<QByteArray> sealed
        = EncryptedContainer::sealInPlace(*std::exchange(note.convenienceContentData, std::nullopt), m_blobPassword);
    if (!sealed) {
        qWarning().noquote() << "RealmManager: an entry's content could not be sealed";
        return false;
    }
    if (m_sideFiles.stageWrite(SideFileJournal::Directory::Content, fileName, *sealed))
        return true;
    // When staging fails, the sealed bytes are opened again so the caller's note carries its
    // content once more.
    note.convenienceContentData = EncryptedContainer::open(*sealed, m_blobPassword).plaintext;
    return false;
}

std::optional<RealmNoteWriter::NoteObjects> RealmNoteWriter::makeObjects(const Note &note, Note *takeContentFrom)
{
    if (!carriesItsParts(note)) {
        qWarning().noquote() << "RealmManager: an entry to add must carry its content, attachments and tags";
        return std::nullopt;
    }
    if (m_blobPassword.isEmpty()) {
        qWarning().noquote() << "RealmManager: no entry is stored while the side-file password is missing";
        return std::nullopt;
    }
    // This is the journal position before anything is staged; discardSince(mark) undoes every
    // stage that this call made.
    const qsizetype mark = m_sideFiles.mark();
    NoteObjects objects;
    const std::optional<PreparedSideFiles::NewNoteContent> prepared
        = m_prepared ? m_prepared->takeNewNoteContent(note.identifier, *note.convenienceContentData) : std::nullopt;
    objects.content.identifier
        = prepared ? prepared->contentIdentifier : IdentifierPrefixes::newIdentifier(IdentifierPrefixes::content());
    objects.content.noteIdentifier = note.identifier;
    QList<SealedWrite> files;
    // The content is queued for sealing only when it is neither taken from the note nor prepared.
    if (!takeContentFrom && !prepared)
        files.append({ SideFileJournal::Directory::Content, objects.content.identifier, *note.convenienceContentData });
    bool written = true;
    for (const Paperclip &paperclip : *note.conveniencePaperclips) {
        if (!written)
            break;
        if (paperclip.status == PaperclipStatus::Deleted)
            continue;
        const Staging staged = stageNewPaperclip(paperclip, files);
        // A paperclip with no bytes and no prepared files gets no record.
        if (staged == Staging::Missing)
            continue;
        written = staged == Staging::Staged;
        // The record is appended even when staging failed; the loop then stops, and the failure
        // discards all of it.
        objects.attachments.append(attachmentRecord(paperclip, note.identifier));
    }
    // A taken content goes last: nothing after it can fail and discard it. So does one written ahead,
    // whose temporary is then the journal's.
    if (prepared) {
        // The other files are sealed and staged first, and the prepared content comes last, so a
        // failure earlier on never hands its temporary to the journal.
        written = written && stageSealed(files) && stagePreparedContent(*prepared, takeContentFrom);
        // Not staged, the temporary is still ours.
        if (!written)
            QFile::remove(
                QDir(m_sideFiles.directoryPath(SideFileJournal::Directory::Content)).filePath(prepared->temporaryName));
    } else {
        // stageTakenContent empties the note, so it runs only after every other stage has
        // succeeded.
        written = written && stageSealed(files)
            && (!takeContentFrom || stageTakenContent(*takeContentFrom, objects.content.identifier));
    }
    if (!written) {
        m_sideFiles.discardSince(mark);
        return std::nullopt;
    }
    // The records are built only once every file is staged, so a failure never returns records
    // whose files are missing.
    setNewNoteRecords(objects, note);
    return objects;
}

std::optional<RealmNoteWriter::NoteObjects> RealmNoteWriter::makeCopiedNoteObjects(
    const Note &note, const PreparedSideFiles::NoteCopy &copy)
{
    // A copy needs a preparation to take its files from, a tag log to rebuild the assignments, and
    // a copy with no problem.
    if (!m_prepared || !note.convenienceTagAssignmentLog || copy.problem)
        return std::nullopt;
    const qsizetype mark = m_sideFiles.mark();
    const auto stage = [&](SideFileJournal::Directory directory, const QString &fileName) {
        return stageCopied(directory, fileName) == Staging::Staged;
    };
    NoteObjects objects;
    objects.content.identifier = copy.contentIdentifier;
    objects.content.noteIdentifier = note.identifier;
    bool staged = stage(SideFileJournal::Directory::Content, copy.contentIdentifier);
    for (const RealmAttachment &attachment : copy.attachments) {
        // Each attachment needs both its picture and its thumbnail; after the first failure the &&
        // skips the remaining stages, and the failure branch below discards the whole copy.
        staged = staged && stage(SideFileJournal::Directory::Attachment, attachment.identifier)
            && stage(SideFileJournal::Directory::Attachment, SideFileReader::thumbnailName(attachment.identifier));
        objects.attachments.append(attachment);
    }
    if (!staged) {
        m_sideFiles.discardSince(mark);
        return std::nullopt;
    }
    setNewNoteRecords(objects, note);
    return objects;
}

RealmNoteWriter::NoteUpdate RealmNoteWriter::updateNote(const Note &note)
{
    if (!carriesItsParts(note)) {
        qWarning().noquote() << "RealmManager: an entry to update must carry its content, attachments and tags";
        return {};
    }
    if (m_blobPassword.isEmpty()) {
        qWarning().noquote() << "RealmManager: no entry is stored while the side-file password is missing";
        return {};
    }
    // Its search text, which the update replaces, is not read: megabytes of it would be made text only
    // to be dropped.
    std::optional<RealmNote> record;
    // An entry that cannot be read, or does not exist, gives an empty update and stages nothing.
    if (!m_records.readRealmNote(note.identifier, record, NoteFields::AllButSearchText) || !record)
        return {};
    std::optional<RealmContent> content;
    if (!m_records.readRealmContent(note.identifier, content) || !content
        || !IdentifierPrefixes::isIdentifier(content->identifier, IdentifierPrefixes::content()))
        return {};

    NoteUpdate update;
    // The tags first, before any file is written: a tag taken off stays off, so an assignment that
    // cannot be read fails the update.
    for (const TagAssignmentEntry &entry : *note.convenienceTagAssignmentLog) {
        // Statuses other than these two leave the stored assignments as they are.
        if (entry.status == TagAssignmentStatus::NewlyAssigned) {
            update.tagAssignmentsToAdd.append(tagAssignmentRecord(entry));
        } else if (entry.status == TagAssignmentStatus::Unassigned) {
            std::optional<RealmTagAssignment> stored;
            if (!m_records.readRealmTagAssignment(entry.identifier, stored))
                return {};
            // An unassigned tag with no stored record has nothing to remove.
            if (stored)
                update.tagAssignmentsToRemove.append(*stored);
        }
    }

    const qsizetype mark = m_sideFiles.mark();
    // The content is always rewritten under its existing identifier.
    QList<SealedWrite> files { { SideFileJournal::Directory::Content, content->identifier,
        *note.convenienceContentData } };
    bool written = true;
    for (const Paperclip &paperclip : *note.conveniencePaperclips) {
        if (!written)
            break;
        // New paperclips are staged as for a new entry; other statuses leave the stored attachment
        // alone.
        if (paperclip.status == PaperclipStatus::New) {
            const Staging staged = stageNewPaperclip(paperclip, files);
            if (staged == Staging::Missing)
                continue;
            written = staged == Staging::Staged;
            update.attachmentsToAdd.append(attachmentRecord(paperclip, note.identifier));
        } else if (paperclip.status == PaperclipStatus::Deleted) {
            // A record that cannot be read would outlive its files.
            std::optional<RealmAttachment> stored;
            // A failed read ends the loop through written, before the record could outlive its
            // files.
            written = m_records.readRealmAttachment(paperclip.identifier, stored)
                && stageAttachmentPairRemoval(paperclip.identifier);
            // A paperclip with no stored record still has its file removal staged, but adds
            // nothing to remove.
            if (stored)
                update.attachmentsToRemove.append(*stored);
        }
    }
    // stageSealed runs only when the paperclip loop succeeded; either failure discards every stage
    // of this update.
    written = written && stageSealed(files);
    if (!written) {
        m_sideFiles.discardSince(mark);
        return {};
    }
    // The stored record keeps its identifier and dateCreated; the rest comes from the note.
    setFields(*record, note);
    record->dateEdited = note.dateEdited;
    update.content = content;
    update.note = record;
    return update;
}

bool RealmNoteWriter::deleteNote(const RealmNote &record)
{
    // Records that cannot be read would leave their files behind once the records are gone.
    std::optional<RealmContent> content;
    if (!m_records.readRealmContent(record.identifier, content))
        return false;
    // A failed read of the attachment list answers false before anything is staged.
    const std::optional<QStringList> read = RecordQueries::identifiersIn(m_records.realmAttachmentsOfNote(record.identifier));
    if (!read)
        return false;
    const QStringList &attachments = *read;

    // The removals are staged first: when the database refuses them, nothing is deleted.
    const qsizetype mark = m_sideFiles.mark();
    bool staged = true;
    // A content file is removed only when a content record with a valid content identifier exists.
    if (content && IdentifierPrefixes::isIdentifier(content->identifier, IdentifierPrefixes::content()))
        staged = m_sideFiles.stageRemoval(SideFileJournal::Directory::Content, content->identifier);
    for (const QString &attachment : attachments) {
        // After the first failure the remaining removals are not staged.
        if (staged)
            staged = stageAttachmentPairRemoval(attachment);
    }
    if (!staged) {
        m_sideFiles.discardSince(mark);
        return false;
    }

    // A missing content record counts as already deleted.
    bool deleted = !content || m_realm.remove(*content);
    // A query removal answers a count, negative on failure; keeping deleted on the right of the &&
    // lets each removal run even after an earlier one failed.
    deleted = m_realm.remove(m_realm.objects<RealmAttachment>().where(
                  Predicate::equal(RealmAttachmentKeys::noteIdentifier, record.identifier)))
            >= 0
        && deleted;
    deleted = m_realm.remove(m_realm.objects<RealmTagAssignment>().where(
                  Predicate::equal(RealmTagAssignmentKeys::noteIdentifier, record.identifier)))
            >= 0
        && deleted;
    // The entry's own record goes last; the answer is false if any removal failed.
    return m_realm.remove(record) && deleted;
}
