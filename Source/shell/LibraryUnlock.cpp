// SPDX-License-Identifier: MIT
#include "shell/LibraryUnlock.h"

#include "platform/Application.h"
#include "platform/LocalizedStrings.h"
#include "platform/SecureBytes.h"
#include "platform/widgets/ModalDialog.h"
#include "shell/EncryptionStrings.h"
#include "shell/EncryptionViewController.h"
#include "shell/PasswordViewController.h"
#include "shell/ShellDialogs.h"
#include "shell/Storyboard.h"

#include <QDir>

namespace {

// An absent path becomes an empty string, so the folder name in the alert text is simply blank.
QString folderText(const std::optional<QString> &path)
{
    return path ? QDir::toNativeSeparators(*path) : QString();
}

}

// Only a reference to the store is kept, so the store must outlive this object.
LibraryUnlock::LibraryUnlock(NoteManager &store, std::function<void()> opened)
    : m_store(store)
    , m_opened(std::move(opened))
{ }

// Answers false in every case so callers can write "return quit();"; with no shared application it
// only returns.
bool LibraryUnlock::quit()
{
    if (Application *application = Application::shared())
        application->terminate();
    return false;
}

template <typename Controller> std::optional<QString> LibraryUnlock::runPasswordWindow(const QString &identifier)
{
    // The window is owned here and destroyed on return, after the password has been read from its
    // controller.
    const std::unique_ptr<ModalWindowController> window
        = Storyboard::instantiateWindowController(Storyboard::Encryption, identifier);
    if (!window)
        return std::nullopt;
    const int code = ModalDialog::run(*window);
    auto *controller = qobject_cast<Controller *>(window->contentViewController());
    // Only code 1 (the content's accept) yields a password, and only when the content is the
    // expected controller type; cancel or a wrong type gives none.
    if (code != 1 || !controller)
        return std::nullopt;
    return controller->password();
}

void LibraryUnlock::showWrongPasswordAlert(int refusals)
{
    // A wrong password and a flipped bit in the key file look the same; after a few refusals the
    // second is as likely as the first.
    if (refusals >= 3) {
        ShellDialogs::runAlert(encryptionString("wrong-encryption-password-or-damaged-key-file.question",
                                   "The encryption password is not correct, or the key file is damaged."),
            encryptionString("wrong-encryption-password-or-damaged-key-file.information",
                "The password was refused %1 times. If you are sure that it is right, the key file \"%2\" may "
                "be damaged: quit, and put the key file back from a backup. Nothing has been changed.")
                .arg(refusals)
                .arg(folderText(m_store.encryptionKeyFilePath())));
        return;
    }
    ShellDialogs::runAlert(
        encryptionString("wrong-encryption-password.question", "The encryption password is not correct."),
        encryptionString("wrong-encryption-password.information",
            "The password that you entered or the password obtained from the keyring is not correct. Please "
            "enter the correct password."));
}

void LibraryUnlock::showLibraryProblemAlert(const NoteManager::OpenProblem &problem)
{
    // A reason such as "disk I/O error" becomes " (disk I/O error)" and attaches to the sentence;
    // an empty reason adds nothing.
    const QString path = QDir::toNativeSeparators(problem.path);
    const QString reason = problem.reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(problem.reason);
    switch (problem.failure) {
    // A damaged key file is reported by path alone; the reason is not shown for it.
    case NoteManager::OpenFailure::KeyFileDamaged:
        ShellDialogs::runAlert(
            encryptionString("damaged-key-file.question", "The key file of your journal library is damaged."),
            encryptionString("damaged-key-file.information",
                "\"%1\" is not a key file that Larkway can read, so the library cannot be unlocked. Nothing has "
                "been changed. Put the key file back from a backup, then open Larkway again.")
                .arg(path));
        return;
    // A missing and a damaged database share one message, which names the library file and the
    // reason.
    case NoteManager::OpenFailure::DatabaseMissing:
    case NoteManager::OpenFailure::DatabaseDamaged:
        ShellDialogs::runAlert(encryptionString("damaged-database.question", "Your journal library is damaged."),
            encryptionString("damaged-database.information",
                "The library file \"%1\" is missing, empty or cannot be read with the library's key%2. Nothing "
                "has been changed or created. Put the library folder back from a backup, then open Larkway "
                "again; \"larkway-devtool check\" tells what is damaged.")
                .arg(path, reason));
        return;
    // Every other failure, whatever its kind, is reported as a library that cannot be read or
    // written.
    default:
        ShellDialogs::runAlert(
            encryptionString("inaccessible-library.question", "Larkway can't open your journal library."),
            encryptionString("inaccessible-library.information",
                "\"%1\" cannot be read or written%2. Nothing has been changed. Make sure that the library "
                "folder and its files belong to you and can be read and written, then open Larkway again.")
                .arg(path, reason));
        return;
    }
}

