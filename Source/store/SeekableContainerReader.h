// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SecureBytes.h"
#include "store/EncryptedContainer.h"

#include <QByteArray>
#include <QIODevice>

#include <functional>
#include <optional>

// The plaintext of the container (EncryptedContainer) that a file holds, read at any place: for the
// picture decoders that seek or read ahead and back (TIFF, GIF, WebP), which the streamed reader
// (ContainerReader) cannot serve. Opening checks the whole container against its HMAC, a piece at a
// time and decrypting nothing; only a container found Authentic opens, and its reads then decrypt the
// pieces they fall in (CBC needs only the block before a piece). Little memory, whatever its size.
// The source must hold the same bytes while it is read: the library writes a side file once, under a
// temporary name, and never writes into it again, and a file replaced under its name stays the one the
// source has open. A reader asked to stop (shouldStop, looked at before each piece) hands out nothing
// more.
class SeekableContainerReader : public QIODevice
{
public:
    SeekableContainerReader(QIODevice &source, const QString &password, std::function<bool()> shouldStop = {});
    ~SeekableContainerReader() override;

    // Checks the container (read only): false when the source cannot be read, holds no container that
    // opens with the password, or the check was stopped; authenticity() says which.
    bool open(OpenMode mode) override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 position) override;

    // What the check found: Unreadable before open, and once a read of the source failed; Stopped once
    // shouldStop answered true.
    EncryptedContainer::Authenticity authenticity() const { return m_found; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    // The whole container through the HMAC; whether it matched (m_found says why not).
    bool check(const QByteArray &header, const EncryptedContainer::Keys &keys);
    // The plaintext of the piece that position falls in, into m_piece; false when it cannot be had.
    bool decryptPieceAt(qint64 position);
    // The ciphertext from offset (from its start), length bytes, or none when the source fails.
    std::optional<QByteArray> ciphertext(qint64 offset, qint64 length);
    bool stopped();

    QIODevice &m_source;
    QString m_password;
    std::function<bool()> m_shouldStop;
    EncryptedContainer::Authenticity m_found = EncryptedContainer::Authenticity::Unreadable;
    SecureBytes m_key;
    QByteArray m_iv;
    qint64 m_ciphertextLength = 0;
    qint64 m_size = 0;
    qint64 m_at = 0;
    qint64 m_pieceStart = 0;
    QByteArray m_piece;
};
