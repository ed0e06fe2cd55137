// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "weather/Nimbrel.h"
#include "weather/VLWeather.h"
#include "weather/WeatherWrapper.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString separator = WeatherWrapperConstants::Separator;

QString field(const QStringList &parts)
{
    return parts.join(separator);
}

}

class tst_WeatherWrapper : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<Nimbrel> m_nimbrel;
    std::unique_ptr<VLWeather> m_weather;

    void setToday(const QString &icon, const QString &summary)
    {
        // The start of 14 March in local time, which is Europe/Berlin once initTestCase has set
        // TZ, is the day's "time". That makes this single daily entry the one for the frozen
        // clock's date.
        const double midnight = QDate(2026, 3, 14).startOfDay().toSecsSinceEpoch();
        // With this data, temperatureMax 21.6 rounds to the "22°" of the built field and the
        // synopsis, 12.4 rounds to "12°", and precipProbability 0.25 becomes "(25%)", giving
        // "22°/12° (25%)".
        m_weather->setMain(Main::modelObjectWithDictionary(QJsonObject {
            { "offset", 1 },
            { "flags", QJsonObject { { "units", "si" } } },
            { "daily", QJsonObject { { "data", QJsonArray { QJsonObject {
                { "time", midnight }, { "icon", icon }, { "summary", summary }, { "temperatureMax", 21.6 },
                { "temperatureMin", 12.4 }, { "precipProbability", 0.25 } } } } } } }));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // TZ and the frozen 09:00 UTC clock fix "today" to one date, whatever the machine's zone
        // and date. setToday and the wrapper then agree on which daily entry belongs to today.
        qputenv("TZ", "Europe/Berlin");
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC));
        m_defaults = std::make_unique<UserDefaults>(m_dir.path(), QStringLiteral("wrapper-test"));
        m_defaults->setValue(VLWeatherDefaultsKeys::FixedLocation, true); // no point: no request
        // The .invalid domain never resolves, so even a request made by mistake could not reach a
        // real server.
        m_http = std::make_unique<HttpClient>(QUrl("https://weather.invalid/forecast/"));
        m_nimbrel = std::make_unique<Nimbrel>(*m_defaults, *m_http);
        m_weather = std::make_unique<VLWeather>(*m_defaults, *m_nimbrel);
    }
    void cleanupTestCase()
    {
        // The weather object goes first, while the clock is still frozen. The other members go
        // later, with the test object, in reverse order of declaration.
        m_weather.reset();
        Clock::shared().unfreeze();
    }

    void synopsisOfStoredFields_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("synopsis");
        // A default QVariant is invalid. synopsisOfStoredFields reads that as "synopsisFromField
        // must answer none".
        const QVariant none;
        // The synopsis is the first temperature of the fourth part, then a condition word taken
        // from the icon: "rain" with "22°/12° (25%)" gives "22° Rainy". An empty fourth part
        // leaves only " Foggy", and an icon with no word leaves "3° ".
        QTest::newRow("worked example") << field({ "1", "rain", "Rain all day.", "22°/12° (25%)", "<plist/>" })
                                        << QVariant("22° Rainy");
        QTest::newRow("empty data, fog") << field({ "1", "fog", "Fog.", "", "<plist/>" }) << QVariant(" Foggy");
        QTest::newRow("no condition word") << field({ "1", "clear-night", "Clear.", "3°/-1°", "x" }) << QVariant("3° ");
        QTest::newRow("storm word") << field({ "1", "thunderstorm", "", "30°/20°", "x" }) << QVariant("30° Rainy");
        // Only a field of exactly five parts whose first part is "1" yields a synopsis. Each row
        // below breaks one of these rules.
        QTest::newRow("empty") << "" << none;
        QTest::newRow("four parts") << field({ "1", "rain", "Rain.", "22°/12°" }) << none;
        QTest::newRow("six parts") << field({ "1", "rain", "Rain", "with a separator.", "22°/12°", "x" }) << none;
        QTest::newRow("another version") << field({ "2", "rain", "Rain.", "22°/12°", "x" }) << none;
    }
    void synopsisOfStoredFields()
    {
        QFETCH(QString, stored);
        QFETCH(QVariant, synopsis);
        const auto got = WeatherWrapper::synopsisFromField(stored);
        QCOMPARE(got.has_value(), synopsis.isValid());
        if (got)
            QCOMPARE(*got, synopsis.toString());
    }

    void noForecastNoField()
    {
        // Qt Test runs slots in declaration order, so this clears any forecast before the tests
        // that call setToday.
        m_weather->setMain(std::nullopt);
        WeatherWrapper wrapper(m_weather.get());
        QVERIFY(!wrapper.buildFieldForToday());
        QVERIFY(!wrapper.synopsisForToday());
        QVERIFY(!wrapper.isWeatherForTodayAvailable());
        QVERIFY(!wrapper.summaryForToday());
    }

    void todaysFieldReadsBack()
    {
        setToday(QStringLiteral("rain"), QStringLiteral("Rain in the evening."));
        WeatherWrapper wrapper(m_weather.get());
        const auto built = wrapper.buildFieldForToday();
        QVERIFY(built);
        const QStringList parts = built->split(separator);
        QCOMPARE(parts.size(), 5);
        QCOMPARE(parts.mid(0, 4), QStringList({ "1", "rain", "Rain in the evening.", "22°/12° (25%)" }));
        QVERIFY(parts[4].contains("<key>summary</key>"));
        QCOMPARE(WeatherWrapper::synopsisFromField(*built), std::optional<QString>("22° Rainy"));
        QCOMPARE(wrapper.synopsisForToday(), std::optional<QString>("22° Rainy"));
        QCOMPARE(wrapper.summaryForToday(), std::optional<QString>("Rain in the evening."));
        QVERIFY(wrapper.isWeatherForTodayAvailable());
    }

    void separatorInASummaryCannotBreakTheField()
    {
        setToday(QStringLiteral("hail"), QStringLiteral("Odd #|V1|# text"));
        const auto built = WeatherWrapper(m_weather.get()).buildFieldForToday();
        QVERIFY(built);
        QCOMPARE(built->split(separator).size(), 5);
        // The summary holds characters that the built field drops, leaving "Odd  text". The field
        // still splits into exactly five parts, and "hail" gives "Snowy".
        QCOMPARE(built->split(separator)[2], QStringLiteral("Odd  text"));
        QCOMPARE(WeatherWrapper::synopsisFromField(*built), std::optional<QString>("22° Snowy"));
    }
};

QTEST_MAIN(tst_WeatherWrapper)
#include "tst_WeatherWrapper.moc"
