// SPDX-License-Identifier: MIT
#include "store/RealmRecords.h"

#include "platform/ObjectDatabase.h"
#include "store/RealmSetting.h"
#include "store/RecordQueries.h"

#include <QDebug>
#include <QSet>

using RecordQueries::readFirst;
using RecordQueries::recordsOf;

namespace {

// The query reading only the fields asked for.
Query<RealmNote> withFields(const Query<RealmNote> &query, NoteFields fields)
{
    // NoteFields::All breaks out to the unchanged query at the end, so it reads every field. Any
    // value outside the three named cases does the same.
    switch (fields) {
    case NoteFields::All:
        break;
    case NoteFields::AllButSearchText: {
        // The key list is built once, on the first AllButSearchText read. It holds every property
        // of the entry record class except the searchable one, so the search text is the only
        // field left unread.
        static const QStringList keys = [] {
            QStringList keys;
            for (const RecordProperty &property : RealmNote::recordClass().properties()) {
                if (property.name != RealmNoteKeys::searchable)
                    keys << property.name;
            }
            return keys;
        }();
        return query.only(keys);
    }
    case NoteFields::Journal:
        // Journal reads only the identifier and the journal an entry belongs to. The entry's other
        // fields are not loaded.
        return query.only({ RealmNoteKeys::identifier, RealmNoteKeys::folderIdentifier });
    }
    return query;
}

// The record a read… operation found, none both when there is none and when the read failed.
template <class T, class Read> std::optional<T> foundOrNone(Read read)
{
    // The read's boolean result is discarded, so the optional stays empty both when nothing
    // matched and when the read failed. Callers that must tell these apart use the read… functions
    // directly.
    std::optional<T> record;
    read(record);
    return record;
}
}

// Settings

bool RealmRecords::putSetting(const QString &value, const QString &key)
{
    // A setting that cannot be read is not added a second time.
    std::optional<RealmSetting> record;
    // The lookup is by key alone: a found setting is changed in place below, and none found gets a
    // new record.
    if (!readFirst(database()->objects<RealmSetting>().where(Predicate::equal(RealmSettingKeys::theKey, key)), record))
        return false;
    if (!record) {
        RealmSetting added;
        added.theKey = key;
        added.theValue = value;
        return database()->add(added);
    }
    record->theValue = value;
    // The found record is written back through add with true, the same call the rename and
    // reparent functions use to store a changed record.
    return database()->add(*record, true);
}

// Journals

std::optional<RealmFolder> RealmRecords::realmFolder(const QString &identifier) const
{
    std::optional<RealmFolder> folder;
    readRealmFolder(identifier, folder);
    return folder;
}

bool RealmRecords::readRealmFolder(const QString &identifier, std::optional<RealmFolder> &folder) const
{
    return readFirst(
        database()->objects<RealmFolder>().where(Predicate::equal(RealmFolderKeys::identifier, identifier)), folder);
}

// Without a parent, parentIdentifier is left unset. setFolderParent treats an empty parent
// identifier as the top of the tree.
std::optional<RealmFolder> RealmRecords::addFolder(
    const QString &identifier, const QString &name, const std::optional<RealmFolder> &parent, FolderType type)
{
    RealmFolder folder;
    folder.identifier = identifier;
    folder.name = name;
    // The type is stored as its integer value, which readRealmFolderOfType matches with
    // equalInteger.
    folder.type = qint64(type);
    if (parent)
        folder.parentIdentifier = parent->identifier;
    if (!database()->add(folder))
        return std::nullopt;
    return folder;
}

// A journal that is missing or cannot be read gives false without a remove. Only the journal
// record itself is removed here.
bool RealmRecords::deleteFolder(const QString &identifier)
{
    const std::optional<RealmFolder> folder = realmFolder(identifier);
    return folder && database()->remove(*folder);
}

bool RealmRecords::renameFolder(const QString &identifier, const QString &name)
{
    std::optional<RealmFolder> folder = realmFolder(identifier);
    if (!folder)
        return false;
    folder->name = name;
    return database()->add(*folder, true);
}

bool RealmRecords::setFolderParent(const QString &identifier, const std::optional<QString> &parentIdentifier)
{
    std::optional<RealmFolder> folder = realmFolder(identifier);
    if (!folder)
        return false;
    // An absent parentIdentifier becomes the empty string, which ends the walk at once and makes
    // the journal top-level.
    const QString parent = parentIdentifier.value_or(QString());
    // A parent that may lie below the journal is refused, as is one that does: the journals above the
    // parent are walked up, each once, so that a damaged tree with a cycle ends the walk too.
    QSet<QString> above;
    // Example: moving A under C, where C's parent is B and B's parent is A. The walk visits C,
    // then B, then reaches A, which equals identifier, so the move is refused. If C's chain
    // instead ends at an empty parent, the move is stored.
    for (QString at = parent; !at.isEmpty() && !above.contains(at);) {
        if (at == identifier) {
            qWarning().noquote() << "RealmManager: a journal cannot be moved into itself or one of its descendants";
            return false;
        }
        above.insert(at);
        std::optional<RealmFolder> next;
        // A failed read aborts the move rather than guess. A journal that is not found makes next
        // empty, which ends the walk like the top of the tree.
        if (!readRealmFolder(at, next))
            return false;
        at = next ? next->parentIdentifier : QString();
    }
    folder->parentIdentifier = parent;
    return database()->add(*folder, true);
}

