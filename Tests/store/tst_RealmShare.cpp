// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "platform/KeyedArchive.h"
#include "platform/ObjectDatabase.h"
#include "platform/WriteTransaction.h"
#include "store/EncryptedContainer.h"
#include "store/RealmSchema.h"
#include "store/RealmShare.h"
#include "store/RealmShareNotifications.h"
#include "store/ShareFolder.h"
#include "store/ShareNote.h"
#include "support/TemporaryDataHome.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// The password every RealmShare in these tests seals and opens payloads with; sealed() defaults to
// it, so a payload sealed with any other text stands for a writer whose payloads this share cannot
// open.
const QString Password = QStringLiteral("correct horse");
// main() reads this variable, and when it is "readFolders" the binary runs readFoldersRepeatedly()
// as the child reader instead of the test functions.
const char roleVariable[] = "LARKWAY_TEST_CHILD_ROLE";

QString bundlePath()
{
    // Worked out from XDG_DATA_HOME on every call, so it follows whichever data home init() or a
    // test has put in place; openNeedsTheLibraryBundleAndWorksItsPathOutOnce expects
    // RealmShare::storePath() to be this plus "/Share.realm".
    return qEnvironmentVariable("XDG_DATA_HOME")
        + QStringLiteral("/P7XK2RM5QT.com.vestrel.shared/Library/Application Support/Larkway/Library_1.lkdb");
}

// The exchange store opened directly, as a second connection, to plant records the way a damaged or
// foreign writer would.
std::unique_ptr<ObjectDatabase> openDirectly()
{
    DatabaseConfiguration configuration;
    // The same file RealmShare opens, so records committed here are what the share under test
    // reads next.
    configuration.path = bundlePath() + QStringLiteral("/Share.realm");
    configuration.schema = RealmSchema::recordClasses();
    return ObjectDatabase::open(configuration);
}

// Commits one record of type T with only the chosen optional byte field set, in its own
// transaction on its own connection, so it comes after everything written before it; std::nullopt
// plants a record with no payload at all. A failed QVERIFY here only leaves this helper, and the
// calling test goes on.
template<class T>
void plant(std::optional<QByteArray> payload, std::optional<QByteArray> T::*field)
{
    std::unique_ptr<ObjectDatabase> database = openDirectly();
    QVERIFY(database);
    T record;
    record.*field = std::move(payload);
    WriteTransaction transaction(*database);
    QVERIFY(database->add(record));
    QVERIFY(transaction.commit());
}

QByteArray sealed(const QVariantMap &dictionary, const QString &password = Password)
{
    // The optional returned by seal is dereferenced unchecked, so these tests rely on sealing
    // never failing.
    return *EncryptedContainer::seal(KeyedArchive::archive(dictionary), password);
}

QList<Folder> journals(int count)
{
    QList<Folder> folders;
    // Names run "Journal 0" to "Journal count-1", each a top-level regular folder with a fresh
    // identifier; a count of 0 gives an empty list.
    for (int i = 0; i < count; ++i)
        folders << Folder::initWithNewIdentifier(QStringLiteral("Journal %1").arg(i), std::nullopt, FolderType::Regular);
    return folders;
}

// The test binary started again: reads the journal list as the helper does for a while and prints
// every count it saw.
int readFoldersRepeatedly()
{
    RealmShare share(Password);
    // Exit code 2 tells the parent the share could not be opened, which fails its exitCode check.
    if (!share.openShare())
        return 2;
    // A set, so each distinct list size is printed once; when every read saw a whole list the
    // output is only 3 and 5.
    QSet<qsizetype> counts;
    QElapsedTimer timer;
    timer.start();
    // Printed and flushed before the loop, so the parent starts rewriting only once this process
    // has the share open and is about to read.
    std::fputs("reading\n", stdout);
    std::fflush(stdout);
    // Reads for 1.5 seconds of wall time, however many reads that takes.
    while (timer.elapsed() < 1500)
        counts.insert(share.readSharedFolders().size());
    // Sorted so the printed counts come out in a fixed ascending order.
    QList<qsizetype> sorted(counts.begin(), counts.end());
    std::sort(sorted.begin(), sorted.end());
    for (qsizetype count : sorted)
        std::printf("%lld\n", qlonglong(count));
    return 0;
}

}

