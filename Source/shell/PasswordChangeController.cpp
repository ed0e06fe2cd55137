// SPDX-License-Identifier: MIT
#include "shell/PasswordChangeController.h"

#include "platform/SecureBytes.h"
#include "platform/widgets/ModalDialog.h"
#include "shell/AppDelegate.h"
#include "shell/ChangePasswordViewController.h"
#include "shell/EncryptionStrings.h"
#include "shell/ShellDialogs.h"
#include "shell/Storyboard.h"

PasswordChangeController::PasswordChangeController(AppDelegate &delegate)
    : m_delegate(delegate)
{ }

void PasswordChangeController::changeEncryptionPassword(QObject *sender)
{
    Q_UNUSED(sender);
    // Nothing happens while the privacy shields are showing, so no password dialog opens over
    // them.
    if (m_delegate.privacyShieldsShowing())
        return;
    const std::unique_ptr<ModalWindowController> window = Storyboard::instantiateWindowController(
        Storyboard::Encryption, QStringLiteral("ChangePasswordWindowController"));
    auto *dialog = window ? qobject_cast<ChangePasswordViewController *>(window->contentViewController()) : nullptr;
    // If the window cannot be made or holds another controller, the action ends silently.
    if (!dialog)
        return;
    NoteManager &store = m_delegate.store();
    // The same dialog comes back after a wrong old password or a refused change, holding what was typed.
    while (ModalDialog::run(*window) == 1) {
        QString oldPassword = dialog->oldPassword();
        QString newPassword = dialog->newPassword();
        bool done = false;
        // The old password is checked before any change, so changePassword is only ever called
        // with a verified old password.
        if (!store.verifyPassword(oldPassword)) {
            // Try Again is the first button, so it keeps done false and reopens the dialog;
            // Cancel, the second button, ends the loop.
            done = ShellDialogs::runAlert(encryptionString("wrong-old-encryption-password.question",
                                              "The old password is not correct. Would you like to enter it again?"),
                       encryptionString("wrong-old-encryption-password.information",
                           "The old password that you entered was not entered correctly. You may try entering it "
                           "again."),
                       { encryptionString("wrong-old-encryption-password.button.try-again", "Try Again"),
                           ShellDialogs::cancelButton() })
                == Alert::SecondButton;
        } else if (!store.changePassword(oldPassword, newPassword)) {
            // A refused change shows this alert and leaves done false, so the dialog returns with
            // the typed values.
            ShellDialogs::runAlert(
                encryptionString("encryption-password-not-changed.question", "Your password could not be changed."),
                encryptionString("encryption-password-not-changed.information",
                    "The journal library could not store the new password. Your old password still holds."),
                { ShellDialogs::okButton() });
        } else {
            std::optional<QString> kept = store.readKeychainPassword();
            // The success text depends on whether the keychain now holds exactly the new password;
            // the keychain copy is wiped afterwards.
            const bool inKeychain = kept && *kept == newPassword;
            if (kept)
                wipeString(*kept);
            ShellDialogs::runAlert(
                encryptionString("encryption-password-changed.question", "Your password was successfully changed."),
                inKeychain ? encryptionString("encryption-password-changed.information",
                    "Your new password is now in effect. Please use this new password whenever the "
                    "software prompts. For your convenience, the new password has also been saved to "
                    "the keyring.")
                           : encryptionString("encryption-password-changed-not-in-keychain.information",
                               "Your new password is now in effect. Please use this new password whenever the "
                               "software prompts. It could not be saved to the keyring, so Larkway will ask for "
                               "it when it next opens your journals."),
                { ShellDialogs::okButton() });
            done = true;
        }
        // The local copies are wiped on every pass, before the loop either continues or ends.
        wipeString(oldPassword);
        wipeString(newPassword);
        if (done)
            break;
    }
    // The fields are wiped however the loop ended, while the window still exists; it is destroyed
    // when the function returns.
    ShellDialogs::wipeField(dialog->oldPasswordTextField());
    ShellDialogs::wipeField(dialog->newPasswordTextField());
    ShellDialogs::wipeField(dialog->verifyTextField());
}
