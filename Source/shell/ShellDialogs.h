// SPDX-License-Identifier: MIT
#pragma once

#include "platform/LocalizedStrings.h"
#include "platform/SecureBytes.h"
#include "platform/widgets/Alert.h"

#include <QLineEdit>
#include <QStringList>

// The texts, alerts and field wiping that the application's jobs (unlock, privacy, menus, the helper's
// login item) share.
namespace ShellDialogs {

// A text of the "Application" string table.
inline QString applicationText(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Application"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

inline QString okButton()
{
    return applicationText("generic.button.ok", "OK");
}

inline QString cancelButton()
{
    return applicationText("generic.button.cancel", "Cancel");
}

// An alert of a message and an informative text with an OK button.
inline void runAlert(const QString &message, const QString &information)
{
    Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(information);
    alert.addButton(okButton());
    alert.runModal();
}

// An alert of a message, an informative text and the buttons; its answer (1000, 1001).
inline int runAlert(const QString &message, const QString &information, const QStringList &buttons)
{
    Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(information);
    for (const QString &button : buttons)
        alert.addButton(button);
    return alert.runModal();
}

// Forgets what a password field holds, as far as the field lets us.
inline void wipeField(QLineEdit *field)
{
    if (!field)
        return;
    QString typed = field->text();
    wipeString(typed);
    field->clear();
}

}
