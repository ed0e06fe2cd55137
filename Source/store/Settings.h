// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The keys of the library's settings.
struct Settings
{
    static QString createdDate() { return QStringLiteral("createdDate"); }
    static QString databaseVersion() { return QStringLiteral("databaseVersion"); }
    // The password of the encrypted side files; a secret, never shown or logged.
    static QString blobPassword() { return QStringLiteral("blobPassword"); }
    static QString privacyEnabled() { return QStringLiteral("privacyEnabled"); }
};
