// SPDX-License-Identifier: MIT
#include "store/RealmBulkOperations.h"

#include "platform/Progress.h"
#include "store/IdentifierPrefixes.h"
#include "store/SideFileReader.h"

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

// Why a side file did not open, in words for the user; what names the file as the user knows it.
QString problemInWords(const SideFileReader::Read &read, const QString &what)
{
    switch (read.problem) {
    case SideFileReader::Problem::Missing:
        return QStringLiteral("%1 is missing.").arg(what);
    case SideFileReader::Problem::Unreadable:
        return QStringLiteral("%1 cannot be read: %2.").arg(what, read.reason);
    case SideFileReader::Problem::Damaged:
        return QStringLiteral("%1 is damaged: it fails its check.").arg(what);
    case SideFileReader::Problem::NoPassword:
    case SideFileReader::Problem::None:
        break;
    }
    return QStringLiteral("The library holds no password for its files.");
}
}

RealmBulkOperations::RealmBulkOperations(RealmManager &manager, SideFileJournal &sideFiles)
    : m_manager(manager)
    , m_realm(*manager.realm())
    , m_sideFiles(sideFiles)
{ }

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
        = moveNotes(m_manager.realmNotes(fromFolderIdentifier), 1, toFolderIdentifier);
    const Query<RealmNote> rows
        = m_realm.objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::folderIdentifier, fromFolderIdentifier));
    if (!moved || m_realm.setText(rows, RealmNoteKeys::folderIdentifier, toFolderIdentifier) != moved->size())
        return std::nullopt;
    return moved;
}

std::optional<QList<RealmNote>> RealmBulkOperations::moveNotes(
    const QStringList &noteIdentifiers, const QString &toFolderIdentifier)
{
    return moveNotes(m_manager.realmNotesWithIdentifiers(noteIdentifiers), 0, toFolderIdentifier);
}

std::optional<QList<RealmManager::NoteObjects>> RealmBulkOperations::copyNotes(
    const QStringList &noteIdentifiers, const QString &toFolderIdentifier, QList<UncopiedNote> *uncopied)
{
    const std::optional<QList<RealmNote>> sources = m_manager.realmNotesWithIdentifiers(noteIdentifiers);
    if (!sources)
        return std::nullopt;
    BulkProgress progress(sources->size());
    const qsizetype mark = m_sideFiles.mark();
    const SideFileReader files(m_sideFiles, m_manager.blobPassword());
    QList<RealmManager::NoteObjects> copies;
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
        if (!m_manager.readRealmContent(source.identifier, contentRecord))
            return false;
        if (!contentRecord
            || !IdentifierPrefixes::isIdentifier(contentRecord->identifier, IdentifierPrefixes::content()))
            return leaveOut(QStringLiteral("The library holds no record of its text."));
        const SideFileReader::Read content = files.open(SideFileJournal::Directory::Content, contentRecord->identifier);
        if (!content.bytes)
            return leaveOut(problemInWords(content, QStringLiteral("Its text")));
        const QString copyIdentifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());

        Paperclips paperclips;
        const std::optional<QStringList> attachments = m_manager.realmAttachments(source.identifier);
        if (!attachments)
            return false;
        for (const QString &attachment : *attachments) {
            std::optional<RealmAttachment> record;
            if (!m_manager.readRealmAttachment(attachment, record))
                return false;
            if (!record)
                continue;
            // The picture as it was attached, not the file that holds it.
            const QString name = record->filename.trimmed().isEmpty()
                ? QString()
                : QStringLiteral(" \u201c%1\u201d").arg(record->filename);
            const QString picture = QStringLiteral("Its picture") + name;
            if (!IdentifierPrefixes::isIdentifier(record->identifier, IdentifierPrefixes::attachment()))
                return leaveOut(QStringLiteral("%1 has no file in the library.").arg(picture));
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
        const std::optional<QList<RealmTagAssignment>> assignments = m_manager.realmTagAssignments(source.identifier);
        if (!assignments)
            return false;
        TagAssignmentLog tags;
        for (const RealmTagAssignment &assignment : *assignments)
            tags.add({ IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()), assignment.tagIdentifier,
                copyIdentifier, TagAssignmentStatus::NewlyAssigned });

        // A copy starts as last edited when its source was made.
        std::optional<RealmManager::NoteObjects> objects = m_manager.makeNoteObjects(
            Note::initWithIdentifier(copyIdentifier, toFolderIdentifier, source.summary, source.searchable,
                source.dateCreated, source.dateCreated, source.dateAssigned, source.timeZoneIdentifier, source.favorite,
                source.weather, source.latitude, source.longitude, content.bytes, paperclips, tags));
        if (!objects)
            return false;
        copies.append(std::move(*objects));
        return true;
    };
    for (const RealmNote &source : *sources) {
        if (!copy(source)) {
            m_sideFiles.discardSince(mark);
            return std::nullopt;
        }
        progress.entryDone();
    }
    return copies;
}

bool RealmBulkOperations::emptyTrash()
{
    const std::optional<QString> trash = m_manager.trashFolderIdentifier();
    if (!trash)
        return false;
    // A read that fails is no empty Trash, and files whose records cannot be read are not left
    // behind by the records' removal: either fails the whole change.
    const std::optional<QStringList> read = m_manager.noteIdentifiers(*trash);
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
