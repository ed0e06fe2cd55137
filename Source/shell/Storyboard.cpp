// SPDX-License-Identifier: MIT
#include "shell/Storyboard.h"

#include "shell/ChangePasswordViewController.h"
#include "shell/DisablePrivacyShieldViewController.h"
#include "shell/EnablePrivacyShieldViewController.h"
#include "shell/EncryptionViewController.h"
#include "shell/PasswordViewController.h"
#include "shell/PrefsWindowController.h"

#include <functional>

// Looks the pair up in a fixed table and wraps a newly made view controller in a
// ModalWindowController titled by the identifier, so two calls never share a view.
std::unique_ptr<ModalWindowController> Storyboard::instantiateWindowController(
    const QString &storyboard, const QString &identifier, QWidget *parent)
{
    struct Entry
    {
        // Bound to the static name constants, which outlive the table; the match below compares
        // the text, not the reference.
        const QString &storyboard;
        QString identifier;
        // Called only for the entry that matches, so a failed lookup builds no view.
        std::function<QWidget *()> make;
    };
    static const Entry entries[] = {
        { Encryption, QStringLiteral("PasswordWindowController"), [] { return new PasswordViewController; } },
        { Encryption, QStringLiteral("EncryptionWindowController"), [] { return new EncryptionViewController; } },
        { Encryption, QStringLiteral("ChangePasswordWindowController"),
            [] { return new ChangePasswordViewController; } },
        { PrivacyShield, QStringLiteral("EnablePrivacyShieldWindowController"),
            [] { return new EnablePrivacyShieldViewController; } },
        { PrivacyShield, QStringLiteral("DisablePrivacyShieldWindowController"),
            [] { return new DisablePrivacyShieldViewController; } },
    };
    // Both names must match exactly, case included; the five identifiers are distinct, so at most
    // one entry can match.
    for (const Entry &entry : entries) {
        if (entry.storyboard == storyboard && entry.identifier == identifier)
            return std::make_unique<ModalWindowController>(identifier, entry.make(), parent);
    }
    // An unknown storyboard or identifier makes nothing and gives null.
    return nullptr;
}

QObject *Storyboard::instantiateController(const QString &storyboard, const QString &identifier)
{
    // Main has a single controller; any other identifier, or any other storyboard, gives null.
    if (storyboard == Main && identifier == QLatin1String("PrefsWindowController"))
        return new PrefsWindowController;
    return nullptr;
}
