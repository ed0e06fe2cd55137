// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Keychain.h"

// The keychain of the desktop session: the Secret Service through libsecret's synchronous calls.
// Items go to the default (login) collection. There is no fallback when the service is missing:
// reads answer none and writes false.
class SecretServiceKeychain : public Keychain
{
public:
    std::optional<QString> read(const QString &generic) override;
    bool add(const QString &label, const QString &generic, const QString &password) override;
    bool update(const QString &label, const QString &generic, const QString &password) override;
};
