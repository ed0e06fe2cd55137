// SPDX-License-Identifier: MIT
#include "store/NoteManager.h"

#include "store/ImportLock.h"
#include "store/LibraryPageCheck.h"
#include "store/QuickEntryImport.h"
#include "store/RealmShare.h"
#include "store/SampleLibrary.h"
#include "store/SaveNotification.h"
#include "store/SaveTransactionApplier.h"

#include "library/FileManagerExtensions.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/LocalizedStrings.h"
#include "platform/ObjectDatabase.h"
#include "platform/WriteTransaction.h"
#include "store/EarlierPasswords.h"
#include "store/EncryptedContainer.h"
#include "store/LibraryBundle.h"
#include "store/RealmManager.h"
#include "store/Settings.h"
#include "store/SettingsValues.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Constants
{
    static QString contentDirectoryName() { return QStringLiteral("Content"); }
    static QString attachmentDirectoryName() { return QStringLiteral("Attachment"); }
    static QString encryptionKeyFileName() { return QStringLiteral("Database.mutex"); }
    static QString temporaryEncryptionKeyFileName() { return QStringLiteral("Database.mutext"); }
    static QString realmStoreName() { return QStringLiteral("Database.realm"); }
    static QString earlierPasswordsFileName() { return QStringLiteral("Share.mutex"); }
    static QString keychainGeneric() { return QStringLiteral("com.vestrel.LarkwayEncryptionPassword"); }
    static QString keychainLabel() { return QStringLiteral("Larkway Encryption"); }
    static constexpr qsizetype databaseKeyLength = 64;
    static constexpr qsizetype blobPasswordByteCount = 32;
    // The 64-byte key sealed: header, 80 bytes of ciphertext, HMAC.
    static constexpr qsizetype keyFileLength = EncryptedContainer::headerLength + 80 + EncryptedContainer::hmacLength;
};

