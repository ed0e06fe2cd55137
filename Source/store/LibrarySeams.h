// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class RealmManager;
class SaveRequest;
class SecureBytes;

// What the store facade's steps do through the facade's virtual functions, so that a test's facade
// can fail them or stop the program between them.
class LibrarySeams
{
public:
    // See NoteManager::executeSaveRequest and createDefaults.
    virtual bool executeSaveRequest(SaveRequest &request) = 0;
    virtual bool createDefaults() = 0;
    // The steps of a password change, and of an open that brings the keychain up to date, in order.
    enum class KeyStep
    {
        KeyFileOpened,
        EarlierPasswordsKept,
        NewKeyFileWritten,
        KeyFileReplaced,
        KeychainUpdated,
        EarlierPasswordsSettled,
    };
    virtual void keyStepReached(KeyStep step) = 0;
    virtual std::unique_ptr<RealmManager> makeRealmManager(const SecureBytes &key, const QString &storePath,
        const QString &contentDirectoryPath, const QString &attachmentDirectoryPath)
        = 0;
    // Writes the whole file through a temporary in its directory, synced, then renamed over it.
    virtual bool writeFileAtomically(const QString &path, const QByteArray &bytes) = 0;

protected:
    ~LibrarySeams() = default;
};
