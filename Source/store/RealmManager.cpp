// SPDX-License-Identifier: MIT
#include "store/RealmManager.h"

#include "platform/TextCollation.h"
#include "store/AttachmentFileHold.h"
#include "store/IdentifierPrefixes.h"
#include "store/ImportedQuickEntry.h"
#include "store/RealmBulkOperations.h"
#include "store/RealmNoteReader.h"
#include "store/RealmNoteWriter.h"
#include "store/RealmSchema.h"
#include "store/RealmSetting.h"
#include "store/SideFileReader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Every record class, and the journal of side-file changes and the record of imported quick entries
// that only this file holds.
DatabaseConfiguration storeConfiguration(const QString &path, const SecureBytes &key)
{
    return { path, key,
        RealmSchema::recordClasses() << &PendingFileChange::recordClass() << &ImportedQuickEntry::recordClass() };
}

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

// The record a read… operation found, none both when there is none and when the read failed.
template <class T, class Read> std::optional<T> foundOrNone(Read read)
{
    std::optional<T> record;
    read(record);
    return record;
}
}

RealmManager::RealmManager(const SecureBytes &encryptionKey, const QString &storePath,
    const QString &contentDirectoryPath, const QString &attachmentDirectoryPath)
    : m_encryptionKey(encryptionKey)
    , m_storePath(storePath)
    , m_contentDirectoryPath(contentDirectoryPath)
    , m_attachmentDirectoryPath(attachmentDirectoryPath)
    , m_sideFiles(contentDirectoryPath, attachmentDirectoryPath)
{ }

RealmManager::~RealmManager() = default;

bool RealmManager::connect()
{
    DatabaseError &error = m_connectError;
    error = {};
    DatabaseConfiguration configuration = storeConfiguration(m_storePath, m_encryptionKey);
    configuration.createIfMissing = m_createsDatabase;
    configuration.createsMissingTables = m_writesAtConnect;
    std::unique_ptr<ObjectDatabase> database = ObjectDatabase::open(configuration, &error);
    if (!database) {
        const QByteArray line = "Error connecting to database: " + error.description().toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        return false;
    }
    m_sideFiles.setDatabase(database.get());
    m_realm = std::move(database);
    // Side-file changes of transactions that committed just before the program stopped. The scan of
    // the attachment files on the way also finds the thumbnails whose attachment file is gone.
    const QByteArray thumbnailSuffix = QFile::encodeName(SideFileReader::thumbnailName(QString()));
    QSet<QByteArray> attachmentFiles;
    QList<QByteArray> thumbnails;
    const auto visit = [&](SideFileJournal::Directory directory, const QByteArray &name) {
        if (directory != SideFileJournal::Directory::Attachment)
            return;
        if (name.endsWith(thumbnailSuffix))
            thumbnails << name;
        else
            attachmentFiles.insert(name);
    };
    const bool rolledForward
        = m_writesAtConnect ? m_sideFiles.rollForward(visit) : m_sideFiles.carryOutRecordedChanges(visit);
    m_strayThumbnails.clear();
    for (const QByteArray &thumbnail : std::as_const(thumbnails)) {
        if (!attachmentFiles.contains(thumbnail.chopped(thumbnailSuffix.size())))
            m_strayThumbnails << thumbnail;
    }
    if (!rolledForward)
        qWarning().noquote() << "RealmManager: pending side-file changes could not be finished:"
                             << m_realm->lastError().description();
    return true;
}

bool RealmManager::finishSideFileChanges()
{
    return m_realm && m_realm->makeMissingTables() && m_sideFiles.forgetCarriedOutChanges();
}

DatabaseConfiguration RealmManager::readerConfiguration() const
{
    DatabaseConfiguration configuration = storeConfiguration(m_storePath, m_encryptionKey);
    configuration.readOnly = true;
    return configuration;
}

RealmManager::DetachedPageCheck RealmManager::detachedPageCheck() const
{
    if (!m_realm)
        return {};
    return [configuration = readerConfiguration()](DatabaseError *error) -> std::optional<QStringList> {
        DatabaseError failure;
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(configuration, &failure);
        std::optional<QStringList> problems;
        if (reader) {
            problems = reader->integrityProblems(ObjectDatabase::IntegrityCheck::Quick);
            failure = reader->lastError();
        }
        if (!problems && error)
            *error = failure;
        return problems;
    };
}

