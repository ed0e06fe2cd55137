// SPDX-License-Identifier: MIT
#include "store/RealmRecords.h"

#include "platform/ObjectDatabase.h"
#include "platform/TextCollation.h"
#include "store/RealmNoteReader.h"
#include "store/RealmSetting.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The identifiers of a query's records, in its order; only that property is read. None when the
// read failed.
template <class T> std::optional<QStringList> identifiersOf(const Query<T> &query)
{
    QStringList identifiers;
    if (!query.only({ QStringLiteral("identifier") }).forEach([&](const T &record) {
            identifiers << record.identifier;
            return true;
        }))
        return std::nullopt;
    return identifiers;
}

// Every record of a query, in its order; none when the read failed.
template <class T> std::optional<QList<T>> recordsOf(const Query<T> &query)
{
    QList<T> records;
    if (!query.forEach([&](const T &record) {
            records.append(record);
            return true;
        }))
        return std::nullopt;
    return records;
}

// Sets record to the query's first record, to none when there is none; false when the read failed.
template <class T> bool readFirst(const Query<T> &query, std::optional<T> &record)
{
    record.reset();
    return query.forEach([&record](const T &found) {
        record = found;
        return false;
    });
}

// The query reading only the fields asked for.
Query<RealmNote> withFields(const Query<RealmNote> &query, NoteFields fields)
{
    switch (fields) {
    case NoteFields::All:
        break;
    case NoteFields::AllButSearchText: {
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
        return query.only({ RealmNoteKeys::identifier, RealmNoteKeys::folderIdentifier });
    }
    return query;
}

// The record a read… operation found, none both when there is none and when the read failed.
template <class T, class Read> std::optional<T> foundOrNone(Read read)
{
    std::optional<T> record;
    read(record);
    return record;
}
}

// Settings

std::optional<QString> RealmRecords::setting(const QString &key) const
{
    std::optional<QString> value;
    readSetting(key, value);
    return value;
}

bool RealmRecords::readSetting(const QString &key, std::optional<QString> &value) const
{
    value.reset();
    std::optional<RealmSetting> record;
    if (!readFirst(database()->objects<RealmSetting>().where(Predicate::equal(RealmSettingKeys::theKey, key)), record))
        return false;
    if (record)
        value = record->theValue;
    return true;
}

bool RealmRecords::putSetting(const QString &value, const QString &key)
{
    // A setting that cannot be read is not added a second time.
    std::optional<RealmSetting> record;
    if (!readFirst(database()->objects<RealmSetting>().where(Predicate::equal(RealmSettingKeys::theKey, key)), record))
        return false;
    if (!record) {
        RealmSetting added;
        added.theKey = key;
        added.theValue = value;
        return database()->add(added);
    }
    record->theValue = value;
    return database()->add(*record, true);
}

// Journals

std::optional<QList<RealmFolder>> RealmRecords::allRealmFolders() const
{
    return recordsOf(database()->objects<RealmFolder>());
}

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

std::optional<QList<RealmFolder>> RealmRecords::childRealmFolders(
    const std::optional<RealmFolder> &parent, const QList<SortDescriptor> &descriptors) const
{
    const QList<RecordSortDescriptor> converted = realmSortDescriptors(descriptors);
    if (!parent)
        return rootRealmFolders(converted);
    return recordsOf(database()
                         ->objects<RealmFolder>()
                         .where(Predicate::equal(RealmFolderKeys::parentIdentifier, parent->identifier))
                         .sorted(converted));
}

std::optional<QList<RealmFolder>> RealmRecords::rootRealmFolders(const QList<RecordSortDescriptor> &descriptors) const
{
    return recordsOf(database()
                         ->objects<RealmFolder>()
                         .where(Predicate::isEmpty(RealmFolderKeys::parentIdentifier))
                         .sorted(descriptors));
}

std::optional<qint64> RealmRecords::childFolderCount(const std::optional<RealmFolder> &parent) const
{
    if (!parent)
        return rootFolderCount();
    return database()
        ->objects<RealmFolder>()
        .where(Predicate::equal(RealmFolderKeys::parentIdentifier, parent->identifier))
        .count();
}

std::optional<qint64> RealmRecords::rootFolderCount() const
{
    return database()->objects<RealmFolder>().where(Predicate::isEmpty(RealmFolderKeys::parentIdentifier)).count();
}

