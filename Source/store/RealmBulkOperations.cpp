// SPDX-License-Identifier: MIT

#include "store/RealmBulkOperations.h"
#include "store/PreparationControl.h"
#include "platform/Progress.h"
#include "store/EncryptedContainer.h"
#include "store/IdentifierPrefixes.h"
#include "store/RealmRecords.h"
#include "store/RecordQueries.h"
#include "store/SideFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

// Entries an Empty Trash deletes between two progress reports.
constexpr qsizetype EmptyTrashSlice = 100;

// Publishes a bulk operation's progress every 100 entries, and completes it at the end.
class BulkProgress
{
public:
    explicit BulkProgress(qint64 total)
        : m_progress(total)
    { }
    ~BulkProgress() { m_progress.setCompletedUnitCount(m_progress.totalUnitCount()); }
    void entryDone()
    {
        if (++m_done % 100 == 0)
            m_progress.setCompletedUnitCount(m_done);
    }

private:
    Progress m_progress;
    qint64 m_done = 0;
};

QString problemInWords(SideFileReader::Problem problem, const QString &reason, const QString &what)
{
    return SideFileReader::problemInWords(problem, reason, what);
}

QString problemInWords(const SideFileReader::Read &read, const QString &what)
{
    return problemInWords(read.problem, read.reason, what);
}

QString noTextRecord()
{
    return QStringLiteral("The library holds no record of its text.");
}

// An attachment as the user knows it: by the name of the file it was attached from.
QString pictureName(const RealmAttachment &record)
{
    return record.filename.trimmed().isEmpty() ? QString() : QStringLiteral(" \u201c%1\u201d").arg(record.filename);
}

QString pictureWithoutFile(const QString &name)
{
    return QStringLiteral("Its picture%1 has no file in the library.").arg(name);
}

// The entries set-wise reads take at once.
constexpr qsizetype ReadSlice = 500;

// The copy of source, made now, as a new entry: the source's fields, last edited when its source was
// made. Its search text is left to the database to copy from the source's row (NoteObjects::
// searchTextFromRow): read here, a long one would pass through memory twice over.
Note copyOf(const RealmNote &source, const QString &copyIdentifier, const QString &toFolderIdentifier,
    std::optional<QByteArray> content, const Paperclips &paperclips, const TagAssignmentLog &tags)
{
    return Note::initWithIdentifier(copyIdentifier, toFolderIdentifier, source.summary, QString(), source.dateCreated,
        source.dateCreated, source.dateAssigned, source.timeZoneIdentifier, source.favorite, source.weather,
        source.latitude, source.longitude, std::move(content), paperclips, tags);
}

// A source to copy ahead, as its records were read.
struct PlannedCopy
{
    RealmNote source;
    std::optional<QString> contentIdentifier;
    QList<RealmAttachment> attachments;
};

// The sources not yet in the target, with their content and attachment records, read from database a
// slice of sources at a time, set-wise; none when a read failed.
std::optional<QList<PlannedCopy>> planCopies(
    const ObjectDatabase &database, const QStringList &noteIdentifiers, const QString &toFolderIdentifier)
{
    QList<PlannedCopy> plan;
    if (noteIdentifiers.isEmpty())
        return plan;
    // The fields a copy made ahead is checked by; the search text, as long as the text, stays unread.
    const bool sourcesRead = database.objects<RealmNote>()
                                 .where(Predicate::in(RealmNoteKeys::identifier, noteIdentifiers))
                                 .only({ RealmNoteKeys::identifier, RealmNoteKeys::folderIdentifier,
                                     RealmNoteKeys::summary, RealmNoteKeys::dateEdited })
                                 .forEach([&](const RealmNote &source) {
                                     if (source.folderIdentifier != toFolderIdentifier)
                                         plan.append({ source, std::nullopt, {} });
                                     return true;
                                 });
    if (!sourcesRead)
        return std::nullopt;
    for (qsizetype start = 0; start < plan.size(); start += ReadSlice) {
        QHash<QString, PlannedCopy *> bySource;
        QStringList slice;
        for (qsizetype i = start; i < std::min(plan.size(), start + ReadSlice); ++i) {
            slice.append(plan[i].source.identifier);
            bySource.insert(plan[i].source.identifier, &plan[i]);
        }
        const bool contentsRead = database.objects<RealmContent>()
                                      .where(Predicate::in(RealmContentKeys::noteIdentifier, slice))
                                      .forEach([&bySource](const RealmContent &content) {
                                          PlannedCopy *planned = bySource.value(content.noteIdentifier);
                                          if (planned && !planned->contentIdentifier)
                                              planned->contentIdentifier = content.identifier;
                                          return true;
                                      });
        const bool attachmentsRead = database.objects<RealmAttachment>()
                                         .where(Predicate::in(RealmAttachmentKeys::noteIdentifier, slice))
                                         .forEach([&bySource](const RealmAttachment &attachment) {
                                             if (PlannedCopy *planned = bySource.value(attachment.noteIdentifier))
                                                 planned->attachments.append(attachment);
                                             return true;
                                         });
        if (!contentsRead || !attachmentsRead)
            return std::nullopt;
    }
    return plan;
}

