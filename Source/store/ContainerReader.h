// SPDX-License-Identifier: MIT
#pragma once

#include "store/EncryptedContainer.h"

#include <QByteArray>
#include <QIODevice>

#include <functional>
#include <memory>
#include <optional>

class CipherStream;
class HmacStream;

// The plaintext of the container (EncryptedContainer) that a device holds, read from it a piece at a
// time: a large container is opened in little memory. Its check can only end with its last bytes, so
// what it hands out is worth keeping only once finish() found it Authentic; until then a reader keeps
// it to itself (a file it writes under a temporary name, a picture it has not shown yet). A sequential
// device, read only; its source is read from its start to its end and must outlive it. A reader that
// is asked to stop (shouldStop, looked at before each piece) hands out nothing more.
class ContainerReader : public QIODevice
{
public:
    ContainerReader(QIODevice &source, const QString &password, std::function<bool()> shouldStop = {});
    ~ContainerReader() override;

    // Reads the header and derives the keys. False when the source cannot be read or holds no
    // container that could open: finish() then says which.
    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

    // What the source holds at the most once opened: the plaintext is shorter by its padding.
    qint64 plaintextBound() const;
    // How much of the source has been read, for a progress.
    qint64 sourceBytesRead() const { return m_sourceRead; }

    // Whether the source was read to its end, or given up (stopped, or failing).
    bool hasEnded() const { return m_found.has_value(); }
    // Reads what is left of the source through the check alone, decrypting nothing, and answers what
    // the check found: Stopped when it was asked to stop first, Unreadable when the source failed.
    EncryptedContainer::Authenticity finish();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    // The next piece of the source into m_plaintext; false when there is none or it failed.
    bool decryptNextPiece();
    // After the last piece: the HMAC read and compared.
    void checkTag();

    QIODevice &m_source;
    QString m_password;
    std::function<bool()> m_shouldStop;
    qint64 m_ciphertextLeft = 0;
    qint64 m_sourceRead = 0;
    std::unique_ptr<CipherStream> m_cipher;
    std::unique_ptr<HmacStream> m_check;
    QByteArray m_ciphertext;
    QByteArray m_plaintext;
    qsizetype m_plaintextAt = 0;
    std::optional<EncryptedContainer::Authenticity> m_found;
};
