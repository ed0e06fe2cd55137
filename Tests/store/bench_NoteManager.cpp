// SPDX-License-Identifier: MIT
// The store facade's library creation and opening beside their floors: opening costs the key file's
// two key derivations plus SQLCipher's keying and first query. Prints medians in milliseconds.
// The keychain is an in-memory one, so the figures are the store's own.
#include "platform/Crypto.h"
#include "store/EncryptedContainer.h"
#include "store/NoteManager.h"
#include "store/RealmManager.h"

#include "support/BenchmarkTiming.h"
#include "support/MemoryKeychain.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

using BenchmarkTiming::medianMilliseconds;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = 21;
    const QString password = QStringLiteral("benchmark password");
    QTextStream out(stdout);
    MemoryKeychain keychain;
    ScopedKeychain scopedKeychain(keychain);

    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));

    const double derivation = medianMilliseconds(runs,
        [] { Crypto::pbkdf2HmacSha1("benchmark password", "saltsalt", EncryptedContainer::pbkdf2Iterations, 32); });
    out << QStringLiteral("one PBKDF2 derivation: %1 ms\n").arg(derivation, 0, 'f', 3);

    const double create = medianMilliseconds(runs, [&] {
        NoteManager manager;
        manager.createDatabase(password);
        QDir(*manager.databaseBundlePath()).removeRecursively();
    });
    out << QStringLiteral("create a library: %1 ms\n").arg(create, 0, 'f', 3);

    NoteManager creator;
    if (!creator.createDatabase(password)) {
        out << "could not create a library\n";
        return 1;
    }
    QFile keyFile(*creator.encryptionKeyFilePath());
    keyFile.open(QIODevice::ReadOnly);
    const SecureBytes key(*EncryptedContainer::open(keyFile.readAll(), password).plaintext);

    // SQLCipher's keying of the file and its first query, as the open does them.
    const double keying = medianMilliseconds(runs, [&] {
        RealmManager manager(
            key, *creator.realmStorePath(), *creator.contentDirectoryPath(), *creator.attachmentDirectoryPath());
        manager.connect();
        manager.setting(QStringLiteral("blobPassword"));
    });
    out << QStringLiteral("SQLCipher keying and first query: %1 ms\n").arg(keying, 0, 'f', 3);

    const double open = medianMilliseconds(runs, [&] {
        NoteManager manager;
        manager.openDatabase(password);
    });
    const double openFloor = 2 * derivation + keying;
    out << QStringLiteral("open the library: %1 ms (%2x of two derivations + keying = %3 ms)\n")
               .arg(open, 0, 'f', 3)
               .arg(open / openFloor, 0, 'f', 3)
               .arg(openFloor, 0, 'f', 3);
    return 0;
}
