// SPDX-License-Identifier: MIT
// Entries with side files: add 1,000 entries with one attachment each, copy them, and empty a Trash
// of 1,000 entries with 3,000 files. Adding and copying are set against their floor: the
// containers sealed or opened times the measured cost of two key derivations, plus the measured
// cost of writing and syncing each file. An optional argument sets the number of entries.
#include "platform/Crypto.h"
#include "platform/WriteTransaction.h"
#include "store/EncryptedContainer.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/RealmBulkOperations.h"
#include "store/RealmManager.h"
#include "store/RealmNoteWriter.h"
#include "support/BenchmarkTiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {

const QString Trash = HardcodedFolderIdentifiers::trash();
// A fixed password for side files, set on the manager before any entry is written. The floor's
// seal and open use the same password.
const QString BlobPassword = QStringLiteral("YmAnC1ccJZBdFJSer4NvtIQqr0cwmiQbl5LnKqLiFzq6GHU=");

// Stores what makeNoteObjects or copyNotes answered, as the save execution does.
void store(ObjectDatabase &db, RealmManager::NoteObjects &objects)
{
    db.add(objects.content);
    db.add(objects.note);
    for (RealmAttachment &attachment : objects.attachments)
        db.add(attachment);
    for (RealmTagAssignment &assignment : objects.tagAssignments)
        db.add(assignment);
}

// This times a single run instead of taking a median, because adding, copying and emptying each
// change the library and can only be measured once.
double elapsed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first argument, if given, sets the entry count; otherwise it is 1,000.
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1000;
    QTemporaryDir directory;
    // Both side-file directories exist before the manager connects, since entries write their
    // files into them.
    QDir(directory.path()).mkpath(QStringLiteral("Content"));
    QDir(directory.path()).mkpath(QStringLiteral("Attachment"));
    RealmManager manager(Crypto::randomBytes(64), directory.filePath(QStringLiteral("Database.realm")),
                         directory.filePath(QStringLiteral("Content")), directory.filePath(QStringLiteral("Attachment")));
    if (!manager.connect())
        qFatal("cannot create the library");
    manager.setBlobPassword(BlobPassword);
    ObjectDatabase &db = *manager.realm();
    {
        WriteTransaction transaction(db);
        // The Trash folder record is committed first, so copyNotes has a target and emptyTrash has
        // a folder to empty.
        manager.records().addFolder(Trash, QStringLiteral("Trash"), std::nullopt, FolderType::Trash);
        transaction.commit();
    }

    // The content, attachment and thumbnail are three files per entry, hence the factor 3 in both
    // floors.
    const QByteArray content(2 * 1024, 'c');
    const QByteArray attachment(64 * 1024, 'a');
    const QByteArray thumbnail(4 * 1024, 't');

    // The floor's parts.
    const QByteArray sealedAttachment = *EncryptedContainer::seal(attachment, BlobPassword);
    // The floor prices each of the three files at the seal and open cost of the 64 KiB attachment,
    // although the content and thumbnail are smaller.
    const double seal = BenchmarkTiming::medianMilliseconds(21, [&] { EncryptedContainer::seal(attachment, BlobPassword); });
    const double open
        = BenchmarkTiming::medianMilliseconds(21, [&] { EncryptedContainer::open(sealedAttachment, BlobPassword); });
    // The counter gives each run a new file, sync1 to sync21, so every sync writes a fresh file.
    int synced = 0;
    const double sync = BenchmarkTiming::medianMilliseconds(21, [&] {
        QFile file(directory.filePath(QStringLiteral("sync%1").arg(++synced)));
        file.open(QIODevice::WriteOnly);
        file.write(sealedAttachment);
        // flush passes Qt's buffer to the system before fsync forces the file to disk.
        file.flush();
        ::fsync(file.handle());
    });
    std::printf("one container of 64 KiB: seal %.2f ms, open %.2f ms; write and sync of a file %.2f ms\n", seal, open,
                sync);

    // Add: three containers sealed and three files written per entry.
    QStringList added;
    const double add = elapsed([&] {
        WriteTransaction transaction(db);
        for (int i = 0; i < entries; ++i) {
            Paperclips paperclips;
            paperclips.add({ IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), "photo.jpg",
                             "public.jpeg", attachment, thumbnail, PaperclipStatus::New });
            Note note = Note::initWithNewIdentifier(QStringLiteral("Folder-A"), "summary", "searchable",
                                                    QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(),
                                                    QDateTime::currentDateTimeUtc(), "Europe/Berlin", false, "", 0, 0,
                                                    content, paperclips, TagAssignmentLog());
            std::optional<RealmManager::NoteObjects> objects = manager.noteWriter().makeNoteObjects(note);
            if (!objects)
                qFatal("cannot add an entry");
            store(db, *objects);
            added << note.identifier;
        }
        if (!transaction.commit())
            qFatal("cannot commit the entries");
    });
    // For example, 1,000 entries × 3 × (seal 1.5 ms + sync 2.0 ms) gives a floor of 10,500 ms.
    const double addFloor = entries * 3 * (seal + sync);
    std::printf("add %d entries with one attachment: %.0f ms (%.2fx the floor of %.0f ms)\n", entries, add,
                add / addFloor, addFloor);

    // Copy: three containers opened, three sealed and three files written per entry.
    const double copy = elapsed([&] {
        WriteTransaction transaction(db);
        // The copy must answer exactly one object set per added entry; anything else stops the
        // benchmark.
        std::optional<QList<RealmManager::NoteObjects>> copies = manager.bulkOperations().copyNotes(added, Trash);
        if (!copies || copies->size() != entries)
            qFatal("cannot copy the entries");
        for (RealmManager::NoteObjects &objects : *copies)
            store(db, objects);
        if (!transaction.commit())
            qFatal("cannot commit the copies");
    });
    // For example, with open 1.5 ms, seal 1.5 ms and sync 2.0 ms, the floor is 1,000 × 3 × 5.0 =
    // 15,000 ms.
    const double copyFloor = entries * 3 * (open + seal + sync);
    std::printf("copy %d entries with one attachment: %.0f ms (%.2fx the floor of %.0f ms)\n", entries, copy,
                copy / copyFloor, copyFloor);

    // The copies went to the Trash: empty it.
    const double empty = elapsed([&] {
        WriteTransaction transaction(db);
        if (!manager.bulkOperations().emptyTrash() || !transaction.commit())
            qFatal("cannot empty the Trash");
    });
    // Only the copies are in the Trash: three files each, so 3,000 files at 1,000 entries.
    std::printf("empty a Trash of %d entries with %d files: %.0f ms (target: under 1000 ms)\n", entries, 3 * entries,
                empty);
    return 0;
}
