// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectDatabase.h"
#include "platform/WriteTransaction.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "store/EncryptedContainer.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/ImportLock.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/NoteManagerNotifications.h"
#include "store/NoteManagerUserInfoKeys.h"
#include "store/PendingFileChange.h"
#include "store/RealmManager.h"
#include "store/RealmSchema.h"
#include "store/RealmSetting.h"
#include "store/RealmShare.h"
#include "store/SaveRequest.h"
#include "store/Setting.h"
#include "store/ShareNote.h"
#include "support/MemoryKeychain.h"
#include "support/ReadFailingRealmManager.h"
#include "support/QuickEntries.h"
#include "support/TemporaryDataHome.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

using namespace TestSupport;

namespace {

// Password creates the library in init and seals most quick entries. NewPassword is the target of
// the password changes in the later tests.
const QString Password = QStringLiteral("correct horse");
const QString NewPassword = QStringLiteral("battery staple");

// A data-access object whose reads of journals fail while the flag is up.
class FolderReadFailingRealmManager : public TestSupport::ReadFailingRealmManager
{
public:
    // The base gets a null first argument. The shared flag is kept so the owning TestNoteManager
    // can switch failures on and off after this object is built. Because the flag is a shared_ptr,
    // it stays alive whichever of the two owners goes first.
    FolderReadFailingRealmManager(std::shared_ptr<bool> fail, const SecureBytes &key, const QString &storePath,
        const QString &contentDirectoryPath, const QString &attachmentDirectoryPath)
        : ReadFailingRealmManager(nullptr, key, storePath, contentDirectoryPath, attachmentDirectoryPath)
        , m_fail(std::move(fail))
    { }

protected:
    // A read fails only while the shared flag is up and the query reads all folders or one folder.
    // Every other read goes through, so entries and tags stay readable while journals do not.
    bool fails(const QueryDescription &query, ObjectDatabase::ReadKind kind) const override
    {
        return *m_fail && readsOf(query, kind).intersects({ Read::AllFolders, Read::Folder });
    }

private:
    std::shared_ptr<bool> m_fail;
};

// A facade whose save requests and reads of journals can be made to fail, and that can act as
// the helper in the middle of a password change.
class TestNoteManager : public NoteManager
{
public:
    // When set and returning true for a request, executeSaveRequest returns false before the base
    // class sees that request, so no part of it is written.
    std::function<bool(const SaveRequest &)> refuse;
    // Runs once, on the next atomic file write after it is set. It is then cleared.
    std::function<void()> duringKeyFileWrite;
    // The same flag is handed to every FolderReadFailingRealmManager this manager builds. It
    // starts false so that createDatabase in init can read its journals.
    std::shared_ptr<bool> failFolderReads = std::make_shared<bool>(false);

    bool executeSaveRequest(SaveRequest &request) override
    {
        if (refuse && refuse(request))
            return false;
        return NoteManager::executeSaveRequest(request);
    }

protected:
    // The base calls this to build its data-access object. Passing in the shared flag lets a test
    // fail journal reads on the live manager.
    std::unique_ptr<RealmManager> makeRealmManager(const SecureBytes &key, const QString &storePath,
        const QString &contentDirectoryPath, const QString &attachmentDirectoryPath) override
    {
        return std::make_unique<FolderReadFailingRealmManager>(
            failFolderReads, key, storePath, contentDirectoryPath, attachmentDirectoryPath);
    }
    // std::exchange clears the hook before calling it, so a write caused by the hook itself does
    // not run the hook again. The real write then goes ahead whatever the hook did.
    bool writeFileAtomically(const QString &path, const QByteArray &bytes) override
    {
        if (duringKeyFileWrite)
            std::exchange(duringKeyFileWrite, nullptr)();
        return NoteManager::writeFileAtomically(path, bytes);
    }
};

// Reads the stored content as RTFD into a TextDocument and returns it as plain text. Missing
// content gives the marker "<no content>", so a comparison against an empty string tells absent
// content from empty content.
QString contentText(const NoteManager &manager, const QString &noteIdentifier)
{
    const std::optional<QByteArray> data = manager.entries().contentData(noteIdentifier);
    if (!data)
        return QStringLiteral("<no content>");
    TextDocument document;
    RichText::readRtfdData(*data, &document);
    return RichText::plainText(document);
}

// The entries of the library that are not in before, in the order they were added.
QList<Note> addedSince(const NoteManager &manager, const QList<Note> &before)
{
    // Entries are matched by identifier only, so an entry edited since the snapshot still counts
    // as known.
    QStringList known;
    for (const Note &note : before)
        known << note.identifier;
    QList<Note> added;
    // When allNotes has no value, the library is treated as empty. The result follows the order
    // allNotes returns.
    for (const Note &note : manager.entries().allNotes().value_or(QList<Note>())) {
        if (!known.contains(note.identifier))
            added << note;
    }
    return added;
}

}

