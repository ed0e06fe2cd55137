// SPDX-License-Identifier: MIT

#include "store/JournalReads.h"
#include "platform/ObjectDatabase.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/RealmFolder.h"
#include "store/RealmManager.h"
#include "store/RealmNote.h"
#include "store/RealmNoteReader.h"
#include "store/RealmSetting.h"
#include "store/RecordQueries.h"
#include "store/RecordValues.h"

#include <QHash>
#include <QSet>

using RecordQueries::readFirst;
using RecordQueries::recordsOf;

namespace {

// The journals below the parent, or the top-level journals when there is none.
Query<RealmFolder> childrenOf(const ObjectDatabase &database, const std::optional<RealmFolder> &parent)
{
    // With a parent, the query matches records whose parentIdentifier is the parent's identifier.
    // With none, it matches records with an empty parentIdentifier, which are the top-level
    // journals.
    return database.objects<RealmFolder>().where(parent
            ? Predicate::equal(RealmFolderKeys::parentIdentifier, parent->identifier)
            : Predicate::isEmpty(RealmFolderKeys::parentIdentifier));
}

}

JournalReads::JournalReads(const RealmManager *realm)
    : m_realm(realm)
{ }

std::optional<QList<Folder>> JournalReads::allFolders() const
{
    // While no library is open the answer is an empty list, not none, so "closed" is never
    // reported as a failed read.
    if (!m_realm)
        return QList<Folder>();
    // Every stored journal record becomes a Folder value through Folder::initFromRealmFolder.
    return RecordValues::valuesOf(recordsOf(m_realm->realm()->objects<RealmFolder>()), &Folder::initFromRealmFolder);
}

std::optional<QList<Folder>> JournalReads::childFolders(
    const std::optional<QString> &parentIdentifier, const QList<SortDescriptor> &descriptors) const
{
    if (!m_realm)
        return QList<Folder>();
    // A parent that cannot be read is no parent missing: its children are not the top level.
    std::optional<RealmFolder> parent;
    // readRealmFolder is false only when the read fails. When no journal has the identifier, the
    // read still succeeds with parent left none, and childrenOf then falls back to the top level.
    if (parentIdentifier && !m_realm->records().readRealmFolder(*parentIdentifier, parent))
        return std::nullopt;
    // Name properties sort by the name collation whatever comparison the view asked for, so that the
    // database and the views agree.
    QList<RecordSortDescriptor> sorts;
    // Only each descriptor's key and direction are carried over into the database's own sort form.
    for (const SortDescriptor &descriptor : descriptors)
        sorts.append({ descriptor.key, descriptor.ascending });
    return RecordValues::valuesOf(
        recordsOf(childrenOf(*m_realm->realm(), parent).sorted(sorts)), &Folder::initFromRealmFolder);
}

std::optional<qint64> JournalReads::childFolderCount(const std::optional<QString> &parentIdentifier) const
{
    if (!m_realm)
        return 0;
    std::optional<RealmFolder> parent;
    // This follows the same parent rule as childFolders: an identifier that names no stored
    // journal counts the top-level journals.
    if (parentIdentifier && !m_realm->records().readRealmFolder(*parentIdentifier, parent))
        return std::nullopt;
    return childrenOf(*m_realm->realm(), parent).count();
}

std::optional<QString> JournalReads::trashFolderIdentifier() const
{
    // The special identifiers are fixed values; they are given only while a library is open, and
    // no database read is made.
    return m_realm ? std::optional(HardcodedFolderIdentifiers::trash()) : std::nullopt;
}

std::optional<QString> JournalReads::unfiledFolderIdentifier() const
{
    return m_realm ? std::optional(HardcodedFolderIdentifiers::unfiled()) : std::nullopt;
}

std::optional<QString> JournalReads::allFolderIdentifier() const
{
    return m_realm ? std::optional(HardcodedFolderIdentifiers::all()) : std::nullopt;
}

std::optional<QStringList> JournalReads::descendantFolderIdentifiers(const QString &identifier) const
{
    if (!m_realm)
        return QStringList();
    // One read of the tree, then an explicit stack: a damaged tree (a cycle, or a very deep chain)
    // neither hangs the walk nor overflows the call stack.
    QHash<QString, QStringList> children;
    // Records whether the journal itself is stored. If it is not, the walk below never starts,
    // even when other records name it as their parent.
    bool stored = false;
    // only() loads just the two properties the tree needs. The callback always returns true, so
    // the whole table is read once.
    const bool read = m_realm->realm()
                          ->objects<RealmFolder>()
                          .only({ RealmFolderKeys::identifier, RealmFolderKeys::parentIdentifier })
                          .forEach([&](const RealmFolder &folder) {
                              stored = stored || folder.identifier == identifier;
                              // Each journal is appended to its parent's list. Top-level journals
                              // gather under the empty parent identifier.
                              children[folder.parentIdentifier].append(folder.identifier);
                              return true;
                          });
    if (!read)
        return std::nullopt;
    if (!stored)
        return QStringList();

    QStringList descendants;
    // The journal itself starts out as visited, so a cycle leading back to it never lists it as
    // its own descendant.
    QSet<QString> visited { identifier };
    struct Level
    {
        QStringList identifiers;
        qsizetype next = 0;
    };
    // Each level holds one sibling list and the index of the next sibling to take. The stack grows
    // by one level per step down the tree.
    QList<Level> stack { { children.value(identifier), 0 } };
    while (!stack.isEmpty()) {
        Level &level = stack.last();
        if (level.next == level.identifiers.size()) {
            stack.removeLast();
            continue;
        }
        // Example: for A→{B, C} and B→{D}, starting from A the walk takes B, pushes B's level,
        // takes D, pushes and pops D's empty level, pops B's level, then takes C. The result is B,
        // D, C.
        const QString child = level.identifiers.at(level.next++);
        // A child that was already listed is skipped, so a cycle ends its branch instead of
        // looping.
        if (visited.contains(child))
            continue;
        visited.insert(child);
        descendants << child;
        stack.append({ children.value(child), 0 });
    }
    return descendants;
}

