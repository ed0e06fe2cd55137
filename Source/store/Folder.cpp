// SPDX-License-Identifier: MIT
#include "store/Folder.h"

#include "store/IdentifierPrefixes.h"
#include "store/RealmFolder.h"

Folder Folder::initFromRealmFolder(const RealmFolder &record)
{
    // Fields are copied as stored. value_or maps an unknown raw type, such as 250, to Regular.
    return Folder { record.identifier, record.name, record.parentIdentifier,
                    folderTypeFromRawValue(record.type).value_or(FolderType::Regular) };
}

Folder Folder::initWithIdentifier(
    const QString &identifier, const QString &name, const std::optional<QString> &parentIdentifier, FolderType type)
{
    return Folder { identifier, name, parentIdentifier, type };
}

Folder Folder::initWithNewIdentifier(
    const QString &name, const std::optional<QString> &parentIdentifier, FolderType type)
{
    // This delegates to initWithIdentifier, so both factories build the value the same way.
    return initWithIdentifier(
        IdentifierPrefixes::newIdentifier(IdentifierPrefixes::folder()), name, parentIdentifier, type);
}
