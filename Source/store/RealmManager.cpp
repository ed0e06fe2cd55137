// SPDX-License-Identifier: MIT
#include "store/RealmManager.h"

#include "shared/StartOfDay.h"
#include "store/RealmSchema.h"
#include "store/RealmSetting.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <cstdio>

RealmManager::RealmManager(const SecureBytes &encryptionKey, const QString &storePath,
                           const QString &contentDirectoryPath, const QString &attachmentDirectoryPath)
    : m_encryptionKey(encryptionKey)
    , m_storePath(storePath)
    , m_contentDirectoryPath(contentDirectoryPath)
    , m_attachmentDirectoryPath(attachmentDirectoryPath)
{
}

RealmManager::~RealmManager() = default;

bool RealmManager::connect()
{
    DatabaseError error;
    std::unique_ptr<ObjectDatabase> database
        = ObjectDatabase::open({ m_storePath, m_encryptionKey, RealmSchema::recordClasses() }, &error);
    if (!database) {
        const QByteArray line = "Error connecting to database: " + error.description().toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        return false;
    }
    m_realm = std::move(database);
    return true;
}

// Settings

std::optional<QString> RealmManager::setting(const QString &key) const
{
    const std::optional<RealmSetting> record
        = m_realm->objects<RealmSetting>().where(Predicate::equal(RealmSettingKeys::theKey, key)).first();
    if (!record)
        return std::nullopt;
    return record->theValue;
}

bool RealmManager::putSetting(const QString &value, const QString &key)
{
    std::optional<RealmSetting> record
        = m_realm->objects<RealmSetting>().where(Predicate::equal(RealmSettingKeys::theKey, key)).first();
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

QList<RealmFolder> RealmManager::allRealmFolders() const
{
    return m_realm->objects<RealmFolder>().toList();
}

std::optional<RealmFolder> RealmManager::realmFolder(const QString &identifier) const
{
    return m_realm->objects<RealmFolder>().where(Predicate::equal(RealmFolderKeys::identifier, identifier)).first();
}

QList<RealmFolder> RealmManager::childRealmFolders(const std::optional<RealmFolder> &parent,
                                                   const QList<SortDescriptor> &descriptors) const
{
    const QList<RecordSortDescriptor> converted = realmSortDescriptors(descriptors);
    if (!parent)
        return rootRealmFolders(converted);
    return m_realm->objects<RealmFolder>()
        .where(Predicate::equal(RealmFolderKeys::parentIdentifier, parent->identifier))
        .sorted(converted)
        .toList();
}

QList<RealmFolder> RealmManager::rootRealmFolders(const QList<RecordSortDescriptor> &descriptors) const
{
    return m_realm->objects<RealmFolder>()
        .where(Predicate::isEmpty(RealmFolderKeys::parentIdentifier))
        .sorted(descriptors)
        .toList();
}

qint64 RealmManager::childFolderCount(const std::optional<RealmFolder> &parent) const
{
    if (!parent)
        return rootFolderCount();
    return m_realm->objects<RealmFolder>()
        .where(Predicate::equal(RealmFolderKeys::parentIdentifier, parent->identifier))
        .count();
}

qint64 RealmManager::rootFolderCount() const
{
    return m_realm->objects<RealmFolder>().where(Predicate::isEmpty(RealmFolderKeys::parentIdentifier)).count();
}

QStringList RealmManager::descendantFolderIdentifiers(const QString &identifier) const
{
    if (!realmFolder(identifier))
        return {};

    // One read of the tree, then an explicit stack: a damaged tree (a cycle, or a very deep chain)
    // neither hangs the walk nor overflows the call stack.
    QHash<QString, QStringList> children;
    for (const RealmFolder &folder : m_realm->objects<RealmFolder>().only(
             { RealmFolderKeys::identifier, RealmFolderKeys::parentIdentifier }).toList())
        children[folder.parentIdentifier].append(folder.identifier);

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

std::optional<RealmFolder> RealmManager::addFolder(const QString &identifier, const QString &name,
                                                   const std::optional<RealmFolder> &parent, FolderType type)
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
    if (!parent.isEmpty() && (parent == identifier || descendantFolderIdentifiers(identifier).contains(parent))) {
        qWarning().noquote() << "RealmManager: a journal cannot be moved into itself or one of its descendants";
        return false;
    }
    folder->parentIdentifier = parent;
    return m_realm->add(*folder, true);
}

std::optional<RealmFolder> RealmManager::folderOfType(FolderType type) const
{
    return m_realm->objects<RealmFolder>().where(Predicate::equalInteger(RealmFolderKeys::type, qint64(type))).first();
}

std::optional<RealmFolder> RealmManager::allRealmFolder() const
{
    return folderOfType(FolderType::All);
}

std::optional<QString> RealmManager::allFolderIdentifier() const
{
    const std::optional<RealmFolder> folder = allRealmFolder();
    return folder ? std::optional(folder->identifier) : std::nullopt;
}

std::optional<RealmFolder> RealmManager::trashRealmFolder() const
{
    return folderOfType(FolderType::Trash);
}

std::optional<QString> RealmManager::trashFolderIdentifier() const
{
    const std::optional<RealmFolder> folder = trashRealmFolder();
    return folder ? std::optional(folder->identifier) : std::nullopt;
}

std::optional<RealmFolder> RealmManager::unfiledRealmFolder() const
{
    return folderOfType(FolderType::Unfiled);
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

qint64 RealmManager::noteCount(const QString &folderIdentifier) const
{
    return m_realm->objects<RealmNote>()
        .where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier))
        .count();
}

