// SPDX-License-Identifier: MIT
#include "platform/DatabaseError.h"

#include <sqlcipher/sqlite3.h>

QString DatabaseError::description() const
{
    QString text = QStringLiteral("Error Domain=ObjectDatabase Code=%1 \"%2\"").arg(code).arg(message);
    if (!path.isEmpty())
        text += QStringLiteral(" UserInfo={path=%1}").arg(path);
    return text;
}

bool DatabaseError::meansDamage() const
{
    // Codes from UnknownProperty up are the layer's own, and they never mean damage.
    if (code >= UnknownProperty)
        return false;
    // The low byte of an extended code is its primary SQLite result code; SQLITE_IOERR_NOMEM
    // reduces to SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return true;
    case SQLITE_IOERR:
        // An I/O error caused by lack of memory counts as transient instead, as isTransient()
        // shows.
        return code != SQLITE_IOERR_NOMEM;
    default:
        return false;
    }
}

bool DatabaseError::isTransient() const
{
    if (code >= UnknownProperty)
        return false;
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_INTERRUPT:
    case SQLITE_NOMEM:
        return true;
    case SQLITE_IOERR:
        return code == SQLITE_IOERR_NOMEM;
    default:
        return false;
    }
}