// Makes a rename or a new file in the directory durable.
void syncDirectory(const QString &directory)
{
    const int descriptor = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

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
        if (entry != Constants::contentDirectoryName() && entry != Constants::attachmentDirectoryName())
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

struct NoteManager::ImportPass
{
    std::unique_ptr<ImportLock> lock;
    std::unique_ptr<RealmShare> share;
    QString password; // the keychain's, which the helper seals under
    qint64 lastRowId = 0;
    ImportReport report;
};

NoteManager::NoteManager() = default;

NoteManager::~NoteManager()
{
    setEarlierPasswords({});
}

NoteManager &NoteManager::shared()
{
    static NoteManager instance;
    return instance;
}

// Location

const std::optional<NoteManager::Location> &NoteManager::location()
{
    if (!m_locationResolved) {
        m_locationResolved = true;
        if (const std::optional<QString> bundlePath = LibraryBundle::path()) {
            const QDir bundle(*bundlePath);
            m_location = Location { bundle.path(), bundle.filePath(Constants::contentDirectoryName()),
                bundle.filePath(Constants::attachmentDirectoryName()),
                bundle.filePath(Constants::encryptionKeyFileName()),
                bundle.filePath(Constants::temporaryEncryptionKeyFileName()),
                bundle.filePath(Constants::realmStoreName()), bundle.filePath(Constants::earlierPasswordsFileName()) };
        }
    }
    return m_location;
}

std::optional<QString> NoteManager::locationPath(QString Location::*member)
{
    const std::optional<Location> &paths = location();
    return paths ? std::optional((*paths).*member) : std::nullopt;
}

std::optional<QString> NoteManager::databaseBundlePath()
{
    return locationPath(&Location::bundle);
}

std::optional<QString> NoteManager::contentDirectoryPath()
{
    return locationPath(&Location::content);
}

std::optional<QString> NoteManager::attachmentDirectoryPath()
{
    return locationPath(&Location::attachment);
}

std::optional<QString> NoteManager::encryptionKeyFilePath()
{
    return locationPath(&Location::keyFile);
}

std::optional<QString> NoteManager::temporaryEncryptionKeyFilePath()
{
    return locationPath(&Location::temporaryKeyFile);
}

std::optional<QString> NoteManager::realmStorePath()
{
    return locationPath(&Location::store);
}

std::optional<QString> NoteManager::earlierPasswordsFilePath()
{
    return locationPath(&Location::earlierPasswords);
}

bool NoteManager::isConnected() const
{
    return m_realmManager != nullptr;
}

bool NoteManager::directoryExists(const std::optional<QString> &path)
{
    return path && QFileInfo(*path).isDir();
}

bool NoteManager::databaseBundleExists()
{
    return directoryExists(databaseBundlePath());
}

bool NoteManager::contentDirectoryExists()
{
    return directoryExists(contentDirectoryPath());
}

bool NoteManager::attachmentDirectoryExists()
{
    return directoryExists(attachmentDirectoryPath());
}

bool NoteManager::ensureDirectory(const std::optional<QString> &path)
{
    if (directoryExists(path))
        return true;
    return path && QDir().mkpath(*path);
}

bool NoteManager::ensureContentDirectory()
{
    return ensureDirectory(contentDirectoryPath());
}

bool NoteManager::ensureAttachmentDirectory()
{
    return ensureDirectory(attachmentDirectoryPath());
}

bool NoteManager::encryptionKeyFileExists()
{
    const std::optional<QString> path = encryptionKeyFilePath();
    return path && FileManagerExtensions::fileExistsAtURL(QUrl::fromLocalFile(*path));
}

// Keychain

std::optional<QString> NoteManager::keychainPassword()
{
    return readKeychainPassword();
}

std::optional<QString> NoteManager::readKeychainPassword()
{
    return Keychain::shared().read(Constants::keychainGeneric());
}

bool NoteManager::addKeychainPassword(const QString &password)
{
    return Keychain::shared().add(Constants::keychainLabel(), Constants::keychainGeneric(), password);
}

bool NoteManager::updateKeychainPassword(const QString &password)
{
    return Keychain::shared().update(Constants::keychainLabel(), Constants::keychainGeneric(), password);
}

void NoteManager::applyKeychainRule(const QString &password)
{
    const std::optional<QString> stored = readKeychainPassword();
    if (!stored)
        addKeychainPassword(password);
    else if (*stored != password)
        updateKeychainPassword(password);
}

void NoteManager::bringKeychainUpToDate(const QString &password)
{
    std::optional<QString> stored = readKeychainPassword();
    m_keychainAgreed = stored && *stored == password;
    if (!stored || m_keychainAgreed) {
        applyKeychainRule(password);
        return;
    }
    // The helper has sealed quick entries under the keychain's password: it is kept for them before
    // the keychain changes. Where it cannot be kept (or a check that only reads opened the library),
    // the keychain stays as it is and entries go on being sealed under a password the import knows.
    bool kept = m_mendsAtOpen;
    if (kept && !m_earlierPasswords.contains(*stored)) {
        QStringList earlier = m_earlierPasswords;
        earlier << *stored;
        kept = writeEarlierPasswords({ { password, earlier } });
        setEarlierPasswords(earlier);
        keyStepReached(KeyStep::EarlierPasswordsKept);
    }
    wipeString(*stored);
    if (!kept)
        return;
    applyKeychainRule(password);
    keyStepReached(KeyStep::KeychainUpdated);
}

QStringList NoteManager::readEarlierPasswords(const QString &password)
{
    const std::optional<QString> path = earlierPasswordsFilePath();
    QFile file(path.value_or(QString()));
    if (!path || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    QStringList passwords = EarlierPasswords::decode(bytes, password);
    passwords.removeAll(password);
    return passwords;
}

bool NoteManager::writeEarlierPasswords(const QList<std::pair<QString, QStringList>> &lists)
{
    const std::optional<QString> path = earlierPasswordsFilePath();
    if (!path)
        return false;
    QList<EarlierPasswords::SealedList> sealed;
    for (const auto &[sealingPassword, passwords] : lists)
        sealed.append({ sealingPassword, passwords });
    const std::optional<QByteArray> bytes = EarlierPasswords::encode(sealed);
    return bytes && writeFileAtomically(*path, *bytes);
}

void NoteManager::setEarlierPasswords(const QStringList &passwords)
{
    for (QString &password : m_earlierPasswords)
        wipeString(password);
    m_earlierPasswords = passwords;
}

bool NoteManager::keyFileIsAsOpened()
{
    QFile file(encryptionKeyFilePath().value_or(QString()));
    return !m_keyFileAtOpen.isEmpty() && file.open(QIODevice::ReadOnly) && file.readAll() == m_keyFileAtOpen;
}

void NoteManager::removeUnfinishedPasswordChange()
{
    // A change stopped before its rename leaves the new key file under its temporary name; the key
    // file that opened is the one in force.
    const std::optional<QString> temporaryPath = temporaryEncryptionKeyFilePath();
    struct stat status;
    if (!temporaryPath || ::lstat(QFile::encodeName(*temporaryPath).constData(), &status) != 0
        || !S_ISREG(status.st_mode))
        return;
    if (::unlink(QFile::encodeName(*temporaryPath).constData()) == 0)
        syncDirectory(*databaseBundlePath());
}

void NoteManager::watchForDamage(RealmManager &realmManager)
{
    const QString storePath = realmManager.storePath();
    realmManager.realm()->setDamageHandler([this, storePath](const DatabaseError &error) {
        markDamaged(error.path.isEmpty() ? storePath : error.path, error.message, error.description());
    });
}

void NoteManager::markDamaged(const QString &path, const QString &reason, const QString &description)
{
    if (m_damage)
        return;
    m_damage = Damage { path, reason };
    qWarning().noquote() << "NoteManager: the library is damaged; nothing more is written to it:" << description;
    Q_EMIT libraryDamaged();
}

namespace {

// How soon a read of every page that the file's being busy stopped is tried again.
constexpr int PageCheckRetryMSecs = 1000;

}

void NoteManager::startPageCheck()
{
    if (!m_realmManager || m_foundWhole || m_damage || m_pageCheck)
        return;
    m_pageCheck = std::make_unique<LibraryPageCheck>(m_realmManager->detachedPageCheck());
    const LibraryPageCheck *started = m_pageCheck.get();
    connect(started, &LibraryPageCheck::finished, this, [this, started] {
        if (m_pageCheck.get() == started)
            settlePageCheck();
    });
}

void NoteManager::settlePageCheck()
{
    const LibraryPageCheck::Result result = m_pageCheck->wait();
    // Its finished() may still be on its way.
    m_pageCheck.release()->deleteLater();
    if (m_damage) {
        m_importAfterPageCheck = false;
        return; // found meanwhile by a read of the library
    }
    if (result.problems && result.problems->isEmpty()) {
        m_foundWhole = true;
        if (!m_realmManager->finishSideFileChanges())
            qWarning().noquote() << "NoteManager: pending side-file changes could not be forgotten:"
                                 << m_realmManager->realm()->lastError().description();
        // Thumbnails no record names go only once the records were read whole.
        if (m_mendsAtOpen)
            m_realmManager->removeStrayThumbnails();
        Q_EMIT libraryFoundWhole();
        // Not from inside a save request that waited for the check.
        if (m_importAfterPageCheck) {
            QTimer::singleShot(0, this, [this] {
                if (std::exchange(m_importAfterPageCheck, false))
                    importSharedNotes();
            });
        }
        return;
    }
    const QString store = m_realmManager->storePath();
    if (result.problems || (result.ran && !result.error.isTransient()))
        m_importAfterPageCheck = false;
    if (result.problems) {
        markDamaged(store, result.problems->first(),
            QStringLiteral("the read of every page of \"%1\" found: %2")
                .arg(store, result.problems->join(QLatin1String("; "))));
        return;
    }
    if (result.ran && !result.error.isTransient()) {
        // The file no longer opens, or cannot be read.
        markDamaged(store, result.error.message, result.error.description());
        return;
    }
    QTimer::singleShot(PageCheckRetryMSecs, this, &NoteManager::startPageCheck);
}

bool NoteManager::waitUntilFoundWhole()
{
    if (!m_realmManager || m_damage)
        return false;
    if (m_foundWhole)
        return true;
    startPageCheck();
    if (m_pageCheck)
        settlePageCheck();
    return m_foundWhole && !m_damage;
}

// Opening and password change

std::optional<SecureBytes> NoteManager::openKeyFile(const QString &password)
{
    const std::optional<QString> path = encryptionKeyFilePath();
    if (!path) {
        openFailed(OpenFailure::NoLocation, QString());
        return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        const OpenProblem problem = keyFileProblem();
        if (problem.failure == OpenFailure::None)
            openFailed(OpenFailure::KeyFileUnreadable, *path, file.errorString());
        else
            m_openProblem = problem;
        return std::nullopt;
    }
    const QByteArray container = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        openFailed(OpenFailure::KeyFileUnreadable, *path, file.errorString());
        return std::nullopt;
    }
    m_keyFileRead = container;
    // A key file holds one container of the 64-byte key and nothing else, so it has one size.
    if (container.size() != Constants::keyFileLength || !EncryptedContainer::isWellFormed(container)) {
        openFailed(OpenFailure::KeyFileDamaged, *path);
        return std::nullopt;
    }
    EncryptedContainer::OpenResult opened = EncryptedContainer::open(container, password);
    if (!opened.plaintext) {
        openFailed(OpenFailure::WrongPassword, *path);
        return std::nullopt;
    }
    SecureBytes key(*opened.plaintext);
    wipeByteArray(*opened.plaintext);
    if (key.size() != Constants::databaseKeyLength) {
        openFailed(OpenFailure::KeyFileDamaged, *path);
        return std::nullopt;
    }
    return key;
}

bool NoteManager::openFailed(OpenFailure failure, const QString &path, const QString &reason)
{
    m_openProblem = OpenProblem { failure, path, reason };
    return false;
}

NoteManager::OpenProblem NoteManager::keyFileProblem()
{
    const std::optional<QString> path = encryptionKeyFilePath();
    if (!path)
        return { OpenFailure::NoLocation, QString(), QString() };
    struct stat status;
    if (::stat(QFile::encodeName(*path).constData(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return { OpenFailure::KeyFileMissing, *path, QString() };
        // The folder itself cannot be searched: name it, not the file inside.
        const QString bundle = *databaseBundlePath();
        const bool folderUnreachable = ::access(QFile::encodeName(bundle).constData(), X_OK) != 0;
        return { OpenFailure::KeyFileUnreadable, folderUnreachable ? bundle : *path,
            QString::fromLocal8Bit(std::strerror(folderUnreachable ? errno : error)) };
    }
    if (::access(QFile::encodeName(*path).constData(), R_OK) != 0)
        return { OpenFailure::KeyFileUnreadable, *path, QString::fromLocal8Bit(std::strerror(errno)) };
    return {};
}

bool NoteManager::verifyPassword(const QString &password)
{
    return openKeyFile(password).has_value();
}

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

bool NoteManager::openDatabase(const QString &password)
{
    m_openProblem = {};
    // The key file is opened before any directory is made, so a failed open never leaves a bundle
    // that holds no key file (which would lock the next launch out of the setup).
    const std::optional<SecureBytes> key = openKeyFile(password);
    if (!key)
        return false;
    const std::optional<Location> &paths = location();
    if (!paths)
        return openFailed(OpenFailure::NoLocation, QString());

    // The key opened, so the library exists: its database is opened, never made again. A new,
    // empty database in its place would orphan every content file.
    struct stat status;
    if (::stat(QFile::encodeName(paths->store).constData(), &status) != 0) {
        const int error = errno;
        return error == ENOENT
            ? openFailed(OpenFailure::DatabaseMissing, paths->store)
            : openFailed(OpenFailure::DatabaseInaccessible, paths->store, QString::fromLocal8Bit(std::strerror(error)));
    }
    if (!S_ISREG(status.st_mode))
        return openFailed(
            OpenFailure::DatabaseInaccessible, paths->store, QString::fromLocal8Bit(std::strerror(EISDIR)));
    if (status.st_size == 0)
        return openFailed(OpenFailure::DatabaseDamaged, paths->store, QStringLiteral("the file is empty"));

    std::unique_ptr<RealmManager> realmManager
        = makeRealmManager(*key, paths->store, paths->content, paths->attachment);
    realmManager->setCreatesDatabase(false);
    // Nothing is written before the library has been read whole.
    realmManager->setWritesAtConnect(false);
    if (!realmManager->connect()) {
        const DatabaseError &error = realmManager->connectError();
        if (error.meansDamage() || error.code == DatabaseError::SchemaMismatch)
            return openFailed(OpenFailure::DatabaseDamaged, paths->store, error.message);
        const QString reason = systemReasonForOpening(paths->store);
        return openFailed(OpenFailure::DatabaseInaccessible, paths->store, reason.isEmpty() ? error.message : reason);
    }
    if (!ensureContentDirectory())
        return openFailed(OpenFailure::FolderInaccessible, paths->content);
    if (!ensureAttachmentDirectory())
        return openFailed(OpenFailure::FolderInaccessible, paths->attachment);
    watchForDamage(*realmManager);
    if (const std::optional<QString> blobPassword = realmManager->setting(Settings::blobPassword()))
        realmManager->setBlobPassword(*blobPassword);
    setEarlierPasswords(readEarlierPasswords(password));
    bringKeychainUpToDate(password);
    m_encryptionKey = *key;
    m_keyFileAtOpen = m_keyFileRead;
    m_pageCheck.reset();
    m_foundWhole = false;
    m_importAfterPageCheck = false;
    m_realmManager = std::move(realmManager);
    if (m_mendsAtOpen) {
        startPageCheck();
        removeUnfinishedCreations();
        removeUnfinishedPasswordChange();
        // Writes only what is missing, and then waits for the page check first.
        createDefaults();
    }
    return true;
}

bool NoteManager::changePassword(const QString &oldPassword, const QString &newPassword)
{
    const std::optional<QString> temporaryPath = temporaryEncryptionKeyFilePath();
    const std::optional<QString> keyFilePath = encryptionKeyFilePath();
    if (!temporaryPath || !keyFilePath || newPassword.isEmpty() || m_damage)
        return false;
    if (isConnected() && !waitUntilFoundWhole())
        return false;
    const std::optional<SecureBytes> key = openKeyFile(oldPassword);
    if (!key)
        return false;
    // Importers forget earlier passwords under the import lock, so the change holds it too: the
    // program's own pass lends its lock; another process's pass is never waited for.
    std::unique_ptr<ImportLock> ownLock;
    if (!m_importPass) {
        ownLock = ImportLock::acquire(ImportLock::Wait::No);
        if (!ownLock)
            return false;
    }
    keyStepReached(KeyStep::KeyFileOpened);
    if (!databaseBundleExists() && !QDir().mkpath(*databaseBundlePath()))
        return false;

    // Quick entries sealed under the old password (by the helper, until the keychain changes) open
    // with it later: it is kept, sealed under the new one. Both lists are written before the key file
    // changes, so that whichever password the key file opens with finds its own.
    QStringList earlier = m_earlierPasswords;
    earlier.removeAll(newPassword);
    if (!earlier.contains(oldPassword))
        earlier << oldPassword;
    if (!writeEarlierPasswords({ { oldPassword, m_earlierPasswords }, { newPassword, earlier } }))
        return false;
    keyStepReached(KeyStep::EarlierPasswordsKept);

    const std::optional<QByteArray> sealed = EncryptedContainer::seal(key->view(), newPassword);
    if (!sealed || !writeFileAtomically(*temporaryPath, *sealed))
        return false;
    keyStepReached(KeyStep::NewKeyFileWritten);
    // rename(2) replaces the key file in one step: at every moment the file opens with the old
    // password or with the new one, and no backup is ever left behind.
    if (std::rename(QFile::encodeName(*temporaryPath).constData(), QFile::encodeName(*keyFilePath).constData()) != 0) {
        QFile::remove(*temporaryPath);
        return false;
    }
    syncDirectory(*databaseBundlePath());
    keyStepReached(KeyStep::KeyFileReplaced);
    setEarlierPasswords(earlier);
    m_keychainAgreed = false;
    applyKeychainRule(newPassword);
    keyStepReached(KeyStep::KeychainUpdated);
    // The old password opens nothing more, not even the list. When this write fails the list under
    // both stays, which is still right.
    writeEarlierPasswords({ { newPassword, earlier } });
    keyStepReached(KeyStep::EarlierPasswordsSettled);

    // The waiting quick entries, under either password, are taken in now; the journal list the helper
    // reads is sealed again under the new one.
    if (m_importPass) {
        m_importPass->password = newPassword;
        m_importPass->share->setEncryptionPassword(newPassword);
        m_importPass->share->setEarlierPasswords(m_earlierPasswords);
        if (!m_executing) {
            while (m_importPass && !m_executing) {
                if (runImportBatch(std::numeric_limits<qint64>::max()))
                    finishImport();
            }
        }
    } else if (m_executing) {
        ownLock.reset();
        importSharedNotes();
    } else if (const std::unique_ptr<RealmShare> share = openShareForImport(newPassword)) {
        settleAfterImport(QuickEntryImport::runPass(*this, *share), *share, newPassword);
    }
    mirrorSharedFolders(newPassword);
    return true;
}

std::unique_ptr<RealmManager> NoteManager::makeRealmManager(const SecureBytes &key, const QString &storePath,
    const QString &contentDirectoryPath, const QString &attachmentDirectoryPath)
{
    return std::make_unique<RealmManager>(key, storePath, contentDirectoryPath, attachmentDirectoryPath);
}

bool NoteManager::writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    syncDirectory(QFileInfo(path).absolutePath());
    return true;
}

// Creation

void NoteManager::removeUnfinishedCreations()
{
    const std::optional<Location> &paths = location();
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
        syncDirectory(parent.path());
}

bool NoteManager::createDatabase(const QString &password)
{
    const std::optional<Location> paths = location();
    if (!paths || password.isEmpty())
        return false;
    removeUnfinishedCreations();
    const SecureBytes key = EncryptedContainer::randomBytes(Constants::databaseKeyLength);

    // Never build over anything that is there, unless it is the empty shell a failed open leaves.
    if (QFileInfo(paths->bundle).exists() || QFileInfo(paths->bundle).isSymLink()) {
        if (!isVacantBundle(paths->bundle))
            return false;
        QDir(paths->bundle).rmdir(Constants::contentDirectoryName());
        QDir(paths->bundle).rmdir(Constants::attachmentDirectoryName());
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
    const QString blobPassword = QString::fromLatin1(
        EncryptedContainer::randomBytes(Constants::blobPasswordByteCount).toByteArray().toBase64());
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
        syncDirectory(parent);
        return false;
    }
    return true;
}

bool NoteManager::buildLibraryIn(
    const QString &directory, const SecureBytes &key, const QString &password, const QString &blobPassword)
{
    const QDir staging(directory);
    if (!staging.mkdir(Constants::contentDirectoryName()) || !staging.mkdir(Constants::attachmentDirectoryName()))
        return false;
    const std::optional<QByteArray> sealed = EncryptedContainer::seal(key.view(), password);
    if (!sealed || !writeFileAtomically(staging.filePath(Constants::encryptionKeyFileName()), *sealed))
        return false;
    std::unique_ptr<RealmManager> realmManager = makeRealmManager(key, staging.filePath(Constants::realmStoreName()),
        staging.filePath(Constants::contentDirectoryName()), staging.filePath(Constants::attachmentDirectoryName()));
    if (!realmManager->connect())
        return false;

    // The new library's requests run through the ordinary save path, with the staged database as
    // the open one for the while; the library open before (if any) comes back afterwards.
    std::unique_ptr<RealmManager> previousManager = std::exchange(m_realmManager, std::move(realmManager));
    std::unique_ptr<LibraryPageCheck> previousCheck = std::move(m_pageCheck);
    const bool previouslyWhole = std::exchange(m_foundWhole, true);
    SaveRequest request;
    request.putSetting(Setting { Settings::blobPassword(), blobPassword });
    bool filled = executeSaveRequest(request);
    if (filled) {
        m_realmManager->setBlobPassword(blobPassword);
        filled = createDefaults();
    }
    m_realmManager = std::move(previousManager);
    m_pageCheck = std::move(previousCheck);
    m_foundWhole = previouslyWhole;
    if (!filled)
        return false;
    syncDirectory(staging.filePath(Constants::contentDirectoryName()));
    syncDirectory(staging.filePath(Constants::attachmentDirectoryName()));
    syncDirectory(directory);
    return true;
}

bool NoteManager::moveLibraryIntoPlace(const QString &staging, const QString &bundle)
{
    if (!renameWithoutReplacing(staging, bundle))
        return false;
    syncDirectory(QFileInfo(bundle).absolutePath());
    return true;
}

bool NoteManager::openNewLibrary(const SecureBytes &key, const QString &password, const QString &blobPassword)
{
    const std::optional<Location> &paths = location();
    std::unique_ptr<RealmManager> realmManager = makeRealmManager(key, paths->store, paths->content, paths->attachment);
    realmManager->setCreatesDatabase(false);
    if (!realmManager->connect())
        return false;
    watchForDamage(*realmManager);
    realmManager->setBlobPassword(blobPassword);
    m_pageCheck.reset();
    // Made whole in this run.
    m_foundWhole = true;
    m_importAfterPageCheck = false;
    m_realmManager = std::move(realmManager);
    m_encryptionKey = key;
    // The password goes to the keychain only once the library is in place, whole.
    applyKeychainRule(password);
    setEarlierPasswords({});
    m_keychainAgreed = true;
    if (const std::optional<QString> keyFile = encryptionKeyFilePath()) {
        QFile file(*keyFile);
        if (file.open(QIODevice::ReadOnly))
            m_keyFileAtOpen = file.readAll();
    }
    m_newlyCreated = true;
    // The helper reads the journal list; the staged library had no exchange store to write it to.
    mirrorSharedFolders(password);
    return true;
}

bool NoteManager::createDefaults()
{
    if (!m_realmManager)
        return false;
    SaveRequest request;
    if (!setting(Settings::createdDate())) {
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
        if (m_realmManager->realmFolder(special.identifier))
            continue;
        request.addFolder(Folder::initWithIdentifier(special.identifier,
            localizedString(
                QStringLiteral("Model"), QString::fromLatin1(special.key), QString::fromLatin1(special.name)),
            std::nullopt, special.type));
    }
    return request.transactionCount() == 0 || executeSaveRequest(request);
}

// Save execution

namespace {

bool changesJournals(SaveTransactionType type)
{
    return type == SaveTransactionType::AddFolder || type == SaveTransactionType::DeleteFolder
        || type == SaveTransactionType::RenameFolder || type == SaveTransactionType::AssignFolderToNewParent;
}

}

bool NoteManager::executeSaveRequest(SaveRequest &request)
{
    if (!m_realmManager || m_executing || m_damage || !waitUntilFoundWhole())
        return false;

    bool committed = false;
    {
        m_executing = true;
        m_realmManager->setPreparedSideFiles(request.preparedSideFiles());
        WriteTransaction write(*m_realmManager->realm());
        committed = write.isActive() && SaveTransactionApplier(*m_realmManager).applySaveTransactions(request)
            && write.commit();
        // Leaving the scope rolls back whatever did not commit.
    }
    m_realmManager->setPreparedSideFiles({});
    m_executing = false;

    if (!committed) {
        for (qint64 i = 0; i < request.transactionCount(); ++i) {
            request.transaction(i).executeSuccessful = false;
            request.transaction(i).returnedNoteIdentifiers.clear();
        }
        Q_EMIT saveRequestEnded();
        return false;
    }
    bool journalsChanged = false;
    for (qint64 i = 0; i < request.transactionCount(); ++i) {
        const SaveTransaction &transaction = request.transaction(i);
        SaveNotification::post(transaction, this);
        journalsChanged = journalsChanged || changesJournals(transaction.type);
    }
    // The helper reads the journal list from the exchange store; only journal changes rewrite it.
    if (journalsChanged) {
        if (const std::optional<QString> password = keychainPassword())
            mirrorSharedFolders(*password);
    }
    Q_EMIT saveRequestEnded();
    return true;
}

void NoteManager::mirrorSharedFolders(const QString &password)
{
    if (!isConnected())
        return;
    RealmShare share(password);
    if (share.openShare())
        share.writeSharedFolders(allFolders());
}

namespace {

// How long one import batch may hold the event loop.
constexpr qint64 ImportBatchMSecs = 100;
// How soon an import waiting for another process's pass tries again.
constexpr int ImportRetryMSecs = 250;

}

void NoteManager::importSharedNotes()
{
    if (!isConnected() || m_damage)
        return;
    if (!m_foundWhole) {
        // No quick entry leaves the exchange store for a library that may be damaged.
        m_importAfterPageCheck = true;
        startPageCheck();
        return;
    }
    // This pass, or the one running, takes what an import asked for during the check.
    m_importAfterPageCheck = false;
    if (m_importPass)
        return; // the running pass reads on to the last entry, the new ones included
    if (m_executing) {
        // An announcement heard while a request runs (in a progress sheet's event loop) is taken up
        // once the request is over.
        if (!m_importPending) {
            m_importPending = true;
            connect(
                this, &NoteManager::saveRequestEnded, this,
                [this] {
                    m_importPending = false;
                    importSharedNotes();
                },
                Qt::SingleShotConnection);
        }
        return;
    }
    const std::optional<QString> password = keychainPassword();
    if (!password)
        return;
    std::unique_ptr<ImportLock> lock = ImportLock::acquire(ImportLock::Wait::No);
    if (!lock) {
        // Another process is importing (or the bundle is gone): try again shortly.
        if (!m_importRetryPending && databaseBundleExists()) {
            m_importRetryPending = true;
            QTimer::singleShot(ImportRetryMSecs, this, [this] {
                m_importRetryPending = false;
                importSharedNotes();
            });
        }
        return;
    }
    std::unique_ptr<RealmShare> share = openShareForImport(*password);
    if (!share)
        return;
    m_importPass = std::make_unique<ImportPass>();
    m_importPass->lock = std::move(lock);
    m_importPass->share = std::move(share);
    m_importPass->password = *password;
    m_importPass->report.ran = true;
    continueImport();
}

void NoteManager::continueImport()
{
    if (!m_importPass)
        return;
    if (m_executing) {
        // A request runs in a nested event loop; the pass goes on after it.
        connect(this, &NoteManager::saveRequestEnded, this, &NoteManager::continueImport, Qt::SingleShotConnection);
        return;
    }
    if (runImportBatch(ImportBatchMSecs))
        finishImport();
    else
        QTimer::singleShot(0, this, &NoteManager::continueImport);
}

bool NoteManager::runImportBatch(qint64 budgetMSecs)
{
    const QuickEntryImport::Batch batch
        = QuickEntryImport::importBatch(*this, *m_importPass->share, m_importPass->lastRowId, budgetMSecs);
    ImportReport &report = m_importPass->report;
    m_importPass->lastRowId = batch.lastRowId;
    report.imported += batch.imported;
    report.notImported += batch.notImported;
    report.sealedUnderEarlierPassword += batch.sealedUnderEarlierPassword;
    report.failed = report.failed || batch.failed;
    return batch.finished;
}

void NoteManager::finishImport()
{
    const ImportReport report = m_importPass->report;
    settleAfterImport(report, *m_importPass->share, m_importPass->password);
    m_importPass.reset();
    if (report.notImported > 0 && !m_importProblemReported && !m_damage) {
        m_importProblemReported = true;
        qWarning().noquote() << "NoteManager:" << report.notImported << "waiting quick entries could not be imported";
        Q_EMIT quickEntriesNotImported(report.notImported);
    }
}

NoteManager::ImportReport NoteManager::importSharedNotesNow()
{
    if (!isConnected() || m_damage || !waitUntilFoundWhole())
        return {};
    std::optional<QString> password = keychainPassword();
    if (!password)
        return {};
    const std::unique_ptr<ImportLock> lock = ImportLock::acquire(ImportLock::Wait::Yes);
    const std::unique_ptr<RealmShare> share = lock ? openShareForImport(*password) : nullptr;
    if (!share) {
        wipeString(*password);
        return {};
    }
    const ImportReport report = QuickEntryImport::runPass(*this, *share);
    settleAfterImport(report, *share, *password);
    wipeString(*password);
    return report;
}

std::unique_ptr<RealmShare> NoteManager::openShareForImport(const QString &password) const
{
    auto share = std::make_unique<RealmShare>(password);
    if (!share->openShare())
        return nullptr;
    share->setEarlierPasswords(m_earlierPasswords);
    return share;
}

void NoteManager::settleAfterImport(const ImportReport &report, RealmShare &share, const QString &password)
{
    if (!report.ran || report.failed || !m_realmManager || m_damage)
        return;
    // No waiting entry needed an earlier password, and the helper has sealed under the library's own
    // since before this run (the keychain held it when the library opened and holds it still, and
    // the key file has not changed since): none will.
    const std::optional<QString> path = earlierPasswordsFilePath();
    if (m_keychainAgreed && report.sealedUnderEarlierPassword == 0 && path
        && (!m_earlierPasswords.isEmpty() || QFileInfo::exists(*path))) {
        std::optional<QString> keychain = keychainPassword();
        m_keychainAgreed = keychain == password && keyFileIsAsOpened();
        if (keychain)
            wipeString(*keychain);
        if (m_keychainAgreed && (QFile::remove(*path) || !QFileInfo::exists(*path))) {
            syncDirectory(*databaseBundlePath());
            setEarlierPasswords({});
        }
    }
    // The record of an imported quick entry is needed while it still waits.
    if (m_executing || !m_realmManager->hasImportedQuickEntries())
        return;
    const std::optional<QSet<QString>> waiting = share.sharedNoteIdentifiers();
    if (!waiting)
        return;
    WriteTransaction write(*m_realmManager->realm());
    if (write.isActive() && m_realmManager->forgetImportedQuickEntriesExcept(*waiting))
        write.commit();
}

std::optional<bool> NoteManager::isQuickEntryImported(const QString &exchangeIdentifier) const
{
    return m_realmManager ? m_realmManager->isQuickEntryImported(exchangeIdentifier) : std::nullopt;
}

void NoteManager::createSampleData()
{
    SampleLibrary::create([this](SaveRequest &request) { return executeSaveRequest(request); });
}

// Reads

QList<Folder> NoteManager::allFolders() const
{
    QList<Folder> folders;
    if (m_realmManager) {
        for (const RealmFolder &record : m_realmManager->allRealmFolders())
            folders << Folder::initFromRealmFolder(record);
    }
    return folders;
}

QList<Folder> NoteManager::childFolders(
    const std::optional<QString> &parentIdentifier, const QList<SortDescriptor> &descriptors) const
{
    QList<Folder> folders;
    if (!m_realmManager)
        return folders;
    const std::optional<RealmFolder> parent
        = parentIdentifier ? m_realmManager->realmFolder(*parentIdentifier) : std::nullopt;
    for (const RealmFolder &record : m_realmManager->childRealmFolders(parent, descriptors))
        folders << Folder::initFromRealmFolder(record);
    return folders;
}

qint64 NoteManager::childFolderCount(const std::optional<QString> &parentIdentifier) const
{
    if (!m_realmManager)
        return 0;
    const std::optional<RealmFolder> parent
        = parentIdentifier ? m_realmManager->realmFolder(*parentIdentifier) : std::nullopt;
    return m_realmManager->childFolderCount(parent);
}

std::optional<QString> NoteManager::trashFolderIdentifier() const
{
    return m_realmManager ? std::optional(HardcodedFolderIdentifiers::trash()) : std::nullopt;
}

std::optional<QString> NoteManager::unfiledFolderIdentifier() const
{
    return m_realmManager ? std::optional(HardcodedFolderIdentifiers::unfiled()) : std::nullopt;
}

std::optional<QString> NoteManager::allFolderIdentifier() const
{
    return m_realmManager ? std::optional(HardcodedFolderIdentifiers::all()) : std::nullopt;
}

QStringList NoteManager::descendantFolderIdentifiers(const QString &identifier) const
{
    return m_realmManager ? m_realmManager->descendantFolderIdentifiers(identifier) : QStringList();
}

qint64 NoteManager::noteCount(const QString &folderIdentifier) const
{
    return m_realmManager ? m_realmManager->noteCount(folderIdentifier) : 0;
}

std::optional<Folder> NoteManager::folder(const QString &identifier) const
{
    if (!m_realmManager)
        return std::nullopt;
    const std::optional<RealmFolder> record = m_realmManager->realmFolder(identifier);
    return record ? std::optional(Folder::initFromRealmFolder(*record)) : std::nullopt;
}

bool NoteManager::isTrashFolder(const QString &identifier) const
{
    const std::optional<QString> trash = trashFolderIdentifier();
    return trash && *trash == identifier;
}

bool NoteManager::isSmartFolder(const QString &identifier) const
{
    if (!m_realmManager)
        return false;
    const std::optional<RealmFolder> record = m_realmManager->realmFolder(identifier);
    return record && record->type == rawValue(FolderType::Smart);
}

bool NoteManager::isAllFolder(const QString &identifier) const
{
    if (!m_realmManager)
        return false;
    const std::optional<RealmFolder> record = m_realmManager->realmFolder(identifier);
    return record && record->type == rawValue(FolderType::All);
}

qint64 NoteManager::trashNoteCount() const
{
    const std::optional<QString> trash = trashFolderIdentifier();
    return trash ? m_realmManager->noteCount(*trash) : 0;
}

QStringList NoteManager::noteIdentifiers(const QString &folderIdentifier) const
{
    return m_realmManager ? m_realmManager->noteIdentifiers(folderIdentifier) : QStringList();
}

QMap<QDateTime, bool> NoteManager::assignedDates(const QString &folderIdentifier) const
{
    return m_realmManager ? m_realmManager->assignedDates(folderIdentifier) : QMap<QDateTime, bool>();
}

NoteManager::DetachedDatesRead NoteManager::detachedAssignedDates(const QString &folderIdentifier) const
{
    return m_realmManager ? m_realmManager->detachedAssignedDates(folderIdentifier) : DetachedDatesRead();
}

QList<Note> NoteManager::allNotes() const
{
    QList<Note> notes;
    if (m_realmManager) {
        for (const RealmNote &record : m_realmManager->allRealmNotes())
            notes << Note::initFromRealmNote(record);
    }
    return notes;
}

bool NoteManager::forEachNote(const std::function<bool(const Note &)> &visit) const
{
    if (!m_realmManager)
        return false;
    return m_realmManager->forEachRealmNote(
        [&](const RealmNote &record) { return visit(Note::initFromRealmNote(record)); });
}

bool NoteManager::forEachNoteInSlices(int slices, const std::function<void(int slice, const Note &)> &visit) const
{
    if (!m_realmManager)
        return false;
    return m_realmManager->forEachRealmNoteInSlices(
        slices, [&](int slice, const RealmNote &record) { visit(slice, Note::initFromRealmNote(record)); });
}

bool NoteManager::forEachNoteOutline(const std::function<bool(qint64 position, const Note &)> &visit) const
{
    if (!m_realmManager)
        return false;
    return m_realmManager->forEachRealmNoteOutline(
        [&](const RealmNote &record) { return visit(record.rowId(), Note::initFromRealmNote(record)); });
}

bool NoteManager::forEachNewestNoteOutline(qint64 count, const std::optional<QString> &folderIdentifier,
    const std::function<void(qint64 position, const Note &)> &visit) const
{
    if (!m_realmManager)
        return false;
    return m_realmManager->forEachNewestRealmNoteOutline(count, folderIdentifier,
        [&](const RealmNote &record) { visit(record.rowId(), Note::initFromRealmNote(record)); });
}

NoteManager::DetachedOutlineRead NoteManager::detachedNoteOutlineRead() const
{
    if (!m_realmManager)
        return {};
    RealmManager::DetachedOutlineRead read = m_realmManager->detachedRealmNoteOutlineRead();
    if (!read)
        return {};
    return [read](const std::function<bool(qint64 position, const Note &)> &visit) {
        return read([&](const RealmNote &record) { return visit(record.rowId(), Note::initFromRealmNote(record)); });
    };
}

qint64 NoteManager::noteCountBound() const
{
    return m_realmManager ? m_realmManager->realmNoteCountBound() : 0;
}

NoteManager::DetachedNoteRead NoteManager::detachedNoteRead() const
{
    if (!m_realmManager)
        return {};
    RealmManager::DetachedNoteRead read = m_realmManager->detachedRealmNoteRead();
    if (!read)
        return {};
    return [read](int slices, const std::function<bool(int slice, const Note &)> &visit) {
        return read(
            slices, [&](int slice, const RealmNote &record) { return visit(slice, Note::initFromRealmNote(record)); });
    };
}

QList<Note> NoteManager::notesWithTags(const QStringList &tagIdentifiers) const
{
    QList<Note> notes;
    if (m_realmManager && !tagIdentifiers.isEmpty()) {
        for (const RealmNote &record : m_realmManager->realmNotesWithTags(tagIdentifiers))
            notes << Note::initFromRealmNote(record);
    }
    return notes;
}

std::optional<QString> NoteManager::setting(const QString &key) const
{
    return m_realmManager ? m_realmManager->setting(key) : std::nullopt;
}

std::optional<Note> NoteManager::note(const QString &identifier) const
{
    if (!m_realmManager)
        return std::nullopt;
    const std::optional<RealmNote> record = m_realmManager->realmNote(identifier);
    return record ? std::optional(Note::initFromRealmNote(*record)) : std::nullopt;
}

QList<Note> NoteManager::notesWithIdentifiers(const QStringList &identifiers) const
{
    QList<Note> notes;
    if (m_realmManager) {
        for (const RealmNote &record : m_realmManager->realmNotesWithIdentifiers(identifiers))
            notes << Note::initFromRealmNote(record);
    }
    return notes;
}

std::optional<QByteArray> NoteManager::contentData(const QString &noteIdentifier) const
{
    return m_realmManager ? m_realmManager->contentData(noteIdentifier) : std::nullopt;
}

std::optional<QString> NoteManager::contentProblem(const QString &noteIdentifier) const
{
    return m_realmManager ? m_realmManager->contentProblem(noteIdentifier) : std::nullopt;
}

QStringList NoteManager::attachments(const QString &noteIdentifier) const
{
    return m_realmManager ? m_realmManager->realmAttachments(noteIdentifier) : QStringList();
}

std::optional<QByteArray> NoteManager::attachmentData(const QString &attachmentIdentifier) const
{
    return m_realmManager ? m_realmManager->attachmentData(attachmentIdentifier) : std::nullopt;
}

NoteManager::DetachedAttachmentPreparation NoteManager::detachedAttachmentPreparation() const
{
    return m_realmManager ? m_realmManager->detachedAttachmentPreparation() : DetachedAttachmentPreparation {};
}

NoteManager::DetachedAttachmentCheck NoteManager::detachedAttachmentCheck() const
{
    return m_realmManager ? m_realmManager->detachedAttachmentCheck() : DetachedAttachmentCheck {};
}

std::optional<QByteArray> NoteManager::attachmentThumbnailData(const QString &attachmentIdentifier) const
{
    return m_realmManager ? m_realmManager->attachmentThumbnailData(attachmentIdentifier) : std::nullopt;
}

std::optional<QByteArray> NoteManager::sealedAttachmentData(const QString &attachmentIdentifier) const
{
    return m_realmManager ? m_realmManager->sealedAttachmentData(attachmentIdentifier) : std::nullopt;
}

std::optional<QByteArray> NoteManager::openSealedData(const QByteArray &sealed) const
{
    return m_realmManager ? m_realmManager->openSealedData(sealed) : std::nullopt;
}

std::optional<QByteArray> NoteManager::sealData(const QByteArray &bytes) const
{
    if (!m_realmManager || m_realmManager->blobPassword().isEmpty())
        return std::nullopt;
    return EncryptedContainer::seal(bytes, m_realmManager->blobPassword());
}

std::optional<QByteArray> NoteManager::sealedContentData(const QString &noteIdentifier) const
{
    return m_realmManager ? m_realmManager->sealedContentData(noteIdentifier) : std::nullopt;
}

std::optional<QByteArray> NoteManager::sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const
{
    return m_realmManager ? m_realmManager->sealedAttachmentThumbnailData(attachmentIdentifier) : std::nullopt;
}

QList<std::optional<QByteArray>> NoteManager::openSealedDataList(const QList<QByteArray> &sealed) const
{
    return m_realmManager ? m_realmManager->openSealedDataList(sealed)
                          : QList<std::optional<QByteArray>>(sealed.size());
}

std::optional<Attachment> NoteManager::attachment(const QString &attachmentIdentifier) const
{
    if (!m_realmManager)
        return std::nullopt;
    const std::optional<RealmAttachment> record = m_realmManager->realmAttachment(attachmentIdentifier);
    return record ? std::optional(Attachment::initFromRealmAttachment(*record)) : std::nullopt;
}

QList<Tag> NoteManager::allTags() const
{
    QList<Tag> tags;
    if (m_realmManager) {
        for (const RealmTag &record : m_realmManager->allRealmTags())
            tags << Tag::initFromRealmTag(record);
    }
    return tags;
}

std::optional<Tag> NoteManager::tag(const QString &identifier) const
{
    if (!m_realmManager)
        return std::nullopt;
    const std::optional<RealmTag> record = m_realmManager->realmTag(identifier);
    return record ? std::optional(Tag::initFromRealmTag(*record)) : std::nullopt;
}

QList<TagAssignment> NoteManager::tagAssignments(const QString &noteIdentifier) const
{
    QList<TagAssignment> assignments;
    if (m_realmManager) {
        for (const RealmTagAssignment &record : m_realmManager->realmTagAssignments(noteIdentifier))
            assignments << TagAssignment::initFromRealmTagAssignment(record);
    }
    return assignments;
}
