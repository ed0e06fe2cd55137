// SPDX-License-Identifier: MIT
#include "editor/StoreJob.h"
#include "list/InterfaceNote.h"
#include "list/ListTableCellDelegate.h"
#include "list/ListTableCellView.h"
#include "list/ListTableRowView.h"
#include "list/ListTableView.h"
#include "list/ListViewController.h"
#include "list/ListViewControllerDelegate.h"
#include "platform/ArrayController.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemEventNotifications.h"
#include "platform/TextFolding.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/text/TextDocument.h"
#include "platform/widgets/Alert.h"
#include "shared/EntryText.h"
#include "shared/StandardColors.h"
#include "store/EntryReads.h"
#include "store/EntryScans.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/SaveRequest.h"
#include "support/JournalLibrary.h"
#include "support/ReadFailingNoteManager.h"
#include "support/StoreFolders.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTimeZone>
#include <QToolButton>

#include <algorithm>
#include <ctime>
#include <random>

namespace {

// The month index a row of a batch gets for the date, and the one a row works out alone.
std::pair<qint64, qint64> batchedAndDirectMonth(const QDateTime &date, InterfaceNote::MonthBoundaries &boundaries)
{
    // Never given boundaries, this row works its month out alone; that is the answer the batched
    // row must match.
    InterfaceNote direct;
    direct.setIdentifier(QStringLiteral("Note-1"));
    direct.setDateAssigned(date);
    // Same identifier and date as the direct row, so only the way the month is found differs.
    InterfaceNote batched;
    batched.setIdentifier(QStringLiteral("Note-1"));
    batched.setDateAssigned(date);
    // The boundaries are passed by reference and kept by the caller, so months learned from
    // earlier dates are reused here; that reuse is what a batch adds and what the tests probe.
    batched.computeMonthIndex(boundaries);
    return { batched.monthIndex(), direct.monthIndex() };
}

// Read once for the whole file; tests pass them wherever an entry's journal or a filter needs a
// folder identifier.
const QString Unfiled = HardcodedFolderIdentifiers::unfiled();
const QString Trash = HardcodedFolderIdentifiers::trash();
const QString All = HardcodedFolderIdentifiers::all();

// Builds the given wall-clock time in the process's zone and returns the same instant in UTC;
// under Berlin, local(2016, 3, 1) is 11:00 UTC. The default of noon keeps dates well away from the
// edges of days.
QDateTime local(int year, int month, int day, int hour = 12, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::LocalTime).toUTC();
}

// The host's side: records what the list reports.
class Host : public ListViewControllerDelegate
{
public:
    // One text per callback, in the order the list called; tests compare the whole list at once.
    QStringList reports;
    bool folderListVisible = true;
    void listViewControllerNewNote(ListViewController *) override { reports << "new"; }
    void listViewControllerNewNoteInOwnWindow(ListViewController *) override { reports << "new window"; }
    std::unique_ptr<StoreJob> listViewControllerStoreJob(ListViewController *, const QString &) override
    {
        return nullptr;
    }
    void listViewControllerDidSelectedNoteWithIdentifier(ListViewController *, const QString &identifier) override
    {
        reports << "single " + identifier;
    }
    void listViewControllerDidSelectMultipleNotes(ListViewController *) override { reports << "multiple"; }
    void listViewControllerDidDeselectAll(ListViewController *) override { reports << "none"; }
    void listViewControllerOpenWindowForNoteWithIdentifier(ListViewController *, const QString &identifier) override
    {
        reports << "open " + identifier;
    }
    bool listViewControllerIsFolderListVisible() override { return folderListVisible; }
    void listViewControllerChangeFolderListVisibility(ListViewController *, bool visible) override
    {
        // The bool goes through arg as a number, so false reads as "visibility 0".
        reports << QStringLiteral("visibility %1").arg(visible);
    }
    // Keeps the selection across the reload a tag filter needs: the selected identifiers are read
    // first, the data reloaded, then they are selected again with the host told, which is why
    // tagFilter sees "none" and then a single selection after each "tags".
    void listViewControllerTagFilterChanged(ListViewController *controller) override
    {
        reports << "tags";
        const QStringList selected = controller->selectedNoteIdentifiers();
        controller->reloadDataSource(false);
        controller->selectNotesWithIdentifiersScrollSelectionToVisible(selected, true);
    }
};

// The arranged rows as text: headers as their text, entries by summary.
QString shown(const ListViewController &list)
{
    QStringList rows;
    for (const InterfaceNotePointer &row : list.arrangedObjects())
        rows << (row->isGroupRow() ? ListViewController::headerTextForGroupRow(*row) : row->summary());
    return rows.join(QStringLiteral(" | "));
}

// Records every key an observed object announces, in order, duplicates included.
class KeyRecorder : public KeyValueObserver
{
public:
    QStringList keys;
    void observedValueDidChange(KeyValueObject *, const QString &key) override { keys << key; }
};

Note noteFrom(const InterfaceNote &row)
{
    Note note;
    note.identifier = row.identifier();
    note.folderIdentifier = row.folderIdentifier();
    note.summary = row.summary();
    note.searchable = row.searchable();
    note.dateCreated = row.dateCreated();
    note.dateEdited = row.dateEdited();
    note.dateAssigned = row.dateAssigned();
    note.timeZoneIdentifier = row.timeZoneIdentifier();
    note.favorite = row.favorite();
    return note;
}

// The arranged rows: an entry by its identifier, a month header by its text.
QStringList arranged(const ListViewController &list)
{
    QStringList rows;
    for (const InterfaceNotePointer &row : list.arrangedObjects())
        rows << (row->isGroupRow() ? ListViewController::headerTextForGroupRow(*row) : row->identifier());
    return rows;
}

// While it lives, a library of more than minimum entries is read outline first, firstScreen rows at
// once.
class OutlineLoadOf
{
public:
    // Both setters are static, so every list made while this object lives loads in outline; the
    // destructor puts the old values back even when a test returns early.
    OutlineLoadOf(qint64 minimum, qint64 firstScreen)
    {
        ListViewController::setOutlineLoadMinimum(minimum);
        ListViewController::setFirstScreenRows(firstScreen);
    }
    ~OutlineLoadOf()
    {
        ListViewController::setOutlineLoadMinimum(m_minimum);
        ListViewController::setFirstScreenRows(m_firstScreen);
    }

private:
    // Default member initialisers run before the constructor body, so these hold the values in
    // force before the constructor changes them.
    const qint64 m_minimum = ListViewController::outlineLoadMinimum();
    const qint64 m_firstScreen = ListViewController::firstScreenRows();
};

}

class tst_ListViewController : public QObject
{
    Q_OBJECT

    std::unique_ptr<JournalLibrary> m_library;
    // The reads of the library's store that fail.
    TestSupport::ReadFailingRealmManager::Reads m_failingReads;
    // The Travels journal, made afresh by init before each test.
    QString m_journal;
    // Filled only by addExampleEntries, so tests that read it call that first.
    QStringList m_ids; // march1, march2, january, december

    // Saves the entry as changed, with a body and no pictures or tags.
    bool saveChanged(Note note)
    {
        // An update carries the content too, so these fields get fixed values; the result is the
        // store's own success flag.
        note.convenienceContentData = QByteArray("body");
        note.conveniencePaperclips = Paperclips();
        note.convenienceTagAssignmentLog = TagAssignmentLog();
        SaveRequest update;
        update.updateNote(note);
        return m_library->store().executeSaveRequest(update);
    }

