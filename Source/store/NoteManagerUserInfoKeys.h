// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The userInfo keys of NoteManager's notifications. Each notification carries one of them:
// "NoteIdentifiers" maps to a QStringList, the others to a QString. "NotesAdded" of a new entry (not
// of copies) also carries "AddedNoteDay": a QVariantMap of the entry's "FolderIdentifier",
// "DateAssigned" (QDateTime) and "Favorite" (bool), as stored.
struct NoteManagerUserInfoKeys
{
    static QString folderIdentifier() { return QStringLiteral("FolderIdentifier"); }
    static QString noteIdentifiers() { return QStringLiteral("NoteIdentifiers"); }
    static QString addedNoteDay() { return QStringLiteral("AddedNoteDay"); }
    static QString dateAssigned() { return QStringLiteral("DateAssigned"); }
    static QString favorite() { return QStringLiteral("Favorite"); }
    static QString settingKey() { return QStringLiteral("SettingKey"); }
    static QString tagIdentifier() { return QStringLiteral("TagIdentifier"); }
};
