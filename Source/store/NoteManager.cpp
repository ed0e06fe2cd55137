// SPDX-License-Identifier: MIT
#include "store/NoteManager.h"

#include "store/EntryReads.h"
#include "store/EntryScans.h"
#include "store/JournalReads.h"
#include "store/LibraryCreation.h"
#include "store/LibraryOpening.h"
#include "store/LibraryPageCheck.h"
#include "store/LibraryPageCheckRunner.h"
#include "store/LibraryState.h"
#include "store/PasswordChange.h"
#include "store/PasswordKeeper.h"
#include "store/QuickEntryImportDriver.h"
#include "store/SampleLibrary.h"
#include "store/SaveNotification.h"
#include "store/SaveTransactionApplier.h"
#include "store/SealedFiles.h"

#include "library/FileManagerExtensions.h"
#include "platform/ObjectDatabase.h"
#include "platform/PrivateFiles.h"
#include "platform/WriteTransaction.h"
#include "store/ImportedQuickEntries.h"
#include "store/RealmManager.h"
#include "store/SaveRequest.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only the four folder transaction types count. Note, tag and setting changes return false, so on
// their own they never trigger the shared-journal rewrite after a commit.
bool changesJournals(SaveTransactionType type)
{
    return type == SaveTransactionType::AddFolder || type == SaveTransactionType::DeleteFolder
        || type == SaveTransactionType::RenameFolder || type == SaveTransactionType::AssignFolderToNewParent;
}

}

// Members are initialized in their declaration order in the header. m_state must come first,
// because the password keeper and the import driver are each handed *m_state. The state receives
// this object twice: as the facade, and as the LibrarySeams private base, whose cast is allowed
// only from inside the class.
NoteManager::NoteManager()
    : m_state(std::make_unique<LibraryState>(*this, static_cast<LibrarySeams &>(*this)))
    , m_passwords(std::make_unique<PasswordKeeper>(*m_state))
    , m_imports(std::make_unique<QuickEntryImportDriver>(*m_state))
{
    // The state is built before these two objects, so its pointers to them can only be filled in
    // now. They stay valid because the members are destroyed in reverse order, which removes
    // m_state last.
    m_state->passwords = m_passwords.get();
    m_state->imports = m_imports.get();
    // The state reports damage, a whole library and unimported quick entries through these
    // callbacks, and each one becomes this facade's matching signal.
    m_state->announceDamage = [this] { Q_EMIT libraryDamaged(); };
    m_state->announceFoundWhole = [this] { Q_EMIT libraryFoundWhole(); };
    m_state->announceNotImported = [this](int count) { Q_EMIT quickEntriesNotImported(count); };
    // Only the import driver's pointer is captured. A finished page check with no damage starts
    // the waiting import; any other outcome stops the wait instead.
    m_state->pageCheckEnded = [imports = m_imports.get()](bool whole) {
        if (whole)
            imports->startAfterPageCheck();
        else
            imports->stopWaitingForPageCheck();
    };
    // Through this connection the import driver hears the end of every save request that gets past
    // its first checks, whether it committed or not.
    connect(this, &NoteManager::saveRequestEnded, m_imports.get(), &QuickEntryImportDriver::saveRequestEnded);
}

NoteManager::~NoteManager() = default;

NoteManager &NoteManager::shared()
{
    // A function-local static is made on the first call and destroyed at program exit.
    static NoteManager instance;
    return instance;
}

// Location

std::optional<QString> NoteManager::databaseBundlePath()
{
    // Each location accessor hands the state a pointer to one LibraryLocation member, so every
    // path is looked up the same way.
    return m_state->path(&LibraryLocation::bundle);
}

std::optional<QString> NoteManager::contentDirectoryPath()
{
    return m_state->path(&LibraryLocation::content);
}

std::optional<QString> NoteManager::attachmentDirectoryPath()
{
    return m_state->path(&LibraryLocation::attachment);
}

std::optional<QString> NoteManager::encryptionKeyFilePath()
{
    return m_state->path(&LibraryLocation::keyFile);
}

std::optional<QString> NoteManager::temporaryEncryptionKeyFilePath()
{
    return m_state->path(&LibraryLocation::temporaryKeyFile);
}

std::optional<QString> NoteManager::realmStorePath()
{
    return m_state->path(&LibraryLocation::store);
}

std::optional<QString> NoteManager::earlierPasswordsFilePath()
{
    return m_state->path(&LibraryLocation::earlierPasswords);
}

bool NoteManager::isConnected() const
{
    // Connected means only that a realm manager exists; damage does not change this answer.
    return m_state->realmManager != nullptr;
}

