// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SecureBytes.h"
#include "store/LibraryDamage.h"
#include "store/LibraryLocation.h"
#include "store/OpenProblem.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LibraryPageCheck;
class LibrarySeams;
class PasswordKeeper;
class QObject;
class QuickEntryImportDriver;
class RealmManager;

// What the store facade knows of its library, shared by the steps that open, make, check and
// re-key it and import into it. The facade owns it and hands it to the steps, which reach the
// facade only through it: its seams (the virtual functions tests fail), the signals it announces,
// and the passwords and imports it keeps.
struct LibraryState
{
    LibraryState(QObject &facade, LibrarySeams &seams);
    ~LibraryState();
    LibraryState(const LibraryState &) = delete;
    LibraryState &operator=(const LibraryState &) = delete;

    // Worked out once, on first use, and kept for the life of the facade. Every path is none when
    // there is no application-group container.
    const std::optional<LibraryLocation> &location();
    std::optional<QString> path(QString LibraryLocation::*member);
    // True only for a directory: a regular file of the same name counts as missing.
    bool directoryExists(QString LibraryLocation::*member);
    // The directory exists, or was made now (with the bundle and its parents when missing).
    bool ensureDirectory(QString LibraryLocation::*member);
    bool isConnected() const { return realmManager != nullptr; }
    // Marks the library damaged when a read or write of the realm manager's database shows damage.
    void watchForDamage(RealmManager &manager);
    void markDamaged(const QString &path, const QString &reason, const QString &description);
    // Rewrites the journal list that the helper reads, sealed under password.
    void mirrorSharedFolders(const QString &password);

    // The facade, as the parent of the steps' timers and connections.
    QObject &facade;
    LibrarySeams &seams;
    // The facade's signals, for the steps to announce: libraryDamaged(), libraryFoundWhole() and
    // quickEntriesNotImported(count).
    std::function<void()> announceDamage;
    std::function<void()> announceFoundWhole;
    std::function<void(int count)> announceNotImported;
    // Told when a read of every page is over for good: the library was found whole, or not (it is
    // damaged or cannot be read). Never empty.
    std::function<void(bool whole)> pageCheckEnded = [](bool) { };
    // Kept by the facade.
    PasswordKeeper *passwords = nullptr;
    QuickEntryImportDriver *imports = nullptr;

    // Destroyed last to first: the page check goes before the realm manager.
    bool locationResolved = false;
    std::optional<LibraryLocation> resolvedLocation;
    std::unique_ptr<RealmManager> realmManager;
    SecureBytes encryptionKey;
    bool newlyCreated = false;
    bool executing = false;
    OpenProblem openProblem;
    bool mendsAtOpen = true;
    std::optional<LibraryDamage> damage;
    std::unique_ptr<LibraryPageCheck> pageCheck;
    bool foundWhole = false;
    // The key file's bytes as the last open read them, and as the open library's open read them.
    QByteArray keyFileRead;
    QByteArray keyFileAtOpen;
};
