// SPDX-License-Identifier: MIT
#include "store/ContainerReader.h"

#include "platform/CipherStream.h"
#include "platform/Crypto.h"
#include "platform/HmacStream.h"

#include <cstring>

namespace {

// The piece the source is read, checked and decrypted in.
constexpr qint64 PieceLength = Crypto::streamPieceLength;

}

// The password is copied; the source is held by reference and not touched until open().
ContainerReader::ContainerReader(QIODevice &source, const QString &password, std::function<bool()> shouldStop)
    : m_source(source)
    , m_password(password)
    , m_shouldStop(std::move(shouldStop))
{ }

ContainerReader::~ContainerReader() = default;

bool ContainerReader::open(OpenMode mode)
{
    using EncryptedContainer::Authenticity;
    // Any write bit, as in ReadWrite or WriteOnly, refuses to open and leaves no verdict.
    if ((mode & ReadWrite) != ReadOnly)
        return false;
    // Set before the early returns, so a failed open leaves finish() an answer.
    m_found = Authenticity::Unreadable;
    // Taken before the header is read: with the header and tag lengths it gives the ciphertext's
    // length.
    const qint64 size = m_source.size();
    Authenticity found = Authenticity::Unreadable;
    const std::optional<QByteArray> read
        = m_password.isEmpty() ? std::nullopt : EncryptedContainer::headerOf(m_source, &found);
    m_found = found;
    if (!read)
        return false;
    const QByteArray &header = *read;
    const EncryptedContainer::Keys keys = EncryptedContainer::keysOf(header, m_password);
    m_cipher = std::make_unique<CipherStream>(CipherStream::Direction::Decrypt, keys.encryption.view(),
        QByteArrayView(header).sliced(EncryptedContainer::headerLength - EncryptedContainer::ivLength));
    m_check = std::make_unique<HmacStream>(keys.hmac.view());
    // Stays the verdict if the cipher or the HMAC fails to set up just below.
    m_found = Authenticity::Unreadable;
    // The header is covered by the HMAC too, so it is fed before any ciphertext.
    if (!m_cipher->isValid() || !m_check->update(header))
        return false;
    // No verdict yet: reads may proceed, and atEnd stays false until one is found.
    m_found.reset();
    m_sourceRead = header.size();
    // The bytes between the header and the tag; decryptNextPiece and finish count them down to 0.
    m_ciphertextLeft = size - EncryptedContainer::headerLength - EncryptedContainer::hmacLength;
    // Room for a whole piece plus the block the cipher held back from the piece before.
    m_plaintext.reserve(PieceLength + Crypto::aesBlockLength);
    return QIODevice::open(mode);
}

bool ContainerReader::atEnd() const
{
    // Needs a verdict as well as no buffered plaintext: before the source ends the reader is never
    // at its end.
    return m_found && m_plaintextAt >= m_plaintext.size() && QIODevice::bytesAvailable() == 0;
}

qint64 ContainerReader::bytesAvailable() const
{
    // Decrypted bytes not yet handed out, plus whatever QIODevice buffers itself.
    return m_plaintext.size() - m_plaintextAt + QIODevice::bytesAvailable();
}

qint64 ContainerReader::plaintextBound() const
{
    // The ciphertext's length; the plaintext is shorter by its padding.
    return isOpen() ? m_source.size() - EncryptedContainer::headerLength - EncryptedContainer::hmacLength : 0;
}

qint64 ContainerReader::readData(char *data, qint64 maxSize)
{
    qint64 given = 0;
    while (given < maxSize) {
        // Refills only when the buffer is used up; a failed refill ends the loop with what was
        // given so far.
        if (m_plaintextAt >= m_plaintext.size() && !decryptNextPiece())
            break;
        const qint64 count = std::min<qint64>(maxSize - given, m_plaintext.size() - m_plaintextAt);
        std::memcpy(data + given, m_plaintext.constData() + m_plaintextAt, size_t(count));
        m_plaintextAt += count;
        given += count;
    }
    if (given > 0)
        return given;
    // With nothing given: 0 once the tag was checked, whether it matched or not, and -1 for
    // Stopped or Unreadable, so a caller can tell an end from a failure.
    return m_found == EncryptedContainer::Authenticity::Authentic
            || m_found == EncryptedContainer::Authenticity::NotAuthentic
        ? 0
        : -1;
}

