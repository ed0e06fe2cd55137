// SPDX-License-Identifier: MIT

#include "store/EntryReads.h"
#include "platform/ObjectDatabase.h"
#include "platform/TextCollation.h"
#include "store/RealmManager.h"
#include "store/RecordQueries.h"
#include "store/RecordValues.h"
#include "store/SealedFiles.h"
#include "store/SideFileReader.h"

#include <QSet>

#include <algorithm>

namespace {

// Why the text cannot be read when its record cannot.
QString recordUnreadable()
{
    // The one message both detachedContentRead's deferred read and contentProblem give when the
    // entry's content record cannot be read, so the user sees the same words on either path.
    return QStringLiteral("The library could not be read.");
}

}

// Only the pointer is kept. Each method checks it for null before touching the store, so an object
// made while no library is open can still be called.
EntryReads::EntryReads(const RealmManager *realm)
    : m_realm(realm)
{ }

std::optional<QList<Note>> EntryReads::allNotes() const
{
    // No library gives an empty list rather than none, so callers can tell "nothing open" from a
    // failed read.
    if (!m_realm)
        return QList<Note>();
    // recordsOf reads every RealmNote, and valuesOf turns each record into a Note through
    // Note::initFromRealmNote.
    return RecordValues::valuesOf(
        RecordQueries::recordsOf(m_realm->realm()->objects<RealmNote>()), &Note::initFromRealmNote);
}

std::optional<QList<Note>> EntryReads::notesWithTags(const QStringList &tagIdentifiers) const
{
    // Returning early on an empty tag list also means the loop below runs at least once, so common
    // is always set by the time it is dereferenced after the loop.
    if (!m_realm || tagIdentifiers.isEmpty())
        return QList<Note>();
    const ObjectDatabase &realm = *m_realm->realm();
    // This stays unset until the first tag, so that tag's set is taken whole. Starting from an
    // empty set would make every intersection empty.
    std::optional<QSet<QString>> common;
    for (const QString &tagIdentifier : tagIdentifiers) {
        QSet<QString> tagged;
        // For one tag, only the noteIdentifier column of its assignments is read, not whole
        // records.
        const bool read = realm.objects<RealmTagAssignment>()
                              .where(Predicate::equal(RealmTagAssignmentKeys::tagIdentifier, tagIdentifier))
                              .only({ RealmTagAssignmentKeys::noteIdentifier })
                              .forEach([&](const RealmTagAssignment &assignment) {
                                  // A QSet absorbs duplicate assignments of the same tag to one
                                  // note.
                                  tagged.insert(assignment.noteIdentifier);
                                  return true;
                              });
        // One failed tag read makes the whole answer none, never a partial list.
        if (!read)
            return std::nullopt;
        // Example: tag A on {n1, n2} and tag B on {n2, n3} leave common = {n2}.
        if (common)
            common->intersect(tagged);
        else
            common = std::move(tagged);
    }
    // No note carries every tag, so the second query is skipped.
    if (common->isEmpty())
        return QList<Note>();
    // The surviving identifiers come from a QSet, so their order means nothing; the notes come
    // back in the order this query yields them.
    return RecordValues::valuesOf(RecordQueries::recordsOf(realm.objects<RealmNote>().where(
                                      Predicate::in(RealmNoteKeys::identifier, common->values()))),
        &Note::initFromRealmNote);
}

std::optional<Note> EntryReads::note(const QString &identifier) const
{
    std::optional<Note> note;
    // readNote's bool is dropped here, so a failed read and a missing entry both leave note none.
    readNote(identifier, note);
    return note;
}

bool EntryReads::readNote(const QString &identifier, std::optional<Note> &note) const
{
    return readNote(identifier, note, NoteFields::All);
}

bool EntryReads::readNote(const QString &identifier, std::optional<Note> &note, NoteFields fields) const
{
    // Resetting first means a false return never leaves an earlier value in the caller's optional.
    note.reset();
    std::optional<RealmNote> record;
    // No library and a failed record read both answer false. The fields argument limits which
    // columns readRealmNote fills.
    if (!m_realm || !m_realm->records().readRealmNote(identifier, record, fields))
        return false;
    // A read that succeeded but found no record returns true with note still none.
    if (record)
        note = Note::initFromRealmNote(*record);
    return true;
}