// Each test gets a fresh temporary data home and a new library created with Password in init.
// cleanup releases the manager and unfreezes the shared clock.
class tst_QuickEntryImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::TemporaryDataHome> m_dataHome;
    std::unique_ptr<TestNoteManager> m_manager;

private Q_SLOTS:
    void init()
    {
        // The home is replaced before the manager is built, so the new library is created inside
        // the fresh home and not the previous test's.
        m_dataHome = std::make_unique<TestSupport::TemporaryDataHome>();
        m_manager = std::make_unique<TestNoteManager>();
        QVERIFY(m_manager->createDatabase(Password));
    }

    void cleanup()
    {
        // The manager is released while its data home still exists. The home itself is replaced
        // only by the next init.
        m_manager.reset();
        // Several tests freeze the clock. Unfreezing here keeps a frozen time from reaching the
        // next test, even when a failed check left the test early.
        Clock::shared().unfreeze();
    }

    void quickEntriesBecomeEntries()
    {
        // A frozen clock lets the creation, edit and assigned dates be compared with one exact
        // value.
        const QDateTime written = QDateTime::fromMSecsSinceEpoch(1765700000000, Qt::UTC);
        Clock::shared().freeze(written);
        // Garden receives the first entry. Gone gets an entry and is then deleted, to show where
        // an entry for a missing journal lands.
        Folder journal = Folder::initWithNewIdentifier(QStringLiteral("Garden"), std::nullopt, FolderType::Regular);
        Folder gone = Folder::initWithNewIdentifier(QStringLiteral("Gone"), std::nullopt, FolderType::Regular);
        SaveRequest journals;
        journals.addFolder(journal);
        journals.addFolder(gone);
        QVERIFY(m_manager->executeSaveRequest(journals));

        // The leading and trailing spaces, the emoji and the newlines check that the text reaches
        // summary, searchable text and content verbatim, without trimming.
        const QString spaced = QStringLiteral("  Two lines, 🌷 and spaces \n second line\n");
        // The trailing true comes back as favorite below. The other three entries have empty text
        // and no journal, a journal that will be deleted, and the All journal.
        QVERIFY(writeQuickEntry(Password, spaced, journal.identifier, true));
        QVERIFY(writeQuickEntry(Password, QString(), QString()));
        QVERIFY(writeQuickEntry(Password, QStringLiteral("to a deleted journal"), gone.identifier));
        QVERIFY(writeQuickEntry(Password, QStringLiteral("to the All journal"), HardcodedFolderIdentifiers::all()));
        // Gone is deleted only after its entry is written, so the entry names a journal that
        // existed when written but not when imported.
        SaveRequest removal;
        removal.deleteFolder(gone.identifier);
        QVERIFY(m_manager->executeSaveRequest(removal));

        // Importing two days after writing shows that the dates checked below come from the time
        // of writing.
        Clock::shared().freeze(written.addDays(2)); // imported later than written
        QStringList added;
        // Collects the identifiers from every notesAdded announcement of this manager during the
        // import. The observer is removed right after, because the lambda refers to a local list.
        NotificationCenter::defaultCenter().addObserver(this, NoteManagerNotifications::notesAdded(), m_manager.get(),
                                                        [&](const Notification &n) {
                                                            added += n.userInfo.value(NoteManagerUserInfoKeys::noteIdentifiers()).toStringList();
                                                        });
        // The snapshot lets addedSince pick out only the imported entries, whatever the new
        // library already holds.
        const QList<Note> before = *m_manager->entries().allNotes();
        importAll(*m_manager);
        NotificationCenter::defaultCenter().removeObserver(this);

        const QList<Note> notes = addedSince(*m_manager, before);
        QCOMPARE(notes.size(), 4);
        QStringList identifiers;
        for (const Note &note : notes)
            identifiers << note.identifier;
        // The announced identifiers, concatenated, equal the added entries in allNotes order.
        QCOMPARE(added, identifiers); // one announcement each, in the exchange store's order

        const Note &first = notes[0];
        QCOMPARE(first.folderIdentifier, journal.identifier);
        QCOMPARE(first.summary, spaced);
        QCOMPARE(first.searchable, spaced);
        QCOMPARE(contentText(*m_manager, first.identifier), spaced);
        QCOMPARE(first.dateCreated, written);
        QCOMPARE(first.dateEdited, written);
        QCOMPARE(first.dateAssigned, written);
        QCOMPARE(first.timeZoneIdentifier, QString::fromUtf8(QTimeZone::systemTimeZoneId()));
        QVERIFY(first.favorite);
        QCOMPARE(first.weather, QStringLiteral("Rain, 12°"));
        QCOMPARE(first.latitude, 51.5);
        QCOMPARE(first.longitude, -0.1);

        // The empty entry, the entry for the deleted Gone and the one sent to the All journal all
        // end up in the library's unfiled journal.
        const QString unfiled = *m_manager->journals().unfiledFolderIdentifier();
        QCOMPARE(notes[1].folderIdentifier, unfiled);
        QVERIFY(notes[1].summary.isEmpty());
        QVERIFY(notes[1].searchable.isEmpty());
        QCOMPARE(contentText(*m_manager, notes[1].identifier), QString());
        QCOMPARE(notes[2].folderIdentifier, unfiled);
        QCOMPARE(notes[3].folderIdentifier, unfiled);

        // Every imported entry has left the exchange store. A second import therefore adds
        // nothing, and the total stays at before plus four.
        QCOMPARE(waitingQuickEntries(Password), 0);
        importAll(*m_manager);
        QCOMPARE(m_manager->entries().allNotes()->size(), before.size() + 4);
    }

    // A chosen journal that cannot be read is no deleted journal: the quick entry waits for it rather
    // than go to Unfiled.
    void aQuickEntryWaitsWhileItsJournalCannotBeRead()
    {
        // The journal exists throughout, so only the failing reads can keep the entry from it.
        const Folder journal = Folder::initWithNewIdentifier(QStringLiteral("Garden"), std::nullopt, FolderType::Regular);
        SaveRequest add;
        add.addFolder(journal);
        QVERIFY(m_manager->executeSaveRequest(add));
        QVERIFY(writeQuickEntry(Password, QStringLiteral("for the garden"), journal.identifier));
        const QList<Note> before = *m_manager->entries().allNotes();

        *m_manager->failFolderReads = true;
        // With journal reads failing, the import cannot tell whether Garden exists. It adds
        // nothing and leaves the entry waiting.
        importAll(*m_manager);
        QCOMPARE(addedSince(*m_manager, before).size(), 0);
        QCOMPARE(waitingQuickEntries(Password), 1);

        *m_manager->failFolderReads = false;
        // Once reads succeed, the same waiting entry goes into Garden and the exchange store
        // empties.
        importAll(*m_manager);
        const QList<Note> added = addedSince(*m_manager, before);
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.first().folderIdentifier, journal.identifier);
        QCOMPARE(waitingQuickEntries(Password), 0);
    }

    void anEntryThatIsNotSavedStaysAndDoesNotStopTheOthers()
    {
        // Of the four entries, the second is sealed with another password, so this library cannot
        // open it. The third is refused by the hook set below.
        QVERIFY(writeQuickEntry(Password, QStringLiteral("first")));
        QVERIFY(writeQuickEntry(QStringLiteral("another password"), QStringLiteral("sealed elsewhere")));
        QVERIFY(writeQuickEntry(Password, QStringLiteral("refused")));
        QVERIFY(writeQuickEntry(Password, QStringLiteral("last")));
        // Matches only a request of exactly one transaction whose note has the summary "refused".
        // Other saves, such as those of "first" and "last", pass.
        m_manager->refuse = [](const SaveRequest &request) {
            return request.transactionCount() == 1 && request.transaction(0).note
                && request.transaction(0).note->summary == QLatin1String("refused");
        };
        const QList<Note> before = *m_manager->entries().allNotes();
        // Records each quickEntriesNotImported emission. Its first argument is the number of
        // entries left behind.
        QSignalSpy leftBehind(m_manager.get(), &NoteManager::quickEntriesNotImported);
        importAll(*m_manager);
        QStringList summaries;
        for (const Note &note : addedSince(*m_manager, before))
            summaries << note.summary;
        QCOMPARE(summaries, (QStringList { "first", "last" }));
        // Two entries still wait: the refused one and the foreign one. The refusal did not stop
        // "last" from being imported after it.
        QCOMPARE(waitingQuickEntries(Password), 2);
        QCOMPARE(leftBehind.count(), 1);
        // The count is two: the refused entry plus the one this password cannot open.
        QCOMPARE(leftBehind.first().first().toInt(), 2);

        // The refused one comes again at the next import; the foreign one waits for its password.
        m_manager->refuse = nullptr;
        importAll(*m_manager);
        summaries.clear();
        for (const Note &note : addedSince(*m_manager, before))
            summaries << note.summary;
        QCOMPARE(summaries, (QStringList { "first", "last", "refused" }));
        QCOMPARE(waitingQuickEntries(Password), 1);
        // The second import still leaves the foreign entry waiting, yet the signal count stays at
        // one.
        QCOMPARE(leftBehind.count(), 1); // told once
    }

    // A long backlog goes in batches between which the event loop runs, and only one pass runs at a
    // time: while another importer holds the lock, this one waits and then takes what is left.
    void backlogIsImportedInBatchesOnePassAtATime()
    {
        // The sixty entries are written through a helper share inside a block, so the share is
        // closed before the import starts.
        constexpr int backlog = 60;
        {
            RealmShare helper(Password);
            QVERIFY(helper.openShare());
            for (int i = 0; i < backlog; ++i)
                QVERIFY(helper.writeSharedNote(QStringLiteral("backlog %1").arg(i), QString(), false, QString(), 0, 0));
        }
        // Holding the import lock here stands in for another importer. While it is held,
        // importSharedNotes starts no pass, and all sixty entries stay waiting.
        std::unique_ptr<ImportLock> otherImporter = ImportLock::acquire(ImportLock::Wait::Yes);
        QVERIFY(otherImporter);
        m_manager->importSharedNotes();
        QVERIFY(!m_manager->isImporting());
        QCOMPARE(waitingQuickEntries(Password), backlog);
        // Letting go of the lock should make the manager retry by itself. QTRY_VERIFY spins the
        // event loop until the retry shows as a running pass.
        otherImporter.reset();

        QTRY_VERIFY(m_manager->isImporting()); // the retry after the lock was let go
        // Entries still wait while the pass runs, which shows the pass did not take the whole
        // backlog before returning to the event loop.
        QVERIFY(waitingQuickEntries(Password) > 0);
        // The long timeout is needed because batches only progress while QTRY spins the event
        // loop.
        QTRY_VERIFY_WITH_TIMEOUT(!m_manager->isImporting(), 60000);
        QStringList summaries;
        for (const Note &note : m_manager->entries().allNotes().value_or(QList<Note>()))
            summaries << note.summary;
        QCOMPARE(summaries.size(), backlog);
        // The set is as large as the list, so each summary appears once and no entry was imported
        // twice.
        QCOMPARE(QSet<QString>(summaries.cbegin(), summaries.cend()).size(), backlog);
        QCOMPARE(waitingQuickEntries(Password), 0);
    }

    void withoutKeychainPasswordNothingIsImportedOrRemoved()
    {
        QVERIFY(writeQuickEntry(Password, QStringLiteral("waiting")));
        // An empty in-memory keychain stays in place while scoped lives, so the manager finds no
        // stored password for the sealed entries.
        MemoryKeychain empty;
        ScopedKeychain scoped(empty);
        const qsizetype before = m_manager->entries().allNotes()->size();
        importAll(*m_manager);
        // Nothing was added, and the entry is still in the exchange store.
        QCOMPARE(m_manager->entries().allNotes()->size(), before);
        QCOMPARE(waitingQuickEntries(Password), 1);
    }

    void journalChangesAreMirroredForTheHelper()
    {
        // The helper opens the shared store with Password to read the journal list the manager
        // mirrors there.
        RealmShare helper(Password);
        QVERIFY(helper.openShare());
        // The new library's special journals are there from the start.
        QList<SmallFolder> mirrored = helper.readSharedFolders();
        // A new library already mirrors three journals. One of them must be trash, stored with
        // type value 400.
        QCOMPARE(mirrored.size(), 3);
        bool trashSeen = false;
        for (const SmallFolder &folder : mirrored)
            trashSeen = trashSeen || (folder.identifier == HardcodedFolderIdentifiers::trash() && folder.type == 400);
        QVERIFY(trashSeen);

        // Rome is created as a child of Travel in the same request.
        const Folder top = Folder::initWithNewIdentifier(QStringLiteral("Travel"), std::nullopt, FolderType::Regular);
        const Folder child = Folder::initWithNewIdentifier(QStringLiteral("Rome"), top.identifier, FolderType::Regular);
        SaveRequest add;
        add.addFolder(top);
        add.addFolder(child);
        QVERIFY(m_manager->executeSaveRequest(add));
        mirrored = helper.readSharedFolders();
        // Adding two journals grows the mirror from three to five. The child comes last, keeps its
        // parent identifier, and its Regular type appears as 300.
        QCOMPARE(mirrored.size(), 5);
        QCOMPARE(mirrored.last().identifier, child.identifier);
        QCOMPARE(mirrored.last().parentIdentifier, top.identifier);
        QCOMPARE(mirrored.last().type, 300);

        // Requests that change no journal, and requests that fail, leave the mirror alone: the list
        // written directly below survives them.
        QVERIFY(helper.writeSharedFolders({ top }));
        // After the direct write the mirror holds only top. A request that adds a tag and sets a
        // setting changes no journal, so it must leave that one-item list in place.
        SaveRequest entryAndTag;
        entryAndTag.addTag(Tag::initWithNewIdentifier(QStringLiteral("Ideas")));
        entryAndTag.putSetting(Setting { QStringLiteral("privacyEnabled"), QStringLiteral("0") });
        QVERIFY(m_manager->executeSaveRequest(entryAndTag));
        // The rename of top is valid, but renaming an unknown journal fails. The whole request
        // fails, and its valid rename must not reach the mirror either.
        SaveRequest failing;
        failing.renameFolder(top.identifier, QStringLiteral("Voyages"));
        failing.renameFolder(QStringLiteral("Folder-unknown"), QStringLiteral("x"));
        QVERIFY(!m_manager->executeSaveRequest(failing));
        QCOMPARE(helper.readSharedFolders().size(), 1);

        SaveRequest rename;
        rename.renameFolder(top.identifier, QStringLiteral("Voyages"));
        // A successful journal change rewrites the mirror from the library: it is back to five,
        // with top's new name at index 3.
        QVERIFY(m_manager->executeSaveRequest(rename));
        mirrored = helper.readSharedFolders();
        QCOMPARE(mirrored.size(), 5);
        QCOMPARE(mirrored[3].name, QStringLiteral("Voyages"));

        // Journals that cannot be read after a change are no empty list: the helper keeps its own.
        *m_manager->failFolderReads = true;
        // With journal reads failing, the save of Oslo still succeeds, but the list cannot be read
        // afterwards. The mirror keeps its five items rather than being overwritten with an empty
        // list.
        SaveRequest another;
        another.addFolder(Folder::initWithNewIdentifier(QStringLiteral("Oslo"), std::nullopt, FolderType::Regular));
        QVERIFY(m_manager->executeSaveRequest(another));
        QCOMPARE(helper.readSharedFolders().size(), 5);
    }

    void aPasswordChangeStrandsNoQuickEntryAndResealsTheMirror()
    {
        const QString newPassword = QStringLiteral("battery staple");
        // This entry waits under the old password before the change starts.
        QVERIFY(writeQuickEntry(Password, QStringLiteral("before the change")));
        // The helper, still holding the old password, writes while the key file is being replaced.
        m_manager->duringKeyFileWrite = [] { QVERIFY(writeQuickEntry(Password, QStringLiteral("during the change"))); };
        const QList<Note> before = *m_manager->entries().allNotes();
        // The change must import both the entry written before and the one the hook writes during
        // the key file write. Neither may stay sealed under a password the library no longer uses.
        QVERIFY(m_manager->changePassword(Password, newPassword));

        QStringList summaries;
        for (const Note &note : addedSince(*m_manager, before))
            summaries << note.summary;
        QCOMPARE(summaries, (QStringList { "before the change", "during the change" }));
        QCOMPARE(waitingQuickEntries(Password), 0);

        // The mirror opened with the new password shows three journals. Set back to the old
        // password, the helper reads nothing, so the mirror was resealed.
        RealmShare helper(newPassword);
        QVERIFY(helper.openShare());
        QCOMPARE(helper.readSharedFolders().size(), 3);
        helper.setEncryptionPassword(Password);
        QVERIFY(helper.readSharedFolders().isEmpty());

        // Entries written under the new password import as usual.
        QVERIFY(writeQuickEntry(newPassword, QStringLiteral("after the change")));
        importAll(*m_manager);
        // Three imports in all: two during the change and one after it.
        QCOMPARE(m_manager->entries().allNotes()->size(), before.size() + 3);
    }

    // The import meets a quick entry again, as it does when removing it from the exchange store
    // failed after its save committed: it becomes one entry only, and its record goes once it no
    // longer waits.
    void aQuickEntryMetAgainIsImportedOnce()
    {
        // Two entries wait in the exchange store.
        QVERIFY(writeQuickEntry(Password, QStringLiteral("first")));
        QVERIFY(writeQuickEntry(Password, QStringLiteral("second")));
        // The exchange store file is opened directly, beside the manager, so the test can add
        // duplicate records to it.
        DatabaseConfiguration configuration;
        configuration.path = bundleFile(QStringLiteral("Share.realm"));
        configuration.schema = RealmSchema::recordClasses();
        const std::unique_ptr<ObjectDatabase> exchange = ObjectDatabase::open(configuration);
        QVERIFY(exchange);
        // Each payload waiting when an entry is saved is stored once more.
        QSet<QByteArray> copied;
        QStringList identifiers;
        // On each notesAdded announcement, every record whose payload has not yet been copied is
        // stored once more in one write transaction. The copied set stops a payload from being
        // duplicated again on later announcements, so the import meets each entry a second time.
        NotificationCenter::defaultCenter().addObserver(this, NoteManagerNotifications::notesAdded(), m_manager.get(),
            [&](const Notification &) {
                WriteTransaction write(*exchange);
                for (const ShareNote &record : exchange->objects<ShareNote>().toList()) {
                    if (copied.contains(*record.noteArchive))
                        continue;
                    copied.insert(*record.noteArchive);
                    identifiers << RealmShare::exchangeIdentifier(*record.noteArchive);
                    ShareNote copy;
                    copy.noteArchive = record.noteArchive;
                    QVERIFY(exchange->add(copy));
                }
                QVERIFY(write.commit());
            });
        importAll(*m_manager);
        NotificationCenter::defaultCenter().removeObserver(this);
        // Despite the duplicates, each payload became exactly one entry.
        QCOMPARE(sortedSummaries(*m_manager), (QStringList { "first", "second" }));
        QCOMPARE(waitingQuickEntries(Password), 0);
        // Two distinct payloads were copied, one per quick entry.
        QCOMPARE(identifiers.size(), 2);
        // With no copy left waiting, the manager answers No for each payload, so its record of the
        // import is gone.
        for (const QString &identifier : identifiers)
            QCOMPARE(m_manager->isQuickEntryImported(identifier), NoteManager::Answer::No);

        // A later import finds nothing more.
        importAll(*m_manager);
        // The library still holds exactly the two entries.
        QCOMPARE(m_manager->entries().allNotes()->size(), 2);
    }

    // A library made before imported quick entries were recorded opens, and imports each once.
    void aLibraryWithoutTheRecordOfImportsOpensAndImports()
    {
        // The manager is dropped and the home replaced, so the bundle can be built by hand without
        // NoteManager creating a library.
        m_manager.reset();
        m_dataHome = std::make_unique<TestSupport::TemporaryDataHome>();
        // A temporary NoteManager is used only to learn where the bundle lives in the new home.
        const QString bundle = NoteManager().databaseBundlePath().value();
        QVERIFY(QDir().mkpath(bundle));
        // The 64 random bytes are the database key. The key file stores them sealed with Password,
        // which openDatabase later unseals.
        const SecureBytes key = EncryptedContainer::randomBytes(64);
        QFile keyFile(bundleFile(QStringLiteral("Database.mutex")));
        QVERIFY(keyFile.open(QIODevice::WriteOnly));
        keyFile.write(EncryptedContainer::seal(key.view(), Password).value());
        keyFile.close();
        {
            // The database gets the record classes plus PendingFileChange's, and its only record
            // is the blobPassword setting.
            const std::unique_ptr<ObjectDatabase> database = ObjectDatabase::open(
                { bundleFile(QStringLiteral("Database.realm")), key,
                    RealmSchema::recordClasses() << &PendingFileChange::recordClass() });
            QVERIFY(database);
            WriteTransaction write(*database);
            RealmSetting blobPassword;
            blobPassword.theKey = QStringLiteral("blobPassword");
            // The setting's value is 32 random bytes in base64.
            blobPassword.theValue = QString::fromLatin1(EncryptedContainer::randomBytes(32).toByteArray().toBase64());
            QVERIFY(database->add(blobPassword));
            QVERIFY(write.commit());
        }
        NoteManager manager;
        // Opening must succeed on this hand-built library before the import can be tried.
        QVERIFY(manager.openDatabase(Password));
        QVERIFY(writeQuickEntry(Password, QStringLiteral("into an older library")));
        importAll(manager);
        QCOMPARE(sortedSummaries(manager), QStringList { "into an older library" });
        QCOMPARE(waitingQuickEntries(Password), 0);
    }

    // The program's own import runs when the password changes: the change neither waits for the
    // pass's lock nor leaves an entry behind.
    void aPasswordChangeDuringAnImportNeitherWaitsNorStrands()
    {
        constexpr int backlog = 20;
        {
            RealmShare helper(Password);
            QVERIFY(helper.openShare());
            for (int i = 0; i < backlog; ++i)
                QVERIFY(helper.writeSharedNote(QStringLiteral("backlog %1").arg(i), QString(), false, QString(), 0, 0));
        }
        // Starts a batched pass that is still running when changePassword is called.
        m_manager->importSharedNotes();
        QVERIFY(m_manager->isImporting());
        // The watchdog polls every 100 ms for up to 200 rounds, about 20 seconds. If
        // changePassword has not returned by then, qFatal aborts the run, since a blocked main
        // thread could never report the failure itself.
        std::atomic<bool> returned = false;
        std::thread watchdog([&] {
            for (int i = 0; i < 200 && !returned; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!returned)
                qFatal("the password change waits for the import");
        });
        const bool changed = m_manager->changePassword(Password, NewPassword);
        // Set before join so the watchdog leaves its loop at its next poll.
        returned = true;
        watchdog.join();
        QVERIFY(changed);
        // The change finished the running pass: nothing is importing, and all twenty summaries are
        // present once each.
        QVERIFY(!m_manager->isImporting());
        QVERIFY(m_manager->verifyPassword(NewPassword));
        // Both the library and the keychain now use the new password.
        QCOMPARE(keychainPassword(), NewPassword);
        QStringList summaries = sortedSummaries(*m_manager);
        QCOMPARE(summaries.size(), backlog);
        QCOMPARE(QSet<QString>(summaries.cbegin(), summaries.cend()).size(), backlog);
        QCOMPARE(waitingQuickEntries(Password), 0);
    }

    // Another process's import is not waited for either: the change is refused at once.
    void aPasswordChangeWhileAnotherProcessImportsChangesNothing()
    {
        // The key file bytes are kept, or empty if the file is missing, to show afterwards that
        // the refused change did not rewrite the file.
        const QByteArray keyFile = [] {
            QFile file(bundleFile(QStringLiteral("Database.mutex")));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // The lock stands in for another process's importer and is held until the test returns.
        const std::unique_ptr<ImportLock> otherImporter = ImportLock::acquire(ImportLock::Wait::Yes);
        QVERIFY(otherImporter);
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!m_manager->changePassword(Password, NewPassword));
        // Finishing within five seconds shows the change was refused without waiting for the lock.
        QVERIFY(elapsed.elapsed() < 5000);
        // The old password still verifies, the keychain still holds it, and the key file is
        // byte-for-byte the same.
        QVERIFY(m_manager->verifyPassword(Password));
        QCOMPARE(keychainPassword(), Password);
        QFile file(bundleFile(QStringLiteral("Database.mutex")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), keyFile);
    }

    void sampleLibrary()
    {
        // daysBack below is counted from this frozen instant.
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(1765700000000, Qt::UTC);
        Clock::shared().freeze(start);
        const qsizetype foldersBefore = m_manager->journals().allFolders()->size();
        const qsizetype tagsBefore = m_manager->entries().allTags()->size();
        QStringList posted;
        // An empty name observes every notification this manager posts, and each one's name is
        // collected.
        NotificationCenter::defaultCenter().addObserver(this, QString(), m_manager.get(),
                                                        [&](const Notification &n) { posted << n.name; });
        QVERIFY(m_manager->createSampleData());
        NotificationCenter::defaultCenter().removeObserver(this);

        // Four journals, four tags and one notesAdded announcement for each of the 106 entries.
        QCOMPARE(posted.count(NoteManagerNotifications::folderAdded()), 4);
        QCOMPARE(posted.count(NoteManagerNotifications::tagAdded()), 4);
        QCOMPARE(posted.count(NoteManagerNotifications::notesAdded()), 106);
        QCOMPARE(m_manager->journals().allFolders()->size(), foldersBefore + 4);
        QCOMPARE(m_manager->entries().allTags()->size(), tagsBefore + 4);

        const QList<Note> notes = *m_manager->entries().allNotes();
        QCOMPARE(notes.size(), 106);
        // Every sample entry is in the first entry's journal, which must have no parent or an
        // empty one.
        const QString top = notes.first().folderIdentifier;
        const std::optional<Folder> topFolder = m_manager->journals().folder(top);
        QVERIFY(topFolder && topFolder->parentIdentifier.value_or(QString()).isEmpty());
        int favorites = 0;
        QSet<qint64> daysBack;
        for (const Note &note : notes) {
            QCOMPARE(note.folderIdentifier, top);
            QCOMPARE(note.dateCreated, note.dateAssigned);
            QCOMPARE(note.dateEdited, note.dateAssigned);
            // The bool adds 0 or 1.
            favorites += note.favorite;
            // Whole days before start, truncated by integer division. An entry 36 hours back gives
            // 129600 / 86400 = 1.
            daysBack.insert(note.dateAssigned.secsTo(start) / 86400);
        }
        QCOMPARE(favorites, 3);
        QCOMPARE(daysBack.size(), 102); // today and 1 to 101 days back
        QVERIFY(daysBack.contains(0) && daysBack.contains(101));
        QVERIFY(!contentText(*m_manager, notes.last().identifier).isEmpty());
        // The top journal has three children, which with it make the four added journals.
        QCOMPARE(m_manager->journals().childFolderCount(top), 3);

        // The new journals reach the helper's list.
        RealmShare helper(Password);
        // The helper's list grows by the same four journals.
        QVERIFY(helper.openShare());
        QCOMPARE(helper.readSharedFolders().size(), foldersBefore + 4);
    }

    // The disk fills up while the entries' files are written: the sample is refused whole, its
    // journals and tags included.
    void aSampleThatCannotBeWrittenLeavesNothing()
    {
        const qsizetype foldersBefore = m_manager->journals().allFolders()->size();
        const qsizetype tagsBefore = m_manager->entries().allTags()->size();
        // The writer allows 50 side-file writes. From the 51st on it returns false. NewOnly also
        // fails on a file that already exists.
        int room = 50;
        // Replaces how the realm manager writes side files, so the test can make the disk "fill
        // up".
        m_manager->realmManager()->setSideFileWriter([&room](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            return room-- > 0 && file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size();
        });
        // The whole sample is refused. Journal and tag counts are back where they were, there are
        // no entries, and the content directory holds no files, hidden ones included.
        QVERIFY(!m_manager->createSampleData());
        QCOMPARE(m_manager->journals().allFolders()->size(), foldersBefore);
        QCOMPARE(m_manager->entries().allTags()->size(), tagsBefore);
        QCOMPARE(m_manager->entries().allNotes()->size(), 0);
        QCOMPARE(QDir(*m_manager->contentDirectoryPath()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

// Builds the application object and runs each private slot as a test, with init before and cleanup
// after each one.
QTEST_MAIN(tst_QuickEntryImport)

#include "tst_QuickEntryImport.moc"
