// SPDX-License-Identifier: MIT
#include "platform/Crypto.h"

#include "platform/ProcessMemory.h"

// SHA-1's own functions keep the derivation's two hash states as plain copies.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <QIODevice>
#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace Crypto {

namespace {

// Only the operation, its status and OpenSSL's error code: never key or password bytes.
[[noreturn]] void fatalFailure(const char *operation, int status)
{
    // ERR_peek_last_error leaves the error on OpenSSL's queue and answers 0 when the queue is
    // empty; ERR_error_string_n cuts the reason to fit the 256-byte buffer.
    const unsigned long error = ERR_peek_last_error();
    char reason[256] = {};
    ERR_error_string_n(error, reason, sizeof reason);
    qFatal("Crypto: %s failed with status %d (OpenSSL error %lx: %s)", operation, status, error, reason);
}

struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

bool fitsInt(qsizetype size)
{
    // Leaves room for the up to 16 padding bytes, so both the input size and the padded output
    // size fit the int lengths that OpenSSL's cipher calls take.
    return size >= 0 && size <= INT_MAX - aesBlockLength;
}

CipherContext cbcContext(QByteArrayView key, QByteArrayView iv, bool encrypt)
{
    // A wrong key or IV size gives a null context, which every caller turns into a failure before
    // it touches its output.
    if (key.size() != aes256KeyLength || iv.size() != aesBlockLength)
        return {};
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return {};
    const auto *k = reinterpret_cast<const unsigned char *>(key.data());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.data());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1)
        return {};
    // Padding on: encryption adds PKCS#7 padding, and decryption checks and strips it in
    // EVP_CipherFinal_ex.
    EVP_CIPHER_CTX_set_padding(context.get(), 1);
    return context;
}

}

SecureBytes randomBytes(qsizetype count)
{
    SecureBytes bytes(count);
    if (count <= 0)
        return bytes;
    // RAND_bytes takes an int count, so a larger request stops the program instead of being cut
    // short.
    if (count > INT_MAX)
        fatalFailure("RAND_bytes", -1);
    const int status = RAND_bytes(bytes.data(), int(count));
    if (status != 1)
        fatalFailure("RAND_bytes", status);
    return bytes;
}

