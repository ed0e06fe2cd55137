// SPDX-License-Identifier: MIT
#include "store/SeekableContainerReader.h"

#include "platform/CipherStream.h"
#include "platform/Crypto.h"
#include "platform/HmacStream.h"

#include <cstring>

namespace {

// The piece decrypted at once, and read through the check: a multiple of the cipher's block. Decoders
// read a few kilobytes at a time, mostly forward.
constexpr qint64 PieceLength = 1024 * 1024;
constexpr qint64 BlockLength = Crypto::aesBlockLength;

}

// Only a reference to source is kept, so the source must outlive the reader; nothing is read until
// open().
SeekableContainerReader::SeekableContainerReader(
    QIODevice &source, const QString &password, std::function<bool()> shouldStop)
    : m_source(source)
    , m_password(password)
    , m_shouldStop(std::move(shouldStop))
{ }

SeekableContainerReader::~SeekableContainerReader() = default;

// True only when a callback is set and answers true. It then records Stopped, and decryptPieceAt
// needs Authentic, so it refuses every later piece.
bool SeekableContainerReader::stopped()
{
    if (!m_shouldStop || !m_shouldStop())
        return false;
    m_found = EncryptedContainer::Authenticity::Stopped;
    return true;
}

bool SeekableContainerReader::open(OpenMode mode)
{
    using EncryptedContainer::Authenticity;
    if ((mode & ReadWrite) != ReadOnly || isOpen())
        return false;
    m_found = Authenticity::Unreadable;
    // An empty password never opens: no header is read and authenticity() stays Unreadable.
    const std::optional<QByteArray> read
        = m_password.isEmpty() ? std::nullopt : EncryptedContainer::headerOf(m_source, &m_found);
    if (!read)
        return false;
    const QByteArray &header = *read;
    // Example: a header, 48 ciphertext bytes and the tag make m_ciphertextLength 48.
    m_ciphertextLength = m_source.size() - EncryptedContainer::headerLength - EncryptedContainer::hmacLength;
    const EncryptedContainer::Keys keys = EncryptedContainer::keysOf(header, m_password);
    // The HMAC runs over the whole file before the key is kept, so a wrong password or altered
    // bytes never reach the cipher.
    if (!check(header, keys))
        return false;
    // What the writer never makes cannot be read a block at a time: no whole block, or a part of one.
    if (m_ciphertextLength < BlockLength || m_ciphertextLength % BlockLength != 0) {
        // With AES's 16-byte block, 40 ciphertext bytes (40 % 16 = 8) end here as NotAuthentic.
        m_found = Authenticity::NotAuthentic;
        return false;
    }
    m_key = keys.encryption;
    m_iv = header.right(EncryptedContainer::ivLength);
    // The plaintext's length: the last block less its padding. Only the HMAC decides, as open() does: a
    // padding the cipher complains of leaves the last block out.
    const qint64 lastStart = m_ciphertextLength - BlockLength;
    // CBC decrypts a block with the ciphertext block before it as its IV, and a single-block
    // ciphertext uses the header's IV. For 48 bytes, lastStart is 32 and the IV is bytes 16 to 32.
    const std::optional<QByteArray> iv
        = lastStart > 0 ? ciphertext(lastStart - BlockLength, BlockLength) : std::optional<QByteArray>(m_iv);
    const std::optional<QByteArray> last = ciphertext(lastStart, BlockLength);
    if (!iv || !last)
        return false;
    CipherStream cipher(CipherStream::Direction::Decrypt, m_key.view(), *iv);
    QByteArray tail;
    if (!cipher.isValid() || !cipher.update(*last, tail))
        return false;
    cipher.final(tail);
    // If the last block carries 5 bytes of padding, tail holds 11 bytes, and a 48-byte ciphertext
    // gives m_size 32 + 11 = 43.
    m_size = lastStart + tail.size();
    m_at = 0;
    m_piece.clear();
    m_found = Authenticity::Authentic;
    // Unbuffered: the decoders' reads come here as they are, and the pieces are this device's buffer.
    return QIODevice::open(mode | Unbuffered);
}