std::optional<QStringList> RealmRecords::descendantFolderIdentifiers(const QString &identifier) const
{
    // One read of the tree, then an explicit stack: a damaged tree (a cycle, or a very deep chain)
    // neither hangs the walk nor overflows the call stack.
    QHash<QString, QStringList> children;
    bool stored = false;
    const bool read = database()
                          ->objects<RealmFolder>()
                          .only({ RealmFolderKeys::identifier, RealmFolderKeys::parentIdentifier })
                          .forEach([&](const RealmFolder &folder) {
                              stored = stored || folder.identifier == identifier;
                              children[folder.parentIdentifier].append(folder.identifier);
                              return true;
                          });
    if (!read)
        return std::nullopt;
    if (!stored)
        return QStringList();

    QStringList descendants;
    QSet<QString> visited { identifier };
    struct Level
    {
        QStringList identifiers;
        qsizetype next = 0;
    };
    QList<Level> stack { { children.value(identifier), 0 } };
    while (!stack.isEmpty()) {
        Level &level = stack.last();
        if (level.next == level.identifiers.size()) {
            stack.removeLast();
            continue;
        }
        const QString child = level.identifiers.at(level.next++);
        if (visited.contains(child))
            continue;
        visited.insert(child);
        descendants << child;
        stack.append({ children.value(child), 0 });
    }
    return descendants;
}

std::optional<RealmFolder> RealmRecords::addFolder(
    const QString &identifier, const QString &name, const std::optional<RealmFolder> &parent, FolderType type)
{
    RealmFolder folder;
    folder.identifier = identifier;
    folder.name = name;
    folder.type = qint64(type);
    if (parent)
        folder.parentIdentifier = parent->identifier;
    if (!database()->add(folder))
        return std::nullopt;
    return folder;
}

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
    const QString parent = parentIdentifier.value_or(QString());
    if (!parent.isEmpty()) {
        // A parent that may lie below the journal is refused, as is one that does.
        const std::optional<QStringList> descendants = descendantFolderIdentifiers(identifier);
        if (!descendants)
            return false;
        if (parent == identifier || descendants->contains(parent)) {
            qWarning().noquote() << "RealmManager: a journal cannot be moved into itself or one of its descendants";
            return false;
        }
    }
    folder->parentIdentifier = parent;
    return database()->add(*folder, true);
}

bool RealmRecords::readRealmFolderOfType(FolderType type, std::optional<RealmFolder> &folder) const
{
    return readFirst(
        database()->objects<RealmFolder>().where(Predicate::equalInteger(RealmFolderKeys::type, qint64(type))), folder);
}

std::optional<RealmFolder> RealmRecords::allRealmFolder() const
{
    return foundOrNone<RealmFolder>([this](auto &folder) { return readRealmFolderOfType(FolderType::All, folder); });
}

std::optional<QString> RealmRecords::allFolderIdentifier() const
{
    const std::optional<RealmFolder> folder = allRealmFolder();
    return folder ? std::optional(folder->identifier) : std::nullopt;
}

std::optional<RealmFolder> RealmRecords::trashRealmFolder() const
{
    return foundOrNone<RealmFolder>([this](auto &folder) { return readRealmFolderOfType(FolderType::Trash, folder); });
}

std::optional<QString> RealmRecords::trashFolderIdentifier() const
{
    const std::optional<RealmFolder> folder = trashRealmFolder();
    return folder ? std::optional(folder->identifier) : std::nullopt;
}

std::optional<RealmFolder> RealmRecords::unfiledRealmFolder() const
{
    return foundOrNone<RealmFolder>(
        [this](auto &folder) { return readRealmFolderOfType(FolderType::Unfiled, folder); });
}

std::optional<QString> RealmRecords::unfiledFolderIdentifier() const
{
    const std::optional<RealmFolder> folder = unfiledRealmFolder();
    return folder ? std::optional(folder->identifier) : std::nullopt;
}

QList<RecordSortDescriptor> RealmRecords::realmSortDescriptors(const QList<SortDescriptor> &descriptors)
{
    // Name properties sort by the name collation whatever comparison the view asked for, so that the
    // database and the views agree.
    QList<RecordSortDescriptor> converted;
    for (const SortDescriptor &descriptor : descriptors)
        converted.append({ descriptor.key, descriptor.ascending });
    return converted;
}

// Entries

std::optional<qint64> RealmRecords::noteCount(const QString &folderIdentifier) const
{
    return database()
        ->objects<RealmNote>()
        .where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier))
        .count();
}

std::optional<QList<RealmNote>> RealmRecords::realmNotes(const QString &folderIdentifier) const
{
    return recordsOf(
        database()->objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier)));
}

std::optional<QStringList> RealmRecords::noteIdentifiers(const QString &folderIdentifier) const
{
    return identifiersOf(
        database()->objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier)));
}

std::optional<QList<RealmNote>> RealmRecords::allRealmNotes() const
{
    return recordsOf(database()->objects<RealmNote>());
}

std::optional<RealmNote> RealmRecords::realmNote(const QString &identifier) const
{
    std::optional<RealmNote> note;
    readRealmNote(identifier, note);
    return note;
}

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
    if (identifiers.isEmpty())
        return QList<RealmNote>();
    return recordsOf(withFields(
        database()->objects<RealmNote>().where(Predicate::in(RealmNoteKeys::identifier, identifiers)), fields));
}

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

