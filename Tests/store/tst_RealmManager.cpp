// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/TextCollation.h"
#include "shared/StartOfDay.h"
#include "store/Attachment.h"
#include "store/Folder.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/JournalReads.h"
#include "store/Note.h"
#include "store/RealmAttachment.h"
#include "store/RealmManager.h"
#include "store/RealmSchema.h"
#include "store/RealmSetting.h"
#include "store/ShareNote.h"
#include "store/Tag.h"
#include "store/TagAssignment.h"
#include "support/StandardOutputCapture.h"

#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <ctime>

namespace {

// The identifiers of the three special journals, read once from HardcodedFolderIdentifiers so that
// every test and every expected list uses the same strings.
const QString All = HardcodedFolderIdentifiers::all();
const QString Unfiled = HardcodedFolderIdentifiers::unfiled();
const QString Trash = HardcodedFolderIdentifiers::trash();

// Collects the identifier member of each record in the order the range yields it, so query results
// compare as plain string lists; an empty range gives an empty list.
QStringList identifiersOf(const auto &records)
{
    QStringList identifiers;
    for (const auto &record : records)
        identifiers << record.identifier;
    return identifiers;
}

// Local time in the pinned test time zone.
QDateTime local(int year, int month, int day, int hour, int minute)
{
    // Qt::LocalTime makes the value depend on the TZ in force when it is built and compared, so
    // local(y, m, d, 0, 0) is the local midnight the calendar maps are keyed by.
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

}

// Each test runs against a library file of its own, made and connected in init, so records never
// leak from one test to the next.
class tst_RealmManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts the libraries made so far; init bumps it so each test gets a new database file name,
    // and the exchange-store test reuses it for its own file name.
    int m_libraries = 0;
    std::unique_ptr<RealmManager> m_manager;

    // Builds a manager for the given database path and key, always with the same two side-file
    // directories under the temporary directory; it does not connect.
    std::unique_ptr<RealmManager> makeManager(const QString &path, const SecureBytes &key)
    {
        return std::make_unique<RealmManager>(key, path, m_dir.filePath(QStringLiteral("Content")),
                                              m_dir.filePath(QStringLiteral("Attachment")));
    }

    // Runs changes in one committed write transaction.
    void write(const std::function<void(RealmManager &)> &changes)
    {
        // QVERIFY returns only from the function it sits in, so a failure inside the changes
        // lambda ends the lambda while commitWrite still runs; the test is still reported as
        // failed.
        QVERIFY(m_manager->realm()->beginWrite());
        changes(*m_manager);
        QVERIFY(m_manager->realm()->commitWrite());
    }

    // Adds All, Unfiled and Trash as top-level journals of their matching types; callers run it
    // inside a write transaction, as addFolder is only called there.
    void addSpecialJournals(RealmManager &manager)
    {
        QVERIFY(manager.records().addFolder(All, QStringLiteral("All Journals"), std::nullopt, FolderType::All));
        QVERIFY(manager.records().addFolder(Unfiled, QStringLiteral("Unfiled"), std::nullopt, FolderType::Unfiled));
        QVERIFY(manager.records().addFolder(Trash, QStringLiteral("Trash"), std::nullopt, FolderType::Trash));
    }

    // Builds an unsaved note record; dateAssigned is replaced only when a valid date is given,
    // otherwise it keeps its default, which recordsStartWithTheirDefaults shows is the clock's
    // time at construction.
    static RealmNote note(const QString &identifier, const QString &folder, const QDateTime &assigned = {},
                          bool favorite = false)
    {
        RealmNote n;
        n.identifier = identifier;
        n.folderIdentifier = folder;
        if (assigned.isValid())
            n.dateAssigned = assigned;
        n.favorite = favorite;
        return n;
    }

    // Adds every note in one committed transaction; the list is taken by value because add is
    // given a non-const reference to each record.
    void addNotes(QList<RealmNote> notes)
    {
        write([&](RealmManager &manager) {
            for (RealmNote &n : notes)
                QVERIFY(manager.realm()->add(n));
        });
    }