SecureBytes pbkdf2HmacSha1(QByteArrayView password, QByteArrayView salt, int iterations, qsizetype keyLength)
{
    if (password.size() > INT_MAX || salt.size() > INT_MAX || keyLength > INT_MAX || keyLength < 0)
        fatalFailure("PKCS5_PBKDF2_HMAC", -1);
    SecureBytes key(keyLength);
    // Below 1 iteration the derivation always stops the program: OpenSSL is still asked, and its
    // status is reported, or -1 should it have answered success.
    if (iterations < 1) {
        // Refused the same way as ever.
        const int status = PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
            reinterpret_cast<const unsigned char *>(salt.data()), int(salt.size()), iterations, EVP_sha1(),
            int(keyLength), key.data());
        fatalFailure("PKCS5_PBKDF2_HMAC", status == 1 ? -1 : status);
    }

    // HMAC-SHA1 with the keyed inner and outer states made once and copied for every round: the
    // generic HMAC spends more than half of each round copying and clearing its contexts.
    unsigned char block[SHA_CBLOCK] = {};
    // HMAC's key block: a password longer than SHA-1's 64-byte block is replaced by its 20-byte
    // digest, and a shorter one is copied and padded with zeros.
    if (password.size() > SHA_CBLOCK)
        SHA1(reinterpret_cast<const unsigned char *>(password.data()), size_t(password.size()), block);
    else if (!password.isEmpty())
        std::memcpy(block, password.data(), size_t(password.size()));
    // inner and outer hold SHA-1 after absorbing the key block XORed with 0x36 and with 0x5c; each
    // HMAC below copies one state and continues from it, which gives HMAC-SHA1 keyed with the
    // password.
    SHA_CTX inner;
    SHA_CTX outer;
    unsigned char pad[SHA_CBLOCK];
    for (int i = 0; i < SHA_CBLOCK; ++i)
        pad[i] = block[i] ^ 0x36;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad, sizeof pad);
    for (int i = 0; i < SHA_CBLOCK; ++i)
        pad[i] = block[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad, sizeof pad);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(pad, sizeof pad);

    unsigned char *out = key.data();
    qsizetype left = keyLength;
    SHA_CTX round;
    unsigned char u[SHA_DIGEST_LENGTH];
    unsigned char sum[SHA_DIGEST_LENGTH];
    // One 20-byte output block per index, counting from 1, with the index appended to the salt as
    // 4 big-endian bytes; keyLength 32 takes index 1 whole and the first 12 bytes of index 2.
    for (quint32 index = 1; left > 0; ++index) {
        const unsigned char counter[4] = { uchar(index >> 24), uchar(index >> 16), uchar(index >> 8), uchar(index) };
        round = inner;
        SHA1_Update(&round, salt.data(), size_t(salt.size()));
        SHA1_Update(&round, counter, sizeof counter);
        SHA1_Final(u, &round);
        round = outer;
        SHA1_Update(&round, u, sizeof u);
        SHA1_Final(u, &round);
        // sum starts as U1 = HMAC(salt, index); each further iteration hashes the previous U and
        // XORs it in, so 1 iteration runs no inner loop.
        std::memcpy(sum, u, sizeof sum);
        for (int i = 1; i < iterations; ++i) {
            round = inner;
            SHA1_Update(&round, u, sizeof u);
            SHA1_Final(u, &round);
            round = outer;
            SHA1_Update(&round, u, sizeof u);
            SHA1_Final(u, &round);
            for (size_t j = 0; j < sizeof sum; ++j)
                sum[j] ^= u[j];
        }
        const qsizetype taken = std::min(left, qsizetype(sizeof sum));
        std::memcpy(out, sum, size_t(taken));
        out += taken;
        left -= taken;
    }
    // The intermediate hashes and all SHA-1 states are derived from the password, so they are
    // cleared before returning.
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(sum, sizeof sum);
    OPENSSL_cleanse(&round, sizeof round);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    return key;
}

SecureBytes hmacSha256(QByteArrayView key, QByteArrayView data)
{
    // HMAC takes the key length as an int; a larger key gives an empty result, not a fatal stop.
    if (key.size() > INT_MAX)
        return {};
    SecureBytes mac(sha256Length);
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char *>(data.data()),
            size_t(data.size()), mac.data(), &length)
        || length != sha256Length)
        return {};
    return mac;
}

SecureBytes hmacSha256(QByteArrayView key, QIODevice &device, qint64 length, const std::atomic_bool *stop)
{
    if (key.size() > INT_MAX || length < 0)
        return {};
    const std::unique_ptr<HMAC_CTX, decltype(&HMAC_CTX_free)> context(HMAC_CTX_new(), HMAC_CTX_free);
    if (!context || !HMAC_Init_ex(context.get(), key.data(), int(key.size()), EVP_sha256(), nullptr))
        return {};
    constexpr qint64 pieceLength = streamPieceLength;
    // The buffer is at most one piece (4 MiB) and is reused for every read; with length 0 the loop
    // does not run, and the MAC of no bytes is returned.
    QByteArray piece(int(std::min(length, pieceLength)), Qt::Uninitialized);
    for (qint64 left = length; left > 0;) {
        if (stop && *stop)
            return {};
        // A read of 0 bytes or an error before length bytes have arrived fails the whole MAC, as
        // does a failed update.
        const qint64 read = device.read(piece.data(), std::min(left, pieceLength));
        if (read <= 0
            || !HMAC_Update(context.get(), reinterpret_cast<const unsigned char *>(piece.constData()), size_t(read)))
            return {};
        left -= read;
    }
    SecureBytes mac(sha256Length);
    unsigned int macLength = 0;
    if (!HMAC_Final(context.get(), mac.data(), &macLength) || macLength != sha256Length)
        return {};
    return mac;
}

