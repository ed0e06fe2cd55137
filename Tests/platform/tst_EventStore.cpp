// SPDX-License-Identifier: MIT
#include "platform/CalendarLimits.h"
#include "platform/EventStore.h"
#include "platform/NotificationCenter.h"
#include "support/CalendarText.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

using CalendarText::calendar;
using CalendarText::vevent;

namespace {

// TZID used in the events' DTSTART and DTEND parameters. It matches the TZID inside BerlinZone, so
// those times resolve through that VTIMEZONE.
const QString Berlin = QStringLiteral("/freeassociation.sourceforge.net/Europe/Berlin");

// Europe/Berlin as Evolution writes it into its files.
const QString BerlinZone = QStringLiteral(
    "BEGIN:VTIMEZONE\nTZID:/freeassociation.sourceforge.net/Europe/Berlin\nX-LIC-LOCATION:Europe/Berlin\n"
    "BEGIN:DAYLIGHT\nTZNAME:CEST\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nDTSTART:19700329T020000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\nEND:DAYLIGHT\n"
    "BEGIN:STANDARD\nTZNAME:CET\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nDTSTART:19701025T030000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\nEND:STANDARD\nEND:VTIMEZONE\n");

// Parses ISO text and converts it to UTC, the form the expected start and end dates are written
// in.
QDateTime utc(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

// The local day of the date.
std::pair<QDateTime, QDateTime> day(int year, int month, int dayOfMonth)
{
    const QDate date(year, month, dayOfMonth);
    // With TZ set to Europe/Berlin in initTestCase, day(2024, 3, 12) spans 2024-03-11T23:00Z up to
    // 2024-03-12T23:00Z. The end is the next day's start.
    return { date.startOfDay(Qt::LocalTime), date.addDays(1).startOfDay(Qt::LocalTime) };
}

}

class tst_EventStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // Made anew by each test and destroyed in cleanup before m_root, so the store stops before its
    // files are deleted.
    std::unique_ptr<EventStore> m_store;

    QString path(const QString &relative) const { return m_root->filePath(relative); }

    // Data, config and home all point under the temporary root; calendarFiles is the list of files
    // and folders named in the setting. Paths that do not exist are passed as they are.
    EventStore::Sources sources(const QStringList &calendarFiles = {}) const
    {
        EventStore::Sources made;
        made.dataHome = path("data");
        made.configHome = path("config");
        made.home = path("home");
        made.calendarFiles = calendarFiles;
        return made;
    }

    EventStore::Events foundOn(const std::pair<QDateTime, QDateTime> &range)
    {
        std::optional<EventStore::Events> found;
        QObject context;
        // eventsMatching answers through the callback with context as its owner; the answer is
        // caught in found.
        m_store->eventsMatching(
            range.first, range.second, &context, [&found](const EventStore::Events &events) { found = events; });
        // QTRY_VERIFY spins the event loop until the answer comes. It returns from its enclosing
        // function on failure, so it is wrapped in a void lambda; this lets foundOn still return a
        // value, an empty Events on timeout.
        [&] { QTRY_VERIFY(found); }();
        return found.value_or(EventStore::Events());
    }

    QList<CalendarEvent> eventsOn(const std::pair<QDateTime, QDateTime> &range) { return foundOn(range).events; }

