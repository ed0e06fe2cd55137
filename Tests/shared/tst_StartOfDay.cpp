// SPDX-License-Identifier: MIT
#include "shared/StartOfDay.h"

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

    void invalidDateIsAnsweredUnchanged() { QVERIFY(!::startOfDay(QDateTime()).isValid()); }
};

QTEST_GUILESS_MAIN(tst_StartOfDay)
#include "tst_StartOfDay.moc"
