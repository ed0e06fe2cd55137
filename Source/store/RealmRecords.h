// SPDX-License-Identifier: MIT
#pragma once

#include "platform/RecordSortDescriptor.h"
#include "platform/SortDescriptor.h"
#include "store/FolderType.h"
#include "store/NoteFields.h"
#include "store/NoteSideFiles.h"
#include "store/RealmAttachment.h"
#include "store/RealmContent.h"
#include "store/RealmFolder.h"
#include "store/RealmNote.h"
#include "store/RealmTag.h"
#include "store/RealmTagAssignment.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class ObjectDatabase;

// The records of the open journal database, one query or change each (changes, marked W, inside
// the caller's write transaction). RealmManager is one: realm.records() hands them out. Tests fail
// a read by overriding it in a RealmManager of their own; what reads through records() then fails
// alike.
class RealmRecords
{
public:
    // Settings
    // None both when there is none and when the read failed.
    std::optional<QString> setting(const QString &key) const;
    // Sets value to the setting's, to none when there is none; false when the read failed.
    virtual bool readSetting(const QString &key, std::optional<QString> &value) const;
    virtual bool putSetting(const QString &value, const QString &key); // W

    // Journals
    // None when the read failed.
    virtual std::optional<QList<RealmFolder>> allRealmFolders() const;
    // None both when there is none and when the read failed.
    std::optional<RealmFolder> realmFolder(const QString &identifier) const;
    // Sets folder to the journal, to none when there is none; false when the read failed.
    virtual bool readRealmFolder(const QString &identifier, std::optional<RealmFolder> &folder) const;
    // The children of parent, or the top-level journals when there is none, in the order of the
    // descriptors and then in database order; none when the read failed.
    virtual std::optional<QList<RealmFolder>> childRealmFolders(
        const std::optional<RealmFolder> &parent, const QList<SortDescriptor> &descriptors) const;
    virtual std::optional<QList<RealmFolder>> rootRealmFolders(const QList<RecordSortDescriptor> &descriptors) const;
    // Counts are none when the read failed.
    virtual std::optional<qint64> childFolderCount(const std::optional<RealmFolder> &parent) const;
    virtual std::optional<qint64> rootFolderCount() const;
    // Every journal below the journal, depth first, parents before children, siblings in database
    // order (an empty list for a journal not stored); none when the read failed. A damaged tree with
    // a cycle lists each journal once.
    virtual std::optional<QStringList> descendantFolderIdentifiers(const QString &identifier) const;
    // W. None when the identifier is taken or the write fails.
    virtual std::optional<RealmFolder> addFolder(
        const QString &identifier, const QString &name, const std::optional<RealmFolder> &parent, FolderType type);
    virtual bool deleteFolder(const QString &identifier); // W
    virtual bool renameFolder(const QString &identifier, const QString &name); // W
    // W. False when the journal is unknown, or the new parent is the journal itself or one of its
    // descendants (that would cut the journal off the tree) or its descendants cannot be read. The
    // parent's existence is not checked.
    virtual bool setFolderParent(const QString &identifier, const std::optional<QString> &parentIdentifier);
    // The first journal of each special type. None both when there is none and when the read failed;
    // readRealmFolderOfType tells them apart.
    std::optional<RealmFolder> allRealmFolder() const;
    std::optional<QString> allFolderIdentifier() const;
    std::optional<RealmFolder> trashRealmFolder() const;
    std::optional<QString> trashFolderIdentifier() const;
    std::optional<RealmFolder> unfiledRealmFolder() const;
    std::optional<QString> unfiledFolderIdentifier() const;
    // Sets folder to the first journal of the type, to none when there is none; false when the read
    // failed.
    virtual bool readRealmFolderOfType(FolderType type, std::optional<RealmFolder> &folder) const;
    // The identifiers of the journals that the calendar's reads need, each none when there is none.
    struct CalendarJournals
    {
        std::optional<QString> all;
        std::optional<QString> trash;
    };
    // None when a read failed.
    std::optional<CalendarJournals> calendarJournals() const;
    static QList<RecordSortDescriptor> realmSortDescriptors(const QList<SortDescriptor> &descriptors);

