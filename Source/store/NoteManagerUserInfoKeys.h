// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The userInfo keys of NoteManager's notifications. Each notification carries exactly one of them:
// "NoteIdentifiers" maps to a QStringList, the others to a QString.
struct NoteManagerUserInfoKeys
{
    static QString folderIdentifier() { return QStringLiteral("FolderIdentifier"); }
    static QString noteIdentifiers() { return QStringLiteral("NoteIdentifiers"); }
    static QString settingKey() { return QStringLiteral("SettingKey"); }
    static QString tagIdentifier() { return QStringLiteral("TagIdentifier"); }
};