// Settings

std::optional<QString> RealmManager::setting(const QString &key) const
{
    std::optional<QString> value;
    readSetting(key, value);
    return value;
}

bool RealmManager::readSetting(const QString &key, std::optional<QString> &value) const
{
    value.reset();
    std::optional<RealmSetting> record;
    if (!readFirst(m_realm->objects<RealmSetting>().where(Predicate::equal(RealmSettingKeys::theKey, key)), record))
        return false;
    if (record)
        value = record->theValue;
    return true;
}

bool RealmManager::putSetting(const QString &value, const QString &key)
{
    // A setting that cannot be read is not added a second time.
    std::optional<RealmSetting> record;
    if (!readFirst(m_realm->objects<RealmSetting>().where(Predicate::equal(RealmSettingKeys::theKey, key)), record))
        return false;
    if (!record) {
        RealmSetting added;
        added.theKey = key;
        added.theValue = value;
        return m_realm->add(added);
    }
    record->theValue = value;
    return m_realm->add(*record, true);
}

// Journals

std::optional<QList<RealmFolder>> RealmManager::allRealmFolders() const
{
    return recordsOf(m_realm->objects<RealmFolder>());
}

std::optional<RealmFolder> RealmManager::realmFolder(const QString &identifier) const
{
    std::optional<RealmFolder> folder;
    readRealmFolder(identifier, folder);
    return folder;
}

bool RealmManager::readRealmFolder(const QString &identifier, std::optional<RealmFolder> &folder) const
{
    return readFirst(
        m_realm->objects<RealmFolder>().where(Predicate::equal(RealmFolderKeys::identifier, identifier)), folder);
}

std::optional<QList<RealmFolder>> RealmManager::childRealmFolders(
    const std::optional<RealmFolder> &parent, const QList<SortDescriptor> &descriptors) const
{
    const QList<RecordSortDescriptor> converted = realmSortDescriptors(descriptors);
    if (!parent)
        return rootRealmFolders(converted);
    return recordsOf(m_realm->objects<RealmFolder>()
                         .where(Predicate::equal(RealmFolderKeys::parentIdentifier, parent->identifier))
                         .sorted(converted));
}

std::optional<QList<RealmFolder>> RealmManager::rootRealmFolders(const QList<RecordSortDescriptor> &descriptors) const
{
    return recordsOf(m_realm->objects<RealmFolder>()
                         .where(Predicate::isEmpty(RealmFolderKeys::parentIdentifier))
                         .sorted(descriptors));
}

std::optional<qint64> RealmManager::childFolderCount(const std::optional<RealmFolder> &parent) const
{
    if (!parent)
        return rootFolderCount();
    return m_realm->objects<RealmFolder>()
        .where(Predicate::equal(RealmFolderKeys::parentIdentifier, parent->identifier))
        .count();
}

std::optional<qint64> RealmManager::rootFolderCount() const
{
    return m_realm->objects<RealmFolder>()
        .where(Predicate::isEmpty(RealmFolderKeys::parentIdentifier))
        .count();
}

std::optional<QStringList> RealmManager::descendantFolderIdentifiers(const QString &identifier) const
{
    // One read of the tree, then an explicit stack: a damaged tree (a cycle, or a very deep chain)
    // neither hangs the walk nor overflows the call stack.
    QHash<QString, QStringList> children;
    bool stored = false;
    const bool read = m_realm->objects<RealmFolder>()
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

std::optional<RealmFolder> RealmManager::addFolder(
    const QString &identifier, const QString &name, const std::optional<RealmFolder> &parent, FolderType type)
{
    RealmFolder folder;
    folder.identifier = identifier;
    folder.name = name;
    folder.type = qint64(type);
    if (parent)
        folder.parentIdentifier = parent->identifier;
    if (!m_realm->add(folder))
        return std::nullopt;
    return folder;
}

bool RealmManager::deleteFolder(const QString &identifier)
{
    const std::optional<RealmFolder> folder = realmFolder(identifier);
    return folder && m_realm->remove(*folder);
}

bool RealmManager::renameFolder(const QString &identifier, const QString &name)
{
    std::optional<RealmFolder> folder = realmFolder(identifier);
    if (!folder)
        return false;
    folder->name = name;
    return m_realm->add(*folder, true);
}

bool RealmManager::setFolderParent(const QString &identifier, const std::optional<QString> &parentIdentifier)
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
    return m_realm->add(*folder, true);
}

