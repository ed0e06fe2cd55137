// SPDX-License-Identifier: MIT
// The store facade's library creation and opening beside their floors: opening costs the key file's
// two key derivations plus SQLCipher's keying and first query; an entry save, its content file's two
// derivations plus one commit. Prints medians in milliseconds.
// The keychain is an in-memory one, so the figures are the store's own.
#include "platform/Crypto.h"
#include "store/EncryptedContainer.h"
#include "store/NoteManager.h"
#include "store/RealmManager.h"

#include "store/EntryReads.h"
#include "store/JournalReads.h"
#include "store/SaveRequest.h"
#include "store/Setting.h"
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
        JournalReads(&manager).setting(QStringLiteral("blobPassword"));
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

    // An entry save seals one content file (two derivations) and commits once.
    NoteManager &manager = creator;
    const double emptyCommit = medianMilliseconds(runs, [&] {
        SaveRequest request;
        manager.executeSaveRequest(request);
    });
    out << QStringLiteral("empty commit: %1 ms\n").arg(emptyCommit, 0, 'f', 3);
    // SQLite syncs only a commit that wrote something: one small setting shows what a synced commit costs.
    const double settingCommit = medianMilliseconds(runs, [&] {
        SaveRequest request;
        request.putSetting(Setting { QStringLiteral("benchmark"), QStringLiteral("value") });
        manager.executeSaveRequest(request);
    });
    out << QStringLiteral("commit of one setting: %1 ms\n").arg(settingCommit, 0, 'f', 3);
    const QByteArray body(10 * 1024, 'x');
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList added;
    const double add = medianMilliseconds(runs, [&] {
        const Note note = Note::initWithNewIdentifier(*manager.journals().unfiledFolderIdentifier(), "summary",
            "searchable", now, now, now, "UTC", false, QString(), 0, 0, body, Paperclips(), TagAssignmentLog());
        SaveRequest request;
        request.addNote(note);
        if (manager.executeSaveRequest(request))
            added << note.identifier;
    });
    const double saveFloor = 2 * derivation + emptyCommit;
    out << QStringLiteral("AddNote with a 10 KB body: %1 ms (%2x of two derivations + empty commit = %3 ms)\n")
               .arg(add, 0, 'f', 3)
               .arg(add / saveFloor, 0, 'f', 3)
               .arg(saveFloor, 0, 'f', 3);
    out << QStringLiteral("  (%1x of two derivations + the commit of one setting)\n")
               .arg(add / (2 * derivation + settingCommit), 0, 'f', 3);
    Note edited = *manager.entries().note(added.first());
    edited.convenienceContentData = body;
    edited.conveniencePaperclips = Paperclips();
    edited.convenienceTagAssignmentLog = TagAssignmentLog();
    const double update = medianMilliseconds(runs, [&] {
        SaveRequest request;
        request.updateNote(edited);
        manager.executeSaveRequest(request);
    });
    out << QStringLiteral("UpdateNote: %1 ms (%2x of two derivations + empty commit)\n")
               .arg(update, 0, 'f', 3)
               .arg(update / saveFloor, 0, 'f', 3);
    out << QStringLiteral("  (%1x of two derivations + the commit of one setting)\n")
               .arg(update / (2 * derivation + settingCommit), 0, 'f', 3);
    return 0;
}