// On the worker: opens each file of the planned sources and seals it afresh under the copy's own
// name into a synced temporary, a piece at a time: no file is ever held whole. A file that cannot be
// written fails the whole preparation, leaving nothing behind; so does a stop, looked for before
// each source and between the pieces of a file.
PreparedSideFiles::Outcome prepareCopies(const QList<PlannedCopy> &plan, const SideFileReader &files,
    const QString &contentDirectory, const QString &attachmentDirectory, const SideFileJournal::StreamWriter &write,
    int fileCount, const PreparationControl &control)
{
    auto prepared = std::make_shared<PreparedSideFiles>();
    int done = 0;
    const auto fileDone = [&] {
        ++done;
        control.report(done, fileCount);
    };
    for (const PlannedCopy &planned : plan) {
        if (control.shouldStop())
            return { nullptr, PreparedSideFiles::Failure::Stopped, {} };
        PreparedSideFiles::NoteCopy copy;
        copy.sourceIdentifier = planned.source.identifier;
        copy.sourceDateEdited = planned.source.dateEdited;
        copy.sourceSummary = planned.source.summary;
        copy.sourceContentIdentifier = planned.contentIdentifier.value_or(QString());
        for (const RealmAttachment &attachment : planned.attachments)
            copy.sourceAttachmentIdentifiers.append(attachment.identifier);
        const qsizetype mark = prepared->count();
        const int filesDone = done + 1 + 2 * int(planned.attachments.size());
        // Files written for a source that turns out not to copy whole are dropped.
        std::optional<QString> problem;
        // Why the preparation ends before its end.
        PreparedSideFiles::Outcome failed;
        // The source's fileName sealed afresh as the copy's copyName; false when it could not be
        // written or a stop came, which ends the whole preparation. A source file that does not open
        // sets problem.
        const auto copyFile = [&](SideFileJournal::Directory directory, const QString &fileName,
                                  const QString &copyName, const QString &what) {
            const QString &folder
                = directory == SideFileJournal::Directory::Content ? contentDirectory : attachmentDirectory;
            const QString temporary = prepared->newTemporaryName(folder, copyName);
            const QString path = QDir(folder).filePath(temporary);
            const SideFileReader::SealedCopy sealed = files.reseal(
                directory, fileName, [&](const SideFileJournal::FileFiller &fill) { return write(path, fill); },
                control.stopRequested);
            if (sealed.outcome == SideFileReader::SealedCopy::Outcome::Copied) {
                prepared->addCopiedFile(directory, folder, copyName, temporary);
                fileDone();
                return true;
            }
            QFile::remove(path);
            switch (sealed.outcome) {
            case SideFileReader::SealedCopy::Outcome::SourceProblem:
                problem = problemInWords(sealed.problem, sealed.reason, what);
                return true;
            case SideFileReader::SealedCopy::Outcome::NotWritten:
                failed = { nullptr, PreparedSideFiles::Failure::NotWritten, sealed.reason };
                return false;
            case SideFileReader::SealedCopy::Outcome::Stopped:
            case SideFileReader::SealedCopy::Outcome::Copied:
                break;
            }
            failed = { nullptr, PreparedSideFiles::Failure::Stopped, {} };
            return false;
        };
        const auto copied = [&] {
            if (!planned.contentIdentifier
                || !IdentifierPrefixes::isIdentifier(*planned.contentIdentifier, IdentifierPrefixes::content())) {
                problem = noTextRecord();
                return true;
            }
            copy.copyIdentifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());
            copy.contentIdentifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::content());
            if (!copyFile(SideFileJournal::Directory::Content, *planned.contentIdentifier, copy.contentIdentifier,
                    QStringLiteral("Its text")))
                return false;
            for (const RealmAttachment &record : planned.attachments) {
                if (problem)
                    return true;
                const QString name = pictureName(record);
                if (!IdentifierPrefixes::isIdentifier(record.identifier, IdentifierPrefixes::attachment())) {
                    problem = pictureWithoutFile(name);
                    return true;
                }
                RealmAttachment attachment = record;
                attachment.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment());
                attachment.noteIdentifier = copy.copyIdentifier;
                // The small thumbnail first: a picture whose thumbnail is lost is left out unread.
                if (!copyFile(SideFileJournal::Directory::Attachment, SideFileReader::thumbnailName(record.identifier),
                        SideFileReader::thumbnailName(attachment.identifier),
                        QStringLiteral("The thumbnail of its picture") + name))
                    return false;
                if (!problem
                    && !copyFile(SideFileJournal::Directory::Attachment, record.identifier, attachment.identifier,
                        QStringLiteral("Its picture") + name))
                    return false;
                copy.attachments.append(attachment);
            }
            return true;
        };
        // What was written goes with the set.
        if (!copied())
            return failed;
        if (problem) {
            prepared->discardSince(mark);
            copy.problem = problem;
            copy.copyIdentifier.clear();
            copy.contentIdentifier.clear();
            copy.attachments.clear();
        }
        // A source left out counts all of its files as done.
        if (done != filesDone) {
            done = filesDone - 1;
            fileDone();
        }
        prepared->addNoteCopy(std::move(copy));
    }
    prepared->setHoldsEveryCopy(true);
    return { std::move(prepared), PreparedSideFiles::Failure::None, {} };
}
}

