// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "weather/Main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

// Parses a JSON literal into an object. Malformed text, or text whose top level is not an object,
// yields an empty object, which the model must then read as an answer with no fields.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Gives the seconds since the epoch for a whole hour in UTC, so expected instants can be written
// as calendar times. For example, utc(2026, 1, 10, 15) is 15:00 GMT on 10 January.
qint64 utc(int year, int month, int day, int hour)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::UTC).toSecsSinceEpoch();
}

}

class tst_ForecastModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The zone must be set before any test converts to local time. Freezing the shared clock pins
    // "now" at 12:00 UTC on 10 January for every test that reads Clock::shared().
    void initTestCase()
    {
        // The computer's zone: 5 hours behind GMT in January.
        qputenv("TZ", "America/New_York");
        Clock::shared().freeze(QDateTime(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC));
    }
    // Returns the shared clock to real time so the frozen instant does not carry into other test
    // cases.
    void cleanupTestCase() { Clock::shared().unfreeze(); }

    // Every time field is moved by the location's offset minus the computer's, which here is 9 -
    // (-5) = 14 hours. Tokyo's midnight, 15:00 UTC on the 10th, becomes 05:00 UTC on the 11th, and
    // New York's clock reads that as 00:00 on the 11th.
    void timesMoveToTheLocationsWallClock()
    {
        // Tokyo (offset 9): local midnight of 11 January is 15:00 GMT on the 10th.
        const qint64 midnightInTokyo = utc(2026, 1, 10, 15);
        // The literal holds small placeholder times, so each shifted value reads as n + shift. The
        // day's real time cannot be written in a raw literal, so it is patched in below.
        QJsonObject answer = json(R"({"offset": 9, "flags": {"units": "si"},
            "daily": {"summary": "Dry week", "icon": "clear-day", "data": [
                {"time": 0, "sunriseTime": 1, "sunsetTime": 2, "temperatureMaxTime": 3, "temperatureMinTime": 4,
                 "apparentTemperatureMaxTime": 5, "apparentTemperatureMinTime": 6, "precipIntensityMaxTime": 99,
                 "temperatureMax": 9.5, "humidity": 0.4, "summary": "Clear", "icon": "clear-day"}]},
            "hourly": {"data": [{"time": 0, "temperature": 3.5}]}})");
        // QJsonObject and QJsonArray are values, not references. The patched day therefore has to
        // be written back level by level: day into days, days into daily, and daily into answer.
        // Without these write-backs, the answer would still hold time 0.
        QJsonObject daily = answer["daily"].toObject();
        QJsonArray days = daily["data"].toArray();
        QJsonObject day = days[0].toObject();
        day["time"] = double(midnightInTokyo);
        days[0] = day;
        daily["data"] = days;
        answer["daily"] = daily;

        // Units are read from flags.units, the offset becomes timezoneOffset, and daily.summary
        // becomes the block's summary.
        const Main main = Main::modelObjectWithDictionary(answer);
        QCOMPARE(main.unitsType, std::optional<QString>(QStringLiteral("si")));
        QCOMPARE(main.timezoneOffset, 9.0);
        QCOMPARE(main.daily.summary, std::optional<QString>(QStringLiteral("Dry week")));
        QCOMPARE(main.daily.days.size(), 1);
        const Day &shifted = main.daily.days[0];
        // 14 hours, which is 50400 seconds: the location's offset of 9 minus the computer's -5 in
        // January.
        const double shift = 14 * 3600;
        QCOMPARE(shifted.time, midnightInTokyo + shift);
        // Midnight of the 11th on the computer's clock: found under the location's own date.
        QCOMPARE(QDateTime::fromSecsSinceEpoch(qint64(shifted.time)).toLocalTime(),
                 QDateTime(QDate(2026, 1, 11), QTime(0, 0), Qt::LocalTime));
        // dayForDate matches on the computer's local date. 18:00 on the 11th finds the shifted
        // day. 18:00 on the 10th does not, although the unshifted instant (10:00 on the 10th in
        // New York) fell on that date.
        QVERIFY(main.daily.dayForDate(QDateTime(QDate(2026, 1, 11), QTime(18, 0), Qt::LocalTime)));
        QVERIFY(!main.daily.dayForDate(QDateTime(QDate(2026, 1, 10), QTime(18, 0), Qt::LocalTime)));
        const QList<double> times = { shifted.sunriseTime, shifted.sunsetTime, shifted.temperatureMaxTime,
                                      shifted.temperatureMinTime, shifted.apparentTemperatureMaxTime,
                                      shifted.apparentTemperatureMinTime };
        QCOMPARE(times, QList<double>({ 1 + shift, 2 + shift, 3 + shift, 4 + shift, 5 + shift, 6 + shift }));
        // Only time and the six fields above are moved. precipIntensityMaxTime, sent as 99, is
        // expected back as 0.
        QCOMPARE(shifted.precipIntensityMaxTime, 0.0);
        QCOMPARE(shifted.temperatureMax, 9.5);
        QCOMPARE(shifted.humidity, 0.4);
        QCOMPARE(main.hourly.hours.size(), 1);
        // Hourly times move by the same amount, so 0 becomes 50400.
        QCOMPARE(main.hourly.hours[0].time, shift);
        QCOMPARE(main.hourly.hours[0].temperature, 3.5);
    }

    // An offset of -5 equals New York's January offset, so the shift is 0 and the times come back
    // exactly as sent.
    void sameOffsetAsTheComputerShiftsNothing()
    {
        const Main main = Main::modelObjectWithDictionary(
            json(R"({"offset": -5, "daily": {"data": [{"time": 1000}]}, "hourly": {"data": [{"time": 2000}]}})"));
        QCOMPARE(main.daily.days[0].time, 1000.0);
        QCOMPARE(main.hourly.hours[0].time, 2000.0);
    }

    void looseAnswersReadAsEmptyValues()
    {
        // A null offset reads as 0, and empty flags leave unitsType unset. With no daily or hourly
        // block, the day list is empty and dayForDate returns null.
        const Main noBlocks = Main::modelObjectWithDictionary(json(R"({"offset": null, "flags": {}})"));
        QVERIFY(noBlocks.daily.days.isEmpty());
        QVERIFY(!noBlocks.daily.dayForDate(Clock::shared().now()));
        QVERIFY(!noBlocks.unitsType);
        QCOMPARE(noBlocks.timezoneOffset, 0.0);

        // Entries in daily.data that are not objects (42 and "text") are dropped, so four entries
        // give two days. An hourly.data that is an object rather than an array gives no hours.
        const Main mixed = Main::modelObjectWithDictionary(json(R"({"offset": -5, "daily": {"data": [
            {"time": 100, "summary": "Dry", "temperatureMin": 0, "temperatureMax": null},
            42, "text",
            {"time": 200, "precipType": "rain", "summary": 7, "windSpeed": [1], "pressure": "1013.5"}]},
            "hourly": {"data": {"time": 1}}})"));
        QCOMPARE(mixed.daily.days.size(), 2);
        const Day &dry = mixed.daily.days[0];
        QVERIFY(!dry.precipType);
        QCOMPARE(dry.summary, std::optional<QString>(QStringLiteral("Dry")));
        QVERIFY(dry.hasTemperatureMin); // a 0 that the answer gave is a value
        QVERIFY(!dry.hasTemperatureMax); // null is absent
        const Day &wet = mixed.daily.days[1];
        QCOMPARE(wet.precipType, std::optional<QString>(QStringLiteral("rain")));
        // A summary of the wrong type (the number 7) reads as absent. An array where a number
        // belongs reads as 0, and a numeric string such as "1013.5" is converted to its number.
        QVERIFY(!wet.summary);
        QCOMPARE(wet.windSpeed, 0.0);
        QCOMPARE(wet.pressure, 1013.5);
        QVERIFY(mixed.hourly.hours.isEmpty());

        // A top-level value that is not an object yields an empty model instead of failing.
        QCOMPARE(Main::modelObjectWithDictionary(QJsonValue(3)).daily.days.size(), 0);
    }

    void dayForDateTakesTheFirstDayOfADate()
    {
        // Where clocks go forward, the next day's start can land at 23:00 of the same date.
        const qint64 first = QDateTime(QDate(2026, 3, 7), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
        // Both instants fall on 7 March by the computer's clock, so noon on the 7th matches both
        // days. dayForDate returns "A", the earlier one in list order.
        const qint64 second = QDateTime(QDate(2026, 3, 7), QTime(23, 0), Qt::LocalTime).toSecsSinceEpoch();
        // The seconds are filled into %1 and %2 with QString::arg. The offset of -5 equals the
        // computer's, so the times are not moved.
        const Main main = Main::modelObjectWithDictionary(QJsonDocument::fromJson(
            QStringLiteral(R"({"offset": -5, "daily": {"data": [{"time": %1, "summary": "A"}, {"time": %2, "summary": "B"}]}})")
                .arg(first)
                .arg(second)
                .toUtf8()).object());
        const Day *day = main.daily.dayForDate(QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::LocalTime));
        QVERIFY(day);
        QCOMPARE(day->summary, std::optional<QString>(QStringLiteral("A")));
    }
};

QTEST_GUILESS_MAIN(tst_ForecastModel)
#include "tst_ForecastModel.moc"
