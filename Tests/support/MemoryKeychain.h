// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Keychain.h"

#include <QMap>

// An in-memory keychain for unit tests, with the Secret Service's add and update rules. It can be
// told to refuse reads or writes, and counts the writes it was asked for.
class MemoryKeychain : public Keychain
{
public:
    struct Item
    {
        QString label;
        QString password;
    };

    std::optional<QString> read(const QString &generic) override;
    bool add(const QString &label, const QString &generic, const QString &password) override;
    bool update(const QString &label, const QString &generic, const QString &password) override;

    bool refuseReads = false;
    bool refuseWrites = false;
    int addCalls = 0;
    int updateCalls = 0;
    QMap<QString, Item> items; // by generic attribute
};

// Puts a keychain in place of the shared one for the lifetime of this guard.
class ScopedKeychain
{
public:
    explicit ScopedKeychain(Keychain &keychain) { Keychain::setShared(&keychain); }
    ~ScopedKeychain() { Keychain::setShared(nullptr); }
    ScopedKeychain(const ScopedKeychain &) = delete;
    ScopedKeychain &operator=(const ScopedKeychain &) = delete;
};
