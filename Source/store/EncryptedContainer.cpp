// SPDX-License-Identifier: MIT
#include "store/EncryptedContainer.h"

#include "platform/Crypto.h"
#include "platform/Parallel.h"

#include <QIODevice>

#include <cstring>
#include <vector>

namespace EncryptedContainer {

namespace {

struct Keys
{
    SecureBytes encryption;
    SecureBytes hmac;
};

// The two derivations are independent: they run side by side.
Keys deriveKeys(const QString &password, QByteArrayView encryptionSalt, QByteArrayView hmacSalt)
{
    const SecureBytes passwordBytes = SecureBytes::fromUtf8(password);
    Keys keys;
    Parallel::forEachIndex(2, [&](qsizetype index) {
        SecureBytes &key = index == 0 ? keys.encryption : keys.hmac;
        key = Crypto::pbkdf2HmacSha1(
            passwordBytes.view(), index == 0 ? encryptionSalt : hmacSalt, pbkdf2Iterations, keyLength);
    });
    return keys;
}

OpenResult failed(OpenFailure failure)
{
    return { std::nullopt, failure };
}

}

namespace {

// A new container's salts and IV, drawn in this order, and the keys the password gives with them.
struct Fresh
{
    SecureBytes encryptionSalt = Crypto::randomBytes(saltLength);
    SecureBytes hmacSalt = Crypto::randomBytes(saltLength);
    SecureBytes iv = Crypto::randomBytes(ivLength);
    Keys keys;

    explicit Fresh(const QString &password)
        : keys(deriveKeys(password, encryptionSalt.view(), hmacSalt.view()))
    { }

    // Writes the header at the start of container, which holds at least headerLength bytes.
    void writeHeader(QByteArray &container) const
    {
        char *header = container.data();
        header[0] = formatVersion;
        header[1] = passwordOptions;
        std::memcpy(header + 2, encryptionSalt.view().data(), saltLength);
        std::memcpy(header + 2 + saltLength, hmacSalt.view().data(), saltLength);
        std::memcpy(header + 2 + 2 * saltLength, iv.view().data(), ivLength);
    }

    // Appends the HMAC of everything before it; false when it cannot be computed.
    bool appendHmac(QByteArray &container) const
    {
        const SecureBytes hmac = Crypto::hmacSha256(keys.hmac.view(), container);
        if (hmac.size() != hmacLength)
            return false;
        container.append(hmac.view());
        return true;
    }
};

qsizetype ciphertextLength(qsizetype plaintextLength)
{
    return plaintextLength + Crypto::aesBlockLength - plaintextLength % Crypto::aesBlockLength;
}

}

std::optional<QByteArray> seal(QByteArrayView plaintext, const QString &password)
{
    if (password.isEmpty())
        return std::nullopt;
    const Fresh fresh(password);
    QByteArray container;
    container.reserve(headerLength + ciphertextLength(plaintext.size()) + hmacLength);
    container.resize(headerLength);
    fresh.writeHeader(container);
    // Encrypted straight into the container, so a large plaintext is not copied once more.
    if (!Crypto::aes256CbcEncryptAppending(fresh.keys.encryption.view(), fresh.iv.view(), plaintext, container)
        || !fresh.appendHmac(container))
        return std::nullopt;
    return container;
}

std::optional<QByteArray> sealInPlace(QByteArray plaintext, const QString &password)
{
    if (password.isEmpty())
        return std::nullopt;
    const Fresh fresh(password);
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

// The failure a container's header alone shows, if any.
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

OpenResult open(QByteArrayView container, const QString &password)
{
    if (const std::optional<OpenFailure> failure = headerFailure(container))
        return failed(*failure);
    return openWithKeys(container, deriveKeys(password, encryptionSaltOf(container), hmacSaltOf(container)));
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
        (encryption ? pair.encryption : pair.hmac) = Crypto::pbkdf2HmacSha1(passwordBytes.view(),
            encryption ? encryptionSaltOf(container) : hmacSaltOf(container), pbkdf2Iterations, keyLength);
    });
    Parallel::forEachIndex(qsizetype(wellFormed.size()), [&](qsizetype item) {
        const qsizetype index = wellFormed[size_t(item)];
        slots[index] = openWithKeys(containers.at(index), keys[size_t(item)]);
    });
    return results;
}

std::optional<bool> isAuthentic(QIODevice &device, const QString &password, const std::atomic_bool *stop)
{
    const qint64 size = device.size();
    if (!device.seek(0))
        return std::nullopt;
    const QByteArray header = device.read(headerLength);
    if (header.size() != qMin<qint64>(size, headerLength))
        return std::nullopt;
    if (headerFailure(header) || size < headerLength + hmacLength)
        return false;
    const SecureBytes passwordBytes = SecureBytes::fromUtf8(password);
    const SecureBytes key
        = Crypto::pbkdf2HmacSha1(passwordBytes.view(), hmacSaltOf(header), pbkdf2Iterations, keyLength);
    if (!device.seek(0))
        return std::nullopt;
    const SecureBytes computed = Crypto::hmacSha256(key.view(), device, size - hmacLength, stop);
    const QByteArray tag = device.read(hmacLength);
    if (computed.size() != hmacLength || tag.size() != hmacLength)
        return std::nullopt;
    return Crypto::constantTimeEquals(computed.view(), tag);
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
