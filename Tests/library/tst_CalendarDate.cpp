// SPDX-License-Identifier: MIT
#include "library/CalendarDate.h"
#include "library/DateExtensions.h"
#include "platform/Clock.h"

#include <QTest>

namespace {

QDateTime at(const char *zone, QDate day, QTime time)
{
    return QDateTime(day, time, QTimeZone(zone));
}

QDateTime utc(QDate day, QTime time)
{
    return QDateTime(day, time, QTimeZone::utc());
}

QDateTime inBerlin(QDate day, QTime utcTime)
{
    return utc(day, utcTime).toTimeZone(QTimeZone("Europe/Berlin"));
}

}

class tst_CalendarDate : public QObject
{
    Q_OBJECT
public:
    static void initMain() { qputenv("TZ", "Europe/Berlin"); }

private Q_SLOTS:
    void cleanup() { Clock::shared().unfreeze(); }

    // Each row gives a local time and the two next-hour results. Both expected results and the two
    // second counts are read in the zone of that row's date.
    void hours_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("secondOfDay");
        QTest::addColumn<int>("secondOfHour");
        QTest::addColumn<QDateTime>("nextHour");
        // This column matches nextHour except during hour 23. In hour 23 it stays at 23:00 of the
        // same day instead of rolling to midnight.
        QTest::addColumn<QDateTime>("nextHourExceptAt23rdHour");
        const QDate june(2015, 6, 1);
        // 22:40:10 is 22 × 3600 + 40 × 60 + 10 = 81610 seconds into the day and 40 × 60 + 10 =
        // 2410 seconds into the hour.
        QTest::newRow("22:40:10") << at("Europe/Berlin", june, QTime(22, 40, 10)) << 81610 << 2410
                                  << at("Europe/Berlin", june, QTime(23, 0)) << at("Europe/Berlin", june, QTime(23, 0));
        QTest::newRow("23:40:10") << at("Europe/Berlin", june, QTime(23, 40, 10)) << 85210 << 2410
                                  << at("Europe/Berlin", june.addDays(1), QTime(0, 0))
                                  << at("Europe/Berlin", june, QTime(23, 0));
        // At exactly 23:00 the next hour is still midnight. The 23rd-hour variant gives back 23:00
        // itself, the same moment as the input.
        QTest::newRow("23:00:00") << at("Europe/Berlin", june, QTime(23, 0)) << 82800 << 0
                                  << at("Europe/Berlin", june.addDays(1), QTime(0, 0))
                                  << at("Europe/Berlin", june, QTime(23, 0));
        // The 500 ms are dropped, not rounded. The row counts 86399 seconds into the day and 3599
        // into the hour, not 86400 and 3600.
        QTest::newRow("23:59:59.500") << at("Europe/Berlin", june, QTime(23, 59, 59, 500)) << 86399 << 3599
                                      << at("Europe/Berlin", june.addDays(1), QTime(0, 0))
                                      << at("Europe/Berlin", june, QTime(23, 0));
        // Midnight is second 0 of both the day and the hour. Both variants move on to 01:00.
        QTest::newRow("midnight") << at("Europe/Berlin", june, QTime(0, 0)) << 0 << 0
                                  << at("Europe/Berlin", june, QTime(1, 0)) << at("Europe/Berlin", june, QTime(1, 0));
        // The hour is read in the date's own zone, not the system's.
        QTest::newRow("23rd hour in Tokyo")
            << at("Asia/Tokyo", june, QTime(23, 30)) << 84600 << 1800 << at("Asia/Tokyo", june.addDays(1), QTime(0, 0))
            << at("Asia/Tokyo", june, QTime(23, 0));
        // Kolkata is UTC+05:30, so hours are the zone's own local hours. 10:15 is 10 × 3600 + 15 ×
        // 60 = 36900 seconds, and the next hour is 11:00 local, which is not a full hour in UTC.
        QTest::newRow("half-hour zone") << at("Asia/Kolkata", june, QTime(10, 15)) << 36900 << 900
                                        << at("Asia/Kolkata", june, QTime(11, 0))
                                        << at("Asia/Kolkata", june, QTime(11, 0));
        // Clocks go forward at 02:00 CET to 03:00 CEST: half an hour later is 03:00.
        QTest::newRow("spring forward") << inBerlin(QDate(2015, 3, 29), QTime(0, 30)) << 5400 << 1800
                                        << utc(QDate(2015, 3, 29), QTime(1, 0))
                                        << at("Europe/Berlin", QDate(2015, 3, 29), QTime(3, 0));
        // Clocks go back at 03:00 CEST to 02:00 CET: from the first 02:30 the next full hour is the second 02:00.
        QTest::newRow("fall back") << inBerlin(QDate(2015, 10, 25), QTime(0, 30)) << 9000 << 1800
                                   << utc(QDate(2015, 10, 25), QTime(1, 0)) << utc(QDate(2015, 10, 25), QTime(1, 0));
        // Lord Howe Island's clocks go forward half an hour at 02:00: a quarter of an hour after 01:45 the
        // wall clock shows 02:30.
        QTest::newRow("half-hour clock change") << at("Australia/Lord_Howe", QDate(2015, 10, 4), QTime(1, 45)) << 6300
                                                << 2700 << at("Australia/Lord_Howe", QDate(2015, 10, 4), QTime(2, 30))
                                                << at("Australia/Lord_Howe", QDate(2015, 10, 4), QTime(2, 30));
    }
    // The CalendarDate is built with the row's own zone, so all readings happen there and not in
    // the system's Berlin zone. The last two checks require both next-hour results to keep that
    // zone.
    void hours()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, nextHour);
        QFETCH(QDateTime, nextHourExceptAt23rdHour);
        const CalendarDate calendarDate = *CalendarDate::calendarDateFromDate(date, date.timeZone());
        QTEST(calendarDate.secondOfDay(), "secondOfDay");
        QTEST(calendarDate.secondOfHour(), "secondOfHour");
        // QDateTime equality compares instants. A UTC expectation in the clock-change rows
        // therefore matches a Berlin result for the same moment, and the zone is checked
        // separately below.
        QCOMPARE(calendarDate.dateToNextHour().date(), nextHour);
        QCOMPARE(calendarDate.dateToNextHourExceptAt23rdHour().date(), nextHourExceptAt23rdHour);
        QCOMPARE(calendarDate.dateToNextHour().timeZone(), calendarDate.timeZone());
        QCOMPARE(calendarDate.dateToNextHourExceptAt23rdHour().timeZone(), calendarDate.timeZone());
    }

    // withCurrentTime is the date's own calendar day combined with the frozen now's time of day in
    // the system zone. For example, 13:14:15.900 UTC in July is 15:14:15 in Berlin, with the
    // fraction dropped. withoutCurrentTime is the same day at 12:00 UTC.
    void currentTime_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("withCurrentTime");
        QTest::addColumn<QDateTime>("withoutCurrentTime");
        QTest::newRow("same day") << at("Europe/Berlin", QDate(2015, 6, 1), QTime(8, 0))
                                  << utc(QDate(2015, 7, 4), QTime(13, 14, 15, 900))
                                  << at("Europe/Berlin", QDate(2015, 6, 1), QTime(15, 14, 15))
                                  << utc(QDate(2015, 6, 1), QTime(12, 0));
        // The day is the date's own (1 June in Tokyo is still 31 May in Berlin and GMT).
        QTest::newRow("day of the date's zone")
            << at("Asia/Tokyo", QDate(2015, 6, 1), QTime(2, 0)) << utc(QDate(2015, 7, 4), QTime(23, 30))
            << at("Europe/Berlin", QDate(2015, 6, 1), QTime(1, 30)) << utc(QDate(2015, 6, 1), QTime(12, 0));
        // The present time of day is the system zone's, on the day the clocks change.
        QTest::newRow("clock change day")
            << at("Europe/Berlin", QDate(2015, 10, 25), QTime(12, 0)) << utc(QDate(2015, 1, 10), QTime(3, 0))
            << utc(QDate(2015, 10, 25), QTime(3, 0)) << utc(QDate(2015, 10, 25), QTime(12, 0));
    }
    // Freezing the shared clock makes "now" fixed for the call, and cleanup releases it. The
    // result with the current time must be in the system zone and the one without it in UTC.
    void currentTime()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, withCurrentTime);
        QFETCH(QDateTime, withoutCurrentTime);
        Clock::shared().freeze(now);
        const CalendarDate calendarDate(date, date.timeZone());
        QCOMPARE(calendarDate.dateWithCurrentTime().date(), withCurrentTime);
        QCOMPARE(calendarDate.dateWithCurrentTime().timeZone(), QTimeZone::systemTimeZone());
        QCOMPARE(calendarDate.dateWithoutCurrentTime().date(), withoutCurrentTime);
        QCOMPARE(calendarDate.dateWithoutCurrentTime().timeZone(), QTimeZone::utc());
    }

    void conversions()
    {
        // 2015-12-31 23:30 UTC falls on a different calendar day in Berlin and Tokyo, so the
        // chosen zone shows in the date parts.
        const QDateTime instant = utc(QDate(2015, 12, 31), QTime(23, 30));
        // An absent optional and an invalid QDateTime both give nullopt, whether or not a zone is
        // passed.
        QCOMPARE(CalendarDate::calendarDateFromDate(std::optional<QDateTime>()), std::nullopt);
        QCOMPARE(CalendarDate::calendarDateFromDate(QDateTime()), std::nullopt);
        QCOMPARE(CalendarDate::calendarDateFromDate(std::nullopt, QTimeZone("Asia/Tokyo")), std::nullopt);

        // The one-argument overload uses the system zone. In Berlin, UTC+1 in winter, 23:30 UTC
        // reads as 00:30 on 1 January 2016.
        const CalendarDate local = *CalendarDate::calendarDateFromDate(instant);
        QCOMPARE(local.timeZone(), QTimeZone::systemTimeZone());
        QCOMPARE(local.date().date(), QDate(2016, 1, 1));
        const CalendarDate tokyo = *CalendarDate::calendarDateFromDate(instant, QTimeZone("Asia/Tokyo"));
        QCOMPARE(tokyo.timeZone(), QTimeZone("Asia/Tokyo"));
        // Tokyo is UTC+9: 23:30 plus 9 hours is 08:30 on the next day.
        QCOMPARE(tokyo.date().time(), QTime(8, 30));
        // A calendar date stays in its zone.
        QCOMPARE(CalendarDate::calendarDateFromDate(std::optional(tokyo)), std::optional(tokyo));

        // Converting back drops the zone and yields the instant. The Tokyo and local dates
        // therefore both equal the original UTC time.
        QCOMPARE(DateExtensions::dateFromCalendarDate(std::nullopt), std::nullopt);
        QCOMPARE(DateExtensions::dateFromCalendarDate(tokyo), std::optional(instant));
        QCOMPARE(DateExtensions::dateFromCalendarDate(local), std::optional(instant));
    }

    // Every row formats 2015-12-31 23:30 UTC in basic form. Without GMT, the digits are the zone's
    // local reading with no suffix: Tokyo UTC+9 gives 08:30 on the next day and New York UTC−5
    // gives 18:30. With GMT, the UTC reading ends in Z whatever the zone.
    void iso8601Strings_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<bool>("includeTime");
        QTest::addColumn<bool>("useGMT");
        QTest::addColumn<QString>("text");
        QTest::newRow("Tokyo with time") << "Asia/Tokyo" << true << false << "20160101T083000";
        QTest::newRow("Tokyo date") << "Asia/Tokyo" << false << false << "20160101";
        QTest::newRow("New York with time") << "America/New_York" << true << false << "20151231T183000";
        QTest::newRow("GMT with time") << "Asia/Tokyo" << true << true << "20151231T233000Z";
    }
    void iso8601Strings()
    {
        QFETCH(QString, zone);
        QFETCH(bool, includeTime);
        QFETCH(bool, useGMT);
        // QTimeZone takes its IANA id as bytes, so the column's string is converted with toLatin1.
        const CalendarDate date(utc(QDate(2015, 12, 31), QTime(23, 30)), QTimeZone(zone.toLatin1()));
        QTEST(date.ISO8601DateStringWithCalendarIncludeTimeUseGMT(std::nullopt, includeTime, useGMT), "text");
        // A calendar given in another zone is read in the date's zone.
        Calendar calendar = Calendar::nonLeakyCurrentCalendar();
        // Each row is checked a second time against the same expected text, this time with a
        // calendar set to a zone that matches none of the rows.
        calendar.setTimeZone(QTimeZone("Pacific/Honolulu"));
        QTEST(date.ISO8601DateStringWithCalendarIncludeTimeUseGMT(calendar, includeTime, useGMT), "text");
    }

    // hasZone says whether the text names its own zone. For example, 10:30+01:30 is 10:30 − 1:30 =
    // 09:00 UTC with an offset of 5400 s. Text without a designator is read in the system zone, so
    // 10:30 in Berlin winter is 09:30 UTC.
    void iso8601Dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<bool>("hasZone");
        QTest::newRow("GMT") << "20151231T235959Z" << utc(QDate(2015, 12, 31), QTime(23, 59, 59)) << QTimeZone::utc()
                             << true;
        QTest::newRow("offset") << "2015-12-31T10:30+01:30" << utc(QDate(2015, 12, 31), QTime(9, 0)) << QTimeZone(5400)
                                << true;
        QTest::newRow("no zone") << "2015-12-31T10:30" << utc(QDate(2015, 12, 31), QTime(9, 30))
                                 << QTimeZone::systemTimeZone() << false;
    }
    void iso8601Dates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, instant);
        QFETCH(QTimeZone, zone);
        QFETCH(bool, hasZone);
        // The out-parameter starts as a valid UTC+2 zone so the test can see it replaced. It must
        // end valid with the text's offset when the text names a zone, and invalid otherwise.
        QTimeZone zoneOfDate(7200);
        const std::optional<CalendarDate> date
            = CalendarDate::withISO8601DateStringCalendarTimeZoneOfDate(text, std::nullopt, &zoneOfDate);
        QVERIFY(date);
        QCOMPARE(date->date(), instant);
        // Offsets are compared at the parsed instant because the system zone's offset changes over
        // the year.
        QCOMPARE(date->timeZone().offsetFromUtc(instant), zone.offsetFromUtc(instant));
        QCOMPARE(zoneOfDate.isValid(), hasZone);
        if (hasZone)
            QCOMPARE(zoneOfDate.offsetFromUtc(instant), zone.offsetFromUtc(instant));
    }

    void malformedIso8601DateIsNone()
    {
        // ignoreMessage both silences this exact warning and fails the test if it is not logged.
        QTest::ignoreMessage(QtWarningMsg, "Warning: Malformed date string 2015.");
        QTimeZone zone(7200);
        QCOMPARE(CalendarDate::withISO8601DateStringCalendarTimeZoneOfDate(QStringLiteral("2015"), std::nullopt, &zone),
            std::nullopt);
        // The zone seeded as valid must come back invalid when parsing fails.
        QVERIFY(!zone.isValid());
    }
};

// The generated main calls initMain before it creates the application object, so TZ is set before
// any zone is read.
QTEST_GUILESS_MAIN(tst_CalendarDate)
#include "tst_CalendarDate.moc"