    // Stores one tag assignment in its own transaction; nothing here checks that the tag or the
    // note exists, which is why tests can assign tags such as "red" that were never added.
    void assign(const QString &identifier, const QString &tag, const QString &noteIdentifier)
    {
        write([&](RealmManager &manager) {
            RealmTagAssignment assignment;
            assignment.identifier = identifier;
            assignment.tagIdentifier = tag;
            assignment.noteIdentifier = noteIdentifier;
            QVERIFY(manager.realm()->add(assignment));
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Days are cut in the current time zone; pin one with a daylight-saving change.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library reread TZ; without it, changing the variable would not reach
        // the local-time conversions the calendar relies on.
        tzset();
    }

    void init()
    {
        // Every test gets a new file name and a new random 64-byte key, so no test reopens the
        // file of an earlier one.
        m_manager = makeManager(m_dir.filePath(QStringLiteral("Database%1.realm").arg(++m_libraries)),
                                Crypto::randomBytes(64));
        // A missing file connects as a new, empty library, which
        // connectOpensAMissingOrEmptyLibrary checks.
        QVERIFY(m_manager->connect());
    }

    void cleanup()
    {
        // Dropping the manager closes its handle before the next init makes another; unfreezing
        // the clock undoes the freeze in recordsStartWithTheirDefaults so later records take the
        // real time again.
        m_manager.reset();
        Clock::shared().unfreeze();
    }

    void connectReportsAFailureAndKeepsTheOpenHandle()
    {
        write([&](RealmManager &manager) {
            addSpecialJournals(manager);
            QVERIFY(manager.records().addFolder(
                "Folder-1", QStringLiteral("Zanzibar diaries"), std::nullopt, FolderType::Regular));
        });
        // Kept to show that a later successful connect makes a new handle rather than reusing this
        // one.
        ObjectDatabase *first = m_manager->realm();

        // The library file is encrypted under the key: no journal name, no SQLite header.
        QFile file(m_manager->storePath());
        // Reads the raw library file written by the commit above to check what is visible without
        // the key.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(!bytes.contains("Zanzibar"));
        QVERIFY(!bytes.startsWith("SQLite format 3"));

        // A wrong key fails at connect with one line on standard output.
        auto intruder = makeManager(m_manager->storePath(), Crypto::randomBytes(64));
        // The capture is started before connect, so the error line printed during connect is
        // exactly what finish returns.
        StandardOutputCapture capture;
        QVERIFY(!intruder->connect());
        const QByteArray printed = capture.finish();
        // Exactly one newline: the failure prints a single line and nothing else reaches standard
        // output.
        QCOMPARE(printed.count('\n'), 1);
        QVERIFY2(printed.startsWith("Error connecting to database: Error Domain=ObjectDatabase Code=26 \"file is "
                                    "encrypted or is not a database\""),
                 printed);
        // A first connect that fails leaves the manager with no handle at all.
        QVERIFY(!intruder->realm());

        // A second connect replaces the handle; a failed one after it keeps the one it had.
        QVERIFY(m_manager->connect());
        // Connecting again with the right key on the same file opens a fresh handle.
        QVERIFY(m_manager->realm() != first);
        ObjectDatabase *second = m_manager->realm();
        // 4096 bytes of 'x' are written beside the library and then renamed over it, so the next
        // connect meets a file that is no database.
        const QString damaged = m_dir.filePath(QStringLiteral("damaged"));
        QFile junk(damaged);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QVERIFY(QFile::remove(m_manager->storePath()));
        QVERIFY(QFile::rename(damaged, m_manager->storePath()));
        StandardOutputCapture again;
        QVERIFY(!m_manager->connect());
        QVERIFY(again.finish().startsWith("Error connecting to database: "));
        // The failed connect leaves the handle it already had in place rather than clearing it.
        QCOMPARE(m_manager->realm(), second);
        // The kept handle still answers reads: four journals, the three special ones and Folder-1.
        QCOMPARE(JournalReads(m_manager.get()).allFolders()->size(), 4);
    }

    void connectOpensAMissingOrEmptyLibrary()
    {
        // A missing file becomes a new, empty library.
        QVERIFY(JournalReads(m_manager.get()).allFolders()->isEmpty());
        // With no parent given, childFolderCount counts top-level journals; an empty library has
        // none.
        QCOMPARE(JournalReads(m_manager.get()).childFolderCount(std::nullopt), 0);
        QVERIFY(EntryReads(m_manager.get()).allTags()->isEmpty());
        // The calendar of All is an empty map rather than none when the library holds nothing.
        QVERIFY(JournalReads(m_manager.get()).assignedDates(All)->isEmpty());

        // A directory that does not exist cannot hold one.
        auto nowhere = makeManager(m_dir.filePath(QStringLiteral("missing/Database.realm")), Crypto::randomBytes(64));
        // A path whose directory does not exist cannot be created, so connect fails with an error
        // line of its own code, unlike the wrong-key case.
        StandardOutputCapture capture;
        QVERIFY(!nowhere->connect());
        QVERIFY(capture.finish().startsWith("Error connecting to database: Error Domain=ObjectDatabase Code=14"));
    }

    void recordsStartWithTheirDefaults()
    {
        // The frozen time carries milliseconds, so the equal dates below show the defaults take
        // the clock's exact instant.
        const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::UTC);
        Clock::shared().freeze(now);
        // A default-constructed note takes its created, edited and assigned dates from the frozen
        // clock, and its text fields start empty.
        const RealmNote n;
        QCOMPARE(n.dateCreated, now);
        QCOMPARE(n.dateEdited, now);
        QCOMPARE(n.dateAssigned, now);
        QVERIFY(n.identifier.isEmpty() && n.summary.isEmpty() && n.weather.isEmpty());
        QVERIFY(!n.favorite);
        QCOMPARE(n.latitude, 0.0);
        QCOMPARE(n.longitude, 0.0);
        QCOMPARE(RealmFolder().type, 300);
        QVERIFY(!ShareNote().noteArchive);

        // The schema's keys are checked by name: settings are keyed by theKey, journals by
        // identifier, and notes index three properties in this order.
        QCOMPARE(RealmSetting::recordClass().primaryKey(), QStringLiteral("theKey"));
        QCOMPARE(RealmFolder::recordClass().primaryKey(), QStringLiteral("identifier"));
        QCOMPARE(RealmNote::recordClass().indexedProperties(),
                 (QStringList { "identifier", "folderIdentifier", "dateAssigned" }));
        // ShareNote has no primary key, so it is added without one.
        QVERIFY(ShareNote::recordClass().primaryKey().isEmpty());
        // The schema lists nine record classes; adding or removing one changes this count.
        QCOMPARE(RealmSchema::recordClasses().size(), 9);
    }

    void exchangeStoreOpensWithTheSameSchemaInAnotherConnection()
    {
        // The exchange store is a plain file both programs open with every record class.
        const QString path = m_dir.filePath(QStringLiteral("Share%1.realm").arg(m_libraries));
        // The exchange store is opened with an empty key, so its file is not encrypted the way the
        // library is.
        auto helper = ObjectDatabase::open({ path, SecureBytes(), RealmSchema::recordClasses() });
        QVERIFY(helper);
        QVERIFY(helper->beginWrite());
        ShareNote quick;
        quick.noteArchive = QByteArray("sealed");
        QVERIFY(helper->add(quick));
        QVERIFY(helper->commitWrite());

        // A second connection to the same path sees the ShareNote committed by the first and has
        // an empty RealmNote table, since both were opened with every record class.
        auto main = ObjectDatabase::open({ path, SecureBytes(), RealmSchema::recordClasses() });
        QVERIFY(main);
        QCOMPARE(*main->objects<ShareNote>().first()->noteArchive, QByteArray("sealed"));
        QCOMPARE(main->objects<RealmNote>().count(), 0);
    }

    void valuesAreMadeFromStoredRecords()
    {
        // The assigned date carries milliseconds, and the created and edited dates are derived
        // from it, so the round trip below checks exact instants.
        RealmNote stored = note("n1", "J", QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6, 7), Qt::UTC), true);
        stored.summary = QStringLiteral("summary");
        stored.searchable = QStringLiteral("searchable text");
        stored.dateCreated = stored.dateAssigned.addDays(-2);
        stored.dateEdited = stored.dateAssigned.addDays(-1);
        stored.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
        stored.weather = QStringLiteral("1#|V1|#clear");
        stored.latitude = 52.52;
        stored.longitude = 13.405;
        write([&](RealmManager &manager) {
            QVERIFY(manager.realm()->add(stored));
            // addFolder answers the stored folder, which is passed as the parent of the next one.
            const auto top = manager.records().addFolder("A", "top", std::nullopt, FolderType::Trash);
            QVERIFY(manager.records().addFolder("B", "child", top, FolderType::Regular));
            // A journal record whose type is 301 is added directly; the check further down shows
            // initFromRealmFolder turns it into a Regular journal.
            RealmFolder damaged;
            damaged.identifier = QStringLiteral("C");
            damaged.type = 301;
            QVERIFY(manager.realm()->add(damaged));
            RealmAttachment attachment;
            attachment.identifier = QStringLiteral("Attachment-1");
            attachment.noteIdentifier = QStringLiteral("n1");
            attachment.filename = QStringLiteral("photo.jpg");
            attachment.type = QStringLiteral("public.jpeg");
            QVERIFY(manager.realm()->add(attachment));
            QVERIFY(manager.records().addTag("T", "tag"));
        });
        assign("a1", "T", "n1");