RealmBulkOperations::RealmBulkOperations(RealmRecords &records, ObjectDatabase &realm, SideFileJournal &sideFiles,
    const QString &blobPassword, PreparedSideFiles *prepared)
    : m_records(records)
    , m_realm(realm)
    , m_sideFiles(sideFiles)
    , m_blobPassword(blobPassword)
    , m_prepared(prepared)
{ }

RealmNoteWriter RealmBulkOperations::noteWriter()
{
    return RealmNoteWriter(m_records, m_realm, m_sideFiles, m_blobPassword, m_prepared);
}

std::optional<QList<RealmNote>> RealmBulkOperations::moveNotes(
    std::optional<QList<RealmNote>> notes, qint64 extraUnits, const QString &toFolderIdentifier)
{
    if (!notes)
        return std::nullopt;
    BulkProgress progress(notes->size() + extraUnits);
    for (RealmNote &note : *notes) {
        note.folderIdentifier = toFolderIdentifier;
        progress.entryDone();
    }
    return notes;
}

std::optional<QList<RealmNote>> RealmBulkOperations::moveAllNotes(
    const QString &fromFolderIdentifier, const QString &toFolderIdentifier)
{
    // The entries that match now (realmNotes), as moving them changes what the query finds. The
    // records are changed in memory first (with the progress), then their rows by one statement:
    // rewriting each whole row costs several times as much.
    std::optional<QList<RealmNote>> moved
        = moveNotes(m_records.realmNotes(fromFolderIdentifier), 1, toFolderIdentifier);
    const Query<RealmNote> rows
        = m_realm.objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::folderIdentifier, fromFolderIdentifier));
    if (!moved || m_realm.setText(rows, RealmNoteKeys::folderIdentifier, toFolderIdentifier) != moved->size())
        return std::nullopt;
    return moved;
}

std::optional<QList<RealmNote>> RealmBulkOperations::moveNotes(
    const QStringList &noteIdentifiers, const QString &toFolderIdentifier)
{
    return moveNotes(m_records.realmNotesWithIdentifiers(noteIdentifiers), 0, toFolderIdentifier);
}

