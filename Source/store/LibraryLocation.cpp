// SPDX-License-Identifier: MIT
#include "store/LibraryLocation.h"

#include "store/LibraryBundle.h"

#include <QDir>

// The result's fields are filled in declaration order, so "Database.mutex" is keyFile,
// "Database.mutext" is temporaryKeyFile, "Database.realm" is store and "Share.mutex" is
// earlierPasswords.
LibraryLocation LibraryLocation::inBundle(const QString &bundlePath)
{
    const QDir bundle(bundlePath);
    return LibraryLocation { bundle.path(), bundle.filePath(contentDirectoryName()),
        bundle.filePath(attachmentDirectoryName()), bundle.filePath(QStringLiteral("Database.mutex")),
        bundle.filePath(QStringLiteral("Database.mutext")), bundle.filePath(QStringLiteral("Database.realm")),
        bundle.filePath(QStringLiteral("Share.mutex")) };
}

std::optional<LibraryLocation> LibraryLocation::resolve()
{
    // Without a bundle path every part is none; there is no fallback place.
    if (const std::optional<QString> bundlePath = LibraryBundle::path())
        return inBundle(*bundlePath);
    return std::nullopt;
}

QString LibraryLocation::contentDirectoryName()
{
    return QStringLiteral("Content");
}

QString LibraryLocation::attachmentDirectoryName()
{
    return QStringLiteral("Attachment");
}
