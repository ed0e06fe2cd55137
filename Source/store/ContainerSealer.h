// SPDX-License-Identifier: MIT
#pragma once

#include "store/EncryptedContainer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <mutex>
#include <optional>

// Seals many small byte strings under one password: the keys are derived once, on the first seal
// (on whichever thread makes it), with salts drawn for this sealer; each container gets an IV of
// its own and opens with EncryptedContainer::open as any other. Safe to use from several threads.
class ContainerSealer
{
public:
    explicit ContainerSealer(const QString &password);
    ContainerSealer(const ContainerSealer &) = delete;
    ContainerSealer &operator=(const ContainerSealer &) = delete;

    // None when the password is empty or the cipher fails.
    std::optional<QByteArray> seal(QByteArrayView plaintext) const;
    bool isFor(const QString &password) const { return password == m_password; }

private:
    const QString m_password;
    mutable std::once_flag m_derived;
    mutable std::optional<EncryptedContainer::SealingKeys> m_keys;
};
