// SPDX-License-Identifier: MIT
#include "shell/DisablePrivacyShieldViewController.h"

#include "shell/EncryptionStrings.h"

// The message and the button title go to SinglePasswordViewController, which builds the prompt.
// Each encryptionString call falls back to its English default when the Encryption string table
// has no entry for the key.
DisablePrivacyShieldViewController::DisablePrivacyShieldViewController(QWidget *parent)
    : SinglePasswordViewController(
        encryptionString("disable-privacy-shield.message", "Enter your encryption password to turn off privacy mode."),
        encryptionString("disable-privacy-shield.button", "Turn Off"), parent)
{
    // The window title is looked up the same way, under a separate key in the same table.
    setWindowTitle(encryptionString("disable-privacy-shield.title", "Turn Off Privacy Mode"));
}

DisablePrivacyShieldViewController::~DisablePrivacyShieldViewController() = default;