std::optional<QList<RealmNoteWriter::NoteObjects>> RealmBulkOperations::copyNotes(const QStringList &noteIdentifiers,
    const QString &toFolderIdentifier, QList<UncopiedNote> *uncopied, ChangedCopySource changed)
{
    const std::optional<QList<RealmNote>> sources
        = m_records.realmNotesWithIdentifiers(noteIdentifiers, NoteFields::AllButSearchText);
    if (!sources)
        return std::nullopt;
    BulkProgress progress(sources->size());
    const qsizetype mark = m_sideFiles.mark();
    const SideFileReader files(m_sideFiles, m_blobPassword);
    PreparedSideFiles *prepared = m_prepared;
    QList<RealmNoteWriter::NoteObjects> copies;
    bool sourceChanged = false;
    // Copies one source; false when its records could not be read or its side files could not be
    // written: a copy without them would pass for a whole one. A source whose text or pictures
    // cannot be read whole is left out for the same reason, and named.
    auto copy = [&](const RealmNote &source) {
        if (source.folderIdentifier == toFolderIdentifier)
            return true;
        const auto leaveOut = [&](const QString &problem) {
            if (uncopied)
                uncopied->append({ source.identifier, source.summary, problem });
            return true;
        };
        // Without its text an entry is not copied, so its attachments are not even read; a text
        // record that cannot be read is no text missing. Each file is read once: why one does not
        // open is told from that read.
        std::optional<RealmContent> contentRecord;
        if (!m_records.readRealmContent(source.identifier, contentRecord))
            return false;
        // A copy made ahead stands while the source is stored as it was then.
        if (std::optional<PreparedSideFiles::NoteCopy> ahead
            = prepared ? prepared->takeNoteCopy(source.identifier) : std::nullopt) {
            const std::optional<QStringList> attachments = RecordQueries::identifiersIn(m_records.realmAttachmentsOfNote(source.identifier));
            if (!attachments)
                return false;
            if (ahead->sourceDateEdited == source.dateEdited && ahead->sourceSummary == source.summary
                && ahead->sourceContentIdentifier == (contentRecord ? contentRecord->identifier : QString())
                && ahead->sourceAttachmentIdentifiers == *attachments) {
                if (ahead->problem)
                    return leaveOut(*ahead->problem);
                const std::optional<TagAssignmentLog> tags = copiedTags(source.identifier, ahead->copyIdentifier);
                if (!tags)
                    return false;
                std::optional<RealmNoteWriter::NoteObjects> objects = noteWriter().makeCopiedNoteObjects(
                    copyOf(source, ahead->copyIdentifier, toFolderIdentifier, QByteArray(), Paperclips(), *tags),
                    *ahead);
                if (!objects)
                    return false;
                objects->searchTextFromRow = source.rowId();
                copies.append(std::move(*objects));
                return true;
            }
        }
        // Every copy was to be made ahead: one whose source changed meanwhile is made ahead again by
        // whoever made these, never read whole here.
        if (prepared && prepared->holdsEveryCopy()) {
            sourceChanged = true;
            if (uncopied)
                uncopied->append({ source.identifier, source.summary,
                    QStringLiteral("It changed while it was being copied."), true });
            return true;
        }
        if (!contentRecord
            || !IdentifierPrefixes::isIdentifier(contentRecord->identifier, IdentifierPrefixes::content()))
            return leaveOut(noTextRecord());
        const SideFileReader::Read content = files.open(SideFileJournal::Directory::Content, contentRecord->identifier);
        if (!content.bytes)
            return leaveOut(problemInWords(content, QStringLiteral("Its text")));
        const QString copyIdentifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());

        Paperclips paperclips;
        const std::optional<QStringList> attachments = RecordQueries::identifiersIn(m_records.realmAttachmentsOfNote(source.identifier));
        if (!attachments)
            return false;
        for (const QString &attachment : *attachments) {
            std::optional<RealmAttachment> record;
            if (!m_records.readRealmAttachment(attachment, record))
                return false;
            if (!record)
                continue;
            // The picture as it was attached, not the file that holds it.
            const QString name = pictureName(*record);
            const QString picture = QStringLiteral("Its picture") + name;
            if (!IdentifierPrefixes::isIdentifier(record->identifier, IdentifierPrefixes::attachment()))
                return leaveOut(pictureWithoutFile(name));
            // The small thumbnail first: a picture whose thumbnail is lost is left out unread.
            SideFileReader::Read thumbnail
                = files.open(SideFileJournal::Directory::Attachment, SideFileReader::thumbnailName(record->identifier));
            if (!thumbnail.bytes)
                return leaveOut(problemInWords(thumbnail, QStringLiteral("The thumbnail of its picture") + name));
            SideFileReader::Read data = files.open(SideFileJournal::Directory::Attachment, record->identifier);
            if (!data.bytes)
                return leaveOut(problemInWords(data, picture));
            paperclips.add({ IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), record->filename,
                record->type, std::move(data.bytes), std::move(thumbnail.bytes), PaperclipStatus::New });
        }
        const std::optional<TagAssignmentLog> tags = copiedTags(source.identifier, copyIdentifier);
        if (!tags)
            return false;

        std::optional<RealmNoteWriter::NoteObjects> objects = noteWriter().makeNoteObjects(
            copyOf(source, copyIdentifier, toFolderIdentifier, content.bytes, paperclips, *tags));
        if (!objects)
            return false;
        objects->searchTextFromRow = source.rowId();
        copies.append(std::move(*objects));
        return true;
    };
    for (const RealmNote &source : *sources) {
        if (!copy(source)) {
            m_sideFiles.discardSince(mark);
            return std::nullopt;
        }
        if (sourceChanged && changed == ChangedCopySource::NothingCopied) {
            // The copies are made ahead again, all of them: none is stored before the last stands.
            m_sideFiles.discardSince(mark);
            if (uncopied)
                uncopied->removeIf([](const UncopiedNote &note) { return !note.changed; });
            return QList<RealmNoteWriter::NoteObjects>();
        }
        progress.entryDone();
    }
    return copies;
}