// Lets SmallFolder be a QTest data column and a QVariant in
// journalValuesOfAnotherShapeKeepTheirDefaults.
Q_DECLARE_METATYPE(SmallFolder)

class tst_RealmShare : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::TemporaryDataHome> m_dataHome;

private Q_SLOTS:
    void init()
    {
        // A fresh data home for each test function, so no store file carries over between tests.
        m_dataHome = std::make_unique<TestSupport::TemporaryDataHome>();
        // Made here because openShare() makes no directory of its own and fails without the
        // bundle.
        QVERIFY(QDir().mkpath(bundlePath()));
    }

    // A test that freezes the shared clock would otherwise leave it frozen for the next one.
    void cleanup() { Clock::shared().unfreeze(); }

    void openNeedsTheLibraryBundleAndWorksItsPathOutOnce()
    {
        QVERIFY(QDir(bundlePath()).removeRecursively());
        RealmShare share(Password);
        QVERIFY(!share.openShare()); // makes no directory
        QVERIFY(!QFileInfo::exists(bundlePath()));
        // The path is known even though the open failed: it depends only on the data home, not on
        // the bundle being there.
        QCOMPARE(share.storePath().value_or(QString()), bundlePath() + QStringLiteral("/Share.realm"));
        QVERIFY(QDir().mkpath(bundlePath()));
        QVERIFY(share.openShare());
        QVERIFY(share.isOpen());

        // No container at all: the answer is kept for the object's life.
        QTemporaryDir other;
        // A plain file where the container directory is expected, so no bundle path can exist
        // below it.
        QFile blocker(other.filePath(QStringLiteral("P7XK2RM5QT.com.vestrel.shared")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the container should be
        blocker.close();
        qputenv("XDG_DATA_HOME", QFile::encodeName(other.path()));
        RealmShare homeless(Password);
        QVERIFY(!homeless.openShare());
        // Without a container there is no path at all, unlike the first case where only the bundle
        // was missing.
        QVERIFY(!homeless.storePath());
        m_dataHome->use();
        // After use() the data home has its bundle again, yet the open still fails: the
        // missing-container answer was kept from the first open.
        QVERIFY(!homeless.openShare());
    }

    void journalListIsReplacedWithTypesIntact()
    {
        RealmShare share(Password);
        QVERIFY(share.openShare());
        // Five folders first and three after, so a read of exactly three shows the list was
        // replaced rather than added to.
        QVERIFY(share.writeSharedFolders(journals(5)));
        const Folder top = Folder::initWithNewIdentifier(QStringLiteral("Travel"), std::nullopt, FolderType::Regular);
        const QList<Folder> folders {
            top,
            Folder::initWithNewIdentifier(QStringLiteral("Rome ☀ 🇮🇹"), top.identifier, FolderType::Regular),
            Folder::initWithIdentifier(QStringLiteral("TRASH-1"), QStringLiteral("Trash"), QString(), FolderType::Trash),
        };
        QVERIFY(share.writeSharedFolders(folders));

        // A second RealmShare on the same file, so the check goes through the store and not
        // through one object's memory.
        RealmShare helper(Password); // the helper's own object on the same file
        QVERIFY(helper.openShare());
        const QList<SmallFolder> read = helper.readSharedFolders();
        QCOMPARE(read.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(read[i].identifier, folders[i].identifier);
            QCOMPARE(read[i].name, folders[i].name);
            QCOMPARE(read[i].parentIdentifier, folders[i].parentIdentifier.value_or(QString()));
            // The type crosses the store as its raw integer; SmallFolder holds that number rather
            // than the FolderType.
            QCOMPARE(read[i].type, rawValue(folders[i].type));
        }
        QCOMPARE(read[2].type, 400);
        // valueForKey gives the type as a qint64 QVariant, and the parent's identifier as a
        // string, for the key names used here.
        QCOMPARE(read[2].valueForKey(QStringLiteral("type")), QVariant(qint64(400)));
        QCOMPARE(read[1].valueForKey(QStringLiteral("parentIdentifier")), QVariant(top.identifier));

        QVERIFY(share.writeSharedFolders({}));
        QVERIFY(helper.readSharedFolders().isEmpty());
        // Writing an empty list leaves no records at all in the store, as seen through a direct
        // connection.
        QCOMPARE(openDirectly()->objects<ShareFolder>().count(), 0);
    }

    void journalValuesOfAnotherShapeKeepTheirDefaults_data()
    {
        // Each row plants one sealed dictionary alone. Any field that is missing or has another
        // type keeps its SmallFolder default, and "type" is taken only from decimal text: the
        // integer 400 is ignored, while "200" becomes 200.
        QTest::addColumn<QVariantMap>("dictionary");
        QTest::addColumn<SmallFolder>("expected");
        const SmallFolder defaults;
        SmallFolder named;
        named.identifier = QStringLiteral("F-1");
        named.name = QStringLiteral("Work");
        QTest::newRow("no type") << QVariantMap { { "identifier", "F-1" }, { "name", "Work" } } << named;
        QTest::newRow("type not a number")
            << QVariantMap { { "identifier", "F-1" }, { "name", "Work" }, { "type", "four hundred" } } << named;
        QTest::newRow("type as an integer, not text")
            << QVariantMap { { "identifier", "F-1" }, { "name", "Work" }, { "type", 400 } } << named;
        QTest::newRow("texts of other types")
            << QVariantMap { { "identifier", 7 }, { "name", QByteArray("x") }, { "parentIdentifier", true } } << defaults;
        SmallFolder smart = defaults;
        smart.type = 200;
        QTest::newRow("type in decimal digits") << QVariantMap { { "type", "200" } } << smart;
    }

    void journalValuesOfAnotherShapeKeepTheirDefaults()
    {
        QFETCH(QVariantMap, dictionary);
        QFETCH(SmallFolder, expected);
        // Planted into an otherwise empty store, so the read returns exactly this one folder.
        plant<ShareFolder>(sealed(dictionary), &ShareFolder::folderArchive);
        RealmShare share(Password);
        QVERIFY(share.openShare());
        QCOMPARE(share.readSharedFolders(), QList<SmallFolder> { expected });
    }

    void journalListEndsAtAPayloadThatDoesNotOpenAndSkipsOnesWithoutArchive()
    {
        RealmShare share(Password);
        QVERIFY(share.openShare());
        QVERIFY(share.writeSharedFolders(journals(1)));
        // Planted after "Journal 0": a record with no archive, a sealed payload that is not an
        // archive, "Second", one sealed with another password, and "Never reached".
        plant<ShareFolder>(std::nullopt, &ShareFolder::folderArchive);
        plant<ShareFolder>(*EncryptedContainer::seal("not an archive", Password), &ShareFolder::folderArchive);
        plant<ShareFolder>(sealed({ { "name", "Second" } }), &ShareFolder::folderArchive);
        plant<ShareFolder>(sealed({ { "name", "Foreign" } }, QStringLiteral("other")), &ShareFolder::folderArchive);
        plant<ShareFolder>(sealed({ { "name", "Never reached" } }), &ShareFolder::folderArchive);
        QStringList names;
        for (const SmallFolder &folder : share.readSharedFolders())
            names << folder.name;
        // The record without an archive and the payload that opens but is no archive are both
        // skipped, while the payload sealed with "other" ends the list, so "Never reached" is
        // never read.
        QCOMPARE(names, (QStringList { "Journal 0", "Second" }));

        // After a password change the old payloads open no more.
        share.setEncryptionPassword(QStringLiteral("new password"));
        // Even "Journal 0" no longer opens, and because reading stops at the first payload that
        // does not open, nothing at all comes back.
        QVERIFY(share.readSharedFolders().isEmpty());
    }

    void aRewriteIsSeenWholeByAnotherProcess()
    {
        RealmShare share(Password);
        QVERIFY(share.openShare());
        QVERIFY(share.writeSharedFolders(journals(3)));
        QProcess reader;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(roleVariable, QStringLiteral("readFolders"));
        reader.setProcessEnvironment(environment);
        reader.start(QCoreApplication::applicationFilePath(), {});
        // Waits up to 10 seconds for the child's "reading" line, the sign it has the share open.
        QVERIFY(reader.waitForReadyRead(10000));
        QCOMPARE(reader.readLine(), QByteArray("reading\n"));
        QElapsedTimer timer;
        timer.start();
        // Round 0 writes five folders, odd rounds three and even rounds five, until the reader
        // exits or 10 seconds pass.
        for (int round = 0; !reader.waitForFinished(0) && timer.elapsed() < 10000; ++round)
            QVERIFY(share.writeSharedFolders(journals(round % 2 ? 3 : 5)));
        // If the reader is still running after the loop, it gets 10 more seconds to finish.
        QVERIFY(reader.state() == QProcess::NotRunning || reader.waitForFinished(10000));
        QCOMPARE(reader.exitCode(), 0);
        // Only whole lists: never an empty or a partly written one.
        const QList<QByteArray> seen = reader.readAllStandardOutput().trimmed().split('\n');
        QVERIFY(!seen.isEmpty());
        for (const QByteArray &count : seen)
            QVERIFY2(count == "3" || count == "5", count.constData());
    }

    void quickEntryRoundTripAndDeletionByItsOwnRow()
    {
        // A fixed UTC instant; each date of the written note is expected to equal it exactly,
        // milliseconds included.
        const QDateTime moment = QDateTime::fromMSecsSinceEpoch(1765700000123, Qt::UTC);
        Clock::shared().freeze(moment);
        RealmShare helper(Password);
        QVERIFY(helper.openShare());
        QVERIFY(helper.writeSharedNote(QStringLiteral("  Tea at five 🫖\n"), QStringLiteral("Folder-1"), true,
                                       QStringLiteral("Sunny"), 48.5, -2.25));
        // An entry with every field empty or zero is still written and read back, in second place.
        QVERIFY(helper.writeSharedNote(QString(), QString(), false, QString(), 0, 0));

        Clock::shared().freeze(moment.addSecs(3600)); // read later than written
        RealmShare importer(Password);
        QVERIFY(importer.openShare());
        const QList<SmallNote> notes = importer.readSharedNotes();
        QCOMPARE(notes.size(), 2);
        const SmallNote &first = notes[0];
        QCOMPARE(first.plainText, QStringLiteral("  Tea at five 🫖\n"));
        QCOMPARE(first.folderIdentifier, QStringLiteral("Folder-1"));
        // The three dates come from the clock at write time, not at read time one hour later.
        QCOMPARE(first.dateCreated, moment);
        QCOMPARE(first.dateEdited, moment);
        QCOMPARE(first.dateAssigned, moment);
        // The time zone stored is the system's zone id as it was when the note was written.
        QCOMPARE(first.timeZoneIdentifier, QString::fromUtf8(QTimeZone::systemTimeZoneId()));
        QVERIFY(first.favorite);
        QCOMPARE(first.weather, QStringLiteral("Sunny"));
        QCOMPARE(first.latitude, 48.5);
        QCOMPARE(first.longitude, -2.25);
        QVERIFY(notes[1].plainText.isEmpty());
        QVERIFY(notes[1].folderIdentifier.isEmpty());
        QVERIFY(!notes[1].favorite);

        // Reading deletes nothing; each entry goes with its own deletion, and one written after the
        // read stays.
        QCOMPARE(importer.readSharedNotes().size(), 2);
        QVERIFY(helper.writeSharedNote(QStringLiteral("written meanwhile"), QString(), false, QString(), 0, 0));
        QVERIFY(importer.deleteSharedNote(notes[0]));
        QVERIFY(importer.deleteSharedNote(notes[1]));
        // The second deletion of the same entry fails because its row is already gone.
        QVERIFY(!importer.deleteSharedNote(notes[1]));
        const QList<SmallNote> left = importer.readSharedNotes();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].plainText, QStringLiteral("written meanwhile"));
        QVERIFY(importer.deleteSharedNote(left[0]));
        QVERIFY(importer.readSharedNotes().isEmpty());
        QCOMPARE(importer.sharedNoteCount(), 0);

        // A row number used again for a newer entry does not let an old value delete it.
        QVERIFY(helper.writeSharedNote(QStringLiteral("newer"), QString(), false, QString(), 0, 0));
        const SmallNote newer = importer.readSharedNotes().value(0);
        QCOMPARE(newer.shareRowId, notes[0].shareRowId);
        // The old value no longer deletes anything, and the newer entry still counts.
        QVERIFY(!importer.deleteSharedNote(notes[0]));
        QCOMPARE(importer.sharedNoteCount(), 1);
    }

    void quickEntriesThatDoNotOpenStayAndDoNotStopTheOthers()
    {
        RealmShare share(Password);
        QVERIFY(share.openShare());
        plant<ShareNote>(std::nullopt, &ShareNote::noteArchive);
        plant<ShareNote>(sealed({ { "plainText", "foreign" } }, QStringLiteral("other")), &ShareNote::noteArchive);
        plant<ShareNote>(QByteArray("damaged"), &ShareNote::noteArchive);
        // Sealed with the right password, but the content is 100 bytes of 'x' and no archive.
        plant<ShareNote>(*EncryptedContainer::seal(QByteArray(100, 'x'), Password), &ShareNote::noteArchive);
        // Nested deeper than a quick entry's dictionary.
        plant<ShareNote>(sealed({ { "plainText", QVariantMap { { "a", QVariantList { QVariantList { 1 } } } } } }),
                         &ShareNote::noteArchive);
        // Written after the five damaged records, so it is read even though they come first.
        QVERIFY(share.writeSharedNote(QStringLiteral("good"), QString(), false, QString(), 0, 0));

        const QList<SmallNote> notes = share.readSharedNotes();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].plainText, QStringLiteral("good"));
        QVERIFY(share.deleteSharedNote(notes[0]));
        // The five planted records stay and still count: sharedNoteCount includes rows that do not
        // open.
        QCOMPARE(share.sharedNoteCount(), 5);
    }

    void quickEntryValuesOfAnotherTypeKeepTheirDefaults()
    {
        const QDateTime readTime = QDateTime::fromMSecsSinceEpoch(1765700000000, Qt::UTC);
        Clock::shared().freeze(readTime);
        // Each value has a type the reader does not take for that field, apart from longitude,
        // whose integer counts as a number.
        plant<ShareNote>(sealed({ { "plainText", 12 },
                                  { "folderIdentifier", QVariantList { "x" } },
                                  { "dateCreated", "2026-01-01" },
                                  { "dateEdited", 5 },
                                  { "timeZoneIdentifier", 1.5 },
                                  { "favorite", "yes" },
                                  { "weather", false },
                                  { "latitude", "48.5" },
                                  { "longitude", 3 } }),
                         &ShareNote::noteArchive);
        RealmShare share(Password);
        QVERIFY(share.openShare());
        const QList<SmallNote> notes = share.readSharedNotes();
        QCOMPARE(notes.size(), 1);
        const SmallNote &note = notes[0];
        QVERIFY(note.plainText.isEmpty());
        QVERIFY(note.folderIdentifier.isEmpty());
        // Missing or mistyped dates fall back to the clock at read time, here the frozen readTime.
        QCOMPARE(note.dateCreated, readTime);
        QCOMPARE(note.dateEdited, readTime);
        QCOMPARE(note.dateAssigned, readTime);
        QVERIFY(note.timeZoneIdentifier.isEmpty());
        QVERIFY(!note.favorite);
        QVERIFY(note.weather.isEmpty());
        // "48.5" as text is not a number, so latitude stays 0.
        QCOMPARE(note.latitude, 0.0);
        QCOMPARE(note.longitude, 3.0); // an integer is a number
    }

    void quickEntryTextIsCapped()
    {
        // The planted text has cap-1 'a's then two emoji of two UTF-16 units each, cap+3 units in
        // all.
        const qsizetype cap = RealmShare::maximumTextLength;
        // The cap falls inside the last emoji of the planted text: it is never split.
        plant<ShareNote>(sealed({ { "plainText", QString(cap - 1, QLatin1Char('a')) + QStringLiteral("😀😀") } }),
                         &ShareNote::noteArchive);
        RealmShare share(Password);
        QVERIFY(share.openShare());
        // Ten units longer than the cap, with no surrogate pairs, so it ends at exactly cap.
        QVERIFY(share.writeSharedNote(QString(cap + 10, QLatin1Char('b')), QString(), false, QString(), 0, 0));
        const QList<SmallNote> notes = share.readSharedNotes();
        QCOMPARE(notes.size(), 2);
        // Cutting at cap units would keep only the first half of the first emoji; that emoji is
        // kept whole instead, giving cap-1+2 = cap+1 units.
        QCOMPARE(notes[0].plainText.size(), cap + 1);
        QVERIFY(notes[0].plainText.endsWith(QStringLiteral("a😀")));
        QCOMPARE(notes[1].plainText.size(), cap);
    }

    void withoutPasswordOrStoreNothingIsReadOrChanged()
    {
        RealmShare writer(Password);
        QVERIFY(writer.openShare());
        QVERIFY(writer.writeSharedFolders(journals(2)));
        QVERIFY(writer.writeSharedNote(QStringLiteral("waiting"), QString(), false, QString(), 0, 0));
        const SmallNote waiting = writer.readSharedNotes().value(0);

        // An empty password still opens the store, but every read, write and delete after that
        // refuses.
        RealmShare empty { QString() };
        QVERIFY(empty.openShare());
        QVERIFY(!empty.writeSharedNote(QStringLiteral("x"), QString(), false, QString(), 0, 0));
        QVERIFY(!empty.writeSharedFolders(journals(1)));
        QVERIFY(empty.readSharedFolders().isEmpty());
        QVERIFY(empty.readSharedNotes().isEmpty());
        QVERIFY(!empty.deleteSharedNote(waiting));

        // Never opened: every call fails or returns empty, and the count is 0.
        RealmShare closed(Password);
        QVERIFY(!closed.writeSharedNote(QStringLiteral("x"), QString(), false, QString(), 0, 0));
        QVERIFY(!closed.writeSharedFolders(journals(1)));
        QVERIFY(closed.readSharedFolders().isEmpty());
        QVERIFY(closed.readSharedNotes().isEmpty());
        QVERIFY(!closed.deleteSharedNote(waiting));
        QCOMPARE(closed.sharedNoteCount(), 0);

        // Neither refused object changed what the writer stored.
        QCOMPARE(writer.readSharedFolders().size(), 2);
        QCOMPARE(writer.sharedNoteCount(), 1);
    }

    void theAnnouncementReachesItsObservers()
    {
        QObject receiver;
        int heard = 0;
        // The observer is tied to receiver, and the lambda counts each time it is called.
        QVERIFY(RealmShareNotifications::observeNoteSavedInHelperApplication(&receiver, [&] { ++heard; }));
        QVERIFY(RealmShareNotifications::postNoteSavedInHelperApplication());
        // QTRY_COMPARE keeps polling, since the notice may arrive after the post call has
        // returned.
        QTRY_COMPARE(heard, 1);
        QCOMPARE(QString(RealmShareNotifications::noteSavedInHelperApplication),
                 QStringLiteral("NoteSavedInHelperApplication"));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The child started by aRewriteIsSeenWholeByAnotherProcess runs only the reader and exits with
    // its result.
    if (qEnvironmentVariable(roleVariable) == QLatin1String("readFolders"))
        return readFoldersRepeatedly();
    tst_RealmShare test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_RealmShare.moc"
