// SPDX-License-Identifier: MIT
#include "store/EncryptedContainer.h"

#include "platform/CipherStream.h"
#include "platform/Crypto.h"
#include "platform/HmacStream.h"
#include "platform/Parallel.h"
#include "platform/ProcessMemory.h"
#include "store/ContainerReader.h"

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
struct NewContainerKeys
{
    SecureBytes encryptionSalt = Crypto::randomBytes(saltLength);
    SecureBytes hmacSalt = Crypto::randomBytes(saltLength);
    SecureBytes iv = Crypto::randomBytes(ivLength);
    Keys keys;

    explicit NewContainerKeys(const QString &password)
        : keys(deriveKeys(password, encryptionSalt.view(), hmacSalt.view()))
    { }
    // The kept salts and keys, with an IV of its own.
    explicit NewContainerKeys(const SealingKeys &kept)
        : encryptionSalt(kept.encryptionSalt)
        , hmacSalt(kept.hmacSalt)
        , keys(kept.keys)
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

namespace {

// The piece a streamed container is encrypted and written in.
constexpr qsizetype pieceLength = 4 * 1024 * 1024;

// A short write is no failure yet: the rest is written again, and what stops that says why.
bool writeAll(QIODevice &out, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qint64 written = out.write(bytes.data(), bytes.size());
        if (written <= 0)
            return false;
        bytes = bytes.sliced(written);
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
// the disk work side by side. Stopped when feed answers false for a reason of its own.
WriteOutcome writeContainer(
    const NewContainerKeys &fresh, QIODevice &out, const std::function<bool(const Encrypt &encrypt)> &feed)
{
    CipherStream cipher(CipherStream::Direction::Encrypt, fresh.keys.encryption.view(), fresh.iv.view());
    HmacStream hmac(fresh.keys.hmac.view());
    QByteArray header(headerLength, Qt::Uninitialized);
    fresh.writeHeader(header);
    if (!cipher.isValid() || !hmac.update(header))
        return WriteOutcome::CipherFailed;
    if (!writeAll(out, header))
        return WriteOutcome::WriteFailed;

    PieceRelay relay;
    bool fed = false;
    bool encrypted = true;
    const auto make = [&] {
        const Encrypt encrypt = [&](QByteArrayView plaintext) {
            for (qsizetype at = 0; at < plaintext.size(); at += pieceLength) {
                std::optional<QByteArray> buffer = relay.emptyBuffer();
                if (!buffer)
                    return false;
                if (!cipher.update(plaintext.sliced(at, std::min(pieceLength, plaintext.size() - at)), *buffer)) {
                    encrypted = false;
                    return false;
                }
                relay.pass(std::move(*buffer));
            }
            return true;
        };
        fed = feed(encrypt);
        if (fed) {
            std::optional<QByteArray> padding = relay.emptyBuffer();
            encrypted = !padding || cipher.final(*padding);
            fed = padding && encrypted;
            if (fed)
                relay.pass(std::move(*padding));
        }
        relay.end();
    };
    std::thread maker;
    try {
        maker = std::thread(make);
    } catch (const std::system_error &) {
        return WriteOutcome::CipherFailed;
    }
    bool hashed = true;
    bool written = true;
    while (std::optional<QByteArray> piece = relay.next()) {
        if (hashed && written) {
            hashed = hmac.update(*piece);
            written = hashed && writeAll(out, *piece);
            if (!written)
                relay.stop();
        }
        relay.giveBack(std::move(*piece));
    }
    maker.join();
    if (!hashed || !encrypted)
        return WriteOutcome::CipherFailed;
    if (!written)
        return WriteOutcome::WriteFailed;
    if (!fed)
        return WriteOutcome::Stopped;
    const SecureBytes tag = hmac.final();
    if (tag.size() != hmacLength)
        return WriteOutcome::CipherFailed;
    return writeAll(out, tag.view()) ? WriteOutcome::Written : WriteOutcome::WriteFailed;
}
}

WriteOutcome sealTo(QByteArrayView plaintext, const QString &password, QIODevice &out)
{
    if (password.isEmpty())
        return WriteOutcome::Refused;
    const NewContainerKeys fresh(password);
    return writeContainer(fresh, out, [plaintext](const Encrypt &encrypt) { return encrypt(plaintext); });
}

WriteOutcome sealFrom(
    QIODevice &source, qint64 length, const QString &password, QIODevice &out, const std::function<bool()> &stop)
{
    if (password.isEmpty() || length < 0)
        return WriteOutcome::Refused;
    const NewContainerKeys fresh(password);
    // Read on the helper thread, a piece at a time, while this one writes.
    return writeContainer(fresh, out, [&](const Encrypt &encrypt) {
        QByteArray piece(std::min(pieceLength, std::max<qint64>(length, 1)), Qt::Uninitialized);
        for (qint64 left = length; left > 0;) {
            if (stop && stop())
                return false;
            const qint64 read = source.read(piece.data(), std::min<qint64>(left, piece.size()));
            if (read <= 0)
                return false;
            left -= read;
            if (!encrypt(QByteArrayView(piece.constData(), read)))
                return false;
        }
        return true;
    });
}

ResealOutcome reseal(QIODevice &source, const QString &password, QIODevice &out, const std::function<bool()> &stop)
{
    ResealOutcome result;
    if (password.isEmpty())
        return result;
    // The source's keys and the new container's side by side.
    ContainerReader reader(source, password, stop);
    bool opened = false;
    std::optional<NewContainerKeys> fresh;
    Parallel::forEachIndex(2, [&](qsizetype index) {
        if (index == 0)
            opened = reader.open(QIODevice::ReadOnly);
        else
            fresh.emplace(password);
    });
    if (!opened) {
        result.source = reader.finish();
        return result;
    }

    // Read, checked and decrypted on the helper thread, a piece at a time. A write that fails, or a
    // stop, ends the reading: the source is then Stopped, neither found whole nor damaged.
    Authenticity found = Authenticity::Stopped;
    result.copy = writeContainer(*fresh, out, [&](const Encrypt &encrypt) {
        QByteArray plaintext(pieceLength, Qt::Uninitialized);
        for (;;) {
            const qint64 read = reader.read(plaintext.data(), plaintext.size());
            if (read <= 0)
                break;
            if (!encrypt(QByteArrayView(plaintext.constData(), read)))
                return false;
        }
        found = reader.finish();
        return found == Authenticity::Authentic || found == Authenticity::NotAuthentic;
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
    const QByteArray header = readUpTo(device, headerLength);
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
