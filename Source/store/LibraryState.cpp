// SPDX-License-Identifier: MIT
#include "store/LibraryState.h"

#include "platform/ObjectDatabase.h"
#include "store/JournalReads.h"
#include "store/LibraryPageCheck.h"
#include "store/RealmManager.h"
#include "store/RealmShare.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

LibraryState::LibraryState(QObject &facade, LibrarySeams &seams)
    : facade(facade)
    , seams(seams)
{ }

LibraryState::~LibraryState() = default;

const std::optional<LibraryLocation> &LibraryState::location()
{
    // The flag, not the optional, marks the work as done. A missing container is then remembered
    // too, and resolve() runs at most once.
    if (!locationResolved) {
        locationResolved = true;
        resolvedLocation = LibraryLocation::resolve();
    }
    return resolvedLocation;
}

std::optional<QString> LibraryState::path(QString LibraryLocation::*member)
{
    const std::optional<LibraryLocation> &paths = location();
    // The member pointer picks one field: path(&LibraryLocation::keyFile) gives the key file's
    // path, or none when there is no location.
    return paths ? std::optional((*paths).*member) : std::nullopt;
}

bool LibraryState::directoryExists(QString LibraryLocation::*member)
{
    const std::optional<QString> directory = path(member);
    return directory && QFileInfo(*directory).isDir();
}

bool LibraryState::ensureDirectory(QString LibraryLocation::*member)
{
    if (directoryExists(member))
        return true;
    const std::optional<QString> directory = path(member);
    // mkpath also makes missing parents. It gives false when there is no location or the directory
    // cannot be made.
    return directory && QDir().mkpath(*directory);
}

void LibraryState::watchForDamage(RealmManager &manager)
{
    const QString storePath = manager.storePath();
    // A report that names no file of its own is charged to the database, by the store path
    // captured at install time.
    manager.realm()->setDamageHandler([this, storePath](const DatabaseError &error) {
        markDamaged(error.path.isEmpty() ? storePath : error.path, error.message, error.description());
    });
}

void LibraryState::markDamaged(const QString &path, const QString &reason, const QString &description)
{
    // While damage is set, later reports are dropped, so announceDamage is not called again and
    // the first path and reason stay.
    if (damage)
        return;
    damage = LibraryDamage { path, reason };
    qWarning().noquote() << "NoteManager: the library is damaged; nothing more is written to it:" << description;
    if (announceDamage)
        announceDamage();
}

void LibraryState::mirrorSharedFolders(const QString &password)
{
    if (!realmManager)
        return;
    // A failed read is no empty list: the helper keeps the journals it has.
    const std::optional<QList<Folder>> folders = JournalReads(realmManager.get()).allFolders();
    // A failed read writes nothing, so the list in the share is left as it was rather than
    // emptied.
    if (!folders)
        return;
    RealmShare share(password);
    // When the share cannot be opened, nothing is written and no failure is reported.
    if (share.openShare())
        share.writeSharedFolders(*folders);
}
