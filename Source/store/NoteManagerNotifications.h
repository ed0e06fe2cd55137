// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

struct Notification;

// The names of the notifications NoteManager posts after a save request commits, one per change.
struct NoteManagerNotifications
{
    static QString folderAdded() { return QStringLiteral("FolderAdded"); }
    static QString folderUpdated() { return QStringLiteral("FolderUpdated"); }
    static QString folderDeleted() { return QStringLiteral("FolderDeleted"); }
    static QString notesAdded() { return QStringLiteral("NotesAdded"); }
    static QString notesUpdated() { return QStringLiteral("NotesUpdated"); }
    static QString notesDeleted() { return QStringLiteral("NotesDeleted"); }
    static QString settingPut() { return QStringLiteral("SettingPut"); }
    static QString tagAdded() { return QStringLiteral("TagAdded"); }
    static QString tagUpdated() { return QStringLiteral("TagUpdated"); }
    static QString tagDeleted() { return QStringLiteral("TagDeleted"); }

    // The identifiers under "NoteIdentifiers" of one of the three entry notifications; none when the
    // value is missing or not a list of texts.
    static std::optional<QStringList> noteIdentifiersOf(const Notification &notification);

    // What "NotesAdded" tells of a new entry's day: no store read needed to mark it (its day and
    // favourite mark come after its search text in the row, which a read would go past).
    struct AddedNoteDay
    {
        QString folderIdentifier;
        QDateTime dateAssigned;
        bool favorite = false;
    };
    // None for copies, and when the value is missing or not as NoteManagerUserInfoKeys describes it.
    static std::optional<AddedNoteDay> addedNoteDayOf(const Notification &notification);
};