bool NoteManager::databaseBundleExists()
{
    return m_state->directoryExists(&LibraryLocation::bundle);
}

bool NoteManager::contentDirectoryExists()
{
    return m_state->directoryExists(&LibraryLocation::content);
}

bool NoteManager::attachmentDirectoryExists()
{
    return m_state->directoryExists(&LibraryLocation::attachment);
}

bool NoteManager::ensureContentDirectory()
{
    return m_state->ensureDirectory(&LibraryLocation::content);
}

bool NoteManager::ensureAttachmentDirectory()
{
    return m_state->ensureDirectory(&LibraryLocation::attachment);
}

bool NoteManager::encryptionKeyFileExists()
{
    const std::optional<QString> path = encryptionKeyFilePath();
    // With no key file path (none), the answer is false without touching the file system.
    return path && FileManagerExtensions::fileExistsAtURL(QUrl::fromLocalFile(*path));
}

// Keychain

std::optional<QString> NoteManager::keychainPassword()
{
    // Gives the same result as readKeychainPassword, which it forwards to.
    return readKeychainPassword();
}

std::optional<QString> NoteManager::readKeychainPassword()
{
    return m_passwords->readKeychainPassword();
}

bool NoteManager::addKeychainPassword(const QString &password)
{
    return m_passwords->addKeychainPassword(password);
}

bool NoteManager::updateKeychainPassword(const QString &password)
{
    return m_passwords->updateKeychainPassword(password);
}

const std::optional<NoteManager::Damage> &NoteManager::damage() const
{
    return m_state->damage;
}

bool NoteManager::isDamaged() const
{
    return m_state->damage.has_value();
}

bool NoteManager::isFoundWhole() const
{
    return m_state->foundWhole;
}

bool NoteManager::newlyCreated() const
{
    return m_state->newlyCreated;
}

bool NoteManager::waitUntilFoundWhole()
{
    // The runner is a short-lived helper over the shared state, which holds the page check from
    // one call to the next.
    return LibraryPageCheckRunner(*m_state).waitUntilFoundWhole();
}

void NoteManager::finishPageCheck()
{
    // When no page check was ever started, there is nothing to wait for or take in.
    if (m_state->pageCheck)
        LibraryPageCheckRunner(*m_state).settle();
}

// Opening and password change

const NoteManager::OpenProblem &NoteManager::lastOpenProblem() const
{
    return m_state->openProblem;
}

void NoteManager::setMendsAtOpen(bool mends)
{
    m_state->mendsAtOpen = mends;
}

NoteManager::OpenProblem NoteManager::keyFileProblem()
{
    return LibraryOpening(*m_state).keyFileProblem();
}

bool NoteManager::verifyPassword(const QString &password)
{
    // Only opening the key file is tried; its result decides the answer.
    return LibraryOpening(*m_state).openKeyFile(password).has_value();
}

bool NoteManager::openDatabase(const QString &password)
{
    // A failed open returns before any of the mending steps below.
    if (!LibraryOpening(*m_state).open(password))
        return false;
    if (m_state->mendsAtOpen) {
        // The page check is started first, so that createDefaults, the last step, has a check to
        // wait on.
        LibraryPageCheckRunner(*m_state).start();
        LibraryCreation(*m_state).removeUnfinishedCreations();
        PasswordChange(*m_state).removeUnfinished();
        // Writes only what is missing, and then waits for the page check first.
        createDefaults();
    }
    return true;
}

bool NoteManager::changePassword(const QString &oldPassword, const QString &newPassword)
{
    return PasswordChange(*m_state).change(oldPassword, newPassword);
}

std::unique_ptr<RealmManager> NoteManager::makeRealmManager(const SecureBytes &key, const QString &storePath,
    const QString &contentDirectoryPath, const QString &attachmentDirectoryPath)
{
    return std::make_unique<RealmManager>(key, storePath, contentDirectoryPath, attachmentDirectoryPath);
}

bool NoteManager::writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. Until then, the
    // file at path keeps its old contents.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        // A short write is cancelled, so no partial file ever replaces the old one.
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    // The directory is synced after the rename, so the new directory entry reaches the disk as
    // well as the file's data.
    PrivateFiles::syncDirectory(QFileInfo(path).absolutePath());
    return true;
}

// Creation

bool NoteManager::createDatabase(const QString &password)
{
    return LibraryCreation(*m_state).createDatabase(password);
}

bool NoteManager::createDefaults()
{
    return LibraryCreation(*m_state).createDefaults();
}

