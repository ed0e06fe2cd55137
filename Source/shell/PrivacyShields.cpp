// SPDX-License-Identifier: MIT
#include "shell/PrivacyShields.h"

#include "editor/NoteWindowController.h"
#include "platform/SecureBytes.h"
#include "platform/widgets/ModalDialog.h"
#include "shell/AppDelegate.h"
#include "shell/DisablePrivacyShieldViewController.h"
#include "shell/EnablePrivacyShieldViewController.h"
#include "shell/EncryptionStrings.h"
#include "shell/ModalWindowController.h"
#include "shell/ShellDialogs.h"
#include "shell/Storyboard.h"
#include "store/JournalReads.h"
#include "store/Setting.h"
#include "store/Settings.h"
#include "store/SettingsValues.h"
#include "viewer/WindowController.h"

namespace {

// Runs the privacy window until the password typed into it opens the library's key file (true) or the
// user gives up (false). After a wrong password the same dialog comes back, with what was typed.
template <typename Controller>
bool askForPrivacyPassword(NoteManager &store, const QString &identifier, const std::function<bool()> &tryAgain)
{
    // The window's content must be of type Controller; when the window is missing or its content
    // is another type, nothing is shown and the ask counts as a refusal.
    const std::unique_ptr<ModalWindowController> window
        = Storyboard::instantiateWindowController(Storyboard::PrivacyShield, identifier);
    auto *dialog = window ? qobject_cast<Controller *>(window->contentViewController()) : nullptr;
    if (!dialog)
        return false;
    bool right = false;
    // Each pass runs the dialog once, and any result other than 1 ends the loop with right still
    // false. For example, a wrong password, then Try Again, then the right password makes two runs
    // and returns true.
    while (!right && ModalDialog::run(*window) == 1) {
        QString password = dialog->password();
        right = store.verifyPassword(password);
        // The copy of the typed text is wiped as soon as the key file has checked it.
        wipeString(password);
        // tryAgain returning false (Cancel in the alert) stops the asking; true runs the same
        // dialog again.
        if (!right && !tryAgain())
            break;
    }
    // The field is wiped on every way out of the loop: right password, cancel, or giving up after
    // a wrong one.
    ShellDialogs::wipeField(dialog->passwordTextField());
    return right;
}

}

PrivacyShields::PrivacyShields(AppDelegate &delegate)
    : m_delegate(delegate)
{ }

void PrivacyShields::showPrivacyShields()
{
    // Viewer windows are covered first, then note windows, and the delegate's flag is set only
    // after both.
    for (WindowController *controller : m_delegate.windowControllers())
        controller->showPrivacyShield();
    for (NoteWindowController *controller : m_delegate.noteWindowControllers())
        controller->showPrivacyShield();
    m_delegate.setPrivacyShieldsShowing(true);
}

void PrivacyShields::hidePrivacyShields()
{
    for (WindowController *controller : m_delegate.windowControllers())
        controller->hidePrivacyShield();
    for (NoteWindowController *controller : m_delegate.noteWindowControllers())
        controller->hidePrivacyShield();
    m_delegate.setPrivacyShieldsShowing(false);
}

// The check goes through the store's verifyPassword; when it fails, the shields stay and nothing
// else changes.
bool PrivacyShields::hidePrivacyShieldsIfValidPassword(const QString &password)
{
    // Checked against the key file, never the keychain, which may be out of date.
    if (!m_delegate.store().verifyPassword(password))
        return false;
    hidePrivacyShields();
    return true;
}

void PrivacyShields::changePrivacyShieldMode(QObject *sender)
{
    Q_UNUSED(sender);
    // The delegate's current mode decides which way the toggle goes; the sender is not used.
    if (m_delegate.privacyShieldModeEnabled())
        disablePrivacyShieldMode();
    else
        enablePrivacyShieldMode();
}

void PrivacyShields::enablePrivacyShieldMode()
{
    // When the mode is already on, nothing is asked.
    if (m_delegate.privacyShieldModeEnabled())
        return;
    if (!askForPrivacyPassword<EnablePrivacyShieldViewController>(m_delegate.store(),
            QStringLiteral("EnablePrivacyShieldWindowController"),
            [this] { return shouldEnterPrivacyShieldsPasswordAgain(); }))
        return;
    // The mode changes only once the library holds it.
    if (storePrivacySetting(true)) {
        // The user is told before the delegate's flag changes.
        announcePrivacyShieldModeActivated();
        m_delegate.setPrivacyShieldModeEnabled(true);
    }
}

void PrivacyShields::disablePrivacyShieldMode()
{
    if (!m_delegate.privacyShieldModeEnabled())
        return;
    if (!askForPrivacyPassword<DisablePrivacyShieldViewController>(m_delegate.store(),
            QStringLiteral("DisablePrivacyShieldWindowController"),
            [this] { return shouldEnterPrivacyShieldsPasswordAgain(); }))
        return;
    // The setting is stored before the shields come down; a failure has already been reported to
    // the user by storePrivacySetting.
    const bool stored = storePrivacySetting(false);
    // A right password uncovers the windows, whether or not the setting could be stored.
    hidePrivacyShields();
    // When the setting was not stored, the windows are uncovered but the mode stays on, which
    // matches the library's stored value.
    if (stored)
        m_delegate.setPrivacyShieldModeEnabled(false);
}

bool PrivacyShields::storePrivacySetting(bool enabled)
{
    SaveRequest request;
    // The setting is written as the settings' yes or no value, in a request of its own.
    request.putSetting(Setting { Settings::privacyEnabled(), enabled ? SettingsValues::yes() : SettingsValues::no() });
    if (m_delegate.store().executeSaveRequest(request))
        return true;
    ShellDialogs::runAlert(encryptionString("privacy-mode-not-stored.question", "Privacy could not be changed."),
        encryptionString("privacy-mode-not-stored.information",
            "The journal library did not store the change, so privacy stays as it was. Try again in a moment."),
        { ShellDialogs::okButton() });
    return false;
}

// True only when the first button, Try Again, is chosen; Cancel or any other answer ends the
// asking.
bool PrivacyShields::shouldEnterPrivacyShieldsPasswordAgain()
{
    return ShellDialogs::runAlert(encryptionString("wrong-privacy-shield-password.question",
                                      "The password you entered is not correct. Would you like to try again?"),
               encryptionString("wrong-privacy-shield-password.information",
                   "The password that you entered was not entered correctly. You may try entering it again."),
               { encryptionString("wrong-privacy-shield-password.button.try-again", "Try Again"),
                   ShellDialogs::cancelButton() })
        == Alert::FirstButton;
}

void PrivacyShields::announcePrivacyShieldModeActivated()
{
    ShellDialogs::runAlert(encryptionString("privacy-mode-activated.question", "Privacy activated."),
        encryptionString("privacy-mode-activated.information",
            "The next time you launch Larkway, your journals will be hidden until you enter your password."),
        { ShellDialogs::okButton() });
}

void PrivacyShields::readPrivacySetting()
{
    // A setting that cannot be read covers the windows: the safer of the two.
    std::optional<QString> enabled;
    // A failed read, or a stored yes, turns the mode on. A read that succeeds with no value, or
    // with any other value, leaves the mode as it is and never turns it off.
    if (!m_delegate.store().journals().readSetting(Settings::privacyEnabled(), enabled)
        || enabled == SettingsValues::yes())
        m_delegate.setPrivacyShieldModeEnabled(true);
}