bool RealmManager::readRealmFolderOfType(FolderType type, std::optional<RealmFolder> &folder) const
{
    return readFirst(
        m_realm->objects<RealmFolder>().where(Predicate::equalInteger(RealmFolderKeys::type, qint64(type))), folder);
}

std::optional<RealmFolder> RealmManager::allRealmFolder() const
{
    return foundOrNone<RealmFolder>([this](auto &folder) { return readRealmFolderOfType(FolderType::All, folder); });
}

std::optional<QString> RealmManager::allFolderIdentifier() const
{
    const std::optional<RealmFolder> folder = allRealmFolder();
    return folder ? std::optional(folder->identifier) : std::nullopt;
}

std::optional<RealmFolder> RealmManager::trashRealmFolder() const
{
    return foundOrNone<RealmFolder>([this](auto &folder) { return readRealmFolderOfType(FolderType::Trash, folder); });
}

std::optional<QString> RealmManager::trashFolderIdentifier() const
{
    const std::optional<RealmFolder> folder = trashRealmFolder();
    return folder ? std::optional(folder->identifier) : std::nullopt;
}

std::optional<RealmFolder> RealmManager::unfiledRealmFolder() const
{
    return foundOrNone<RealmFolder>(
        [this](auto &folder) { return readRealmFolderOfType(FolderType::Unfiled, folder); });
}

std::optional<QString> RealmManager::unfiledFolderIdentifier() const
{
    const std::optional<RealmFolder> folder = unfiledRealmFolder();
    return folder ? std::optional(folder->identifier) : std::nullopt;
}

QList<RecordSortDescriptor> RealmManager::realmSortDescriptors(const QList<SortDescriptor> &descriptors)
{
    // Name properties sort by the name collation whatever comparison the view asked for, so that the
    // database and the views agree.
    QList<RecordSortDescriptor> converted;
    for (const SortDescriptor &descriptor : descriptors)
        converted.append({ descriptor.key, descriptor.ascending });
    return converted;
}

// Entries

std::optional<qint64> RealmManager::noteCount(const QString &folderIdentifier) const
{
    return m_realm->objects<RealmNote>()
        .where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier))
        .count();
}

std::optional<QList<RealmNote>> RealmManager::realmNotes(const QString &folderIdentifier) const
{
    return recordsOf(
        m_realm->objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier)));
}

std::optional<QStringList> RealmManager::noteIdentifiers(const QString &folderIdentifier) const
{
    return identifiersOf(
        m_realm->objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier)));
}

std::optional<QList<RealmNote>> RealmManager::allRealmNotes() const
{
    return recordsOf(m_realm->objects<RealmNote>());
}

bool RealmManager::forEachRealmNote(const std::function<bool(const RealmNote &)> &visit) const
{
    return m_realm->objects<RealmNote>().forEach(visit);
}

bool RealmManager::forEachRealmNoteInSlices(
    int slices, const std::function<void(int slice, const RealmNote &)> &visit) const
{
    return RealmNoteReader(*m_realm).forEachInSlices(readerConfiguration(), slices, visit);
}

bool RealmManager::forEachRealmNoteOutline(const std::function<bool(const RealmNote &)> &visit) const
{
    return RealmNoteReader(*m_realm).forEachOutline(visit);
}

bool RealmManager::forEachNewestRealmNoteOutline(qint64 count, const std::optional<QString> &folderIdentifier,
    const std::function<void(const RealmNote &)> &visit) const
{
    return RealmNoteReader(*m_realm).forEachNewestOutline(count, folderIdentifier, visit);
}