// When several journals share a type, the one returned is whichever the query yields first.
bool RealmRecords::readRealmFolderOfType(FolderType type, std::optional<RealmFolder> &folder) const
{
    return readFirst(
        database()->objects<RealmFolder>().where(Predicate::equalInteger(RealmFolderKeys::type, qint64(type))), folder);
}

// Entries

std::optional<QList<RealmNote>> RealmRecords::realmNotes(const QString &folderIdentifier) const
{
    return recordsOf(
        database()->objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier)));
}

std::optional<QStringList> RealmRecords::noteIdentifiers(const QString &folderIdentifier) const
{
    return RecordQueries::identifiersOf(
        database()->objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier)));
}

std::optional<RealmNote> RealmRecords::realmNote(const QString &identifier) const
{
    std::optional<RealmNote> note;
    readRealmNote(identifier, note);
    return note;
}

// fields narrows which properties the query loads, through withFields. The identifier match is the
// same for every choice.
bool RealmRecords::readRealmNote(const QString &identifier, std::optional<RealmNote> &note, NoteFields fields) const
{
    return readFirst(
        withFields(
            database()->objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::identifier, identifier)), fields),
        note);
}

std::optional<QList<RealmNote>> RealmRecords::realmNotesWithIdentifiers(
    const QStringList &identifiers, NoteFields fields) const
{
    // An empty list returns an empty result at once, without a query. So this function never
    // builds an in-predicate over an empty set, and an empty result is not a failure.
    if (identifiers.isEmpty())
        return QList<RealmNote>();
    return recordsOf(withFields(
        database()->objects<RealmNote>().where(Predicate::in(RealmNoteKeys::identifier, identifiers)), fields));
}

// Built on readRealmContent through foundOrNone, so a failed read comes back as none.
std::optional<RealmContent> RealmRecords::realmContent(const QString &noteIdentifier) const
{
    return foundOrNone<RealmContent>([&](auto &content) { return readRealmContent(noteIdentifier, content); });
}

bool RealmRecords::readRealmContent(const QString &noteIdentifier, std::optional<RealmContent> &content) const
{
    return readFirst(
        database()->objects<RealmContent>().where(Predicate::equal(RealmContentKeys::noteIdentifier, noteIdentifier)),
        content);
}

// Tags

std::optional<RealmTag> RealmRecords::addTag(const QString &identifier, const QString &name)
{
    // Returns the record as added, or none when the database refuses the add.
    RealmTag tag;
    tag.identifier = identifier;
    tag.name = name;
    if (!database()->add(tag))
        return std::nullopt;
    return tag;
}

std::optional<RealmTag> RealmRecords::realmTag(const QString &identifier) const
{
    return foundOrNone<RealmTag>([&](auto &tag) { return readRealmTag(identifier, tag); });
}

bool RealmRecords::readRealmTag(const QString &identifier, std::optional<RealmTag> &tag) const
{
    return readFirst(
        database()->objects<RealmTag>().where(Predicate::equal(RealmTagKeys::identifier, identifier)), tag);
}

// Only the tag record is removed. Its assignments remain until deleteTagAssignments is called with
// the same identifier.
bool RealmRecords::deleteTag(const QString &identifier)
{
    const std::optional<RealmTag> tag = realmTag(identifier);
    return tag && database()->remove(*tag);
}

bool RealmRecords::renameTag(const QString &identifier, const QString &name)
{
    // The whole tag record is read, its name changed, and the record written back with add(…,
    // true).
    std::optional<RealmTag> tag = realmTag(identifier);
    if (!tag)
        return false;
    tag->name = name;
    return database()->add(*tag, true);
}

std::optional<RealmTagAssignment> RealmRecords::realmTagAssignment(const QString &identifier) const
{
    return foundOrNone<RealmTagAssignment>(
        [&](auto &assignment) { return readRealmTagAssignment(identifier, assignment); });
}

bool RealmRecords::readRealmTagAssignment(
    const QString &identifier, std::optional<RealmTagAssignment> &assignment) const
{
    return readFirst(database()->objects<RealmTagAssignment>().where(
                         Predicate::equal(RealmTagAssignmentKeys::identifier, identifier)),
        assignment);
}

// Matches on the entry's identifier, so an entry with no tags gives an empty list, not none.
std::optional<QList<RealmTagAssignment>> RealmRecords::realmTagAssignments(const QString &noteIdentifier) const
{
    return recordsOf(database()->objects<RealmTagAssignment>().where(
        Predicate::equal(RealmTagAssignmentKeys::noteIdentifier, noteIdentifier)));
}

void RealmRecords::deleteTagAssignments(const QString &tagIdentifier)
{
    // Removes, in one call over the query, every assignment whose tagIdentifier matches. No result
    // is returned to the caller.
    database()->remove(database()->objects<RealmTagAssignment>().where(
        Predicate::equal(RealmTagAssignmentKeys::tagIdentifier, tagIdentifier)));
}

bool RealmRecords::readRealmAttachment(const QString &identifier, std::optional<RealmAttachment> &attachment) const
{
    return readFirst(
        database()->objects<RealmAttachment>().where(Predicate::equal(RealmAttachmentKeys::identifier, identifier)),
        attachment);
}

std::optional<QList<RealmAttachment>> RealmRecords::realmAttachmentsOfNote(const QString &noteIdentifier) const
{
    // Matches attachments by the entry they belong to, like realmTagAssignments does for tags.
    return recordsOf(database()->objects<RealmAttachment>().where(
        Predicate::equal(RealmAttachmentKeys::noteIdentifier, noteIdentifier)));
}
