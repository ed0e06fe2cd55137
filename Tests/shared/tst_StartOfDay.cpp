// SPDX-License-Identifier: MIT
#include "shared/StartOfDay.h"
#include "shared/StartOfDayFinder.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

namespace {

// Setting TZ and then calling tzset makes the C library's local-time conversions in this process
// use the new zone straight away. Both startOfDay and the finder are checked against whatever zone
// was set last.
void useTimeZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

// Parses ISO text together with the offset written in it, then converts the result to UTC. Every
// expected value is then one instant in one spec: for example, 2019-12-31T00:00:00+01:00 becomes
// 2019-12-30T23:00:00Z.
QDateTime utc(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

}

class tst_StartOfDay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each test leaves behind the zone it set, so the zone goes back to UTC once all tests are
    // done.
    void cleanupTestCase() { useTimeZone("UTC"); }

    // Each row gives a zone, an instant with its local offset, and the start of that instant's
    // local day, written with the offset in force at that midnight.
    void startOfDay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("expected");

        QTest::newRow("afternoon") << QByteArray("Europe/Berlin") << "2019-12-31T14:35:00+01:00"
                                   << "2019-12-31T00:00:00+01:00";
        QTest::newRow("midnight itself") << QByteArray("Europe/Berlin") << "2019-12-31T00:00:00+01:00"
                                         << "2019-12-31T00:00:00+01:00";
        QTest::newRow("last millisecond") << QByteArray("Europe/Berlin") << "2019-12-31T23:59:59.999+01:00"
                                          << "2019-12-31T00:00:00+01:00";
        // The local day, not the UTC one.
        QTest::newRow("local day before the UTC day") << QByteArray("America/Sao_Paulo") << "2018-11-04T02:30:00Z"
                                                      << "2018-11-03T00:00:00-03:00";
        // Clocks jumped from 00:00 to 01:00: the day starts at 01:00 (-02:00).
        QTest::newRow("midnight skipped") << QByteArray("America/Sao_Paulo") << "2018-11-04T15:00:00-02:00"
                                          << "2018-11-04T01:00:00-02:00";
        // Clocks went back from 00:00 to 23:00, so 23:00-24:00 of the 16th came twice; the second
        // 23:30 is still the 16th, which began at 00:00 (-02:00).
        QTest::newRow("hour repeated at midnight") << QByteArray("America/Sao_Paulo") << "2019-02-16T23:30:00-03:00"
                                                   << "2019-02-16T00:00:00-02:00";
        // The first midnight after the hour repeated on the 16th already has the new offset, so
        // the 17th starts at 03:00Z.
        QTest::newRow("day after the repeat") << QByteArray("America/Sao_Paulo") << "2019-02-17T08:00:00-03:00"
                                              << "2019-02-17T00:00:00-03:00";
        // A change at 02:00 leaves midnight alone.
        QTest::newRow("change later in the day") << QByteArray("Europe/Berlin") << "2019-03-31T12:00:00+02:00"
                                                 << "2019-03-31T00:00:00+01:00";
        // 00:30 at +14:00 is 2020-05-31T10:30Z, a different UTC date; the local day began half an
        // hour earlier, at 2020-05-31T10:00Z.
        QTest::newRow("far east") << QByteArray("Pacific/Kiritimati") << "2020-06-01T00:30:00+14:00"
                                  << "2020-06-01T00:00:00+14:00";
    }
    void startOfDay()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, date);
        QFETCH(QString, expected);
        useTimeZone(zone);
        // The leading :: picks the free function, because the slot startOfDay in this class hides
        // it.
        QCOMPARE(::startOfDay(utc(date)), utc(expected));
    }

    // The zone is asked at each call, so a change of zone is followed without a restart.
    void followsAChangeOfZone()
    {
        // At 03:00Z it is still 22:00 on 31 December in New York. The same instant therefore falls
        // in a local day that begins at 2019-12-31T05:00Z, one day earlier than in UTC.
        const QDateTime instant = utc("2020-01-01T03:00:00Z");
        useTimeZone("UTC");
        QCOMPARE(::startOfDay(instant), utc("2020-01-01T00:00:00Z"));
        useTimeZone("America/New_York");
        QCOMPARE(::startOfDay(instant), utc("2019-12-31T00:00:00-05:00"));
    }

    // The finder answers what startOfDay answers, instant by instant, in date order and out of it.
    void finderAgreesWithStartOfDay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("from");
        QTest::newRow("Berlin, spring forward at 02:00") << QByteArray("Europe/Berlin") << "2019-03-29T00:00:00Z";
        QTest::newRow("Berlin, fall back at 03:00") << QByteArray("Europe/Berlin") << "2019-10-25T00:00:00Z";
        QTest::newRow("Sao Paulo, midnight skipped") << QByteArray("America/Sao_Paulo") << "2018-11-02T00:00:00Z";
        QTest::newRow("Sao Paulo, hour repeated at midnight") << QByteArray("America/Sao_Paulo")
                                                              << "2019-02-14T00:00:00Z";
        QTest::newRow("Lord Howe, half-hour change") << QByteArray("Australia/Lord_Howe") << "2019-04-05T00:00:00Z";
        QTest::newRow("Samoa, a whole day skipped") << QByteArray("Pacific/Apia") << "2011-12-28T00:00:00Z";
        QTest::newRow("UTC") << QByteArray("UTC") << "2020-02-27T00:00:00Z";
        QTest::newRow("before 1970") << QByteArray("America/New_York") << "1969-12-30T00:00:00Z";
    }
    void finderAgreesWithStartOfDay()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, from);
        useTimeZone(zone);
        // The loop below builds its instants as milliseconds from this start.
        const qint64 start = utc(from).toMSecsSinceEpoch();
        // Every 17 minutes and 3 seconds over five days, then the same instants backwards.
        QList<qint64> instants;
        // 7200 / 17 gives 423 steps of 1023 s each, which is 432729 s, just over five days. Adding
        // step % 1000 ms makes the millisecond part differ from one instant to the next.
        for (qint64 step = 0; step < 5 * 24 * 60 / 17; ++step)
            instants << start + step * (17 * 60 + 3) * 1000 + step % 1000;
        // The same instants in reverse, so the finder is also checked moving back across each
        // offset change.
        QList<qint64> backwards(instants.crbegin(), instants.crend());
        // A new finder for each order keeps anything cached during the forward pass from carrying
        // into the backward one.
        for (const QList<qint64> &order : { instants, backwards }) {
            StartOfDayFinder finder;
            for (const qint64 instant : order) {
                // The expected value comes from the QDateTime-based function; the finder works on
                // plain milliseconds.
                const QDateTime expected = ::startOfDay(QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC));
                QCOMPARE(finder.startOfDay(instant), expected.toMSecsSinceEpoch());
            }
        }
    }

    // Every day over spans of a few years, before 1970 as after it, including zones whose offsets
    // were local mean time in seconds and midnights that moved.
    void finderAgreesOverYears_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("days");
        QTest::newRow("Berlin, mean time to CET at 1893") << QByteArray("Europe/Berlin") << "1892-06-01T00:00:00Z" << 730;
        QTest::newRow("Berlin, 1750s") << QByteArray("Europe/Berlin") << "1753-01-01T00:00:00Z" << 400;
        QTest::newRow("Berlin, across 1970") << QByteArray("Europe/Berlin") << "1968-10-01T00:00:00Z" << 800;
        QTest::newRow("New York, railway time at noon 1883") << QByteArray("America/New_York")
                                                               << "1883-06-01T00:00:00Z" << 400;
        QTest::newRow("New York, summer time in the 1960s") << QByteArray("America/New_York")
                                                              << "1966-01-01T00:00:00Z" << 1600;
        QTest::newRow("Amsterdam, offset in seconds with summer time")
            << QByteArray("Europe/Amsterdam") << "1935-01-01T00:00:00Z" << 1200;
        QTest::newRow("London, summer time all year across 1970") << QByteArray("Europe/London")
                                                                    << "1968-01-01T00:00:00Z" << 1100;
        QTest::newRow("Kolkata, 1940s") << QByteArray("Asia/Kolkata") << "1941-06-01T00:00:00Z" << 1700;
        QTest::newRow("UTC, across 1970") << QByteArray("UTC") << "1969-06-01T00:00:00Z" << 400;
    }
    void finderAgreesOverYears()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, from);
        QFETCH(int, days);
        useTimeZone(zone);
        // The start in milliseconds since the epoch; for years before 1970 it is negative.
        const qint64 start = utc(from).toMSecsSinceEpoch();
        // Four instants a day at drifting times, so every hour of the day comes up, and the last
        // millisecond before each day and its first; newest first as a list is read, then oldest first.
        constexpr qint64 step = (5 * 3600 + 53 * 60 + 7) * 1000 + 431;
        // Each pass adds three instants: the drifting instant, the last millisecond of the day
        // before its day, and its day's first millisecond. The step is 21187431 ms, about 4.08 per
        // day, so the time of day shifts on every pass.
        QList<qint64> instants;
        // The qint64 cast keeps the bound from overflowing int: 1700 days are 146880000000 ms.
        for (qint64 instant = start; instant < start + days * qint64(86400000); instant += step) {
            const qint64 midnight
                = ::startOfDay(QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC)).toMSecsSinceEpoch();
            // midnight - 1 and midnight sit on either side of a day boundary, which is where a
            // cached day could be answered wrongly.
            instants << instant << midnight - 1 << midnight;
        }
        // Reading the list backwards puts the newest instants first; the original list is then
        // used oldest first.
        QList<qint64> newestFirst(instants.crbegin(), instants.crend());
        for (const QList<qint64> &order : { newestFirst, instants }) {
            StartOfDayFinder finder;
            for (const qint64 instant : order) {
                const qint64 expected
                    = ::startOfDay(QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC)).toMSecsSinceEpoch();
                const qint64 found = finder.startOfDay(instant);
                // QFAIL with an explicit message names the instant and both answers in ISO form,
                // which a comparison of bare milliseconds would not show.
                if (found != expected)
                    QFAIL(qPrintable(QStringLiteral("%1: %2 instead of %3")
                                         .arg(QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC).toString(Qt::ISODateWithMs),
                                              QDateTime::fromMSecsSinceEpoch(found, Qt::UTC).toString(Qt::ISODate),
                                              QDateTime::fromMSecsSinceEpoch(expected, Qt::UTC).toString(Qt::ISODate))));
            }
        }
    }

    // A finder made after the zone changed follows it.
    void finderFollowsAChangeOfZoneWhenMadeAfresh()
    {
        // A temporary finder is made after each zone change, so no finder is shared between the
        // two zones.
        const qint64 instant = utc("2020-01-01T03:00:00Z").toMSecsSinceEpoch();
        useTimeZone("UTC");
        QCOMPARE(StartOfDayFinder().startOfDay(instant), utc("2020-01-01T00:00:00Z").toMSecsSinceEpoch());
        useTimeZone("America/New_York");
        QCOMPARE(StartOfDayFinder().startOfDay(instant), utc("2019-12-31T00:00:00-05:00").toMSecsSinceEpoch());
    }

    // An invalid QDateTime yields an invalid result instead of a date.
    void invalidDateIsAnsweredUnchanged() { QVERIFY(!::startOfDay(QDateTime()).isValid()); }
};

// No GUI application object is created, since only time conversions are tested.
QTEST_GUILESS_MAIN(tst_StartOfDay)
#include "tst_StartOfDay.moc"