RealmManager::DetachedOutlineRead RealmManager::detachedRealmNoteOutlineRead() const
{
    if (!m_realm)
        return {};
    return RealmNoteReader::detachedOutlineRead(readerConfiguration());
}

std::optional<qint64> RealmManager::realmNoteCountBound() const
{
    return RealmNoteReader(*m_realm).countBound();
}

RealmManager::DetachedNoteRead RealmManager::detachedRealmNoteRead(const QStringList &properties) const
{
    if (!m_realm)
        return {};
    return RealmNoteReader(*m_realm).detachedRead(readerConfiguration(), properties);
}

std::optional<RealmNote> RealmManager::realmNote(const QString &identifier) const
{
    std::optional<RealmNote> note;
    readRealmNote(identifier, note);
    return note;
}

namespace {

Query<RealmNote> withFields(const Query<RealmNote> &query, RealmManager::NoteFields fields)
{
    switch (fields) {
    case RealmManager::NoteFields::All:
        break;
    case RealmManager::NoteFields::AllButSearchText: {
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
    case RealmManager::NoteFields::Journal:
        return query.only({ RealmNoteKeys::identifier, RealmNoteKeys::folderIdentifier });
    }
    return query;
}

}

bool RealmManager::readRealmNote(const QString &identifier, std::optional<RealmNote> &note, NoteFields fields) const
{
    return readFirst(
        withFields(m_realm->objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::identifier, identifier)), fields),
        note);
}

std::optional<QList<RealmNote>> RealmManager::realmNotesWithIdentifiers(
    const QStringList &identifiers, NoteFields fields) const
{
    if (identifiers.isEmpty())
        return QList<RealmNote>();
    return recordsOf(withFields(
        m_realm->objects<RealmNote>().where(Predicate::in(RealmNoteKeys::identifier, identifiers)), fields));
}

std::optional<QHash<QString, qint64>> RealmManager::searchTextSizes(const QStringList &identifiers) const
{
    QHash<QString, qint64> sizes;
    if (identifiers.isEmpty())
        return sizes;
    // The identifiers' index gives the row ids; each row's header then gives its text's size.
    QStringList found;
    QList<qint64> rows;
    const bool read = m_realm->objects<RealmNote>()
                          .where(Predicate::in(RealmNoteKeys::identifier, identifiers))
                          .only({ RealmNoteKeys::identifier })
                          .forEach([&](const RealmNote &record) {
                              found.append(record.identifier);
                              rows.append(record.rowId());
                              return true;
                          });
    const std::optional<QList<qint64>> bytes
        = read ? m_realm->valueSizes<RealmNote>(rows, RealmNoteKeys::searchable) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    for (qsizetype i = 0; i < found.size(); ++i)
        sizes.insert(found.at(i), bytes->at(i));
    return sizes;
}

RealmManager::DetachedNotesRead RealmManager::detachedRealmNotesWithIdentifiers(const QStringList &identifiers) const
{
    if (!m_realm)
        return {};
    return [readers = readerConfiguration(), identifiers]() -> std::optional<QList<RealmNote>> {
        if (identifiers.isEmpty())
            return QList<RealmNote>();
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(readers);
        if (!reader)
            return std::nullopt;
        return recordsOf(reader->objects<RealmNote>().where(Predicate::in(RealmNoteKeys::identifier, identifiers)));
    };
}

std::optional<RealmContent> RealmManager::realmContent(const QString &noteIdentifier) const
{
    return foundOrNone<RealmContent>([&](auto &content) { return readRealmContent(noteIdentifier, content); });
}

bool RealmManager::readRealmContent(const QString &noteIdentifier, std::optional<RealmContent> &content) const
{
    return readFirst(
        m_realm->objects<RealmContent>().where(Predicate::equal(RealmContentKeys::noteIdentifier, noteIdentifier)),
        content);
}

