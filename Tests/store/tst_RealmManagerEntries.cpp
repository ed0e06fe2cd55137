// SPDX-License-Identifier: MIT
#include "platform/Crypto.h"
#include "platform/Progress.h"
#include "store/EncryptedContainer.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/PendingFileChange.h"
#include "store/PreparedSideFiles.h"
#include "store/RealmBulkOperations.h"
#include "store/RealmManager.h"
#include "store/EntryReads.h"
#include "store/JournalReads.h"
#include "store/RealmNoteReader.h"
#include "store/RealmNoteWriter.h"
#include "store/SealedFiles.h"
#include "support/BytesRead.h"
#include "support/ReadFailingRealmManager.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include <sys/resource.h>

namespace {

// The identifier of the special Trash journal, used as source and target of the bulk operations.
const QString Trash = HardcodedFolderIdentifiers::trash();
// The side-file password every manager made by connectManager is given; the sealed files of these
// tests open only under it.
const QString BlobPassword = QStringLiteral("c2emCR1olQjxZKAef4L7m2FjFKGrauV1LDS7blFplug6LX==");

// Fresh identifiers carrying the attachment or note prefix; readers refuse an identifier of
// another prefix, as the "other prefix" row shows.
QString newAttachment() { return IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()); }
QString newNote() { return IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note()); }

// The file name is the identifier's last four characters plus ".jpg", and the bytes name the
// identifier, so a test can tell whose data came back; data and thumbnail can be left out one by
// one.
Paperclip paperclip(const QString &identifier, PaperclipStatus status, bool data = true, bool thumbnail = true)
{
    return { identifier, identifier.right(4) + QStringLiteral(".jpg"), QStringLiteral("public.jpeg"),
             data ? std::optional(("data of " + identifier).toUtf8()) : std::nullopt,
             thumbnail ? std::optional(("thumb of " + identifier).toUtf8()) : std::nullopt, status };
}

QStringList identifiersOf(const auto &records)
{
    QStringList identifiers;
    for (const auto &record : records)
        identifiers << record.identifier;
    return identifiers;
}

// True only when the file opened and every byte was written; an existing file is truncated.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}

