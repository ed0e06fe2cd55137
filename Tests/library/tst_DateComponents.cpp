// SPDX-License-Identifier: MIT
#include "library/DateComponents.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// This is shorthand for the sentinel that marks a component as not set.
constexpr qint64 U = DateComponents::Undefined;
// This marks rows where the out-parameter zone must end invalid. INT_MIN lies far outside any real
// UTC offset.
constexpr int NoZone = std::numeric_limits<int>::min();

}

class tst_DateComponents : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // weekday runs from Sunday = 1 to Saturday = 7, and ISO runs from Monday = 1 to Sunday = 7. So
    // weekday 2 (Monday) is ISO 1 and weekday 1 (Sunday) is ISO 7. Weekday 0 also reads as ISO 7,
    // and Undefined stays Undefined in both directions.
    void isoWeekdays()
    {
        DateComponents c;
        QCOMPARE(c.ISO8601Weekday(), U);
        const std::pair<qint64, qint64> weekdays[] = { { 1, 7 }, { 2, 1 }, { 7, 6 }, { 0, 7 } };
        for (const auto &[weekday, iso] : weekdays) {
            c.weekday = weekday;
            QCOMPARE(c.ISO8601Weekday(), iso);
        }

        c.setISO8601Weekday(1);
        QCOMPARE(c.weekday, 2);
        c.setISO8601Weekday(U);
        QCOMPARE(c.weekday, U);
        // ISO Sunday is the first day of the next week, which grows only when it is set.
        c.setISO8601Weekday(7);
        QCOMPARE(c.weekday, 1);
        QCOMPARE(c.week, U);
        // With a set week, the out-of-range ISO value 9 also gives weekday 1 and moves week 53 to
        // 54.
        c.week = 53;
        c.setISO8601Weekday(9);
        QCOMPARE(c.weekday, 1);
        QCOMPARE(c.week, 54);
    }

    // Ordinal rows put the day of the year into the day field. In week dates the ISO weekday
    // becomes the Sunday-first weekday, so ISO 4 is weekday 5, and ISO 7 in W53 becomes weekday 1
    // of week 54.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // year, month, day, hour, minute, second, week, weekday
        QTest::addColumn<QList<qint64>>("fields");
        QTest::addColumn<int>("zoneOffset");
        QTest::addColumn<QString>("warning");

        QTest::newRow("basic with GMT") << "20151231T235959Z" << true
                                        << QList<qint64> { 2015, 12, 31, 23, 59, 59, U, U } << 0 << "";
        QTest::newRow("extended week date")
            << "2015-W53-7" << true << QList<qint64> { 2015, U, U, U, U, U, 54, 1 } << NoZone << "";
        QTest::newRow("basic week date") << "2015W534" << true << QList<qint64> { 2015, U, U, U, U, U, 53, 5 } << NoZone
                                         << "";
        // Without a day digit, this basic week form is given weekday 2, the Sunday-first value of
        // ISO Monday. The extended 2015-W02 row leaves the weekday undefined.
        QTest::newRow("basic week") << "2015W53" << true << QList<qint64> { 2015, U, U, U, U, U, 53, 2 } << NoZone
                                    << "";
        QTest::newRow("basic ordinal") << "2015365" << true << QList<qint64> { 2015, U, 365, U, U, U, U, U } << NoZone
                                       << "";
        QTest::newRow("extended ordinal")
            << "2015-365" << true << QList<qint64> { 2015, U, 365, U, U, U, U, U } << NoZone << "";
        QTest::newRow("extended month") << "2015-12" << true << QList<qint64> { 2015, 12, U, U, U, U, U, U } << NoZone
                                        << "";
        QTest::newRow("extended year only")
            << "2015-W02" << true << QList<qint64> { 2015, U, U, U, U, U, 2, U } << NoZone << "";
        // A signed year takes four digits after the sign, so -0044 parses as year -44 in both
        // basic and extended forms.
        QTest::newRow("negative basic year")
            << "-00440315" << true << QList<qint64> { -44, 3, 15, U, U, U, U, U } << NoZone << "";
        QTest::newRow("negative extended year")
            << "-0044-03-15" << true << QList<qint64> { -44, 3, 15, U, U, U, U, U } << NoZone << "";
        QTest::newRow("plus sign") << "+2015-12-31" << true << QList<qint64> { 2015, 12, 31, U, U, U, U, U } << NoZone
                                   << "";
        // The offset forms are converted to seconds: +01:30 is 5400, -05 is −5 × 3600 = −18000,
        // and +0530 is 19800. Once a time is present, missing minutes and seconds become 0.
        QTest::newRow("offset hh:mm") << "2015-12-31T10:30+01:30" << true
                                      << QList<qint64> { 2015, 12, 31, 10, 30, 0, U, U } << 5400 << "";
        QTest::newRow("offset -hh") << "2015-12-31T10-05" << true << QList<qint64> { 2015, 12, 31, 10, 0, 0, U, U }
                                    << -18000 << "";
        QTest::newRow("offset hhmm") << "20151231T1030+0530" << true << QList<qint64> { 2015, 12, 31, 10, 30, 0, U, U }
                                     << 19800 << "";
        // The fraction of a second is discarded, not rounded, so 15.75 stays 15.
        QTest::newRow("fraction dropped")
            << "2015-12-31T10:30:15.75" << true << QList<qint64> { 2015, 12, 31, 10, 30, 15, U, U } << NoZone << "";

        // Each failure gives nullopt and logs a warning that quotes only the part that failed.
        // That is the whole date for a bad date, the text after T for a bad time, and the offset
        // for a bad zone.
        QTest::newRow("year alone") << "2015" << false << QList<qint64>() << NoZone
                                    << "Warning: Malformed date string 2015.";
        QTest::newRow("dangling dash") << "2015-12-" << false << QList<qint64>() << NoZone
                                       << "Warning: Malformed date string 2015-12-.";
        QTest::newRow("odd time") << "20151231T103" << false << QList<qint64>() << NoZone
                                  << "Warning: Malformed time string 103.";
        QTest::newRow("empty time") << "20151231T" << false << QList<qint64>() << NoZone
                                    << "Warning: Malformed time string .";
        QTest::newRow("odd zone") << "20151231T10+5" << false << QList<qint64>() << NoZone
                                  << "Warning: Malformed time zone string +5.";
        // Empty text fails without any expected warning.
        QTest::newRow("empty") << "" << false << QList<qint64>() << NoZone << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QList<qint64>, fields);
        QFETCH(int, zoneOffset);
        QFETCH(QString, warning);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, warning.toUtf8());
        // The zone is seeded as UTC+1 so the test can tell whether parsing overwrote it.
        QTimeZone zone(3600);
        const std::optional<DateComponents> c = DateComponents::withISO8601DateStringTimeZoneOfDate(text, &zone);
        QCOMPARE(c.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(
            (QList<qint64> { c->year, c->month, c->day, c->hour, c->minute, c->second, c->week, c->weekday }), fields);
        // Era stays undefined for every valid row.
        QCOMPARE(c->era, U);
        QCOMPARE(zone.isValid(), zoneOffset != NoZone);
        // A fixed-offset zone has the same offset at every instant, so checking at the current
        // time is enough.
        if (zoneOffset != NoZone)
            QCOMPARE(zone.offsetFromUtc(QDateTime::currentDateTimeUtc()), zoneOffset);
    }

    // No zone out-parameter is passed, and the malformed offset "+5" does not stop the parse here.
    // The same text that fails in parse yields a value with hour 10.
    void zoneIsReadOnlyWhenAskedFor()
    {
        const auto c = DateComponents::withISO8601DateStringTimeZoneOfDate(QStringLiteral("20151231T10+5"));
        QVERIFY(c);
        QCOMPARE(c->hour, 10);
    }
};

QTEST_GUILESS_MAIN(tst_DateComponents)
#include "tst_DateComponents.moc"