std::optional<QList<RealmNote>> RealmManager::realmNotesWithTags(const QStringList &tagIdentifiers) const
{
    if (tagIdentifiers.isEmpty())
        return QList<RealmNote>();
    std::optional<QSet<QString>> common;
    for (const QString &tagIdentifier : tagIdentifiers) {
        QSet<QString> tagged;
        const bool read = m_realm->objects<RealmTagAssignment>()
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
    const bool read = m_realm->objects<RealmNote>()
                          .where(Predicate::in(RealmNoteKeys::identifier, common->values()))
                          .forEach([&](const RealmNote &note) {
                              notes.append(note);
                              return true;
                          });
    if (!read)
        return std::nullopt;
    return notes;
}

namespace {

// The identifiers of the journals that the calendar's reads need, each none when there is none.
struct CalendarJournals
{
    std::optional<QString> all;
    std::optional<QString> trash;
};

// None when a read failed.
std::optional<CalendarJournals> calendarJournals(const RealmManager &manager)
{
    std::optional<RealmFolder> all;
    std::optional<RealmFolder> trash;
    if (!manager.readRealmFolderOfType(FolderType::All, all)
        || !manager.readRealmFolderOfType(FolderType::Trash, trash))
        return std::nullopt;
    return CalendarJournals { all ? std::optional(all->identifier) : std::nullopt,
        trash ? std::optional(trash->identifier) : std::nullopt };
}

}

std::optional<QMap<QDateTime, bool>> RealmManager::assignedDates(const QString &folderIdentifier) const
{
    const std::optional<CalendarJournals> journals = calendarJournals(*this);
    if (!journals)
        return std::nullopt;
    if (!journals->all)
        return QMap<QDateTime, bool>();
    return RealmNoteReader::assignedDates(*m_realm, folderIdentifier, *journals->all, journals->trash);
}

RealmManager::DetachedDatesRead RealmManager::detachedAssignedDates(const QString &folderIdentifier) const
{
    if (!m_realm)
        return {};
    const std::optional<CalendarJournals> journals = calendarJournals(*this);
    if (!journals)
        return [] { return std::optional<QMap<QDateTime, bool>>(); };
    if (!journals->all)
        return {};
    return RealmNoteReader::detachedAssignedDates(
        readerConfiguration(), folderIdentifier, *journals->all, journals->trash);
}

// Tags

std::optional<RealmTag> RealmManager::addTag(const QString &identifier, const QString &name)
{
    RealmTag tag;
    tag.identifier = identifier;
    tag.name = name;
    if (!m_realm->add(tag))
        return std::nullopt;
    return tag;
}

std::optional<RealmTag> RealmManager::realmTag(const QString &identifier) const
{
    return foundOrNone<RealmTag>([&](auto &tag) { return readRealmTag(identifier, tag); });
}

bool RealmManager::readRealmTag(const QString &identifier, std::optional<RealmTag> &tag) const
{
    return readFirst(m_realm->objects<RealmTag>().where(Predicate::equal(RealmTagKeys::identifier, identifier)), tag);
}

bool RealmManager::deleteTag(const QString &identifier)
{
    const std::optional<RealmTag> tag = realmTag(identifier);
    return tag && m_realm->remove(*tag);
}

bool RealmManager::renameTag(const QString &identifier, const QString &name)
{
    std::optional<RealmTag> tag = realmTag(identifier);
    if (!tag)
        return false;
    tag->name = name;
    return m_realm->add(*tag, true);
}

std::optional<QList<RealmTag>> RealmManager::allRealmTags() const
{
    // Sorted here: in SQL each comparison converts both names from UTF-8 first, which costs over
    // 100 ms with 20,000 tags.
    std::optional<QList<RealmTag>> tags = recordsOf(m_realm->objects<RealmTag>());
    if (!tags)
        return tags;
    std::stable_sort(tags->begin(), tags->end(),
        [](const RealmTag &a, const RealmTag &b) { return TextCollation::lessThan(a.name, b.name); });
    return tags;
}

std::optional<RealmTagAssignment> RealmManager::realmTagAssignment(const QString &identifier) const
{
    return foundOrNone<RealmTagAssignment>(
        [&](auto &assignment) { return readRealmTagAssignment(identifier, assignment); });
}

bool RealmManager::readRealmTagAssignment(
    const QString &identifier, std::optional<RealmTagAssignment> &assignment) const
{
    return readFirst(
        m_realm->objects<RealmTagAssignment>().where(Predicate::equal(RealmTagAssignmentKeys::identifier, identifier)),
        assignment);
}

std::optional<QList<RealmTagAssignment>> RealmManager::realmTagAssignments(const QString &noteIdentifier) const
{
    return recordsOf(m_realm->objects<RealmTagAssignment>().where(
        Predicate::equal(RealmTagAssignmentKeys::noteIdentifier, noteIdentifier)));
}

void RealmManager::deleteTagAssignments(const QString &tagIdentifier)
{
    m_realm->remove(m_realm->objects<RealmTagAssignment>().where(
        Predicate::equal(RealmTagAssignmentKeys::tagIdentifier, tagIdentifier)));
}

// Entry records and side files

RealmManager::DetachedAttachmentPreparation RealmManager::detachedAttachmentPreparation() const
{
    return RealmNoteWriter::detachedAttachmentPreparation(m_sideFiles, m_blobPassword);
}

RealmManager::DetachedAttachmentSealing RealmManager::detachedAttachmentSealing() const
{
    const QString &directory = m_sideFiles.directoryPath(SideFileJournal::Directory::Attachment);
    if (m_blobPassword.isEmpty() || directory.isEmpty())
        return {};
    return [directory, password = m_blobPassword, write = m_sideFiles.streamWriter()](QIODevice &picture, qint64 length,
               const SealedAttachmentFiles::Thumbnail &thumbnail, const std::atomic_bool &stop) {
        return SealedAttachmentFiles::make(directory, password, write, picture, length, thumbnail, stop);
    };
}

RealmManager::DetachedContentPreparation RealmManager::detachedContentPreparation() const
{
    return RealmNoteWriter::detachedContentPreparation(m_sideFiles, m_blobPassword);
}

RealmManager::DetachedCopyPlanning RealmManager::detachedCopyPlanning(
    const QStringList &noteIdentifiers, const QString &toFolderIdentifier) const
{
    if (!m_realm)
        return {};
    return RealmBulkOperations::detachedCopyPlanning(
        readerConfiguration(), m_sideFiles, m_blobPassword, noteIdentifiers, toFolderIdentifier);
}

std::optional<RealmManager::NoteObjects> RealmManager::makeCopiedNoteObjects(
    const Note &note, const PreparedSideFiles::NoteCopy &copy)
{
    return RealmNoteWriter(*this, m_sideFiles, m_prepared.get()).makeCopiedNoteObjects(note, copy);
}

std::optional<RealmManager::NoteObjects> RealmManager::makeNoteObjectsTakingContent(Note &note)
{
    return RealmNoteWriter(*this, m_sideFiles, m_prepared.get()).makeNoteObjectsTakingContent(note);
}

std::optional<RealmManager::NoteObjects> RealmManager::makeNoteObjects(const Note &note)
{
    return RealmNoteWriter(*this, m_sideFiles, m_prepared.get()).makeNoteObjects(note);
}

RealmManager::NoteUpdate RealmManager::updateNote(const Note &note)
{
    return RealmNoteWriter(*this, m_sideFiles, m_prepared.get()).updateNote(note);
}

bool RealmManager::deleteNote(const RealmNote &record)
{
    return RealmNoteWriter(*this, m_sideFiles, m_prepared.get()).deleteNote(record);
}

std::optional<QByteArray> RealmManager::sealedAttachmentData(const QString &attachmentIdentifier) const
{
    return SideFileReader(m_sideFiles, m_blobPassword).sealedAttachmentData(attachmentIdentifier);
}

std::optional<QByteArray> RealmManager::sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const
{
    return SideFileReader(m_sideFiles, m_blobPassword).sealedAttachmentThumbnailData(attachmentIdentifier);
}

std::optional<QByteArray> RealmManager::sealedContentData(const QString &noteIdentifier) const
{
    std::optional<RealmContent> content;
    if (m_blobPassword.isEmpty() || !readRealmContent(noteIdentifier, content))
        return std::nullopt;
    return SideFileReader(m_sideFiles, m_blobPassword).sealedContentData(content);
}

std::optional<QByteArray> RealmManager::openSealedData(const QByteArray &sealed) const
{
    return SideFileReader(m_sideFiles, m_blobPassword).openSealedData(sealed);
}

QList<std::optional<QByteArray>> RealmManager::openSealedDataList(const QList<QByteArray> &sealed) const
{
    return SideFileReader(m_sideFiles, m_blobPassword).openSealedDataList(sealed);
}

std::optional<QString> RealmManager::contentProblem(const QString &noteIdentifier) const
{
    if (m_blobPassword.isEmpty())
        return contentProblem(std::nullopt);
    std::optional<RealmContent> content;
    if (!readRealmContent(noteIdentifier, content))
        return QStringLiteral("The library could not be read.");
    return contentProblem(content);
}

std::optional<QString> RealmManager::contentProblem(const std::optional<RealmContent> &content) const
{
    return SideFileReader(m_sideFiles, m_blobPassword).contentProblem(content);
}

RealmManager::DetachedContentRead RealmManager::detachedContentRead(const QString &noteIdentifier) const
{
    std::optional<RealmContent> content;
    if (!m_blobPassword.isEmpty() && !readRealmContent(noteIdentifier, content))
        return { 0, [] { return ContentRead { std::nullopt, QStringLiteral("The library could not be read.") }; } };
    return SideFileReader(m_sideFiles, m_blobPassword).detachedContentRead(content);
}

RealmManager::DetachedAttachmentCheck RealmManager::detachedAttachmentCheck() const
{
    return SideFileReader(m_sideFiles, m_blobPassword).detachedAttachmentCheck();
}

std::optional<QList<NoteSideFiles>> RealmManager::sideFilesOfNotes(const QStringList &noteIdentifiers) const
{
    if (!m_realm)
        return std::nullopt;
    return RealmNoteReader(*m_realm).sideFilesOfNotes(noteIdentifiers);
}

SideFileReader RealmManager::sideFileReader() const
{
    return SideFileReader(m_sideFiles, m_blobPassword);
}

std::shared_ptr<AttachmentFileHold> RealmManager::holdAttachmentFiles(const QStringList &attachmentIdentifiers) const
{
    const QString &directory = m_sideFiles.directoryPath(SideFileJournal::Directory::Attachment);
    if (m_blobPassword.isEmpty() || directory.isEmpty())
        return nullptr;
    return std::make_shared<AttachmentFileHold>(directory, attachmentIdentifiers);
}

std::optional<QByteArray> RealmManager::contentData(const QString &noteIdentifier) const
{
    const std::optional<QByteArray> sealed = sealedContentData(noteIdentifier);
    return sealed ? openSealedData(*sealed) : std::nullopt;
}

std::optional<QByteArray> RealmManager::contentData(const std::optional<RealmContent> &content) const
{
    const SideFileReader files(m_sideFiles, m_blobPassword);
    const std::optional<QByteArray> sealed = files.sealedContentData(content);
    return sealed ? files.openSealedData(*sealed) : std::nullopt;
}

std::optional<QByteArray> RealmManager::attachmentData(const QString &attachmentIdentifier) const
{
    const std::optional<QByteArray> sealed = sealedAttachmentData(attachmentIdentifier);
    return sealed ? openSealedData(*sealed) : std::nullopt;
}

std::optional<QByteArray> RealmManager::attachmentThumbnailData(const QString &attachmentIdentifier) const
{
    const std::optional<QByteArray> sealed = sealedAttachmentThumbnailData(attachmentIdentifier);
    return sealed ? openSealedData(*sealed) : std::nullopt;
}

bool RealmManager::readRealmAttachment(const QString &identifier, std::optional<RealmAttachment> &attachment) const
{
    return readFirst(
        m_realm->objects<RealmAttachment>().where(Predicate::equal(RealmAttachmentKeys::identifier, identifier)),
        attachment);
}

std::optional<QStringList> RealmManager::realmAttachments(const QString &noteIdentifier) const
{
    return identifiersOf(m_realm->objects<RealmAttachment>().where(
        Predicate::equal(RealmAttachmentKeys::noteIdentifier, noteIdentifier)));
}

std::optional<QList<RealmAttachment>> RealmManager::realmAttachmentsOfNote(const QString &noteIdentifier) const
{
    return recordsOf(m_realm->objects<RealmAttachment>().where(
        Predicate::equal(RealmAttachmentKeys::noteIdentifier, noteIdentifier)));
}

// Bulk operations

std::optional<QList<RealmNote>> RealmManager::moveAllNotes(
    const QString &fromFolderIdentifier, const QString &toFolderIdentifier)
{
    return RealmBulkOperations(*this, m_sideFiles).moveAllNotes(fromFolderIdentifier, toFolderIdentifier);
}

std::optional<QList<RealmNote>> RealmManager::moveNotes(
    const QStringList &noteIdentifiers, const QString &toFolderIdentifier)
{
    return RealmBulkOperations(*this, m_sideFiles).moveNotes(noteIdentifiers, toFolderIdentifier);
}

std::optional<QList<RealmManager::NoteObjects>> RealmManager::copyNotes(
    const QStringList &noteIdentifiers, const QString &toFolderIdentifier, QList<UncopiedNote> *uncopied)
{
    return RealmBulkOperations(*this, m_sideFiles).copyNotes(noteIdentifiers, toFolderIdentifier, uncopied);
}

bool RealmManager::emptyTrash()
{
    return RealmBulkOperations(*this, m_sideFiles).emptyTrash();
}

void RealmManager::waitForSideFileRemovals()
{
    m_sideFiles.waitForBackgroundRemovals();
}

// Imported quick entries

RealmManager::Imported RealmManager::isQuickEntryImported(const QString &exchangeIdentifier) const
{
    bool found = false;
    const bool read = m_realm->objects<ImportedQuickEntry>()
                          .where(Predicate::equal(ImportedQuickEntryKeys::exchangeIdentifier, exchangeIdentifier))
                          .forEach([&](const ImportedQuickEntry &) {
                              found = true;
                              return false;
                          });
    if (!read)
        return Imported::Unreadable;
    return found ? Imported::Yes : Imported::No;
}

bool RealmManager::recordImportedQuickEntry(const QString &exchangeIdentifier)
{
    ImportedQuickEntry record;
    record.exchangeIdentifier = exchangeIdentifier;
    return m_realm->add(record);
}

bool RealmManager::forgetImportedQuickEntriesExcept(const QSet<QString> &waiting)
{
    QStringList gone;
    const bool read = m_realm->objects<ImportedQuickEntry>().forEach([&](const ImportedQuickEntry &record) {
        if (!waiting.contains(record.exchangeIdentifier))
            gone << record.exchangeIdentifier;
        return true;
    });
    if (!read)
        return false;
    return gone.isEmpty()
        || m_realm->remove(m_realm->objects<ImportedQuickEntry>().where(
               Predicate::in(ImportedQuickEntryKeys::exchangeIdentifier, gone)))
        >= 0;
}

bool RealmManager::hasImportedQuickEntries() const
{
    bool found = false;
    const bool read = m_realm->objects<ImportedQuickEntry>().forEach([&](const ImportedQuickEntry &) {
        found = true;
        return false;
    });
    return found || !read;
}

int RealmManager::removeStrayThumbnails()
{
    const QByteArray suffix = QFile::encodeName(SideFileReader::thumbnailName(QString()));
    const QDir attachments(m_attachmentDirectoryPath);
    int removed = 0;
    for (const QByteArray &thumbnail : std::exchange(m_strayThumbnails, {})) {
        const QString identifier = QFile::decodeName(thumbnail.chopped(suffix.size()));
        if (m_attachmentDirectoryPath.isEmpty()
            || !IdentifierPrefixes::isIdentifier(identifier, IdentifierPrefixes::attachment()))
            continue;
        bool recorded = false;
        const bool read = m_realm->objects<RealmAttachment>()
                              .where(Predicate::equal(RealmAttachmentKeys::identifier, identifier))
                              .forEach([&](const RealmAttachment &) {
                                  recorded = true;
                                  return false;
                              });
        if (read && !recorded && QFile::remove(attachments.filePath(QFile::decodeName(thumbnail))))
            ++removed;
    }
    return removed;
}
