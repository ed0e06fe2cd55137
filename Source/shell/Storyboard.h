// SPDX-License-Identifier: MIT
#pragma once

#include "shell/ModalWindowController.h"

#include <memory>

// The shell's windows, made fresh by storyboard name and controller identifier.
class Storyboard
{
public:
    static inline const QString Encryption = QStringLiteral("Encryption");
    static inline const QString PrivacyShield = QStringLiteral("PrivacyShield");
    static inline const QString Main = QStringLiteral("Main");

    // "Encryption": "PasswordWindowController", "EncryptionWindowController",
    // "ChangePasswordWindowController"; "PrivacyShield": "EnablePrivacyShieldWindowController",
    // "DisablePrivacyShieldWindowController". Null for any other name.
    static std::unique_ptr<ModalWindowController> instantiateWindowController(
        const QString &storyboard, const QString &identifier, QWidget *parent = nullptr);
    // "Main": "PrefsWindowController". Null for any other name; the caller owns what is made.
    static QObject *instantiateController(const QString &storyboard, const QString &identifier);
};
