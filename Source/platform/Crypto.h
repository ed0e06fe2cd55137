// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SecureBytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <atomic>
#include <optional>

class QIODevice;

// Cryptographic primitives over OpenSSL libcrypto. A failure of the random generator or of the key
// derivation is fatal: the program stops with a diagnostic naming the operation and its status,
// never carrying on with weak or missing keys. Other primitives answer an empty result on failure.
namespace Crypto {

constexpr qsizetype aes256KeyLength = 32;
constexpr qsizetype aesBlockLength = 16;
constexpr qsizetype sha256Length = 32;
// The piece a stream is read, encrypted and checked in (4 MiB): large enough that the calls cost
// nothing beside the work, small enough that no large file is ever held whole.
constexpr qsizetype streamPieceLength = 4 * 1024 * 1024;

// count bytes from OpenSSL's default secure generator. Stops the program if it fails.
SecureBytes randomBytes(qsizetype count);

// PBKDF2 with HMAC-SHA1 as pseudo-random function. Stops the program if the derivation fails,
// which happens only for invalid parameters (iterations below 1, for example).
SecureBytes pbkdf2HmacSha1(QByteArrayView password, QByteArrayView salt, int iterations, qsizetype keyLength);

// HMAC-SHA256 of data under key: 32 bytes, or empty if OpenSSL cannot compute it.
SecureBytes hmacSha256(QByteArrayView key, QByteArrayView data);
// The same over the next length bytes read from device, a piece at a time, so that a large file is
// never held whole; empty also when fewer bytes could be read, and when stop, given, turns true
// (it is looked at before each piece).
SecureBytes hmacSha256(QByteArrayView key, QIODevice &device, qint64 length, const std::atomic_bool *stop = nullptr);

// AES-256-CBC with PKCS#7 padding. Empty optional for a key that is not 32 bytes, an IV that is
// not 16 bytes, or a cipher failure.
std::optional<QByteArray> aes256CbcEncrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView plaintext);
// The same, appending the ciphertext to out (no separate buffer for large inputs); false, with out
// unchanged, on failure.
bool aes256CbcEncryptAppending(QByteArrayView key, QByteArrayView iv, QByteArrayView plaintext, QByteArray &out);
// The same, encrypting the bytes of buffer from offset on where they lie, the padding appended;
// false on failure, when those bytes may be lost.
bool aes256CbcEncryptInPlace(QByteArrayView key, QByteArrayView iv, QByteArray &buffer, qsizetype offset);

struct CbcDecryption
{
    // Every byte the cipher released. When the padding is invalid this is what came out before
    // the final block, which the cipher keeps back.
    QByteArray plaintext;
    bool paddingValid = false;
};
// AES-256-CBC decryption with PKCS#7 padding; empty optional under the same conditions as encryption.
std::optional<CbcDecryption> aes256CbcDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView ciphertext);

// Equal lengths and equal bytes, in time that depends only on the length.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

}
