// SPDX-License-Identifier: MIT
#include "shell/DisablePrivacyShieldViewController.h"

#include "platform/LocalizedStrings.h"

DisablePrivacyShieldViewController::DisablePrivacyShieldViewController(QWidget *parent)
    : SinglePasswordViewController(
        localizedString(QStringLiteral("Encryption"), QStringLiteral("disable-privacy-shield.message"),
            QStringLiteral("Enter your encryption password to turn off privacy mode.")),
        localizedString(
            QStringLiteral("Encryption"), QStringLiteral("disable-privacy-shield.button"), QStringLiteral("Turn Off")),
        parent)
{
    setWindowTitle(localizedString(QStringLiteral("Encryption"), QStringLiteral("disable-privacy-shield.title"),
        QStringLiteral("Turn Off Privacy Mode")));
}

DisablePrivacyShieldViewController::~DisablePrivacyShieldViewController() = default;