std::optional<QByteArray> aes256CbcEncrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView plaintext)
{
    QByteArray out;
    if (!aes256CbcEncryptAppending(key, iv, plaintext, out))
        return std::nullopt;
    return out;
}

bool aes256CbcEncryptAppending(QByteArrayView key, QByteArrayView iv, QByteArrayView plaintext, QByteArray &out)
{
    if (!fitsInt(plaintext.size()))
        return false;
    CipherContext context = cbcContext(key, iv, true);
    if (!context)
        return false;
    // PKCS#7 always adds 1 to 16 bytes.
    const qsizetype start = out.size();
    // Padded length: 20 bytes give 20 + 16 - 4 = 32; 32 bytes, a whole number of blocks, give 32 +
    // 16 - 0 = 48.
    const qsizetype length = plaintext.size() + aesBlockLength - plaintext.size() % aesBlockLength;
    // out is grown to the exact final size so OpenSSL writes straight into it; on failure it is
    // cut back to start, leaving what it held before.
    out.resize(start + length);
    auto *o = reinterpret_cast<unsigned char *>(out.data() + start);
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(context.get(), o, &written, reinterpret_cast<const unsigned char *>(plaintext.data()),
            int(plaintext.size()))
            != 1
        || EVP_CipherFinal_ex(context.get(), o + written, &finalWritten) != 1) {
        out.truncate(start);
        return false;
    }
    Q_ASSERT(written + finalWritten == length);
    return true;
}

bool aes256CbcEncryptInPlace(QByteArrayView key, QByteArrayView iv, QByteArray &buffer, qsizetype offset)
{
    const qsizetype size = buffer.size() - offset;
    // An offset beyond the buffer's size gives a negative size and is refused before anything
    // changes.
    if (offset < 0 || size < 0 || !fitsInt(size))
        return false;
    CipherContext context = cbcContext(key, iv, true);
    if (!context)
        return false;
    // OpenSSL takes an output that is the input itself: it never writes past what it has read.
    const qsizetype length = size + aesBlockLength - size % aesBlockLength;
    // The buffer grows to hold the padding before encryption; if the cipher then fails, the buffer
    // keeps its new size and its partly encrypted bytes.
    buffer.resize(offset + length);
    auto *bytes = reinterpret_cast<unsigned char *>(buffer.data() + offset);
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(context.get(), bytes, &written, bytes, int(size)) != 1
        || EVP_CipherFinal_ex(context.get(), bytes + written, &finalWritten) != 1)
        return false;
    Q_ASSERT(written + finalWritten == length);
    return true;
}

std::optional<CbcDecryption> aes256CbcDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView ciphertext)
{
    if (!fitsInt(ciphertext.size()))
        return std::nullopt;
    CipherContext context = cbcContext(key, iv, false);
    if (!context)
        return std::nullopt;
    CbcDecryption result;
    // EVP_CipherUpdate may release up to one block more than it was given, so the buffer has 16
    // bytes of room beyond the ciphertext; truncate below sets the real length.
    result.plaintext = ProcessMemory::largeBuffer(ciphertext.size() + aesBlockLength);
    auto *o = reinterpret_cast<unsigned char *>(result.plaintext.data());
    int written = 0;
    if (EVP_CipherUpdate(context.get(), o, &written, reinterpret_cast<const unsigned char *>(ciphertext.data()),
            int(ciphertext.size()))
        != 1)
        return std::nullopt;
    int finalWritten = 0;
    // A failed final step means bad padding or a ciphertext that is not a whole number of blocks;
    // it is reported in paddingValid, not as a failure.
    result.paddingValid = EVP_CipherFinal_ex(context.get(), o + written, &finalWritten) == 1;
    if (!result.paddingValid) {
        finalWritten = 0;
        // Removes the decryption error from OpenSSL's queue, so a later fatalFailure does not
        // report it as the last error.
        ERR_clear_error();
    }
    result.plaintext.truncate(written + finalWritten);
    return result;
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    // Different lengths return at once; only equal lengths reach the comparison, whose time
    // depends on the size alone.
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

}
