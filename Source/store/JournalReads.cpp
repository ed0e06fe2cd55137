// SPDX-License-Identifier: MIT

#include "store/JournalReads.h"
#include "store/RealmManager.h"
#include "store/RealmNoteScans.h"
#include "store/RecordValues.h"

JournalReads::JournalReads(const NoteManager &manager)
    : m_manager(manager)
{ }

std::optional<QList<Folder>> JournalReads::allFolders() const
{
    return realm() ? RecordValues::valuesOf(realm()->records().allRealmFolders(), &Folder::initFromRealmFolder)
                   : QList<Folder>();
}

std::optional<QList<Folder>> JournalReads::childFolders(
    const std::optional<QString> &parentIdentifier, const QList<SortDescriptor> &descriptors) const
{
    if (!realm())
        return QList<Folder>();
    // A parent that cannot be read is no parent missing: its children are not the top level.
    std::optional<RealmFolder> parent;
    if (parentIdentifier && !realm()->records().readRealmFolder(*parentIdentifier, parent))
        return std::nullopt;
    return RecordValues::valuesOf(
        realm()->records().childRealmFolders(parent, descriptors), &Folder::initFromRealmFolder);
}

std::optional<qint64> JournalReads::childFolderCount(const std::optional<QString> &parentIdentifier) const
{
    if (!realm())
        return 0;
    std::optional<RealmFolder> parent;
    if (parentIdentifier && !realm()->records().readRealmFolder(*parentIdentifier, parent))
        return std::nullopt;
    return realm()->records().childFolderCount(parent);
}

std::optional<QString> JournalReads::trashFolderIdentifier() const
{
    return realm() ? std::optional(HardcodedFolderIdentifiers::trash()) : std::nullopt;
}

std::optional<QString> JournalReads::unfiledFolderIdentifier() const
{
    return realm() ? std::optional(HardcodedFolderIdentifiers::unfiled()) : std::nullopt;
}

std::optional<QString> JournalReads::allFolderIdentifier() const
{
    return realm() ? std::optional(HardcodedFolderIdentifiers::all()) : std::nullopt;
}

std::optional<QStringList> JournalReads::descendantFolderIdentifiers(const QString &identifier) const
{
    return realm() ? realm()->records().descendantFolderIdentifiers(identifier) : QStringList();
}

std::optional<qint64> JournalReads::noteCount(const QString &folderIdentifier) const
{
    return realm() ? realm()->records().noteCount(folderIdentifier) : 0;
}

std::optional<Folder> JournalReads::folder(const QString &identifier) const
{
    std::optional<Folder> folder;
    readFolder(identifier, folder);
    return folder;
}

bool JournalReads::readFolder(const QString &identifier, std::optional<Folder> &folder) const
{
    return RecordValues::readValue(
        realm(), &RealmRecords::readRealmFolder, identifier, &Folder::initFromRealmFolder, folder);
}

bool JournalReads::isTrashFolder(const QString &identifier) const
{
    const std::optional<QString> trash = trashFolderIdentifier();
    return trash && *trash == identifier;
}

Answer JournalReads::isFolderOfType(const QString &identifier, FolderType type) const
{
    if (!realm())
        return Answer::No;
    std::optional<RealmFolder> record;
    if (!realm()->records().readRealmFolder(identifier, record))
        return Answer::Unreadable;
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
    const std::optional<QString> trash = trashFolderIdentifier();
    return trash ? realm()->records().noteCount(*trash) : 0;
}

std::optional<QStringList> JournalReads::noteIdentifiers(const QString &folderIdentifier) const
{
    return realm() ? realm()->records().noteIdentifiers(folderIdentifier) : QStringList();
}

std::optional<QMap<QDateTime, bool>> JournalReads::assignedDates(const QString &folderIdentifier) const
{
    return realm() ? realm()->records().assignedDates(folderIdentifier) : QMap<QDateTime, bool>();
}

JournalReads::DetachedDatesRead JournalReads::detachedAssignedDates(const QString &folderIdentifier) const
{
    return realm() ? realm()->noteScans().detachedAssignedDates(folderIdentifier) : DetachedDatesRead();
}

std::optional<QString> JournalReads::setting(const QString &key) const
{
    return realm() ? realm()->records().setting(key) : std::nullopt;
}

bool JournalReads::readSetting(const QString &key, std::optional<QString> &value) const
{
    value.reset();
    return realm() && realm()->records().readSetting(key, value);
}
