// SPDX-License-Identifier: MIT
#include "store/LibraryState.h"
#include "store/JournalReads.h"

#include "store/LibraryPageCheck.h"
#include "store/LibraryPageCheckRunner.h"
#include "store/PasswordKeeper.h"
#include "store/QuickEntryImportDriver.h"
#include "store/RealmManager.h"
#include "store/RealmShare.h"

#include "platform/ObjectDatabase.h"

#include <QDebug>

LibraryState::LibraryState(NoteManager &facade, LibrarySeams &seams)
    : facade(facade)
    , seams(seams)
{
    passwords = std::make_unique<PasswordKeeper>(*this);
    imports = std::make_unique<QuickEntryImportDriver>(*this);
}

LibraryState::~LibraryState() = default;

const std::optional<LibraryLocation> &LibraryState::location()
{
    if (!locationResolved) {
        locationResolved = true;
        resolvedLocation = LibraryLocation::resolve();
    }
    return resolvedLocation;
}

std::optional<QString> LibraryState::path(QString LibraryLocation::*member)
{
    const std::optional<LibraryLocation> &paths = location();
    return paths ? std::optional((*paths).*member) : std::nullopt;
}

void LibraryState::watchForDamage(RealmManager &manager)
{
    const QString storePath = manager.storePath();
    manager.realm()->setDamageHandler([this, storePath](const DatabaseError &error) {
        markDamaged(error.path.isEmpty() ? storePath : error.path, error.message, error.description());
    });
}

void LibraryState::markDamaged(const QString &path, const QString &reason, const QString &description)
{
    if (damage)
        return;
    damage = NoteManager::Damage { path, reason };
    qWarning().noquote() << "NoteManager: the library is damaged; nothing more is written to it:" << description;
    Q_EMIT facade.libraryDamaged();
}

void LibraryState::startPageCheck()
{
    LibraryPageCheckRunner(*this).start();
}

void LibraryState::mirrorSharedFolders(const QString &password)
{
    if (!realmManager)
        return;
    // A failed read is no empty list: the helper keeps the journals it has.
    const std::optional<QList<Folder>> folders = facade.journals().allFolders();
    if (!folders)
        return;
    RealmShare share(password);
    if (share.openShare())
        share.writeSharedFolders(*folders);
}
