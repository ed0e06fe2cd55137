// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The passwords besides the keychain's that quick entries waiting in the exchange store may be sealed
// under. The helper seals each quick entry under the password it reads from the keychain at that
// moment, so after a password change (or a keychain that held a password the key file does not open
// with) some entries wait sealed under an earlier password; the library keeps that password, sealed
// under its current one, until none waits.
//
// The file ("Share.mutex" in the library bundle) is a CBOR array of encrypted containers, each sealing
// a CBOR array of passwords (text) under a password that opens, or is about to open, the key file.
// A reader takes the list of the first container that opens with the password that opened the key
// file. A password change writes one container for the old password and one for the new before the
// key file changes, so whichever the key file opens with at any moment finds its list.
namespace EarlierPasswords {

struct SealedList
{
    QString sealingPassword;
    QStringList passwords;
};

// The file's bytes; none when a list cannot be sealed (an empty sealing password).
std::optional<QByteArray> encode(const QList<SealedList> &lists);
// The list sealed under password; empty when no container opens with it or the bytes are no such file.
QStringList decode(const QByteArray &file, const QString &password);

}