// Each test gets a new temporary directory and library, so side-file lists start empty.
class tst_RealmManagerEntries : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RealmManager> m_manager;
    // Kept so that a test can reopen the same library with connectManager.
    SecureBytes m_key;
    // The reads of m_manager that fail.
    TestSupport::ReadFailingRealmManager::Reads m_failing;

    QString contentDirectory() const { return m_dir->filePath(QStringLiteral("Content")); }
    QString attachmentDirectory() const { return m_dir->filePath(QStringLiteral("Attachment")); }

    // The database path never changes within a test, so calling this again reopens the library of
    // the current test; the password is set only after a successful connect, and a failed connect
    // answers null.
    std::unique_ptr<RealmManager> connectManager(const SecureBytes &key)
    {
        auto manager = std::make_unique<TestSupport::ReadFailingRealmManager>(m_failing, key,
            m_dir->filePath(QStringLiteral("Database.realm")), contentDirectory(), attachmentDirectory());
        if (!manager->connect())
            return nullptr;
        manager->setBlobPassword(BlobPassword);
        return manager;
    }

    // Every file of both side-file directories.
    QStringList sideFiles() const
    {
        QStringList names;
        // QDir::Hidden counts files whose names begin with a dot as well; the list is sorted so
        // comparisons do not depend on directory order.
        for (const QString &directory : { contentDirectory(), attachmentDirectory() })
            names += QDir(directory).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }

    // From now on the side file written failing-th fails half written, as on a full disk; written
    // counts the files written.
    void failSideFileWrite(int failing, int &written)
    {
        // NewOnly makes each write fail rather than overwrite an existing file; the failing write
        // keeps half the bytes and answers false, leaving a partial file for the store to deal
        // with. written is captured by reference, so it must outlive the writer.
        m_manager->setSideFileWriter([failing, &written](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return false;
            // With failing 3, the first two files are written whole and the third gets half its
            // bytes.
            const bool fails = ++written == failing;
            file.write(fails ? bytes.left(bytes.size() / 2) : bytes);
            return !fails;
        });
    }

    // Every date comes from one fixed creation time: assigned a day later, edited three days
    // later; the entry is a favourite and carries content, paperclips and a tag log, the three
    // parts makeNoteObjects needs.
    static Note entry(const QString &identifier, const QString &folder, const QByteArray &content,
                      const QList<Paperclip> &paperclips = {}, const QList<TagAssignmentEntry> &tags = {})
    {
        Paperclips clips;
        for (const Paperclip &clip : paperclips)
            clips.add(clip);
        TagAssignmentLog log;
        for (const TagAssignmentEntry &tag : tags)
            log.add(tag);
        const QDateTime created(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
        return Note::initWithIdentifier(identifier, folder, QStringLiteral("summary of ") + identifier,
                                        QStringLiteral("searchable"), created, created.addDays(3), created.addDays(1),
                                        QStringLiteral("Europe/Berlin"), true, QStringLiteral("weather"), 52.5, 13.4,
                                        content, clips, log);
    }

    // Adds the entry's records as the save execution does; false when makeNoteObjects refused it.
    static bool store(RealmManager &manager, const std::optional<RealmManager::NoteObjects> &objects)
    {
        // makeNoteObjects answered none, so there is nothing to add.
        if (!objects)
            return false;
        // Copied because add is given non-const references to the records.
        RealmManager::NoteObjects copy = *objects;
        // A non-zero searchTextFromRow means the searchable text is copied inside the database
        // from that row instead of carried in the record.
        bool added = manager.realm()->add(copy.content) && manager.realm()->add(copy.note)
            && (copy.searchTextFromRow == 0
                || manager.realm()->copyValue(copy.note, RealmNoteKeys::searchable, copy.searchTextFromRow));
        // The add comes before &&, so every record is still added after an earlier failure, and
        // the result is false if any add failed.
        for (RealmAttachment &attachment : copy.attachments)
            added = manager.realm()->add(attachment) && added;
        for (RealmTagAssignment &assignment : copy.tagAssignments)
            added = manager.realm()->add(assignment) && added;
        return added;
    }

    bool addCommitted(const Note &note)
    {
        // The side files are written while the transaction is open; the commit puts them in place.
        if (!m_manager->realm()->beginWrite())
            return false;
        const bool stored = store(*m_manager, m_manager->noteWriter().makeNoteObjects(note));
        // The commit always runs, and its result is checked before the store's, so a refused entry
        // still leaves a closed transaction.
        return m_manager->realm()->commitWrite() && stored;
    }

    void addTrash()
    {
        QVERIFY(m_manager->realm()->beginWrite());
        QVERIFY(m_manager->records().addFolder(Trash, QStringLiteral("Trash"), std::nullopt, FolderType::Trash));
        QVERIFY(m_manager->realm()->commitWrite());
    }

private Q_SLOTS:
    void init()
    {
        // A new directory per test; the content and attachment directories are made ahead because
        // the store writes side files into them.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Content")));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Attachment")));
        m_key = Crypto::randomBytes(64);
        // A new, empty set of failing reads for each test.
        m_failing = std::make_shared<QSet<TestSupport::ReadFailingRealmManager::Read>>();
        m_manager = connectManager(m_key);
        QVERIFY(m_manager);
    }

    // The manager is dropped here so its files are closed before the next init replaces the
    // directory.
    void cleanup() { m_manager.reset(); }

    void addingAnEntryPutsItsSealedFilesInPlaceAtTheCommit()
    {
        const QString a = newAttachment(), b = newAttachment(), c = newAttachment();
        const QString noteIdentifier = newNote();
        // a is new with both files, b is deleted, c is new without a thumbnail; tag X is newly
        // assigned, Y unassigned, and Z, already assigned, belongs to another note.
        const Note note = entry(noteIdentifier, "J", "{\\rtf1 body}",
                                { paperclip(a, PaperclipStatus::New), paperclip(b, PaperclipStatus::Deleted),
                                  paperclip(c, PaperclipStatus::New, true, false) },
                                { { "X", "T1", noteIdentifier, TagAssignmentStatus::NewlyAssigned },
                                  { "Y", "T2", noteIdentifier, TagAssignmentStatus::Unassigned },
                                  { "Z", "T3", "other", TagAssignmentStatus::AlreadyAssigned } });

        QVERIFY(m_manager->realm()->beginWrite());
        // makeNoteObjects writes the sealed files as temporaries while the transaction is still
        // open.
        const std::optional<RealmManager::NoteObjects> objects = m_manager->noteWriter().makeNoteObjects(note);
        QVERIFY(objects);
        // Before the commit only temporaries exist.
        for (const QString &name : sideFiles())
            QVERIFY2(name.contains(SideFileJournal::temporaryMarker()), qPrintable(name));
        QVERIFY(store(*m_manager, objects));
        QVERIFY(m_manager->realm()->commitWrite());

        // The content record's identifier carries the content prefix; it is also the content
        // file's name, which is read below.
        QVERIFY(IdentifierPrefixes::isIdentifier(objects->content.identifier, IdentifierPrefixes::content()));
        QCOMPARE(objects->content.noteIdentifier, noteIdentifier);
        // C has no thumbnail: no record, no file.
        QCOMPARE(identifiersOf(objects->attachments), QStringList { a });
        QCOMPARE(objects->attachments.first().filename, a.right(4) + ".jpg");
        QCOMPARE(objects->attachments.first().noteIdentifier, noteIdentifier);
        // X and Z become records and Y does not; Z keeps the other note's identifier.
        QCOMPARE(identifiersOf(objects->tagAssignments), (QStringList { "X", "Z" }));
        QCOMPARE(objects->tagAssignments.last().noteIdentifier, QStringLiteral("other"));
        // A new record's edited date is the entry's creation date, not its own edited date three
        // days later.
        QCOMPARE(objects->note.dateEdited, note.dateCreated);
        QCOMPARE(Note::initFromRealmNote(objects->note).summary, note.summary);

        // After the commit exactly three files are in place: the content file, a, and a's
        // thumbnail.
        QStringList expected { objects->content.identifier, a, a + ".thumb" };
        expected.sort();
        QCOMPARE(sideFiles(), expected);
        QCOMPARE(EntryReads(m_manager.get()).contentData(noteIdentifier), QByteArray("{\\rtf1 body}"));
        QCOMPARE(EntryReads(m_manager.get()).attachmentData(a), QByteArray("data of " + a.toUtf8()));
        QCOMPARE(EntryReads(m_manager.get()).attachmentThumbnailData(a), QByteArray("thumb of " + a.toUtf8()));
        // Read still sealed and opened side by side, they give the same bytes, in order.
        const QList<QByteArray> sealed { SealedFiles(m_manager.get()).sealedContentData(noteIdentifier).value(),
            SealedFiles(m_manager.get()).sideFileReader()->sealedAttachmentData(a).value(),
            SealedFiles(m_manager.get()).sideFileReader()->sealedAttachmentThumbnailData(a).value() };
        // openSealedDataList answers one optional per sealed item, in the order given.
        QVERIFY(SealedFiles(m_manager.get()).openSealedDataList(sealed)
            == (QList<std::optional<QByteArray>> { QByteArray("{\\rtf1 body}"), QByteArray("data of " + a.toUtf8()),
                QByteArray("thumb of " + a.toUtf8()) }));
        QCOMPARE(*EntryReads(m_manager.get()).attachments(noteIdentifier), QStringList { a });
        // An unknown entry has an empty list of attachments, not none.
        QVERIFY(EntryReads(m_manager.get()).attachments("nope")->isEmpty());
        // Sealed under the blob password.
        QFile file(QDir(contentDirectory()).filePath(objects->content.identifier));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The content file opens with EncryptedContainer under BlobPassword alone.
        QCOMPARE(EncryptedContainer::open(file.readAll(), BlobPassword).plaintext, QByteArray("{\\rtf1 body}"));
        // Records of the file changes are still present after the commit.
        QVERIFY(m_manager->realm()->objects<PendingFileChange>().count() > 0);
    }

    void updatingAnEntry()
    {
        const QString noteIdentifier = newNote();
        const QString a = newAttachment(), b = newAttachment(), c = newAttachment(), d = newAttachment();
        // The stored entry has attachments a and d and tag X.
        QVERIFY(addCommitted(entry(noteIdentifier, "J", "old text",
                                   { paperclip(a, PaperclipStatus::New), paperclip(d, PaperclipStatus::New) },
                                   { { "X", "T1", noteIdentifier, TagAssignmentStatus::NewlyAssigned } })));
        const RealmNote before = *m_manager->records().realmNote(noteIdentifier);
        const QString contentFile = m_manager->records().realmContent(noteIdentifier)->identifier;

        // The edit keeps a, adds b, adds c without data, deletes d and deletes one attachment that
        // was never stored; it unassigns X and assigns W.
        Note edited = entry(noteIdentifier, "K", "new text",
                            { paperclip(a, PaperclipStatus::Existing), paperclip(b, PaperclipStatus::New),
                              paperclip(c, PaperclipStatus::New, false, true), paperclip(d, PaperclipStatus::Deleted),
                              paperclip(newAttachment(), PaperclipStatus::Deleted) },
                            { { "X", "T1", noteIdentifier, TagAssignmentStatus::Unassigned },
                              { "W", "T2", noteIdentifier, TagAssignmentStatus::NewlyAssigned } });
        // An earlier creation date and favourite false are given, to show which of the edit's
        // fields reach the record.
        edited.dateCreated = edited.dateCreated.addYears(-1);
        edited.favorite = false;

        QVERIFY(m_manager->realm()->beginWrite());
        RealmManager::NoteUpdate update = m_manager->noteWriter().updateNote(edited);
        QVERIFY(update.content && update.note);
        // The same content record, and so the same content file name, is kept for the new text.
        QCOMPARE(update.content->identifier, contentFile);
        // c has no data, so it gets no record; the deleted attachment that was never stored is not
        // among the removals.
        QCOMPARE(identifiersOf(update.attachmentsToAdd), QStringList { b });
        QCOMPARE(identifiersOf(update.attachmentsToRemove), QStringList { d });
        QCOMPARE(identifiersOf(update.tagAssignmentsToAdd), QStringList { "W" });
        QCOMPARE(identifiersOf(update.tagAssignmentsToRemove), QStringList { "X" });
        QVERIFY(m_manager->realm()->add(*update.note, true));
        for (RealmAttachment &added : update.attachmentsToAdd)
            QVERIFY(m_manager->realm()->add(added));
        for (const RealmAttachment &removed : update.attachmentsToRemove)
            QVERIFY(m_manager->realm()->remove(removed));
        // Nothing on disk changes before the commit.
        QCOMPARE(EntryReads(m_manager.get()).contentData(noteIdentifier), QByteArray("old text"));
        QVERIFY(EntryReads(m_manager.get()).attachmentData(d));
        QVERIFY(m_manager->realm()->commitWrite());

        const RealmNote after = *m_manager->records().realmNote(noteIdentifier);
        // The creation date stays the stored one although the edit gave another; the edited date,
        // journal and favourite come from the edit.
        QCOMPARE(after.dateCreated, before.dateCreated);
        QCOMPARE(after.dateEdited, edited.dateEdited);
        QCOMPARE(after.folderIdentifier, QStringLiteral("K"));
        QVERIFY(!after.favorite);
        // The content file keeps its name, and it holds the new text.
        QCOMPARE(m_manager->records().realmContent(noteIdentifier)->identifier, contentFile);
        QCOMPARE(EntryReads(m_manager.get()).contentData(noteIdentifier), QByteArray("new text"));
        QCOMPARE(EntryReads(m_manager.get()).attachmentData(b), QByteArray("data of " + b.toUtf8()));
        // c gets no data file.
        QVERIFY(!EntryReads(m_manager.get()).attachmentData(c));
        // d's picture and thumbnail are both removed at the commit.
        QVERIFY(!QFile::exists(QDir(attachmentDirectory()).filePath(d)));
        QVERIFY(!QFile::exists(QDir(attachmentDirectory()).filePath(d + ".thumb")));
        // a, marked as existing, keeps its files.
        QVERIFY(EntryReads(m_manager.get()).attachmentData(a));
    }

    void updatingAnUnknownEntryChangesNothing_data()
    {
        QTest::addColumn<bool>("withContentRecord");
        QTest::newRow("entry not stored") << false;
        QTest::newRow("content record missing") << true;
    }

    void updatingAnUnknownEntryChangesNothing()
    {
        QFETCH(bool, withContentRecord);
        const QString noteIdentifier = newNote();
        // In this row the entry is stored and then its content record is removed, so an update
        // finds the note but no content.
        if (withContentRecord) {
            QVERIFY(addCommitted(entry(noteIdentifier, "J", "text")));
            QVERIFY(m_manager->realm()->beginWrite());
            QVERIFY(m_manager->realm()->remove(*m_manager->records().realmContent(noteIdentifier)));
            QVERIFY(m_manager->realm()->commitWrite());
        }
        const QStringList files = sideFiles();
        QVERIFY(m_manager->realm()->beginWrite());
        // The update names a new attachment, to show that no file is written for it either.
        const RealmManager::NoteUpdate update = m_manager->noteWriter().updateNote(
            entry(noteIdentifier, "K", "new", { paperclip(newAttachment(), PaperclipStatus::New) }));
        QVERIFY(m_manager->realm()->commitWrite());
        // Both rows answer an empty update: no content, no note, nothing to add.
        QVERIFY(!update.content && !update.note);
        QVERIFY(update.attachmentsToAdd.isEmpty() && update.tagAssignmentsToAdd.isEmpty());
        // No temporary is left behind.
        QCOMPARE(sideFiles(), files);
        // The stored note keeps its journal J.
        if (withContentRecord)
            QCOMPARE(m_manager->records().realmNote(noteIdentifier)->folderIdentifier, QStringLiteral("J"));
    }

    void aRolledBackTransactionLeavesEveryFileAsItWas()
    {
        const QString noteIdentifier = newNote();
        const QString a = newAttachment();
        QVERIFY(addCommitted(entry(noteIdentifier, "J", "kept", { paperclip(a, PaperclipStatus::New) })));
        const QStringList files = sideFiles();

        QVERIFY(m_manager->realm()->beginWrite());
        // An update, a new entry and a deletion all write or plan file changes inside the one
        // transaction that is cancelled.
        QVERIFY(m_manager->noteWriter()
                    .updateNote(entry(noteIdentifier, "J", "dropped",
                        { paperclip(a, PaperclipStatus::Deleted), paperclip(newAttachment(), PaperclipStatus::New) }))
                    .note);
        QVERIFY(m_manager->noteWriter().makeNoteObjects(entry(newNote(), "J", "dropped too")));
        QVERIFY(m_manager->noteWriter().deleteNote(*m_manager->records().realmNote(noteIdentifier)));
        m_manager->realm()->cancelWrite();

        // Neither a temporary is left nor a file removed.
        QCOMPARE(sideFiles(), files);
        QCOMPARE(EntryReads(m_manager.get()).contentData(noteIdentifier), QByteArray("kept"));
        QVERIFY(EntryReads(m_manager.get()).attachmentThumbnailData(a));
    }

    void filesWrittenAheadAreTakenAsTheyAre_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("committed") << "commit";
        QTest::newRow("rolled back") << "rollback";
        QTest::newRow("other bytes stored") << "other bytes";
    }
    // An attachment's files sealed and written on another thread before the transaction: the update
    // that stores the same bytes puts those very files in place at the commit; a rollback removes them,
    // and those no update took go with their set.
    void filesWrittenAheadAreTakenAsTheyAre()
    {
        // Each row ends the transaction differently: committed, cancelled, or committed with other
        // bytes than those written ahead.
        QFETCH(QString, ending);
        const QString noteIdentifier = newNote();
        QVERIFY(addCommitted(entry(noteIdentifier, "J", "text")));
        const QStringList before = sideFiles();
        const QString a = newAttachment();
        Paperclips clips;
        clips.add(paperclip(a, PaperclipStatus::New));

        // The preparation is taken on this thread and run on another by std::async; get() waits
        // until it is done.
        const SealedFiles::DetachedAttachmentPreparation prepare
            = SealedFiles(m_manager.get()).detachedAttachmentPreparation();
        QVERIFY(prepare);
        QList<std::pair<int, int>> progress;
        std::shared_ptr<PreparedSideFiles> prepared = std::async(std::launch::async, [&] {
            return prepare(clips, [&](int done, int total) { progress.append({ done, total }); });
        }).get();
        QVERIFY(prepared);
        // Two files, the picture and its thumbnail, report progress as 1 of 2 and then 2 of 2.
        QCOMPARE(progress, (QList<std::pair<int, int>> { { 1, 2 }, { 2, 2 } }));
        const QDir attachments(attachmentDirectory());
        // The pattern matches only the picture's temporary; the thumbnail's name begins with
        // a.thumb instead.
        const QStringList ahead = attachments.entryList({ a + SideFileJournal::temporaryMarker() + "*" }, QDir::Files);
        QCOMPARE(ahead.size(), 1);
        QFile aheadFile(attachments.filePath(ahead.first()));
        QVERIFY(aheadFile.open(QIODevice::ReadOnly));
        const QByteArray sealedAhead = aheadFile.readAll();
        aheadFile.close();

        Paperclip stored = paperclip(a, PaperclipStatus::New);
        // In this row the stored picture differs from the one written ahead, so that temporary
        // does not fit the entry.
        if (ending == "other bytes")
            stored.data = QByteArray("other data");
        QVERIFY(m_manager->realm()->beginWrite());
        // The prepared files are offered for this transaction only and cleared right after it
        // ends, so later writes do not look at them.
        m_manager->setPreparedSideFiles(prepared);
        QVERIFY(m_manager->noteWriter().updateNote(entry(noteIdentifier, "J", "text", { stored })).note);
        if (ending == "rollback")
            m_manager->realm()->cancelWrite();
        else
            QVERIFY(m_manager->realm()->commitWrite());
        m_manager->setPreparedSideFiles({});

        QStringList after = before;
        if (ending != "rollback") {
            after << a << a + ".thumb";
            after.sort();
        }
        QFile data(attachments.filePath(a));
        if (ending == "commit") {
            QVERIFY(data.open(QIODevice::ReadOnly));
            // The file in place is byte for byte the temporary written ahead, not a new sealing of
            // the same data.
            QCOMPARE(data.readAll(), sealedAhead);
        } else if (ending == "other bytes") {
            // With other bytes the picture is written anew, while the thumbnail keeps its data.
            QCOMPARE(EntryReads(m_manager.get()).attachmentData(a), QByteArray("other data"));
            QCOMPARE(EntryReads(m_manager.get()).attachmentThumbnailData(a), QByteArray("thumb of " + a.toUtf8()));
        }
        // One file stays in the set only when the bytes differed; committed and rolled back, the
        // set ends empty.
        QCOMPARE(prepared->count(), ending == "other bytes" ? 1 : 0);
        // Dropping the set removes the files nothing took, so the file list is checked only after
        // this.
        prepared.reset();
        QCOMPARE(sideFiles(), after);
    }

    void aNewEntrysContentWrittenAheadIsTakenAsItIs_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("committed") << "commit";
        QTest::newRow("committed, the content taken from the entry") << "take";
        QTest::newRow("rolled back") << "rollback";
        QTest::newRow("other bytes stored") << "other bytes";
    }
    // A new entry's content sealed and written on another thread before the transaction: adding the
    // entry with the same bytes makes its content record the one it was written for and puts that very
    // file in place at the commit, taking it from the entry when asked; a rollback removes it, and one
    // no entry took goes with its set.
    void aNewEntrysContentWrittenAheadIsTakenAsItIs()
    {
        // Each row ends differently: committed, committed with the content taken from the entry,
        // cancelled, or committed with other bytes.
        QFETCH(QString, ending);
        const QString noteIdentifier = newNote();
        const QByteArray content("{\\rtf1 written ahead}");
        const SealedFiles::DetachedContentPreparation prepare = SealedFiles(m_manager.get()).detachedContentPreparation();
        QVERIFY(prepare);
        auto prepared = std::make_shared<PreparedSideFiles>();
        // The content is sealed and written for noteIdentifier on another thread before any
        // transaction.
        QVERIFY(std::async(std::launch::async, [&] { return prepare(*prepared, noteIdentifier, content); }).get());
        const QDir contents(contentDirectory());
        const QStringList ahead = contents.entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }, QDir::Files);
        QCOMPARE(ahead.size(), 1);
        // The content identifier is the part of the temporary's name before the marker.
        const QString contentIdentifier = ahead.first().section(SideFileJournal::temporaryMarker(), 0, 0);
        QVERIFY(IdentifierPrefixes::isIdentifier(contentIdentifier, IdentifierPrefixes::content()));
        QFile aheadFile(contents.filePath(ahead.first()));
        QVERIFY(aheadFile.open(QIODevice::ReadOnly));
        const QByteArray sealedAhead = aheadFile.readAll();
        aheadFile.close();

        Note note = entry(noteIdentifier, "J", ending == "other bytes" ? QByteArray("{\\rtf1 other}") : content);
        QVERIFY(m_manager->realm()->beginWrite());
        m_manager->setPreparedSideFiles(prepared);
        // The taking variant moves the content out of the Note, as the check of
        // convenienceContentData shows.
        const std::optional<RealmManager::NoteObjects> objects = ending == "take"
            ? m_manager->noteWriter().makeNoteObjectsTakingContent(note)
            : m_manager->noteWriter().makeNoteObjects(note);
        QVERIFY(store(*m_manager, objects));
        // The content record uses the identifier written ahead unless the bytes differ.
        QCOMPARE(objects->content.identifier == contentIdentifier, ending != "other bytes");
        QCOMPARE(note.convenienceContentData.has_value(), ending != "take");
        if (ending == "rollback")
            m_manager->realm()->cancelWrite();
        else
            QVERIFY(m_manager->realm()->commitWrite());
        m_manager->setPreparedSideFiles({});

        // After a rollback no note exists and no file at all remains, not even the one written
        // ahead.
        if (ending == "rollback") {
            QVERIFY(!m_manager->records().realmNote(noteIdentifier));
            QCOMPARE(sideFiles(), QStringList());
            return;
        }
        // value_or stands in for the entry's content in the take row, where the Note no longer
        // holds it.
        QCOMPARE(EntryReads(m_manager.get()).contentData(noteIdentifier), note.convenienceContentData.value_or(content));
        if (ending != "other bytes") {
            QFile placed(contents.filePath(contentIdentifier));
            QVERIFY(placed.open(QIODevice::ReadOnly));
            QCOMPARE(placed.readAll(), sealedAhead);
        }
        // Only the unused temporary of the other-bytes row is left in the set.
        QCOMPARE(prepared->count(), ending == "other bytes" ? 1 : 0);
        prepared.reset();
        // After the set is dropped only the stored content file remains.
        QCOMPARE(sideFiles(), QStringList { objects->content.identifier });
    }

    void deletingAnEntryRemovesItsRecordsAndFiles_data()
    {
        QTest::addColumn<bool>("contentFileMissing");
        QTest::newRow("all files there") << false;
        QTest::newRow("content file missing") << true;
    }

    void deletingAnEntryRemovesItsRecordsAndFiles()
    {
        QFETCH(bool, contentFileMissing);
        // A second entry shares tag T1, to show that deletion keeps what belongs to other entries.
        const QString noteIdentifier = newNote(), other = newNote();
        QVERIFY(addCommitted(entry(noteIdentifier, "J", "text",
                                   { paperclip(newAttachment(), PaperclipStatus::New),
                                     paperclip(newAttachment(), PaperclipStatus::New) },
                                   { { "X", "T1", noteIdentifier, TagAssignmentStatus::NewlyAssigned },
                                     { "Y", "T2", noteIdentifier, TagAssignmentStatus::NewlyAssigned } })));
        QVERIFY(addCommitted(entry(other, "J", "other", {},
                                   { { "Z", "T1", other, TagAssignmentStatus::NewlyAssigned } })));
        // The other entry has no attachments, so its content file is the only file it has.
        const QStringList othersFiles { m_manager->records().realmContent(other)->identifier };
        // In this row the deleted entry's content file is gone beforehand; the deletion must still
        // succeed.
        if (contentFileMissing)
            QVERIFY(QFile::remove(
                QDir(contentDirectory()).filePath(m_manager->records().realmContent(noteIdentifier)->identifier)));

        QVERIFY(m_manager->realm()->beginWrite());
        QVERIFY(m_manager->noteWriter().deleteNote(*m_manager->records().realmNote(noteIdentifier)));
        QVERIFY(m_manager->realm()->commitWrite());

        // Only the other entry's content file remains.
        QCOMPARE(sideFiles(), othersFiles);
        QVERIFY(!m_manager->records().realmNote(noteIdentifier));
        QVERIFY(!m_manager->records().realmContent(noteIdentifier));
        QVERIFY(EntryReads(m_manager.get()).attachments(noteIdentifier)->isEmpty());
        QCOMPARE(m_manager->realm()->objects<RealmAttachment>().count(), 0);
        QVERIFY(m_manager->records().realmTagAssignments(noteIdentifier)->isEmpty());
        // The other entry's assignment Z of the shared tag stays.
        QCOMPARE(identifiersOf(*m_manager->records().realmTagAssignments(other)), QStringList { "Z" });
    }

    // Records that cannot be read would leave their files behind once the entry's records are gone:
    // the deletion fails and changes nothing.
    void deletingAnEntryWhoseRecordsCannotBeReadChangesNothing_data()
    {
        QTest::addColumn<int>("read");
        QTest::newRow("text record") << int(TestSupport::ReadFailingRealmManager::Read::Content);
        QTest::newRow("attachment records") << int(TestSupport::ReadFailingRealmManager::Read::Attachments);
    }

    void deletingAnEntryWhoseRecordsCannotBeReadChangesNothing()
    {
        QFETCH(int, read);
        const QString noteIdentifier = newNote();
        QVERIFY(addCommitted(entry(noteIdentifier, "J", "text", { paperclip(newAttachment(), PaperclipStatus::New) })));
        const QStringList files = sideFiles();
        // Content, picture and thumbnail: three files.
        QCOMPARE(files.size(), 3);

        // From now on the manager's read of that kind fails.
        m_failing->insert(TestSupport::ReadFailingRealmManager::Read(read));
        QVERIFY(m_manager->realm()->beginWrite());
        // The deletion answers false, and the transaction is cancelled so nothing of it remains.
        QVERIFY(!m_manager->noteWriter().deleteNote(*m_manager->records().realmNote(noteIdentifier)));
        m_manager->realm()->cancelWrite();
        m_failing->clear();
        QCOMPARE(sideFiles(), files);
        QVERIFY(m_manager->records().realmContent(noteIdentifier));
        QCOMPARE(EntryReads(m_manager.get()).attachments(noteIdentifier)->size(), 1);

        // Once reads work again, the same deletion succeeds and removes every file.
        QVERIFY(m_manager->realm()->beginWrite());
        QVERIFY(m_manager->noteWriter().deleteNote(*m_manager->records().realmNote(noteIdentifier)));
        QVERIFY(m_manager->realm()->commitWrite());
        QCOMPARE(sideFiles(), QStringList());
    }

    void readersAnswerNoneForFilesThatDoNotOpen_data()
    {
        // Each row gives an identifier and the bytes to write under it as both picture and
        // thumbnail.
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QByteArray>("fileBytes"); // empty: no file
        const QString valid = newAttachment();
        QTest::newRow("missing file") << valid << QByteArray();
        // Sealed under another password, so it fails to open with BlobPassword.
        QTest::newRow("other password") << valid << *EncryptedContainer::seal("x", QStringLiteral("other"));
        QTest::newRow("shorter than a header") << valid << QByteArray(20, '\3');
        // Identifiers that are no side file's name never reach the file system.
        QTest::newRow("path outside") << QStringLiteral("../Database.realm") << QByteArray();
        // The prefix is kept as it was but the rest is lower case; the identifier check refuses it
        // although a properly sealed file exists under that name.
        QTest::newRow("lower-case uuid") << valid.toLower().replace("attachment-", "Attachment-")
                                         << *EncryptedContainer::seal("x", BlobPassword);
        // A valid identifier with the note prefix is refused too.
        QTest::newRow("other prefix") << IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note())
                                      << *EncryptedContainer::seal("x", BlobPassword);
    }

    void readersAnswerNoneForFilesThatDoNotOpen()
    {
        QFETCH(QString, identifier);
        QFETCH(QByteArray, fileBytes);
        if (!fileBytes.isEmpty()) {
            // Both the picture and the thumbnail file get the same bytes.
            QVERIFY(writeFile(QDir(attachmentDirectory()).filePath(identifier), fileBytes));
            QVERIFY(writeFile(QDir(attachmentDirectory()).filePath(identifier + ".thumb"), fileBytes));
        }
        QVERIFY(!EntryReads(m_manager.get()).attachmentData(identifier));
        QVERIFY(!EntryReads(m_manager.get()).attachmentThumbnailData(identifier));
        // Read still sealed, they open to nothing either.
        const QList<QByteArray> sealed { SealedFiles(m_manager.get()).sideFileReader()->sealedAttachmentData(identifier).value_or(QByteArray()),
            SealedFiles(m_manager.get()).sideFileReader()->sealedAttachmentThumbnailData(identifier).value_or(QByteArray()) };
        // Both sealed reads give nothing to open, so the list answers two nones.
        QVERIFY(SealedFiles(m_manager.get()).openSealedDataList(sealed) == QList<std::optional<QByteArray>>(2));
    }

    void anEmptyBlobPasswordRefusesEntryWrites()
    {
        const QString noteIdentifier = newNote();
        QVERIFY(addCommitted(entry(noteIdentifier, "J", "text", { paperclip(newAttachment(), PaperclipStatus::New) })));
        // An empty password is set after the entry was stored.
        m_manager->setBlobPassword(QString());

        QVERIFY(m_manager->realm()->beginWrite());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("side-file password is missing"));
        QVERIFY(!m_manager->noteWriter().makeNoteObjects(entry(newNote(), "J", "text")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("side-file password is missing"));
        // An update is refused with the same warning.
        QVERIFY(!m_manager->noteWriter().updateNote(entry(noteIdentifier, "J", "new")).note);
        // Reading the content fails as well without the password.
        QVERIFY(!EntryReads(m_manager.get()).contentData(noteIdentifier));
        // Removals still happen.
        QVERIFY(m_manager->noteWriter().deleteNote(*m_manager->records().realmNote(noteIdentifier)));
        QVERIFY(m_manager->realm()->commitWrite());
        // The deletion removed every file at the commit.
        QVERIFY(sideFiles().isEmpty());
    }

    void entriesThatCannotBeStoredAreRefused()
    {
        Note withoutTags = entry(newNote(), "J", "text");
        // An entry without its tag log is refused with the warning below.
        withoutTags.convenienceTagAssignmentLog.reset();
        QVERIFY(m_manager->realm()->beginWrite());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("must carry its content"));
        QVERIFY(!m_manager->noteWriter().makeNoteObjects(withoutTags));
        // An attachment identifier is a file name: one that could leave the directory is refused.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused an attachment identifier"));
        QVERIFY(!m_manager->noteWriter().makeNoteObjects(entry(
            newNote(), "J", "text", { paperclip(QStringLiteral("Attachment-../../escape"), PaperclipStatus::New) })));
        QVERIFY(m_manager->realm()->commitWrite());
        QVERIFY(sideFiles().isEmpty());
        // No file named escape was written in the temporary directory's root.
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("escape"))));
    }

    // A write that fails on the n-th file leaves nothing: the operation answers none, no temporary
    // stays, and committing the transaction anyway puts no file in place.
    void aFailedWriteLeavesNothingHalfWritten_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("failingFile");
        // An add writes content, then attachment and thumbnail of each of two attachments.
        for (int n = 1; n <= 5; ++n)
            QTest::addRow("add, file %d", n) << "add" << n;
        // An update rewrites the content, then writes a new attachment pair.
        for (int n = 1; n <= 3; ++n)
            QTest::addRow("update, file %d", n) << "update" << n;
        // A copy of three entries of one file each fails on the third.
        QTest::newRow("copy, third entry") << "copy" << 3;
    }

    void aFailedWriteLeavesNothingHalfWritten()
    {
        QFETCH(QString, operation);
        QFETCH(int, failingFile);
        const QString stored = newNote();
        QStringList copied;
        QVERIFY(addCommitted(entry(stored, "J", "stored text")));
        // Two more entries are stored and then the stored one, so the copy reads three entries of
        // one content file each and fails on the third.
        if (operation == "copy") {
            for (int i = 0; i < 2; ++i) {
                copied << newNote();
                QVERIFY(addCommitted(entry(copied.last(), "J", "text")));
            }
            copied << stored;
        }
        const QStringList files = sideFiles();

        int written = 0;
        // Only now is the failing writer set, so the entries stored above were written whole.
        failSideFileWrite(failingFile, written);

        QVERIFY(m_manager->realm()->beginWrite());
        if (operation == "add") {
            QVERIFY(!m_manager->noteWriter().makeNoteObjects(entry(newNote(), "J", "text",
                { paperclip(newAttachment(), PaperclipStatus::New),
                    paperclip(newAttachment(), PaperclipStatus::New) })));
        } else if (operation == "update") {
            const RealmManager::NoteUpdate update = m_manager->noteWriter().updateNote(
                entry(stored, "K", "new text", { paperclip(newAttachment(), PaperclipStatus::New) }));
            // The failed update answers an empty update.
            QVERIFY(!update.note && !update.content && update.attachmentsToAdd.isEmpty());
        } else {
            // The failed copy answers none.
            QVERIFY(!m_manager->bulkOperations().copyNotes(copied, "K"));
        }
        // Writing stopped at the failing file: no file was written after it.
        QCOMPARE(written, failingFile);
        // The half-written file and the temporaries before it are already gone.
        QCOMPARE(sideFiles(), files);
        QVERIFY(m_manager->realm()->commitWrite());
        // Committing anyway puts no file in place.
        QCOMPARE(sideFiles(), files);
        QCOMPARE(EntryReads(m_manager.get()).contentData(stored), QByteArray("stored text"));
        // The stored entry keeps its text and its journal.
        QCOMPARE(m_manager->records().realmNote(stored)->folderIdentifier, QStringLiteral("J"));
    }

    void openingALibraryFinishesTheChangesOfACommittedTransaction()
    {
        // What a crash right after a commit leaves: the records of its file changes, a synced
        // temporary not yet in place, a file not yet removed; and a temporary of a transaction that
        // never committed.
        const QString noteIdentifier = newNote();
        QVERIFY(addCommitted(entry(noteIdentifier, "J", "old")));
        const QString contentName = m_manager->records().realmContent(noteIdentifier)->identifier;
        const QString removed = newAttachment();
        const QDir attachments(attachmentDirectory());
        QVERIFY(writeFile(attachments.filePath(removed), "a"));
        QVERIFY(writeFile(attachments.filePath(removed + ".thumb"), "t"));
        // The temporary carries the content file's name, the marker and a suffix, and holds "new"
        // sealed under BlobPassword.
        const QString temporary = contentName + SideFileJournal::temporaryMarker() + "crash";
        QVERIFY(writeFile(QDir(contentDirectory()).filePath(temporary), *EncryptedContainer::seal("new", BlobPassword)));
        // A temporary that no change record names.
        const QString abandoned = newAttachment() + SideFileJournal::temporaryMarker() + "abandoned";
        QVERIFY(writeFile(attachments.filePath(abandoned), "x"));

        QVERIFY(m_manager->realm()->beginWrite());
        // The write record names a temporary in the content directory and the file it replaces.
        PendingFileChange write { };
        write.identifier = "1";
        write.directory = qint64(SideFileJournal::Directory::Content);
        write.temporaryName = temporary;
        write.fileName = contentName;
        // The removal record names an attachment and its thumbnail as companion.
        PendingFileChange removal;
        removal.identifier = "2";
        removal.directory = qint64(SideFileJournal::Directory::Attachment);
        removal.fileName = removed;
        removal.companionName = removed + ".thumb";
        QVERIFY(m_manager->realm()->add(write) && m_manager->realm()->add(removal));
        QVERIFY(m_manager->realm()->commitWrite());

        // The same library opened again.
        QVERIFY(m_manager->connect());
        // The temporary was put in place of the content file.
        QCOMPARE(EntryReads(m_manager.get()).contentData(noteIdentifier), QByteArray("new"));
        // The removed pair and the abandoned temporary are gone; only the content file is left.
        QCOMPARE(sideFiles(), QStringList { contentName });
        // Every change record is forgotten once it is done.
        QCOMPARE(m_manager->realm()->objects<PendingFileChange>().count(), 0);
    }

    void bulkOperationsPublishProgressEveryHundredEntries_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QList<double>>("fractions");
        // moveAll counts one unit more than the entries: with 250, the steps are 100/251 and
        // 200/251, then 1.
        QTest::newRow("move all, 250") << "moveAll" << 250 << QList<double> { 100.0 / 251, 200.0 / 251, 1 };
        QTest::newRow("move all, none") << "moveAll" << 0 << QList<double> { 1 };
        // move reports out of the 250 entries, not the 251 identifiers asked.
        QTest::newRow("move, 250") << "move" << 250 << QList<double> { 100.0 / 250, 200.0 / 250, 1 };
        // Emptying 100 entries from the Trash reports 100/101 before 1.
        QTest::newRow("empty Trash, 100") << "emptyTrash" << 100 << QList<double> { 100.0 / 101, 1 };
        // With no entries, the only fraction reported is 1.
        QTest::newRow("copy, none") << "copy" << 0 << QList<double> { 1 };
    }

    void bulkOperationsPublishProgressEveryHundredEntries()
    {
        QFETCH(QString, operation);
        QFETCH(int, entries);
        QFETCH(QList<double>, fractions);
        addTrash();
        const QString source = operation == "emptyTrash" ? Trash : QStringLiteral("J");
        QStringList identifiers;
        QVERIFY(m_manager->realm()->beginWrite());
        for (int i = 0; i < entries; ++i) {
            RealmNote note;
            note.identifier = newNote();
            note.folderIdentifier = source;
            QVERIFY(m_manager->realm()->add(note));
            identifiers << note.identifier;
        }

        // A job of one unit made current with one unit makes the operation's progress its child.
        Progress job(1);
        QList<double> seen;
        // Every change of the job's fraction is recorded, duplicates included, and the duplicates
        // are dropped below.
        connect(&job, &Progress::changed, this, [&] { seen << job.fractionCompleted(); });
        job.becomeCurrent(1);
        qsizetype answered = 0;
        if (operation == "moveAll")
            answered = m_manager->bulkOperations().moveAllNotes(source, "K")->size();
        else if (operation == "move")
            answered = m_manager->bulkOperations().moveNotes(identifiers + QStringList { newNote() }, "K")->size();
        else if (operation == "copy")
            answered = m_manager->bulkOperations().copyNotes(identifiers, "K")->size();
        else
            QVERIFY(m_manager->bulkOperations().emptyTrash());
        job.resignCurrent();
        QVERIFY(m_manager->realm()->commitWrite());

        if (operation.startsWith("move"))
            QCOMPARE(answered, entries);
        if (operation == "emptyTrash")
            QCOMPARE(JournalReads(m_manager.get()).noteCount(Trash), 0);
        // A finishing child changes its parent twice: its last fraction, then its units.
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        QCOMPARE(seen.size(), fractions.size());
        for (qsizetype i = 0; i < fractions.size(); ++i)
            QVERIFY2(qAbs(seen.at(i) - fractions.at(i)) < 1e-9, qPrintable(QString::number(seen.at(i))));
        QVERIFY(job.isFinished());
    }

    // Emptying a large Trash deletes the records a slice at a time inside its one transaction: when
    // its progress moves, the entries counted are gone and the others still there, so the window
    // can draw between slices however many entries there are.
    void emptyingTheTrashDeletesSliceBySlice()
    {
        addTrash();
        QVERIFY(m_manager->realm()->beginWrite());
        for (int i = 0; i < 250; ++i) {
            RealmNote note;
            note.identifier = newNote();
            note.folderIdentifier = Trash;
            QVERIFY(m_manager->realm()->add(note));
        }
        QVERIFY(m_manager->realm()->commitWrite());
        QVERIFY(m_manager->realm()->beginWrite());
        Progress job(1);
        QList<qint64> left;
        // At each progress change the Trash is counted, or -1 when the count cannot be read.
        connect(&job, &Progress::changed, this, [&] { left << JournalReads(m_manager.get()).noteCount(Trash).value_or(-1); });
        job.becomeCurrent(1);
        QVERIFY(m_manager->bulkOperations().emptyTrash());
        job.resignCurrent();
        left.erase(std::unique(left.begin(), left.end()), left.end());
        // 250 entries are deleted 100 at a time: 150, 50, then 0 are left.
        QCOMPARE(left, (QList<qint64> { 150, 50, 0 }));
        // Still one transaction: a rollback keeps every entry.
        m_manager->realm()->cancelWrite();
        QCOMPARE(JournalReads(m_manager.get()).noteCount(Trash), 250);
    }

    void movingEntries()
    {
        QVERIFY(m_manager->realm()->beginWrite());
        for (const auto &[identifier, folder] : QList<std::pair<QString, QString>> { { "n1", "J" }, { "n2", "K" }, { "n3", "J" } }) {
            RealmNote note;
            note.identifier = identifier;
            note.folderIdentifier = folder;
            // An old edited date, to show moving leaves it unchanged.
            note.dateEdited = QDateTime(QDate(2020, 1, 1), QTime(), Qt::UTC);
            QVERIFY(m_manager->realm()->add(note));
        }
        // Database order, not the order asked for; unknown identifiers are passed over, and an entry
        // already in the target is answered too.
        const QList<RealmNote> moved = *m_manager->bulkOperations().moveNotes({ "n3", "nope", "n2", "n1" }, "K");
        QCOMPARE(identifiersOf(moved), (QStringList { "n1", "n2", "n3" }));
        for (const RealmNote &note : moved) {
            QCOMPARE(note.folderIdentifier, QStringLiteral("K"));
            // Moving changes the journal but not the edited date.
            QCOMPARE(note.dateEdited, QDateTime(QDate(2020, 1, 1), QTime(), Qt::UTC));
        }
        // moveAllNotes answers the moved records, those of J in database order.
        QCOMPARE(identifiersOf(*m_manager->bulkOperations().moveAllNotes("J", "L")), (QStringList { "n1", "n3" }));
        // Stored already.
        QCOMPARE(JournalReads(m_manager.get()).noteIdentifiers("L"), (QStringList { "n1", "n3" }));
        // The whole test runs in one transaction, which is cancelled.
        m_manager->realm()->cancelWrite();
    }

    void readingEntriesInSlices_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("inWrite");
        QTest::addColumn<int>("expectedSlices");
        // 7000 entries make three slices of at least 2,000 each.
        QTest::newRow("large library, three slices of 2,000 at least") << 7000 << false << 3;
        // 1500 entries fit one slice.
        QTest::newRow("small library, one slice") << 1500 << false << 1;
        // Inside a write transaction the read uses one slice, however many entries there are.
        QTest::newRow("inside a write transaction, one slice") << 7000 << true << 1;
        QTest::newRow("no entries") << 0 << false << 0;
    }

    void readingEntriesInSlices()
    {
        QFETCH(int, entries);
        QFETCH(bool, inWrite);
        QFETCH(int, expectedSlices);
        ObjectDatabase &realm = *m_manager->realm();
        QVERIFY(realm.beginWrite());
        for (int i = 0; i < entries; ++i) {
            RealmNote note;
            note.identifier = QStringLiteral("n%1").arg(i);
            // 100 characters of searchable text per entry, to check that whole values reach every
            // slice.
            note.searchable = QString(100, QChar(u'a' + i % 26));
            QVERIFY(realm.add(note));
        }
        // A deleted entry leaves a gap in the row ids.
        if (entries > 0)
            QCOMPARE(realm.remove(realm.objects<RealmNote>().where(Predicate::equal("identifier", "n1"))), 1);
        // The rows read inside a write leave the transaction open during the read.
        if (!inWrite)
            QVERIFY(realm.commitWrite());

        QStringList expected;
        // The expected order is that of a plain read on the store's connection.
        QVERIFY(m_manager->realm()->objects<RealmNote>().forEach([&](const RealmNote &note) {
            expected << note.identifier;
            return true;
        }));
        struct Slice
        {
            QStringList identifiers;
            bool searchableRead = true;
            std::thread::id thread;
        };
        // One slot per slice, for the four slices asked.
        std::vector<Slice> slices(4);
        QVERIFY(RealmNoteReader(*m_manager->realm()).forEachInSlices(m_manager->readerConfiguration(), 4, [&](int index, const RealmNote &note) {
            Slice &slice = slices.at(size_t(index));
            slice.identifiers << note.identifier;
            slice.searchableRead = slice.searchableRead && note.searchable.size() == 100;
            slice.thread = std::this_thread::get_id();
        }));
        QStringList read;
        int used = 0;
        for (size_t i = 0; i < slices.size(); ++i) {
            read += slices[i].identifiers;
            if (slices[i].identifiers.isEmpty())
                continue;
            ++used;
            QVERIFY(slices[i].searchableRead);
            // The first slice on the calling thread, the others each on a thread of their own.
            QCOMPARE(slices[i].thread == std::this_thread::get_id(), i == 0);
        }
        QCOMPARE(used, expectedSlices);
        // Joined in slice order they give database order, so each slice is a contiguous run.
        QCOMPARE(read, expected);
        // One entry was deleted, so one fewer is read; none with no entries.
        QCOMPARE(read.size(), qMax(0, entries - 1));
        if (inWrite)
            realm.cancelWrite();
    }

    // A slice read on another connection that meets a damaged page fails the whole read, and the
    // damage reaches the store's connection, whose handler the other connections lack.
    void aDamagedSliceFailsTheReadAndIsReported()
    {
        ObjectDatabase &realm = *m_manager->realm();
        QVERIFY(realm.beginWrite());
        for (int i = 0; i < 4500; ++i) {
            RealmNote note;
            note.identifier = QStringLiteral("n%1").arg(i);
            note.searchable = QString(100, QChar(u'a' + i % 26));
            QVERIFY(realm.add(note));
        }
        QVERIFY(realm.commitWrite());
        QList<DatabaseError> reported;
        // The handler is set on the store's connection only.
        realm.setDamageHandler([&](const DatabaseError &error) { reported << error; });

        // Every page but the first, which holds the schema, made garbage: the store's connection
        // still has the ends of the table in its cache, the others read the pages afresh.
        QFile file(realm.path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        QVERIFY(file.seek(4096));
        // Everything past the first 4096 bytes is overwritten with one repeated byte.
        QCOMPARE(file.write(QByteArray(size - 4096, '\x5a')), size - 4096);
        file.close();

        // The count still answers 4500 without a report.
        QCOMPARE(RealmNoteReader(*m_manager->realm()).countBound(), 4500);
        QVERIFY(reported.isEmpty());
        // The sliced read fails as a whole.
        QVERIFY(!RealmNoteReader(*m_manager->realm()).forEachInSlices(m_manager->readerConfiguration(), 4, [](int, const RealmNote &) {}));
        QVERIFY(!reported.isEmpty());
        QVERIFY(reported.first().meansDamage());
        // The report names the store's file.
        QCOMPARE(reported.first().path, realm.path());
    }

    // The read on other threads: every entry once, with the properties asked for, on up to the
    // threads given; a visit that answers false stops it.
    void detachedReadOfEntries_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("threads");
        QTest::addColumn<QStringList>("properties");
        QTest::addColumn<int>("stopAfter");
        // With some properties, searchable is not read and comes back empty; an empty list reads
        // every property.
        const QStringList some { "identifier", "summary" };
        QTest::newRow("no entries") << 0 << 4 << QStringList() << -1;
        QTest::newRow("fewer entries than a run, whole") << 500 << 4 << QStringList() << -1;
        QTest::newRow("many runs on four threads, some properties") << 4500 << 4 << some << -1;
        QTest::newRow("many runs on one thread") << 4500 << 1 << some << -1;
        QTest::newRow("stopped by the visit") << 4500 << 4 << some << 1200;
    }

    void detachedReadOfEntries()
    {
        QFETCH(int, entries);
        QFETCH(int, threads);
        QFETCH(QStringList, properties);
        QFETCH(int, stopAfter);
        ObjectDatabase &realm = *m_manager->realm();
        QVERIFY(realm.beginWrite());
        for (int i = 0; i < entries; ++i) {
            RealmNote note;
            // Five-digit numbers, so sorting the visited identifiers as text gives database order.
            note.identifier = QStringLiteral("n%1").arg(i, 5, 10, QLatin1Char('0'));
            note.summary = QStringLiteral("summary %1").arg(i);
            note.searchable = QStringLiteral("text %1").arg(i);
            QVERIFY(realm.add(note));
        }
        // A deleted entry leaves a gap in the row ids.
        if (entries > 0)
            QCOMPARE(realm.remove(realm.objects<RealmNote>().where(Predicate::equal("identifier", "n00001"))), 1);
        QVERIFY(realm.commitWrite());
        QStringList expected;
        QVERIFY(m_manager->realm()->objects<RealmNote>().forEach([&](const RealmNote &note) {
            expected << note.identifier;
            return true;
        }));

        const RealmNoteReader::DetachedNoteRead read
            = RealmNoteReader(*m_manager->realm()).detachedRead(m_manager->readerConfiguration(), properties);
        QVERIFY(read);
        std::mutex mutex;
        QStringList visited;
        bool asked = true;
        bool threadsInRange = true;
        const bool finished = read(threads, [&](int thread, const RealmNote &note) {
            std::lock_guard lock(mutex);
            // The mutex orders the visits from several threads; once stopAfter entries are
            // recorded, each further visit answers false.
            if (stopAfter >= 0 && visited.size() >= stopAfter)
                return false;
            visited << note.identifier;
            threadsInRange = threadsInRange && thread >= 0 && thread < threads;
            // mid(1).toInt strips the "n" and the zeros: "n00042" gives "42".
            const QString number = QString::number(note.identifier.mid(1).toInt());
            asked = asked && note.summary == QStringLiteral("summary ") + number
                && note.searchable == (properties.isEmpty() ? QStringLiteral("text ") + number : QString());
            return true;
        });
        // Every visit named a thread index within the count given.
        QVERIFY(threadsInRange);
        QVERIFY(asked);
        if (stopAfter >= 0) {
            QVERIFY(!finished);
            // Exactly stopAfter entries were recorded, and the read reports it did not finish.
            QCOMPARE(visited.size(), stopAfter);
            return;
        }
        QVERIFY(finished);
        // Threads visit in any order, so the identifiers are sorted before comparing.
        visited.sort();
        QCOMPARE(visited, expected);
    }

    // What a copy of the sources into "K" reads, planned as the windows plan it (on a worker).
    SealedFiles::CopyPlan copyPlan(const QStringList &sources)
    {
        const SealedFiles::DetachedCopyPlanning planning = SealedFiles(m_manager.get()).detachedCopyPlanning(sources, "K");
        // A null planning answers an empty plan whose prepare is unset.
        return planning ? std::async(std::launch::async, [&] { return planning({}); }).get() : SealedFiles::CopyPlan();
    }

    // Copies made ahead (on a worker, as the windows do for large files) and taken by copyNotes, or
    // made by copyNotes itself.
    std::optional<QList<RealmManager::NoteObjects>> copy(
        const QStringList &sources, bool ahead, QList<UncopiedNote> *uncopied = nullptr)
    {
        std::shared_ptr<PreparedSideFiles> prepared;
        if (ahead) {
            const SealedFiles::CopyPlan plan = copyPlan(sources);
            // A plan with nothing to prepare answers none.
            if (!plan.prepare)
                return std::nullopt;
            prepared = plan.prepare({}).files;
            if (!prepared)
                return std::nullopt;
        }
        // Without ahead the pointer is null, so copyNotes makes its own copies; the prepared files
        // are cleared right after.
        m_manager->setPreparedSideFiles(prepared);
        const auto copies = m_manager->bulkOperations().copyNotes(sources, "K", uncopied);
        m_manager->setPreparedSideFiles({});
        return copies;
    }

    void copyingEntries_data()
    {
        QTest::addColumn<bool>("ahead");
        QTest::newRow("in the transaction") << false;
        QTest::newRow("made ahead") << true;
    }
    // A copy is whole or not made: an entry whose text, picture or thumbnail file cannot be read
    // whole is left out and named with the reason, and the others are copied.
    void copyingEntries()
    {
        QFETCH(bool, ahead);
        const QString source = newNote(), inTarget = newNote(), withoutText = newNote(), lostThumbnail = newNote(),
                      unreadablePicture = newNote();
        const QString a = newAttachment(), b = newAttachment(), thumbless = newAttachment(),
                      unreadable = newAttachment();
        QVERIFY(addCommitted(entry(source, "J", "source text",
                                   { paperclip(a, PaperclipStatus::New), paperclip(b, PaperclipStatus::New) },
                                   { { "X", "T1", source, TagAssignmentStatus::NewlyAssigned },
                                     { "Y", "T2", source, TagAssignmentStatus::NewlyAssigned } })));
        QVERIFY(addCommitted(entry(inTarget, "K", "already there")));
        QVERIFY(addCommitted(entry(withoutText, "J", "lost")));
        QVERIFY(addCommitted(entry(lostThumbnail, "J", "kept", { paperclip(thumbless, PaperclipStatus::New) })));
        QVERIFY(addCommitted(entry(unreadablePicture, "J", "kept", { paperclip(unreadable, PaperclipStatus::New) })));
        // withoutText loses its content file.
        QVERIFY(QFile::remove(
            QDir(contentDirectory()).filePath(m_manager->records().realmContent(withoutText)->identifier)));
        // thumbless loses its thumbnail.
        QVERIFY(QFile::remove(QDir(attachmentDirectory()).filePath(thumbless + ".thumb")));
        // A file that is there but cannot be read.
        const QString picture = QDir(attachmentDirectory()).filePath(unreadable);
        QVERIFY(QFile::remove(picture));
        // A directory in the picture's place: a name that is there but cannot be read as a file.
        QVERIFY(QDir().mkdir(picture));
        const QStringList filesBefore = sideFiles();

        QList<UncopiedNote> uncopied;
        // The sources, listed out of database order, include one entry already in the target.
        const QStringList sources { lostThumbnail, withoutText, unreadablePicture, inTarget, source };
        std::shared_ptr<PreparedSideFiles> prepared;
        if (ahead) {
            const SealedFiles::CopyPlan preparation = copyPlan(sources);
            // Every file of the four entries not in the target, read whole.
            QCOMPARE(preparation.fileCount, 4 + 2 * 4);
            QVERIFY(preparation.byteCount > 0);
            prepared = preparation.prepare({}).files;
            QVERIFY(prepared);
        }
        QVERIFY(m_manager->realm()->beginWrite());
        m_manager->setPreparedSideFiles(prepared);
        const std::optional<QList<RealmManager::NoteObjects>> copies
            = m_manager->bulkOperations().copyNotes(sources, "K", &uncopied);
        m_manager->setPreparedSideFiles({});
        prepared.reset();
        QVERIFY(copies);
        for (const RealmManager::NoteObjects &copy : *copies)
            QVERIFY(store(*m_manager, copy));
        QVERIFY(m_manager->realm()->commitWrite());

        QCOMPARE(copies->size(), 1);
        const RealmManager::NoteObjects &copy = copies->at(0);
        const RealmNote original = *m_manager->records().realmNote(source);
        QVERIFY(copy.note.identifier != source);
        QCOMPARE(copy.note.folderIdentifier, QStringLiteral("K"));
        QCOMPARE(copy.note.summary, original.summary);
        QCOMPARE(copy.note.dateCreated, original.dateCreated);
        QCOMPARE(copy.note.dateAssigned, original.dateAssigned);
        // A copy's edited date is the original's creation date.
        QCOMPARE(copy.note.dateEdited, original.dateCreated);
        // The searchable text reaches the copy's record in the database.
        QCOMPARE(m_manager->records().realmNote(copy.note.identifier)->searchable, original.searchable);
        QCOMPARE(EntryReads(m_manager.get()).contentData(copy.note.identifier), QByteArray("source text"));
        QCOMPARE(copy.attachments.size(), 2);
        for (const RealmAttachment &attachment : copy.attachments) {
            QVERIFY(attachment.identifier != a && attachment.identifier != b);
            QCOMPARE(attachment.noteIdentifier, copy.note.identifier);
            QVERIFY(EntryReads(m_manager.get()).attachmentThumbnailData(attachment.identifier));
        }
        // The attachments keep their order: the second copy holds b's data.
        QCOMPARE(EntryReads(m_manager.get()).attachmentData(copy.attachments.at(1).identifier),
            QByteArray("data of " + b.toUtf8()));
        QCOMPARE(copy.tagAssignments.size(), 2);
        QCOMPARE(copy.tagAssignments.at(1).tagIdentifier, QStringLiteral("T2"));
        QCOMPARE(copy.tagAssignments.at(1).noteIdentifier, copy.note.identifier);
        // The copied assignment gets a new identifier.
        QVERIFY(!copy.tagAssignments.at(0).identifier.isEmpty() && copy.tagAssignments.at(0).identifier != "X");
        // One content file and two attachment pairs: nothing for the entries left out.
        QCOMPARE(sideFiles().size(), filesBefore.size() + 1 + 4);
        QCOMPARE(EntryReads(m_manager.get()).contentData(source), QByteArray("source text"));

        // Database order; the entry already in the target is no failure. The pictures are named as
        // they were attached, never by the files of the library that hold them.
        QCOMPARE(uncopied.size(), 3);
        const QList<std::pair<QString, QString>> expected { { withoutText, "Its text is missing." },
            { lostThumbnail,
                "The thumbnail of its picture \u201c" + paperclip(thumbless, PaperclipStatus::New).filename
                    + "\u201d is missing." },
            { unreadablePicture,
                "Its picture \u201c" + paperclip(unreadable, PaperclipStatus::New).filename
                    + "\u201d cannot be read: " } };
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(uncopied.at(i).identifier, expected.at(i).first);
            QCOMPARE(uncopied.at(i).summary, m_manager->records().realmNote(expected.at(i).first)->summary);
            QVERIFY2(uncopied.at(i).problem.startsWith(expected.at(i).second), qPrintable(uncopied.at(i).problem));
            // No problem text contains the library's directory.
            QVERIFY2(!uncopied.at(i).problem.contains(m_dir->path()), qPrintable(uncopied.at(i).problem));
        }
        // The first two problems are exact; the third adds the system's reason after the colon.
        QCOMPARE(uncopied.at(0).problem, expected.at(0).second);
        QCOMPARE(uncopied.at(1).problem, expected.at(1).second);
        QVERIFY2(uncopied.at(2).problem.size() > expected.at(2).second.size() + 1, qPrintable(uncopied.at(2).problem));
    }

    // A copy reads each picture file once, and tells why one is left out from that read: a damaged
    // picture is not read again to find out, and one whose thumbnail is lost is not read at all.
    void copyReadsAPictureOnce_data()
    {
        QTest::addColumn<QString>("spoilt");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<double>("picturesRead");
        QTest::addColumn<bool>("ahead");
        for (const bool ahead : { false, true }) {
            const char *how = ahead ? ", made ahead" : "";
            // Each row gives the spoilt file, the expected problem, how many times the picture's
            // bytes are read, and whether the copy is made ahead.
            QTest::addRow("whole%s", how) << QString() << QString() << 1.0 << ahead;
            QTest::addRow("damaged picture%s", how)
                << "picture"
                << "Its picture \u201cHarbour at dawn.jpg\u201d is damaged: it fails its check." << 1.0 << ahead;
            QTest::addRow("lost thumbnail%s", how)
                << "thumbnail"
                << "The thumbnail of its picture \u201cHarbour at dawn.jpg\u201d is missing." << 0.0 << ahead;
        }
    }
    void copyReadsAPictureOnce()
    {
        QFETCH(bool, ahead);
        QFETCH(QString, spoilt);
        QFETCH(QString, problem);
        QFETCH(double, picturesRead);
        const QString source = newNote();
        const QString picture = newAttachment();
        // An 8 MiB picture, so its read stands well above everything else read.
        constexpr qsizetype PictureSize = 8 * 1024 * 1024;
        QVERIFY(addCommitted(entry(source, "J", "source text",
            { { picture, QStringLiteral("Harbour at dawn.jpg"), QStringLiteral("public.jpeg"),
                QByteArray(PictureSize, 'p'), QByteArray("thumbnail"), PaperclipStatus::New } })));
        const QString pictureFile = QDir(attachmentDirectory()).filePath(picture);
        if (spoilt == QLatin1String("picture")) {
            QFile file(pictureFile);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Six bytes overwritten in the middle of the sealed file make it fail its check.
            QVERIFY(file.seek(file.size() / 2));
            QVERIFY(file.write("spoilt") == 6);
        } else if (spoilt == QLatin1String("thumbnail")) {
            QVERIFY(QFile::remove(pictureFile + QStringLiteral(".thumb")));
        }
        const qint64 fileSize = QFileInfo(pictureFile).size();
        // The sealed file is larger than the picture it holds.
        QVERIFY(fileSize > PictureSize);

        QList<UncopiedNote> uncopied;
        // Counted for the whole process, so reads on the planning worker count too.
        const qint64 before = BytesRead::byProcess();
        const SealedFiles::CopyPlan preparation = ahead ? copyPlan({ source }) : SealedFiles::CopyPlan();
        std::shared_ptr<PreparedSideFiles> prepared = ahead ? preparation.prepare({}).files : nullptr;
        QVERIFY(!ahead || prepared);
        QVERIFY(m_manager->realm()->beginWrite());
        m_manager->setPreparedSideFiles(prepared);
        const std::optional<QList<RealmManager::NoteObjects>> copies
            = m_manager->bulkOperations().copyNotes({ source }, "K", &uncopied);
        const qint64 read = BytesRead::byProcess() - before;
        QVERIFY(copies);
        m_manager->realm()->cancelWrite();
        m_manager->setPreparedSideFiles({});
        // The transaction was cancelled and the set dropped before the files are listed.
        prepared.reset();
        // Nothing of a copy that was not stored stays behind.
        QCOMPARE(QDir(attachmentDirectory()).entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }, QDir::Files),
            QStringList());

        QCOMPARE(copies->size(), problem.isEmpty() ? 1 : 0);
        QCOMPARE(uncopied.size(), problem.isEmpty() ? 0 : 1);
        if (!problem.isEmpty())
            QCOMPARE(uncopied.first().problem, problem);
        // The picture's bytes as often as asked, give or take a quarter of it for the rest.
        QVERIFY2(before >= 0 && std::abs(read - picturesRead * fileSize) < fileSize / 4,
            qPrintable(QStringLiteral("%1 bytes read for a picture of %2").arg(read).arg(fileSize)));
    }

    // A copy made ahead stands only for its source as it was: one changed meanwhile is not copied
    // from those files, nor read whole by the transaction, but named as changed, and the files made
    // ahead for it go; made ahead again, it is copied as it is now.
    void aCopyMadeAheadOfAChangedSource_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("text edited") << "text";
        QTest::newRow("picture added") << "picture";
        QTest::newRow("moved out of the target") << "moved";
    }
    void aCopyMadeAheadOfAChangedSource()
    {
        QFETCH(QString, change);
        const QString source = newNote();
        // In the moved row the source already sits in K.
        QVERIFY(addCommitted(entry(
            source, change == "moved" ? "K" : "J", "before", { paperclip(newAttachment(), PaperclipStatus::New) })));
        const SealedFiles::CopyPlan plan = copyPlan({ source });
        // A source in the target is not copied: nothing to make ahead of it.
        QCOMPARE(bool(plan.prepare), change != "moved");
        std::shared_ptr<PreparedSideFiles> prepared
            = plan.prepare ? plan.prepare({}).files : std::make_shared<PreparedSideFiles>();
        QVERIFY(prepared);
        // Set on every row's set before the source changes.
        prepared->setHoldsEveryCopy(true);

        // Each change the store makes tells: the date of the edit, or the set of pictures.
        const QByteArray text = change == "text" ? "after" : "before";
        Note edited = entry(source, "J", text, {});
        if (change == "text")
            edited.dateEdited = edited.dateEdited.addSecs(60);
        else if (change == "picture")
            edited.conveniencePaperclips->add(paperclip(newAttachment(), PaperclipStatus::New));
        QVERIFY(m_manager->realm()->beginWrite());
        RealmManager::NoteUpdate update = m_manager->noteWriter().updateNote(edited);
        QVERIFY(update.note);
        QVERIFY(m_manager->realm()->add(*update.note, true));
        for (RealmAttachment &attachment : update.attachmentsToAdd)
            QVERIFY(m_manager->realm()->add(attachment));
        QVERIFY(m_manager->realm()->commitWrite());

        // Counted for this thread only, where copyNotes runs.
        const qint64 before = BytesRead::byThread();
        QList<UncopiedNote> uncopied;
        QVERIFY(m_manager->realm()->beginWrite());
        m_manager->setPreparedSideFiles(prepared);
        const std::optional<QList<RealmManager::NoteObjects>> left
            = m_manager->bulkOperations().copyNotes({ source }, "K", &uncopied);
        m_manager->setPreparedSideFiles({});
        m_manager->realm()->cancelWrite();
        prepared.reset();
        // No copy is made, and the one uncopied entry is marked as changed.
        QVERIFY(left && left->isEmpty());
        QCOMPARE(uncopied.size(), 1);
        QCOMPARE(uncopied.first().identifier, source);
        QVERIFY(uncopied.first().changed);
        // The source's files were not read here.
        QVERIFY2(
            BytesRead::byThread() - before < 64 * 1024, qPrintable(QString::number(BytesRead::byThread() - before)));

        // Planned and prepared again on the source as it is now.
        std::shared_ptr<PreparedSideFiles> remade = copyPlan({ source }).prepare({}).files;
        QVERIFY(remade);
        QVERIFY(m_manager->realm()->beginWrite());
        m_manager->setPreparedSideFiles(remade);
        const std::optional<QList<RealmManager::NoteObjects>> copies
            = m_manager->bulkOperations().copyNotes({ source }, "K");
        m_manager->setPreparedSideFiles({});
        QVERIFY(copies && copies->size() == 1);
        for (const RealmManager::NoteObjects &copy : *copies)
            QVERIFY(store(*m_manager, copy));
        QVERIFY(m_manager->realm()->commitWrite());
        remade.reset();

        const RealmManager::NoteObjects &copy = copies->first();
        QCOMPARE(EntryReads(m_manager.get()).contentData(copy.note.identifier), text);
        // The copy has one attachment, or two in the picture row.
        QCOMPARE(copy.attachments.size(), change == "picture" ? 2 : 1);
        for (const RealmAttachment &attachment : copy.attachments)
            QVERIFY(EntryReads(m_manager.get()).attachmentData(attachment.identifier));
        // No temporary is left in either directory.
        QCOMPARE(QDir(attachmentDirectory()).entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }, QDir::Files)
                + QDir(contentDirectory()).entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }, QDir::Files),
            QStringList());
    }

    // A copy ahead whose temporary cannot be made, or on a file system that fills (here a file may not
    // grow past 1 MB), fails whole as a write, with the system's words, leaving no file; no source is
    // blamed for it.
    void aCopyAheadOnAFullDisk_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("temporary not made") << "not made"
                                            << "No space left on device";
        QTest::newRow("file system fills") << "fills"
                                           << "File too large";
    }
    void aCopyAheadOnAFullDisk()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        const QString source = newNote();
        Paperclip picture = paperclip(newAttachment(), PaperclipStatus::New);
        // A 4 MiB picture, so a preparation writing it passes the 1 MB limit.
        picture.data = QByteArray(4 * 1024 * 1024, 'p');
        QVERIFY(addCommitted(entry(source, "J", "text", { picture })));
        const QStringList filesBefore = sideFiles();
        if (how == "not made") {
            // A stream writer that fails at once with the system's words, as when no temporary can
            // be made.
            m_manager->setSideFileStreamWriter([](const QString &, const SideFileJournal::FileFiller &) {
                return SideFileJournal::FileWrite { false, QStringLiteral("No space left on device") };
            });
        }
        // The guard restores the default writer even when a check below returns early.
        const auto restore = qScopeGuard([this] { m_manager->setSideFileStreamWriter({}); });
        const SealedFiles::CopyPlan plan = copyPlan({ source });
        QVERIFY(plan.prepare);

        PreparedSideFiles::Outcome outcome;
        if (how == "fills") {
            // Past the limit a write fails with EFBIG rather than raising SIGXFSZ.
            struct rlimit limit;
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
            const rlimit before = limit;
            // Only the soft limit is lowered to 1 MiB; the hard limit stays.
            limit.rlim_cur = 1024 * 1024;
            const sighandler_t handler = std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
            // The limit applies to the whole process, so the preparation run on another thread
            // meets it.
            outcome = std::async(std::launch::async, [&] { return plan.prepare({}); }).get();
            // The limit and the signal's handling are restored before the checks, so a failing
            // check leaves neither in force.
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &before), 0);
            std::signal(SIGXFSZ, handler);
        } else {
            outcome = plan.prepare({});
        }
        // The outcome is a write failure, with no files and the system's reason.
        QCOMPARE(outcome.failure, PreparedSideFiles::Failure::NotWritten);
        QVERIFY(!outcome.files);
        QCOMPARE(outcome.reason, reason);
        QCOMPARE(sideFiles(), filesBefore);
    }

    // A file that cannot be written ahead fails the copy's preparation whole, leaving no file.
    void aCopyAheadThatCannotWriteLeavesNothing()
    {
        const QString source = newNote();
        QVERIFY(addCommitted(entry(source, "J", "text",
            { paperclip(newAttachment(), PaperclipStatus::New), paperclip(newAttachment(), PaperclipStatus::New) })));
        const QStringList filesBefore = sideFiles();
        int written = 0;
        // Content, then two attachments of two files each: the fourth file fails.
        failSideFileWrite(4, written);
        QVERIFY(!copy({ source }, true));
        // Writing stopped at the fourth file.
        QCOMPARE(written, 4);
        QCOMPARE(sideFiles(), filesBefore);
    }

    // Emptying the Trash deletes every record of its entries in the transaction; their files go on a
    // worker after the commit, and each removal's record stays until its file is gone.
    void emptyingTheTrashRemovesTheFilesAfterTheCommit()
    {
        addTrash();
        const QString first = newNote(), second = newNote(), kept = newNote();
        QVERIFY(addCommitted(entry(first, Trash, "one", { paperclip(newAttachment(), PaperclipStatus::New) },
                                   { { "X", "T1", first, TagAssignmentStatus::NewlyAssigned } })));
        QVERIFY(addCommitted(entry(second, Trash, "two")));
        QVERIFY(addCommitted(entry(kept, "J", "kept", { paperclip(newAttachment(), PaperclipStatus::New) })));
        const QStringList keptFiles = [&] {
            QStringList names { m_manager->records().realmContent(kept)->identifier };
            const QString attachment = EntryReads(m_manager.get()).attachments(kept)->first();
            names << attachment << attachment + ".thumb";
            names.sort();
            return names;
        }();

        // The remover waits for the gate, so the files are still there after the commit.
        std::promise<void> gate;
        std::shared_future<void> opened = gate.get_future().share();
        m_manager->setSideFileRemover([opened](const QString &path) {
            opened.wait();
            return QFile::remove(path);
        });
        QVERIFY(m_manager->realm()->beginWrite());
        QVERIFY(m_manager->bulkOperations().emptyTrash());
        QVERIFY(m_manager->realm()->commitWrite());

        // Committed: no record of the emptied entries is left, while their files wait for the worker.
        QCOMPARE(JournalReads(m_manager.get()).noteCount(Trash), 0);
        QCOMPARE(m_manager->realm()->objects<RealmContent>().count(), 1);
        QCOMPARE(m_manager->realm()->objects<RealmAttachment>().count(), 1);
        QCOMPARE(m_manager->realm()->objects<RealmTagAssignment>().count(), 0);
        // Four files wait: the first entry's content, picture and thumbnail, and the second
        // entry's content.
        QCOMPARE(sideFiles().size(), keptFiles.size() + 4);
        // Three removal records: the first entry's content, its picture with the thumbnail as
        // companion, and the second entry's content.
        QCOMPARE(m_manager->realm()->objects<PendingFileChange>().count(), 3);

        gate.set_value();
        // Waits until the worker has removed every file.
        m_manager->waitForSideFileRemovals();
        QCOMPARE(sideFiles(), keptFiles);
        // Done removals are forgotten with the next side-file change; only its own record stays.
        QVERIFY(addCommitted(entry(newNote(), "J", "later")));
        QCOMPARE(m_manager->realm()->objects<PendingFileChange>().count(), 1);
    }

    // Closing the library stops the worker: the removal under way finishes, the others keep their
    // records, and opening the library again removes their files.
    void closingTheLibraryLeavesUnfinishedRemovalsForTheNextOpen()
    {
        addTrash();
        // Three entries of one content file each.
        for (int i = 0; i < 3; ++i)
            QVERIFY(addCommitted(entry(newNote(), Trash, "text")));
        std::promise<void> started, gate;
        std::shared_future<void> opened = gate.get_future().share();
        std::atomic<int> calls = 0;
        m_manager->setSideFileRemover([&, opened](const QString &path) {
            // Only the first call waits for the gate.
            if (calls++ == 0) {
                started.set_value();
                opened.wait();
            }
            return QFile::remove(path);
        });
        QVERIFY(m_manager->realm()->beginWrite());
        QVERIFY(m_manager->bulkOperations().emptyTrash());
        QVERIFY(m_manager->realm()->commitWrite());
        // Waits until the worker has begun the first removal.
        started.get_future().wait();

        // The gate opens 50 ms later while the reset below waits for the removal under way.
        std::thread opener([&gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.set_value();
        });
        m_manager.reset();
        opener.join();
        // The worker stopped after the removal under way: one call.
        QCOMPARE(calls.load(), 1);
        // Two files are left.
        QCOMPARE(sideFiles().size(), 2);

        // Reopening the library removes them and forgets their records.
        m_manager = connectManager(m_key);
        QVERIFY(m_manager);
        QVERIFY(sideFiles().isEmpty());
        QCOMPARE(m_manager->realm()->objects<PendingFileChange>().count(), 0);
    }

    void emptyingTheTrashNeedsATrashJournal()
    {
        Progress job(1);
        job.becomeCurrent(1);
        QVERIFY(m_manager->realm()->beginWrite());
        // With no Trash journal, emptying the Trash fails.
        QVERIFY(!m_manager->bulkOperations().emptyTrash());
        m_manager->realm()->cancelWrite();
        // No progress was made as its child.
        QCOMPARE(job.fractionCompleted(), 0.0);
        job.resignCurrent();
    }
};

QTEST_GUILESS_MAIN(tst_RealmManagerEntries)
#include "tst_RealmManagerEntries.moc"