QList<RealmNote> RealmManager::realmNotes(const QString &folderIdentifier) const
{
    return m_realm->objects<RealmNote>()
        .where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier))
        .toList();
}

QStringList RealmManager::noteIdentifiers(const QString &folderIdentifier) const
{
    QStringList identifiers;
    m_realm->objects<RealmNote>()
        .where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier))
        .only({ RealmNoteKeys::identifier })
        .forEach([&](const RealmNote &note) {
            identifiers << note.identifier;
            return true;
        });
    return identifiers;
}

QList<RealmNote> RealmManager::allRealmNotes() const
{
    return m_realm->objects<RealmNote>().toList();
}

std::optional<RealmNote> RealmManager::realmNote(const QString &identifier) const
{
    return m_realm->objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::identifier, identifier)).first();
}

std::optional<RealmContent> RealmManager::realmContent(const QString &noteIdentifier) const
{
    return m_realm->objects<RealmContent>()
        .where(Predicate::equal(RealmContentKeys::noteIdentifier, noteIdentifier))
        .first();
}

QList<RealmNote> RealmManager::realmNotesWithTags(const QStringList &tagIdentifiers) const
{
    if (tagIdentifiers.isEmpty())
        return {};
    std::optional<QSet<QString>> common;
    for (const QString &tagIdentifier : tagIdentifiers) {
        QSet<QString> tagged;
        m_realm->objects<RealmTagAssignment>()
            .where(Predicate::equal(RealmTagAssignmentKeys::tagIdentifier, tagIdentifier))
            .only({ RealmTagAssignmentKeys::noteIdentifier })
            .forEach([&](const RealmTagAssignment &assignment) {
                tagged.insert(assignment.noteIdentifier);
                return true;
            });
        if (common)
            common->intersect(tagged);
        else
            common = std::move(tagged);
    }
    if (common->isEmpty())
        return {};
    return m_realm->objects<RealmNote>()
        .where(Predicate::in(RealmNoteKeys::identifier, common->values()))
        .toList();
}

QMap<QDateTime, bool> RealmManager::assignedDates(const QString &folderIdentifier) const
{
    QMap<QDateTime, bool> days;
    const std::optional<QString> allIdentifier = allFolderIdentifier();
    if (!allIdentifier)
        return days;

    Query<RealmNote> notes = m_realm->objects<RealmNote>();
    if (folderIdentifier == *allIdentifier) {
        // Without a Trash journal there is nothing to leave out.
        if (const std::optional<QString> trashIdentifier = trashFolderIdentifier())
            notes = notes.where(Predicate::notEqual(RealmNoteKeys::folderIdentifier, *trashIdentifier));
    } else {
        notes = notes.where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier));
    }

    // Entries come in date order, so most share the day of the entry before. Knowing where that day
    // ends spares the time-zone conversion of startOfDay for them; the answer is the same.
    qint64 dayBegins = 0;
    qint64 dayEnds = 0;
    QMap<QDateTime, bool>::iterator day = days.end();
    notes.sorted(RealmNoteKeys::dateAssigned)
        .only({ RealmNoteKeys::dateAssigned, RealmNoteKeys::favorite })
        .forEach([&](const RealmNote &note) {
            const qint64 assigned = note.dateAssigned.toMSecsSinceEpoch();
            if (day == days.end() || assigned >= dayEnds) {
                const QDateTime noteDay = startOfDay(note.dateAssigned);
                const qint64 noteDayBegins = noteDay.toMSecsSinceEpoch();
                if (day == days.end() || noteDayBegins != dayBegins) {
                    day = days.insert(noteDay, note.favorite);
                    dayBegins = noteDayBegins;
                    // Any instant 36 hours on lies in the next day, whatever its length.
                    dayEnds = startOfDay(noteDay.addSecs(36 * 3600)).toMSecsSinceEpoch();
                    if (dayEnds <= assigned)
                        dayEnds = 0;
                    return true;
                }
            }
            if (note.favorite)
                *day = true;
            return true;
        });
    return days;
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
    return m_realm->objects<RealmTag>().where(Predicate::equal(RealmTagKeys::identifier, identifier)).first();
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

QList<RealmTag> RealmManager::allRealmTags() const
{
    return m_realm->objects<RealmTag>().sorted(RealmTagKeys::name).toList();
}

std::optional<RealmTagAssignment> RealmManager::realmTagAssignment(const QString &identifier) const
{
    return m_realm->objects<RealmTagAssignment>()
        .where(Predicate::equal(RealmTagAssignmentKeys::identifier, identifier))
        .first();
}

QList<RealmTagAssignment> RealmManager::realmTagAssignments(const QString &noteIdentifier) const
{
    return m_realm->objects<RealmTagAssignment>()
        .where(Predicate::equal(RealmTagAssignmentKeys::noteIdentifier, noteIdentifier))
        .toList();
}

void RealmManager::deleteTagAssignments(const QString &tagIdentifier)
{
    m_realm->remove(m_realm->objects<RealmTagAssignment>().where(
        Predicate::equal(RealmTagAssignmentKeys::tagIdentifier, tagIdentifier)));
}
