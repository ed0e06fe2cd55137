// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// The paths of a library's parts inside its bundle directory: the side-file folders, the key file
// (and the name a password change writes it under first), the database and the earlier passwords.
struct LibraryLocation
{
    QString bundle;
    QString content;
    QString attachment;
    QString keyFile;
    QString temporaryKeyFile;
    QString store;
    QString earlierPasswords;

    // The parts of a library in the directory bundle (the library's place, or a staging folder).
    static LibraryLocation inBundle(const QString &bundle);
    // The library's own parts, in LibraryBundle::path(); none when there is no container.
    static std::optional<LibraryLocation> resolve();

    static QString contentDirectoryName();
    static QString attachmentDirectoryName();
};
