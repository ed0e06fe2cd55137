// SPDX-License-Identifier: MIT
#pragma once

#include "store/EncryptedContainer.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

class QIODevice;

// Containers (EncryptedContainer) written to a device a piece at a time, the plaintext encrypted on a
// helper thread while this one writes: from bytes, from another device, or from another container
// read with ContainerReader and sealed afresh.
namespace ContainerWriter {

// What a write of a container to a device came to.
enum class WriteOutcome
{
    Written,
    Refused, // the password is empty
    CipherFailed, // the cipher or the HMAC failed, or no thread could be made for it
    WriteFailed, // the device took not every byte: its errorString() says why
    Stopped, // the source could not be read to its end, or the caller stopped it
};

// Writes the container that seal() (EncryptedContainer) would make of plaintext to out, a piece at a time: no buffer as
// large as the container is made. Anything but Written leaves in out part of a container.
WriteOutcome sealTo(QByteArrayView plaintext, const QString &password, QIODevice &out);

// Writes to out the container that seal() would make of the length bytes that source holds from its
// position on, read and written a piece at a time: no buffer as large as the plaintext is made.
// Stopped when the source fails or ends before length bytes, or stop answers true between two
// pieces. Anything but Written leaves in out part of a container.
WriteOutcome sealFrom(QIODevice &source, qint64 length, const QString &password, QIODevice &out,
    const std::function<bool()> &stop = {});

// Reads the container that source holds, from its start to its end, and writes to out a new one of
// the same plaintext under the same password, with fresh salts and IV, as open() and seal() would
// make it, a piece at a time: the plaintext is never whole in memory. source tells what the source's
// HMAC check found (Stopped: a write failed first, or stop turned true between two pieces); copy what
// became of the new container. Anything but an Authentic source and a Written copy leaves in out a
// container that must be discarded, whose plaintext was never handed out.
struct ResealOutcome
{
    EncryptedContainer::Authenticity source = EncryptedContainer::Authenticity::Unreadable;
    WriteOutcome copy = WriteOutcome::Stopped;
};
ResealOutcome reseal(
    QIODevice &source, const QString &password, QIODevice &out, const std::function<bool()> &stop = {});

}
