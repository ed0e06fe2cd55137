// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Why the last open of the library failed, for the message that tells the user
// (NoteManager::lastOpenProblem).
struct OpenProblem
{
    enum class Failure
    {
        None,
        NoLocation, // there is no application-group container
        KeyFileMissing,
        KeyFileUnreadable, // the key file or its folder cannot be read: the reason says why
        KeyFileDamaged, // not a key file: wrong size or format, or no 64-byte key inside
        WrongPassword, // the key file does not open with it (a flipped bit looks the same)
        DatabaseMissing,
        DatabaseDamaged, // empty, or not readable with the key file's key
        DatabaseInaccessible, // cannot be opened, read or written: the reason says why
        FolderInaccessible, // a side-file folder cannot be made or used
    };
    Failure failure = Failure::None;
    QString path;
    QString reason; // the system's words, where it gave any
};
