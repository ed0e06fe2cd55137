// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SecureBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <atomic>
#include <optional>

class QIODevice;

// The password-based encrypted container that holds every encrypted byte string of a journal
// library: key file, content, attachment and thumbnail files, and exchange-store payloads.
//
// Layout: version 3 | options 1 | encryption salt (8) | HMAC salt (8) | IV (16) | AES-256-CBC
// ciphertext with PKCS#7 padding | HMAC-SHA256 (32) over everything before it. Both keys are
// PBKDF2-HMAC-SHA1 (10,000 rounds, 32 bytes) of the password's UTF-8 bytes, one from each salt.
// The layout and constants are a file format: they never change.
namespace EncryptedContainer {

constexpr char formatVersion = 3;
constexpr char passwordOptions = 1;
constexpr qsizetype saltLength = 8;
constexpr qsizetype ivLength = 16;
constexpr qsizetype keyLength = 32;
constexpr qsizetype hmacLength = 32;
constexpr qsizetype headerLength = 2 + 2 * saltLength + ivLength; // 34
constexpr int pbkdf2Iterations = 10000;

// The numeric codes are the ones the program reports.
enum class OpenFailure
{
    Authentication = 1, // wrong password, altered or truncated data
    UnknownFormat = 2, // empty, or the first byte is not 3
    TooShort = 3, // shorter than the header
    WrongCredentialType = 5, // options byte is not 1 (the key-based variant, for one)
};

struct OpenResult
{
    // Present only when the container opened; a failed open hands out nothing.
    std::optional<QByteArray> plaintext;
    std::optional<OpenFailure> failure;

    bool ok() const { return plaintext.has_value(); }
};

// What a check of a container's HMAC found.
enum class Authenticity
{
    Authentic, // it opens with the password
    NotAuthentic, // wrong password, altered or truncated data, or no container at all
    Unreadable, // the device could not be read: nothing is known of the bytes
    Stopped, // given up before the end
};

// length bytes of device, or as many as it has: a read may hand over less than asked (a pipe, a
// network file system), and only one that hands over nothing ends it.
QByteArray readUpTo(QIODevice &device, qint64 length);

// The failure a container's header alone shows (its first bytes, up to headerLength), if any.
std::optional<OpenFailure> headerFailure(QByteArrayView container);
// The header of the container that device holds, read from its start; none when the device cannot be
// read there (found: Unreadable) or holds no container: one too short for a header and an HMAC, or whose
// header shows a failure (found: NotAuthentic).
std::optional<QByteArray> headerOf(QIODevice &device, Authenticity *found);

struct Keys
{
    SecureBytes encryption;
    SecureBytes hmac;
};
// The keys password gives with the salts of a header that shows no failure, derived side by side.
Keys keysOf(QByteArrayView header, const QString &password);

struct SealingKeys;

// A new container's salts and IV, drawn in this order, and the keys the password gives with them.
struct NewContainerKeys
{
    SecureBytes encryptionSalt;
    SecureBytes hmacSalt;
    SecureBytes iv;
    Keys keys;

    explicit NewContainerKeys(const QString &password);
    // The kept salts and keys, with an IV of its own.
    explicit NewContainerKeys(const SealingKeys &kept);
    // Writes the header at the start of container, which holds at least headerLength bytes.
    void writeHeader(QByteArray &container) const;
    // Appends the HMAC of everything before it; false when it cannot be computed.
    bool appendHmac(QByteArray &container) const;
};

// A new container of plaintext (any length) under password, with fresh salts and IV. Empty
// optional when the password is empty (refused rather than derived from) or the cipher fails.
std::optional<QByteArray> seal(QByteArrayView plaintext, const QString &password);

// Salts drawn once and the keys a password gives with them: containers sealed with them
// (sealWithKeys) cost no derivation each, and open with open() as any other.
struct SealingKeys
{
    SecureBytes encryptionSalt;
    SecureBytes hmacSalt;
    Keys keys;
};
// Fresh salts and their keys; none when the password is empty.
std::optional<SealingKeys> sealingKeys(const QString &password);
// A container as seal() makes it, with the keys' salts and an IV of its own.
std::optional<QByteArray> sealWithKeys(QByteArrayView plaintext, const SealingKeys &keys);

// The same, made within plaintext's own buffer, which it takes: when the caller holds no other
// reference to it, no copy of a large text sits beside its container. On failure the plaintext is
// lost.
std::optional<QByteArray> sealInPlace(QByteArray plaintext, const QString &password);

// Seals each plaintext as seal() does, side by side on worker threads; the results in the same order.
QList<std::optional<QByteArray>> sealAll(const QList<QByteArray> &plaintexts, const QString &password);

// Opens a container. The HMAC is checked, in constant time, before anything is decrypted; once it
// matches, only the HMAC decides, and a padding complaint of the cipher is no failure.
OpenResult open(QByteArrayView container, const QString &password);

// Opens each container as open() does, side by side on worker threads; the results in the same order.
QList<OpenResult> openAll(const QList<QByteArray> &containers, const QString &password);

// Whether the container that device holds, from its start to its end, opens with password, told by
// its HMAC alone: only the HMAC key is derived, nothing is decrypted and the bytes are read a piece
// at a time, so a large container is checked in little memory. Stopped when stop, given, turns true
// before the end.
Authenticity isAuthentic(QIODevice &device, const QString &password, const std::atomic_bool *stop = nullptr);

// Whether container has the shape open() needs (version, options, room for the header and the
// HMAC); derives no key, so it says nothing about the password or the bytes being intact.
bool isWellFormed(QByteArrayView container);

// count bytes from the system's secure generator; stops the program if the generator fails.
SecureBytes randomBytes(qsizetype count);

}
