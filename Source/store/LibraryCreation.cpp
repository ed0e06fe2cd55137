// SPDX-License-Identifier: MIT
#include "store/LibraryCreation.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/JournalReads.h"

#include "platform/Clock.h"
#include "platform/LocalizedStrings.h"
#include "platform/PrivateFiles.h"
#include "platform/SecureBytes.h"
#include "store/LibraryLocation.h"
#include "store/LibraryPageCheck.h"
#include "store/LibrarySeams.h"
#include "store/LibraryState.h"
#include "store/PasswordKeeper.h"
#include "store/QuickEntryImportDriver.h"
#include "store/RealmManager.h"
#include "store/SaveRequest.h"
#include "store/Settings.h"
#include "store/SettingsValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr qsizetype blobPasswordByteCount = 32;

// rename(2) that never replaces what is at to.
bool renameWithoutReplacing(const QString &from, const QString &to)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
               RENAME_NOREPLACE)
        == 0;
}

// A bundle directory that holds nothing but empty side-file directories, as a failed open can leave.
bool isVacantBundle(const QString &bundle)
{
    const QFileInfo info(bundle);
    if (!info.isDir() || info.isSymLink())
        return false;
    const QStringList entries
        = QDir(bundle).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry != LibraryLocation::contentDirectoryName() && entry != LibraryLocation::attachmentDirectoryName())
            return false;
        const QFileInfo child(QDir(bundle).filePath(entry));
        if (!child.isDir() || child.isSymLink()
            || !QDir(child.filePath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            return false;
    }
    return true;
}

// The moment as the library records it: "2026-12-14 09:48:00 +0000".
QString createdDateText(const QDateTime &moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

}

LibraryCreation::LibraryCreation(LibraryState &state)
    : m_state(state)
{ }

void LibraryCreation::removeUnfinishedCreations()
{
    const std::optional<LibraryLocation> &paths = m_state.location();
    if (!paths)
        return;
    const QFileInfo bundle(paths->bundle);
    const QDir parent(bundle.absolutePath());
    const QStringList leftovers = parent.entryList(
        { bundle.fileName() + QStringLiteral(".creating-*") }, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : leftovers) {
        // A creation still running in another process holds its folder's lock.
        const QString path = parent.filePath(name);
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            QDir(path).removeRecursively();
        ::close(descriptor);
    }
    if (!leftovers.isEmpty())
        PrivateFiles::syncDirectory(parent.path());
}

