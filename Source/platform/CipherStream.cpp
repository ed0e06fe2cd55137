// SPDX-License-Identifier: MIT
#include "platform/CipherStream.h"

#include "platform/Crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>

CipherStream::CipherStream(Direction direction, QByteArrayView key, QByteArrayView iv)
    : m_context(nullptr, EVP_CIPHER_CTX_free)
{
    // A key or IV of the wrong size returns before any context is made, so m_context stays null,
    // isValid() is false, and update() and final() answer false.
    if (key.size() != Crypto::aes256KeyLength || iv.size() != Crypto::aesBlockLength)
        return;
    m_context.reset(EVP_CIPHER_CTX_new());
    if (!m_context)
        return;
    if (EVP_CipherInit_ex(m_context.get(), EVP_aes_256_cbc(), nullptr,
            reinterpret_cast<const unsigned char *>(key.data()), reinterpret_cast<const unsigned char *>(iv.data()),
            direction == Direction::Encrypt ? 1 : 0)
        != 1) {
        // Dropping the context after a failed init keeps a half-set-up cipher out of use; the
        // stream then reads as invalid.
        m_context.reset();
        return;
    }
    // Padding 1 is PKCS#7, so final() adds the padding block when encrypting and checks and strips
    // it when decrypting.
    EVP_CIPHER_CTX_set_padding(m_context.get(), 1);
}

CipherStream::~CipherStream() = default;

bool CipherStream::update(QByteArrayView input, QByteArray &out)
{
    // The bound keeps input.size() within the int that EVP_CipherUpdate takes and leaves room for
    // the extra block added below.
    if (!m_context || input.size() > INT_MAX - Crypto::aesBlockLength)
        return false;
    const qsizetype start = out.size();
    // A chunk may release bytes held back from earlier calls, so one spare block is reserved. For
    // example, with 12 bytes held and 20 new ones, 32 come out.
    out.resize(start + input.size() + Crypto::aesBlockLength);
    int written = 0;
    if (EVP_CipherUpdate(m_context.get(), reinterpret_cast<unsigned char *>(out.data() + start), &written,
            reinterpret_cast<const unsigned char *>(input.data()), int(input.size()))
        != 1) {
        // On failure out is cut back to its length before the call, so nothing partial is
        // appended.
        out.truncate(start);
        return false;
    }
    // The spare room is trimmed to what was really written; decrypting holds back a block, so
    // written can be below input's size.
    out.truncate(start + written);
    return true;
}

bool CipherStream::final(QByteArray &out)
{
    if (!m_context)
        return false;
    const qsizetype start = out.size();
    out.resize(start + Crypto::aesBlockLength);
    int written = 0;
    const bool finished
        = EVP_CipherFinal_ex(m_context.get(), reinterpret_cast<unsigned char *>(out.data() + start), &written) == 1;
    if (!finished) {
        written = 0;
        // A failed final, such as bad padding on decrypt, appends nothing. It also clears
        // OpenSSL's error queue so the failure is not seen by later calls on this thread.
        ERR_clear_error();
    }
    out.truncate(start + written);
    return finished;
}
