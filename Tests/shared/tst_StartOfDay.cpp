// SPDX-License-Identifier: MIT
#include "shared/StartOfDay.h"
#include "shared/StartOfDayFinder.h"

#include <QtTest>

#include <ctime>

namespace {

void useTimeZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

QDateTime utc(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

}

class tst_StartOfDay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanupTestCase() { useTimeZone("UTC"); }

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
        QTest::newRow("day after the repeat") << QByteArray("America/Sao_Paulo") << "2019-02-17T08:00:00-03:00"
                                              << "2019-02-17T00:00:00-03:00";
        // A change at 02:00 leaves midnight alone.
        QTest::newRow("change later in the day") << QByteArray("Europe/Berlin") << "2019-03-31T12:00:00+02:00"
                                                 << "2019-03-31T00:00:00+01:00";
        QTest::newRow("far east") << QByteArray("Pacific/Kiritimati") << "2020-06-01T00:30:00+14:00"
                                  << "2020-06-01T00:00:00+14:00";
    }
    void startOfDay()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, date);
        QFETCH(QString, expected);
        useTimeZone(zone);
        QCOMPARE(::startOfDay(utc(date)), utc(expected));
    }

    // The zone is asked at each call, so a change of zone is followed without a restart.
    void followsAChangeOfZone()
    {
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
        const qint64 start = utc(from).toMSecsSinceEpoch();
        // Every 17 minutes and 3 seconds over five days, then the same instants backwards.
        QList<qint64> instants;
        for (qint64 step = 0; step < 5 * 24 * 60 / 17; ++step)
            instants << start + step * (17 * 60 + 3) * 1000 + step % 1000;
        QList<qint64> backwards(instants.crbegin(), instants.crend());
        for (const QList<qint64> &order : { instants, backwards }) {
            StartOfDayFinder finder;
            for (const qint64 instant : order) {
                const QDateTime expected = ::startOfDay(QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC));
                QCOMPARE(finder.startOfDay(instant), expected.toMSecsSinceEpoch());
            }
        }
    }

    // A finder made after the zone changed follows it.
    void finderFollowsAChangeOfZoneWhenMadeAfresh()
    {
        const qint64 instant = utc("2020-01-01T03:00:00Z").toMSecsSinceEpoch();
        useTimeZone("UTC");
        QCOMPARE(StartOfDayFinder().startOfDay(instant), utc("2020-01-01T00:00:00Z").toMSecsSinceEpoch());
        useTimeZone("America/New_York");
        QCOMPARE(StartOfDayFinder().startOfDay(instant), utc("2019-12-31T00:00:00-05:00").toMSecsSinceEpoch());
    }

    void invalidDateIsAnsweredUnchanged() { QVERIFY(!::startOfDay(QDateTime()).isValid()); }
};

QTEST_GUILESS_MAIN(tst_StartOfDay)
#include "tst_StartOfDay.moc"
