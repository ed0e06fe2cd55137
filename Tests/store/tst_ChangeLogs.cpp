// SPDX-License-Identifier: MIT
#include "store/Paperclips.h"
#include "store/TagAssignmentLog.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a Paperclip whose file name is derived from its identifier; the data and thumbnail bytes
// are fixed, so only the identifier and status vary between test items.
Paperclip clip(const QString &identifier, PaperclipStatus status)
{
    return Paperclip { identifier, identifier + ".png", "public.png", QByteArray("data"), QByteArray("thumb"), status };
}

// Builds a TagAssignmentEntry whose tag name is derived from the identifier and whose note is
// fixed; the tests check only the identifier and status.
TagAssignmentEntry assignment(const QString &identifier, TagAssignmentStatus status)
{
    return TagAssignmentEntry { identifier, "Tag-" + identifier, "Note-1", status };
}

// Collects each item's identifier in iteration order, so one QStringList comparison checks both
// which items remain and their order; it works for any range-for collection whose items have an
// identifier member.
template <class Collection> QStringList identifiers(const Collection &collection)
{
    QStringList out;
    for (const auto &item : collection)
        out << item.identifier;
    return out;
}

}

class tst_ChangeLogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows probe each boundary: 0 and -1 on an empty list, the count itself (one past the
    // end), and both qint64 extremes, which are all expected to answer none rather than land on an
    // item.
    void indexOutsideAnswersNone_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<bool>("found");
        QTest::newRow("empty, 0") << 0 << qint64(0) << false;
        QTest::newRow("empty, -1") << 0 << qint64(-1) << false;
        QTest::newRow("one, 0") << 1 << qint64(0) << true;
        QTest::newRow("one, -1") << 1 << qint64(-1) << false;
        QTest::newRow("one, count") << 1 << qint64(1) << false;
        QTest::newRow("three, 2") << 3 << qint64(2) << true;
        QTest::newRow("three, huge") << 3 << std::numeric_limits<qint64>::max() << false;
        QTest::newRow("three, most negative") << 3 << std::numeric_limits<qint64>::min() << false;
    }
    void indexOutsideAnswersNone()
    {
        // The same index is used for lookups in both collections and for removal from the log, so
        // one row covers all of them.
        QFETCH(int, items);
        QFETCH(qint64, index);
        QFETCH(bool, found);
        Paperclips paperclips;
        TagAssignmentLog log;
        // Each item is named by its position, so with items 3 the identifiers are "0", "1" and
        // "2", and a found item's identifier must equal the index.
        for (int i = 0; i < items; ++i) {
            paperclips.add(clip(QString::number(i), PaperclipStatus::Existing));
            log.add(assignment(QString::number(i), TagAssignmentStatus::AlreadyAssigned));
        }
        QCOMPARE(paperclips.paperclip(index) != nullptr, found);
        // The const overload of paperclip() must answer exactly as the mutable one does.
        QCOMPARE(std::as_const(paperclips).paperclip(index) != nullptr, found);
        QCOMPARE(log.entry(index) != nullptr, found);
        if (found) {
            QCOMPARE(paperclips.paperclip(index)->identifier, QString::number(index));
            QCOMPARE(log.entry(index)->identifier, QString::number(index));
        }

        // Removing at an index outside the log changes nothing.
        log.removeEntry(index);
        // A valid index drops one entry: for the row "three, 2" the count goes from 3 to 2, while
        // any index outside the log leaves 3.
        QCOMPARE(log.count(), found ? items - 1 : items);
    }

    void removeEntryShiftsLaterEntriesUp()
    {
        TagAssignmentLog log;
        for (const char *id : { "A", "B", "C" })
            log.add(assignment(id, TagAssignmentStatus::NewlyAssigned));
        // After index 1 is removed from A, B, C, entry C moves to index 1, so indexes are
        // positions rather than stable keys.
        log.removeEntry(1);
        QCOMPARE(identifiers(log), QStringList({ "A", "C" }));
        QCOMPARE(log.entry(1)->identifier, "C");
    }

    void foldingAfterSaveKeepsOrder()
    {
        Paperclips paperclips;
        paperclips.add(clip("A", PaperclipStatus::Existing));
        paperclips.add(clip("B", PaperclipStatus::Deleted));
        paperclips.add(clip("C", PaperclipStatus::New));
        paperclips.add(clip("D", PaperclipStatus::Deleted));
        QVERIFY(paperclips.hasChanges());
        // markNewAsExisting only turns New items into Existing; Deleted items still count as
        // changes until removeDeleted takes them out.
        paperclips.markNewAsExisting();
        QVERIFY(paperclips.hasChanges()); // the Deleted items are still there
        QCOMPARE(paperclips.paperclip(2)->status, PaperclipStatus::Existing);
        QCOMPARE(paperclips.paperclip(1)->status, PaperclipStatus::Deleted);
        paperclips.removeDeleted();
        // The survivors keep their original order, A before C.
        QCOMPARE(identifiers(paperclips), QStringList({ "A", "C" }));
        QVERIFY(!paperclips.hasChanges());

        TagAssignmentLog log;
        log.add(assignment("A", TagAssignmentStatus::Unassigned));
        log.add(assignment("B", TagAssignmentStatus::NewlyAssigned));
        log.add(assignment("C", TagAssignmentStatus::Unassigned));
        log.add(assignment("D", TagAssignmentStatus::AlreadyAssigned));
        // NewlyAssigned entries become AlreadyAssigned, but Unassigned entries remain a change
        // until removeUnassigned drops them, which leaves B and D.
        log.markNewlyAssignedAsAlreadyAssigned();
        QVERIFY(log.hasChanges());
        QCOMPARE(log.entry(1)->status, TagAssignmentStatus::AlreadyAssigned);
        QCOMPARE(log.entry(0)->status, TagAssignmentStatus::Unassigned);
        log.removeUnassigned();
        QCOMPARE(identifiers(log), QStringList({ "B", "D" }));
        QVERIFY(!log.hasChanges());
        QVERIFY(log.hasAssignedTags());
    }

    void paperclipsHasChanges_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("changes");
        // Only a New or a Deleted paperclip counts as a change; an empty list or a list of
        // Existing items has none.
        QTest::newRow("empty") << QList<int> {} << false;
        QTest::newRow("existing only") << QList<int> { int(PaperclipStatus::Existing), int(PaperclipStatus::Existing) }
                                       << false;
        QTest::newRow("a new one") << QList<int> { int(PaperclipStatus::Existing), int(PaperclipStatus::New) } << true;
        QTest::newRow("a deleted one") << QList<int> { int(PaperclipStatus::Deleted), int(PaperclipStatus::Existing) }
                                       << true;
    }
    void paperclipsHasChanges()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(bool, changes);
        Paperclips paperclips;
        for (int status : statuses)
            paperclips.add(clip(QString::number(paperclips.count()), PaperclipStatus(status)));
        QCOMPARE(paperclips.hasChanges(), changes);
    }

    void tagLogAnswers_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<bool>("assigned");
        using S = TagAssignmentStatus;
        // The two answers are independent: Unassigned entries are a change but no assigned tag,
        // AlreadyAssigned is an assigned tag but no change, and NewlyAssigned is both.
        QTest::newRow("empty") << QList<int> {} << false << false;
        QTest::newRow("all unassigned") << QList<int> { int(S::Unassigned), int(S::Unassigned) } << true << false;
        QTest::newRow("already assigned only") << QList<int> { int(S::AlreadyAssigned) } << false << true;
        QTest::newRow("newly assigned") << QList<int> { int(S::Unassigned), int(S::NewlyAssigned) } << true << true;
    }
    void tagLogAnswers()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(bool, changes);
        QFETCH(bool, assigned);
        TagAssignmentLog log;
        for (int status : statuses)
            log.add(assignment(QString::number(log.count()), TagAssignmentStatus(status)));
        QCOMPARE(log.hasChanges(), changes);
        QCOMPARE(log.hasAssignedTags(), assigned);
    }

    void removePaperclipByIdentifier()
    {
        Paperclips paperclips;
        for (const char *id : { "A", "B", "A", "C" })
            paperclips.add(clip(id, PaperclipStatus::Existing));
        // An unknown identifier leaves the list untouched.
        paperclips.removePaperclip("nobody");
        QCOMPARE(identifiers(paperclips), QStringList({ "A", "B", "A", "C" }));
        // A known identifier removes every item that carries it, here both "A"s.
        paperclips.removePaperclip("A");
        QCOMPARE(identifiers(paperclips), QStringList({ "B", "C" }));
        paperclips.removeAll();
        QCOMPARE(paperclips.count(), 0);
    }

    // The same item twice is kept twice; lookups give the first, and changes through the pointer stick.
    void lookupAnswersTheItemInTheList()
    {
        Paperclips paperclips;
        const Paperclip same = clip("A", PaperclipStatus::Existing);
        paperclips.add(same);
        // Adding the same value twice stores two items, so the count is 2.
        paperclips.add(same);
        QCOMPARE(paperclips.count(), 2);
        QVERIFY(!paperclips.paperclipWithIdentifier("B"));
        // The lookup answers the first match as a pointer into the list itself, the same pointer
        // that paperclip(0) gives.
        Paperclip *found = paperclips.paperclipWithIdentifier("A");
        QCOMPARE(found, paperclips.paperclip(0));
        QVERIFY(!paperclips.hasChanges());
        // Writing through that pointer changes the stored item, so hasChanges turns true while the
        // second copy at index 1 stays Existing.
        found->status = PaperclipStatus::Deleted;
        QVERIFY(paperclips.hasChanges());
        QCOMPARE(paperclips.paperclip(1)->status, PaperclipStatus::Existing);

        TagAssignmentLog log;
        log.add(assignment("A", TagAssignmentStatus::AlreadyAssigned));
        // entry() likewise points into the log, so setting its only entry to Unassigned is a
        // change and leaves no assigned tag.
        log.entry(0)->status = TagAssignmentStatus::Unassigned;
        QVERIFY(log.hasChanges());
        QVERIFY(!log.hasAssignedTags());
    }
};

// QTEST_GUILESS_MAIN runs every private slot as a test without creating a GUI application.
QTEST_GUILESS_MAIN(tst_ChangeLogs)
#include "tst_ChangeLogs.moc"
