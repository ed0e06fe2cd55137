// SPDX-License-Identifier: MIT
#include "store/RealmManager.h"

#include "platform/Progress.h"
#include "platform/RecordStatement.h"
#include "platform/TextCollation.h"
#include "shared/StartOfDayFinder.h"
#include "store/EncryptedContainer.h"
#include "store/IdentifierPrefixes.h"
#include "store/ImportedQuickEntry.h"
#include "store/RealmSchema.h"
#include "store/RealmSetting.h"
#include "store/SideFileReader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Every record class, and the journal of side-file changes and the record of imported quick entries
// that only this file holds.
DatabaseConfiguration storeConfiguration(const QString &path, const SecureBytes &key)
{
    return { path, key,
        RealmSchema::recordClasses() << &PendingFileChange::recordClass() << &ImportedQuickEntry::recordClass() };
}

// The identifiers of a query's records, in its order; only that property is read.
template <class T> QStringList identifiersOf(const Query<T> &query)
{
    QStringList identifiers;
    query.only({ QStringLiteral("identifier") }).forEach([&](const T &record) {
        identifiers << record.identifier;
        return true;
    });
    return identifiers;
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

RealmManager::DetachedPageCheck RealmManager::detachedPageCheck() const
{
    if (!m_realm)
        return {};
    DatabaseConfiguration configuration = storeConfiguration(m_storePath, m_encryptionKey);
    configuration.readOnly = true;
    return [configuration](DatabaseError *error) -> std::optional<QStringList> {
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

QList<RealmFolder> RealmManager::childRealmFolders(
    const std::optional<RealmFolder> &parent, const QList<SortDescriptor> &descriptors) const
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
    for (const RealmFolder &folder : m_realm->objects<RealmFolder>()
                                         .only({ RealmFolderKeys::identifier, RealmFolderKeys::parentIdentifier })
                                         .toList())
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
    return identifiersOf(
        m_realm->objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier)));
}

QList<RealmNote> RealmManager::allRealmNotes() const
{
    return m_realm->objects<RealmNote>().toList();
}

bool RealmManager::forEachRealmNote(const std::function<bool(const RealmNote &)> &visit) const
{
    return m_realm->objects<RealmNote>().forEach(visit);
}

bool RealmManager::forEachRealmNoteInSlices(
    int slices, const std::function<void(int slice, const RealmNote &)> &visit) const
{
    // A slice pays for a connection of its own (opening, the schema, the first pages), worth it only
    // for a few thousand entries at least.
    constexpr qint64 MinimumSliceRows = 2000;
    const Query<RealmNote> notes = m_realm->objects<RealmNote>();
    const auto visitSlice = [&](int slice) {
        return [&visit, slice](const RealmNote &record) {
            visit(slice, record);
            return true;
        };
    };
    const std::optional<std::pair<qint64, qint64>> bounds = notes.rowIdBounds();
    if (!bounds) // no entries, or a failure that the plain read reports as well
        return notes.forEach(visitSlice(0));
    const qint64 rows = bounds->second - bounds->first + 1;
    const int count = int(std::clamp<qint64>(std::min<qint64>(slices, rows / MinimumSliceRows), 1, 64));
    // Another connection would not see what an open write transaction changed.
    if (count == 1 || m_realm->isInWriteTransaction())
        return notes.forEach(visitSlice(0));

    // Slices by row id: each is read from its own part of the table.
    const auto sliceBounds = [&](int slice) {
        const qint64 first = bounds->first + rows * slice / count;
        const qint64 last = bounds->first + rows * (slice + 1) / count - 1;
        return std::pair { first, last };
    };
    DatabaseConfiguration configuration = storeConfiguration(m_storePath, m_encryptionKey);
    configuration.readOnly = true;
    std::vector<std::thread> workers;
    std::vector<char> succeeded(size_t(count), 0);
    std::vector<DatabaseError> failures(static_cast<size_t>(count));
    for (int slice = 1; slice < count; ++slice) {
        try {
            workers.emplace_back([&, slice] {
                const std::unique_ptr<ObjectDatabase> reader
                    = ObjectDatabase::open(configuration, &failures[size_t(slice)]);
                if (!reader)
                    return;
                const auto [first, last] = sliceBounds(slice);
                const Query<RealmNote> part = reader->objects<RealmNote>().rowIdsBetween(first, last);
                succeeded[size_t(slice)] = part.forEach(visitSlice(slice));
                if (!succeeded[size_t(slice)])
                    failures[size_t(slice)] = reader->lastError();
            });
        } catch (const std::system_error &) {
            break; // the slices without a thread stay unread: the read fails and the caller reads again
        }
    }
    const auto [first, last] = sliceBounds(0);
    succeeded[0] = notes.rowIdsBetween(first, last).forEach(visitSlice(0));
    for (std::thread &worker : workers)
        worker.join();
    // The workers' connections have no damage handler of their own.
    for (const DatabaseError &failure : failures)
        m_realm->reportDamage(failure);
    return std::all_of(succeeded.cbegin(), succeeded.cend(), [](char ok) { return ok != 0; });
}

