// SPDX-License-Identifier: MIT

#include "store/JournalReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/RealmManager.h"
#include "store/RealmNoteReader.h"
#include "store/RecordValues.h"

JournalReads::JournalReads(const RealmManager *realm)
    : m_realm(realm)
{ }

std::optional<QList<Folder>> JournalReads::allFolders() const
{
    return m_realm ? RecordValues::valuesOf(m_realm->records().allRealmFolders(), &Folder::initFromRealmFolder)
                   : QList<Folder>();
}

std::optional<QList<Folder>> JournalReads::childFolders(
    const std::optional<QString> &parentIdentifier, const QList<SortDescriptor> &descriptors) const
{
    if (!m_realm)
        return QList<Folder>();
    // A parent that cannot be read is no parent missing: its children are not the top level.
    std::optional<RealmFolder> parent;
    if (parentIdentifier && !m_realm->records().readRealmFolder(*parentIdentifier, parent))
        return std::nullopt;
    return RecordValues::valuesOf(
        m_realm->records().childRealmFolders(parent, descriptors), &Folder::initFromRealmFolder);
}

std::optional<qint64> JournalReads::childFolderCount(const std::optional<QString> &parentIdentifier) const
{
    if (!m_realm)
        return 0;
    std::optional<RealmFolder> parent;
    if (parentIdentifier && !m_realm->records().readRealmFolder(*parentIdentifier, parent))
        return std::nullopt;
    return m_realm->records().childFolderCount(parent);
}

std::optional<QString> JournalReads::trashFolderIdentifier() const
{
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
    return m_realm ? m_realm->records().descendantFolderIdentifiers(identifier) : QStringList();
}

std::optional<qint64> JournalReads::noteCount(const QString &folderIdentifier) const
{
    return m_realm ? m_realm->records().noteCount(folderIdentifier) : 0;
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
        m_realm ? &m_realm->records() : nullptr, &RealmRecords::readRealmFolder, identifier, &Folder::initFromRealmFolder, folder);
}

bool JournalReads::isTrashFolder(const QString &identifier) const
{
    const std::optional<QString> trash = trashFolderIdentifier();
    return trash && *trash == identifier;
}

Answer JournalReads::isFolderOfType(const QString &identifier, FolderType type) const
{
    if (!m_realm)
        return Answer::No;
    std::optional<RealmFolder> record;
    if (!m_realm->records().readRealmFolder(identifier, record))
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
    return trash ? m_realm->records().noteCount(*trash) : 0;
}

std::optional<QStringList> JournalReads::noteIdentifiers(const QString &folderIdentifier) const
{
    return m_realm ? m_realm->records().noteIdentifiers(folderIdentifier) : QStringList();
}

std::optional<QMap<QDateTime, bool>> JournalReads::assignedDates(const QString &folderIdentifier) const
{
    return m_realm ? m_realm->records().assignedDates(folderIdentifier) : QMap<QDateTime, bool>();
}

JournalReads::DetachedDatesRead JournalReads::detachedAssignedDates(const QString &folderIdentifier) const
{
    if (!m_realm)
        return {};
    const std::optional<RealmRecords::CalendarJournals> journals = m_realm->records().calendarJournals();
    if (!journals)
        return [] { return std::optional<QMap<QDateTime, bool>>(); };
    if (!journals->all)
        return {};
    return RealmNoteReader::detachedAssignedDates(
        m_realm->readerConfiguration(), folderIdentifier, *journals->all, journals->trash);
}

std::optional<QString> JournalReads::setting(const QString &key) const
{
    return m_realm ? m_realm->records().setting(key) : std::nullopt;
}

bool JournalReads::readSetting(const QString &key, std::optional<QString> &value) const
{
    value.reset();
    return m_realm && m_realm->records().readSetting(key, value);
}