std::optional<QList<RealmNote>> RealmRecords::realmNotesWithTags(const QStringList &tagIdentifiers) const
{
    if (tagIdentifiers.isEmpty())
        return QList<RealmNote>();
    std::optional<QSet<QString>> common;
    for (const QString &tagIdentifier : tagIdentifiers) {
        QSet<QString> tagged;
        const bool read = database()
                              ->objects<RealmTagAssignment>()
                              .where(Predicate::equal(RealmTagAssignmentKeys::tagIdentifier, tagIdentifier))
                              .only({ RealmTagAssignmentKeys::noteIdentifier })
                              .forEach([&](const RealmTagAssignment &assignment) {
                                  tagged.insert(assignment.noteIdentifier);
                                  return true;
                              });
        if (!read)
            return std::nullopt;
        if (common)
            common->intersect(tagged);
        else
            common = std::move(tagged);
    }
    QList<RealmNote> notes;
    if (common->isEmpty())
        return notes;
    const bool read = database()
                          ->objects<RealmNote>()
                          .where(Predicate::in(RealmNoteKeys::identifier, common->values()))
                          .forEach([&](const RealmNote &note) {
                              notes.append(note);
                              return true;
                          });
    if (!read)
        return std::nullopt;
    return notes;
}

std::optional<RealmRecords::CalendarJournals> RealmRecords::calendarJournals() const
{
    std::optional<RealmFolder> all;
    std::optional<RealmFolder> trash;
    if (!readRealmFolderOfType(FolderType::All, all) || !readRealmFolderOfType(FolderType::Trash, trash))
        return std::nullopt;
    return CalendarJournals { all ? std::optional(all->identifier) : std::nullopt,
        trash ? std::optional(trash->identifier) : std::nullopt };
}

std::optional<QMap<QDateTime, bool>> RealmRecords::assignedDates(const QString &folderIdentifier) const
{
    const std::optional<CalendarJournals> journals = calendarJournals();
    if (!journals)
        return std::nullopt;
    if (!journals->all)
        return QMap<QDateTime, bool>();
    return RealmNoteReader::assignedDates(*database(), folderIdentifier, *journals->all, journals->trash);
}

// Tags

std::optional<RealmTag> RealmRecords::addTag(const QString &identifier, const QString &name)
{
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

bool RealmRecords::deleteTag(const QString &identifier)
{
    const std::optional<RealmTag> tag = realmTag(identifier);
    return tag && database()->remove(*tag);
}

bool RealmRecords::renameTag(const QString &identifier, const QString &name)
{
    std::optional<RealmTag> tag = realmTag(identifier);
    if (!tag)
        return false;
    tag->name = name;
    return database()->add(*tag, true);
}

std::optional<QList<RealmTag>> RealmRecords::allRealmTags() const
{
    // Sorted here: in SQL each comparison converts both names from UTF-8 first, which costs over
    // 100 ms with 20,000 tags.
    std::optional<QList<RealmTag>> tags = recordsOf(database()->objects<RealmTag>());
    if (!tags)
        return tags;
    std::stable_sort(tags->begin(), tags->end(),
        [](const RealmTag &a, const RealmTag &b) { return TextCollation::lessThan(a.name, b.name); });
    return tags;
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

std::optional<QList<RealmTagAssignment>> RealmRecords::realmTagAssignments(const QString &noteIdentifier) const
{
    return recordsOf(database()->objects<RealmTagAssignment>().where(
        Predicate::equal(RealmTagAssignmentKeys::noteIdentifier, noteIdentifier)));
}

void RealmRecords::deleteTagAssignments(const QString &tagIdentifier)
{
    database()->remove(database()->objects<RealmTagAssignment>().where(
        Predicate::equal(RealmTagAssignmentKeys::tagIdentifier, tagIdentifier)));
}

std::optional<QList<NoteSideFiles>> RealmRecords::sideFilesOfNotes(const QStringList &noteIdentifiers) const
{
    if (!database())
        return std::nullopt;
    return RealmNoteReader(*database()).sideFilesOfNotes(noteIdentifiers);
}

bool RealmRecords::readRealmAttachment(const QString &identifier, std::optional<RealmAttachment> &attachment) const
{
    return readFirst(
        database()->objects<RealmAttachment>().where(Predicate::equal(RealmAttachmentKeys::identifier, identifier)),
        attachment);
}

std::optional<QStringList> RealmRecords::realmAttachments(const QString &noteIdentifier) const
{
    return identifiersOf(database()->objects<RealmAttachment>().where(
        Predicate::equal(RealmAttachmentKeys::noteIdentifier, noteIdentifier)));
}

std::optional<QList<RealmAttachment>> RealmRecords::realmAttachmentsOfNote(const QString &noteIdentifier) const
{
    return recordsOf(database()->objects<RealmAttachment>().where(
        Predicate::equal(RealmAttachmentKeys::noteIdentifier, noteIdentifier)));
}