    // Entries
    // None when the read failed.
    virtual std::optional<qint64> noteCount(const QString &folderIdentifier) const;
    // Lists of entries are none when the read failed.
    virtual std::optional<QList<RealmNote>> realmNotes(const QString &folderIdentifier) const;
    // None when the read failed.
    virtual std::optional<QStringList> noteIdentifiers(const QString &folderIdentifier) const;
    virtual std::optional<QList<RealmNote>> allRealmNotes() const;
    // None both when there is none and when the read failed.
    std::optional<RealmNote> realmNote(const QString &identifier) const;
    // Which fields of an entry a read takes.
    using NoteFields = ::NoteFields;
    // Sets note to the entry, to none when there is none; false when the read failed.
    bool readRealmNote(const QString &identifier, std::optional<RealmNote> &note) const
    {
        return readRealmNote(identifier, note, NoteFields::All);
    }
    virtual bool readRealmNote(const QString &identifier, std::optional<RealmNote> &note, NoteFields fields) const;
    // The entries of those identifiers that exist, in one read, in database order.
    std::optional<QList<RealmNote>> realmNotesWithIdentifiers(const QStringList &identifiers) const
    {
        return realmNotesWithIdentifiers(identifiers, NoteFields::All);
    }
    virtual std::optional<QList<RealmNote>> realmNotesWithIdentifiers(
        const QStringList &identifiers, NoteFields fields) const;
    // None both when there is none and when the read failed.
    std::optional<RealmContent> realmContent(const QString &noteIdentifier) const;
    // Sets content to the entry's content record, to none when there is none; false when the read failed.
    virtual bool readRealmContent(const QString &noteIdentifier, std::optional<RealmContent> &content) const;
    // The entries that carry every one of the tags, in database order (an empty list for no tags);
    // none when the read failed.
    virtual std::optional<QList<RealmNote>> realmNotesWithTags(const QStringList &tagIdentifiers) const;
    // The start of each day (in the current time zone) that has an entry of the journal, or of any
    // journal but the Trash for the All journal, mapped to whether one of its entries is a favourite;
    // none when the read failed.
    virtual std::optional<QMap<QDateTime, bool>> assignedDates(const QString &folderIdentifier) const;

    // Tags
    virtual std::optional<RealmTag> addTag(const QString &identifier, const QString &name); // W
    // None both when there is none and when the read failed.
    std::optional<RealmTag> realmTag(const QString &identifier) const;
    // Sets tag to the tag, to none when there is none; false when the read failed.
    virtual bool readRealmTag(const QString &identifier, std::optional<RealmTag> &tag) const;
    virtual bool deleteTag(const QString &identifier); // W, assignments stay
    virtual bool renameTag(const QString &identifier, const QString &name); // W
    virtual std::optional<QList<RealmTag>> allRealmTags() const; // by name; none when the read failed
    // None both when there is none and when the read failed.
    std::optional<RealmTagAssignment> realmTagAssignment(const QString &identifier) const;
    // Sets assignment to the tag assignment, to none when there is none; false when the read failed.
    virtual bool readRealmTagAssignment(const QString &identifier, std::optional<RealmTagAssignment> &assignment) const;
    // The entry's tag assignments in database order; none when the read failed.
    virtual std::optional<QList<RealmTagAssignment>> realmTagAssignments(const QString &noteIdentifier) const;
    virtual void deleteTagAssignments(const QString &tagIdentifier); // W

    // Attachments
    // Sets attachment to the attachment record, to none when there is none; false when the read failed.
    virtual bool readRealmAttachment(const QString &identifier, std::optional<RealmAttachment> &attachment) const;
    // The identifiers of the entry's attachments, in database order; none when the read failed.
    virtual std::optional<QStringList> realmAttachments(const QString &noteIdentifier) const;
    // The entry's attachment records themselves, in database order, in one read; none when it failed.
    virtual std::optional<QList<RealmAttachment>> realmAttachmentsOfNote(const QString &noteIdentifier) const;
    // The names of the text and picture files of each entry, in the order given, read set-wise: an
    // entry that does not exist has none. None when the read failed.
    virtual std::optional<QList<NoteSideFiles>> sideFilesOfNotes(const QStringList &noteIdentifiers) const;

protected:
    RealmRecords() = default;
    virtual ~RealmRecords() = default;
    RealmRecords(const RealmRecords &) = delete;
    RealmRecords &operator=(const RealmRecords &) = delete;

    // The open database; null while there is none, when only sideFilesOfNotes may be called.
    virtual ObjectDatabase *database() const = 0;
};