    // Four entries of the example: two in March 2016, one in January 2016, one in December 2015.
    void addExampleEntries()
    {
        // The fields are journal, summary, search text, date assigned, favourite, tags and a last
        // date; sorting by creation date gives march one, january, march two, december, the order
        // of these last dates. march two and december are the favourites.
        m_ids = m_library->addEntries({
            { Unfiled, "march one", "Red fox at the Café", local(2016, 3, 1), false, {}, local(2016, 5, 1) },
            { Unfiled, "march two", "red wolf", local(2016, 3, 31, 20), true, {}, local(2016, 5, 3) },
            { Unfiled, "january", "a fox in snow", local(2016, 1, 10), false, {}, local(2016, 5, 2) },
            { Unfiled, "december", "quiet CAFE evening", local(2015, 12, 24), true, {}, local(2016, 5, 4) },
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Months are split in the user's zone: a zone with daylight saving shows mistakes.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library read TZ again; without it the zone in force when the process
        // started would stay.
        tzset();
        // English month names give header texts such as MARCH 2016 and the long dates the
        // accessibility tests build.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // One encrypted library for all tests (making one takes a while), emptied before each.
        auto store = std::make_unique<TestSupport::ReadFailingNoteManager>();
        // The handle is copied before the store is moved into the library; after the move, store
        // no longer points at it.
        m_failingReads = store->failing;
        m_library = std::make_unique<JournalLibrary>(std::move(store));
        QVERIFY(m_library->isOpen());
    }

    void init()
    {
        // Reads made to fail by a previous test are cleared first, so every test starts with reads
        // that succeed.
        m_failingReads->clear();
        m_library->removeEverything();
        m_journal = m_library->addFolder(QStringLiteral("Travels"));
        // With no stored text size, rows take the medium height of 70 that most tests expect.
        UserDefaults::standard().remove(UserDefaultsKeys::UITextSize);
    }

    // The library goes before the application object does.
    void cleanupTestCase() { m_library.reset(); }

    // Row types

    void monthGroups_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<QDateTime>("endOfMonth");
        // 23:30 on the last day is still January, and the month's end is its last whole second,
        // 23:59:59.
        QTest::newRow("late on the last day") << local(2016, 1, 31, 23, 30) << 1 << 2016 << local(2016, 1, 31, 23, 59, 59);
        // Leap and common years end February on the 29th and the 28th.
        QTest::newRow("leap year") << local(2016, 2, 15) << 2 << 2016 << local(2016, 2, 29, 23, 59, 59);
        QTest::newRow("common year") << local(2015, 2, 15) << 2 << 2015 << local(2015, 2, 28, 23, 59, 59);
        // Berlin moves to summer time on 27 March 2016, so the month's end lies at another UTC
        // offset from its start.
        QTest::newRow("across daylight saving") << local(2016, 3, 1) << 3 << 2016 << local(2016, 3, 31, 23, 59, 59);
        // 00:30 on 1 April in a zone two hours ahead is still March here.
        QTest::newRow("written in another zone")
            << QDateTime(QDate(2016, 4, 1), QTime(0, 30), QTimeZone(QByteArrayLiteral("Europe/Moscow"))) << 3 << 2016
            << local(2016, 3, 31, 23, 59, 59);
    }
    void monthGroups()
    {
        QFETCH(QDateTime, date);
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(QDateTime, endOfMonth);
        const ListViewController::GroupRowTuple tuple = ListViewController::groupRowTupleForDate(date);
        QCOMPARE(tuple.month, month);
        QCOMPARE(tuple.year, year);
        // The tuple keeps the date it was made from unchanged.
        QCOMPARE(tuple.date, date);
        QCOMPARE(ListViewController::endOfMonthForDate(date), endOfMonth);
        // The month's end must fall in the same group as the date itself, or the month's last
        // second would sit under another header.
        QVERIFY(tuple.describesSameGroup(ListViewController::groupRowTupleForDate(endOfMonth)));
    }

    // A load works the months out from the month boundaries it has met; each must be the month a
    // conversion to local time gives, at the edges of months and of daylight saving too.
    void monthIndexesOfABatch()
    {
        QList<QDateTime> dates;
        // The edges: two month starts, 02:30 in the hour that repeats when summer time ends on 30
        // October, 03:00 right after the hour skipped on 27 March, and a new year.
        for (const QDateTime &edge : { local(2016, 3, 1, 0, 0), local(2016, 4, 1, 0, 0), local(2016, 10, 30, 2, 30),
                 local(2016, 3, 27, 3, 0), local(2017, 1, 1, 0, 0) }) {
            // Each edge is tried an hour and a millisecond before, a millisecond before, exactly,
            // a millisecond after and an hour after: 25 dates; the two foreign-zone dates and an
            // invalid one make 28.
            for (const qint64 ms : { -3600001, -1, 0, 1, 3600000 })
                dates << edge.addMSecs(ms);
        }
        dates << QDateTime(QDate(2016, 4, 1), QTime(0, 30), QTimeZone(QByteArrayLiteral("Europe/Moscow")))
              << QDateTime(QDate(2016, 2, 29), QTime(23, 30), QTimeZone(QByteArrayLiteral("America/New_York")))
              << QDateTime();
        // A fixed seed keeps the order shuffled but the same on every run, so a failure can be
        // replayed.
        std::mt19937 shuffle(7);
        InterfaceNote::MonthBoundaries boundaries;
        // One set of boundaries across three rounds: later rounds meet dates whose boundaries were
        // learned earlier, in another order.
        for (int round = 0; round < 3; ++round) {
            std::shuffle(dates.begin(), dates.end(), shuffle);
            for (const QDateTime &date : std::as_const(dates)) {
                const auto [batched, direct] = batchedAndDirectMonth(date, boundaries);
                QCOMPARE(batched, direct);
            }
        }
    }

    // The same over years of entries, before 1970 as after, in zones whose offsets were local mean
    // time or changed at midnight, newest first as a library is read.
    void monthIndexesOverYears_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("days");
        QTest::newRow("Berlin, 1750s") << QByteArray("Europe/Berlin") << QDate(1753, 1, 1) << 800;
        QTest::newRow("Berlin, mean time to CET") << QByteArray("Europe/Berlin") << QDate(1892, 6, 1) << 800;
        QTest::newRow("New York, across 1970") << QByteArray("America/New_York") << QDate(1968, 6, 1) << 1200;
        QTest::newRow("Sao Paulo, midnight skipped") << QByteArray("America/Sao_Paulo") << QDate(2017, 1, 1) << 1100;
        QTest::newRow("Samoa, a day skipped") << QByteArray("Pacific/Apia") << QDate(2011, 6, 1) << 400;
    }
    void monthIndexesOverYears()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, from);
        QFETCH(int, days);
        // Restores Berlin however the test ends, QFAIL included, so later tests keep the zone
        // initTestCase set.
        const auto backToBerlin = qScopeGuard([] {
            qputenv("TZ", "Europe/Berlin");
            tzset();
        });
        qputenv("TZ", zone);
        tzset();
        QList<QDateTime> dates;
        // Walks from the newest day back to from, as a library is read, adding the last
        // millisecond of the day before, the start of the day and 13:00:07; 800 days make 801 days
        // and 2403 dates.
        for (QDate day = from.addDays(days); day >= from; day = day.addDays(-1)) {
            // startOfDay gives the first valid time of the day, which is not midnight on a day
            // whose midnight was skipped.
            const QDateTime begins = day.startOfDay(Qt::LocalTime);
            dates << begins.addMSecs(-1) << begins << begins.addSecs(13 * 3600 + 7);
        }
        InterfaceNote::MonthBoundaries boundaries;
        for (const QDateTime &date : std::as_const(dates)) {
            const auto [batched, direct] = batchedAndDirectMonth(date, boundaries);
            // QFAIL names the first date that differs; among thousands of dates a bare comparison
            // of two numbers would not say which.
            if (batched != direct)
                QFAIL(qPrintable(date.toString(Qt::ISODateWithMs)));
        }
    }

    // Filters compare the row's own fields; the answers must be those of comparing QVariants.
    void rowEqualityIsVariantEquality()
    {
        InterfaceNote row;
        row.setIdentifier(QStringLiteral("Note-1"));
        row.setFolderIdentifier(QStringLiteral("Folder-1"));
        row.setFavorite(true);
        // Five keys against seven values, 35 pairs; each answer of the row's own comparison must
        // equal comparing the QVariant from valueForKey.
        for (const QString &key : { "identifier", "folderIdentifier", "favorite", "summary", "unknown" }) {
            for (const QVariant &value : { QVariant(QStringLiteral("Note-1")), QVariant(QStringLiteral("Folder-1")),
                     QVariant(QString()), QVariant(true), QVariant(false), QVariant(1), QVariant() })
                QCOMPARE(row.valueForKeyEquals(key, value), row.valueForKey(key) == value);
        }
    }

    // Sorting reads the row's numbers; they must be those of its QVariant values.
    void rowNumbersAreVariantNumbers()
    {
        const QDateTime date(QDate(2016, 3, 31), QTime(23, 59, 59), Qt::UTC);
        InterfaceNote entry;
        entry.setIdentifier(QStringLiteral("Note-1"));
        entry.setDateAssigned(date);
        entry.setDateCreated(date.addDays(-3));
        entry.setDateEdited(QDateTime());
        entry.setFavorite(true);
        InterfaceNote group;
        group.setIdentifier(InterfaceNote::groupRowIdentifier);
        group.setGroupRowMonth(3);
        group.setGroupRowYear(2016);
        // Keys covering valid and invalid dates, the header's month index, booleans, an int, a
        // string and an unknown key.
        const QStringList keys { "dateAssigned", "dateCreated", "dateEdited", "groupRowMonthIndex", "isGroupRow",
            "favorite", "groupRowMonth", "identifier", "unknown" };
        for (const InterfaceNote *row : { &entry, &group }) {
            for (const QString &key : keys)
                QCOMPARE(row->numberForKey(key), KeyValueObject::numberOfValue(row->valueForKey(key)));
        }
        // A month index is year times 12 plus the zero-based month: March 2016 is 2016 × 12 + 2 =
        // 24194.
        QCOMPARE(group.numberForKey(QStringLiteral("groupRowMonthIndex")), std::optional<qint64>(2016 * 12 + 2));
        // The invalid edit date yields no number rather than zero.
        QCOMPARE(entry.numberForKey(QStringLiteral("dateEdited")), std::nullopt);
    }

    void rawValues()
    {
        QCOMPARE(sortFieldFromRawValue(2), SortField::DateAssigned);
        QCOMPARE(sortDirectionFromRawValue(101), SortDirection::Descending);
        QCOMPARE(searchFieldFromRawValue(1), SearchField::Title);
        QCOMPARE(searchTypeFromRawValue(100), SearchType::Basic);
        // Raw values outside each known set give an empty optional instead of a case.
        QVERIFY(!sortFieldFromRawValue(3));
        QVERIFY(!sortDirectionFromRawValue(102));
        QVERIFY(!searchTypeFromRawValue(102));
        QVERIFY(!searchFieldFromRawValue(2));
    }

    // A refresh announces exactly the properties that changed.
    void refreshAnnouncesOnlyChanges()
    {
        InterfaceNote row;
        // A new row has no identifier but valid dates.
        QCOMPARE(row.identifier(), QString());
        QVERIFY(row.dateCreated().isValid() && row.dateAssigned().isValid());
        Note note;
        note.identifier = QStringLiteral("Note-1");
        note.folderIdentifier = Unfiled;
        note.summary = QStringLiteral("summary");
        note.dateAssigned = note.dateCreated = note.dateEdited = local(2016, 3, 1);
        // The first update fills the row before the recorder watches, so it is not recorded.
        row.updateWithNote(note);

        KeyRecorder recorder;
        row.addObserver(&recorder);
        // The same note again changes no value, so no key is announced.
        row.updateWithNote(note);
        QCOMPARE(recorder.keys, QStringList());
        note.favorite = true;
        row.updateWithNote(note);
        QCOMPARE(recorder.keys, QStringList { "favorite" });
        // The same instant in another zone is no change.
        note.dateAssigned = note.dateAssigned.toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
        // The dates are compared as instants, so the zone change adds nothing after "favorite".
        row.updateWithNote(note);
        QCOMPARE(recorder.keys, QStringList { "favorite" });
        // The recorder is destroyed before the row, so it is removed first.
        row.removeObserver(&recorder);
    }

    // The pane: grouping, sorting and the count

    void groupsAndSorting()
    {
        addExampleEntries();
        ListViewController list(m_library->store());
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        // Newest first: march two, 20:00 on 31 March, comes before march one of 1 March, each
        // month under its header.
        QCOMPARE(shown(list),
            "MARCH 2016 | march two | march one | JANUARY 2016 | january | DECEMBER 2015 | december");
        // The count counts entries only, never headers.
        QCOMPARE(list.noteCountTextField()->text(), QStringLiteral("4 entry(s)"));
        QCOMPARE(list.groupRowCount(), 3);

        // Ascending: each header still heads its month.
        list.setSortFieldDirection(SortField::DateAssigned, SortDirection::Ascending);
        QCOMPARE(shown(list),
            "DECEMBER 2015 | december | JANUARY 2016 | january | MARCH 2016 | march one | march two");

        // Sorting by another date drops the month headers; the order follows the creation dates, 1
        // to 4 May.
        list.setSortFieldDirection(SortField::DateCreated, SortDirection::Ascending);
        QCOMPARE(shown(list), "march one | january | march two | december");
        QCOMPARE(list.groupRowCount(), 0);
        QCOMPARE(list.noteCountTextField()->text(), QStringLiteral("4 entry(s)"));
        // The headers are gone from the data source as well, not only hidden.
        QCOMPARE(list.dataSourceArray().size(), 4);

        // Setting the sort already in force emits nothing; a real change emits exactly once.
        QSignalSpy invalidated(&list, &ListViewController::restorableStateInvalidated);
        list.setSortFieldDirection(SortField::DateCreated, SortDirection::Ascending);
        QCOMPARE(invalidated.size(), 0);
        list.setSortFieldDirection(SortField::DateAssigned, SortDirection::Descending);
        QCOMPARE(invalidated.size(), 1);
        QCOMPARE(list.groupRowCount(), 3);
        // Back to date assigned: four entries plus three headers.
        QCOMPARE(list.dataSourceArray().size(), 7);
    }

    // A header keeps heading its month when an entry sits in the month's very last second.
    void lastSecondOfMonthStaysUnderItsHeader()
    {
        // The header's date is the month's end at 23:59:59, half a second earlier than this entry,
        // so ordering by date alone would put the entry above its header in descending order.
        m_library->addEntries({ { Unfiled, "last moment", "", local(2016, 1, 31, 23, 59, 59, 500) },
            { Unfiled, "february", "", local(2016, 2, 1, 0, 0, 0) } });
        ListViewController list(m_library->store());
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        QCOMPARE(shown(list), "FEBRUARY 2016 | february | JANUARY 2016 | last moment");
        list.setSortFieldDirection(SortField::DateAssigned, SortDirection::Ascending);
        QCOMPARE(shown(list), "JANUARY 2016 | last moment | FEBRUARY 2016 | february");
    }

    // A change of the time zone moves the entries near a month's edge into the month they fall in
    // now, under that month's header, without reading the library again; rows read on the other
    // thread meanwhile take their months in the new zone.
    void monthsFollowTheTimeZone()
    {
        // The zone is changed for the process first and the notification posted after, so the list
        // recomputes with the new zone already in force.
        const auto changeZone = [](const char *zone) {
            qputenv("TZ", zone);
            tzset();
            NotificationCenter::defaultCenter().post(SystemEventNotifications::TimeZoneDidChange);
        };
        // Restores Berlin without posting; the lists made here are gone by then.
        const auto backToBerlin = qScopeGuard([] {
            qputenv("TZ", "Europe/Berlin");
            tzset();
        });
        // London is an hour behind Berlin: 00:30 on the first of a month there is still the month before.
        const QStringList ids = m_library->addEntries({ { Unfiled, "april first", "", local(2016, 4, 1, 0, 30) },
            { Unfiled, "new year", "", local(2016, 1, 1, 0, 30) }, { Unfiled, "january", "", local(2016, 1, 15) },
            { Unfiled, "december", "", local(2015, 12, 20) } });
        const QString berlin
            = "APRIL 2016 | april first | JANUARY 2016 | january | new year | DECEMBER 2015 | december";
        // In London, new year, 00:30 on 1 January in Berlin, is 23:30 on 31 December, and april
        // first is 23:30 on 31 March.
        const QString london
            = "MARCH 2016 | april first | JANUARY 2016 | january | DECEMBER 2015 | new year | december";
        ListViewController list(m_library->store());
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        QCOMPARE(shown(list), berlin);
        // new year is selected before the zone change moves it into another month.
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ ids[1] }, false);
        // Copies of the row pointers, headers removed, to check later that the rows themselves
        // survive the change.
        QList<InterfaceNotePointer> entries = list.dataSourceArray();
        entries.removeIf([](const InterfaceNotePointer &row) { return row->isGroupRow(); });

        changeZone("Europe/London");
        QCOMPARE(shown(list), london);
        QCOMPARE(list.groupRowCount(), 3);
        QCOMPARE(list.noteCountTextField()->text(), QStringLiteral("4 entry(s)"));
        // The selection survives the regrouping.
        QCOMPARE(list.selectedNoteIdentifiers(), QStringList { ids[1] });
        for (const InterfaceNotePointer &row : list.dataSourceArray()) {
            if (row->isGroupRow()) {
                const QDate last
                    = QDate(int(row->groupRowYear()), int(row->groupRowMonth()), 1).addMonths(1).addDays(-1);
                // Each header's date becomes its month's last second in the new zone.
                QCOMPARE(row->dateAssigned(), QDateTime(last, QTime(23, 59, 59), Qt::LocalTime));
            } else {
                QVERIFY(entries.contains(row)); // the same rows, not read again
            }
        }
        list.setSortFieldDirection(SortField::DateAssigned, SortDirection::Ascending);
        QCOMPARE(
            shown(list), "DECEMBER 2015 | december | new year | JANUARY 2016 | january | MARCH 2016 | april first");

        // Back in Berlin, new year returns to January, and april first to April, while the
        // ascending order stays.
        changeZone("Europe/Berlin");
        QCOMPARE(
            shown(list), "DECEMBER 2015 | december | JANUARY 2016 | new year | january | APRIL 2016 | april first");

        // A change while the rows are read on the other thread.
        const OutlineLoadOf outline(2, 1);
        ListViewController loading(m_library->store());
        QVERIFY(loading.isLoadingOutline());
        loading.setRepresentedFolderIdentifier(Unfiled);
        loading.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        // The zone changes while the remaining fields are still read on the other thread.
        changeZone("Europe/London");
        // Waits up to 10 seconds for the folded texts, which come after the rows are read.
        QVERIFY(QSignalSpy(&loading, &ListViewController::searchTextsFoldingFinished).wait(10000));
        QCOMPARE(shown(loading), london);
    }

    void emptyLibraryCountsZero()
    {
        ListViewController list(m_library->store());
        // Before any filter is applied the list arranges no rows.
        QCOMPARE(list.arrangedObjects().size(), 0);
        list.updateFilterPredicateForFolderWithIdentifier(All, true);
        QCOMPARE(list.noteCountTextField()->text(), QStringLiteral("0 entry(s)"));
    }

    // Filtering

    void journalFilter_data()
    {
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("rows");
        // The Trash's entry is left out while a sub-journal's entry stays; in child, 3 March, is
        // newest.
        QTest::newRow("all journals without the Trash")
            << "all" << "MARCH 2016 | in child | in travels | march one | JANUARY 2016 | january";
        // Travels alone shows its own entry, not its child's.
        QTest::newRow("one journal, not its sub-journals") << "travels" << "MARCH 2016 | in travels";
        QTest::newRow("the Trash") << "trash" << "DECEMBER 2015 | trashed";
        // A smart folder, an unknown identifier and no journal all give an empty list.
        QTest::newRow("smart") << "smart" << "";
        QTest::newRow("unknown") << "Folder-unknown" << "";
        QTest::newRow("none") << "" << "";
    }
    void journalFilter()
    {
        QFETCH(QString, journal);
        QFETCH(QString, rows);
        // Made in every row so the identifier map below can name it.
        const QString smart = m_library->addFolder(QStringLiteral("smart"), FolderType::Smart);
        // A child journal of Travels.
        const QString child = TestSupport::addFolder(m_library->store(), QStringLiteral("child"), m_journal);
        m_library->addEntries({ { Unfiled, "march one", "", local(2016, 3, 1) },
            { m_journal, "in travels", "", local(2016, 3, 2) }, { child, "in child", "", local(2016, 3, 3) },
            { Unfiled, "january", "", local(2016, 1, 3) }, { Trash, "trashed", "", local(2015, 12, 3) } });
        const QMap<QString, QString> identifiers { { "all", All }, { "travels", m_journal }, { "trash", Trash },
            { "smart", smart }, { "Folder-unknown", "Folder-unknown" } };
        ListViewController list(m_library->store());
        // The empty name stands for no journal at all, passed as nullopt, not as an empty
        // identifier.
        const std::optional<QString> identifier
            = journal.isEmpty() ? std::nullopt : std::optional(identifiers.value(journal));
        list.setRepresentedFolderIdentifier(identifier);
        list.updateFilterPredicateForFolderWithIdentifier(identifier, true);
        QCOMPARE(shown(list), rows);
        // A search or favourites change nothing of the fallback.
        if (rows.isEmpty()) {
            list.favoriteAction();
            list.searchTextField()->setText(QStringLiteral("in"));
            list.updateFilterAction();
            QCOMPARE(shown(list), QString());
        }
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("favorites");
        QTest::addColumn<QString>("rows");
        QTest::newRow("one word") << "fox" << false << "MARCH 2016 | march one | JANUARY 2016 | january";
        // Words are split on any white space and all must match: only march one holds both red and
        // fox.
        QTest::newRow("two words, any white space") << "red \t\n fox" << false << "MARCH 2016 | march one";
        QTest::newRow("words in any case") << "RED" << false << "MARCH 2016 | march two | march one";
        // Case and diacritics are folded on both sides.
        QTest::newRow("cafe matches Café and CAFE")
            << "cafe" << false << "MARCH 2016 | march one | DECEMBER 2015 | december";
        QTest::newRow("question mark is one character") << "w?lf" << false << "MARCH 2016 | march two";
        QTest::newRow("star is any run") << "red*fox" << false << "MARCH 2016 | march one";
        QTest::newRow("no match") << "giraffe" << false << "";
        // A query of spaces has no words, so every row passes, yet the search counts as active
        // below.
        QTest::newRow("spaces only: no word test")
            << "   " << false
            << "MARCH 2016 | march two | march one | JANUARY 2016 | january | DECEMBER 2015 | december";
        // Favourites narrow the matches: of march two and march one, only march two is a
        // favourite.
        QTest::newRow("favourites among the matches") << "red" << true << "MARCH 2016 | march two";
        QTest::newRow("favourites without words")
            << "" << true << "MARCH 2016 | march two | DECEMBER 2015 | december";
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(bool, favorites);
        QFETCH(QString, rows);
        addExampleEntries();
        ListViewController list(m_library->store());
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        if (favorites)
            list.favoriteAction();
        // The heart's image name follows the favourites state.
        QCOMPARE(list.favoriteButton()->property("imageName").toString(),
            favorites ? QStringLiteral("HeartBlue") : QStringLiteral("HeartGray"));
        // The buttons' artwork is there to draw.
        QVERIFY(!list.favoriteButton()->icon().pixmap(16).isNull());
        // keyClicks cannot put a tab or newline into a line edit, so those queries are set
        // directly and the filter run by hand; the others are typed key by key through the field's
        // own handling.
        if (query.contains('\t') || query.contains('\n')) {
            list.searchTextField()->setText(query);
            list.updateFilterAction();
        } else {
            QTest::keyClicks(list.searchTextField(), query);
        }
        QCOMPARE(shown(list), rows);
        // Any non-empty query, spaces only included, counts as an active search.
        QCOMPARE(list.activeSearchInProgress(), !query.isEmpty());
        // Entries are the rows less the headers: "MARCH 2016 | march one" has one separator, two
        // rows and one header, so 1 entry.
        QCOMPARE(list.noteCountTextField()->text(),
            QStringLiteral("%1 entry(s)").arg(rows.isEmpty() ? 0 : rows.count('|') + 1 - list.groupRowCount()));
    }

    // A keystroke that narrows the query tests only the rows shown, one that widens it only the rows
    // hidden, and one back to a recent query none; either way the list shows what a list searching
    // afresh shows.
    void typingTestsOnlyRowsThatCanChange()
    {
        addExampleEntries();
        m_library->addEntries({ { m_journal, "elsewhere", "red fox", local(2016, 3, 9) } });
        ListViewController list(m_library->store());
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        // What a keystroke is expected to test: the rows shown, the rows hidden, every row, or
        // none.
        enum Tested { Shown, Hidden, All, None };
        // Narrowing steps, returns to a query just left, a widening "fo x" (every row holding fox
        // holds fo and x), and unrelated queries such as "wolf" that must test every row.
        const QList<std::pair<QString, Tested>> keystrokes { { "f", Shown }, { "fo", Shown }, { "fox", Shown },
            { "fox r", Shown }, { "fox", None }, { "fo x", Hidden }, { "f", None }, { "", None },
            { "caf", Shown }, { "café", Shown }, { "CAFE", Shown }, { "wolf", All }, { "w?lf", All },
            { "red", All }, { "red*", Shown }, { "", None }, { "fo", Shown } };
        for (const auto &[query, tested] : keystrokes) {
            // Counted before the keystroke: the rows in content and those shown.
            const qsizetype rows = list.arrayController().content().size();
            const qsizetype shownBefore = list.arrayController().arrangedObjects().size();
            list.searchTextField()->setText(query);
            list.updateFilterAction();
            // With 5 rows in content and 2 shown, Shown expects 2 tests, Hidden 3, All 5 and None
            // 0.
            const qsizetype expected
                = tested == Shown ? shownBefore : tested == Hidden ? rows - shownBefore : tested == All ? rows : 0;
            QVERIFY2(list.arrayController().lastFilterTestCount() == expected, qPrintable(query));

            // A new list given the same query searches afresh; the incremental list must show the
            // same rows.
            ListViewController fresh(m_library->store());
            fresh.setRepresentedFolderIdentifier(Unfiled);
            fresh.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
            fresh.searchTextField()->setText(query);
            fresh.updateFilterAction();
            QCOMPARE(shown(list), shown(fresh));
        }
        // The favourites button changes what is tested: every row again.
        list.searchTextField()->setText(QStringLiteral("red"));
        list.updateFilterAction();
        list.favoriteAction();
        QCOMPARE(list.arrayController().lastFilterTestCount(), list.arrayController().content().size());
        QCOMPARE(shown(list), "MARCH 2016 | march two");
    }

    // A query typed again tests no row, yet shows entries changed since it was last in force as a
    // fresh search does: the changed rows learn what it passes.
    void aQueryTypedAgainShowsEntriesChangedMeanwhile()
    {
        addExampleEntries();
        ListViewController list(m_library->store());
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        const auto type = [](ListViewController &into, const QString &query) {
            into.searchTextField()->setText(query);
            into.updateFilterAction();
        };
        // wolf is typed first only so that it is a recent query when typed again below.
        type(list, QStringLiteral("wolf"));
        type(list, QStringLiteral("fox"));
        QCOMPARE(shown(list), "MARCH 2016 | march one | JANUARY 2016 | january");

        // "december" gains the word, "january" loses it, "march two" moves to another journal.
        for (const auto &[index, searchable, folder] : { std::tuple { 3, "a fox by the fire", Unfiled },
                 std::tuple { 2, "snow", Unfiled }, std::tuple { 1, "red wolf", m_journal } }) {
            std::optional<Note> note = m_library->store().entries().note(m_ids[index]);
            note->searchable = QString::fromUtf8(searchable);
            note->folderIdentifier = folder;
            QVERIFY(saveChanged(*note));
        }
        // Lets the list take in the store's change notifications before checking.
        QTest::qWait(0);
        // Under the query in force, december joins and january leaves.
        QCOMPARE(shown(list), "MARCH 2016 | march one | DECEMBER 2015 | december");

        for (const QString &query : { QStringLiteral("wolf"), QStringLiteral("fox") }) {
            type(list, query);
            // Typed again, no row is tested, yet march two, now elsewhere, must not come back
            // under wolf, as a fresh list confirms.
            QCOMPARE(list.arrayController().lastFilterTestCount(), 0);
            ListViewController fresh(m_library->store());
            fresh.setRepresentedFolderIdentifier(Unfiled);
            fresh.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
            type(fresh, query);
            QCOMPARE(shown(list), shown(fresh));
        }
        QCOMPARE(shown(list), "MARCH 2016 | march one | DECEMBER 2015 | december");
    }

    // Keys typed one by one, taken back, typed again and pasted find what a search of each text over
    // every entry finds, in every script and case: the entries whose folded text holds each folded
    // word, under the headers of their months, in the list's order, counted; an entry selected stays
    // selected while it is found.
    void typedKeysFindWhatAFreshSearchFinds_data()
    {
        QTest::addColumn<QStringList>("texts");
        // For "light": l, li, lig, ligh, light, then back through ligh, lig, li, l to the empty
        // text, ten texts.
        const auto keys = [](const QString &word) {
            QStringList texts;
            for (qsizetype i = 1; i <= word.size(); ++i)
                texts << word.left(i);
            for (qsizetype i = word.size() - 1; i >= 0; --i)
                texts << word.left(i);
            return texts;
        };
        QTest::newRow("typed and taken back") << keys(QStringLiteral("light"));
        QTest::newRow("diacritics and case") << keys(QStringLiteral("CAFÉ")) + QStringList { "cafe", "Café", "café s" };
        QTest::newRow("German") << keys(QStringLiteral("Köln")) + QStringList { "STRASSE", "straße", "Straße" };
        QTest::newRow("Greek") << keys(QStringLiteral("Σοφία")) + QStringList { "σοφια", "ΣΟΦΙΑ" };
        QTest::newRow("Cyrillic") << keys(QStringLiteral("Москва")) + QStringList { "москва", "ёлка", "ЕЛКА" };
        QTest::newRow("Chinese and Japanese") << keys(QStringLiteral("東京都")) + QStringList { "北京", "ひらがな" };
        QTest::newRow("Arabic and Hebrew") << keys(QStringLiteral("مرحبا")) + QStringList { "שלום" };
        QTest::newRow("emoji and surrogates") << keys(QStringLiteral("😀x")) + QStringList { "🎉", "😀 🎉" };
        // Words added and taken back one letter at a time, and the same words in another order and
        // spacing.
        QTest::newRow("several words")
            << QStringList { "fox", "fox ", "fox r", "fox re", "fox red", "fox re", "red fox", "fox  red  light", "fox" };
        // Lone "*" and "?" rows must find what the wildcard model below finds.
        QTest::newRow("patterns") << QStringList { "l", "l?", "l?g", "l?ght", "l*t", "l*", "*", "?", "l?g", "" };
        QTest::newRow("pasted and cleared")
            << QStringList { "light", "", "night", "light night", "ligh", "light", "", "li" };
        QTest::newRow("widened and narrowed again") << QStringList { "lig", "li", "l", "li", "lig", "ligh", "li", "light" };
    }
    void typedKeysFindWhatAFreshSearchFinds()
    {
        QFETCH(QStringList, texts);
        // Fourteen entries in the journal, each with its summary as its search text, spanning
        // scripts, cases and diacritics.
        const QList<std::pair<const char *, QDateTime>> entries {
            { "Light at the Café in Köln", local(2016, 3, 1) },
            { "a night of light snow", local(2016, 3, 12) },
            { "LIGHTHOUSE keepers; night watch", local(2016, 2, 2) },
            { "slight red fox", local(2016, 2, 20) },
            { "the red fox and the light", local(2016, 1, 5) },
            { "cafe society, straße", local(2015, 12, 31, 23, 30) },
            { "Strasse und Straße in KÖLN", local(2015, 12, 1) },
            { "Σοφία και ΣΟΦΊΑ στην Αθήνα", local(2015, 11, 11) },
            { "Москва, ёлка и ЕЛКА", local(2015, 10, 10) },
            { "東京都と北京, ひらがな", local(2015, 9, 9) },
            { "مرحبا بالعالم و שלום", local(2015, 8, 8) },
            { "party 🎉 and 😀x smile", local(2015, 7, 7) },
            { "nothing to see here", local(2015, 7, 1) },
            { "ligature of lag and lug", local(2014, 6, 6) },
        };
        QList<JournalLibrary::Entry> specs;
        for (const auto &[text, date] : entries)
            specs.append({ Unfiled, QString::fromUtf8(text), QString::fromUtf8(text), date });
        // One entry elsewhere, which no search of the journal shows.
        specs.append({ m_journal, QStringLiteral("light elsewhere"), QStringLiteral("light elsewhere"), local(2016, 3, 2) });
        const QStringList ids = m_library->addEntries(specs);
        const auto open = [&](ListViewController &list) {
            list.setRepresentedFolderIdentifier(Unfiled);
            list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        };
        const auto type = [](ListViewController &list, const QString &text) {
            list.searchTextField()->setText(text);
            list.updateFilterAction();
        };
        ListViewController list(m_library->store());
        open(list);
        // The newest entry that every text of the row finds, if one does, is selected before typing.
        const auto finds = [&](qsizetype entry, const QString &text) {
            const QByteArray folded = TextFolding::fold(QString::fromUtf8(entries[entry].first));
            const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            return std::all_of(words.cbegin(), words.cend(), [&](const QString &word) {
                if (word.contains('*') || word.contains('?')) {
                    // UnanchoredWildcardConversion leaves the pattern unanchored; the stars added
                    // on both ends with ^ and $ make the match cover the whole text while letting
                    // the word sit anywhere in it.
                    const QString pattern = QRegularExpression::wildcardToRegularExpression(
                        QLatin1Char('*') + QString::fromUtf8(TextFolding::fold(word)) + QLatin1Char('*'),
                        QRegularExpression::UnanchoredWildcardConversion);
                    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'))
                        .match(QString::fromUtf8(folded))
                        .hasMatch();
                }
                return folded.contains(TextFolding::fold(word));
            });
        };
        // The lowest-indexed entry that every text of the row finds; -1 if none, and then nothing
        // is selected.
        qsizetype selected = -1;
        for (qsizetype entry = 0; entry < entries.size() && selected < 0; ++entry) {
            if (std::all_of(texts.cbegin(), texts.cend(), [&](const QString &text) { return finds(entry, text); }))
                selected = entry;
        }
        // The selection must survive every keystroke, since every text keeps this entry shown.
        if (selected >= 0)
            list.selectNotesWithIdentifiersScrollSelectionToVisible({ ids[selected] }, false);
        for (const QString &text : std::as_const(texts)) {
            type(list, text);
            QStringList expected;
            for (qsizetype entry = 0; entry < entries.size(); ++entry) {
                if (text.isEmpty() || finds(entry, text))
                    expected << ids[entry];
            }
            // Keeping only identifiers with the note prefix drops the header texts; both lists are
            // sorted because the order is checked against a fresh list below.
            QStringList found = arranged(list).filter(IdentifierPrefixes::note());
            found.sort();
            expected.sort();
            QVERIFY2(found == expected, qPrintable(QStringLiteral("'%1': %2").arg(text, found.join(' '))));
            QCOMPARE(list.noteCountTextField()->text(), QStringLiteral("%1 entry(s)").arg(expected.size()));
            ListViewController fresh(m_library->store());
            open(fresh);
            type(fresh, text);
            // Same rows, headers and order as a list that searched this text from scratch.
            QCOMPARE(arranged(list), arranged(fresh));
            // With an entry selected it stays selected throughout; with none, the selection stays
            // empty.
            QCOMPARE(list.selectedNoteIdentifiers(), selected >= 0 ? QStringList { ids[selected] } : QStringList());
        }
    }

    void searchLifecycle()
    {
        addExampleEntries();
        // In Travels and matching fox, so it must be absent from the journal's search and shown
        // once Travels is.
        const QString trip = m_library->addEntry({ m_journal, "trip", "fox on a trip", local(2016, 3, 5) });
        ListViewController list(m_library->store());
        QCOMPARE(list.searchTextField()->placeholderText(), QStringLiteral("Search"));
        QSignalSpy invalidated(&list, &ListViewController::restorableStateInvalidated);
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, QStringLiteral("fox"));
        QVERIFY(list.activeSearchInProgress());
        QCOMPARE(shown(list), "MARCH 2016 | march one | JANUARY 2016 | january");
        // Setting the query marks the restorable state stale at least once.
        QVERIFY(invalidated.size() > 0);

        // Options change the placeholder and check marks only, and re-run the same search.
        list.updateFilterOptionsAction(1);
        list.updateFilterOptionsAction(101);
        QCOMPARE(list.searchTextField()->placeholderText(), QStringLiteral("Search Title"));
        // Choosing one option of a pair unchecks the other: 1 and 101 are checked, 0 and 100 are
        // not.
        QVERIFY(list.isFilterOptionChecked(1) && list.isFilterOptionChecked(101));
        QVERIFY(!list.isFilterOptionChecked(0) && !list.isFilterOptionChecked(100));
        QCOMPARE(shown(list), "MARCH 2016 | march one | JANUARY 2016 | january");
        invalidated.clear();
        // Choosing the option already in force invalidates nothing.
        list.updateFilterOptionsAction(1);
        QCOMPARE(invalidated.size(), 0);

        // An empty query ends the search.
        list.setSearchFieldSearchTypeSearchQuery(SearchField::Title, SearchType::Advanced, QString());
        QVERIFY(!list.activeSearchInProgress());
        // Six separators: seven rows, three headers and four entries.
        QCOMPARE(shown(list).count('|'), 6);

        // Another journal empties the field and shows its entries.
        list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, QStringLiteral("fox"));
        list.setRepresentedFolderIdentifier(m_journal);
        list.updateFilterPredicateForFolderWithIdentifier(m_journal, true);
        // Changing journals clears the query.
        QCOMPARE(list.searchQuery(), QString());
        QVERIFY(!list.activeSearchInProgress());
        QCOMPARE(shown(list), "MARCH 2016 | trip");
        QCOMPARE(list.arrangedObjects().last()->identifier(), trip);
    }

    // Searching uses the folded texts made after the load, and the same ones as folding on the spot.
    void foldedSearchTexts()
    {
        m_library->addEntries({ { Unfiled, "one", QStringLiteral("Ærøskøbing Ünïcödé"), local(2016, 3, 1) } });
        ListViewController list(m_library->store());
        // Folding runs after the load; waits up to 5 seconds unless it has already finished.
        if (!list.searchTextsFolded())
            QVERIFY(QSignalSpy(&list, &ListViewController::searchTextsFoldingFinished).wait(5000));
        QVERIFY(list.searchTextsFolded());
        list.setRepresentedFolderIdentifier(All);
        list.updateFilterPredicateForFolderWithIdentifier(All, true);
        // Both words must match once folded on both sides.
        list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, QStringLiteral("unicode ærø"));
        QCOMPARE(shown(list), "MARCH 2016 | one");
    }

    // A library of thousands of entries is read in slices on several threads and folded by several
    // workers; the rows keep the store's order, and a search finds the same before and after folding.
    void largeLibraryLoadsInSlices()
    {
        // 4500 entries alternate between Travels and the journal; every third text says Café, and
        // dates cycle through twelve months and 28 days.
        QList<JournalLibrary::Entry> entries;
        for (int i = 0; i < 4500; ++i) {
            entries.append({ i % 2 ? Unfiled : m_journal, QStringLiteral("entry %1").arg(i),
                QStringLiteral("Entry %1 %2").arg(i).arg(i % 3 ? QStringLiteral("plain") : QStringLiteral("Café")),
                local(2016, 1 + i % 12, 1 + i % 28) });
        }
        m_library->addEntries(entries);
        QStringList stored;
        // Each note in the order the store scans them; returning true keeps the scan going.
        m_library->store().scans().forEachNote([&](const Note &note) {
            stored << note.identifier;
            return true;
        });
        ListViewController list(m_library->store());
        QStringList listed;
        for (const InterfaceNotePointer &row : list.dataSourceArray()) {
            if (!row->isGroupRow())
                listed << row->identifier();
        }
        // The entries of the data source keep the store's order despite the reads in slices.
        QCOMPARE(listed, stored);

        list.setRepresentedFolderIdentifier(All);
        list.updateFilterPredicateForFolderWithIdentifier(All, true);
        // Each search clears the query afterwards, so both calls start from the same state.
        const auto search = [&] {
            list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, QStringLiteral("cafe 1"));
            const QString found = shown(list);
            list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, QString());
            return found;
        };
        // Taken while folding may not have finished, when the list must fold on the spot.
        const QString beforeFolding = search();
        if (!list.searchTextsFolded())
            QVERIFY(QSignalSpy(&list, &ListViewController::searchTextsFoldingFinished).wait(10000));
        QVERIFY(list.searchTextsFolded());
        QCOMPARE(search(), beforeFolding);
        // Every third entry says "Café"; those whose number has a 1 match both words.
        qint64 expected = 0;
        for (int i = 0; i < 4500; ++i)
            expected += i % 3 == 0 && QString::number(i).contains(QLatin1Char('1')) ? 1 : 0;
        list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, QStringLiteral("cafe 1"));
        QCOMPARE(list.arrangedObjects().size() - list.groupRowCount(), expected);
    }

    void tagFilter()
    {
        const QString a = m_library->addTag(QStringLiteral("a"));
        const QString b = m_library->addTag(QStringLiteral("b"));
        const QStringList ids = m_library->addEntries({ { Unfiled, "both", "", local(2016, 3, 1), false, { a, b } },
            { Unfiled, "only a", "", local(2016, 1, 1), false, { a } },
            { Unfiled, "none", "", local(2016, 2, 1) } });
        ListViewController list(m_library->store());
        Host host;
        list.setDelegate(&host);
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        // Selected before filtering, so keeping it is the host handler's work.
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ ids[0] }, false);

        // A reference to the list's own filter log, edited in place; the list sees the change only
        // on the next call.
        TagAssignmentLog &log = list.filterTagAssignmentLog();
        log.add({ {}, a, {}, TagAssignmentStatus::NewlyAssigned });
        log.add({ {}, b, {}, TagAssignmentStatus::NewlyAssigned });
        // An unassigned tag in the log does not filter.
        log.add({ {}, QStringLiteral("Tag-unassigned"), {}, TagAssignmentStatus::Unassigned });
        list.tagViewControllerTagAssignmentsChanged();
        QCOMPARE(list.filterByTagButton()->property("imageName").toString(), QStringLiteral("TagBlue"));
        // Only both carries a and b.
        QCOMPARE(shown(list), "MARCH 2016 | both");
        // The data source is filtered too: one header and one entry.
        QCOMPARE(list.dataSourceArray().size(), 2);
        QCOMPARE(list.selectedNoteIdentifiers(), QStringList { ids[0] });

        log.removeAll();
        list.tagViewControllerTagAssignmentsChanged();
        QCOMPARE(list.filterByTagButton()->property("imageName").toString(), QStringLiteral("TagGray"));
        QCOMPARE(shown(list), "MARCH 2016 | both | FEBRUARY 2016 | none | JANUARY 2016 | only a");
        // Each filter change reports "tags", then the "none" of the reload and the reselection
        // from the host's handler, after the first single selection.
        QCOMPARE(host.reports, (QStringList { "single " + ids[0], "tags", "none", "single " + ids[0], "tags", "none",
                                   "single " + ids[0] }));
    }

    // Selection and host protocol

    void selectionReports()
    {
        addExampleEntries();
        ListViewController list(m_library->store());
        Host host;
        list.setDelegate(&host);
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        const QString a = m_ids[0], b = m_ids[1], c = m_ids[2];
        // An empty request clears through the array controller; any other goes through the list
        // and notifies the host.
        const auto select = [&](const QStringList &ids) {
            if (ids.isEmpty())
                list.arrayController().setSelectedObjects({});
            else
                list.selectNotesWithIdentifiersScrollSelectionToVisible(ids, true);
        };
        select({ a });
        select({ b });
        select({ b });
        select({ a, b });
        select({ a, b, c });
        select({ a });
        select({});
        select({});
        select({}); // an empty request keeps the selection
        // Repeating b reports nothing, and a, b, c after a, b stays multiple with no new report;
        // the first clearing reports none and the later ones change nothing.
        QCOMPARE(host.reports, (QStringList { "single " + a, "single " + b, "multiple", "single " + a, "none" }));

        // Hidden entries cannot be selected; a header row never is.
        host.reports.clear();
        list.setRepresentedFolderIdentifier(m_journal);
        list.updateFilterPredicateForFolderWithIdentifier(m_journal, true);
        // Travels shows neither a nor a header with that identifier, so nothing is selected.
        select({ a, "groupRowIdentifier" });
        QCOMPARE(list.numberOfSelectedNotes(), 0);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        // Row 0 is the March header and row 1 is march two: the header's index is dropped, leaving
        // b.
        list.arrayController().setSelectionIndexes({ 0, 1 });
        QCOMPARE(list.selectedNoteIdentifiers(), QStringList { b });
        // Only b is reported: the attempt in Travels changed nothing, since nothing was selected
        // before it.
        QCOMPARE(host.reports, QStringList { "single " + b });

        // Rows that leave the list leave the selection, and the host hears of it.
        list.updateFilterPredicateForFolderWithIdentifier(m_journal, true);
        QCOMPARE(host.reports.last(), QStringLiteral("none"));
    }

    // Clicks in the table select entries, never headers.
    void clickingRows()
    {
        addExampleEntries();
        ListViewController list(m_library->store());
        Host host;
        list.setDelegate(&host);
        // Shown and exposed so clicks land on real geometry.
        list.resize(320, 600);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        QListView *view = list.tableView();
        const auto click = [&](int row, Qt::KeyboardModifiers modifiers = {}) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                view->visualRect(list.arrayController().index(row)).center());
        };
        // Header rows are 20 pixels high, medium entries 70.
        QCOMPARE(view->visualRect(list.arrayController().index(0)).height(), 20);
        QCOMPARE(view->visualRect(list.arrayController().index(1)).height(), 70);
        // Row 1 is march two; Ctrl adds row 2, march one; the click on header row 0 selects
        // nothing and leaves both.
        click(1);
        click(2, Qt::ControlModifier);
        click(0);
        QCOMPARE(host.reports, (QStringList { "single " + m_ids[1], "multiple" }));
        QCOMPARE(list.numberOfSelectedNotes(), 2);

        list.makeSearchFieldFirstResponder();
        QVERIFY(list.isSearchFieldFirstResponder());
        QVERIFY(!list.isListViewFirstResponder());
        list.makeListViewFirstResponder();
        QVERIFY(list.isListViewFirstResponder());
    }

    void bulkModeWaitsForTheEnd()
    {
        addExampleEntries();
        ListViewController list(m_library->store());
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        // Changes in the store are held back until the bulk job ends.
        list.optimizeForBulkDatabaseJob();
        SaveRequest move;
        move.moveNotes({ m_ids[0], m_ids[2] }, m_journal);
        QVERIFY(m_library->store().executeSaveRequest(move));
        // Still four entries and three headers after the move.
        QCOMPARE(list.arrangedObjects().size(), 7);
        // Ending the mode applies the held changes on the next pass of the event loop.
        list.deOptimizeForBulkDatabaseJob();
        QTest::qWait(0);
        // Only the two entries left in the journal, each under its month.
        QCOMPARE(shown(list), "MARCH 2016 | march two | DECEMBER 2015 | december");
        QCOMPARE(list.noteCountTextField()->text(), QStringLiteral("2 entry(s)"));
    }

    void settingsButtonFollowsVisibility()
    {
        ListViewController list(m_library->store());
        Host host;
        list.setDelegate(&host);
        // Visible: offset 0.
        list.adjustListSettingsButtonPosition(true);
        QCOMPARE(list.listSettingsButtonOffset(), 0);
        list.adjustListSettingsButtonPosition(false);
        // Repeating false keeps 65 rather than adding it again.
        list.adjustListSettingsButtonPosition(false);
        QCOMPARE(list.listSettingsButtonOffset(), 65);
        list.adjustListSettingsButtonPosition(true);
        QCOMPARE(list.listSettingsButtonOffset(), 0);
        // The popover's request passes through the list to the host unchanged.
        list.listSettingsViewControllerChangeFolderListVisibility(false);
        QCOMPARE(host.reports, QStringList { "visibility 0" });
    }

    // Change feed

    void notesAddedAndDeleted()
    {
        addExampleEntries();
        ListViewController list(m_library->store());
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);

        QStringList added;
        // Two entries in the journal and one in Travels; march three is assigned 15 March, the
        // others 10 February.
        for (const QString &summary : { "february", "march three", "elsewhere" }) {
            Note note = Note::initWithNewIdentifier(summary == QLatin1String("elsewhere") ? m_journal : Unfiled,
                summary, summary, local(2016, 2, 10), local(2016, 2, 10),
                summary == QLatin1String("march three") ? local(2016, 3, 15) : local(2016, 2, 10), "Europe/Berlin",
                false, {}, 0, 0, QByteArray("body"), Paperclips(), TagAssignmentLog());
            SaveRequest request;
            request.addNote(note);
            // The store posts the addition itself; the list takes it in without being asked.
            QVERIFY(m_library->store().executeSaveRequest(request));
            added << note.identifier;
        }
        // march three sorts between 31 and 1 March; february gets its own header; elsewhere is not
        // shown.
        QCOMPARE(shown(list),
            "MARCH 2016 | march two | march three | march one | FEBRUARY 2016 | february | JANUARY 2016 | january | "
            "DECEMBER 2015 | december");
        QCOMPARE(list.noteCountTextField()->text(), QStringLiteral("6 entry(s)"));
        // Seven entries of the library and the headers of the four months shown.
        QCOMPARE(list.dataSourceArray().size(), 11);

        // Posting an entry that is listed again refreshes its row instead of adding a second.
        NotificationCenter::defaultCenter().post(
            QStringLiteral("NotesAdded"), nullptr, { { "NoteIdentifiers", QStringList { added[0] } } });
        // Still ten: four headers and six entries.
        QCOMPARE(list.arrangedObjects().size(), 10);

        // Trashing february empties its month, so the February header goes on the next pass of the
        // event loop.
        SaveRequest trash;
        trash.moveNotes({ added[0] }, Trash);
        QVERIFY(m_library->store().executeSaveRequest(trash));
        QTest::qWait(0);
        QVERIFY(!shown(list).contains("FEBRUARY"));
        SaveRequest empty;
        empty.emptyTrash();
        QVERIFY(m_library->store().executeSaveRequest(empty));
        // Emptying the Trash deletes the entry; five are left.
        QCOMPARE(list.noteCountTextField()->text(), QStringLiteral("5 entry(s)"));
        const QList<InterfaceNotePointer> content = list.dataSourceArray();
        // The deleted row is gone from the data source too, not only hidden.
        QVERIFY(std::none_of(content.cbegin(), content.cend(),
            [&](const InterfaceNotePointer &row) { return row->identifier() == added[0]; }));
    }

    void notesUpdated()
    {
        addExampleEntries();
        ListViewController list(m_library->store());
        list.resize(320, 600);
        list.show();
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        // The March header; its address shows below that the header object is kept.
        const InterfaceNote *marchHeader = list.arrangedObjects().first().get();

        // A new date moves the row at once; the January header goes at the next regrouping.
        std::optional<Note> note = m_library->store().entries().note(m_ids[2]);
        // Moved from 10 January to 20 March, between march two and march one.
        note->dateAssigned = local(2016, 3, 20);
        note->summary = QStringLiteral("january, now march");
        QVERIFY(saveChanged(*note));
        QCOMPARE(shown(list),
            "MARCH 2016 | march two | january, now march | march one | JANUARY 2016 | DECEMBER 2015 | december");
        // The empty January header goes once the event loop runs.
        QTest::qWait(0);
        QCOMPARE(shown(list), "MARCH 2016 | march two | january, now march | march one | DECEMBER 2015 | december");
        // The headers that stay are the same objects.
        QCOMPARE(list.arrangedObjects().first().get(), marchHeader);

        // Notifications without a usable identifier list change nothing.
        for (const QVariantMap &userInfo : { QVariantMap {}, QVariantMap { { "NoteIdentifiers", 5 } },
                 QVariantMap { { "NoteIdentifiers", QVariantList { "a", 1 } } } }) {
            NotificationCenter::defaultCenter().post(QStringLiteral("NotesUpdated"), nullptr, userInfo);
            NotificationCenter::defaultCenter().post(QStringLiteral("NotesDeleted"), nullptr, userInfo);
        }
        QTest::qWait(0);
        // Two headers and four entries.
        QCOMPARE(list.arrangedObjects().size(), 6);
    }

    // Under a tag filter entries leave when they lose a tag and join when they gain them all.
    void notesUpdatedUnderTagFilter()
    {
        const QString a = m_library->addTag(QStringLiteral("a"));
        const QString b = m_library->addTag(QStringLiteral("b"));
        const QStringList ids = m_library->addEntries({ { Unfiled, "both", "", local(2016, 3, 1), false, { a, b } },
            { Unfiled, "only a", "", local(2016, 3, 2), false, { a } } });
        ListViewController list(m_library->store());
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        list.filterTagAssignmentLog().add({ {}, a, {}, TagAssignmentStatus::NewlyAssigned });
        list.filterTagAssignmentLog().add({ {}, b, {}, TagAssignmentStatus::NewlyAssigned });
        // Reloaded so the filter log just filled applies.
        list.reloadDataSource(false);
        QCOMPARE(shown(list), "MARCH 2016 | both");

        // Tags change through entry updates; the store posts "NotesUpdated".
        const auto retag = [&](const QString &id, const QString &tag, TagAssignmentStatus status) {
            Note note = *m_library->store().entries().note(id);
            TagAssignmentLog log;
            for (const TagAssignment &assignment :
                m_library->store().entries().tagAssignments(id).value_or(QList<TagAssignment>()))
                log.add({ assignment.identifier, assignment.tagIdentifier, id,
                    assignment.tagIdentifier == tag ? status : TagAssignmentStatus::AlreadyAssigned });
            if (status == TagAssignmentStatus::NewlyAssigned)
                log.add({ IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()), tag, id, status });
            note.convenienceTagAssignmentLog = log;
            note.convenienceContentData = QByteArray("body");
            note.conveniencePaperclips = Paperclips();
            SaveRequest request;
            request.updateNote(note);
            QVERIFY(m_library->store().executeSaveRequest(request));
        };
        // only a gains b, so it holds both tags and joins, above both (2 March against 1 March).
        retag(ids[1], b, TagAssignmentStatus::NewlyAssigned);
        QTest::qWait(0);
        QCOMPARE(shown(list), "MARCH 2016 | only a | both");
        // both loses b and leaves.
        retag(ids[0], b, TagAssignmentStatus::Unassigned);
        QTest::qWait(0);
        QCOMPARE(shown(list), "MARCH 2016 | only a");
        QCOMPARE(list.dataSourceArray().size(), 2);
    }

    // An entry whose tags cannot be read when it changes is no entry that lost them: under a tag filter
    // its row stays as it was, and the list says that not every entry could be read.
    void anEntryWhoseTagsCannotBeReadKeepsItsRow()
    {
        const QString a = m_library->addTag(QStringLiteral("a"));
        const QStringList ids = m_library->addEntries({ { Unfiled, "tagged", "", local(2016, 3, 1), false, { a } } });
        ListViewController list(m_library->store());
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        list.filterTagAssignmentLog().add({ {}, a, {}, TagAssignmentStatus::NewlyAssigned });
        list.reloadDataSource(false);
        list.show();
        QCOMPARE(shown(list), "MARCH 2016 | tagged");

        // Scripted alerts answer with the first button and are recorded instead of shown.
        Alert::Script alerts;
        alerts.answer(Alert::FirstButton);
        Note note = *m_library->store().entries().note(ids[0]);
        note.favorite = true;
        note.convenienceTagAssignmentLog = TagAssignmentLog();
        note.convenienceContentData = QByteArray("body");
        note.conveniencePaperclips = Paperclips();
        SaveRequest request;
        request.updateNote(note);
        // Tag reads fail only while the save runs; the next pass of the event loop reads normally.
        m_failingReads->insert(TestSupport::ReadFailingRealmManager::Read::TagAssignments);
        const bool saved = m_library->store().executeSaveRequest(request);
        m_failingReads->clear();
        QVERIFY(saved);
        QTest::qWait(0);
        // The row stays though its tags could not be read.
        QCOMPARE(shown(list), "MARCH 2016 | tagged");
        // The alert may come later, so it is awaited.
        QTRY_COMPARE(alerts.records().size(), 1);
        QCOMPARE(alerts.records().first().messageText,
            QStringLiteral("Not every entry of your journal library could be read."));
    }

    // A large library: its newest rows at once, the outline of the others and the rest of every row
    // on another thread.
    void outlineLoad()
    {
        QList<JournalLibrary::Entry> entries;
        // 40 entries alternate journals; every third text has "a fox" and every fifth entry is a
        // favourite.
        for (int i = 0; i < 40; ++i) {
            entries.append({ i % 2 ? Unfiled : m_journal, QStringLiteral("entry %1").arg(i),
                QStringLiteral("%1 %2").arg(i % 3 ? "plain" : "a fox").arg(i), local(2016, 1 + i % 12, 1 + i % 28),
                i % 5 == 0, {}, local(2015, 1, 1 + i) });
        }
        const QStringList ids = m_library->addEntries(entries);
        const auto entryIdentifiers = [](const ListViewController &list) {
            QStringList identifiers;
            for (const InterfaceNotePointer &row : list.dataSourceArray()) {
                if (!row->isGroupRow())
                    identifiers << row->identifier();
            }
            return identifiers;
        };
        const auto search = [](ListViewController &list, const QString &query) {
            list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, query);
        };
        const auto headers = [](const ListViewController &list) {
            QStringList texts;
            for (const InterfaceNotePointer &row : list.arrangedObjects()) {
                if (row->isGroupRow())
                    texts << ListViewController::headerTextForGroupRow(*row);
            }
            return texts;
        };
        // Made before the outline settings, so it reads everything at once and serves as the
        // reference.
        ListViewController whole(m_library->store());
        QVERIFY(!whole.isLoadingRemainingFields());
        whole.setRepresentedFolderIdentifier(All);
        whole.updateFilterPredicateForFolderWithIdentifier(All, true);
        // The first `count` entries of a journal in the whole list, with their headers.
        const auto firstRows = [&](const QString &journal, int count) {
            QStringList rows;
            QString header;
            for (const InterfaceNotePointer &row : whole.arrangedObjects()) {
                if (row->isGroupRow()) {
                    header = ListViewController::headerTextForGroupRow(*row);
                } else if (row->folderIdentifier() == journal || journal == All) {
                    if (!header.isEmpty())
                        rows << std::exchange(header, QString());
                    rows << row->identifier();
                    if (--count == 0)
                        break;
                }
            }
            return rows;
        };

        // 40 entries exceed 10, so lists made now load in outline with the six newest rows first.
        const OutlineLoadOf outline(10, 6);
        ListViewController list(m_library->store());
        ListViewController sorted(m_library->store());
        ListViewController journal(m_library->store());
        QVERIFY(list.isLoadingOutline());
        QVERIFY(!list.searchTextsFolded());

        // The newest rows are there at once, with their headers; the count says more are coming.
        list.setRepresentedFolderIdentifier(All);
        list.updateFilterPredicateForFolderWithIdentifier(All, true);
        QCOMPARE(arranged(list), firstRows(All, 6));
        QCOMPARE(list.noteCountTextField()->text(), QStringLiteral("6 entry(s) so far\u2026"));
        // A journal chosen meanwhile shows its own newest rows at once.
        journal.setRepresentedFolderIdentifier(m_journal);
        journal.updateFilterPredicateForFolderWithIdentifier(m_journal, true);
        QCOMPARE(arranged(journal), firstRows(m_journal, 6));

        // An entry not read yet can be selected, and one deleted meanwhile never comes back.
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ ids[0] }, true);
        QCOMPARE(list.selectedNoteIdentifiers(), QStringList { ids[0] });
        SaveRequest removal;
        // Trashed and the Trash emptied in one request while the outline is read.
        removal.moveNotes({ ids[12] }, *m_library->store().journals().trashFolderIdentifier());
        removal.emptyTrash();
        QVERIFY(m_library->store().executeSaveRequest(removal));
        // The calendar's questions wait for the whole outline.
        QVERIFY(list.isLoadingOutline());
        // isNoteIdentifierInList waits for the whole outline before answering, which is why
        // loading has ended right after.
        QVERIFY(!list.isNoteIdentifierInList(ids[12]));
        QVERIFY(!list.isLoadingOutline());
        QVERIFY(!entryIdentifiers(list).contains(ids[12]));
        QCOMPARE(list.selectedNoteIdentifiers(), QStringList { ids[0] });
        // Same headers and count as the list read whole.
        QCOMPARE(headers(list), headers(whole));
        QCOMPARE(list.noteCountTextField()->text(), whole.noteCountTextField()->text());

        // The rows in sight are read before they are painted; the others wait for the other threads.
        list.resize(320, 300);
        list.grab();
        const QList<InterfaceNotePointer> rows = list.arrangedObjects();
        QVERIFY(rows[1]->hasAllFields());
        QVERIFY(rows[1]->summary().startsWith(QLatin1String("entry ")));
        // At least one row still waits for its other fields.
        QVERIFY(std::any_of(rows.cbegin(), rows.cend(), [](const InterfaceNotePointer &row) { return !row->hasAllFields(); }));

        // A search covers the rows read so far and says so; an entry changed meanwhile keeps its
        // change.
        search(list, QStringLiteral("fox"));
        QVERIFY(list.noteCountTextField()->text().contains(QLatin1String("so far")));
        // Changed while the texts are still read; the change must survive the background read.
        std::optional<Note> note = m_library->store().entries().note(ids[38]);
        note->summary = QStringLiteral("changed");
        note->searchable = QStringLiteral("changed fox");
        QVERIFY(saveChanged(*note));
        // Waits up to 10 seconds for folding.
        QVERIFY(QSignalSpy(&list, &ListViewController::searchTextsFoldingFinished).wait(10000));
        QVERIFY(list.searchTextsFolded());
        search(whole, QStringLiteral("fox"));
        QTest::qWait(0);
        QVERIFY(shown(list).contains(QLatin1String("changed")));
        QCOMPARE(shown(list), shown(whole));
        QCOMPARE(list.noteCountTextField()->text(), whole.noteCountTextField()->text());

        // A sort by another date waits for the rest of the rows.
        sorted.setRepresentedFolderIdentifier(All);
        sorted.updateFilterPredicateForFolderWithIdentifier(All, true);
        // Sorting by creation date needs each row's remaining fields, so this list has them all by
        // the check below.
        sorted.setSortFieldDirection(SortField::DateCreated, SortDirection::Ascending);
        whole.setSortFieldDirection(SortField::DateCreated, SortDirection::Ascending);
        search(whole, QString());
        QVERIFY(!sorted.isLoadingRemainingFields());
        QCOMPARE(shown(sorted), shown(whole));
    }

    // A search in force while the outline comes, widened and narrowed again before the rows have
    // their texts: every month keeps one header, as in a list read whole.
    void searchWidenedWhileRowsAreRead()
    {
        QList<JournalLibrary::Entry> entries;
        // 36 entries, three per month of 2016; every third text holds "a fox".
        for (int i = 0; i < 36; ++i) {
            entries.append({ m_journal, QStringLiteral("entry %1").arg(i), QStringLiteral("%1 %2").arg(i % 3 ? "plain" : "a fox").arg(i),
                local(2016, 1 + i % 12, 1 + i % 28), false, {}, local(2015, 1, 1 + i) });
        }
        m_library->addEntries(entries);
        const auto search = [](ListViewController &list, const QString &query) {
            list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, query);
        };
        ListViewController whole(m_library->store());
        whole.setRepresentedFolderIdentifier(All);
        whole.updateFilterPredicateForFolderWithIdentifier(All, true);
        // 36 entries and 12 headers.
        QCOMPARE(arranged(whole).size(), 36 + 12);

        // 36 exceed 10: outline load with four rows first.
        const OutlineLoadOf outline(10, 4);
        ListViewController list(m_library->store());
        list.setRepresentedFolderIdentifier(All);
        list.updateFilterPredicateForFolderWithIdentifier(All, true);
        // The search is set while the outline is still read.
        search(list, QStringLiteral("fox"));
        QTRY_VERIFY(!list.isLoadingOutline());
        // Widened, narrowed and widened again before the texts are read; each empty query must
        // give one header per month, as the whole list shows.
        for (const QString &query : { QString(), QStringLiteral("fox"), QString() }) {
            search(list, query);
            if (query.isEmpty())
                QCOMPARE(arranged(list), arranged(whole));
        }
        QTRY_VERIFY(list.searchTextsFolded());
        search(list, QStringLiteral("fox"));
        search(whole, QStringLiteral("fox"));
        QCOMPARE(shown(list), shown(whole));
        search(list, QString());
        search(whole, QString());
        QCOMPARE(shown(list), shown(whole));
    }

    // A search taken back before the rows had their texts, and typed again once they have them,
    // finds what the texts hold: what it found in the rows without their texts is not kept.
    void searchTypedAgainAfterTheTextsAreRead()
    {
        QList<JournalLibrary::Entry> entries;
        for (int i = 0; i < 12; ++i) {
            // Twelve entries, one per month of 2016; fox is in entries 0, 3, 6 and 9.
            entries.append({ m_journal, QStringLiteral("entry %1").arg(i), QStringLiteral("%1 %2").arg(i % 3 ? "plain" : "a fox").arg(i),
                local(2016, 1 + i, 1), false, {}, local(2015, 1, 1 + i) });
        }
        m_library->addEntries(entries);
        const OutlineLoadOf outline(10, 4);
        ListViewController list(m_library->store());
        list.setRepresentedFolderIdentifier(All);
        list.updateFilterPredicateForFolderWithIdentifier(All, true);
        QVERIFY(!list.searchTextsFolded());
        // Typed and taken back before the texts exist, so what it found then came from rows
        // without their texts.
        list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, QStringLiteral("fox"));
        list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, QString());
        QTRY_VERIFY(list.searchTextsFolded());
        list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, QStringLiteral("fox"));
        // Only entries 0, 3, 6 and 9 say fox; they sit in January, April, July and October.
        QCOMPARE(shown(list), "OCTOBER 2016 | entry 9 | JULY 2016 | entry 6 | APRIL 2016 | entry 3 | JANUARY 2016 | entry 0");
    }

    // Rows and cells

    void rowHeights_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("cell");
        // Stored text sizes 0, 1 and 2 choose the small, medium and large cells, 60, 70 and 90
        // pixels high.
        QTest::newRow("small") << QVariant(0) << 60 << "SmallNoteCell";
        QTest::newRow("medium") << QVariant(1) << 70 << "MediumNoteCell";
        QTest::newRow("large") << QVariant(2) << 90 << "LargeNoteCell";
        // A size out of range or not a number falls back to the medium cell.
        QTest::newRow("out of range") << QVariant(7) << 70 << "MediumNoteCell";
        QTest::newRow("not a number") << QVariant("large") << 70 << "MediumNoteCell";
    }
    void rowHeights()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, height);
        QFETCH(QString, cell);
        m_library->addEntries({ { Unfiled, "one", "", local(2016, 3, 1) } });
        ListViewController list(m_library->store());
        list.resize(300, 400);
        list.show();
        // Set after the list is shown, so rows must re-measure on the change.
        UserDefaults::standard().setValue(UserDefaultsKeys::UITextSize, stored);
        QCOMPARE(ListTableCellView::cellIdentifierForListSize(list.listSize()), cell);
        QCOMPARE(list.tableView()->visualRect(list.arrayController().index(1)).height(), height);
        QCOMPARE(list.tableView()->visualRect(list.arrayController().index(0)).height(), 20);
        // Header rows cannot be selected.
        QVERIFY(!(list.arrayController().flags(list.arrayController().index(0)) & Qt::ItemIsSelectable));
    }

    // A row keeps its wrapped summary only while its summary, font and width stay the same: what a
    // list that has painted before shows is what a new list shows.
    void summaryLinesFollowTheRow()
    {
        const QString id = m_library->addEntries({ { Unfiled, "a short summary", "", local(2016, 3, 1) } }).first();
        // Every list shot was shown: two lists never painted would compare alike.
        bool allShown = true;
        // Resizes, shows, applies the filter and lets the event loop run once before grabbing the
        // viewport; allShown goes false if a window never becomes exposed.
        const auto shot = [&](ListViewController &list, int width) {
            list.resize(width, 300);
            list.show();
            if (!QTest::qWaitForWindowExposed(&list))
                allShown = false;
            list.setRepresentedFolderIdentifier(Unfiled);
            list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
            QTest::qWait(0);
            return list.tableView()->viewport()->grab().toImage();
        };
        ListViewController list(m_library->store());
        const QImage before = shot(list, 320);
        QVERIFY(allShown);

        Note note = *m_library->store().entries().note(id);
        note.summary = QStringLiteral("a summary long enough to wrap onto a second line and a third, and then some more");
        QVERIFY(saveChanged(note));
        const QImage changed = shot(list, 320);
        QVERIFY(allShown);
        // The same list must draw the new summary, not the lines kept from before.
        QVERIFY(changed != before);
        ListViewController fresh(m_library->store());
        const QImage freshWide = shot(fresh, 320);
        QVERIFY(allShown);
        // A list that wrapped the old summary now draws the new one as a new list does.
        QCOMPARE(changed, freshWide);
        // At 260 pixels the kept lines no longer fit and must be wrapped again.
        const QImage narrow = shot(list, 260);
        const QImage freshNarrow = shot(fresh, 260);
        QVERIFY(allShown);
        QCOMPARE(narrow, freshNarrow);
    }

    // The table works out where rows are from the headers alone: every row's place, the row at a
    // point, scrolling to a row and moving down past a header stay right as rows come and go.
    void tableGeometry()
    {
        QList<JournalLibrary::Entry> entries;
        for (int i = 0; i < 30; ++i)
            entries.append({ Unfiled, QStringLiteral("entry %1").arg(i), "", local(2015 + i / 12, 1 + i % 12, 10), i % 4 == 0 });
        m_library->addEntries(entries);
        ListViewController list(m_library->store());
        list.resize(320, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        QListView *view = list.tableView();
        // Each row must start where the one before ended, be 20 pixels high for a header and 70
        // for an entry, be found at its centre when in sight, and nothing may lie below the last.
        const auto check = [&] {
            const qsizetype rows = list.arrangedObjects().size();
            int top = view->visualRect(list.arrayController().index(0)).top();
            for (int row = 0; row < rows; ++row) {
                const QRect rect = view->visualRect(list.arrayController().index(row));
                QCOMPARE(rect.top(), top);
                QCOMPARE(rect.height(), list.arrangedObjects().at(row)->isGroupRow() ? 20 : 70);
                if (rect.intersects(view->viewport()->rect()))
                    QCOMPARE(view->indexAt(rect.center()).row(), row);
                top += rect.height();
            }
            QVERIFY(!view->indexAt(QPoint(10, top + 5)).isValid());
        };
        check();
        const QModelIndex last = list.arrayController().index(int(list.arrangedObjects().size()) - 1);
        view->scrollTo(last);
        QVERIFY(view->viewport()->rect().contains(view->visualRect(last)));
        check();
        // Favourites only: eight entries, 0, 4, … 28, with their months' headers.
        list.favoriteAction();
        check();
        view->scrollToTop();

        // Down from the last entry of a month goes to the next month's first entry.
        list.favoriteAction();
        view->setFocus();
        view->setCurrentIndex(list.arrayController().index(1));
        // The first header after row 1; the row above it is the last entry of a month.
        int header = 2;
        while (!list.arrangedObjects().at(header)->isGroupRow())
            ++header;
        view->setCurrentIndex(list.arrayController().index(header - 1));
        QTest::keyClick(view, Qt::Key_Down);
        // Down skips the header: from header − 1 to header + 1.
        QCOMPARE(view->currentIndex().row(), header + 1);
    }

    // A keystroke that changes the rows paints the list once, its scroll bar already sized for the
    // new rows; one that keeps the rows does not paint the list at all.
    void keystrokesPaintTheListOnce()
    {
        QList<JournalLibrary::Entry> entries;
        // Every third entry says "rare gem", the others "plain note": ten rare ones over four
        // months.
        for (int i = 0; i < 30; ++i)
            entries.append({ Unfiled, "", QLatin1String(i % 3 ? "plain note" : "rare gem"), local(2015, 1 + i % 12, 10) });
        m_library->addEntries(entries);
        ListViewController list(m_library->store());
        list.resize(320, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        QListView *view = list.tableView();
        struct PaintCounter : QObject
        {
            QScrollBar *bar = nullptr;
            QList<int> maximums;
            bool eventFilter(QObject *, QEvent *event) override
            {
                // Records the scroll bar's maximum at each paint of the viewport, so both the
                // number of paints and the bar's size at that moment are checked.
                if (event->type() == QEvent::Paint)
                    maximums.append(bar->maximum());
                return false;
            }
        } counter;
        counter.bar = view->verticalScrollBar();
        view->viewport()->installEventFilter(&counter);
        // Lets the first paints happen before counting.
        QTest::qWait(50);

        counter.maximums.clear();
        QTest::keyClicks(list.searchTextField(), QStringLiteral("g"));
        QTest::qWait(50);
        const int rareMaximum = view->verticalScrollBar()->maximum();
        // "g" leaves ten entries and four headers, far less than 30 × 70 = 2100 pixels.
        QVERIFY(rareMaximum < 30 * 70);
        // One paint, with the bar already at its final maximum.
        QCOMPARE(counter.maximums, QList<int> { rareMaximum });

        counter.maximums.clear();
        QTest::keyClicks(list.searchTextField(), QStringLiteral("e"));
        QTest::qWait(50);
        // "ge" keeps the same rows, so nothing is painted.
        QCOMPARE(counter.maximums, QList<int> {});
    }

    // Keys that change only rows out of sight, typed and taken back, paint no row: the rows in sight,
    // the selected one among them, stay as they were painted. One that changes a row in sight paints.
    void keysThatChangeNothingInSightPaintNoRow()
    {
        QList<JournalLibrary::Entry> entries;
        // The ten newest, all in December 2016, fill the 400 visible pixels (20 + 10 × 70 = 720),
        // so every 2015 row lies out of sight.
        for (int i = 0; i < 10; ++i)
            entries.append({ Unfiled, "", "plain note", local(2016, 12, 1 + i) });
        for (int i = 0; i < 20; ++i)
            entries.append({ Unfiled, "", QLatin1String(i % 2 ? "plain note" : "pale note"), local(2015, 1 + i % 12, 10) });
        const QStringList ids = m_library->addEntries(entries);
        ListViewController list(m_library->store());
        list.resize(320, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ ids[9] }, false);
        QListView *view = list.tableView();
        struct PaintCounter : QObject
        {
            QRegion painted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                // Collects the area of every paint, so any row repainted shows as a non-empty
                // region.
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        } counter;
        view->viewport()->installEventFilter(&counter);
        QTest::qWait(50);

        const auto type = [&](const QString &keys) {
            counter.painted = QRegion();
            for (const QChar key : keys) {
                // "<" stands for Backspace in the key strings.
                if (key == QLatin1Char('<'))
                    QTest::keyClick(list.searchTextField(), Qt::Key_Backspace);
                else
                    QTest::keyClicks(list.searchTextField(), QString(key));
            }
            QTest::qWait(50);
        };
        // "p" matches all 30.
        type(QStringLiteral("p"));
        QCOMPARE(list.arrangedObjects().size() - list.groupRowCount(), 30);
        QVERIFY2(counter.painted.isEmpty(), "every row stays");
        // "pl" hides the ten pale rows, all out of sight.
        type(QStringLiteral("l"));
        QCOMPARE(list.arrangedObjects().size() - list.groupRowCount(), 20);
        QVERIFY2(counter.painted.isEmpty(), "rows out of sight left");
        // Backspace back to "p" returns them, still out of sight.
        type(QStringLiteral("<"));
        QCOMPARE(list.arrangedObjects().size() - list.groupRowCount(), 30);
        QVERIFY2(counter.painted.isEmpty(), "rows out of sight came back");
        QCOMPARE(list.selectedNoteIdentifiers(), QStringList { ids[9] });
        // "pa" leaves only the pale rows, so rows in sight change and are painted.
        type(QStringLiteral("a"));
        QCOMPARE(list.arrangedObjects().size() - list.groupRowCount(), 10);
        QVERIFY(!counter.painted.isEmpty());
    }

    // A screen reader reads every row, painted or not: a header's month, an entry's summary and date;
    // the header's buttons and the search field have names.
    void accessibleRowsAndControls()
    {
        addExampleEntries();
        ListViewController list(m_library->store());
        list.resize(320, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        // The accessible table has a child per row, painted or not.
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list.tableView());
        QVERIFY(table);
        QStringList names;
        for (int i = 0; i < table->childCount(); ++i)
            names << table->child(i)->text(QAccessible::Name);
        // An entry reads as its summary, a comma and its long date in the default locale.
        const auto entry = [](const QString &summary, QDate date) {
            return summary + QStringLiteral(", ") + QLocale().toString(date, QLocale::LongFormat);
        };
        QCOMPARE(names,
            (QStringList { "MARCH 2016", entry("march two", QDate(2016, 3, 31)), entry("march one", QDate(2016, 3, 1)),
                "JANUARY 2016", entry("january", QDate(2016, 1, 10)), "DECEMBER 2015",
                entry("december", QDate(2015, 12, 24)) }));

        // Empty when the widget or its interface cannot be found.
        const auto nameOf = [&](const char *objectName) {
            QWidget *widget = list.findChild<QWidget *>(QLatin1String(objectName));
            QAccessibleInterface *control = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
            return control ? control->text(QAccessible::Name) : QString();
        };
        QCOMPARE(nameOf("favoriteButton"), QStringLiteral("Show favourites only"));
        QCOMPARE(nameOf("filterByTagButton"), QStringLiteral("Filter by tag"));
        QCOMPARE(nameOf("listSettingsButton"), QStringLiteral("List settings"));
        QCOMPARE(nameOf("searchTextField"), QStringLiteral("Search"));
    }

    // A picture in an entry's text stands there as U+FFFC, which a row neither draws nor reads out;
    // an entry that opens with a picture shows the text after it.
    void picturesAreLeftOutOfRows()
    {
        // Builds a document of text, a 4 × 4 image and more text, and returns the summary and
        // search text made from it, or two empty strings when none are produced.
        const auto withPicture = [](const QString &before, const QString &after) {
            TextDocument text;
            QImage red(4, 4, QImage::Format_RGB32);
            red.fill(Qt::red);
            text.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("red.png")), red);
            QTextCursor cursor(&text);
            cursor.insertText(before);
            QTextImageFormat picture;
            picture.setName(QStringLiteral("red.png"));
            cursor.insertImage(picture);
            cursor.insertText(after);
            const std::optional<ContentParts> parts = attributedContentParts(text);
            return parts ? std::pair(parts->summary, parts->searchable) : std::pair(QString(), QString());
        };
        // A picture first and then a newline and text, a picture between two texts, and a picture
        // alone.
        const std::pair<QString, QString> texts[] = {
            withPicture(QString(), QStringLiteral("\nBeach day")),
            withPicture(QStringLiteral("Lunch "), QStringLiteral(" by the sea")),
            withPicture(QString(), QString()),
        };
        for (const auto &[summary, searchable] : texts)
            QVERIFY2(summary.contains(QChar::ObjectReplacementCharacter) || summary.isEmpty(), qPrintable(summary));
        m_library->addEntries({
            { Unfiled, texts[0].first, texts[0].second, local(2016, 3, 3) },
            { Unfiled, texts[1].first, texts[1].second, local(2016, 3, 2) },
            { Unfiled, texts[2].first, texts[2].second, local(2016, 3, 1) },
        });
        ListViewController list(m_library->store());
        list.resize(320, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);

        const auto date = [](int day) { return QLocale().toString(QDate(2016, 3, day), QLocale::LongFormat); };
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list.tableView());
        QVERIFY(table);
        QStringList names;
        for (int i = 0; i < table->childCount(); ++i)
            names << table->child(i)->text(QAccessible::Name);
        // The leading picture and newline are left out; the spaces on both sides of the middle
        // picture stay, giving two; a summary of only a picture reads as just the date.
        QCOMPARE(names,
            (QStringList { "MARCH 2016", "Beach day, " + date(3), "Lunch  by the sea, " + date(2), date(1) }));

        QStringList drawn;
        for (const InterfaceNotePointer &row : list.arrangedObjects()) {
            if (row->isGroupRow())
                continue;
            ListTableCellView cell;
            cell.fill(*row);
            drawn << cell.summary;
        }
        QCOMPARE(drawn, (QStringList { "Beach day", "Lunch  by the sea", QString() }));
    }

    // Scrolled into a month, its header stays at the top over the rows, pushed up by the next one as
    // that arrives, and a click on it selects nothing. Rows take the list's width: no horizontal scroll.
    void monthHeaderFloats()
    {
        QList<JournalLibrary::Entry> entries;
        for (int i = 0; i < 12; ++i)
            entries.append({ Unfiled, QStringLiteral("entry %1").arg(i), "", local(2015, 1 + i, 10) });
        m_library->addEntries(entries);
        ListViewController list(m_library->store());
        list.resize(320, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        auto *view = qobject_cast<ListTableView *>(list.tableView());
        QVERIFY(view);
        QVERIFY(!view->horizontalScrollBar()->isVisible());
        QCOMPARE(view->visualRect(list.arrayController().index(1)).width(), view->viewport()->width());

        // Header 20, entry 70: the second month's header begins at 90.
        QCOMPARE(view->floatingRow().row, -1);
        // At 30 the first header has scrolled out, so it floats as row 0 over the top 20 pixels.
        view->verticalScrollBar()->setValue(30);
        QCOMPARE(view->floatingRow().row, 0);
        QCOMPARE(view->floatingRow().rect, QRect(0, 0, view->viewport()->width(), 20));
        QCOMPARE(view->indexAt(QPoint(10, 5)).row(), 0);
        // A click there hits the floating header and selects nothing.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
        QCOMPARE(list.numberOfSelectedNotes(), 0);
        // At 80 the next header starts 10 pixels from the top and pushes the floating one up to
        // −10.
        view->verticalScrollBar()->setValue(80);
        QCOMPARE(view->floatingRow().rect.top(), -10);
        // At 90 the second header is itself at the top, so none floats.
        view->verticalScrollBar()->setValue(90);
        QCOMPARE(view->floatingRow().row, -1);
        // At 100 the second header, row 2, floats.
        view->verticalScrollBar()->setValue(100);
        QCOMPARE(view->floatingRow().row, 2);

        // Drawn translucent over the rows beneath.
        QCOMPARE(ListTableRowView::groupRowBackground(true), QColor::fromRgbF(0.97f, 0.97f, 0.97f, 0.95f));
        // At 100 the second month's own header has scrolled out of sight (90..110 lies under 0..10);
        // the floating one covers the white entry row beneath, down to 20.
        const QImage shot = view->viewport()->grab().toImage();
        // y 30 is 130 in content, within the second month's entry (110 to 180), plain white.
        QCOMPARE(shot.pixelColor(150, 30), QColor(Qt::white));
        // Under the float: 0.97 × 255 ≈ 247.4 at alpha 0.95 over white gives about 247.7, below
        // 252.
        QVERIFY(shot.pixelColor(150, 15).red() < 252);
    }

    void cells()
    {
        InterfaceNote header;
        header.setIdentifier(InterfaceNote::groupRowIdentifier);
        header.setGroupRowMonth(12);
        header.setGroupRowYear(2015);
        QCOMPARE(ListViewController::headerTextForGroupRow(header), QStringLiteral("DECEMBER 2015"));

        InterfaceNote entry;
        entry.setIdentifier(QStringLiteral("Note-1"));
        entry.setSummary(QStringLiteral("<b>not bold</b>"));
        // 23:30 in London on Saturday 2 January is already Sunday the 3rd here.
        entry.setDateAssigned(QDateTime(QDate(2016, 1, 2), QTime(23, 30), QTimeZone(QByteArrayLiteral("Europe/London"))));
        ListTableCellView cell;
        cell.fill(entry);
        QCOMPARE(cell.day, QStringLiteral("3"));
        QCOMPARE(cell.weekday, QStringLiteral("SUN"));
        // The summary is kept as plain text; the markup stays as characters.
        QCOMPARE(cell.summary, QStringLiteral("<b>not bold</b>"));
        QCOMPARE(cell.noteIdentifier, QStringLiteral("Note-1"));
        // The selected style draws text and the date box's line white.
        cell.setBackgroundStyle(true);
        QCOMPARE(cell.textColor, QColor(Qt::white));
        QCOMPARE(cell.dateBoxView.rightLineStrokeColor, QColor(Qt::white));
        cell.setBackgroundStyle(false);
        QCOMPARE(cell.textColor, StandardColors::gray20());

        // All three true give teal, the last false light teal, and the first or second false gray.
        QCOMPARE(ListTableRowView::selectionColor(true, true, true), StandardColors::teal());
        QCOMPARE(ListTableRowView::selectionColor(true, true, false), StandardColors::lightTeal());
        QCOMPARE(ListTableRowView::selectionColor(false, true, true), StandardColors::gray80());
        QCOMPARE(ListTableRowView::selectionColor(true, false, true), StandardColors::gray80());

        // A box with no stroke widths draws nothing.
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Default widths draw nothing, so the pixel at x 5 stays transparent.
        DateBoxView().draw(painter, QRectF(0, 0, 40, 40));
        DateBoxView line;
        line.rightLineStrokeWidth = 2;
        line.rightLineStrokeColor = Qt::red;
        line.draw(painter, QRectF(0, 0, 20, 40));
        painter.end();
        QCOMPARE(image.pixelColor(5, 20).alpha(), 0);
        // A 2-pixel red line at the right of a 20-pixel box covers x 19.
        QCOMPARE(image.pixelColor(19, 20), QColor(Qt::red));
    }
};

// Creates the application the widget tests need and runs every private slot in turn, with init
// before each.
QTEST_MAIN(tst_ListViewController)
#include "tst_ListViewController.moc"
