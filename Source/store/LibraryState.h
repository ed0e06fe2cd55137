// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SecureBytes.h"
#include "store/LibraryLocation.h"
#include "store/NoteManager.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class LibraryPageCheck;
class LibrarySeams;
class PasswordKeeper;
class QuickEntryImportDriver;
class RealmManager;

// What the store facade knows of its library, shared by the steps that open, make, check and
// re-key it and import into it. The facade owns it; the steps are handed it and reach the facade's
// public side through it.
struct LibraryState
{
    LibraryState(NoteManager &facade, LibrarySeams &seams);
    ~LibraryState();
    LibraryState(const LibraryState &) = delete;
    LibraryState &operator=(const LibraryState &) = delete;

    // Worked out once, on first use, and kept for the life of the facade.
    const std::optional<LibraryLocation> &location();
    std::optional<QString> path(QString LibraryLocation::*member);
    // Marks the library damaged when a read or write of the realm manager's database shows damage.
    void watchForDamage(RealmManager &manager);
    void markDamaged(const QString &path, const QString &reason, const QString &description);
    // Starts the read of every page of the open library (LibraryPageCheckRunner).
    void startPageCheck();
    // Rewrites the journal list that the helper reads, sealed under password.
    void mirrorSharedFolders(const QString &password);

    NoteManager &facade;
    LibrarySeams &seams;

    // Destroyed last to first: the import driver and the page check go before the realm manager.
    bool locationResolved = false;
    std::optional<LibraryLocation> resolvedLocation;
    std::unique_ptr<RealmManager> realmManager;
    SecureBytes encryptionKey;
    bool newlyCreated = false;
    bool executing = false;
    NoteManager::OpenProblem openProblem;
    bool mendsAtOpen = true;
    std::optional<NoteManager::Damage> damage;
    std::unique_ptr<LibraryPageCheck> pageCheck;
    bool foundWhole = false;
    std::unique_ptr<PasswordKeeper> passwords;
    std::unique_ptr<QuickEntryImportDriver> imports;
    // The key file's bytes as the last open read them, and as the open library's open read them.
    QByteArray keyFileRead;
    QByteArray keyFileAtOpen;
};
