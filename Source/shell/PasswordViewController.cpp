// SPDX-License-Identifier: MIT
#include "shell/PasswordViewController.h"

#include "platform/LocalizedStrings.h"
#include "shell/EncryptionStrings.h"

// The message and the OK title go to the single-field base, which builds the field, tip line and
// buttons; OK comes from the "Application" table.
PasswordViewController::PasswordViewController(QWidget *parent)
    : SinglePasswordViewController(
        encryptionString("password-sheet.message", "Enter the encryption password of your journal."),
        localizedString(QStringLiteral("Application"), QStringLiteral("generic.button.ok"), QStringLiteral("OK")),
        parent)
{
    setWindowTitle(encryptionString("password-sheet.title", "Encryption Password"));
}

PasswordViewController::~PasswordViewController() = default;