namespace {

const QStringList &outlineKeys()
{
    static const QStringList keys { RealmNoteKeys::identifier, RealmNoteKeys::folderIdentifier,
        RealmNoteKeys::dateAssigned, RealmNoteKeys::favorite };
    return keys;
}

}

bool RealmManager::forEachRealmNoteOutline(const std::function<bool(const RealmNote &)> &visit) const
{
    return m_realm->objects<RealmNote>().only(outlineKeys()).inAnyOrder().forEach(visit);
}

bool RealmManager::forEachNewestRealmNoteOutline(qint64 count, const std::optional<QString> &folderIdentifier,
    const std::function<void(const RealmNote &)> &visit) const
{
    if (count <= 0)
        return true;
    Query<RealmNote> query = m_realm->objects<RealmNote>();
    if (folderIdentifier)
        query = query.where(Predicate::equal(RealmNoteKeys::folderIdentifier, *folderIdentifier));
    qint64 left = count;
    return query.only(outlineKeys()).sorted(RealmNoteKeys::dateAssigned, false).forEach([&](const RealmNote &record) {
        visit(record);
        return --left > 0;
    });
}

RealmManager::DetachedOutlineRead RealmManager::detachedRealmNoteOutlineRead() const
{
    if (!m_realm)
        return {};
    DatabaseConfiguration configuration = storeConfiguration(m_storePath, m_encryptionKey);
    configuration.readOnly = true;
    return [configuration](const std::function<bool(const RealmNote &)> &visit) {
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(configuration);
        return reader && reader->objects<RealmNote>().only(outlineKeys()).inAnyOrder().forEach(visit);
    };
}

qint64 RealmManager::realmNoteCountBound() const
{
    const std::optional<std::pair<qint64, qint64>> bounds = m_realm->objects<RealmNote>().rowIdBounds();
    return bounds ? bounds->second - bounds->first + 1 : 0;
}

