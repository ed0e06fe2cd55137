// SPDX-License-Identifier: MIT
#include "store/EncryptedContainer.h"

#include "platform/Crypto.h"
#include "platform/Parallel.h"
#include "platform/ProcessMemory.h"

#include <QHash>
#include <QIODevice>

#include <cstring>
#include <vector>

namespace EncryptedContainer {

namespace {

// One key of a container, from the password's bytes and one of its salts.
SecureBytes deriveKey(QByteArrayView password, QByteArrayView salt)
{
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Only in the build of the fuzz targets, which opens no library: every salt counts as zeros, and a
    // password's key is derived once, so that the fuzzer spends its time reading containers rather
    // than in PBKDF2. The fuzz seeds are sealed with zero salts, which any other build opens alike.
    Q_UNUSED(salt);
    static std::mutex derivedMutex;
    static QHash<QByteArray, SecureBytes> derived;
    const std::lock_guard lock(derivedMutex);
    const QByteArray key = password.toByteArray();
    if (const auto found = derived.constFind(key); found != derived.constEnd())
        return *found;
    return *derived.insert(
        key, Crypto::pbkdf2HmacSha1(password, QByteArray(saltLength, '\0'), pbkdf2Iterations, keyLength));
#else
    return Crypto::pbkdf2HmacSha1(password, salt, pbkdf2Iterations, keyLength);
#endif
}

// The two derivations are independent: they run side by side.
Keys deriveKeys(const QString &password, QByteArrayView encryptionSalt, QByteArrayView hmacSalt)
{
    const SecureBytes passwordBytes = SecureBytes::fromUtf8(password);
    Keys keys;
    Parallel::forEachIndex(2, [&](qsizetype index) {
        SecureBytes &key = index == 0 ? keys.encryption : keys.hmac;
        key = deriveKey(passwordBytes.view(), index == 0 ? encryptionSalt : hmacSalt);
    });
    return keys;
}

OpenResult failed(OpenFailure failure)
{
    return { std::nullopt, failure };
}

}

NewContainerKeys::NewContainerKeys(const QString &password)
    : encryptionSalt(Crypto::randomBytes(saltLength))
    , hmacSalt(Crypto::randomBytes(saltLength))
    , iv(Crypto::randomBytes(ivLength))
    , keys(deriveKeys(password, encryptionSalt.view(), hmacSalt.view()))
{ }

void NewContainerKeys::writeHeader(QByteArray &container) const
{
    char *header = container.data();
    header[0] = formatVersion;
    header[1] = passwordOptions;
    std::memcpy(header + 2, encryptionSalt.view().data(), saltLength);
    std::memcpy(header + 2 + saltLength, hmacSalt.view().data(), saltLength);
    std::memcpy(header + 2 + 2 * saltLength, iv.view().data(), ivLength);
}

bool NewContainerKeys::appendHmac(QByteArray &container) const
{
    const SecureBytes hmac = Crypto::hmacSha256(keys.hmac.view(), container);
    if (hmac.size() != hmacLength)
        return false;
    container.append(hmac.view());
    return true;
}

NewContainerKeys::NewContainerKeys(const SealingKeys &kept)
    : encryptionSalt(kept.encryptionSalt)
    , hmacSalt(kept.hmacSalt)
    , iv(Crypto::randomBytes(ivLength))
    , keys(kept.keys)
{ }

namespace {

qsizetype ciphertextLength(qsizetype plaintextLength)
{
    return plaintextLength + Crypto::aesBlockLength - plaintextLength % Crypto::aesBlockLength;
}

}

namespace {

std::optional<QByteArray> sealWith(QByteArrayView plaintext, const NewContainerKeys &fresh)
{
    // Made once at its full size; resizing within it allocates nothing more.
    QByteArray container = ProcessMemory::largeBuffer(headerLength + ciphertextLength(plaintext.size()) + hmacLength);
    container.resize(headerLength);
    fresh.writeHeader(container);
    // Encrypted straight into the container, so a large plaintext is not copied once more.
    if (!Crypto::aes256CbcEncryptAppending(fresh.keys.encryption.view(), fresh.iv.view(), plaintext, container)
        || !fresh.appendHmac(container))
        return std::nullopt;
    return container;
}

}

std::optional<QByteArray> seal(QByteArrayView plaintext, const QString &password)
{
    if (password.isEmpty())
        return std::nullopt;
    return sealWith(plaintext, NewContainerKeys(password));
}

std::optional<SealingKeys> sealingKeys(const QString &password)
{
    if (password.isEmpty())
        return std::nullopt;
    NewContainerKeys fresh(password);
    return SealingKeys { std::move(fresh.encryptionSalt), std::move(fresh.hmacSalt), std::move(fresh.keys) };
}

std::optional<QByteArray> sealWithKeys(QByteArrayView plaintext, const SealingKeys &keys)
{
    if (keys.encryptionSalt.size() != saltLength || keys.hmacSalt.size() != saltLength)
        return std::nullopt;
    return sealWith(plaintext, NewContainerKeys(keys));
}

std::optional<QByteArray> sealInPlace(QByteArray plaintext, const QString &password)
{
    if (password.isEmpty())
        return std::nullopt;
    const NewContainerKeys fresh(password);
    const qsizetype size = plaintext.size();
    QByteArray container = std::move(plaintext);
    // A shared buffer is copied here; one of its own grows where it lies where it can.
    container.reserve(headerLength + ciphertextLength(size) + hmacLength);
    container.resize(headerLength + size);
    std::memmove(container.data() + headerLength, container.constData(), size_t(size));
    fresh.writeHeader(container);
    if (!Crypto::aes256CbcEncryptInPlace(fresh.keys.encryption.view(), fresh.iv.view(), container, headerLength)
        || !fresh.appendHmac(container))
        return std::nullopt;
    return container;
}

QList<std::optional<QByteArray>> sealAll(const QList<QByteArray> &plaintexts, const QString &password)
{
    QList<std::optional<QByteArray>> results(plaintexts.size());
    std::optional<QByteArray> *slots = results.data();
    Parallel::forEachIndex(
        plaintexts.size(), [&](qsizetype index) { slots[index] = seal(plaintexts.at(index), password); });
    return results;
}

namespace {

QByteArrayView encryptionSaltOf(QByteArrayView container)
{
    return container.sliced(2, saltLength);
}

QByteArrayView hmacSaltOf(QByteArrayView container)
{
    return container.sliced(2 + saltLength, saltLength);
}

// A container whose header passed, with its keys derived.
OpenResult openWithKeys(QByteArrayView container, const Keys &keys)
{
    const QByteArrayView iv = container.sliced(2 + 2 * saltLength, ivLength);

    // The HMAC is the last 32 bytes. With fewer than 32 bytes after the header, those bytes stand
    // in for it (and can never match) and the ciphertext is empty.
    const qsizetype afterHeader = container.size() - headerLength;
    const qsizetype ciphertextLength = afterHeader >= hmacLength ? afterHeader - hmacLength : 0;
    const QByteArrayView authenticated = container.first(headerLength + ciphertextLength);
    const QByteArrayView tag = container.sliced(headerLength + ciphertextLength);

    const SecureBytes computed = Crypto::hmacSha256(keys.hmac.view(), authenticated);
    if (computed.size() != hmacLength || !Crypto::constantTimeEquals(computed.view(), tag))
        return failed(OpenFailure::Authentication);

    // Nothing is decrypted before the HMAC matched.
    const auto decrypted = Crypto::aes256CbcDecrypt(keys.encryption.view(), iv, authenticated.sliced(headerLength));
    if (!decrypted)
        return failed(OpenFailure::Authentication);
    // Only the HMAC decides: decrypted->paddingValid is deliberately not examined.
    return { decrypted->plaintext, std::nullopt };
}

}

std::optional<OpenFailure> headerFailure(QByteArrayView container)
{
    // The order of these checks decides which failure a malformed container reports.
    if (container.isEmpty() || container[0] != formatVersion)
        return OpenFailure::UnknownFormat;
    if (container.size() < headerLength)
        return OpenFailure::TooShort;
    if (container[1] != passwordOptions)
        return OpenFailure::WrongCredentialType;
    return std::nullopt;
}

Keys keysOf(QByteArrayView header, const QString &password)
{
    return deriveKeys(password, encryptionSaltOf(header), hmacSaltOf(header));
}

OpenResult open(QByteArrayView container, const QString &password)
{
    if (const std::optional<OpenFailure> failure = headerFailure(container))
        return failed(*failure);
    return openWithKeys(container, keysOf(container, password));
}

QByteArray readUpTo(QIODevice &device, qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 got = 0;
    while (got < length) {
        const qint64 read = device.read(bytes.data() + got, length - got);
        if (read <= 0)
            break;
        got += read;
    }
    bytes.truncate(got);
    return bytes;
}

QList<OpenResult> openAll(const QList<QByteArray> &containers, const QString &password)
{
    QList<OpenResult> results(containers.size());
    OpenResult *slots = results.data();
    std::vector<qsizetype> wellFormed;
    for (qsizetype index = 0; index < containers.size(); ++index) {
        if (const std::optional<OpenFailure> failure = headerFailure(containers.at(index)))
            slots[index] = failed(*failure);
        else
            wellFormed.push_back(index);
    }
    // Every key of every container side by side, in one round of threads: a few small containers
    // then take about as long as one.
    const SecureBytes passwordBytes = SecureBytes::fromUtf8(password);
    std::vector<Keys> keys(wellFormed.size());
    Parallel::forEachIndex(qsizetype(2 * wellFormed.size()), [&](qsizetype derivation) {
        const QByteArrayView container = containers.at(wellFormed[size_t(derivation / 2)]);
        Keys &pair = keys[size_t(derivation / 2)];
        const bool encryption = derivation % 2 == 0;
        (encryption ? pair.encryption : pair.hmac)
            = deriveKey(passwordBytes.view(), encryption ? encryptionSaltOf(container) : hmacSaltOf(container));
    });
    Parallel::forEachIndex(qsizetype(wellFormed.size()), [&](qsizetype item) {
        const qsizetype index = wellFormed[size_t(item)];
        slots[index] = openWithKeys(containers.at(index), keys[size_t(item)]);
    });
    return results;
}

std::optional<QByteArray> headerOf(QIODevice &device, Authenticity *found)
{
    const qint64 size = device.size();
    *found = Authenticity::Unreadable;
    if (!device.seek(0))
        return std::nullopt;
    QByteArray header = readUpTo(device, headerLength);
    if (header.size() != qMin<qint64>(size, headerLength))
        return std::nullopt;
    *found = Authenticity::NotAuthentic;
    if (headerFailure(header) || size < headerLength + hmacLength)
        return std::nullopt;
    return header;
}

Authenticity isAuthentic(QIODevice &device, const QString &password, const std::atomic_bool *stop)
{
    const qint64 size = device.size();
    Authenticity found = Authenticity::Unreadable;
    const std::optional<QByteArray> header = headerOf(device, &found);
    if (!header)
        return found;
    const SecureBytes passwordBytes = SecureBytes::fromUtf8(password);
    const SecureBytes key = deriveKey(passwordBytes.view(), hmacSaltOf(*header));
    if (!device.seek(0))
        return Authenticity::Unreadable;
    const SecureBytes computed = Crypto::hmacSha256(key.view(), device, size - hmacLength, stop);
    if (stop && *stop)
        return Authenticity::Stopped;
    const QByteArray tag = readUpTo(device, hmacLength);
    if (computed.size() != hmacLength || tag.size() != hmacLength)
        return Authenticity::Unreadable;
    return Crypto::constantTimeEquals(computed.view(), tag) ? Authenticity::Authentic : Authenticity::NotAuthentic;
}

bool isWellFormed(QByteArrayView container)
{
    return container.size() >= headerLength + hmacLength && container[0] == formatVersion
        && container[1] == passwordOptions;
}

SecureBytes randomBytes(qsizetype count)
{
    return Crypto::randomBytes(count);
}

}
