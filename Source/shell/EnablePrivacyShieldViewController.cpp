// SPDX-License-Identifier: MIT
#include "shell/EnablePrivacyShieldViewController.h"

#include "shell/EncryptionStrings.h"

// The message and button title go to SinglePasswordViewController. The message says the cover
// applies from the next launch, not at once.
EnablePrivacyShieldViewController::EnablePrivacyShieldViewController(QWidget *parent)
    : SinglePasswordViewController(
        encryptionString("enable-privacy-shield.message",
            "Enter your encryption password to turn on privacy mode. From the next launch on, every "
            "window stays covered until the password is typed."),
        encryptionString("enable-privacy-shield.button", "Turn On"), parent)
{
    // The window title comes from the Encryption string table under its own key, with an English
    // fallback.
    setWindowTitle(encryptionString("enable-privacy-shield.title", "Turn On Privacy Mode"));
}

EnablePrivacyShieldViewController::~EnablePrivacyShieldViewController() = default;