bool SeekableContainerReader::check(const QByteArray &header, const EncryptedContainer::Keys &keys)
{
    using EncryptedContainer::Authenticity;
    HmacStream hmac(keys.hmac.view());
    m_found = Authenticity::Unreadable;
    if (!hmac.update(header))
        return false;
    QByteArray piece;
    for (qint64 left = m_ciphertextLength; left > 0;) {
        if (stopped())
            return false;
        // readUpTo may return fewer bytes: the loop counts what arrived and asks again. An empty
        // read (end of file or error) leaves m_found Unreadable.
        piece = EncryptedContainer::readUpTo(m_source, std::min(left, PieceLength));
        if (piece.isEmpty() || !hmac.update(piece))
            return false;
        left -= piece.size();
    }
    const QByteArray tag = EncryptedContainer::readUpTo(m_source, EncryptedContainer::hmacLength);
    const SecureBytes computed = hmac.final();
    if (tag.size() != EncryptedContainer::hmacLength || computed.size() != EncryptedContainer::hmacLength)
        return false;
    const bool matches = Crypto::constantTimeEquals(computed.view(), tag);
    m_found = matches ? Authenticity::Authentic : Authenticity::NotAuthentic;
    return matches;
}

std::optional<QByteArray> SeekableContainerReader::ciphertext(qint64 offset, qint64 length)
{
    if (!m_source.seek(EncryptedContainer::headerLength + offset))
        return std::nullopt;
    QByteArray bytes = EncryptedContainer::readUpTo(m_source, length);
    if (bytes.size() != length)
        return std::nullopt;
    return bytes;
}

bool SeekableContainerReader::seek(qint64 position)
{
    // Reads follow m_at, so it moves together with QIODevice's position here. A position at or
    // past size() makes readData return 0.
    if (position < 0 || !QIODevice::seek(position))
        return false;
    m_at = position;
    return true;
}

bool SeekableContainerReader::decryptPieceAt(qint64 position)
{
    using EncryptedContainer::Authenticity;
    m_piece.clear();
    // Clearing first leaves no stale piece after a failure. Before open, after a stop or after a
    // failed read, m_found is not Authentic, so every read fails.
    if (m_found != Authenticity::Authentic || stopped())
        return false;
    // Pieces start at multiples of PieceLength. A position 2.5 MiB in gives start 2 MiB, and end
    // at 3 MiB or at the ciphertext's end, whichever comes first.
    const qint64 start = position - position % PieceLength;
    const qint64 end = std::min(start + PieceLength, m_ciphertextLength);
    const bool last = end == m_ciphertextLength;
    // The block before is the piece's IV; the block after lets the cipher release the piece's last one.
    const std::optional<QByteArray> iv
        = start > 0 ? ciphertext(start - BlockLength, BlockLength) : std::optional<QByteArray>(m_iv);
    const std::optional<QByteArray> bytes = ciphertext(start, end - start + (last ? 0 : BlockLength));
    if (!iv || !bytes) {
        // A failed source read turns m_found to Unreadable, so this reader refuses every later
        // piece.
        m_found = Authenticity::Unreadable;
        return false;
    }
    CipherStream cipher(CipherStream::Direction::Decrypt, m_key.view(), *iv);
    if (!cipher.isValid() || !cipher.update(*bytes, m_piece)) {
        m_piece.clear();
        m_found = Authenticity::Unreadable;
        return false;
    }
    if (last)
        cipher.final(m_piece);
    // The length found at open caps the piece, so the last piece never goes past size(), whatever
    // final() gave.
    m_piece.truncate(qsizetype(std::min(end, m_size) - start));
    m_pieceStart = start;
    return true;
}

qint64 SeekableContainerReader::readData(char *data, qint64 maxSize)
{
    qint64 given = 0;
    while (given < maxSize && m_at < m_size) {
        // The test also holds when m_piece is empty. Example: at 1 MiB - 100, a read of 300 copies
        // 100 bytes, decrypts the next piece and copies 200 more.
        if ((m_at < m_pieceStart || m_at >= m_pieceStart + m_piece.size()) && !decryptPieceAt(m_at))
            return given > 0 ? given : -1;
        const qint64 count = std::min(maxSize - given, m_pieceStart + m_piece.size() - m_at);
        std::memcpy(data + given, m_piece.constData() + (m_at - m_pieceStart), size_t(count));
        m_at += count;
        given += count;
    }
    return given;
}

qint64 SeekableContainerReader::writeData(const char *, qint64)
{
    // Writes always fail; open() admits read-only modes only.
    return -1;
}
