// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// Generic-password items, each found by its "generic" attribute alone and carrying a label.
// Nothing here logs or shows a secret; callers wipe the texts they are handed when done with them.
class Keychain
{
public:
    virtual ~Keychain();

    // The password of the item with this generic attribute; none when there is no such item, access
    // is refused or the secret is not UTF-8 text.
    virtual std::optional<QString> read(const QString &generic) = 0;
    // Adds a new item; false when one with this generic attribute exists already or the keychain
    // refuses.
    virtual bool add(const QString &label, const QString &generic, const QString &password) = 0;
    // Replaces the password of the item with this generic attribute and label; false when there is
    // none or the keychain refuses.
    virtual bool update(const QString &label, const QString &generic, const QString &password) = 0;

    // The keychain in use: the desktop's Secret Service unless a test put another in its place.
    static Keychain &shared();
    // Puts a keychain (owned by the caller) in place of the shared one; null restores the default.
    static void setShared(Keychain *keychain);
};
