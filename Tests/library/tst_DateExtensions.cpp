// SPDX-License-Identifier: MIT
#include "library/DateExtensions.h"

#include <QSignalSpy>
#include <QTest>

using namespace DateExtensions;

class tst_DateExtensions : public QObject
{
    Q_OBJECT
public:
    // The system zone is Berlin, which every local expectation below depends on.
    static void initMain() { qputenv("TZ", "Europe/Berlin"); }

private Q_SLOTS:
    // The default locale is reset before each function so a change made by one test does not
    // affect the next.
    void init() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    // Output uses the system zone with a numeric offset. 22:59:59 UTC in winter reads 23:59:59
    // +0100, and 10:00 UTC in July reads 12:00:00 +0200. An invalid QDateTime gives an empty
    // string.
    void description()
    {
        QCOMPARE(descriptionWithDefaultTimeZone(QDateTime(QDate(2015, 12, 31), QTime(22, 59, 59), QTimeZone::utc())),
            QStringLiteral("2015-12-31 23:59:59 +0100"));
        QCOMPARE(descriptionWithDefaultTimeZone(QDateTime(QDate(2015, 7, 1), QTime(10, 0), QTimeZone::utc())),
            QStringLiteral("2015-07-01 12:00:00 +0200"));
        QCOMPARE(descriptionWithDefaultTimeZone(QDateTime()), QString());
    }

    // With GMT, the UTC reading ends in Z. Without it, the Berlin reading has no suffix, so
    // 23:59:59 UTC becomes 00:59:59 on 1 January 2016. Date-only rows drop the time.
    void iso8601Strings_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<bool>("includeTime");
        QTest::addColumn<bool>("useGMT");
        QTest::addColumn<QString>("text");
        const QDateTime newYear(QDate(2015, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
        QTest::newRow("GMT with time") << newYear << true << true << "20151231T235959Z";
        QTest::newRow("GMT date") << newYear << false << true << "20151231";
        QTest::newRow("local with time") << newYear << true << false << "20160101T005959";
        QTest::newRow("local date") << newYear << false << false << "20160101";
        // The instant the clocks go forward reads as the local time that follows the gap.
        QTest::newRow("summer time starts")
            << QDateTime(QDate(2015, 3, 29), QTime(1, 0), QTimeZone::utc()) << true << false << "20150329T030000";
        // 01:00 UTC is the moment summer time ends, so the clock reads the repeated 02:00 in CET.
        QTest::newRow("summer time ends")
            << QDateTime(QDate(2015, 10, 25), QTime(1, 0), QTimeZone::utc()) << true << false << "20151025T020000";
    }
    void iso8601Strings()
    {
        QFETCH(QDateTime, date);
        QFETCH(bool, includeTime);
        QFETCH(bool, useGMT);
        QTEST(ISO8601DateStringWithCalendarIncludeTimeUseGMT(date, std::nullopt, includeTime, useGMT), "text");
    }

    void iso8601Dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<bool>("hasZone");
        QTest::newRow("GMT") << "20151231T235959Z"
                             << QDateTime(QDate(2015, 12, 31), QTime(23, 59, 59), QTimeZone::utc()) << true;
        QTest::newRow("offset") << "2015-12-31T10:30+01:30"
                                << QDateTime(QDate(2015, 12, 31), QTime(9, 0), QTimeZone::utc()) << true;
        // Zone-less texts resolve to local midnight in the calendar's Berlin zone, which is 23:00
        // UTC the day before in winter. 2015-W01-1 thus becomes Monday 29 December 2014, and day
        // 365 becomes 31 December.
        QTest::newRow("local midnight") << "2015-12-31"
                                        << QDateTime(QDate(2015, 12, 30), QTime(23, 0), QTimeZone::utc()) << false;
        // A Sunday-first week: the ISO Sunday of week 53 is 3 January 2016.
        QTest::newRow("week date") << "2015-W53-7" << QDateTime(QDate(2016, 1, 2), QTime(23, 0), QTimeZone::utc())
                                   << false;
        QTest::newRow("week one") << "2015-W01-1" << QDateTime(QDate(2014, 12, 28), QTime(23, 0), QTimeZone::utc())
                                  << false;
        QTest::newRow("ordinal") << "2015-365" << QDateTime(QDate(2015, 12, 30), QTime(23, 0), QTimeZone::utc())
                                 << false;
    }
    void iso8601Dates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, date);
        QFETCH(bool, hasZone);
        Calendar calendar = Calendar::nonLeakyCurrentCalendar();
        calendar.setTimeZone(QTimeZone("Europe/Berlin"));
        // The zone starts as a valid UTC+2 zone and must stay valid only when the text carries its
        // own zone.
        QTimeZone zone(7200);
        QCOMPARE(dateWithISO8601DateStringCalendarTimeZoneOfDate(text, calendar, &zone), std::optional(date));
        QCOMPARE(zone.isValid(), hasZone);
        // The calendar given keeps its own zone.
        QCOMPARE(calendar.timeZone(), QTimeZone("Europe/Berlin"));
    }

    void malformedIso8601DateIsNone()
    {
        // The same malformed year as in the CalendarDate test gives nullopt, the same warning and
        // an invalid zone.
        QTest::ignoreMessage(QtWarningMsg, "Warning: Malformed date string 2015.");
        QTimeZone zone(7200);
        QCOMPARE(
            dateWithISO8601DateStringCalendarTimeZoneOfDate(QStringLiteral("2015"), std::nullopt, &zone), std::nullopt);
        QVERIFY(!zone.isValid());
    }

    // The full form with weekday, time and GMT parses, and here the month may be given as a
    // number. A bare date without the weekday, time and zone gives nullopt.
    void rfc1123()
    {
        QCOMPARE(dateWithRFC1123DateStringCalendar(QStringLiteral("Thu, 31 12 2015 23:59:59 GMT")),
            std::optional(QDateTime(QDate(2015, 12, 31), QTime(23, 59, 59), QTimeZone::utc())));
        // The month field reads a month name as well, so real RFC 1123 texts parse.
        QCOMPARE(dateWithRFC1123DateStringCalendar(QStringLiteral("Thu, 31 Dec 2015 23:59:59 GMT")),
            std::optional(QDateTime(QDate(2015, 12, 31), QTime(23, 59, 59), QTimeZone::utc())));
        QCOMPARE(dateWithRFC1123DateStringCalendar(QStringLiteral("31 Dec 2015")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_DateExtensions)
#include "tst_DateExtensions.moc"