void LibraryUnlock::showMissingKeyFileAlert()
{
    // The alert names the library folder, not the key file path, because the key file is expected
    // inside that folder.
    ShellDialogs::runAlert(
        encryptionString("missing-encryption-key-file.question", "Larkway can't open your journal library."),
        encryptionString("missing-encryption-key-file.information",
            "The key file \"Database.mutex\" is missing from the library folder \"%1\", so the library cannot be "
            "unlocked. Nothing has been changed or deleted. Put the key file back from a backup, or move the "
            "folder elsewhere to start a new library, then open Larkway again.")
            .arg(folderText(m_store.databaseBundlePath())));
}

void LibraryUnlock::showCreationFailedAlert()
{
    ShellDialogs::runAlert(
        encryptionString("database-creation-failed.question", "Larkway couldn't create your journal library."),
        encryptionString("database-creation-failed.information",
            "The new encrypted library could not be made in the folder \"%1\". Nothing of it was kept, so the "
            "setup starts again at the next launch. Check that the disk has free space and that the folder can "
            "be written to.")
            .arg(folderText(m_store.databaseBundlePath())));
}

// Safe to call at any time: with no damage recorded, nothing is shown.
void LibraryUnlock::showDamagedLibraryAlert()
{
    const std::optional<NoteManager::Damage> &damage = m_store.damage();
    if (!damage)
        return;
    ShellDialogs::runAlert(encryptionString("damaged-library.question", "Your journal library is damaged."),
        encryptionString("damaged-library.information",
            "Part of the library file \"%1\" cannot be read (%2). Larkway shows what could be read and "
            "writes nothing more to the library until it quits, so that nothing more is lost. Keep a copy of "
            "the library folder before anything else, and check it with \"larkway-devtool check\".")
            .arg(QDir::toNativeSeparators(damage->path), damage->reason));
}

void LibraryUnlock::showQuickEntriesNotImportedAlert(int count)
{
    // The count goes into %1, e.g. 2 gives "2 quick entries written with Larkway Helper could not
    // be imported".
    ShellDialogs::runAlert(
        localizedString(QStringLiteral("Application"), QStringLiteral("quick-entries-not-imported.question"),
            QStringLiteral("Some quick entries could not be taken into the journal.")),
        localizedString(QStringLiteral("Application"), QStringLiteral("quick-entries-not-imported.information"),
            QStringLiteral("%1 quick entries written with Larkway Helper could not be imported: they were sealed "
                           "with another password, are damaged, or could not be saved. They are kept where they "
                           "are and tried again at the next launch."))
            .arg(count));
}

bool LibraryUnlock::connectToDatabase()
{
    NoteManager &store = m_store;
    // There are three paths: no bundle leads to the first-run setup; a bundle without a key file
    // leads to an alert and quit; otherwise the unlock loop runs.
    if (!store.databaseBundleExists()) {
        std::optional<QString> password
            = runPasswordWindow<EncryptionViewController>(QStringLiteral("EncryptionWindowController"));
        // Cancelling the setup window quits the program instead of leaving it running with no
        // library.
        if (!password)
            return quit();
        const bool created = store.createDatabase(*password);
        // The password is wiped right after use, whether or not creation succeeded.
        wipeString(*password);
        if (created)
            return true;
        // The store has removed what it made, so the next launch offers the setup again.
        showCreationFailedAlert();
        return quit();
    }
    if (!store.encryptionKeyFileExists()) {
        // Without its key file the library can never be opened: say so rather than vanish, and
        // leave the folder as it is. A folder that cannot be read is no missing key file.
        const NoteManager::OpenProblem problem = store.keyFileProblem();
        // Only KeyFileMissing gets the missing-key alert; any other problem, such as an unreadable
        // folder, goes to the general problem alert.
        if (problem.failure == NoteManager::OpenFailure::KeyFileMissing)
            showMissingKeyFileAlert();
        else
            showLibraryProblemAlert(problem);
        return quit();
    }

    // The keychain is tried first, and a window asks only when it holds nothing.
    std::optional<QString> password = store.keychainPassword();
    if (!password)
        password = runPasswordWindow<PasswordViewController>(QStringLiteral("PasswordWindowController"));
    // Counts refusals in a row, and the keychain's password counts too: if it is refused, the
    // typed one that follows is refusal 2.
    int refusals = 0;
    // The loop ends only by opening the library, by a non-password problem, or by cancelling a
    // password window.
    while (password) {
        const bool opened = store.openDatabase(*password);
        wipeString(*password);
        if (opened) {
            // m_opened runs before importSharedNotes, matching the order the constructor's
            // contract promises.
            m_opened();
            store.importSharedNotes();
            return true;
        }
        const NoteManager::OpenProblem problem = store.lastOpenProblem();
        // Only a wrong password lets the user retry; any other failure quits at once.
        if (problem.failure != NoteManager::OpenFailure::WrongPassword) {
            // No other password helps: say what is wrong, change nothing, and quit.
            showLibraryProblemAlert(problem);
            return quit();
        }
        // Pre-increment, so the first refusal is shown as 1 and the third switches to the
        // damaged-key-file wording.
        showWrongPasswordAlert(++refusals);
        password = runPasswordWindow<PasswordViewController>(QStringLiteral("PasswordWindowController"));
    }
    return quit();
}
