// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_cipher_ctx_st;

// AES-256-CBC with PKCS#7 padding over bytes given a piece at a time, over OpenSSL libcrypto: the
// pieces' outputs one after another are what Crypto's one-shot functions give for the whole.
class CipherStream
{
public:
    enum class Direction
    {
        Encrypt,
        Decrypt,
    };
    // A key that is not 32 bytes or an IV that is not 16 makes a failed stream.
    CipherStream(Direction direction, QByteArrayView key, QByteArrayView iv);
    ~CipherStream();
    CipherStream(const CipherStream &) = delete;
    CipherStream &operator=(const CipherStream &) = delete;

    bool isValid() const { return m_context != nullptr; }
    // Appends what the cipher releases for input to out (at most input's size plus one block);
    // false when it fails.
    bool update(QByteArrayView input, QByteArray &out);
    // Appends the last block to out: the padding when encrypting; when decrypting, the last
    // plaintext bytes, or nothing when the padding is invalid, which it answers false for.
    bool final(QByteArray &out);

private:
    std::unique_ptr<evp_cipher_ctx_st, void (*)(evp_cipher_ctx_st *)> m_context;
};
