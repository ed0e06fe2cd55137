// SPDX-License-Identifier: MIT
#include "library/Calendar.h"
#include "library/DateFormatter.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Gives a fresh calendar with its locale and time zone set; Berlin is the default zone.
Calendar calendarFor(const char *locale, const char *zone = "Europe/Berlin")
{
    Calendar calendar = Calendar::nonLeakyCurrentCalendar();
    calendar.setLocale(QLocale(QString::fromLatin1(locale)));
    calendar.setTimeZone(QTimeZone(zone));
    return calendar;
}

// Uses only the year, month and day; era and time fields are ignored.
QDate dateOf(const DateComponents &c)
{
    return QDate(int(c.year), int(c.month), int(c.day));
}

}

class tst_Calendar : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls initMain before the application is created, so the system zone is Berlin on
    // every machine.
    static void initMain() { qputenv("TZ", "Europe/Berlin"); }

private Q_SLOTS:
    // Runs before each test function; names() changes the default locale, and this resets it.
    void init() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    // Weekdays run from 1 for Sunday to 7 for Saturday, so de_DE starts on Monday, 2. The last
    // weekday is the day before the first, with wraparound: a first weekday of 4 gives 3.
    void weekRulesFollowTheLocale()
    {
        QCOMPARE(calendarFor("en_US").firstWeekday(), 1);
        QCOMPARE(calendarFor("en_US").lastWeekday(), 7);
        QCOMPARE(calendarFor("de_DE").firstWeekday(), 2);
        QCOMPARE(calendarFor("de_DE").lastWeekday(), 1);
        QCOMPARE(calendarFor("de_DE").minimumDaysInFirstWeek(), 4);
        // An explicit first weekday survives a change of locale.
        Calendar calendar = calendarFor("en_US");
        calendar.setFirstWeekday(4);
        calendar.setLocale(QLocale(QStringLiteral("de_DE")));
        QCOMPARE(calendar.firstWeekday(), 4);
        QCOMPARE(calendar.lastWeekday(), 3);
    }

    void calendarIdentifiers()
    {
        // The test fails unless fastCurrentCalendar logs this exact debug message.
        QTest::ignoreMessage(
            QtDebugMsg, "-[NSCalendar fastCurrentCalendar] is deprecated and shouldn't be used anymore.");
        QCOMPARE(Calendar::fastCurrentCalendar().calendarIdentifier(), Calendar::Gregorian);
        QVERIFY(Calendar::calendarWithCalendarIdentifier(Calendar::Gregorian));
        QVERIFY(!Calendar::calendarWithCalendarIdentifier(QStringLiteral("no-such-calendar")));
        const auto buddhist = Calendar::calendarWithCalendarIdentifier(QStringLiteral("buddhist"));
        QVERIFY(buddhist);
        // The Buddhist era counts 543 years ahead of the Gregorian one: 2015 + 543 = 2558.
        QCOMPARE(buddhist->components(Calendar::Year, QDateTime(QDate(2015, 6, 1), QTime(12, 0))).year, 2558);
    }

    // The grid always has at least five rows. February 2015 fills four weeks from Sunday the 1st,
    // yet gets 35 cells that run to March 7. August 2015 starts on a Saturday and needs six rows,
    // from July 26. In de_DE, February 2015 starts on a Sunday, so the grid starts on the Monday
    // before, January 26.
    void monthGrid_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDate>("month");
        QTest::addColumn<bool>("sixthWeek");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QDate>("first");
        // February 2015 starts on a Sunday and spans exactly four weeks.
        QTest::newRow("four weeks, Sunday first")
            << "en_US"
            << "Europe/Berlin" << QDate(2015, 2, 14) << false << 35 << QDate(2015, 2, 1);
        QTest::newRow("four weeks, sixth week asked")
            << "en_US"
            << "Europe/Berlin" << QDate(2015, 2, 14) << true << 42 << QDate(2015, 2, 1);
        QTest::newRow("six weeks") << "en_US"
                                   << "Europe/Berlin" << QDate(2015, 8, 20) << false << 42 << QDate(2015, 7, 26);
        QTest::newRow("Monday first") << "de_DE"
                                      << "Europe/Berlin" << QDate(2015, 2, 14) << false << 35 << QDate(2015, 1, 26);
        // Day 1 on the first weekday, in a locale whose first week needs four days.
        QTest::newRow("day 1 on first weekday")
            << "de_DE"
            << "Europe/Berlin" << QDate(2015, 6, 30) << false << 35 << QDate(2015, 6, 1);
        QTest::newRow("summer time starts")
            << "de_DE"
            << "Europe/Berlin" << QDate(2015, 3, 29) << false << 42 << QDate(2015, 2, 23);
        // Clocks jump from 00:00 to 01:00 on 4 November 2018: that day has no midnight.
        QTest::newRow("day without midnight")
            << "pt_BR"
            << "America/Sao_Paulo" << QDate(2018, 11, 4) << false << 35 << QDate(2018, 10, 28);
    }
    // The cells are consecutive days; each has era 1 and no hour, because only era, year, month
    // and day were asked for.
    void monthGrid()
    {
        QFETCH(QString, locale);
        QFETCH(QString, zone);
        QFETCH(QDate, month);
        QFETCH(bool, sixthWeek);
        QFETCH(int, cells);
        QFETCH(QDate, first);
        Calendar calendar = calendarFor(locale.toLatin1(), zone.toLatin1());
        const QDateTime date(month, QTime(15, 0), QTimeZone(zone.toLatin1()));
        const QList<DateComponents> layout
            = calendar.dateComponentsLayoutOfMonthForDateComponentsAlwaysIncludeSixthWeek(
                date, Calendar::Era | Calendar::Year | Calendar::Month | Calendar::Day, sixthWeek);
        QCOMPARE(layout.size(), cells);
        for (int i = 0; i < layout.size(); ++i) {
            QCOMPARE(dateOf(layout[i]), first.addDays(i));
            QCOMPARE(layout[i].era, 1);
            QCOMPARE(layout[i].hour, DateComponents::Undefined);
        }
        // The short form always has six weeks of era, year, month and day.
        const QList<DateComponents> full = calendar.dateComponentsLayoutOfMonthForDate(date);
        QCOMPARE(full.size(), 42);
        QCOMPARE(full.first(), layout.first());
        // An invalid date gives an empty layout.
        QVERIFY(calendar.dateComponentsLayoutOfMonthForDate(QDateTime()).isEmpty());

        // The day-number layout agrees with the grid.
        const QList<int> numbers = calendar.layoutOfMonthForDate(date);
        QCOMPARE(numbers.size(), 42);
        for (int i = 0; i < 42; ++i) {
            const QDate day = first.addDays(i);
            QCOMPARE(numbers[i], day.month() == month.month() ? day.day() : -1);
        }
    }

    // Cell 7 is October 28 + 7 = November 4, whose first moment is 01:00; cell 8 starts at a
    // normal midnight.
    void gridCellsFormDaysInTheCalendar()
    {
        // The month calendar turns each cell back into the first moment of its day.
        Calendar calendar = calendarFor("pt_BR", "America/Sao_Paulo");
        const QDateTime date(QDate(2018, 11, 10), QTime(12, 0), QTimeZone("America/Sao_Paulo"));
        const QList<DateComponents> layout = calendar.dateComponentsLayoutOfMonthForDate(date);
        const QDateTime fourth = *calendar.dateFromComponents(layout[7]);
        QCOMPARE(fourth.toTimeZone(QTimeZone("America/Sao_Paulo")).date(), QDate(2018, 11, 4));
        QCOMPARE(fourth.toTimeZone(QTimeZone("America/Sao_Paulo")).time(), QTime(1, 0));
        QCOMPARE(*calendar.dateFromComponents(layout[8]),
            QDateTime(QDate(2018, 11, 5), QTime(0, 0), QTimeZone("America/Sao_Paulo")));
    }

    void componentsAndArithmetic()
    {
        const Calendar calendar = calendarFor("en_US");
        const QDateTime date(QDate(2015, 3, 28), QTime(10, 15, 30), QTimeZone("Europe/Berlin"));
        const DateComponents c = calendar.components(
            Calendar::Year | Calendar::Month | Calendar::Day | Calendar::Hour | Calendar::Weekday | Calendar::Quarter,
            date);
        QCOMPARE(c.year, 2015);
        QCOMPARE(c.month, 3);
        QCOMPARE(c.day, 28);
        QCOMPARE(c.hour, 10);
        // 28 March 2015 is a Saturday, 7; a unit that was not asked for, such as the minute, stays
        // Undefined.
        QCOMPARE(c.weekday, 7);
        QCOMPARE(c.quarter, 1);
        QCOMPARE(c.minute, DateComponents::Undefined);
        // A day later across the change to summer time keeps the wall-clock time: 23 hours.
        const QDateTime next = *calendar.dateByAddingUnitValueToDate(Calendar::Day, 1, date);
        // Berlin changes to summer time on 29 March 2015, so the day from 10:15 to 10:15 lasts 23
        // hours.
        QCOMPARE(date.secsTo(next), 23 * 3600);
        QCOMPARE(calendar.components(Calendar::Hour, next).hour, 10);
        // Going back one month from March 28 keeps the day and the wall-clock time.
        QCOMPARE(*calendar.dateByAddingUnitValueToDate(Calendar::Month, -1, date),
            QDateTime(QDate(2015, 2, 28), QTime(10, 15, 30), QTimeZone("Europe/Berlin")));
        // Out-of-range components roll over: day 365 with no month is the last day of 2015.
        DateComponents ordinal;
        ordinal.year = 2015;
        ordinal.day = 365;
        QCOMPARE(*calendar.dateFromComponents(ordinal),
            QDateTime(QDate(2015, 12, 31), QTime(0, 0), QTimeZone("Europe/Berlin")));
    }

    // The short names start with the calendar's first weekday: Sunday for en_US, Monday for de_DE.
    void names_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("shortNames");
        QTest::addColumn<QString>("firstFullName");
        QTest::addColumn<QString>("title");
        QTest::newRow("en_US") << "en_US" << QStringList { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" } << "Sunday"
                               << "February 2015";
        QTest::newRow("de_DE") << "de_DE" << QStringList { "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa.", "So." } << "Montag"
                               << "Februar 2015";
    }
    void names()
    {
        QFETCH(QString, locale);
        // Names and the title follow the current locale; the week starts with the calendar's first weekday.
        QLocale::setDefault(QLocale(locale));
        const Calendar calendar = calendarFor(locale.toLatin1());
        QTEST(calendar.shortWeekdayNames(), "shortNames");
        QCOMPARE(calendar.weekdayNames().size(), 7);
        QTEST(calendar.weekdayNames().first(), "firstFullName");
        const DateFormatter title = calendar.miniCalendarDateFormatter();
        // The format "MMMM y" gives the full month name and the year, as in the title column.
        QCOMPARE(title.dateFormat(), QStringLiteral("MMMM y"));
        QTEST(title.stringFromDate(QDateTime(QDate(2015, 2, 14), QTime(12, 0))), "title");
    }

    void namesFromAnyWeekday()
    {
        const Calendar calendar = calendarFor("en_US");
        // With 1 for Sunday, 3 is Tuesday, and the list wraps around to end on Monday.
        QCOMPARE(calendar.weekdayNamesStartingWithWeekday(3),
            (QStringList { "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday", "Monday" }));
        const QStringList months = calendar.monthNames();
        QCOMPARE(months.size(), 12);
        QCOMPARE(months.first(), QStringLiteral("January"));
        QCOMPARE(months.last(), QStringLiteral("December"));
        // A calendar in a zone far from the system's still names the right days.
        const Calendar pacific = calendarFor("en_US", "Pacific/Kiritimati");
        QCOMPARE(pacific.shortWeekdayNames().first(), QStringLiteral("Sun"));
    }
};

// QTEST_GUILESS_MAIN runs these tests under a QCoreApplication, with initMain called first.
QTEST_GUILESS_MAIN(tst_Calendar)
#include "tst_Calendar.moc"
