// SPDX-License-Identifier: MIT
#include "store/ContainerWriter.h"

#include "platform/CipherStream.h"
#include "platform/Crypto.h"
#include "platform/HmacStream.h"
#include "platform/Parallel.h"
#include "store/ContainerReader.h"

#include <QIODevice>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ContainerWriter {

using EncryptedContainer::Authenticity;
using EncryptedContainer::NewContainerKeys;
using EncryptedContainer::headerLength;
using EncryptedContainer::hmacLength;

namespace {

// The piece a streamed container is encrypted and written in.
constexpr qsizetype pieceLength = Crypto::streamPieceLength;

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

}
