// SPDX-License-Identifier: MIT

#include "store/EntryReads.h"
#include "store/RealmManager.h"
#include "store/RealmNoteScans.h"
#include "store/RealmSideFiles.h"
#include "store/RecordValues.h"

EntryReads::EntryReads(const NoteManager &manager)
    : m_manager(manager)
{ }

std::optional<QList<Note>> EntryReads::allNotes() const
{
    return realm() ? RecordValues::valuesOf(realm()->records().allRealmNotes(), &Note::initFromRealmNote)
                   : QList<Note>();
}

std::optional<QList<Note>> EntryReads::notesWithTags(const QStringList &tagIdentifiers) const
{
    if (!realm() || tagIdentifiers.isEmpty())
        return QList<Note>();
    return RecordValues::valuesOf(realm()->records().realmNotesWithTags(tagIdentifiers), &Note::initFromRealmNote);
}

std::optional<Note> EntryReads::note(const QString &identifier) const
{
    std::optional<Note> note;
    readNote(identifier, note);
    return note;
}

bool EntryReads::readNote(const QString &identifier, std::optional<Note> &note) const
{
    return readNote(identifier, note, NoteFields::All);
}

bool EntryReads::readNote(const QString &identifier, std::optional<Note> &note, NoteFields fields) const
{
    note.reset();
    std::optional<RealmNote> record;
    if (!realm() || !realm()->records().readRealmNote(identifier, record, fields))
        return false;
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
    return realm() ? RecordValues::valuesOf(
               realm()->records().realmNotesWithIdentifiers(identifiers, fields), &Note::initFromRealmNote)
                   : QList<Note>();
}

std::optional<QHash<QString, qint64>> EntryReads::searchTextSizes(const QStringList &identifiers) const
{
    return realm() ? realm()->noteScans().searchTextSizes(identifiers) : QHash<QString, qint64>();
}

std::optional<QByteArray> EntryReads::contentData(const QString &noteIdentifier) const
{
    return realm() ? realm()->sideFiles().contentData(noteIdentifier) : std::nullopt;
}

EntryReads::DetachedContentRead EntryReads::detachedContentRead(const QString &noteIdentifier) const
{
    if (!realm())
        return { 0, [] { return ContentRead(); } };
    return realm()->sideFiles().detachedContentRead(noteIdentifier);
}

std::optional<QByteArray> EntryReads::contentVersion(const QString &noteIdentifier) const
{
    return realm() ? realm()->sideFiles().contentVersion(noteIdentifier) : std::nullopt;
}

std::optional<QString> EntryReads::contentProblem(const QString &noteIdentifier) const
{
    return realm() ? realm()->sideFiles().contentProblem(noteIdentifier) : std::nullopt;
}

std::optional<QStringList> EntryReads::attachments(const QString &noteIdentifier) const
{
    return realm() ? realm()->records().realmAttachments(noteIdentifier) : QStringList();
}

std::optional<QList<Attachment>> EntryReads::noteAttachments(const QString &noteIdentifier) const
{
    return realm() ? RecordValues::valuesOf(
               realm()->records().realmAttachmentsOfNote(noteIdentifier), &Attachment::initFromRealmAttachment)
                   : QList<Attachment>();
}

std::optional<QByteArray> EntryReads::attachmentData(const QString &attachmentIdentifier) const
{
    return realm() ? realm()->sideFiles().attachmentData(attachmentIdentifier) : std::nullopt;
}

std::optional<QByteArray> EntryReads::attachmentThumbnailData(const QString &attachmentIdentifier) const
{
    return realm() ? realm()->sideFiles().attachmentThumbnailData(attachmentIdentifier) : std::nullopt;
}

std::optional<Attachment> EntryReads::attachment(const QString &attachmentIdentifier) const
{
    std::optional<Attachment> attachment;
    readAttachment(attachmentIdentifier, attachment);
    return attachment;
}

bool EntryReads::readAttachment(const QString &attachmentIdentifier, std::optional<Attachment> &attachment) const
{
    return RecordValues::readValue(realm(), &RealmRecords::readRealmAttachment, attachmentIdentifier,
        &Attachment::initFromRealmAttachment, attachment);
}

std::optional<QList<Tag>> EntryReads::allTags() const
{
    return realm() ? RecordValues::valuesOf(realm()->records().allRealmTags(), &Tag::initFromRealmTag) : QList<Tag>();
}

std::optional<Tag> EntryReads::tag(const QString &identifier) const
{
    std::optional<Tag> tag;
    readTag(identifier, tag);
    return tag;
}

bool EntryReads::readTag(const QString &identifier, std::optional<Tag> &tag) const
{
    return RecordValues::readValue(realm(), &RealmRecords::readRealmTag, identifier, &Tag::initFromRealmTag, tag);
}

std::optional<QList<TagAssignment>> EntryReads::tagAssignments(const QString &noteIdentifier) const
{
    return realm() ? RecordValues::valuesOf(
               realm()->records().realmTagAssignments(noteIdentifier), &TagAssignment::initFromRealmTagAssignment)
                   : QList<TagAssignment>();
}