        // Reading a record back gives a Note without its content, paperclips and tag log, which is
        // why the expected value has none for those last three parts.
        const Note value = Note::initFromRealmNote(*m_manager->records().realmNote("n1"));
        QCOMPARE(value, Note::initWithIdentifier("n1", "J", stored.summary, stored.searchable, stored.dateCreated,
                                                 stored.dateEdited, stored.dateAssigned, stored.timeZoneIdentifier,
                                                 true, stored.weather, 52.52, 13.405, std::nullopt, std::nullopt,
                                                 std::nullopt));

        const Folder top = Folder::initFromRealmFolder(*m_manager->records().realmFolder("A"));
        // A top-level journal's parent comes back as an optional holding an empty string, not as
        // none.
        QCOMPARE(top.parentIdentifier, std::optional(QString()));
        QCOMPARE(top.type, FolderType::Trash);
        QCOMPARE(
            Folder::initFromRealmFolder(*m_manager->records().realmFolder("B")).parentIdentifier, QStringLiteral("A"));
        QCOMPARE(Folder::initFromRealmFolder(*m_manager->records().realmFolder("C")).type, FolderType::Regular);

        QCOMPARE(Tag::initFromRealmTag(*m_manager->records().realmTag("T")), Tag::initWithIdentifier("T", "tag"));
        QCOMPARE(TagAssignment::initFromRealmTagAssignment(*m_manager->records().realmTagAssignment("a1")),
            TagAssignment::initWithIdentifier("a1", "T", "n1"));
        const auto attachment = m_manager->realm()->objects<RealmAttachment>().first();
        QCOMPARE(Attachment::initFromRealmAttachment(*attachment),
                 Attachment::initWithIdentifier("Attachment-1", "n1", "photo.jpg", "public.jpeg"));
    }

    void settingsHoldOneValuePerKey()
    {
        // A key that was never stored reads as none.
        QVERIFY(!JournalReads(m_manager.get()).setting(QStringLiteral("privacyEnabled")));
        write([](RealmManager &manager) {
            QVERIFY(manager.records().putSetting(QStringLiteral("yes"), QStringLiteral("privacyEnabled")));
            // A second value for the same key replaces the first rather than adding a record.
            QVERIFY(manager.records().putSetting(QStringLiteral("no"), QStringLiteral("privacyEnabled")));
            QVERIFY(manager.records().putSetting(QStringLiteral("1"), QStringLiteral("databaseVersion")));
        });
        QCOMPARE(JournalReads(m_manager.get()).setting(QStringLiteral("privacyEnabled")), QStringLiteral("no"));
        // Two keys give two setting records, since theKey is the primary key.
        QCOMPARE(m_manager->realm()->objects<RealmSetting>().count(), 2);
    }

    void journalTreeQueries()
    {
        write([&](RealmManager &manager) {
            addSpecialJournals(manager);
            const auto a = manager.records().addFolder("A", "travel", std::nullopt, FolderType::Regular);
            const auto b = manager.records().addFolder("B", "Zebra", a, FolderType::Regular);
            manager.records().addFolder("C", "deep", b, FolderType::Regular);
            manager.records().addFolder("D", "apple", a, FolderType::Regular);
            manager.records().addFolder("E", "Émile", a, FolderType::Regular);
            // The folder answered by addFolder carries the parent identifier it was stored with.
            QVERIFY(b && b->parentIdentifier == "A");
        });

        // An empty sort list gives database order, so the special journals come before A.
        QCOMPARE(identifiersOf(*JournalReads(m_manager.get()).childFolders(std::nullopt, {})),
            (QStringList { All, Unfiled, Trash, "A" }));
        QCOMPARE(JournalReads(m_manager.get()).childFolderCount(std::nullopt), 4);
        // A top-level journal is stored with an empty parent identifier.
        QVERIFY(m_manager->records().realmFolder(All)->parentIdentifier.isEmpty());

        QCOMPARE(identifiersOf(*JournalReads(m_manager.get()).childFolders(QStringLiteral("A"), {})), (QStringList { "B", "D", "E" }));
        QCOMPARE(JournalReads(m_manager.get()).childFolderCount(QStringLiteral("A")), 3);
        // With an English default locale the localized case-insensitive sort gives apple, Émile,
        // Zebra, that is D, E, B; the default is set back to C right after so later tests are not
        // affected.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QList<SortDescriptor> byName { { RealmFolderKeys::name, true,
                                               SortDescriptor::Comparison::LocalizedCaseInsensitive } };
        QCOMPARE(identifiersOf(*JournalReads(m_manager.get()).childFolders(QStringLiteral("A"), byName)), (QStringList { "D", "E", "B" }));
        QLocale::setDefault(QLocale::c());
        // Sorting by type and then by name puts the Trash-type journal after the regular journal A
        // among the top-level ones.
        const QList<SortDescriptor> sidebar { { RealmFolderKeys::type, true }, { RealmFolderKeys::name, true } };
        QCOMPARE(identifiersOf(*JournalReads(m_manager.get()).childFolders(std::nullopt, sidebar)),
            (QStringList { All, Unfiled, "A", Trash }));

        // Descendants are listed depth first: B, then C under B, then D and E.
        QCOMPARE(JournalReads(m_manager.get()).descendantFolderIdentifiers("A"), (QStringList { "B", "C", "D", "E" }));
        // A leaf journal and an unknown identifier both answer an empty list.
        QCOMPARE(JournalReads(m_manager.get()).descendantFolderIdentifiers("C"), QStringList());
        QCOMPARE(JournalReads(m_manager.get()).descendantFolderIdentifiers("nope"), QStringList());

        // A sort key from a view that names no property fails clearly and runs nothing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("query not run: RealmFolder has no property"));
        QVERIFY(!JournalReads(m_manager.get()).childFolders(QStringLiteral("A"), { { "name DESC; --", true } }));
    }

    void journalChanges()
    {
        write([&](RealmManager &manager) {
            addSpecialJournals(manager);
            QVERIFY(manager.records().addFolder("A", "a", std::nullopt, FolderType::Regular));
            // The parent is given as the record read back from realmFolder inside the same
            // transaction, so a journal added a moment ago can already be a parent.
            QVERIFY(manager.records().addFolder("B", "b", manager.records().realmFolder("A"), FolderType::Regular));
            QVERIFY(manager.records().addFolder("C", "c", manager.records().realmFolder("B"), FolderType::Regular));
            // An identifier already taken is refused.
            QVERIFY(!manager.records().addFolder("A", "taken", std::nullopt, FolderType::Regular));

            QVERIFY(manager.records().renameFolder("B", "bee"));
            // Renaming an unknown journal answers false.
            QVERIFY(!manager.records().renameFolder("nope", "x"));
            // Moving C to the top level and back shows both directions of setFolderParent work
            // inside one transaction.
            QVERIFY(manager.records().setFolderParent("C", std::nullopt));
            QVERIFY(manager.records().setFolderParent("C", QStringLiteral("B")));
            // An unknown journal cannot be moved.
            QVERIFY(!manager.records().setFolderParent("nope", QStringLiteral("A")));
        });
        // A was not renamed; only B was.
        QCOMPARE(m_manager->records().realmFolder("A")->name, QStringLiteral("a"));
        QCOMPARE(m_manager->records().realmFolder("B")->name, QStringLiteral("bee"));
        QCOMPARE(m_manager->records().realmFolder("C")->parentIdentifier, QStringLiteral("B"));
        // Changes keep the journal's place in database order.
        QCOMPARE(identifiersOf(*JournalReads(m_manager.get()).allFolders()),
            (QStringList { All, Unfiled, Trash, "A", "B", "C" }));

        // Deleting a journal leaves its children with a parent that names no journal.
        write([](RealmManager &manager) {
            QVERIFY(manager.records().deleteFolder("B"));
            // A second delete of the same journal answers false.
            QVERIFY(!manager.records().deleteFolder("B"));
        });
        // C keeps B as its parent even though B no longer exists.
        QCOMPARE(m_manager->records().realmFolder("C")->parentIdentifier, QStringLiteral("B"));
        // C is not top-level, since its parent identifier is not empty.
        QVERIFY(!identifiersOf(*JournalReads(m_manager.get()).childFolders(std::nullopt, {})).contains("C"));
        // Nor is C among A's children, so it is reached from neither place.
        QVERIFY(JournalReads(m_manager.get()).childFolders(QStringLiteral("A"), {})->isEmpty());
    }

    void journalsCannotMoveIntoTheirOwnSubtree_data()
    {
        // Each row names the journal to move and the new parent, both inside the A, B, C chain
        // built by the test.
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("newParent");
        QTest::newRow("itself") << "A" << "A";
        QTest::newRow("its child") << "A" << "B";
        QTest::newRow("its grandchild") << "A" << "C";
    }

    void journalsCannotMoveIntoTheirOwnSubtree()
    {
        QFETCH(QString, journal);
        QFETCH(QString, newParent);
        // Every row builds the same chain: A at the top, B under A, C under B.
        write([&](RealmManager &manager) {
            manager.records().addFolder("A", "a", std::nullopt, FolderType::Regular);
            manager.records().addFolder("B", "b", manager.records().realmFolder("A"), FolderType::Regular);
            manager.records().addFolder("C", "c", manager.records().realmFolder("B"), FolderType::Regular);
            // Registered inside the write, right before the refused move that prints it.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be moved into itself"));
            QVERIFY(!manager.records().setFolderParent(journal, newParent));
        });
        // After the refused move, A is still top-level and the tree below it is unchanged.
        QVERIFY(m_manager->records().realmFolder("A")->parentIdentifier.isEmpty());
        QCOMPARE(JournalReads(m_manager.get()).descendantFolderIdentifiers("A"), (QStringList { "B", "C" }));
    }

    void damagedTreeWithACycleIsWalkedOnce()
    {
        // P -> Q -> R -> P, and S its own parent: a tree the program never makes, but a file may hold.
        write([](RealmManager &manager) {
            // The records are added directly, bypassing setFolderParent, which would refuse these
            // parents.
            for (const auto &[identifier, parent] : QList<std::pair<QString, QString>> {
                     { "P", "R" }, { "Q", "P" }, { "R", "Q" }, { "S", "S" }, { "T", "Q" } }) {
                RealmFolder folder;
                folder.identifier = identifier;
                folder.parentIdentifier = parent;
                QVERIFY(manager.realm()->add(folder));
            }
        });
        // Starting from P the walk gives Q, then Q's children R and T, and stops at R's child P
        // because P was already visited.
        QCOMPARE(JournalReads(m_manager.get()).descendantFolderIdentifiers("P"), (QStringList { "Q", "R", "T" }));
        // From Q: R, R's child P, then T; P's child Q is not listed again.
        QCOMPARE(JournalReads(m_manager.get()).descendantFolderIdentifiers("Q"), (QStringList { "R", "P", "T" }));
        // A journal that is its own parent has no descendants.
        QCOMPARE(JournalReads(m_manager.get()).descendantFolderIdentifiers("S"), QStringList());
        // Every journal here has a parent, so none is top-level.
        QVERIFY(JournalReads(m_manager.get()).childFolders(std::nullopt, {})->isEmpty());
    }

    void specialJournalsAreFoundByType()
    {
        // readRealmFolderOfType answers whether the read worked and fills the optional only when a
        // journal of that type exists; qFatal ends the whole run on a failed read, so the lambda
        // returns only after a successful one.
        const auto ofType = [this](FolderType type) {
            std::optional<RealmFolder> folder;
            if (!m_manager->records().readRealmFolderOfType(type, folder))
                qFatal("a journal of a type could not be read");
            return folder;
        };
        // Before any journal is added, no type is found.
        QVERIFY(!ofType(FolderType::Trash));
        QVERIFY(!ofType(FolderType::All));
        write([&](RealmManager &manager) {
            addSpecialJournals(manager);
            // A second Trash-type journal is added after the special Trash.
            QVERIFY(manager.records().addFolder("Trash2", "Second trash", std::nullopt, FolderType::Trash));
        });
        // The answer is still the special Trash, not Trash2.
        QCOMPARE(ofType(FolderType::Trash)->identifier, Trash);
        QCOMPARE(ofType(FolderType::All)->identifier, All);
        QCOMPARE(ofType(FolderType::Unfiled)->identifier, Unfiled);
        QCOMPARE(ofType(FolderType::Unfiled)->name, QStringLiteral("Unfiled"));
    }

    void entryQueries()
    {
        addNotes({ note("n1", "J"), note("n2", "K"), note("n3", "J") });
        write([](RealmManager &manager) {
            // A content record linked to n3 only, so n1 is left with none.
            RealmContent content;
            content.identifier = QStringLiteral("Content-1");
            content.noteIdentifier = QStringLiteral("n3");
            QVERIFY(manager.realm()->add(content));
        });
        QCOMPARE(JournalReads(m_manager.get()).noteCount("J"), 2);
        // An unknown journal counts zero rather than none.
        QCOMPARE(JournalReads(m_manager.get()).noteCount("nope"), 0);
        QCOMPARE(JournalReads(m_manager.get()).noteIdentifiers("J"), (QStringList { "n1", "n3" }));
        // realmNotes answers the records of one journal in database order.
        QCOMPARE(identifiersOf(*m_manager->records().realmNotes("J")), (QStringList { "n1", "n3" }));
        QCOMPARE(identifiersOf(*EntryReads(m_manager.get()).allNotes()), (QStringList { "n1", "n2", "n3" }));
        QCOMPARE(m_manager->records().realmNote("n2")->folderIdentifier, QStringLiteral("K"));
        QVERIFY(!m_manager->records().realmNote("nope"));
        QCOMPARE(m_manager->records().realmContent("n3")->identifier, QStringLiteral("Content-1"));
        // A note with no content record answers none.
        QVERIFY(!m_manager->records().realmContent("n1"));
    }

    void entriesWithTags_data()
    {
        // The notes are n1 and n3 in J, n2 in K and n4 in Trash; each row gives the tags asked for
        // and the notes expected, in database order.
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("expected");
        // Asking for no tags answers no notes, not every note.
        QTest::newRow("no tags") << QStringList() << QStringList();
        // red is on n4, n2 and n1; n4 is included even though it sits in Trash.
        QTest::newRow("one tag") << QStringList { "red" } << QStringList { "n1", "n2", "n4" };
        QTest::newRow("unused tag") << QStringList { "green" } << QStringList();
        // Two tags answer only the notes that carry both: n4 and n2, in database order.
        QTest::newRow("two tags") << QStringList { "blue", "red" } << QStringList { "n2", "n4" };
        // One unused tag among the two empties the answer.
        QTest::newRow("two tags, one unused") << QStringList { "red", "green" } << QStringList();
    }

    void entriesWithTags()
    {
        QFETCH(QStringList, tags);
        QFETCH(QStringList, expected);
        addNotes({ note("n1", "J"), note("n2", "K"), note("n3", "J"), note("n4", Trash) });
        assign("t1", "red", "n4");
        assign("t2", "blue", "n4");
        assign("t3", "red", "n2");
        assign("t4", "red", "n1");
        assign("t5", "blue", "n2");
        assign("t6", "blue", "n3");
        // n2 carrying red twice must still appear only once in the answer.
        assign("t7", "red", "n2"); // the same tag twice on one entry
        // notesWithTags answers none only on a failed read, which the QVERIFY below rules out.
        const std::optional<QList<Note>> tagged = EntryReads(m_manager.get()).notesWithTags(tags);
        QVERIFY(tagged);
        QCOMPARE(identifiersOf(*tagged), expected);
    }

    void calendarMarksDaysAndFavourites()
    {
        // The All journal is added first; calendarNeedsTheAllJournal shows the calendar stays
        // empty without it.
        write([&](RealmManager &manager) { addSpecialJournals(manager); });
        addNotes({
            note("late", "J", local(2024, 3, 30, 23, 59)),
            note("early", "J", local(2024, 3, 31, 0, 1)),   // next day: the clocks go forward that night
            note("second", "J", local(2024, 3, 31, 12, 0), true),
            note("third", "J", local(2024, 3, 31, 18, 0)),
            note("plain1", Unfiled, local(2024, 4, 2, 9, 0)),
            note("plain2", Unfiled, local(2024, 4, 2, 10, 0)),
            note("binned", Trash, local(2024, 4, 5, 9, 0), true),
        });

        // Keys are the local midnights of days holding a note; the value is true when any note
        // that day is a favourite.
        const QMap<QDateTime, bool> journal = *JournalReads(m_manager.get()).assignedDates("J");
        // The 23:59 note and the 00:01 note two minutes later fall on two different days.
        QCOMPARE(journal.keys(), (QList { local(2024, 3, 30, 0, 0), local(2024, 3, 31, 0, 0) }));
        QCOMPARE(journal.value(local(2024, 3, 30, 0, 0)), false);
        // The day holding the favourite "second" is marked true although the two other notes that
        // day are not favourites.
        QCOMPARE(journal.value(local(2024, 3, 31, 0, 0)), true);

        // All covers J and Unfiled but not Trash: the favourite in Trash adds no day here.
        const QMap<QDateTime, bool> all = *JournalReads(m_manager.get()).assignedDates(All);
        QCOMPARE(all.keys(), (QList { local(2024, 3, 30, 0, 0), local(2024, 3, 31, 0, 0), local(2024, 4, 2, 0, 0) }));
        QCOMPARE(all.value(local(2024, 4, 2, 0, 0)), false);

        // Trash's own calendar does hold its note's day.
        QCOMPARE(JournalReads(m_manager.get()).assignedDates(Trash)->keys(), QList { local(2024, 4, 5, 0, 0) });
        // A journal with no notes gives an empty map rather than none.
        QVERIFY(JournalReads(m_manager.get()).assignedDates("empty")->isEmpty());
    }

    void calendarAgreesWithStartOfDayAcrossClockChanges_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("from");
        // Spring forward at 02:00 and fall back at 03:00.
        QTest::newRow("Berlin, March") << QByteArray("Europe/Berlin") << QDateTime(QDate(2024, 3, 29), QTime(), Qt::UTC);
        QTest::newRow("Berlin, October") << QByteArray("Europe/Berlin") << QDateTime(QDate(2024, 10, 25), QTime(), Qt::UTC);
        // Midnight skipped (the day starts at 01:00), and a 25-hour day whose last hour repeats.
        QTest::newRow("Sao Paulo, November") << QByteArray("America/Sao_Paulo") << QDateTime(QDate(2018, 11, 2), QTime(), Qt::UTC);
        QTest::newRow("Sao Paulo, February") << QByteArray("America/Sao_Paulo") << QDateTime(QDate(2019, 2, 14), QTime(), Qt::UTC);
    }

    void calendarAgreesWithStartOfDayAcrossClockChanges()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, from);
        // The row's zone is set for the whole test, so every day is cut in that zone.
        qputenv("TZ", zone);
        tzset();
        write([&](RealmManager &manager) { addSpecialJournals(manager); });
        // An entry every 23 minutes for five days, every seventh a favourite.
        QList<RealmNote> notes;
        QMap<QDateTime, bool> expected;
        // Five days of minutes divided by 23 gives 7200 / 23 = 313 entries after integer division,
        // 23 minutes apart.
        for (int i = 0; i < 5 * 24 * 60 / 23; ++i) {
            const QDateTime assigned = from.addSecs(qint64(i) * 23 * 60);
            notes << note(QStringLiteral("n%1").arg(i), Unfiled, assigned, i % 7 == 0);
            // operator[] inserts false for a day not yet seen, so |= marks a day true as soon as
            // one of its entries is a favourite.
            expected[startOfDay(assigned)] |= i % 7 == 0;
        }
        addNotes(notes);
        // Read while the row's zone is still in force, so the store cuts the days in the same zone
        // as startOfDay did.
        const QMap<QDateTime, bool> days = *JournalReads(m_manager.get()).assignedDates(All);
        // The pinned zone is restored before the comparison, because a failing QCOMPARE returns
        // and would otherwise leave the row's zone for later tests.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QCOMPARE(days, expected);
    }

    void calendarNeedsTheAllJournal()
    {
        addNotes({ note("n1", "J", local(2024, 1, 1, 12, 0)) });
        // With no All journal the calendar of J is empty, though J holds a note.
        QVERIFY(JournalReads(m_manager.get()).assignedDates("J")->isEmpty());
    }

    void tagChanges()
    {
        write([](RealmManager &manager) {
            QVERIFY(manager.records().addTag("T1", "Zebra"));
            QVERIFY(manager.records().addTag("T2", "apple"));
            QVERIFY(manager.records().addTag("T3", "mango"));
            // An identifier already taken is refused.
            QVERIFY(!manager.records().addTag("T1", "taken"));
        });
        // Names sort without regard to case: apple, mango, Zebra.
        QCOMPARE(identifiersOf(*EntryReads(m_manager.get()).allTags()), (QStringList { "T2", "T3", "T1" }));
        write([](RealmManager &manager) {
            QVERIFY(manager.records().renameTag("T1", "banana"));
            QVERIFY(!manager.records().renameTag("nope", "x"));
        });
        // A rename moves the tag to its new place: apple, banana, mango.
        QCOMPARE(identifiersOf(*EntryReads(m_manager.get()).allTags()), (QStringList { "T2", "T1", "T3" }));
        QCOMPARE(m_manager->records().realmTag("T1")->name, QStringLiteral("banana"));
        // The order is the names' collation order, accents and case included; equal names keep the
        // order they were added in.
        write([](RealmManager &manager) {
            QVERIFY(manager.records().addTag("T4", QStringLiteral("\u00C9t\u00E9")));
            QVERIFY(manager.records().addTag("T5", "Apple"));
            QVERIFY(manager.records().addTag("T6", "eta"));
            QVERIFY(manager.records().addTag("T7", "Zulu"));
        });
        QStringList collated;
        // The list of names is compared against itself stable-sorted with TextCollation::lessThan,
        // so the store's order must match the collation and keep equal names in their stored
        // order.
        for (const QList<Tag> tags = EntryReads(m_manager.get()).allTags().value(); const Tag &tag : tags)
            collated << tag.name;
        QStringList expected = collated;
        std::stable_sort(expected.begin(), expected.end(), TextCollation::lessThan);
        QCOMPARE(collated, expected);
        // apple (T2) comes before Apple (T5).
        QCOMPARE(identifiersOf(*EntryReads(m_manager.get()).allTags()).mid(0, 2), (QStringList { "T2", "T5" }));

        assign("a1", "T1", "n1");
        assign("a2", "T2", "n1");
        assign("a3", "T1", "n2");
        // Assignments need no stored note; those of n1 come back in database order.
        QCOMPARE(identifiersOf(*m_manager->records().realmTagAssignments("n1")), (QStringList { "a1", "a2" }));
        QCOMPARE(m_manager->records().realmTagAssignment("a3")->tagIdentifier, QStringLiteral("T1"));
        QVERIFY(!m_manager->records().realmTagAssignment("nope"));

        // Deleting a tag leaves its assignments until they are deleted by tag.
        write([](RealmManager &manager) {
            QVERIFY(manager.records().deleteTag("T1"));
            // A second delete of the same tag answers false.
            QVERIFY(!manager.records().deleteTag("T1"));
        });
        QVERIFY(!m_manager->records().realmTag("T1"));
        QVERIFY(m_manager->records().realmTagAssignment("a1"));
        // Deleting by tag identifier still works after the tag itself is gone, removing a1 and a3.
        write([](RealmManager &manager) { manager.records().deleteTagAssignments("T1"); });
        QCOMPARE(identifiersOf(*m_manager->records().realmTagAssignments("n1")), QStringList { "a2" });
        QVERIFY(m_manager->records().realmTagAssignments("n2")->isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_RealmManager)
#include "tst_RealmManager.moc"