RealmManager::DetachedNoteRead RealmManager::detachedRealmNoteRead() const
{
    if (!m_realm)
        return {};
    const std::optional<std::pair<qint64, qint64>> bounds = m_realm->objects<RealmNote>().rowIdBounds();
    DatabaseConfiguration configuration = storeConfiguration(m_storePath, m_encryptionKey);
    configuration.readOnly = true;
    return [configuration, bounds](int slices, const std::function<bool(int slice, const RealmNote &)> &visit) {
        if (!bounds)
            return true; // no entries
        constexpr qint64 RowsPerStatement = 2000;
        const qint64 rows = bounds->second - bounds->first + 1;
        const int count = int(std::clamp<qint64>(slices, 1, 64));
        std::atomic<bool> stopped { false };
        std::vector<char> succeeded(size_t(count), 0);
        const auto readSlice = [&](int slice) {
            const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(configuration);
            if (!reader)
                return;
            const qint64 first = bounds->first + rows * slice / count;
            const qint64 last = bounds->first + rows * (slice + 1) / count - 1;
            for (qint64 from = first; from <= last; from += RowsPerStatement) {
                const bool read = reader->objects<RealmNote>()
                                      .rowIdsBetween(from, std::min(last, from + RowsPerStatement - 1))
                                      .forEach([&](const RealmNote &record) {
                                          if (stopped.load(std::memory_order_relaxed) || !visit(slice, record)) {
                                              stopped = true;
                                              return false;
                                          }
                                          return true;
                                      });
                if (!read || stopped)
                    return;
            }
            succeeded[size_t(slice)] = 1;
        };
        std::vector<std::thread> workers;
        for (int slice = 1; slice < count; ++slice) {
            try {
                workers.emplace_back(readSlice, slice);
            } catch (const std::system_error &) {
                break; // that slice stays unread: the read fails
            }
        }
        readSlice(0);
        for (std::thread &worker : workers)
            worker.join();
        return !stopped && std::all_of(succeeded.cbegin(), succeeded.cend(), [](char ok) { return ok != 0; });
    };
}

std::optional<RealmNote> RealmManager::realmNote(const QString &identifier) const
{
    return m_realm->objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::identifier, identifier)).first();
}

QList<RealmNote> RealmManager::realmNotesWithIdentifiers(const QStringList &identifiers) const
{
    if (identifiers.isEmpty())
        return {};
    return m_realm->objects<RealmNote>().where(Predicate::in(RealmNoteKeys::identifier, identifiers)).toList();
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
    return m_realm->objects<RealmNote>().where(Predicate::in(RealmNoteKeys::identifier, common->values())).toList();
}

namespace {

// The days of the entries of a journal (of every journal outside the Trash for All Journals); none
// when the read failed.
std::optional<QMap<QDateTime, bool>> readAssignedDates(const ObjectDatabase &database, const QString &folderIdentifier,
    const QString &allIdentifier, const std::optional<QString> &trashIdentifier)
{
    Query<RealmNote> notes = database.objects<RealmNote>();
    if (folderIdentifier == allIdentifier) {
        // Without a Trash journal there is nothing to leave out.
        if (trashIdentifier)
            notes = notes.where(Predicate::notEqual(RealmNoteKeys::folderIdentifier, *trashIdentifier));
    } else {
        notes = notes.where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier));
    }

    // Entries come in date order, so most share the day of the entry before: the finder keeps that
    // day, and the map grows at its end.
    // The two columns are read straight from the rows: no record is made per entry.
    QMap<QDateTime, bool> days;
    StartOfDayFinder finder;
    qint64 dayBegins = 0;
    QMap<QDateTime, bool>::iterator day = days.end();
    notes = notes.sorted(RealmNoteKeys::dateAssigned).only({ RealmNoteKeys::dateAssigned, RealmNoteKeys::favorite });
    const int dateColumn = notes.description().loadedColumn(RealmNoteKeys::dateAssigned);
    const int favoriteColumn = notes.description().loadedColumn(RealmNoteKeys::favorite);
    const bool read = notes.forEachRow([&](const RecordStatement &row) {
        const qint64 noteDayBegins = finder.startOfDay(row.integer(dateColumn));
        const bool favorite = row.boolean(favoriteColumn);
        if (day == days.end() || noteDayBegins != dayBegins) {
            day = days.insert(days.end(), QDateTime::fromMSecsSinceEpoch(noteDayBegins, Qt::UTC), favorite);
            dayBegins = noteDayBegins;
        } else if (favorite) {
            *day = true;
        }
        return true;
    });
    if (!read)
        return std::nullopt;
    return days;
}

}