std::optional<QList<Note>> EntryReads::notesWithIdentifiers(const QStringList &identifiers) const
{
    return notesWithIdentifiers(identifiers, NoteFields::All);
}

std::optional<QList<Note>> EntryReads::notesWithIdentifiers(const QStringList &identifiers, NoteFields fields) const
{
    // With no library this gives an empty list without querying; otherwise each record found is
    // converted as in allNotes.
    return m_realm ? RecordValues::valuesOf(
               m_realm->records().realmNotesWithIdentifiers(identifiers, fields), &Note::initFromRealmNote)
                   : QList<Note>();
}

std::optional<QHash<QString, qint64>> EntryReads::searchTextSizes(const QStringList &identifiers) const
{
    QHash<QString, qint64> sizes;
    if (!m_realm || identifiers.isEmpty())
        return sizes;
    // The identifiers' index gives the row ids; each row's header then gives its text's size.
    const ObjectDatabase &realm = *m_realm->realm();
    // found and rows are appended together, so index i in each names the same record.
    QStringList found;
    QList<qint64> rows;
    // Only the identifier column is read here, which keeps the possibly large search texts out of
    // memory.
    const bool read = realm.objects<RealmNote>()
                          .where(Predicate::in(RealmNoteKeys::identifier, identifiers))
                          .only({ RealmNoteKeys::identifier })
                          .forEach([&](const RealmNote &record) {
                              found.append(record.identifier);
                              rows.append(record.rowId());
                              return true;
                          });
    // The size query runs only when the identifier read succeeded; a failure in either step leaves
    // bytes none.
    const std::optional<QList<qint64>> bytes
        = read ? realm.valueSizes<RealmNote>(rows, RealmNoteKeys::searchable) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    // This pairs sizes with identifiers by index, relying on bytes holding one size per row in the
    // order of rows. Identifiers with no record are simply absent from the map.
    for (qsizetype i = 0; i < found.size(); ++i)
        sizes.insert(found.at(i), bytes->at(i));
    return sizes;
}

std::optional<QByteArray> EntryReads::contentData(const QString &noteIdentifier) const
{
    const SealedFiles files(m_realm);
    // Either step answering none (no sealed bytes, or bytes that do not open) makes the result
    // none.
    const std::optional<QByteArray> sealed = files.sealedContentData(noteIdentifier);
    return sealed ? files.openSealedData(*sealed) : std::nullopt;
}

EntryReads::DetachedContentRead EntryReads::detachedContentRead(const QString &noteIdentifier) const
{
    // Without a library the pair's first member is 0, and the deferred read gives a ContentRead
    // with no data and no problem.
    if (!m_realm)
        return { 0, [] { return ContentRead(); } };
    std::optional<RealmContent> content;
    // The content record is read only when a blob password is set; otherwise content stays none
    // for SideFileReader. A failed record read with a password set defers the recordUnreadable
    // message to the returned read.
    if (!m_realm->blobPassword().isEmpty() && !m_realm->records().readRealmContent(noteIdentifier, content))
        return { 0, [] { return ContentRead { std::nullopt, recordUnreadable() }; } };
    // The record is read now, on this thread; only the returned callable reads the file, later.
    return SideFileReader(m_realm->sideFileJournal(), m_realm->blobPassword()).detachedContentRead(content);
}

std::optional<QByteArray> EntryReads::contentVersion(const QString &noteIdentifier) const
{
    if (!m_realm)
        return std::nullopt;
    std::optional<RealmContent> content;
    // Unlike detachedContentRead, the record is read whether or not a password is set; a failed
    // read gives none.
    if (!m_realm->records().readRealmContent(noteIdentifier, content))
        return std::nullopt;
    return SideFileReader(m_realm->sideFileJournal(), m_realm->blobPassword()).contentVersion(content);
}

std::optional<QString> EntryReads::contentProblem(const QString &noteIdentifier) const
{
    if (!m_realm)
        return std::nullopt;
    const SideFileReader files(m_realm->sideFileJournal(), m_realm->blobPassword());
    // With no password the record is not read at all, and the answer is whatever SideFileReader
    // gives for no content.
    if (m_realm->blobPassword().isEmpty())
        return files.contentProblem(std::nullopt);
    std::optional<RealmContent> content;
    // A failed record read counts as a problem and yields the shared message, not none.
    if (!m_realm->records().readRealmContent(noteIdentifier, content))
        return recordUnreadable();
    return files.contentProblem(content);
}

