// SPDX-License-Identifier: MIT
#include "store/PasswordChange.h"

#include "platform/PrivateFiles.h"
#include "platform/SecureBytes.h"
#include "store/EncryptedContainer.h"
#include "store/ImportLock.h"
#include "store/LibraryOpening.h"
#include "store/LibraryPageCheckRunner.h"
#include "store/LibrarySeams.h"
#include "store/LibraryState.h"
#include "store/PasswordKeeper.h"
#include "store/QuickEntryImport.h"
#include "store/QuickEntryImportDriver.h"
#include "store/RealmShare.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

PasswordChange::PasswordChange(LibraryState &state)
    : m_state(state)
{ }

bool PasswordChange::change(const QString &oldPassword, const QString &newPassword)
{
    const std::optional<QString> temporaryPath = m_state.path(&LibraryLocation::temporaryKeyFile);
    const std::optional<QString> keyFilePath = m_state.path(&LibraryLocation::keyFile);
    if (!temporaryPath || !keyFilePath || newPassword.isEmpty() || m_state.damage)
        return false;
    if (m_state.isConnected() && !LibraryPageCheckRunner(m_state).waitUntilFoundWhole())
        return false;
    const std::optional<SecureBytes> key = LibraryOpening(m_state).openKeyFile(oldPassword);
    if (!key)
        return false;
    QuickEntryImportDriver &imports = *m_state.imports;
    PasswordKeeper &passwords = *m_state.passwords;
    // Importers forget earlier passwords under the import lock, so the change holds it too: the
    // program's own pass lends its lock; another process's pass is never waited for.
    std::unique_ptr<ImportLock> ownLock;
    if (!imports.isPassRunning()) {
        ownLock = ImportLock::acquire(ImportLock::Wait::No);
        if (!ownLock)
            return false;
    }
    m_state.seams.keyStepReached(LibrarySeams::KeyStep::KeyFileOpened);
    if (!m_state.directoryExists(&LibraryLocation::bundle) && !QDir().mkpath(*m_state.path(&LibraryLocation::bundle)))
        return false;

    // Quick entries sealed under the old password (by the helper, until the keychain changes) open
    // with it later: it is kept, sealed under the new one. Both lists are written before the key file
    // changes, so that whichever password the key file opens with finds its own.
    QStringList earlier = passwords.earlierPasswords();
    earlier.removeAll(newPassword);
    if (!earlier.contains(oldPassword))
        earlier << oldPassword;
    if (!passwords.writeEarlierPasswords({ { oldPassword, passwords.earlierPasswords() }, { newPassword, earlier } }))
        return false;
    m_state.seams.keyStepReached(LibrarySeams::KeyStep::EarlierPasswordsKept);

    const std::optional<QByteArray> sealed = EncryptedContainer::seal(key->view(), newPassword);
    if (!sealed || !m_state.seams.writeFileAtomically(*temporaryPath, *sealed))
        return false;
    m_state.seams.keyStepReached(LibrarySeams::KeyStep::NewKeyFileWritten);
    // rename(2) replaces the key file in one step: at every moment the file opens with the old
    // password or with the new one, and no backup is ever left behind.
    if (std::rename(QFile::encodeName(*temporaryPath).constData(), QFile::encodeName(*keyFilePath).constData()) != 0) {
        QFile::remove(*temporaryPath);
        return false;
    }
    PrivateFiles::syncDirectory(*m_state.path(&LibraryLocation::bundle));
    m_state.seams.keyStepReached(LibrarySeams::KeyStep::KeyFileReplaced);
    passwords.setEarlierPasswords(earlier);
    passwords.setKeychainAgreed(false);
    passwords.applyKeychainRule(newPassword);
    m_state.seams.keyStepReached(LibrarySeams::KeyStep::KeychainUpdated);
    // The old password opens nothing more, not even the list. When this write fails the list under
    // both stays, which is still right.
    passwords.writeEarlierPasswords({ { newPassword, earlier } });
    m_state.seams.keyStepReached(LibrarySeams::KeyStep::EarlierPasswordsSettled);

    // The waiting quick entries, under either password, are taken in now; the journal list the helper
    // reads is sealed again under the new one.
    if (imports.isPassRunning()) {
        imports.finishPassUnderPassword(newPassword);
    } else if (m_state.executing) {
        ownLock.reset();
        imports.importSharedNotes();
    } else if (const std::unique_ptr<RealmShare> share = imports.openShareForImport(newPassword)) {
        imports.settleAfterImport(QuickEntryImport::runPass(m_state, *share), *share, newPassword);
    }
    m_state.mirrorSharedFolders(newPassword);
    return true;
}

void PasswordChange::removeUnfinished()
{
    // A change stopped before its rename leaves the new key file under its temporary name; the key
    // file that opened is the one in force.
    const std::optional<QString> temporaryPath = m_state.path(&LibraryLocation::temporaryKeyFile);
    struct stat status;
    if (!temporaryPath || ::lstat(QFile::encodeName(*temporaryPath).constData(), &status) != 0
        || !S_ISREG(status.st_mode))
        return;
    if (::unlink(QFile::encodeName(*temporaryPath).constData()) == 0)
        PrivateFiles::syncDirectory(*m_state.path(&LibraryLocation::bundle));
}