std::optional<TagAssignmentLog> RealmBulkOperations::copiedTags(
    const QString &sourceIdentifier, const QString &copyIdentifier) const
{
    const std::optional<QList<RealmTagAssignment>> assignments
        = m_records.realmTagAssignments(sourceIdentifier);
    if (!assignments)
        return std::nullopt;
    TagAssignmentLog tags;
    for (const RealmTagAssignment &assignment : *assignments)
        tags.add({ IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()), assignment.tagIdentifier,
            copyIdentifier, TagAssignmentStatus::NewlyAssigned });
    return tags;
}

PreparedSideFiles::DetachedCopyPlanning RealmBulkOperations::detachedCopyPlanning(DatabaseConfiguration readers,
    const SideFileJournal &sideFiles, const QString &blobPassword, const QStringList &noteIdentifiers,
    const QString &toFolderIdentifier)
{
    const QString &contentDirectory = sideFiles.directoryPath(SideFileJournal::Directory::Content);
    const QString &attachmentDirectory = sideFiles.directoryPath(SideFileJournal::Directory::Attachment);
    if (blobPassword.isEmpty() || contentDirectory.isEmpty() || attachmentDirectory.isEmpty())
        return {};
    return [readers = std::move(readers), files = SideFileReader(sideFiles, blobPassword), contentDirectory,
               attachmentDirectory, write = sideFiles.streamWriter(), noteIdentifiers,
               toFolderIdentifier](const PreparationControl &control) {
        using Plan = PreparedSideFiles::CopyPlan;
        if (control.shouldStop())
            return Plan { Plan::Status::Stopped };
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(readers);
        std::optional<QList<PlannedCopy>> planned
            = reader ? planCopies(*reader, noteIdentifiers, toFolderIdentifier) : std::nullopt;
        if (!planned)
            return Plan { Plan::Status::Unreadable };
        Plan plan;
        const auto sizeOf = [](const QString &folder, const QString &fileName) {
            return qMax<qint64>(0, QFileInfo(QDir(folder).filePath(fileName)).size());
        };
        for (const PlannedCopy &copy : std::as_const(*planned)) {
            plan.fileCount += 1 + 2 * int(copy.attachments.size());
            if (copy.contentIdentifier
                && IdentifierPrefixes::isIdentifier(*copy.contentIdentifier, IdentifierPrefixes::content()))
                plan.byteCount += sizeOf(contentDirectory, *copy.contentIdentifier);
            for (const RealmAttachment &attachment : copy.attachments) {
                if (!IdentifierPrefixes::isIdentifier(attachment.identifier, IdentifierPrefixes::attachment()))
                    continue;
                plan.byteCount += sizeOf(attachmentDirectory, attachment.identifier)
                    + sizeOf(attachmentDirectory, SideFileReader::thumbnailName(attachment.identifier));
            }
        }
        if (planned->isEmpty())
            return plan;
        plan.prepare = [planned = std::move(*planned), files, contentDirectory, attachmentDirectory, write,
                           fileCount = plan.fileCount](const PreparationControl &control) {
            return prepareCopies(planned, files, contentDirectory, attachmentDirectory, write, fileCount, control);
        };
        return plan;
    };
}

