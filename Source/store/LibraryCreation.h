// SPDX-License-Identifier: MIT
#pragma once

#include "store/EncryptedContainer.h"

#include <QString>

struct LibraryState;
class SecureBytes;

// Makes a new library for the store facade: key file, database, blob password, first settings and
// the three special journals, built in a staging folder beside the bundle and renamed into place in
// one step, then opened. Also gives an opened library the defaults it lacks, and removes the staging
// folders of creations that did not finish.
class LibraryCreation
{
public:
    static constexpr qsizetype databaseKeyLength = 64;
    // The 64-byte key sealed: header, 80 bytes of ciphertext, HMAC.
    static constexpr qsizetype keyFileLength = EncryptedContainer::headerLength + 80 + EncryptedContainer::hmacLength;

    explicit LibraryCreation(LibraryState &state);

    // See NoteManager::createDatabase.
    bool createDatabase(const QString &password);
    // See NoteManager::createDefaults.
    bool createDefaults();
    // Removes the staging folders of creations that did not finish (a crash, a kill).
    void removeUnfinishedCreations();

private:
    bool buildLibraryIn(
        const QString &directory, const SecureBytes &key, const QString &password, const QString &blobPassword);
    bool moveLibraryIntoPlace(const QString &staging, const QString &bundle);
    bool openNewLibrary(const SecureBytes &key, const QString &password, const QString &blobPassword);

    LibraryState &m_state;
};