    // A stand-in for the calendar server's reader that answers every query with the answer's text
    // (the query's id in place of ID); one that changes at every query tells of a change first.
    QString standInReader(const QString &answer, bool changesAtEveryQuery = false) const
    {
        const QString reader = path("reader");
        // The script loops over input lines of "command id rest". For a query it prints the answer
        // file with ID replaced by that id. When changesAtEveryQuery is set, {"changed":true} is
        // echoed for every line read, before any answer.
        const QString script
            = QStringLiteral("#!/bin/sh\nwhile read -r command id rest; do\n%2"
                             "  [ \"$command\" = query ] && printf '%s\\n' \"$(cat %1 | sed \"s/ID/$id/\")\"\n"
                             "done\n")
                  .arg(path("answer.json"),
                      changesAtEveryQuery ? QStringLiteral("  echo '{\"changed\":true}'\n") : QString());
        // An empty path tells the caller a file could not be written; callers check it with
        // QVERIFY.
        if (!CalendarText::writeFile(path("answer.json"), answer.toUtf8())
            || !CalendarText::writeFile(reader, script.toUtf8()))
            return {};
        // Owner read, write and execute, so the store can run the script directly.
        QFile::setPermissions(reader, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return reader;
    }

    QStringList titlesOn(const std::pair<QDateTime, QDateTime> &range)
    {
        QStringList titles;
        for (const CalendarEvent &found : eventsOn(range))
            titles << found.title;
        return titles;
    }

    // The desktop layouts: Evolution's built-in calendar and two switched off, a KDE resource, and a
    // folder and a file named in the setting, next to files that are not calendars.
    void writeLayout()
    {
        // The built-in calendar covers these cases: a timed Berlin event; an all-day event; a
        // weekly rule with an EXDATE on 2024-03-05 and an override moving 2024-03-12 to 20:30; and
        // a UTC event from 23:00 Berlin on the 11th to 01:00 on the 12th. It also holds an event
        // starting exactly at the next midnight, a New York event, a floating one and a daily rule
        // since 1970.
        const QString system = calendar(
            vevent("standup", "Standup",
                "DTSTART;TZID=" + Berlin + ":20240312T090000\nDTEND;TZID=" + Berlin + ":20240312T091500")
                + vevent("holiday", "Holiday", "DTSTART;VALUE=DATE:20240312\nDTEND;VALUE=DATE:20240313")
                + vevent("yoga", "Yoga",
                    "DTSTART;TZID=" + Berlin + ":20240102T190000\nDTEND;TZID=" + Berlin
                        + ":20240102T200000\nRRULE:FREQ=WEEKLY;BYDAY=TU\nEXDATE;TZID=" + Berlin + ":20240305T190000")
                + vevent("yoga", "Yoga (moved)",
                    "RECURRENCE-ID;TZID=" + Berlin + ":20240312T190000\nDTSTART;TZID=" + Berlin
                        + ":20240312T203000\nDTEND;TZID=" + Berlin + ":20240312T213000")
                + vevent("late", "Late show", "DTSTART:20240311T220000Z\nDTEND:20240312T000000Z")
                + vevent("breakfast", "Breakfast tomorrow", "DTSTART;TZID=" + Berlin + ":20240313T000000\nDURATION:PT1H")
                + vevent("call", "New York call", "DTSTART;TZID=America/New_York:20240312T080000\nDURATION:PT30M")
                + vevent("lunch", "Floating lunch", "DTSTART:20240312T123000\nDTEND:20240312T133000")
                + vevent("old", "Since 1970", "DTSTART:19700101T070000Z\nDURATION:PT10M\nRRULE:FREQ=DAILY"),
            BerlinZone);
        QVERIFY(CalendarText::writeFile(path("data/evolution/calendar/system/calendar.ics"), system.toUtf8()));
        // This calendar's source file sets Enabled=false, so "Hidden work" must not appear.
        QVERIFY(CalendarText::writeFile(path("data/evolution/calendar/work/calendar.ics"),
            calendar(vevent("w", "Hidden work", "DTSTART:20240312T100000Z")).toUtf8()));
        QVERIFY(CalendarText::writeFile(
            path("config/evolution/sources/work.source"), "[Data Source]\nDisplayName=Work\nEnabled=false\n"));
        // Enabled but Selected=false in its Calendar group, so "Unselected school" must not appear
        // either.
        QVERIFY(CalendarText::writeFile(path("data/evolution/calendar/school/calendar.ics"),
            calendar(vevent("s", "Unselected school", "DTSTART:20240312T100000Z")).toUtf8()));
        QVERIFY(CalendarText::writeFile(path("config/evolution/sources/school.source"),
            "[Data Source]\nDisplayName=School\nEnabled=true\n\n[Calendar]\nBackendName=local\nSelected=false\n"));

        QVERIFY(CalendarText::writeFile(
            path("home/kde/std.ics"), calendar(vevent("k", "KDE event", "DTSTART:20240312T150000Z")).toUtf8()));
        // Path[$e] names $HOME. With home set to path("home"), it resolves to home/kde/std.ics
        // written above, whose event is expected.
        QVERIFY(CalendarText::writeFile(
            path("config/akonadi_ical_resource_0rc"), "[General]\nDisplayName=Personal\nPath[$e]=$HOME/kde/std.ics\n"));

        // In the setting folder only a.ics is a whole calendar. The others (no END lines, four NUL
        // bytes at offset 20, plain text) must add nothing and must not stop a.ics being read.
        QVERIFY(CalendarText::writeFile(
            path("setting/a.ics"), calendar(vevent("a", "Setting event", "DTSTART:20240312T160000Z")).toUtf8()));
        QVERIFY(CalendarText::writeFile(
            path("setting/malformed.ics"), "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:garbage\r\nSUMMARY:Broken\r\n"));
        QByteArray binary = calendar(vevent("b", "Binary", "DTSTART:20240312T170000Z")).toUtf8();
        binary.insert(20, QByteArray(4, '\0'));
        QVERIFY(CalendarText::writeFile(path("setting/binary.ics"), binary));
        QVERIFY(CalendarText::writeFile(path("setting/notes.ics"), "Just some text, no calendar here.\n"));
        QVERIFY(CalendarText::writeFile(
            path("big.ics"), calendar(vevent("x", "Too big", "DTSTART:20240312T180000Z")).toUtf8()));
        QFile big(path("big.ics"));
        // One byte over EventStore::maximumFileSize, so "Too big" must be skipped.
        QVERIFY(big.resize(EventStore::maximumFileSize + 1));
        // A DATE start with no end, expected as all-day on the 12th.
        QVERIFY(CalendarText::writeFile(
            path("single.ics"), calendar(vevent("f", "Single file", "DTSTART;VALUE=DATE:20240312")).toUtf8()));
    }

private Q_SLOTS:
    // Local time becomes Berlin for day(), floating times and all-day bounds. Floating lunch at
    // 12:30 local becomes 11:30Z.
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }

