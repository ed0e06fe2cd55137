// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

struct LibraryState;

// Changes the password that the store facade's key file is sealed under, step by step so that at
// every moment the key file opens with the old password or the new one and the quick entries sealed
// under either still open (see NoteManager::changePassword).
class PasswordChange
{
public:
    explicit PasswordChange(LibraryState &state);

    bool change(const QString &oldPassword, const QString &newPassword);
    // Removes the new key file of a change stopped before its rename.
    void removeUnfinished();

private:
    LibraryState &m_state;
};
