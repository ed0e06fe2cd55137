// SPDX-License-Identifier: MIT
#pragma once

#include "store/FolderType.h"
#include "store/NoteFields.h"
#include "store/RealmAttachment.h"
#include "store/RealmContent.h"
#include "store/RealmFolder.h"
#include "store/RealmNote.h"
#include "store/RealmTag.h"
#include "store/RealmTagAssignment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ObjectDatabase;

// The records of the open journal database that the store's writes read and change, one query or
// change each (changes, marked W, inside the caller's write transaction). RealmManager is one:
// realm.records() hands them out. The facade's faces read the few records that the writes read too
// here, and make their values of them; every other read is the face's own query.
class RealmRecords
{
public:
    // Settings
    virtual bool putSetting(const QString &value, const QString &key); // W

    // Journals
    // None both when there is none and when the read failed.
    std::optional<RealmFolder> realmFolder(const QString &identifier) const;
    // Sets folder to the journal, to none when there is none; false when the read failed.
    bool readRealmFolder(const QString &identifier, std::optional<RealmFolder> &folder) const;
    // W. None when the identifier is taken or the write fails.
    virtual std::optional<RealmFolder> addFolder(
        const QString &identifier, const QString &name, const std::optional<RealmFolder> &parent, FolderType type);
    virtual bool deleteFolder(const QString &identifier); // W
    virtual bool renameFolder(const QString &identifier, const QString &name); // W
    // Sets folder to the first journal of the type, to none when there is none; false when the read
    // failed.
    bool readRealmFolderOfType(FolderType type, std::optional<RealmFolder> &folder) const;
    // W. False when the journal is unknown, or the new parent is the journal itself or one of its
    // descendants (that would cut the journal off the tree) or the journals above the new parent
    // cannot be read. The parent's existence is not checked.
    virtual bool setFolderParent(const QString &identifier, const std::optional<QString> &parentIdentifier);

    // Entries
    // The entries of the journal; none when the read failed.
    std::optional<QList<RealmNote>> realmNotes(const QString &folderIdentifier) const;
    // Their identifiers alone, in database order; none when the read failed.
    std::optional<QStringList> noteIdentifiers(const QString &folderIdentifier) const;
    // None both when there is none and when the read failed.
    std::optional<RealmNote> realmNote(const QString &identifier) const;
    // Which fields of an entry a read takes.
    using NoteFields = ::NoteFields;
    // Sets note to the entry, to none when there is none; false when the read failed.
    bool readRealmNote(const QString &identifier, std::optional<RealmNote> &note) const
    {
        return readRealmNote(identifier, note, NoteFields::All);
    }
    bool readRealmNote(const QString &identifier, std::optional<RealmNote> &note, NoteFields fields) const;
    // The entries of those identifiers that exist, in one read, in database order; none when the
    // read failed.
    std::optional<QList<RealmNote>> realmNotesWithIdentifiers(const QStringList &identifiers) const
    {
        return realmNotesWithIdentifiers(identifiers, NoteFields::All);
    }
    std::optional<QList<RealmNote>> realmNotesWithIdentifiers(const QStringList &identifiers, NoteFields fields) const;
    // None both when there is none and when the read failed.
    std::optional<RealmContent> realmContent(const QString &noteIdentifier) const;
    // Sets content to the entry's content record, to none when there is none; false when the read failed.
    bool readRealmContent(const QString &noteIdentifier, std::optional<RealmContent> &content) const;

    // Tags
    virtual std::optional<RealmTag> addTag(const QString &identifier, const QString &name); // W
    // None both when there is none and when the read failed.
    std::optional<RealmTag> realmTag(const QString &identifier) const;
    // Sets tag to the tag, to none when there is none; false when the read failed.
    bool readRealmTag(const QString &identifier, std::optional<RealmTag> &tag) const;
    virtual bool deleteTag(const QString &identifier); // W, assignments stay
    virtual bool renameTag(const QString &identifier, const QString &name); // W
    // None both when there is none and when the read failed.
    std::optional<RealmTagAssignment> realmTagAssignment(const QString &identifier) const;
    // Sets assignment to the tag assignment, to none when there is none; false when the read failed.
    bool readRealmTagAssignment(const QString &identifier, std::optional<RealmTagAssignment> &assignment) const;
    // The entry's tag assignments in database order; none when the read failed.
    std::optional<QList<RealmTagAssignment>> realmTagAssignments(const QString &noteIdentifier) const;
    virtual void deleteTagAssignments(const QString &tagIdentifier); // W

    // Attachments
    // Sets attachment to the attachment record, to none when there is none; false when the read failed.
    bool readRealmAttachment(const QString &identifier, std::optional<RealmAttachment> &attachment) const;
    // The entry's attachment records, in database order, in one read; none when it failed.
    std::optional<QList<RealmAttachment>> realmAttachmentsOfNote(const QString &noteIdentifier) const;

protected:
    RealmRecords() = default;
    virtual ~RealmRecords() = default;
    RealmRecords(const RealmRecords &) = delete;
    RealmRecords &operator=(const RealmRecords &) = delete;

    // The open database; null while there is none.
    virtual ObjectDatabase *database() const = 0;
};