std::optional<QStringList> EntryReads::attachments(const QString &noteIdentifier) const
{
    if (!m_realm)
        return QStringList();
    // identifiersIn keeps only the identifiers of the attachment records read for the note.
    return RecordQueries::identifiersIn(m_realm->records().realmAttachmentsOfNote(noteIdentifier));
}

std::optional<QList<Attachment>> EntryReads::noteAttachments(const QString &noteIdentifier) const
{
    return m_realm ? RecordValues::valuesOf(
               m_realm->records().realmAttachmentsOfNote(noteIdentifier), &Attachment::initFromRealmAttachment)
                   : QList<Attachment>();
}

std::optional<QByteArray> EntryReads::attachmentData(const QString &attachmentIdentifier) const
{
    const SealedFiles files(m_realm);
    const std::optional<SideFileReader> reader = files.sideFileReader();
    // When SealedFiles gives no reader, the whole answer is none before any data is looked up.
    const std::optional<QByteArray> sealed = reader ? reader->sealedAttachmentData(attachmentIdentifier) : std::nullopt;
    return sealed ? files.openSealedData(*sealed) : std::nullopt;
}

std::optional<QByteArray> EntryReads::attachmentThumbnailData(const QString &attachmentIdentifier) const
{
    const SealedFiles files(m_realm);
    const std::optional<SideFileReader> reader = files.sideFileReader();
    const std::optional<QByteArray> sealed
        = reader ? reader->sealedAttachmentThumbnailData(attachmentIdentifier) : std::nullopt;
    return sealed ? files.openSealedData(*sealed) : std::nullopt;
}

std::optional<Attachment> EntryReads::attachment(const QString &attachmentIdentifier) const
{
    std::optional<Attachment> attachment;
    readAttachment(attachmentIdentifier, attachment);
    return attachment;
}

bool EntryReads::readAttachment(const QString &attachmentIdentifier, std::optional<Attachment> &attachment) const
{
    // A null records pointer stands for "no library"; readValue receives it along with the record
    // reader and the converter.
    return RecordValues::readValue(m_realm ? &m_realm->records() : nullptr, &RealmRecords::readRealmAttachment, attachmentIdentifier,
        &Attachment::initFromRealmAttachment, attachment);
}

std::optional<QList<Tag>> EntryReads::allTags() const
{
    if (!m_realm)
        return QList<Tag>();
    // Sorted here: in SQL each comparison converts both names from UTF-8 first, which costs over
    // 100 ms with 20,000 tags.
    std::optional<QList<RealmTag>> tags = RecordQueries::recordsOf(m_realm->realm()->objects<RealmTag>());
    // Sorting happens only when the read succeeded. stable_sort keeps database order for names
    // that collate as equal.
    if (tags) {
        std::stable_sort(tags->begin(), tags->end(),
            [](const RealmTag &a, const RealmTag &b) { return TextCollation::lessThan(a.name, b.name); });
    }
    return RecordValues::valuesOf(tags, &Tag::initFromRealmTag);
}

std::optional<Tag> EntryReads::tag(const QString &identifier) const
{
    std::optional<Tag> tag;
    readTag(identifier, tag);
    return tag;
}

bool EntryReads::readTag(const QString &identifier, std::optional<Tag> &tag) const
{
    // Same shape as readAttachment, with the tag record reader and converter.
    return RecordValues::readValue(m_realm ? &m_realm->records() : nullptr, &RealmRecords::readRealmTag, identifier, &Tag::initFromRealmTag, tag);
}

std::optional<QList<TagAssignment>> EntryReads::tagAssignments(const QString &noteIdentifier) const
{
    if (!m_realm)
        return QList<TagAssignment>();
    // The note's assignment records are read through RealmRecords and each one is converted.
    return RecordValues::valuesOf(
        m_realm->records().realmTagAssignments(noteIdentifier), &TagAssignment::initFromRealmTagAssignment);
}
