// SPDX-License-Identifier: MIT
#include "platform/Keychain.h"

#include "platform/SecretServiceKeychain.h"

#include <atomic>

namespace {
// Null until setShared stores a keychain; it is atomic, so a load in shared() may meet a store
// made on another thread.
std::atomic<Keychain *> injected { nullptr };
}

Keychain::~Keychain() = default;

Keychain &Keychain::shared()
{
    if (Keychain *keychain = injected.load())
        return *keychain;
    // Built only the first time shared() finds no keychain injected.
    static SecretServiceKeychain secretService;
    return secretService;
}

void Keychain::setShared(Keychain *keychain)
{
    injected.store(keychain);
}
