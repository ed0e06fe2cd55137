// SPDX-License-Identifier: MIT
#include "store/EncryptedContainer.h"

#include "platform/CipherStream.h"
#include "platform/Crypto.h"
#include "platform/HmacStream.h"
#include "platform/Parallel.h"
#include "platform/ProcessMemory.h"

#include <QIODevice>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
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

namespace {

// The piece a streamed container is encrypted and written in.
constexpr qsizetype pieceLength = 4 * 1024 * 1024;

// A write the device takes in part (a disk filling up) is followed by one of the rest, which then
// fails with the device's own reason.
bool writeAll(QIODevice &out, QByteArrayView bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const qint64 written = out.write(bytes.data() + at, bytes.size() - at);
        if (written <= 0)
            return false;
        at += written;
    }
    return true;
}

// Pieces handed from the thread that makes them to the one that writes them, through a few buffers
// that go round: the memory stays bounded, and once touched it stays warm.
class PieceRelay
{
public:
    // The maker's side: an emptied buffer to fill, once one is free; none when the writer gave up.
    std::optional<QByteArray> emptyBuffer()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped || !m_free.empty(); });
        if (m_stopped)
            return std::nullopt;
        QByteArray buffer = std::move(m_free.back());
        m_free.pop_back();
        buffer.resize(0);
        return buffer;
    }
    void pass(QByteArray piece)
    {
        const std::lock_guard lock(m_mutex);
        m_full.push_back(std::move(piece));
        m_changed.notify_all();
    }
    void end()
    {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }
    // The writer's side: the next piece; none after the last.
    std::optional<QByteArray> next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ended || !m_full.empty(); });
        if (m_full.empty())
            return std::nullopt;
        QByteArray piece = std::move(m_full.front());
        m_full.pop_front();
        return piece;
    }
    void giveBack(QByteArray buffer)
    {
        const std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(buffer));
        m_changed.notify_all();
    }
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<QByteArray> m_free = std::vector<QByteArray>(3);
    std::deque<QByteArray> m_full;
    bool m_ended = false;
    bool m_stopped = false;
};

// Encrypts plaintext it is given piece by piece, for a helper thread; false once the writer gave up.
using Encrypt = std::function<bool(QByteArrayView plaintext)>;

// Writes a new container with fresh's salts, IV and keys to out: the header, the ciphertext of what
// feed hands to the Encrypt it is given, the padding and the HMAC. feed runs on a helper thread,
// which encrypts there while this thread adds the pieces to the HMAC and writes them: the cipher and
// the disk work side by side. False when feed answers false, the cipher fails or a write fails.
bool writeContainer(const Fresh &fresh, QIODevice &out, const std::function<bool(const Encrypt &encrypt)> &feed)
{
    CipherStream cipher(CipherStream::Direction::Encrypt, fresh.keys.encryption.view(), fresh.iv.view());
    HmacStream hmac(fresh.keys.hmac.view());
    QByteArray header(headerLength, Qt::Uninitialized);
    fresh.writeHeader(header);
    if (!cipher.isValid() || !hmac.update(header) || !writeAll(out, header))
        return false;

    PieceRelay relay;
    bool fed = false;
    const auto make = [&] {
        const Encrypt encrypt = [&](QByteArrayView plaintext) {
            for (qsizetype at = 0; at < plaintext.size(); at += pieceLength) {
                std::optional<QByteArray> buffer = relay.emptyBuffer();
                if (!buffer
                    || !cipher.update(plaintext.sliced(at, std::min(pieceLength, plaintext.size() - at)), *buffer))
                    return false;
                relay.pass(std::move(*buffer));
            }
            return true;
        };
        fed = feed(encrypt);
        if (fed) {
            std::optional<QByteArray> padding = relay.emptyBuffer();
            fed = padding && cipher.final(*padding);
            if (fed)
                relay.pass(std::move(*padding));
        }
        relay.end();
    };
    std::thread maker;
    try {
        maker = std::thread(make);
    } catch (const std::system_error &) {
        return false;
    }
    bool written = true;
    while (std::optional<QByteArray> piece = relay.next()) {
        written = written && hmac.update(*piece) && writeAll(out, *piece);
        relay.giveBack(std::move(*piece));
        if (!written)
            relay.stop();
    }
    maker.join();
    if (!written || !fed)
        return false;
    const SecureBytes tag = hmac.final();
    return tag.size() == hmacLength && writeAll(out, tag.view());
}
}

bool sealTo(QByteArrayView plaintext, const QString &password, QIODevice &out)
{
    if (password.isEmpty())
        return false;
    const Fresh fresh(password);
    return writeContainer(fresh, out, [plaintext](const Encrypt &encrypt) { return encrypt(plaintext); });
}

