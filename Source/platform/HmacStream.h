// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SecureBytes.h"

#include <QByteArrayView>

#include <memory>

struct hmac_ctx_st;

// HMAC-SHA256 of bytes given a piece at a time, over OpenSSL libcrypto: the same as
// Crypto::hmacSha256 of all the pieces one after another.
class HmacStream
{
public:
    explicit HmacStream(QByteArrayView key);
    ~HmacStream();
    HmacStream(const HmacStream &) = delete;
    HmacStream &operator=(const HmacStream &) = delete;

    // False once OpenSSL failed; the stream then stays failed.
    bool update(QByteArrayView bytes);
    // The 32 bytes of the HMAC, or empty when OpenSSL failed. Ends the stream.
    SecureBytes final();

private:
    std::unique_ptr<hmac_ctx_st, void (*)(hmac_ctx_st *)> m_context;
    bool m_failed = false;
};
