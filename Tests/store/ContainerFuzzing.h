// SPDX-License-Identifier: MIT
#pragma once

#include "store/ContainerWriter.h"
#include "store/EncryptedContainer.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

// What the fuzz target of the streamed container reader checks, shared with the test that replays its
// findings. An input is a byte giving the most a read of the source hands over (1 to 255 bytes; 0:
// as much as asked), a byte choosing the password, then the container's bytes. Besides not
// crashing: whatever the reads' size, the streamed check and the reseal agree with open() of the
// whole bytes: a container that opens is found authentic and resealed into one that opens to the
// same plaintext, and one that does not open is never found authentic.
// The seeds are sealed with zero salts: the fuzzing build, which takes every salt for zeros to derive
// each password's keys once, opens them as every other build does.
namespace ContainerFuzzing {

inline QString password(char choice)
{
    return choice % 2 == 0 ? QStringLiteral("fuzzing password") : QStringLiteral("another password");
}

// A source whose reads hand over at most chunk bytes each, as a pipe or a network file system may.
class ChunkedSource : public QBuffer
{
public:
    ChunkedSource(const QByteArray &bytes, qint64 chunk)
        : m_chunk(chunk)
    {
        setData(bytes);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        return QBuffer::readData(data, m_chunk > 0 ? qMin(maxSize, m_chunk) : maxSize);
    }

private:
    qint64 m_chunk;
};

inline bool check(const QByteArray &input)
{
    if (input.size() < 2)
        return true;
    const qint64 chunk = quint8(input.at(0));
    const QString with = password(input.at(1));
    const QByteArray container = input.mid(2);
    const EncryptedContainer::OpenResult opened = EncryptedContainer::open(container, with);

    ChunkedSource checked(container, chunk);
    const EncryptedContainer::Authenticity found = EncryptedContainer::isAuthentic(checked, with);
    if ((found == EncryptedContainer::Authenticity::Authentic) != opened.ok())
        return false;

    ChunkedSource source(container, chunk);
    QByteArray resealed;
    QBuffer out(&resealed);
    out.open(QIODevice::WriteOnly);
    const ContainerWriter::ResealOutcome outcome = ContainerWriter::reseal(source, with, out);
    if ((outcome.source == EncryptedContainer::Authenticity::Authentic) != opened.ok())
        return false;
    if (!opened.ok())
        return true;
    return outcome.copy == ContainerWriter::WriteOutcome::Written
        && EncryptedContainer::open(resealed, with).plaintext == opened.plaintext;
}

}
