// SPDX-License-Identifier: MIT
#include "store/LibraryOpening.h"

#include "store/EncryptedContainer.h"
#include "store/JournalReads.h"
#include "store/LibraryCreation.h"
#include "store/LibraryPageCheck.h"
#include "store/LibrarySeams.h"
#include "store/LibraryState.h"
#include "store/PasswordKeeper.h"
#include "store/QuickEntryImportDriver.h"
#include "store/RealmManager.h"
#include "store/Settings.h"

#include "platform/ObjectDatabase.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's reason why path cannot be opened for reading and writing; empty when it can.
QString systemReasonForOpening(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(descriptor);
    return QString();
}

}

LibraryOpening::LibraryOpening(LibraryState &state)
    : m_state(state)
{ }

std::optional<SecureBytes> LibraryOpening::openKeyFile(const QString &password)
{
    const std::optional<QString> path = m_state.path(&LibraryLocation::keyFile);
    if (!path) {
        failed(Failure::NoLocation, QString());
        return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        const OpenProblem problem = keyFileProblem();
        if (problem.failure == Failure::None)
            failed(Failure::KeyFileUnreadable, *path, file.errorString());
        else
            m_state.openProblem = problem;
        return std::nullopt;
    }
    const QByteArray container = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        failed(Failure::KeyFileUnreadable, *path, file.errorString());
        return std::nullopt;
    }
    m_state.keyFileRead = container;
    // A key file holds one container of the 64-byte key and nothing else, so it has one size.
    if (container.size() != LibraryCreation::keyFileLength || !EncryptedContainer::isWellFormed(container)) {
        failed(Failure::KeyFileDamaged, *path);
        return std::nullopt;
    }
    EncryptedContainer::OpenResult opened = EncryptedContainer::open(container, password);
    if (!opened.plaintext) {
        failed(Failure::WrongPassword, *path);
        return std::nullopt;
    }
    SecureBytes key(*opened.plaintext);
    wipeByteArray(*opened.plaintext);
    if (key.size() != LibraryCreation::databaseKeyLength) {
        failed(Failure::KeyFileDamaged, *path);
        return std::nullopt;
    }
    return key;
}

OpenProblem LibraryOpening::keyFileProblem()
{
    const std::optional<QString> path = m_state.path(&LibraryLocation::keyFile);
    if (!path)
        return { Failure::NoLocation, QString(), QString() };
    struct stat status;
    if (::stat(QFile::encodeName(*path).constData(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return { Failure::KeyFileMissing, *path, QString() };
        // The folder itself cannot be searched: name it, not the file inside.
        const QString bundle = *m_state.path(&LibraryLocation::bundle);
        const bool folderUnreachable = ::access(QFile::encodeName(bundle).constData(), X_OK) != 0;
        return { Failure::KeyFileUnreadable, folderUnreachable ? bundle : *path,
            QString::fromLocal8Bit(std::strerror(folderUnreachable ? errno : error)) };
    }
    if (::access(QFile::encodeName(*path).constData(), R_OK) != 0)
        return { Failure::KeyFileUnreadable, *path, QString::fromLocal8Bit(std::strerror(errno)) };
    return {};
}

bool LibraryOpening::failed(Failure failure, const QString &path, const QString &reason)
{
    m_state.openProblem = OpenProblem { failure, path, reason };
    return false;
}

bool LibraryOpening::open(const QString &password)
{
    m_state.openProblem = {};
    // The key file is opened before any directory is made, so a failed open never leaves a bundle
    // that holds no key file (which would lock the next launch out of the setup).
    const std::optional<SecureBytes> key = openKeyFile(password);
    if (!key)
        return false;
    const std::optional<LibraryLocation> &paths = m_state.location();
    if (!paths)
        return failed(Failure::NoLocation, QString());

    // The key opened, so the library exists: its database is opened, never made again. A new,
    // empty database in its place would orphan every content file.
    struct stat status;
    if (::stat(QFile::encodeName(paths->store).constData(), &status) != 0) {
        const int error = errno;
        return error == ENOENT
            ? failed(Failure::DatabaseMissing, paths->store)
            : failed(Failure::DatabaseInaccessible, paths->store, QString::fromLocal8Bit(std::strerror(error)));
    }
    if (!S_ISREG(status.st_mode))
        return failed(Failure::DatabaseInaccessible, paths->store, QString::fromLocal8Bit(std::strerror(EISDIR)));
    if (status.st_size == 0)
        return failed(Failure::DatabaseDamaged, paths->store, QStringLiteral("the file is empty"));

    std::unique_ptr<RealmManager> realmManager
        = m_state.seams.makeRealmManager(*key, paths->store, paths->content, paths->attachment);
    realmManager->setCreatesDatabase(false);
    // Nothing is written before the library has been read whole.
    realmManager->setWritesAtConnect(false);
    if (!realmManager->connect()) {
        const DatabaseError &error = realmManager->connectError();
        if (error.meansDamage() || error.code == DatabaseError::SchemaMismatch)
            return failed(Failure::DatabaseDamaged, paths->store, error.message);
        const QString reason = systemReasonForOpening(paths->store);
        return failed(Failure::DatabaseInaccessible, paths->store, reason.isEmpty() ? error.message : reason);
    }
    if (!m_state.ensureDirectory(&LibraryLocation::content))
        return failed(Failure::FolderInaccessible, paths->content);
    if (!m_state.ensureDirectory(&LibraryLocation::attachment))
        return failed(Failure::FolderInaccessible, paths->attachment);
    m_state.watchForDamage(*realmManager);
    // Without it no text could be read or written: a failed read is no library without one.
    std::optional<QString> blobPassword;
    if (!JournalReads(realmManager.get()).readSetting(Settings::blobPassword(), blobPassword)) {
        const DatabaseError &error = realmManager->realm()->lastError();
        if (error.meansDamage())
            return failed(Failure::DatabaseDamaged, paths->store, error.message);
        const QString reason = systemReasonForOpening(paths->store);
        return failed(Failure::DatabaseInaccessible, paths->store, reason.isEmpty() ? error.message : reason);
    }
    if (blobPassword)
        realmManager->setBlobPassword(*blobPassword);
    m_state.passwords->setEarlierPasswords(m_state.passwords->readEarlierPasswords(password));
    m_state.passwords->bringKeychainUpToDate(password);
    m_state.encryptionKey = *key;
    m_state.keyFileAtOpen = m_state.keyFileRead;
    m_state.pageCheck.reset();
    m_state.foundWhole = false;
    m_state.imports->stopWaitingForPageCheck();
    m_state.realmManager = std::move(realmManager);
    return true;
}
