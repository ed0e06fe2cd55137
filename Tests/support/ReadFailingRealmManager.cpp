// SPDX-License-Identifier: MIT
#include "support/ReadFailingRealmManager.h"

namespace TestSupport {

ReadFailingRealmManager::ReadFailingRealmManager(Reads failing, const SecureBytes &key, const QString &storePath,
    const QString &contentDirectoryPath, const QString &attachmentDirectoryPath)
    : RealmManager(key, storePath, contentDirectoryPath, attachmentDirectoryPath)
    , m_failing(std::move(failing))
{ }

bool ReadFailingRealmManager::readRealmFolder(const QString &identifier, std::optional<RealmFolder> &folder) const
{
    folder.reset();
    return !fails(Read::Folder) && RealmManager::readRealmFolder(identifier, folder);
}

bool ReadFailingRealmManager::readRealmFolderOfType(FolderType type, std::optional<RealmFolder> &folder) const
{
    folder.reset();
    return !fails(Read::FolderOfType) && RealmManager::readRealmFolderOfType(type, folder);
}

std::optional<QList<RealmFolder>> ReadFailingRealmManager::childRealmFolders(
    const std::optional<RealmFolder> &parent, const QList<SortDescriptor> &descriptors) const
{
    return fails(Read::ChildFolders) ? std::nullopt : RealmManager::childRealmFolders(parent, descriptors);
}

bool ReadFailingRealmManager::readRealmNote(
    const QString &identifier, std::optional<RealmNote> &note, NoteFields fields) const
{
    note.reset();
    return !fails(Read::Note) && RealmManager::readRealmNote(identifier, note, fields);
}

std::optional<QList<RealmNote>> ReadFailingRealmManager::allRealmNotes() const
{
    return fails(Read::AllNotes) ? std::nullopt : RealmManager::allRealmNotes();
}

std::optional<QStringList> ReadFailingRealmManager::noteIdentifiers(const QString &folderIdentifier) const
{
    return fails(Read::NoteIdentifiers) ? std::nullopt : RealmManager::noteIdentifiers(folderIdentifier);
}

std::optional<QList<RealmNote>> ReadFailingRealmManager::realmNotesWithIdentifiers(
    const QStringList &identifiers, NoteFields fields) const
{
    return fails(Read::NotesWithIdentifiers) ? std::nullopt : RealmManager::realmNotesWithIdentifiers(identifiers, fields);
}

bool ReadFailingRealmManager::readRealmContent(
    const QString &noteIdentifier, std::optional<RealmContent> &content) const
{
    content.reset();
    return !fails(Read::Content) && RealmManager::readRealmContent(noteIdentifier, content);
}

std::optional<QStringList> ReadFailingRealmManager::realmAttachments(const QString &noteIdentifier) const
{
    return fails(Read::Attachments) ? std::nullopt : RealmManager::realmAttachments(noteIdentifier);
}

std::optional<QList<RealmAttachment>> ReadFailingRealmManager::realmAttachmentsOfNote(
    const QString &noteIdentifier) const
{
    return fails(Read::Attachments) ? std::nullopt : RealmManager::realmAttachmentsOfNote(noteIdentifier);
}

std::optional<QList<NoteSideFiles>> ReadFailingRealmManager::sideFilesOfNotes(const QStringList &noteIdentifiers) const
{
    if (fails(Read::Content) || fails(Read::Attachments))
        return std::nullopt;
    return RealmManager::sideFilesOfNotes(noteIdentifiers);
}

bool ReadFailingRealmManager::readRealmAttachment(
    const QString &identifier, std::optional<RealmAttachment> &attachment) const
{
    attachment.reset();
    return !fails(Read::Attachment) && RealmManager::readRealmAttachment(identifier, attachment);
}

bool ReadFailingRealmManager::readRealmTag(const QString &identifier, std::optional<RealmTag> &tag) const
{
    tag.reset();
    return !fails(Read::Tag) && RealmManager::readRealmTag(identifier, tag);
}

bool ReadFailingRealmManager::readRealmTagAssignment(
    const QString &identifier, std::optional<RealmTagAssignment> &assignment) const
{
    assignment.reset();
    return !fails(Read::TagAssignment) && RealmManager::readRealmTagAssignment(identifier, assignment);
}

std::optional<QList<RealmTagAssignment>> ReadFailingRealmManager::realmTagAssignments(
    const QString &noteIdentifier) const
{
    return fails(Read::TagAssignments) ? std::nullopt : RealmManager::realmTagAssignments(noteIdentifier);
}

std::optional<QMap<QDateTime, bool>> ReadFailingRealmManager::assignedDates(const QString &folderIdentifier) const
{
    return fails(Read::AssignedDates) ? std::nullopt : RealmManager::assignedDates(folderIdentifier);
}
}