qint64 ContainerReader::writeData(const char *, qint64)
{
    // Read only: every write fails.
    return -1;
}

bool ContainerReader::decryptNextPiece()
{
    using EncryptedContainer::Authenticity;
    m_plaintext.resize(0);
    m_plaintextAt = 0;
    // The cipher keeps its last block back: a short piece may give nothing yet.
    while (m_plaintext.isEmpty() && !m_found) {
        // Looked at before each piece, so a stop takes effect at a piece boundary.
        if (m_shouldStop && m_shouldStop()) {
            m_found = Authenticity::Stopped;
            break;
        }
        if (m_ciphertextLeft > 0) {
            // A whole piece, or whatever is left for the last one.
            m_ciphertext.resize(qsizetype(std::min(m_ciphertextLeft, PieceLength)));
            const qint64 read = m_source.read(m_ciphertext.data(), m_ciphertext.size());
            // A source that ends before the expected length, or fails, is Unreadable.
            if (read <= 0) {
                m_found = Authenticity::Unreadable;
                break;
            }
            m_ciphertextLeft -= read;
            m_sourceRead += read;
            const QByteArrayView piece(m_ciphertext.constData(), read);
            // The HMAC is fed the same ciphertext that is decrypted, so when the tag is checked it
            // has covered every byte handed out.
            if (!m_check->update(piece) || !m_cipher->update(piece, m_plaintext)) {
                m_found = Authenticity::Unreadable;
                break;
            }
        }
        // Reached in the same pass as the last piece, so the held-back block joins that piece's
        // plaintext.
        if (m_ciphertextLeft == 0) {
            // Only the HMAC decides: a padding the cipher complains of leaves out the last block, as
            // EncryptedContainer::open does.
            m_cipher->final(m_plaintext);
            checkTag();
        }
    }
    // False once a verdict is reached with nothing more to give.
    return !m_plaintext.isEmpty();
}

void ContainerReader::checkTag()
{
    using EncryptedContainer::Authenticity;
    // The tag follows the ciphertext directly, since exactly the counted ciphertext bytes were
    // read.
    const QByteArray tag = EncryptedContainer::readUpTo(m_source, EncryptedContainer::hmacLength);
    m_sourceRead += qMax<qint64>(0, tag.size());
    const SecureBytes computed = m_check->final();
    // A short tag, as in a truncated file, or a failed HMAC computation is Unreadable, not
    // NotAuthentic.
    if (tag.size() != EncryptedContainer::hmacLength || computed.size() != EncryptedContainer::hmacLength)
        m_found = Authenticity::Unreadable;
    else
        m_found
            = Crypto::constantTimeEquals(computed.view(), tag) ? Authenticity::Authentic : Authenticity::NotAuthentic;
}

EncryptedContainer::Authenticity ContainerReader::finish()
{
    using EncryptedContainer::Authenticity;
    // A verdict, once found, is given again on every later call.
    if (m_found)
        return *m_found;
    // Reached only when open() was never called or refused the mode, since any later failure
    // leaves a verdict.
    if (!isOpen())
        return Authenticity::Unreadable;
    // The rest through the HMAC alone: what is not read is not decrypted.
    m_plaintext.resize(0);
    m_plaintextAt = 0;
    while (m_ciphertextLeft > 0) {
        if (m_shouldStop && m_shouldStop())
            return *(m_found = Authenticity::Stopped);
        m_ciphertext.resize(qsizetype(std::min(m_ciphertextLeft, PieceLength)));
        const qint64 read = m_source.read(m_ciphertext.data(), m_ciphertext.size());
        // As when decrypting, a short read or a failed HMAC update is Unreadable.
        if (read <= 0 || !m_check->update(QByteArrayView(m_ciphertext.constData(), read)))
            return *(m_found = Authenticity::Unreadable);
        m_ciphertextLeft -= read;
        m_sourceRead += read;
    }
    checkTag();
    return *m_found;
}
