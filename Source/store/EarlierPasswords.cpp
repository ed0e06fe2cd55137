// SPDX-License-Identifier: MIT
#include "store/EarlierPasswords.h"

#include "platform/SecureBytes.h"
#include "store/EncryptedContainer.h"

#include <QCborArray>
#include <QCborValue>

#include <algorithm>

namespace {

// A file holds a list for the current password and, during a change, one for the next.
constexpr qsizetype MaximumContainers = 4;
// A larger file gives an empty list before any CBOR is parsed.
constexpr qsizetype MaximumFileSize = 1024 * 1024;

}

namespace EarlierPasswords {

std::optional<QByteArray> encode(const QList<SealedList> &lists)
{
    QCborArray containers;
    for (const SealedList &list : lists) {
        QCborArray passwords;
        for (const QString &password : list.passwords)
            passwords.append(password);
        // This buffer holds the passwords in the clear, so it is wiped right after sealing, before
        // any early return.
        QByteArray plaintext = QCborValue(passwords).toCbor();
        const std::optional<QByteArray> sealed = EncryptedContainer::seal(plaintext, list.sealingPassword);
        wipeByteArray(plaintext);
        // One list that cannot be sealed makes the whole file none, rather than a file without
        // that list.
        if (!sealed)
            return std::nullopt;
        containers.append(*sealed);
    }
    return QCborValue(containers).toCbor();
}

QStringList decode(const QByteArray &file, const QString &password)
{
    QStringList passwords;
    if (file.size() > MaximumFileSize || password.isEmpty())
        return passwords;
    const QCborValue containers = QCborValue::fromCbor(file);
    if (!containers.isArray())
        return passwords;
    const QCborArray array = containers.toArray();
    // Only the first four entries are tried; any later one is ignored even if it would open.
    for (qsizetype i = 0; i < std::min(array.size(), MaximumContainers); ++i) {
        if (!array.at(i).isByteArray())
            continue;
        EncryptedContainer::OpenResult opened = EncryptedContainer::open(array.at(i).toByteArray(), password);
        if (!opened.plaintext)
            continue;
        const QCborValue list = QCborValue::fromCbor(*opened.plaintext);
        wipeByteArray(*opened.plaintext);
        // The first container that opens decides: a plaintext that is no CBOR array gives an empty
        // list, and later containers are not tried.
        if (!list.isArray())
            return passwords;
        for (const QCborValue &entry : list.toArray()) {
            // Non-strings, empty strings and repeats are dropped, first appearances kept in order:
            // ["a","","a","b"] gives ["a","b"].
            if (entry.isString() && !entry.toString().isEmpty() && !passwords.contains(entry.toString()))
                passwords << entry.toString();
        }
        return passwords;
    }
    return passwords;
}

}