    void init()
    {
        // A fresh temporary root per test, so no test sees another's files.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
    }

    void cleanup()
    {
        // Store first, then its files. Observers added on this capture the test's locals and are
        // removed so no later post reaches them.
        m_store.reset();
        m_root.reset();
        NotificationCenter::defaultCenter().removeObserver(this);
    }

    // Today's occurrences from every source that is switched on, all-day first, then by start.
    void readsTheDesktopCalendars()
    {
        writeLayout();
        // missing.ics does not exist; it must be passed over without losing the other sources.
        m_store = std::make_unique<EventStore>(
            sources({ path("setting"), path("big.ics"), path("single.ics"), path("missing.ics") }));
        const QList<CalendarEvent> found = eventsOn(day(2024, 3, 12));
        QStringList titles;
        for (const CalendarEvent &each : found)
            titles << each.title;
        // All-day events come first, then order by start. Late show began at 23:00 Berlin on the
        // 11th, and Yoga (moved) at 20:30 is last. Breakfast tomorrow starts at exactly 2024-03-13
        // 00:00 Berlin, the range's end, so it is left out.
        QCOMPARE(titles,
            (QStringList { "Holiday", "Single file", "Late show", "Since 1970", "Standup", "Floating lunch",
                "New York call", "KDE event", "Setting event", "Yoga (moved)" }));
        const auto find = [&found](const QString &title) {
            // Every title looked up here is in the list compared just above.
            return *std::find_if(
                found.cbegin(), found.cend(), [&](const CalendarEvent &e) { return e.title == title; });
        };
        QCOMPARE(find("Standup").startDate, utc("2024-03-12T08:00:00Z"));
        QCOMPARE(find("Standup").endDate, utc("2024-03-12T08:15:00Z"));
        // 08:00 in New York on 2024-03-12 is already summer time, UTC−4, which gives 12:00Z.
        QCOMPARE(find("New York call").startDate, utc("2024-03-12T12:00:00Z"));
        QCOMPARE(find("Floating lunch").startDate, utc("2024-03-12T11:30:00Z"));
        // The daily rule at 07:00Z from 1970 still yields 07:00Z on this day.
        QCOMPARE(find("Since 1970").startDate, utc("2024-03-12T07:00:00Z"));
        QCOMPARE(find("Yoga (moved)").startDate, utc("2024-03-12T19:30:00Z"));
        QVERIFY(find("Holiday").allDay);
        // An all-day event spans the local day: 00:00 Berlin in winter is 23:00Z the day before.
        QCOMPARE(find("Holiday").startDate, utc("2024-03-11T23:00:00Z"));
        QCOMPARE(find("Holiday").endDate, utc("2024-03-12T23:00:00Z"));
        QVERIFY(!find("Standup").allDay);
    }

