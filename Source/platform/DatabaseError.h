// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A failure of the object database. SQLite failures carry SQLite's extended result code; failures
// found by the layer itself carry one of the codes below.
struct DatabaseError
{
    enum Code {
        UnknownProperty = 1000, // a predicate, sort or projection names no property of the class
        PropertyTypeMismatch,   // a predicate's value does not fit the property's type
        UnknownClass,           // the class is not part of the database's schema
        SchemaMismatch,         // the file holds a table whose columns differ from its class
        NoWriteTransaction,     // a change outside a write transaction
        NotSqlCipher,           // the SQLite library answering is not SQLCipher
        InvalidKey,             // an encryption key that is not 64 bytes
        MissingIdentity,        // a record without primary key that was never stored
        CommitRefused,          // the commit check refused the transaction
        MissingRow,             // a row a change names is not stored
    };

    int code = 0;
    QString message;
    QString path;

    // "Error Domain=ObjectDatabase Code=26 "file is encrypted or is not a database" UserInfo={path=...}"
    QString description() const;
    // The file is damaged or cannot be read: a page that fails its check, a file that is no database
    // (any more), or an input/output error. Busy files, full disks and the layer's own refusals are not.
    bool meansDamage() const;
    // Busy, locked, interrupted or short of memory: no fault of the file, and the same work may
    // succeed later.
    bool isTransient() const;
};
