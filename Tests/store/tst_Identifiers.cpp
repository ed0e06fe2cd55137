// SPDX-License-Identifier: MIT
#include "store/Attachment.h"
#include "store/Folder.h"
#include "store/FolderType.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/Note.h"
#include "store/Tag.h"
#include "store/TagAssignment.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The pattern accepts only an upper-case UUID and is anchored at both ends, so any text before or
// after it fails the match. The third group must start with 4, and the fourth group must start
// with 8, 9, A or B. A lower-case identifier such as one starting "9f…" would therefore fail.
const QRegularExpression uuidText(
    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));

}

// Needs no library on disk: every check here is on values built in memory, so it runs without the
// temporary data home used by the store tests.
class tst_Identifiers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every kind of new identifier: its prefix, then a fresh upper-case version-4 UUID.
    void newIdentifiers_data()
    {
        // "first" and "second" are two identifiers made by separate calls, so one row can check
        // both the format and that consecutive calls differ.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // One timestamp is shared by both notes, so the identifier is the only field that varies
        // between the two calls.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Each call builds a whole note and keeps only its identifier; the lambda captures now by
        // reference, which is valid because it is called only within this function.
        auto note = [&] {
            return Note::initWithNewIdentifier(
                "F", "", "", now, now, now, "UTC", false, "", 0, 0, std::nullopt, std::nullopt, std::nullopt)
                .identifier;
        };
        QTest::newRow("note") << "Note-" << note() << note();
        QTest::newRow("folder") << "Folder-"
                                << Folder::initWithNewIdentifier("A", std::nullopt, FolderType::Regular).identifier
                                << Folder::initWithNewIdentifier("A", std::nullopt, FolderType::Regular).identifier;
        QTest::newRow("tag") << "Tag-" << Tag::initWithNewIdentifier("t").identifier
                             << Tag::initWithNewIdentifier("t").identifier;
        QTest::newRow("tag assignment") << "TagAssignment-" << TagAssignment::initWithNewIdentifier("T", "N").identifier
                                        << TagAssignment::initWithNewIdentifier("T", "N").identifier;
        QTest::newRow("attachment") << "Attachment-"
                                    << Attachment::initWithNewIdentifier("N", "a.png", "public.png").identifier
                                    << Attachment::initWithNewIdentifier("N", "a.png", "public.png").identifier;
        // Content identifiers have no model type of their own here, so they come straight from the
        // prefix helper.
        QTest::newRow("content") << "Content-" << IdentifierPrefixes::newIdentifier(IdentifierPrefixes::content())
                                 << IdentifierPrefixes::newIdentifier(IdentifierPrefixes::content());
    }
    void newIdentifiers()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // Two equal identifiers would mean a fixed or reused value rather than a fresh UUID per
        // call.
        QVERIFY(first != second);
        for (const QString &identifier : { first, second }) {
            QVERIFY2(identifier.startsWith(prefix), qPrintable(identifier));
            // 36 is 32 hex digits plus 4 hyphens. For example, "Tag-" (4 characters) gives an
            // identifier 40 characters long.
            QCOMPARE(identifier.size(), prefix.size() + 36);
            // The prefix is cut off first so that the anchored pattern starts at the UUID itself.
            QVERIFY2(uuidText.match(identifier.mid(prefix.size())).hasMatch(), qPrintable(identifier));
        }
    }

    // Pins each prefix exactly, trailing hyphen included, because stored identifiers are compared
    // as whole strings.
    void prefixes()
    {
        QCOMPARE(IdentifierPrefixes::folder(), "Folder-");
        QCOMPARE(IdentifierPrefixes::note(), "Note-");
        QCOMPARE(IdentifierPrefixes::content(), "Content-");
        QCOMPARE(IdentifierPrefixes::attachment(), "Attachment-");
        QCOMPARE(IdentifierPrefixes::tag(), "Tag-");
        QCOMPARE(IdentifierPrefixes::tagAssignment(), "TagAssignment-");
    }

    void specialJournals()
    {
        QCOMPARE(HardcodedFolderIdentifiers::all(), "ALL-840D1DFE-A94C-423F-AE56-16552475B1C3");
        QCOMPARE(HardcodedFolderIdentifiers::unfiled(), "UNFILED-840D1DFE-A94C-423F-AE56-16552475B1C3");
        QCOMPARE(HardcodedFolderIdentifiers::trash(), "TRASH-840D1DFE-A94C-423F-AE56-16552475B1C3");
        // Each length is its label plus the 36-character UUID: "ALL-" is 4 + 36 = 40, "UNFILED-"
        // is 8 + 36 = 44 and "TRASH-" is 6 + 36 = 42.
        QCOMPARE(HardcodedFolderIdentifiers::all().size(), 40);
        QCOMPARE(HardcodedFolderIdentifiers::unfiled().size(), 44);
        QCOMPARE(HardcodedFolderIdentifiers::trash().size(), 42);
    }

    void folderTypeRawValues_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<int>("type"); // -1: none
        // Valid raw values are spaced 100 apart; each valid row is also converted back to check
        // the round trip.
        QTest::newRow("All") << qint64(0) << int(FolderType::All);
        QTest::newRow("Unfiled") << qint64(100) << int(FolderType::Unfiled);
        QTest::newRow("Smart") << qint64(200) << int(FolderType::Smart);
        QTest::newRow("Regular") << qint64(300) << int(FolderType::Regular);
        QTest::newRow("Trash") << qint64(400) << int(FolderType::Trash);
        // Values between two valid ones are refused, not rounded to the nearest kind.
        QTest::newRow("301") << qint64(301) << -1;
        QTest::newRow("150") << qint64(150) << -1;
        QTest::newRow("-1") << qint64(-1) << -1;
        QTest::newRow("500") << qint64(500) << -1;
        // 2^32 + 300 = 4294967596, whose low 32 bits equal 300. A conversion that narrowed to 32
        // bits would accept it as Regular, so the expected answer is none.
        QTest::newRow("beyond 32 bits") << (qint64(1) << 32) + 300 << -1;
    }
    void folderTypeRawValues()
    {
        QFETCH(qint64, raw);
        QFETCH(int, type);
        const std::optional<FolderType> made = folderTypeFromRawValue(raw);
        // A negative expected type marks a raw value that must give no folder type at all.
        if (type < 0) {
            QVERIFY(!made);
            return;
        }
        QVERIFY(made);
        QCOMPARE(int(*made), type);
        // Converting the kind back must give exactly the raw value it was read from.
        QCOMPARE(rawValue(*made), raw);
    }

    // The given-identifier constructors take everything as given, check nothing and read no clock.
    void constructorsKeepWhatTheyAreGiven()
    {
        // A fixed instant keeps every comparison independent of the clock.
        const QDateTime created(QDate(2019, 5, 1), QTime(8, 0), Qt::UTC);
        Paperclips paperclips;
        paperclips.add(Paperclip {
            "Attachment-1", "a.png", "public.png", QByteArray("png"), QByteArray("jpg"), PaperclipStatus::New });
        // The identifier "odd id" fits no prefix format, and the assigned date lies three days
        // before creation. Both are kept, which shows that nothing is checked or reordered.
        const Note note = Note::initWithIdentifier("odd id", "Folder-X", "sum", "text", created, created.addDays(1),
            created.addDays(-3), "Europe/Oslo", true, "1#|V1|#", 59.9, 10.7, QByteArray("rtfd"), paperclips,
            TagAssignmentLog());
        QCOMPARE(note.identifier, "odd id");
        QCOMPARE(note.dateEdited, created.addDays(1));
        QCOMPARE(note.dateAssigned, created.addDays(-3));
        QCOMPARE(note.timeZoneIdentifier, "Europe/Oslo");
        QVERIFY(note.favorite);
        QCOMPARE(note.longitude, 10.7);
        QCOMPARE(note.convenienceContentData, QByteArray("rtfd"));
        QCOMPARE(note.conveniencePaperclips, paperclips);
        // An empty log that was passed in stays present with zero entries, which is different from
        // the absent log of a new note.
        QCOMPARE(note.convenienceTagAssignmentLog->count(), 0);

        const Note fresh = Note::initWithNewIdentifier("Folder-X", "sum", "text", created, created, created, "UTC",
            false, "", 0, 0, std::nullopt, std::nullopt, std::nullopt);
        QCOMPARE(fresh.dateCreated, created);
        // With nullopt passed for all three, none of the convenience fields is filled in.
        QVERIFY(!fresh.convenienceContentData && !fresh.conveniencePaperclips && !fresh.convenienceTagAssignmentLog);

        // Absent and empty parents are kept apart as given; both mean top level to the store.
        QVERIFY(
            !Folder::initWithIdentifier(HardcodedFolderIdentifiers::trash(), "Trash", std::nullopt, FolderType::Trash)
                 .parentIdentifier);
        // An empty parent string stays an empty string; it is not turned into an absent parent.
        QCOMPARE(Folder::initWithNewIdentifier("Top", QString(""), FolderType::Regular).parentIdentifier, QString(""));
    }
};

// Runs the slots under a QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(tst_Identifiers)
#include "tst_Identifiers.moc"
