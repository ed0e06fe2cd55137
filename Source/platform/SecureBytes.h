// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// A byte buffer for secrets (keys, password bytes). It owns one heap block that is never shared
// and wipes it when the buffer is destroyed, cleared or assigned over.
class SecureBytes
{
public:
    SecureBytes() = default;
    explicit SecureBytes(qsizetype size); // zero-filled
    explicit SecureBytes(QByteArrayView bytes);
    SecureBytes(const SecureBytes &other);
    SecureBytes(SecureBytes &&other) noexcept;
    SecureBytes &operator=(const SecureBytes &other);
    SecureBytes &operator=(SecureBytes &&other) noexcept;
    ~SecureBytes();

    // The UTF-8 bytes of a text, with no terminator and no normalisation. The intermediate
    // QByteArray is wiped before it is released.
    static SecureBytes fromUtf8(const QString &text);

    unsigned char *data() { return m_data.get(); }
    const unsigned char *data() const { return m_data.get(); }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArrayView view() const { return QByteArrayView(m_data.get(), m_size); }

    // A plain copy; whoever takes it decides how long the secret lives.
    QByteArray toByteArray() const { return view().toByteArray(); }

    void clear();

private:
    std::unique_ptr<unsigned char[]> m_data;
    qsizetype m_size = 0;
};

// Empties a QByteArray, wiping its bytes first when no other QByteArray shares them.
void wipeByteArray(QByteArray &bytes);
// Empties a QString the same way.
void wipeString(QString &text);
