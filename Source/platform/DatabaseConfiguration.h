// SPDX-License-Identifier: MIT
#pragma once

#include "platform/RecordSchema.h"
#include "platform/SecureBytes.h"

#include <QList>
#include <QString>

// What ObjectDatabase::open needs: the file, the optional 64-byte key and every record class the
// file holds. A file opened without a key is a plain SQLite file.
struct DatabaseConfiguration
{
    QString path;
    SecureBytes encryptionKey; // 64 bytes, or empty
    QList<const RecordSchema *> schema;
    int busyTimeoutMSecs = 5000; // both programs open the same files
    // Opens an existing file for reading only: its tables are taken as they are (the connection
    // that writes makes and checks them).
    bool readOnly = false;
    // False: a missing file fails the open instead of being made.
    bool createIfMissing = true;
    // False: the tables the file lacks are not made at the open, which then writes nothing; they are
    // made by makeMissingTables(). A table that differs from its class still fails the open.
    bool createsMissingTables = true;
    // The connection's page cache in KiB; 0 keeps SQLite's (2 MiB). A read that passes over each
    // page once gains nothing from a large one.
    int pageCacheKib = 0;
};
