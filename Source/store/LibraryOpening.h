// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SecureBytes.h"
#include "store/OpenProblem.h"

#include <QString>

#include <optional>

struct LibraryState;

// Opens the store facade's library: the key file with the password, then the database with the key
// it holds, each failure recorded for the message that tells the user (see NoteManager::openDatabase).
// What an open mends afterwards (unfinished creations and password changes, the defaults) is the
// facade's to run.
class LibraryOpening
{
public:
    explicit LibraryOpening(LibraryState &state);

    bool open(const QString &password);
    // The database key sealed in the key file, opened with password; none, with the reason in the
    // facade's last open problem, when it cannot be read, is no key file or does not open.
    std::optional<SecureBytes> openKeyFile(const QString &password);
    OpenProblem keyFileProblem();

private:
    using Failure = OpenProblem::Failure;
    // Notes why the open failed, for the facade's last open problem; false.
    bool failed(Failure failure, const QString &path, const QString &reason = QString());

    LibraryState &m_state;
};
