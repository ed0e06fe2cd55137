// SPDX-License-Identifier: MIT
#include "store/ContainerSealer.h"

ContainerSealer::ContainerSealer(const QString &password)
    : m_password(password)
{ }

std::optional<QByteArray> ContainerSealer::seal(QByteArrayView plaintext) const
{
    // call_once derives the keys a single time even when several threads seal at once; an empty
    // password leaves m_keys empty for good, so each later seal returns none.
    std::call_once(m_derived, [this] { m_keys = EncryptedContainer::sealingKeys(m_password); });
    if (!m_keys)
        return std::nullopt;
    return EncryptedContainer::sealWithKeys(plaintext, *m_keys);
}