    // A weekly rule skips its excluded date and takes its moved occurrence's place.
    void recurrences_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QDateTime>("yogaStart");
        // 2024-03-05 is the rule's EXDATE, so Yoga is absent; the null start is never compared.
        QTest::newRow("excluded") << QDate(2024, 3, 5) << QStringList { "Since 1970" } << QDateTime();
        // 19:00 Berlin in winter, UTC+1, is 18:00Z.
        QTest::newRow("next week") << QDate(2024, 3, 19) << QStringList { "Since 1970", "Yoga" }
                                   << utc("2024-03-19T18:00:00Z");
        // Summer time: 19:00 in Berlin is 17:00 UTC.
        QTest::newRow("after the clocks changed")
            << QDate(2024, 4, 2) << QStringList { "Since 1970", "Yoga" } << utc("2024-04-02T17:00:00Z");
    }

    void recurrences()
    {
        QFETCH(QDate, date);
        QFETCH(QStringList, titles);
        QFETCH(QDateTime, yogaStart);
        writeLayout();
        m_store = std::make_unique<EventStore>(sources());
        const QList<CalendarEvent> found = eventsOn(day(date.year(), date.month(), date.day()));
        QStringList shown;
        for (const CalendarEvent &each : found) {
            shown << each.title;
            // Only Yoga's start is checked; the other titles are checked by the list comparison
            // after the loop.
            if (each.title == QLatin1String("Yoga"))
                QCOMPARE(each.startDate, yogaStart);
        }
        QCOMPARE(shown, titles);
    }

    // A large calendar is parsed in pieces: an override apart from its rule, the file's time zone in
    // every piece, an alarm inside an event and components other than events change nothing.
    void largeCalendarsReadTheSame()
    {
        QString fillers;
        // A thousand events between the Yoga rule and its override, so that parsing in pieces
        // separates them.
        for (int i = 0; i < 1000; ++i)
            fillers += vevent(QStringLiteral("filler-%1").arg(i), "Filler", "DTSTART:20100101T100000Z");
        const QString events
            = vevent("yoga", "Yoga",
                  "DTSTART;TZID=" + Berlin + ":20240102T190000\nDTEND;TZID=" + Berlin
                      + ":20240102T200000\nRRULE:FREQ=WEEKLY;BYDAY=TU\nEXDATE;TZID=" + Berlin + ":20240305T190000")
            + fillers
            + vevent("standup", "Standup",
                "DTSTART;TZID=Office:20240312T090000\nDURATION:PT15M\n"
                "BEGIN:VALARM\nACTION:DISPLAY\nTRIGGER:-PT5M\nEND:VALARM")
            + QStringLiteral("BEGIN:VTODO\nUID:todo\nSUMMARY:Task\nDTSTART:20240312T100000Z\nEND:VTODO\n")
            + vevent("yoga", "Yoga (moved)",
                "RECURRENCE-ID;TZID=" + Berlin + ":20240312T190000\nDTSTART;TZID=" + Berlin
                    + ":20240312T203000\nDTEND;TZID=" + Berlin + ":20240312T213000");
        // A zone fixed at +0500 with no daylight part: Standup's 09:00 becomes 04:00Z, and its
        // 15-minute DURATION ends at 04:15Z.
        const QString office = QStringLiteral("BEGIN:VTIMEZONE\nTZID:Office\nBEGIN:STANDARD\nTZOFFSETFROM:+0500\n"
                                              "TZOFFSETTO:+0500\nDTSTART:19700101T000000\nEND:STANDARD\nEND:VTIMEZONE\n");
        QVERIFY(CalendarText::writeFile(path("big.ics"), calendar(events, BerlinZone + office).toUtf8()));
        m_store = std::make_unique<EventStore>(sources({ path("big.ics") }));
        const QList<CalendarEvent> found = eventsOn(day(2024, 3, 12));
        // The VTODO at 10:00Z that day must not count, and the override replaces the rule's own
        // 19:00 occurrence. That leaves two events.
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).title, QStringLiteral("Standup"));
        QCOMPARE(found.at(0).startDate, utc("2024-03-12T04:00:00Z"));
        QCOMPARE(found.at(0).endDate, utc("2024-03-12T04:15:00Z"));
        QCOMPARE(found.at(1).title, QStringLiteral("Yoga (moved)"));
        QCOMPARE(found.at(1).startDate, utc("2024-03-12T19:30:00Z"));
        QVERIFY(titlesOn(day(2024, 3, 5)).isEmpty());
        const QList<CalendarEvent> later = eventsOn(day(2024, 4, 2));
        QCOMPARE(later.size(), 1);
        QCOMPARE(later.at(0).startDate, utc("2024-04-02T17:00:00Z"));
        // Every filler starts at 2010-01-01 10:00Z. Those not kept are counted in more, so the
        // kept and the counted together make 1000.
        const EventStore::Events fillerDay = foundOn(day(2010, 1, 1));
        QCOMPARE(fillerDay.events.size() + fillerDay.more, qsizetype(1000));
    }

    // A desktop saves by renaming a new file over the old one; each save is seen.
    void renamesOverTheFileAreSeen()
    {
        const QString file = path("data/evolution/calendar/system/calendar.ics");
        QVERIFY(CalendarText::writeFile(file, calendar(vevent("a", "First", "DTSTART;VALUE=DATE:20240312")).toUtf8()));
        m_store = std::make_unique<EventStore>(sources());
        QCOMPARE(titlesOn(day(2024, 3, 12)), QStringList { "First" });
        int changes = 0;
        // Each notification must come from this store; cleanup removes the observer.
        NotificationCenter::defaultCenter().addObserver(
            this, EventStoreNotifications::EventStoreChanged, [&changes, this](const Notification &notification) {
                QCOMPARE(notification.sender, m_store.get());
                ++changes;
            });
        for (const QString &title : { "Second", "Third" }) {
            const int before = changes;
            QVERIFY(CalendarText::writeFile(
                file + "~", calendar(vevent("a", title, "DTSTART;VALUE=DATE:20240312")).toUtf8()));
            // rename replaces the file with a new one in one step. Each such replacement must
            // bring exactly one change notice.
            QCOMPARE(std::rename(QFile::encodeName(file + "~").constData(), QFile::encodeName(file).constData()), 0);
            QTRY_COMPARE(changes, before + 1);
            QCOMPARE(titlesOn(day(2024, 3, 12)), QStringList { title });
        }
        // A calendar switched off in its source file goes.
        QVERIFY(CalendarText::writeFile(
            path("config/evolution/sources/system-calendar.source"), "[Data Source]\nEnabled=false\n"));
        QTRY_COMPARE(changes, 3);
        QVERIFY(titlesOn(day(2024, 3, 12)).isEmpty());
    }

    // A file truncated to be written again keeps its events while the change settles; once it has
    // settled, what the file holds counts.
    void halfWrittenFilesKeepTheirEvents()
    {
        const QString file = path("setting/a.ics");
        QVERIFY(CalendarText::writeFile(file, calendar(vevent("a", "First", "DTSTART;VALUE=DATE:20240312")).toUtf8()));
        m_store = std::make_unique<EventStore>(sources({ file }));
        QCOMPARE(titlesOn(day(2024, 3, 12)), QStringList { "First" });
        QElapsedTimer sinceTruncation;
        // Truncates the file to empty, as a writer does before writing again.
        QVERIFY(CalendarText::writeFile(file, QByteArray()));
        sinceTruncation.start();
        const QStringList meanwhile = titlesOn(day(2024, 3, 12));
        // The "First" check applies only when the answer came within a quarter of
        // EventStore::changeSettleMSecs. A slow run skips it instead of failing.
        if (sinceTruncation.elapsed() < EventStore::changeSettleMSecs / 4)
            QCOMPARE(meanwhile, QStringList { "First" });
        // Once the change has settled, the empty file counts and its events go.
        QTRY_VERIFY(titlesOn(day(2024, 3, 12)).isEmpty());
    }

    // Of a crowded day the events that start earliest are kept, wherever they come from, in the order
    // they are listed otherwise; the others are counted. Here an event every minute from noon, in the
    // server's calendar or in a file, beside a file's event at 08:00.
    void crowdedDaysKeepTheEarliest_data()
    {
        QTest::addColumn<bool>("served");
        QTest::newRow("files") << false;
        QTest::newRow("the server and a file") << true;
    }

    void crowdedDaysKeepTheEarliest()
    {
        QFETCH(bool, served);
        // Breakfast at 07:00Z is earlier than every minutely event, so it is always among those
        // kept.
        QVERIFY(CalendarText::writeFile(path("setting/breakfast.ics"),
            calendar(vevent("breakfast", "Breakfast", "DTSTART:20240312T070000Z\nDURATION:PT30M")).toUtf8()));
        // 720 one-minute events from 11:00Z to 23:00Z, all inside the local day. With Breakfast
        // that is 721; keeping CalendarLimits::maximumEvents leaves 621 counted in more, as
        // asserted below.
        const QString minutely = vevent(
            "minutely", "Every minute", "DTSTART:20240312T110000Z\nDURATION:PT1M\nRRULE:FREQ=MINUTELY;COUNT=720");
        EventStore::Sources made = sources({ path("setting") });
        if (served) {
            // As the reader answers: its own first 100, and how many more.
            QStringList events;
            // Each event's start and end go in as milliseconds since the epoch. These 100 plus
            // "more":620 stand for the same 720 events the file case reads.
            for (int i = 0; i < CalendarLimits::maximumEvents; ++i)
                events << QStringLiteral(R"({"title":"Every minute","allDay":false,"start":%1,"end":%2})")
                              .arg(utc("2024-03-12T11:00:00Z").addSecs(60 * i).toMSecsSinceEpoch())
                              .arg(utc("2024-03-12T11:01:00Z").addSecs(60 * i).toMSecsSinceEpoch());
            made.calendarReader
                = standInReader(QStringLiteral(R"({"answer":"ID","files":[],"unread":[],"more":620,"events":[%1]})")
                                    .arg(events.join(u',')));
            QVERIFY(!made.calendarReader.isEmpty());
        } else {
            QVERIFY(CalendarText::writeFile(path("setting/minutely.ics"), calendar(minutely).toUtf8()));
        }
        m_store = std::make_unique<EventStore>(made);
        const EventStore::Events found = foundOn(day(2024, 3, 12));
        // In both rows the kept events are Breakfast and the minutely events from 11:00Z. In the
        // served row one served event is pushed out and joins the server's 620, which gives 621.
        QCOMPARE(found.events.size(), CalendarLimits::maximumEvents);
        QCOMPARE(found.more, qsizetype(621));
        // Served events are listed before the file's, so Breakfast comes last when served and
        // first otherwise.
        const qsizetype breakfast = served ? found.events.size() - 1 : 0;
        QCOMPARE(found.events.at(breakfast).title, QStringLiteral("Breakfast"));
        QCOMPARE(found.events.at(served ? 0 : 1).startDate, utc("2024-03-12T11:00:00Z"));
        // The 99th minutely event kept starts 98 minutes after 11:00Z, at 12:38Z. It sits at index
        // 98 when served and at 99 behind Breakfast otherwise.
        QCOMPARE(found.events.at(served ? 98 : 99).startDate, utc("2024-03-12T12:38:00Z"));
    }

    // A calendar the server could not read is read from its own file, which the server's other
    // calendars are not: one in the server's folder, named by its UID (the built-in one's folder is
    // "system", its UID "system-calendar"), and one kept in a file outside it, which the server names.
    void calendarsTheServerCouldNotRead_data()
    {
        QTest::addColumn<QString>("unread");
        QTest::addColumn<bool>("outsideFileNamed");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("none") << QString() << false << QStringList { "Served" };
        QTest::newRow("a calendar of its folder")
            << QStringLiteral(R"("work")") << false << QStringList { "Served", "Work" };
        QTest::newRow("the built-in calendar")
            << QStringLiteral(R"("system-calendar")") << false << QStringList { "Served", "Built-in" };
        QTest::newRow("a calendar in a file of its own")
            << QStringLiteral(R"("larkway-outside")") << true << QStringList { "Served", "Outside" };
    }

    void calendarsTheServerCouldNotRead()
    {
        QFETCH(QString, unread);
        QFETCH(bool, outsideFileNamed);
        QFETCH(QStringList, titles);
        QVERIFY(CalendarText::writeFile(path("data/evolution/calendar/system/calendar.ics"),
            calendar(vevent("own", "Built-in", "DTSTART:20240312T090000Z\nDURATION:PT1H")).toUtf8()));
        QVERIFY(CalendarText::writeFile(path("data/evolution/calendar/work/calendar.ics"),
            calendar(vevent("work", "Work", "DTSTART:20240312T100000Z\nDURATION:PT1H")).toUtf8()));
        QVERIFY(CalendarText::writeFile(path("elsewhere/outside.ics"),
            calendar(vevent("outside", "Outside", "DTSTART:20240312T110000Z\nDURATION:PT1H")).toUtf8()));
        EventStore::Sources made = sources();
        // Names the outside file and /dev/zero as files the server could not read. Only the
        // outside file's event is expected, so /dev/zero must add nothing.
        const QString unreadFiles = outsideFileNamed
            ? QStringLiteral(R"("%1","%2")").arg(path("elsewhere/outside.ics"), QStringLiteral("/dev/zero"))
            : QString();
        // The served answer has one all-day event. In the "none" row it is all there is, since the
        // server's own calendar files are not read as well.
        made.calendarReader
            = standInReader(QStringLiteral(R"({"answer":"ID","files":[],"unread":[%1],)"
                                           R"("unreadFiles":[%2],"more":0,"events":[)"
                                           R"({"title":"Served","allDay":true,"startDate":"2024-03-12"}]})")
                                .arg(unread, unreadFiles));
        m_store = std::make_unique<EventStore>(made);
        QCOMPARE(titlesOn(day(2024, 3, 12)), titles);
    }

    // Whatever brings it, a change is read once a second at most: here a calendar being synced, whose
    // server tells of a change at every query and writes its events into its own file, while a window
    // asks again at each change. Each change brings the next as soon as the pace allows, so that the
    // pace alone spaces them. (Each write and each notice brought a query at once.)
    void changesAreReadOnceASecondAtMost()
    {
        const QString own = path("data/evolution/calendar/system/calendar.ics");
        int synced = 0;
        // Each call writes one more event than the last and renames the file over the calendar, so
        // every call is a real change.
        const auto sync = [&own, &synced] {
            QString written;
            for (int event = 0; event <= synced; ++event)
                written += vevent(QStringLiteral("synced-%1").arg(event), "Synced", "DTSTART:20240312T120000Z");
            ++synced;
            return CalendarText::writeFile(own + "~", calendar(written).toUtf8())
                && std::rename(QFile::encodeName(own + "~").constData(), QFile::encodeName(own).constData()) == 0;
        };
        QVERIFY(sync());
        EventStore::Sources made = sources();
        // With true, the script says a change happened before each answer, so every query brings
        // another change.
        made.calendarReader
            = standInReader(QStringLiteral(R"({"answer":"ID","files":[],"unread":[],"events":[]})"), true);
        QVERIFY(!made.calendarReader.isEmpty());
        QElapsedTimer run;
        run.start();
        m_store = std::make_unique<EventStore>(made);
        QList<qint64> announcedAt;
        QObject window;
        bool synchronised = true;
        NotificationCenter::defaultCenter().addObserver(
            this, EventStoreNotifications::EventStoreChanged, [&](const Notification &) {
                announcedAt.append(run.elapsed());
                synchronised = synchronised && sync();
                // Asks again at each notice, as a window would; no answer is needed.
                m_store->eventsMatching(day(2024, 3, 12).first, day(2024, 3, 12).second, &window, {});
            });
        foundOn(day(2024, 3, 12));
        // A positive id shows the reader process was started by the first query.
        const qint64 reader = m_store->calendarServer()->readerProcessId();
        QVERIFY(reader > 0);
        constexpr int changes = 4;
        QTRY_VERIFY_WITH_TIMEOUT(announcedAt.size() >= changes, 60000);
        QVERIFY(synchronised);
        // The nth change, counted from none, came n seconds after the store began at the soonest (a timer
        // keeps to the millisecond: a little slack for the rounding).
        for (qsizetype change = 0; change < announcedAt.size(); ++change)
            QVERIFY2(announcedAt.at(change) >= change * CalendarLimits::changeNoticeIntervalMSecs - 2 * change,
                qPrintable(QStringLiteral("change %1 came after %2 ms").arg(change).arg(announcedAt.at(change))));
        // At most two queries beyond one per change, so the extra queries did not each reach the
        // reader.
        QVERIFY(m_store->calendarServer()->queriesSent() <= quint64(announcedAt.size() + 2));
        // The same reader process served the whole run; it was not restarted.
        QCOMPARE(m_store->calendarServer()->readerProcessId(), reader);
    }

    // The setting's files are followed as it changes.
    void settingChangesAreFollowed()
    {
        QVERIFY(CalendarText::writeFile(
            path("setting/a.ics"), calendar(vevent("a", "Setting event", "DTSTART:20240312T160000Z")).toUtf8()));
        m_store = std::make_unique<EventStore>(sources());
        QVERIFY(titlesOn(day(2024, 3, 12)).isEmpty());
        // A folder in the setting stands for the calendar files inside it, as calendarFilePaths
        // shows next.
        m_store->setCalendarFiles({ path("setting") });
        QCOMPARE(m_store->calendarFilePaths(), QStringList { path("setting/a.ics") });
        QCOMPARE(titlesOn(day(2024, 3, 12)), QStringList { "Setting event" });
    }
};

QTEST_GUILESS_MAIN(tst_EventStore)
#include "tst_EventStore.moc"
