// SPDX-License-Identifier: MIT
#pragma once

#include "store/FolderType.h"

#include <QString>

#include <optional>

class RealmFolder;

// A journal as the store hands it out. A plain value: changing it changes nothing stored.
struct Folder
{
    QString identifier;
    QString name;
    // Absent or empty both mean a top-level journal. Read from the database it is always present.
    std::optional<QString> parentIdentifier;
    FolderType type = FolderType::Regular;

    // From a stored journal: the parent identifier is present, empty at the top level. A stored type
    // that is no FolderType (a damaged record) reads as Regular.
    static Folder initFromRealmFolder(const RealmFolder &record);
    static Folder initWithIdentifier(const QString &identifier, const QString &name,
        const std::optional<QString> &parentIdentifier, FolderType type);
    // identifier = "Folder-" + a new UUID.
    static Folder initWithNewIdentifier(
        const QString &name, const std::optional<QString> &parentIdentifier, FolderType type);

    bool operator==(const Folder &) const = default;
};