QMap<QDateTime, bool> RealmManager::assignedDates(const QString &folderIdentifier) const
{
    const std::optional<QString> allIdentifier = allFolderIdentifier();
    if (!allIdentifier)
        return {};
    return readAssignedDates(*m_realm, folderIdentifier, *allIdentifier, trashFolderIdentifier())
        .value_or(QMap<QDateTime, bool>());
}

RealmManager::DetachedDatesRead RealmManager::detachedAssignedDates(const QString &folderIdentifier) const
{
    if (!m_realm)
        return {};
    const std::optional<QString> allIdentifier = allFolderIdentifier();
    if (!allIdentifier)
        return {};
    DatabaseConfiguration configuration = storeConfiguration(m_storePath, m_encryptionKey);
    configuration.readOnly = true;
    return [configuration, folderIdentifier, all = *allIdentifier,
               trash = trashFolderIdentifier()]() -> std::optional<QMap<QDateTime, bool>> {
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(configuration);
        if (!reader)
            return std::nullopt;
        return readAssignedDates(*reader, folderIdentifier, all, trash);
    };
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
    // Sorted here: in SQL each comparison converts both names from UTF-8 first, which costs over
    // 100 ms with 20,000 tags.
    QList<RealmTag> tags = m_realm->objects<RealmTag>().toList();
    std::stable_sort(tags.begin(), tags.end(),
        [](const RealmTag &a, const RealmTag &b) { return TextCollation::lessThan(a.name, b.name); });
    return tags;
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

// Entry records and side files

namespace {

bool carriesItsParts(const Note &note)
{
    return note.convenienceContentData && note.conveniencePaperclips && note.convenienceTagAssignmentLog;
}

void setFields(RealmNote &record, const Note &note)
{
    record.folderIdentifier = note.folderIdentifier;
    record.summary = note.summary;
    record.searchable = note.searchable;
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

}

bool RealmManager::stageSealed(const QList<SealedWrite> &files)
{
    QList<SealedWrite> toSeal;
    for (const SealedWrite &file : files) {
        const std::optional<QString> temporary
            = m_prepared ? m_prepared->take(file.directory, file.fileName, file.bytes) : std::nullopt;
        if (!temporary) {
            toSeal.append(file);
        } else if (!m_sideFiles.stageWritten(file.directory, file.fileName, *temporary)) {
            QFile::remove(QDir(m_sideFiles.directoryPath(file.directory)).filePath(*temporary));
            return false;
        }
    }
    QList<QByteArray> plaintexts;
    plaintexts.reserve(toSeal.size());
    for (const SealedWrite &file : std::as_const(toSeal))
        plaintexts.append(file.bytes);
    const QList<std::optional<QByteArray>> sealed = EncryptedContainer::sealAll(plaintexts, m_blobPassword);
    for (qsizetype i = 0; i < toSeal.size(); ++i) {
        if (!sealed.at(i) || !m_sideFiles.stageWrite(toSeal.at(i).directory, toSeal.at(i).fileName, *sealed.at(i)))
            return false;
    }
    return true;
}

RealmManager::DetachedAttachmentPreparation RealmManager::detachedAttachmentPreparation() const
{
    const QString &directory = m_sideFiles.directoryPath(SideFileJournal::Directory::Attachment);
    if (m_blobPassword.isEmpty() || directory.isEmpty())
        return {};
    return [directory, password = m_blobPassword, write = m_sideFiles.fileWriter()](const Paperclips &paperclips,
               const std::function<void(int done, int total)> &progress) -> std::shared_ptr<PreparedSideFiles> {
        QList<SealedWrite> files;
        for (const Paperclip &paperclip : paperclips) {
            if (paperclip.status != PaperclipStatus::New || !paperclip.data || !paperclip.thumbnailData)
                continue;
            if (!appendAttachmentPair(paperclip, files))
                return nullptr;
        }
        auto prepared = std::make_shared<PreparedSideFiles>();
        for (const SealedWrite &file : std::as_const(files)) {
            const std::optional<QByteArray> sealed = EncryptedContainer::seal(file.bytes, password);
            if (!sealed)
                return nullptr;
            const QString temporary = SideFileJournal::newTemporaryName(file.fileName);
            const QString path = QDir(directory).filePath(temporary);
            if (!write(path, *sealed)) {
                QFile::remove(path);
                return nullptr;
            }
            prepared->add(file.directory, directory, file.fileName, file.bytes, temporary);
            if (progress)
                progress(int(prepared->count()), int(files.size()));
        }
        return prepared;
    };
}

bool RealmManager::appendAttachmentPair(const Paperclip &paperclip, QList<SealedWrite> &files)
{
    if (!IdentifierPrefixes::isIdentifier(paperclip.identifier, IdentifierPrefixes::attachment())) {
        qWarning().noquote() << "RealmManager: refused an attachment identifier that is no file name";
        return false;
    }
    files.append({ SideFileJournal::Directory::Attachment, paperclip.identifier, *paperclip.data });
    files.append({ SideFileJournal::Directory::Attachment, SideFileReader::thumbnailName(paperclip.identifier),
        *paperclip.thumbnailData });
    return true;
}

bool RealmManager::stageAttachmentPairRemoval(const QString &attachmentIdentifier)
{
    // No file can be named by another identifier: nothing to remove.
    if (!IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
        return true;
    return m_sideFiles.stageRemoval(SideFileJournal::Directory::Attachment, attachmentIdentifier,
        SideFileReader::thumbnailName(attachmentIdentifier));
}

std::optional<RealmManager::NoteObjects> RealmManager::makeNoteObjects(const Note &note)
{
    if (!carriesItsParts(note)) {
        qWarning().noquote() << "RealmManager: an entry to add must carry its content, attachments and tags";
        return std::nullopt;
    }
    if (m_blobPassword.isEmpty()) {
        qWarning().noquote() << "RealmManager: no entry is stored while the side-file password is missing";
        return std::nullopt;
    }
    const qsizetype mark = m_sideFiles.mark();
    NoteObjects objects;
    objects.content.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::content());
    objects.content.noteIdentifier = note.identifier;
    QList<SealedWrite> files { { SideFileJournal::Directory::Content, objects.content.identifier,
        *note.convenienceContentData } };
    bool written = true;
    for (const Paperclip &paperclip : *note.conveniencePaperclips) {
        if (!written)
            break;
        if (paperclip.status == PaperclipStatus::Deleted || !paperclip.data || !paperclip.thumbnailData)
            continue;
        written = appendAttachmentPair(paperclip, files);
        objects.attachments.append(attachmentRecord(paperclip, note.identifier));
    }
    written = written && stageSealed(files);
    if (!written) {
        m_sideFiles.discardSince(mark);
        return std::nullopt;
    }
    for (const TagAssignmentEntry &entry : *note.convenienceTagAssignmentLog) {
        if (entry.status != TagAssignmentStatus::Unassigned)
            objects.tagAssignments.append(tagAssignmentRecord(entry));
    }
    objects.note.identifier = note.identifier;
    setFields(objects.note, note);
    objects.note.dateCreated = note.dateCreated;
    // A new entry was last edited when it was made.
    objects.note.dateEdited = note.dateCreated;
    return objects;
}

RealmManager::NoteUpdate RealmManager::updateNote(const Note &note)
{
    if (!carriesItsParts(note)) {
        qWarning().noquote() << "RealmManager: an entry to update must carry its content, attachments and tags";
        return {};
    }
    if (m_blobPassword.isEmpty()) {
        qWarning().noquote() << "RealmManager: no entry is stored while the side-file password is missing";
        return {};
    }
    std::optional<RealmNote> record = realmNote(note.identifier);
    if (!record)
        return {};
    const std::optional<RealmContent> content = realmContent(note.identifier);
    if (!content || !IdentifierPrefixes::isIdentifier(content->identifier, IdentifierPrefixes::content()))
        return {};

    const qsizetype mark = m_sideFiles.mark();
    NoteUpdate update;
    QList<SealedWrite> files { { SideFileJournal::Directory::Content, content->identifier,
        *note.convenienceContentData } };
    bool written = true;
    for (const Paperclip &paperclip : *note.conveniencePaperclips) {
        if (!written)
            break;
        if (paperclip.status == PaperclipStatus::New) {
            if (!paperclip.data || !paperclip.thumbnailData)
                continue;
            written = appendAttachmentPair(paperclip, files);
            update.attachmentsToAdd.append(attachmentRecord(paperclip, note.identifier));
        } else if (paperclip.status == PaperclipStatus::Deleted) {
            written = stageAttachmentPairRemoval(paperclip.identifier);
            if (const std::optional<RealmAttachment> stored = realmAttachment(paperclip.identifier))
                update.attachmentsToRemove.append(*stored);
        }
    }
    written = written && stageSealed(files);
    if (!written) {
        m_sideFiles.discardSince(mark);
        return {};
    }
    for (const TagAssignmentEntry &entry : *note.convenienceTagAssignmentLog) {
        if (entry.status == TagAssignmentStatus::NewlyAssigned) {
            update.tagAssignmentsToAdd.append(tagAssignmentRecord(entry));
        } else if (entry.status == TagAssignmentStatus::Unassigned) {
            if (const std::optional<RealmTagAssignment> stored = realmTagAssignment(entry.identifier))
                update.tagAssignmentsToRemove.append(*stored);
        }
    }
    setFields(*record, note);
    record->dateEdited = note.dateEdited;
    update.content = content;
    update.note = record;
    return update;
}

bool RealmManager::deleteNote(const RealmNote &record)
{
    const std::optional<RealmContent> content = realmContent(record.identifier);
    const QStringList attachments = realmAttachments(record.identifier);

    // The removals are staged first: when the database refuses them, nothing is deleted.
    const qsizetype mark = m_sideFiles.mark();
    bool staged = true;
    if (content && IdentifierPrefixes::isIdentifier(content->identifier, IdentifierPrefixes::content()))
        staged = m_sideFiles.stageRemoval(SideFileJournal::Directory::Content, content->identifier);
    for (const QString &attachment : attachments) {
        if (staged)
            staged = stageAttachmentPairRemoval(attachment);
    }
    if (!staged) {
        m_sideFiles.discardSince(mark);
        return false;
    }

    bool deleted = !content || m_realm->remove(*content);
    deleted = m_realm->remove(m_realm->objects<RealmAttachment>().where(
                  Predicate::equal(RealmAttachmentKeys::noteIdentifier, record.identifier)))
            >= 0
        && deleted;
    deleted = m_realm->remove(m_realm->objects<RealmTagAssignment>().where(
                  Predicate::equal(RealmTagAssignmentKeys::noteIdentifier, record.identifier)))
            >= 0
        && deleted;
    return m_realm->remove(record) && deleted;
}

std::optional<QByteArray> RealmManager::readSideFile(
    SideFileJournal::Directory directory, const QString &fileName) const
{
    return SideFileReader(m_sideFiles, m_blobPassword).read(directory, fileName);
}

std::optional<QByteArray> RealmManager::readSealedSideFile(
    SideFileJournal::Directory directory, const QString &fileName) const
{
    return SideFileReader(m_sideFiles, m_blobPassword).readSealed(directory, fileName);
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
    if (m_blobPassword.isEmpty())
        return std::nullopt;
    return SideFileReader(m_sideFiles, m_blobPassword).sealedContentData(realmContent(noteIdentifier));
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
        return SideFileReader(m_sideFiles, m_blobPassword).contentProblem(std::nullopt);
    return SideFileReader(m_sideFiles, m_blobPassword).contentProblem(realmContent(noteIdentifier));
}

RealmManager::DetachedAttachmentCheck RealmManager::detachedAttachmentCheck() const
{
    return SideFileReader(m_sideFiles, m_blobPassword).detachedAttachmentCheck();
}

std::optional<QByteArray> RealmManager::contentData(const QString &noteIdentifier) const
{
    const std::optional<QByteArray> sealed = sealedContentData(noteIdentifier);
    return sealed ? openSealedData(*sealed) : std::nullopt;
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

std::optional<RealmAttachment> RealmManager::realmAttachment(const QString &identifier) const
{
    return m_realm->objects<RealmAttachment>()
        .where(Predicate::equal(RealmAttachmentKeys::identifier, identifier))
        .first();
}

QStringList RealmManager::realmAttachments(const QString &noteIdentifier) const
{
    return identifiersOf(m_realm->objects<RealmAttachment>().where(
        Predicate::equal(RealmAttachmentKeys::noteIdentifier, noteIdentifier)));
}

// Bulk operations

QList<RealmNote> RealmManager::moveNotes(
    const Query<RealmNote> &notes, qint64 extraUnits, const QString &toFolderIdentifier)
{
    // The entries that match now: moving them changes what the query would find.
    QList<RealmNote> moved = notes.toList();
    BulkProgress progress(moved.size() + extraUnits);
    for (RealmNote &note : moved) {
        note.folderIdentifier = toFolderIdentifier;
        progress.entryDone();
    }
    return moved;
}

std::optional<QList<RealmNote>> RealmManager::moveAllNotes(
    const QString &fromFolderIdentifier, const QString &toFolderIdentifier)
{
    const Query<RealmNote> notes
        = m_realm->objects<RealmNote>().where(Predicate::equal(RealmNoteKeys::folderIdentifier, fromFolderIdentifier));
    // The records are changed in memory first (with the progress), then their rows by one statement:
    // rewriting each whole row costs several times as much.
    QList<RealmNote> moved = moveNotes(notes, 1, toFolderIdentifier);
    if (m_realm->setText(notes, RealmNoteKeys::folderIdentifier, toFolderIdentifier) != moved.size())
        return std::nullopt;
    return moved;
}

QList<RealmNote> RealmManager::moveNotes(const QStringList &noteIdentifiers, const QString &toFolderIdentifier)
{
    return moveNotes(m_realm->objects<RealmNote>().where(Predicate::in(RealmNoteKeys::identifier, noteIdentifiers)), 0,
        toFolderIdentifier);
}

std::optional<QList<RealmManager::NoteObjects>> RealmManager::copyNotes(
    const QStringList &noteIdentifiers, const QString &toFolderIdentifier)
{
    const QList<RealmNote> sources
        = m_realm->objects<RealmNote>().where(Predicate::in(RealmNoteKeys::identifier, noteIdentifiers)).toList();
    BulkProgress progress(sources.size());
    const qsizetype mark = m_sideFiles.mark();
    QList<NoteObjects> copies;
    // Copies one source; false when its side files could not be written.
    auto copy = [&](const RealmNote &source) {
        if (source.folderIdentifier == toFolderIdentifier)
            return true;
        // Without its text an entry is not copied, so its attachments are not even read.
        const std::optional<QByteArray> content = contentData(source.identifier);
        if (!content)
            return true;
        const QString copyIdentifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());

        Paperclips paperclips;
        const QList<RealmAttachment> attachments
            = m_realm->objects<RealmAttachment>()
                  .where(Predicate::equal(RealmAttachmentKeys::noteIdentifier, source.identifier))
                  .toList();
        for (const RealmAttachment &record : attachments) {
            // An attachment whose files do not open is left out of the copy.
            Paperclip paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), record.filename,
                record.type, attachmentData(record.identifier), std::nullopt, PaperclipStatus::New };
            if (!paperclip.data)
                continue;
            paperclip.thumbnailData = attachmentThumbnailData(record.identifier);
            if (paperclip.thumbnailData)
                paperclips.add(paperclip);
        }
        TagAssignmentLog tags;
        for (const RealmTagAssignment &assignment : realmTagAssignments(source.identifier))
            tags.add({ IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()), assignment.tagIdentifier,
                copyIdentifier, TagAssignmentStatus::NewlyAssigned });

        // A copy starts as last edited when its source was made.
        std::optional<NoteObjects> objects = makeNoteObjects(
            Note::initWithIdentifier(copyIdentifier, toFolderIdentifier, source.summary, source.searchable,
                source.dateCreated, source.dateCreated, source.dateAssigned, source.timeZoneIdentifier, source.favorite,
                source.weather, source.latitude, source.longitude, content, paperclips, tags));
        if (!objects)
            return false;
        copies.append(std::move(*objects));
        return true;
    };
    for (const RealmNote &source : sources) {
        if (!copy(source)) {
            m_sideFiles.discardSince(mark);
            return std::nullopt;
        }
        progress.entryDone();
    }
    return copies;
}

