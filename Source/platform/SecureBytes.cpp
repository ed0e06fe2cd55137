// SPDX-License-Identifier: MIT
#include "platform/SecureBytes.h"

#include <openssl/crypto.h>

#include <cstring>
#include <utility>

// Keeps secrets in one exclusively owned heap array and overwrites it with OPENSSL_cleanse before
// releasing it, on clear, destruction and assignment. Copies allocate a fresh array, while moves
// hand the array over and leave the source empty with size 0. A size of zero or less allocates
// nothing, so data() is null for every empty buffer. wipeByteArray and wipeString scrub a Qt
// container only when it is detached, since shared data belongs to other holders too. Otherwise
// they just clear it.
SecureBytes::SecureBytes(qsizetype size)
{
    if (size > 0) {
        m_data = std::make_unique<unsigned char[]>(size_t(size)); // value-initialised: zeros
        m_size = size;
    }
}

SecureBytes::SecureBytes(QByteArrayView bytes)
    : SecureBytes(bytes.size())
{
    if (m_size > 0)
        std::memcpy(m_data.get(), bytes.data(), size_t(m_size));
}

SecureBytes::SecureBytes(const SecureBytes &other)
    : SecureBytes(other.view())
{ }

SecureBytes::SecureBytes(SecureBytes &&other) noexcept
    : m_data(std::move(other.m_data))
    , m_size(std::exchange(other.m_size, 0))
{ }

SecureBytes &SecureBytes::operator=(const SecureBytes &other)
{
    if (this != &other)
        *this = SecureBytes(other);
    return *this;
}

SecureBytes &SecureBytes::operator=(SecureBytes &&other) noexcept
{
    if (this != &other) {
        clear();
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

SecureBytes::~SecureBytes()
{
    clear();
}

SecureBytes SecureBytes::fromUtf8(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    SecureBytes bytes { QByteArrayView(utf8) };
    wipeByteArray(utf8);
    return bytes;
}

void SecureBytes::clear()
{
    if (m_data)
        OPENSSL_cleanse(m_data.get(), size_t(m_size));
    m_data.reset();
    m_size = 0;
}

void wipeByteArray(QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (bytes.isDetached())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void wipeString(QString &text)
{
    if (text.isEmpty())
        return;
    if (text.isDetached())
        OPENSSL_cleanse(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}