bool LibraryCreation::createDatabase(const QString &password)
{
    const std::optional<LibraryLocation> paths = m_state.location();
    if (!paths || password.isEmpty())
        return false;
    removeUnfinishedCreations();
    const SecureBytes key = EncryptedContainer::randomBytes(databaseKeyLength);

    // Never build over anything that is there, unless it is the empty shell a failed open leaves.
    if (QFileInfo(paths->bundle).exists() || QFileInfo(paths->bundle).isSymLink()) {
        if (!isVacantBundle(paths->bundle))
            return false;
        QDir(paths->bundle).rmdir(LibraryLocation::contentDirectoryName());
        QDir(paths->bundle).rmdir(LibraryLocation::attachmentDirectoryName());
        if (!QDir().rmdir(paths->bundle))
            return false;
    }
    const QString parent = QFileInfo(paths->bundle).absolutePath();
    if (!QDir().mkpath(parent))
        return false;

    // The whole library (key file, database, settings and the special journals) is made in a
    // staging folder, synced, and renamed into place in one step: a crash or a failure never leaves
    // a library that lacks a part, and the next launch removes an unfinished staging folder.
    QByteArray stagingTemplate = QFile::encodeName(paths->bundle + QStringLiteral(".creating-XXXXXX"));
    if (!::mkdtemp(stagingTemplate.data()))
        return false;
    const QString staging = QFile::decodeName(stagingTemplate);
    const int stagingLock = ::open(stagingTemplate.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (stagingLock >= 0)
        ::flock(stagingLock, LOCK_EX);
    const QString blobPassword
        = QString::fromLatin1(EncryptedContainer::randomBytes(blobPasswordByteCount).toByteArray().toBase64());
    const bool built
        = buildLibraryIn(staging, key, password, blobPassword) && moveLibraryIntoPlace(staging, paths->bundle);
    if (!built)
        QDir(staging).removeRecursively();
    if (stagingLock >= 0)
        ::close(stagingLock);
    if (!built)
        return false;
    if (!openNewLibrary(key, password, blobPassword)) {
        QDir(paths->bundle).removeRecursively();
        PrivateFiles::syncDirectory(parent);
        return false;
    }
    return true;
}

bool LibraryCreation::buildLibraryIn(
    const QString &directory, const SecureBytes &key, const QString &password, const QString &blobPassword)
{
    const LibraryLocation staged = LibraryLocation::inBundle(directory);
    const QDir staging(directory);
    if (!staging.mkdir(LibraryLocation::contentDirectoryName())
        || !staging.mkdir(LibraryLocation::attachmentDirectoryName()))
        return false;
    const std::optional<QByteArray> sealed = EncryptedContainer::seal(key.view(), password);
    if (!sealed || !m_state.seams.writeFileAtomically(staged.keyFile, *sealed))
        return false;
    std::unique_ptr<RealmManager> realmManager
        = m_state.seams.makeRealmManager(key, staged.store, staged.content, staged.attachment);
    if (!realmManager->connect())
        return false;

    // The new library's requests run through the ordinary save path, with the staged database as
    // the open one for the while; the library open before (if any) comes back afterwards.
    std::unique_ptr<RealmManager> previousManager = std::exchange(m_state.realmManager, std::move(realmManager));
    std::unique_ptr<LibraryPageCheck> previousCheck = std::move(m_state.pageCheck);
    const bool previouslyWhole = std::exchange(m_state.foundWhole, true);
    SaveRequest request;
    request.putSetting(Setting { Settings::blobPassword(), blobPassword });
    bool filled = m_state.seams.executeSaveRequest(request);
    if (filled) {
        m_state.realmManager->setBlobPassword(blobPassword);
        filled = m_state.seams.createDefaults();
    }
    m_state.realmManager = std::move(previousManager);
    m_state.pageCheck = std::move(previousCheck);
    m_state.foundWhole = previouslyWhole;
    if (!filled)
        return false;
    PrivateFiles::syncDirectory(staged.content);
    PrivateFiles::syncDirectory(staged.attachment);
    PrivateFiles::syncDirectory(directory);
    return true;
}

bool LibraryCreation::moveLibraryIntoPlace(const QString &staging, const QString &bundle)
{
    if (!renameWithoutReplacing(staging, bundle))
        return false;
    PrivateFiles::syncDirectory(QFileInfo(bundle).absolutePath());
    return true;
}

bool LibraryCreation::openNewLibrary(const SecureBytes &key, const QString &password, const QString &blobPassword)
{
    const std::optional<LibraryLocation> &paths = m_state.location();
    std::unique_ptr<RealmManager> realmManager
        = m_state.seams.makeRealmManager(key, paths->store, paths->content, paths->attachment);
    realmManager->setCreatesDatabase(false);
    if (!realmManager->connect())
        return false;
    m_state.watchForDamage(*realmManager);
    realmManager->setBlobPassword(blobPassword);
    m_state.pageCheck.reset();
    // Made whole in this run.
    m_state.foundWhole = true;
    m_state.imports->stopWaitingForPageCheck();
    m_state.realmManager = std::move(realmManager);
    m_state.encryptionKey = key;
    // The password goes to the keychain only once the library is in place, whole.
    m_state.passwords->applyKeychainRule(password);
    m_state.passwords->setEarlierPasswords({});
    m_state.passwords->setKeychainAgreed(true);
    if (const std::optional<QString> keyFile = m_state.path(&LibraryLocation::keyFile)) {
        QFile file(*keyFile);
        if (file.open(QIODevice::ReadOnly))
            m_state.keyFileAtOpen = file.readAll();
    }
    m_state.newlyCreated = true;
    // The helper reads the journal list; the staged library had no exchange store to write it to.
    m_state.mirrorSharedFolders(password);
    return true;
}

bool LibraryCreation::createDefaults()
{
    if (!m_state.realmManager)
        return false;
    SaveRequest request;
    // Settings that cannot be read are not written over.
    std::optional<QString> created;
    if (!JournalReads(m_state.realmManager.get()).readSetting(Settings::createdDate(), created))
        return false;
    if (!created) {
        request.putSetting(Setting { Settings::createdDate(), createdDateText(Clock::shared().now()) });
        request.putSetting(Setting { Settings::databaseVersion(), QStringLiteral("1") });
        request.putSetting(Setting { Settings::privacyEnabled(), SettingsValues::yes() });
    }
    // Also gives the special journals back to a library that lost one (an earlier build could stop
    // half-way through a creation).
    const struct
    {
        QString identifier;
        const char *key;
        const char *name;
        FolderType type;
    } specials[] = {
        { HardcodedFolderIdentifiers::all(), "model.all-folder.name", "All Journals", FolderType::All },
        { HardcodedFolderIdentifiers::unfiled(), "model.unfiled-folder.name", "Unfiled", FolderType::Unfiled },
        { HardcodedFolderIdentifiers::trash(), "model.trash-folder.name", "Trash", FolderType::Trash },
    };
    for (const auto &special : specials) {
        std::optional<RealmFolder> stored;
        if (!m_state.realmManager->records().readRealmFolder(special.identifier, stored))
            return false;
        if (stored)
            continue;
        request.addFolder(Folder::initWithIdentifier(special.identifier,
            localizedString(
                QStringLiteral("Model"), QString::fromLatin1(special.key), QString::fromLatin1(special.name)),
            std::nullopt, special.type));
    }
    return request.transactionCount() == 0 || m_state.seams.executeSaveRequest(request);
}