bool RealmBulkOperations::emptyTrash()
{
    std::optional<RealmFolder> trash;
    if (!m_records.readRealmFolderOfType(FolderType::Trash, trash) || !trash)
        return false;
    // A read that fails is no empty Trash, and files whose records cannot be read are not left
    // behind by the records' removal: either fails the whole change.
    const std::optional<QStringList> read = m_records.noteIdentifiers(trash->identifier);
    if (!read)
        return false;
    const QStringList &notes = *read;
    BulkProgress progress(notes.size() + 1);
    if (notes.isEmpty())
        return true;

    // A slice of entries at a time, in the caller's one transaction: each slice's side files are
    // looked up together, their removals staged for the worker to carry out after the commit, and
    // the slice's records deleted set-wise; the progress that follows each slice lets the sheet draw
    // however large the Trash is.
    for (qsizetype start = 0; start < notes.size(); start += EmptyTrashSlice) {
        const QStringList slice = notes.mid(start, EmptyTrashSlice);
        QHash<QString, QString> contentOf;
        const bool contentsRead = m_realm.objects<RealmContent>()
                                      .where(Predicate::in(RealmContentKeys::noteIdentifier, slice))
                                      .forEach([&contentOf](const RealmContent &content) {
                                          contentOf.insert(content.noteIdentifier, content.identifier);
                                          return true;
                                      });
        QMultiHash<QString, QString> attachmentsOf;
        const bool attachmentsRead = m_realm.objects<RealmAttachment>()
                                         .where(Predicate::in(RealmAttachmentKeys::noteIdentifier, slice))
                                         .forEach([&attachmentsOf](const RealmAttachment &attachment) {
                                             attachmentsOf.insert(attachment.noteIdentifier, attachment.identifier);
                                             return true;
                                         });
        if (!contentsRead || !attachmentsRead)
            return false;

        for (const QString &note : slice) {
            const QString content = contentOf.value(note);
            if (IdentifierPrefixes::isIdentifier(content, IdentifierPrefixes::content())
                && !m_sideFiles.stageBackgroundRemoval(SideFileJournal::Directory::Content, content, QString()))
                return false;
            for (const QString &attachment : attachmentsOf.values(note)) {
                if (IdentifierPrefixes::isIdentifier(attachment, IdentifierPrefixes::attachment())
                    && !m_sideFiles.stageBackgroundRemoval(
                        SideFileJournal::Directory::Attachment, attachment, SideFileReader::thumbnailName(attachment)))
                    return false;
            }
        }

        if (m_realm.remove(
                m_realm.objects<RealmContent>().where(Predicate::in(RealmContentKeys::noteIdentifier, slice)))
                < 0
            || m_realm.remove(
                   m_realm.objects<RealmAttachment>().where(Predicate::in(RealmAttachmentKeys::noteIdentifier, slice)))
                < 0
            || m_realm.remove(m_realm.objects<RealmTagAssignment>().where(
                   Predicate::in(RealmTagAssignmentKeys::noteIdentifier, slice)))
                < 0
            || m_realm.remove(m_realm.objects<RealmNote>().where(Predicate::in(RealmNoteKeys::identifier, slice))) < 0)
            return false;
        for (qsizetype i = 0; i < slice.size(); ++i)
            progress.entryDone();
    }
    return true;
}