SealingFrom sealFrom(
    QIODevice &source, qint64 length, const QString &password, QIODevice &out, const std::atomic_bool *stop)
{
    if (password.isEmpty() || length < 0)
        return SealingFrom::NotWritten;
    const Fresh fresh(password);
    // Read on the helper thread, a piece at a time, while this one writes.
    SealingFrom found = SealingFrom::NotWritten;
    const bool written = writeContainer(fresh, out, [&](const Encrypt &encrypt) {
        QByteArray piece(std::min(pieceLength, std::max<qint64>(length, 1)), Qt::Uninitialized);
        for (qint64 left = length; left > 0;) {
            if (stop && *stop) {
                found = SealingFrom::Stopped;
                return false;
            }
            const qint64 read = source.read(piece.data(), std::min<qint64>(left, piece.size()));
            if (read <= 0) {
                found = SealingFrom::SourceUnreadable;
                return false;
            }
            left -= read;
            if (!encrypt(QByteArrayView(piece.constData(), read)))
                return false;
        }
        return true;
    });
    return written ? SealingFrom::Sealed : found;
}

Resealing reseal(QIODevice &source, const QString &password, QIODevice &out)
{
    Resealing result;
    const qint64 size = source.size();
    if (password.isEmpty() || !source.seek(0))
        return result;
    const QByteArray header = source.read(headerLength);
    if (header.size() != qMin<qint64>(size, headerLength))
        return result;
    if (headerFailure(header) || size < headerLength + hmacLength) {
        result.source = Authenticity::NotAuthentic;
        return result;
    }
    // The source's two keys and the new container's, all side by side.
    const SecureBytes passwordBytes = SecureBytes::fromUtf8(password);
    Keys keys;
    std::optional<Fresh> fresh;
    Parallel::forEachIndex(3, [&](qsizetype index) {
        if (index == 2)
            fresh.emplace(password);
        else
            (index == 0 ? keys.encryption : keys.hmac) = Crypto::pbkdf2HmacSha1(passwordBytes.view(),
                index == 0 ? encryptionSaltOf(header) : hmacSaltOf(header), pbkdf2Iterations, keyLength);
    });

    // Read, checked and decrypted on the helper thread, a piece at a time. A write that fails stops
    // the reading: the source is then Stopped, neither found whole nor damaged.
    Authenticity found = Authenticity::Stopped;
    result.written = writeContainer(*fresh, out, [&](const Encrypt &encrypt) {
        CipherStream decryption(
            CipherStream::Direction::Decrypt, keys.encryption.view(), header.sliced(2 + 2 * saltLength, ivLength));
        HmacStream check(keys.hmac.view());
        if (!decryption.isValid() || !check.update(header))
            return false;
        QByteArray ciphertext(pieceLength, Qt::Uninitialized);
        QByteArray plaintext;
        plaintext.reserve(pieceLength + Crypto::aesBlockLength);
        for (qint64 left = size - headerLength - hmacLength; left > 0;) {
            const qint64 read = source.read(ciphertext.data(), std::min<qint64>(left, pieceLength));
            if (read <= 0) {
                found = Authenticity::Unreadable;
                return false;
            }
            left -= read;
            const QByteArrayView piece(ciphertext.constData(), read);
            plaintext.resize(0);
            if (!check.update(piece) || !decryption.update(piece, plaintext) || !encrypt(plaintext))
                return false;
        }
        const QByteArray tag = source.read(hmacLength);
        if (tag.size() != hmacLength) {
            found = Authenticity::Unreadable;
            return false;
        }
        // Only the HMAC decides: a padding the cipher complains of leaves out the last block, as
        // open() does.
        plaintext.resize(0);
        decryption.final(plaintext);
        if (!encrypt(plaintext))
            return false;
        const SecureBytes computed = check.final();
        if (computed.size() != hmacLength)
            return false;
        found = Crypto::constantTimeEquals(computed.view(), tag) ? Authenticity::Authentic : Authenticity::NotAuthentic;
        return true;
    });
    result.source = found;
    return result;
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

Authenticity isAuthentic(QIODevice &device, const QString &password, const std::atomic_bool *stop)
{
    const qint64 size = device.size();
    if (!device.seek(0))
        return Authenticity::Unreadable;
    const QByteArray header = device.read(headerLength);
    if (header.size() != qMin<qint64>(size, headerLength))
        return Authenticity::Unreadable;
    if (headerFailure(header) || size < headerLength + hmacLength)
        return Authenticity::NotAuthentic;
    const SecureBytes passwordBytes = SecureBytes::fromUtf8(password);
    const SecureBytes key
        = Crypto::pbkdf2HmacSha1(passwordBytes.view(), hmacSaltOf(header), pbkdf2Iterations, keyLength);
    if (!device.seek(0))
        return Authenticity::Unreadable;
    const SecureBytes computed = Crypto::hmacSha256(key.view(), device, size - hmacLength, stop);
    if (stop && *stop)
        return Authenticity::Stopped;
    const QByteArray tag = device.read(hmacLength);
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
