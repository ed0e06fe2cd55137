// SPDX-License-Identifier: MIT
#include "shell/PasswordViewController.h"

#include "platform/LocalizedStrings.h"

PasswordViewController::PasswordViewController(QWidget *parent)
    : SinglePasswordViewController(
        localizedString(QStringLiteral("Encryption"), QStringLiteral("password-sheet.message"),
            QStringLiteral("Enter the encryption password of your journal.")),
        localizedString(QStringLiteral("Application"), QStringLiteral("generic.button.ok"), QStringLiteral("OK")),
        parent)
{
    setWindowTitle(localizedString(
        QStringLiteral("Encryption"), QStringLiteral("password-sheet.title"), QStringLiteral("Encryption Password")));
}

PasswordViewController::~PasswordViewController() = default;