bool RealmManager::emptyTrash()
{
    const std::optional<QString> trash = trashFolderIdentifier();
    if (!trash)
        return false;
    const QStringList notes = noteIdentifiers(*trash);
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
        const QList<RealmContent> contents
            = m_realm->objects<RealmContent>().where(Predicate::in(RealmContentKeys::noteIdentifier, slice)).toList();
        for (const RealmContent &content : contents)
            contentOf.insert(content.noteIdentifier, content.identifier);
        QMultiHash<QString, QString> attachmentsOf;
        const QList<RealmAttachment> attachments = m_realm->objects<RealmAttachment>()
                                                       .where(Predicate::in(RealmAttachmentKeys::noteIdentifier, slice))
                                                       .toList();
        for (const RealmAttachment &attachment : attachments)
            attachmentsOf.insert(attachment.noteIdentifier, attachment.identifier);

        for (const QString &note : slice) {
            const QString content = contentOf.value(note);
            if (IdentifierPrefixes::isIdentifier(content, IdentifierPrefixes::content())
                && !m_sideFiles.stageBackgroundRemoval(SideFileJournal::Directory::Content, content, QString()))
                return false;
            for (const QString &attachment : attachmentsOf.values(note)) {
                if (IdentifierPrefixes::isIdentifier(attachment, IdentifierPrefixes::attachment())
                    && !m_sideFiles.stageBackgroundRemoval(SideFileJournal::Directory::Attachment, attachment,
                        SideFileReader::thumbnailName(attachment)))
                    return false;
            }
        }

        if (m_realm->remove(
                m_realm->objects<RealmContent>().where(Predicate::in(RealmContentKeys::noteIdentifier, slice)))
                < 0
            || m_realm->remove(
                   m_realm->objects<RealmAttachment>().where(Predicate::in(RealmAttachmentKeys::noteIdentifier, slice)))
                < 0
            || m_realm->remove(m_realm->objects<RealmTagAssignment>().where(
                   Predicate::in(RealmTagAssignmentKeys::noteIdentifier, slice)))
                < 0
            || m_realm->remove(m_realm->objects<RealmNote>().where(Predicate::in(RealmNoteKeys::identifier, slice)))
                < 0)
            return false;
        for (qsizetype i = 0; i < slice.size(); ++i)
            progress.entryDone();
    }
    return true;
}

void RealmManager::waitForSideFileRemovals()
{
    m_sideFiles.waitForBackgroundRemovals();
}

// Imported quick entries

std::optional<bool> RealmManager::isQuickEntryImported(const QString &exchangeIdentifier) const
{
    bool found = false;
    const bool read = m_realm->objects<ImportedQuickEntry>()
                          .where(Predicate::equal(ImportedQuickEntryKeys::exchangeIdentifier, exchangeIdentifier))
                          .forEach([&](const ImportedQuickEntry &) {
                              found = true;
                              return false;
                          });
    return read ? std::optional(found) : std::nullopt;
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
