// SPDX-License-Identifier: MIT
#pragma once

#include "store/NoteManager.h"

#include <functional>
#include <optional>

// Opening the journal library at launch: with the keychain's password or the one the user types until
// it fits, or a new library after the first-run setup; and the alerts that tell why a library stays
// closed or is damaged.
class LibraryUnlock
{
public:
    // opened runs once the library is open, before it takes in the helper's waiting quick entries.
    LibraryUnlock(NoteManager &store, std::function<void()> opened);

    // False when the library stays closed; the application has then been told to terminate.
    bool connectToDatabase();

    void showDamagedLibraryAlert();
    void showQuickEntriesNotImportedAlert(int count);

private:
    // Tells the application to terminate and answers false.
    static bool quit();
    // Runs the "Encryption" window with this identifier application-modally and reads the password
    // typed into it; none when it was cancelled or could not be made.
    template <typename Controller> static std::optional<QString> runPasswordWindow(const QString &identifier);

    // refusals: how many passwords in a row the key file refused.
    void showWrongPasswordAlert(int refusals);
    // Opening failed for another reason than the password.
    void showLibraryProblemAlert(const NoteManager::OpenProblem &problem);
    void showMissingKeyFileAlert();
    void showCreationFailedAlert();

    NoteManager &m_store;
    std::function<void()> m_opened;
};