std::optional<qint64> JournalReads::noteCount(const QString &folderIdentifier) const
{
    if (!m_realm)
        return 0;
    // Entries are counted by their folderIdentifier alone. The journal's existence is not checked,
    // so an unknown identifier gives 0.
    return m_realm->realm()
        ->objects<RealmNote>()
        .where(Predicate::equal(RealmNoteKeys::folderIdentifier, folderIdentifier))
        .count();
}

std::optional<Folder> JournalReads::folder(const QString &identifier) const
{
    std::optional<Folder> folder;
    // The success flag is dropped, so a failed read and a missing journal both come back as none.
    readFolder(identifier, folder);
    return folder;
}

bool JournalReads::readFolder(const QString &identifier, std::optional<Folder> &folder) const
{
    // While no library is open, a null record source is passed in place of the open library's
    // records.
    return RecordValues::readValue(m_realm ? &m_realm->records() : nullptr, &RealmRecords::readRealmFolder, identifier,
        &Folder::initFromRealmFolder, folder);
}

bool JournalReads::isTrashFolder(const QString &identifier) const
{
    const std::optional<QString> trash = trashFolderIdentifier();
    // Compares against the fixed trash identifier and makes no database read. It is false while no
    // library is open.
    return trash && *trash == identifier;
}

Answer JournalReads::isFolderOfType(const QString &identifier, FolderType type) const
{
    if (!m_realm)
        return Answer::No;
    std::optional<RealmFolder> record;
    if (!m_realm->records().readRealmFolder(identifier, record))
        return Answer::Unreadable;
    // A missing record answers No, the same as a stored journal of another type. The type is
    // compared by its stored raw value.
    return record && record->type == rawValue(type) ? Answer::Yes : Answer::No;
}

Answer JournalReads::isSmartFolder(const QString &identifier) const
{
    return isFolderOfType(identifier, FolderType::Smart);
}

Answer JournalReads::isAllFolder(const QString &identifier) const
{
    return isFolderOfType(identifier, FolderType::All);
}

std::optional<qint64> JournalReads::trashNoteCount() const
{
    // Goes through noteCount with the fixed trash identifier, so the count is 0 while no library
    // is open.
    return noteCount(HardcodedFolderIdentifiers::trash());
}

std::optional<QStringList> JournalReads::noteIdentifiers(const QString &folderIdentifier) const
{
    return m_realm ? m_realm->records().noteIdentifiers(folderIdentifier) : QStringList();
}

std::optional<JournalReads::CalendarJournals> JournalReads::calendarJournals() const
{
    // The first journal of each type.
    const auto read = [this](FolderType type, std::optional<QString> &identifier) {
        std::optional<RealmFolder> folder;
        if (!m_realm->records().readRealmFolderOfType(type, folder))
            return false;
        if (folder)
            identifier = folder->identifier;
        return true;
    };
    CalendarJournals journals;
    // Because of the short circuit, Trash is not read when the All read has already failed.
    if (!read(FolderType::All, journals.all) || !read(FolderType::Trash, journals.trash))
        return std::nullopt;
    return journals;
}

std::optional<QMap<QDateTime, bool>> JournalReads::assignedDates(const QString &folderIdentifier) const
{
    if (!m_realm)
        return QMap<QDateTime, bool>();
    const std::optional<CalendarJournals> journals = calendarJournals();
    if (!journals)
        return std::nullopt;
    // A library without an All journal has no assigned dates: the answer is an empty map, not
    // none.
    if (!journals->all)
        return QMap<QDateTime, bool>();
    return RealmNoteReader::assignedDates(*m_realm->realm(), folderIdentifier, *journals->all, journals->trash);
}

JournalReads::DetachedDatesRead JournalReads::detachedAssignedDates(const QString &folderIdentifier) const
{
    if (!m_realm)
        return {};
    const std::optional<CalendarJournals> journals = calendarJournals();
    // A failed journal read becomes a function that yields none when run, so the other thread sees
    // it as a failed read. The returns of {} give an empty std::function, which must be checked
    // before it is called.
    if (!journals)
        return [] { return std::optional<QMap<QDateTime, bool>>(); };
    if (!journals->all)
        return {};
    // The reader configuration goes along instead of this connection, so the read can open a
    // connection of its own on another thread.
    return RealmNoteReader::detachedAssignedDates(
        m_realm->readerConfiguration(), folderIdentifier, *journals->all, journals->trash);
}

std::optional<QString> JournalReads::setting(const QString &key) const
{
    std::optional<QString> value;
    // The success flag is dropped, so a failed read and a missing setting both give none.
    readSetting(key, value);
    return value;
}

bool JournalReads::readSetting(const QString &key, std::optional<QString> &value) const
{
    // value is reset first, so a false return never leaves a value from an earlier call.
    value.reset();
    std::optional<RealmSetting> record;
    if (!m_realm
        || !readFirst(m_realm->realm()->objects<RealmSetting>().where(Predicate::equal(RealmSettingKeys::theKey, key)),
            record))
        return false;
    // The first record with the key supplies the value. A setting that is not stored is a
    // successful read with value none.
    if (record)
        value = record->theValue;
    return true;
}
