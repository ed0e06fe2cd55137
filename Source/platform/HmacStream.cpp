// SPDX-License-Identifier: MIT
#include "platform/HmacStream.h"

#include "platform/Crypto.h"

// The HMAC context of OpenSSL 3 is deprecated for its MAC interface; it is what Crypto::hmacSha256
// of a device uses too.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>

HmacStream::HmacStream(QByteArrayView key)
    : m_context(HMAC_CTX_new(), HMAC_CTX_free)
{
    m_failed = !m_context || key.size() > INT_MAX
        || !HMAC_Init_ex(m_context.get(), key.data(), int(key.size()), EVP_sha256(), nullptr);
}

HmacStream::~HmacStream() = default;

bool HmacStream::update(QByteArrayView bytes)
{
    m_failed = m_failed
        || !HMAC_Update(m_context.get(), reinterpret_cast<const unsigned char *>(bytes.data()), size_t(bytes.size()));
    return !m_failed;
}

SecureBytes HmacStream::final()
{
    SecureBytes mac(Crypto::sha256Length);
    unsigned int length = 0;
    if (m_failed || !HMAC_Final(m_context.get(), mac.data(), &length) || length != Crypto::sha256Length) {
        m_failed = true;
        return {};
    }
    m_failed = true;
    return mac;
}
