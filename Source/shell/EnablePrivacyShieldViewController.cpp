// SPDX-License-Identifier: MIT
#include "shell/EnablePrivacyShieldViewController.h"

#include "platform/LocalizedStrings.h"

EnablePrivacyShieldViewController::EnablePrivacyShieldViewController(QWidget *parent)
    : SinglePasswordViewController(
        localizedString(QStringLiteral("Encryption"), QStringLiteral("enable-privacy-shield.message"),
            QStringLiteral("Enter your encryption password to turn on privacy mode. From the next launch on, every "
                           "window stays covered until the password is typed.")),
        localizedString(
            QStringLiteral("Encryption"), QStringLiteral("enable-privacy-shield.button"), QStringLiteral("Turn On")),
        parent)
{
    setWindowTitle(localizedString(QStringLiteral("Encryption"), QStringLiteral("enable-privacy-shield.title"),
        QStringLiteral("Turn On Privacy Mode")));
}

EnablePrivacyShieldViewController::~EnablePrivacyShieldViewController() = default;