// Save execution

bool NoteManager::executeSaveRequest(SaveRequest &request)
{
    // The cheap checks come before waitUntilFoundWhole, which may block. A request refused here
    // does not emit saveRequestEnded, and its transaction results are not reset.
    if (!m_state->realmManager || m_state->executing || m_state->damage || !waitUntilFoundWhole())
        return false;

    bool committed = false;
    // The applier lives outside the write scope, so that it can still restore released contents
    // after the transaction has rolled back.
    SaveTransactionApplier applier(*m_state->realmManager);
    {
        // The flag is set before any work, so a request made from a nested event loop is refused
        // by the check above.
        m_state->executing = true;
        // The request's prepared side files are lent to the realm manager for this request only.
        // They are cleared again after the scope, whether or not the request committed.
        m_state->realmManager->setPreparedSideFiles(request.preparedSideFiles());
        WriteTransaction write(*m_state->realmManager->realm());
        // When the write transaction did not start, no transaction is applied at all.
        const bool applied = write.isActive() && applier.applySaveTransactions(request);
        // While the staged files are there, applied or not: a rollback removes them.
        applier.keepReleasedContents();
        // A commit is tried only when every transaction applied.
        committed = applied && write.commit();
        // Leaving the scope rolls back whatever did not commit.
    }
    // Released contents are restored only after a rollback; a failed restore is logged but does
    // not change the result.
    if (!committed && !applier.restoreReleasedContents())
        qWarning().noquote() << "NoteManager: a rolled-back entry could not get its content back";
    m_state->realmManager->setPreparedSideFiles({});
    m_state->executing = false;

    if (!committed) {
        // Each transaction's results are reset, so a caller never sees identifiers or uncopied
        // notes from a write that was rolled back.
        for (qint64 i = 0; i < request.transactionCount(); ++i) {
            request.transaction(i).executeSuccessful = false;
            request.transaction(i).returnedNoteIdentifiers.clear();
            request.transaction(i).uncopiedNotes.clear();
        }
        Q_EMIT saveRequestEnded();
        return false;
    }
    bool journalsChanged = false;
    // Notifications are posted only after the commit, one per transaction, in request order.
    for (qint64 i = 0; i < request.transactionCount(); ++i) {
        const SaveTransaction &transaction = request.transaction(i);
        SaveNotification::post(transaction, this);
        // Once a folder change has been seen, the short-circuit stops calling changesJournals for
        // the rest of the request.
        journalsChanged = journalsChanged || changesJournals(transaction.type);
    }
    // The helper reads the journal list from the exchange store; only journal changes rewrite it.
    if (journalsChanged) {
        // Rewriting the mirror needs the keychain password; without one, the mirror is skipped and
        // the request still answers true.
        if (const std::optional<QString> password = keychainPassword())
            m_state->mirrorSharedFolders(*password);
    }
    Q_EMIT saveRequestEnded();
    return true;
}

// Quick entries

void NoteManager::importSharedNotes()
{
    m_imports->importSharedNotes();
}

bool NoteManager::isExecutingSaveRequest() const
{
    return m_state->executing;
}

RealmManager *NoteManager::realmManager() const
{
    return m_state->realmManager.get();
}

bool NoteManager::isImporting() const
{
    return m_imports->isImporting();
}

NoteManager::ImportReport NoteManager::importSharedNotesNow()
{
    return m_imports->importSharedNotesNow();
}

NoteManager::Answer NoteManager::isQuickEntryImported(const QString &exchangeIdentifier) const
{
    // With no library open, the answer is Unreadable, not No.
    return m_state->realmManager
        ? m_state->realmManager->importedQuickEntries().isQuickEntryImported(exchangeIdentifier)
        : Answer::Unreadable;
}

bool NoteManager::createSampleData()
{
    // The sample request goes through executeSaveRequest, so it meets the same checks and the same
    // all-or-nothing commit.
    return SampleLibrary::create([this](SaveRequest &request) { return executeSaveRequest(request); });
}

JournalReads NoteManager::journals() const
{
    // The face may be built with a null realm manager while no library is open.
    return JournalReads(m_state->realmManager.get());
}

EntryReads NoteManager::entries() const
{
    return EntryReads(m_state->realmManager.get());
}

EntryScans NoteManager::scans() const
{
    return EntryScans(m_state->realmManager.get());
}

SealedFiles NoteManager::sealedFiles() const
{
    // A library found damaged takes no copy: none is planned ahead for it.
    return SealedFiles(m_state->realmManager.get(), !m_state->damage);
}
