// SPDX-License-Identifier: MIT
#pragma once

#include "store/RealmManager.h"

#include <QSet>

#include <memory>

namespace TestSupport {

// A data-access object whose reads of the kinds in a set shared with the test fail, as reads of a
// file that is busy or cannot be read do.
class ReadFailingRealmManager : public RealmManager
{
public:
    enum class Read
    {
        Folder,
        FolderOfType,
        ChildFolders,
        Note,
        AllNotes,
        NotesWithIdentifiers,
        Content,
        Attachments,
        Attachment,
        Tag,
        TagAssignment,
        TagAssignments,
        NoteIdentifiers,
        // The days with entries, read on the window's thread (a read on a worker has a connection of
        // its own, which does not fail).
        AssignedDates,
    };
    using Reads = std::shared_ptr<QSet<Read>>;

    ReadFailingRealmManager(Reads failing, const SecureBytes &key, const QString &storePath,
        const QString &contentDirectoryPath, const QString &attachmentDirectoryPath);

    bool readRealmFolder(const QString &identifier, std::optional<RealmFolder> &folder) const override;
    bool readRealmFolderOfType(FolderType type, std::optional<RealmFolder> &folder) const override;
    std::optional<QList<RealmFolder>> childRealmFolders(
        const std::optional<RealmFolder> &parent, const QList<SortDescriptor> &descriptors) const override;
    using RealmManager::readRealmNote;
    bool readRealmNote(const QString &identifier, std::optional<RealmNote> &note, NoteFields fields) const override;
    std::optional<QList<RealmNote>> allRealmNotes() const override;
    std::optional<QStringList> noteIdentifiers(const QString &folderIdentifier) const override;
    using RealmManager::realmNotesWithIdentifiers;
    std::optional<QList<RealmNote>> realmNotesWithIdentifiers(
        const QStringList &identifiers, NoteFields fields) const override;
    bool readRealmContent(const QString &noteIdentifier, std::optional<RealmContent> &content) const override;
    std::optional<QStringList> realmAttachments(const QString &noteIdentifier) const override;
    std::optional<QList<RealmAttachment>> realmAttachmentsOfNote(const QString &noteIdentifier) const override;
    // Fails with the reads of texts or attachments.
    std::optional<QList<NoteSideFiles>> sideFilesOfNotes(const QStringList &noteIdentifiers) const override;
    bool readRealmAttachment(const QString &identifier, std::optional<RealmAttachment> &attachment) const override;
    bool readRealmTag(const QString &identifier, std::optional<RealmTag> &tag) const override;
    bool readRealmTagAssignment(
        const QString &identifier, std::optional<RealmTagAssignment> &assignment) const override;
    std::optional<QList<RealmTagAssignment>> realmTagAssignments(const QString &noteIdentifier) const override;
    std::optional<QMap<QDateTime, bool>> assignedDates(const QString &folderIdentifier) const override;

private:
    bool fails(Read read) const { return m_failing && m_failing->contains(read); }

    Reads m_failing;
};

}
