// SPDX-License-Identifier: MIT
#include "location/GeocoderGuru.h"
#include "location/NominatimClient.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/HttpTestServer.h"
#include "weather/Nimbrel.h"
#include "weather/VLWeather.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

// Stands in for GPS hardware: the test hands out fixes and failures.
class ScriptedSource : public LocationSource
{
public:
    // Always authorized, so VLWeather goes on to start updates. starts counts how many times it
    // asked for updates.
    Authorization authorization() const override { return Authorization::Authorized; }
    void startUpdates() override
    {
        ++starts;
        running = true;
    }
    void stopUpdates() override { running = false; }
    void fix(double latitude, double longitude)
    {
        // Emits one position stamped with the real current time, not the frozen clock.
        Q_EMIT locationsUpdated({ QGeoPositionInfo(QGeoCoordinate(latitude, longitude), QDateTime::currentDateTimeUtc()) });
    }
    int starts = 0;
    bool running = false;
};

QDateTime local(int day, int hour, int minute = 0)
{
    // A wall-clock time in the computer's zone, which is Berlin, set in initTestCase.
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::LocalTime);
}

QJsonObject dayJson(const QDateTime &time, double max, double min, double precip, const QString &icon = "rain")
{
    // Time is in epoch seconds, and the summary, humidity and pressure are the same for every day.
    return { { "time", double(time.toSecsSinceEpoch()) }, { "summary", "Light rain in the afternoon." },
             { "icon", icon }, { "temperatureMax", max }, { "temperatureMin", min },
             { "precipProbability", precip }, { "humidity", 0.8 }, { "pressure", 1012.5 } };
}

// A Berlin forecast in March (offset +1, the computer's own, so no time moves).
QJsonObject forecast(const QJsonArray &days, const QJsonArray &hours = {})
{
    // Both blocks are always present, even when their arrays are empty.
    return { { "offset", 1 }, { "flags", QJsonObject { { "units", "si" } } },
             { "daily", QJsonObject { { "data", days } } }, { "hourly", QJsonObject { { "data", hours } } } };
}

QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}

class tst_VLWeather : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<HttpTestServer> m_server;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<Nimbrel> m_nimbrel;
    std::unique_ptr<NominatimClient> m_geocoder;
    std::unique_ptr<GeocoderGuru> m_places;
    // Guarded, so that it reads null when no source has been made or the one made is gone.
    // fixedPointGetsTodaysSummary relies on this.
    QPointer<ScriptedSource> m_source;
    // Both counters are reset in init and counted by the notification observers registered there.
    int m_refreshes = 0;
    int m_newLocations = 0;

    std::unique_ptr<VLWeather> makeWeather()
    {
        // VLWeather keeps references to the defaults and Nimbrel, and a pointer to the geocoder
        // cache. It starts its first fetch itself, which is why tests wait for a refresh right
        // after construction.
        return std::make_unique<VLWeather>(*m_defaults, *m_nimbrel, m_places.get());
    }
    int forecastRequests() const
    {
        // Counts only forecast paths, leaving out the geocoder's /reverse requests.
        int count = 0;
        for (const auto &request : m_server->requests())
            count += request.path.startsWith("/forecast/");
        return count;
    }
    void fixLocation(double latitude, double longitude)
    {
        // A fixed location makes VLWeather use the stored coordinates instead of creating a
        // location source.
        m_defaults->setValue(VLWeatherDefaultsKeys::FixedLocation, true);
        m_defaults->setValue(VLWeatherDefaultsKeys::LocationLatitude, latitude);
        m_defaults->setValue(VLWeatherDefaultsKeys::LocationLongitude, longitude);
    }
    void serveForecast(const QString &coordinates, const QJsonObject &answer)
    {
        m_server->setAnswer(QStringLiteral("/forecast/%1/%2").arg(NimbrelConstants::DefaultAPIKey, coordinates),
                            { 200, bytes(answer) });
    }

private Q_SLOTS:
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }

    void init()
    {
        // 10:00 in Berlin is 09:00 UTC, leaving 14 hours to local midnight, which
        // dayTimerFiresAtEveryLocalMidnight relies on.
        Clock::shared().freeze(local(14, 10).toUTC());
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->path(), QStringLiteral("weather-test"));
        m_server = std::make_unique<HttpTestServer>();
        m_http = std::make_unique<HttpClient>(m_server->url(QStringLiteral("/forecast/")));
        m_nimbrel = std::make_unique<Nimbrel>(*m_defaults, *m_http);
        m_geocoder = std::make_unique<NominatimClient>(m_server->url(QStringLiteral("/")));
        // A minimum interval of 0 lets reverse lookups go out back to back without being held.
        m_geocoder->setMinimumInterval(0);
        m_places = std::make_unique<GeocoderGuru>(m_geocoder.get());
        // Each source VLWeather asks for is recorded in m_source so the test can feed it fixes and
        // failures.
        LocationSource::setFactory([this](LocationSource::Accuracy) {
            auto source = std::make_unique<ScriptedSource>();
            m_source = source.get();
            return source;
        });
        m_refreshes = 0;
        m_newLocations = 0;
        NotificationCenter::defaultCenter().addObserver(this, VLWeatherNotifications::RefreshWeather,
                                                        [this](const Notification &) { ++m_refreshes; });
        NotificationCenter::defaultCenter().addObserver(this, VLWeatherNotifications::NewWeatherLocation,
                                                        [this](const Notification &) { ++m_newLocations; });
    }
    void cleanup()
    {
        // The location factory and the popover opener are static, so they are cleared to keep one
        // test's lambdas, which capture this, out of the next.
        NotificationCenter::defaultCenter().removeObserver(this);
        LocationSource::setFactory({});
        VLWeather::setPopoverOpener({});
        m_places.reset();
        m_geocoder.reset();
        m_nimbrel.reset();
        m_http.reset();
        m_server.reset();
        m_defaults.reset();
        m_dir.reset();
        Clock::shared().unfreeze();
    }

    // Values are rounded to whole numbers in the form "max°/min° (p%)": 21.6 gives 22, 12.4 gives
    // 12, and 0.25 gives 25%.
    void fixedPointGetsTodaysSummary()
    {
        fixLocation(-33.8688, 151.2093);
        serveForecast("-33.868800,151.209300", forecast({ dayJson(local(14, 0), 21.6, 12.4, 0.25) }));
        auto weather = makeWeather();
        QTRY_COMPARE(m_refreshes, 1);
        QCOMPARE(forecastRequests(), 1);
        QVERIFY(!m_source); // a fixed point needs no location fix

        const auto today = weather->weatherDict();
        QVERIFY(today);
        QCOMPARE(today->value("data").toString(), QStringLiteral("22°/12° (25%)"));
        QCOMPARE(today->value("summary").toString(), QStringLiteral("Light rain in the afternoon."));
        QCOMPARE(today->value("iconName").toString(), QStringLiteral("rain"));
        QCOMPARE(today->value("date").toDateTime(), local(14, 0));
        const QImage icon = today->value("icon").value<QImage>();
        QCOMPARE(icon.size(), QSize(64, 64));
        // A non-transparent pixel shows that the icon was drawn and not left blank.
        QVERIFY(icon.pixelColor(32, 20).alpha() > 0);
        // The range starts at the day's local midnight.
        QCOMPARE(weather->weatherRange()->startDate(), local(14, 0));
    }

    void dataText_data()
    {
        QTest::addColumn<QJsonObject>("day");
        QTest::addColumn<QString>("data");
        // A chance of 0 drops the bracket, and a minimum of 0 counts as a value. A missing minimum
        // or a null maximum gives empty text. With no day for today, tomorrow's day is used, yet
        // the date stays today's.
        QTest::newRow("all three") << dayJson(local(14, 0), 21.6, 12.4, 0.25) << "22°/12° (25%)";
        QTest::newRow("no chance of rain") << dayJson(local(14, 0), 21.6, 12.4, 0) << "22°/12°";
        QTest::newRow("a zero minimum is a value") << dayJson(local(14, 0), 0.4, -3.2, 0.5) << "0°/-3° (50%)";
        QJsonObject noMinimum = dayJson(local(14, 0), 21.6, 0, 0.25);
        noMinimum.remove("temperatureMin");
        QTest::newRow("no minimum") << noMinimum << "";
        QJsonObject nullMaximum = dayJson(local(14, 0), 0, 12, 0.25);
        nullMaximum["temperatureMax"] = QJsonValue::Null;
        QTest::newRow("null maximum") << nullMaximum << "";
        QTest::newRow("tomorrow stands in for today") << dayJson(local(15, 0), 18.2, 9.7, 0.1) << "18°/10° (10%)";
    }
    void dataText()
    {
        QFETCH(QJsonObject, day);
        QFETCH(QString, data);
        fixLocation(1, 1);
        auto weather = makeWeather();
        // setMain puts a model in directly, without any network fetch.
        weather->setMain(Main::modelObjectWithDictionary(forecast({ day })));
        const auto today = weather->weatherDict();
        QVERIFY(today);
        QCOMPARE(today->value("data").toString(), data);
        QCOMPARE(today->value("date").toDateTime(), local(14, 0));
    }

    void noSummaryWithoutADay()
    {
        fixLocation(1, 1);
        auto weather = makeWeather();
        // With no day, there is no summary. A day two days ahead does not stand in for today, and
        // the XML snapshot is null too. Today's day without a summary also gives null.
        QVERIFY(!weather->weatherDict());
        weather->setMain(Main::modelObjectWithDictionary(forecast({ dayJson(local(16, 0), 1, 1, 0) })));
        QVERIFY(!weather->weatherDict());
        QVERIFY(!weather->weatherDataXMLString());
        QJsonObject noSummary = dayJson(local(14, 0), 1, 1, 0);
        noSummary.remove("summary");
        weather->setMain(Main::modelObjectWithDictionary(forecast({ noSummary })));
        QVERIFY(!weather->weatherDict());
    }

    void iconResources_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("white");
        QTest::addColumn<QString>("resource");
        // Night names map to day icons, thunderstorm to rain, hail to snow, and hurricane and
        // tornado to wind. When dark is set, partly cloudy and rain take their " 2" variants,
        // while fog and cloudy take their white ones.
        QTest::newRow("night sky, light") << "partly-cloudy-night" << false << false << "clear-day";
        QTest::newRow("clear night, dark") << "clear-night" << true << false << "clear-day";
        QTest::newRow("clear, dark, white type") << "clear-day" << true << true << "clear-day";
        QTest::newRow("no name") << QString() << false << false << "partly-cloudy-day";
        QTest::newRow("partly cloudy, dark") << "partly-cloudy-day" << true << false << "partly-cloudy-day 2";
        QTest::newRow("partly cloudy, dark, white") << "partly-cloudy-day" << true << true << "partly-cloudy-day 2-white";
        QTest::newRow("thunderstorm, dark") << "thunderstorm" << true << false << "rain 2";
        QTest::newRow("sleet, light, white") << "sleet" << false << true << "sleet-white";
        QTest::newRow("hail, light") << "hail" << false << false << "snow";
        QTest::newRow("fog, dark") << "fog" << true << false << "fog-white";
        QTest::newRow("cloudy, dark, white") << "cloudy" << true << true << "cloudy-white";
        QTest::newRow("hurricane, dark, white") << "hurricane" << true << true << "wind";
        QTest::newRow("tornado, light, white") << "tornado" << false << true << "wind-white";
    }
    void iconResources()
    {
        QFETCH(QString, service);
        QFETCH(bool, dark);
        QFETCH(bool, white);
        QFETCH(QString, resource);
        const std::optional<QString> name = service.isNull() ? std::nullopt : std::optional<QString>(service);
        QCOMPARE(VLWeather::iconResourceName(name, dark, white), resource);
        // Every name the mapping returns must exist as an SVG in the resource bundle.
        QVERIFY(QFile::exists(QStringLiteral(":/weather/icons/%1.svg").arg(resource)));
    }

    void whiteIconsTakeTheIconColour()
    {
        fixLocation(1, 1);
        auto weather = makeWeather();
        const QImage plain = weather->iconForName(QStringLiteral("clear-day"), false);
        // Icon colour type 1 draws light icons in white. Setting IconColor then tints them
        // instead: "#FF000080" is red at alpha 128.
        m_defaults->setValue(VLWeatherDefaultsKeys::IconColorType, 1);
        QCOMPARE(weather->iconForName(QStringLiteral("clear-day"), false).pixelColor(32, 32), QColor(Qt::white));
        m_defaults->setValue(VLWeatherDefaultsKeys::IconColor, QStringLiteral("#FF000080"));
        const QImage tinted = weather->iconForName(QStringLiteral("clear-day"), false);
        // Drawn pixels take the colour; the alpha of the colour sets how strongly; empty pixels stay empty.
        const QColor centre = tinted.pixelColor(32, 32);
        QCOMPARE(centre.red(), 255);
        QCOMPARE(centre.green(), 0);
        QVERIFY(qAbs(centre.alpha() - 128) <= 1);
        QCOMPARE(tinted.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(plain.pixelColor(0, 0).alpha(), 0);
        // The dark variation is never tinted.
        QCOMPARE(weather->iconForName(QStringLiteral("clear-day"), true).pixelColor(32, 32).green() > 0, true);
        // The text is read as #RRGGBBAA, with alpha last. Colour names are not accepted and give
        // an invalid colour.
        QCOMPARE(VLWeather::colorFromText(QStringLiteral("#11223344")), QColor(0x11, 0x22, 0x33, 0x44));
        QVERIFY(!VLWeather::colorFromText(QStringLiteral("red")).isValid());
    }

    void hourList()
    {
        fixLocation(1, 1);
        auto weather = makeWeather();
        QJsonArray hours;
        // Hours 5 to 11 of the 14th fill slots 5 to 11. The 15th gets a single entry with no
        // temperature.
        for (int hour = 5; hour < 12; ++hour)
            hours.append(QJsonObject { { "time", double(local(14, hour).toSecsSinceEpoch()) }, { "temperature", hour } });
        hours.append(QJsonObject { { "time", double(local(15, 0).toSecsSinceEpoch()) } });
        weather->setMain(Main::modelObjectWithDictionary(forecast({}, hours)));
        const auto list = weather->hoursForDate(local(14, 0));
        QVERIFY(list);
        // The list always has 24 slots, and any hour without data holds the Unavailable string.
        QCOMPARE(list->size(), 24);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(list->at(i).toString(), VLWeather::Unavailable);
        QCOMPARE(list->at(5).value<Hour>().temperature, 5.0);
        QCOMPARE(list->at(11).value<Hour>().temperature, 11.0);
        QCOMPARE(list->at(12).toString(), VLWeather::Unavailable);
        QCOMPARE(list->at(23).toString(), VLWeather::Unavailable);
        // A single hour of a day is no list.
        QVERIFY(!weather->hoursForDate(local(15, 0)));
        QVERIFY(!weather->hoursForDate(local(16, 0)));
    }

    void daySnapshot()
    {
        fixLocation(1, 1);
        auto weather = makeWeather();
        QJsonObject day = dayJson(local(14, 0), 21.6, 12.4, 0.25, "partly-cloudy-night");
        // precipIntensityMaxTime is set to 12345 here but is expected back in the snapshot as 0.
        day["precipIntensityMaxTime"] = 12345;
        weather->setMain(Main::modelObjectWithDictionary(forecast({ day })));
        const auto xml = weather->weatherDataXMLString();
        QVERIFY(xml);
        QVERIFY(xml->startsWith("<?xml"));
        const auto parsed = PropertyList::parse(xml->toUtf8());
        QVERIFY(parsed);
        const QVariantMap snapshot = parsed->toMap();
        // The icon comes back as the name the service gave, not the mapped resource name.
        QCOMPARE(snapshot.size(), 25); // 23 numbers, the icon and the summary; a dry day has no precipType
        QCOMPARE(snapshot.value("icon").toString(), QStringLiteral("partly-cloudy-night"));
        QCOMPARE(snapshot.value("temperatureMax").toDouble(), 21.6);
        QCOMPARE(snapshot.value("precipIntensityMaxTime").toDouble(), 0.0);
        QCOMPARE(snapshot.value("time").toDouble(), double(local(14, 0).toSecsSinceEpoch()));
        QVERIFY(!snapshot.contains("precipType"));
    }

    void currentLocationIsStoredGeocodedAndForecast()
    {
        // Without a fixed location, the source is started at construction, and locationCheckTime
        // records the frozen 10:00.
        m_server->setAnswer("/reverse", { 200, R"({"lat": "52.5200", "lon": "13.4050", "name": "Rotes Rathaus",
            "category": "amenity", "type": "townhall", "address": {"house_number": "1", "road": "Rathausstraße",
            "city": "Berlin", "state": "Berlin", "country": "Deutschland"}})" });
        serveForecast("52.520000,13.405000", forecast({ dayJson(local(14, 0), 9, 2, 0.1) }));
        auto weather = makeWeather();
        QVERIFY(m_source);
        QCOMPARE(m_source->starts, 1);
        QCOMPARE(weather->locationCheckTime(), local(14, 10).toSecsSinceEpoch() * 1.0);

        // A fix stops the source, stores the coordinates, and posts NewWeatherLocation at once. It
        // posts again when the place name arrives, and the forecast fetch raises a refresh.
        m_source->fix(52.52, 13.405);
        QVERIFY(!m_source->running); // one fix per request
        QCOMPARE(weather->latitude(), 52.52);
        QCOMPARE(m_defaults->doubleValue(VLWeatherDefaultsKeys::LocationLongitude), 13.405);
        QCOMPARE(m_newLocations, 1);
        QTRY_COMPARE(m_refreshes, 1);
        QTRY_COMPARE(m_newLocations, 2); // after the name arrived
        QCOMPARE(weather->locationName(), QStringLiteral("Rotes Rathaus, 1 Rathausstraße, Berlin Berlin, Deutschland"));
        QCOMPARE(m_defaults->stringValue(VLWeatherDefaultsKeys::LocationName), weather->locationName());
        // The name and the forecast are asked for at once: they may reach the server in either order.
        const auto requests = m_server->requests();
        const auto reverse = std::find_if(requests.cbegin(), requests.cend(),
            [](const auto &request) { return request.path.endsWith("/reverse"); });
        QVERIFY(reverse != requests.cend());
        // The reverse lookup sends coordinates with seven decimals.
        QVERIFY(reverse->query.contains("lat=52.5200000"));
        QVERIFY(reverse->headers.value("user-agent").startsWith("Larkway/"));

        // A fix 9,999 m away keeps the point but names it again; its forecast comes from the cache.
        m_server->setAnswer("/reverse", { 200, R"({"error": "Unable to geocode"})" });
        const QGeoCoordinate near = QGeoCoordinate(52.52, 13.405).atDistanceAndAzimuth(9999, 90);
        // A fix 9,999 m away leaves the stored point unchanged, so the forecast key is the same
        // and is answered from the cache. The forecast request count stays at 1.
        weather->getCurrentLocation();
        m_source->fix(near.latitude(), near.longitude());
        QCOMPARE(weather->longitude(), 13.405);
        QTRY_COMPARE(m_refreshes, 2);
        QTRY_COMPARE(m_newLocations, 3);
        QCOMPARE(weather->locationName(), QStringLiteral("Latitude: 53\rLongitude: 13"));
        QCOMPARE(forecastRequests(), 1);
    }

    // The weather names its place through the program's geocoder: while the service fails the place is
    // named by its coordinates, and once named it is not asked again, within the geocoder's match distance.
    void currentLocationIsNamedThroughTheGeocoder()
    {
        const auto reverseRequests = [this] {
            const auto requests = m_server->requests();
            return std::count_if(requests.cbegin(), requests.cend(),
                [](const auto &request) { return request.path == QLatin1String("/reverse"); });
        };
        // A 500 from the lookup service also falls back to naming the place by its coordinates.
        m_server->setAnswer("/reverse", { 500, R"({"error": "Internal Server Error"})" });
        auto weather = makeWeather();
        m_source->fix(52.52, 13.405);
        QTRY_COMPARE(m_newLocations, 2);
        QCOMPARE(weather->locationName(), QStringLiteral("Latitude: 53\rLongitude: 13"));
        QCOMPARE(reverseRequests(), 1);

        m_server->setAnswer("/reverse", { 200, R"({"lat": "52.5200", "lon": "13.4050", "name": "Rotes Rathaus",
            "category": "amenity", "type": "townhall", "address": {"road": "Rathausstraße", "city": "Berlin"}})" });
        // After the geocoder's first backoff has passed, the same point is looked up again. This
        // time it succeeds, leaving one stored lookup.
        Clock::shared().advance(GeocoderGuru::firstBackoff);
        weather->getCurrentLocation();
        m_source->fix(52.52, 13.405);
        QTRY_COMPARE(m_newLocations, 3);
        QCOMPARE(weather->locationName(), QStringLiteral("Rotes Rathaus, Rathausstraße, Berlin"));
        QCOMPARE(m_places->lookups().size(), 1);

        // A fix 6 m away reuses the stored name. No third reverse request is made.
        const QGeoCoordinate steps = QGeoCoordinate(52.52, 13.405).atDistanceAndAzimuth(6, 200);
        weather->getCurrentLocation();
        m_source->fix(steps.latitude(), steps.longitude());
        QTRY_COMPARE(m_newLocations, 4);
        QCOMPARE(weather->locationName(), QStringLiteral("Rotes Rathaus, Rathausstraße, Berlin"));
        QCOMPARE(reverseRequests(), 2);
    }

    void locationFailures()
    {
        // Stored coordinates without a fixed location are still used when the fix fails.
        m_defaults->setValue(VLWeatherDefaultsKeys::LocationLatitude, 48.8566);
        m_defaults->setValue(VLWeatherDefaultsKeys::LocationLongitude, 2.3522);
        serveForecast("48.856600,2.352200", forecast({ dayJson(local(14, 0), 9, 2, 0.1) }));
        auto weather = makeWeather();
        // A transient failure leaves the source running and fetches the forecast for the stored
        // point.
        Q_EMIT m_source->failed(LocationSource::Failure::Transient);
        QVERIFY(m_source->running); // it goes on trying
        QTRY_COMPARE(m_refreshes, 1);
        QCOMPARE(forecastRequests(), 1);

        // A denied failure stops the source, and no further fetch or refresh follows.
        Q_EMIT m_source->failed(LocationSource::Failure::Denied);
        QVERIFY(!m_source->running);
        QTest::qWait(50);
        QCOMPARE(forecastRequests(), 1);
        QCOMPARE(m_refreshes, 1);
    }

    void summaryRechecksAStaleLocation()
    {
        auto weather = makeWeather();
        weather->setMain(Main::modelObjectWithDictionary(forecast({ dayJson(local(14, 0), 9, 2, 0.1) })));
        QCOMPARE(m_source->starts, 1);
        // 1800 s after the last check, the location is not checked again. At 1801 s, weatherDict
        // restarts the source and still returns data built from the forecast it already holds.
        // Once the location is fixed, rechecks stop.
        Clock::shared().advance(1800 * 1000);
        weather->weatherDict();
        QCOMPARE(m_source->starts, 1);
        Clock::shared().advance(1000);
        QVERIFY(weather->weatherDict()); // built from the forecast at hand meanwhile
        QCOMPARE(m_source->starts, 2);
        m_defaults->setValue(VLWeatherDefaultsKeys::FixedLocation, true);
        Clock::shared().advance(3600 * 1000);
        weather->weatherDict();
        QCOMPARE(m_source->starts, 2);
    }

    // The half hour is counted on the monotonic clock: set back, the location was not checked again
    // for the hour it was set back by; set forward, it was checked again at once.
    void staleLocationIgnoresTheWallClock_data()
    {
        QTest::addColumn<qint64>("shift");
        QTest::newRow("set back an hour") << qint64(-3600 * 1000);
        QTest::newRow("set forward an hour") << qint64(3600 * 1000);
    }

    void staleLocationIgnoresTheWallClock()
    {
        QFETCH(qint64, shift);
        auto weather = makeWeather();
        weather->setMain(Main::modelObjectWithDictionary(forecast({ dayJson(local(14, 0), 9, 2, 0.1) })));
        QCOMPARE(m_source->starts, 1);
        // Jumping the frozen wall clock an hour either way starts nothing. Only advancing the
        // clock past 1800 s since the last check restarts the source.
        Clock::shared().freeze(Clock::shared().now().addMSecs(shift));
        weather->weatherDict();
        QCOMPARE(m_source->starts, 1);
        Clock::shared().advance(1801 * 1000);
        weather->weatherDict();
        QCOMPARE(m_source->starts, 2);
    }

    void noPointNoRequest()
    {
        // 0,0 is treated as no location, so no request is made and no refresh is posted.
        fixLocation(0, 0);
        auto weather = makeWeather();
        QTest::qWait(50);
        QCOMPARE(m_server->requests().size(), 0);
        QCOMPARE(m_refreshes, 0);
    }

    void fixingAPoint()
    {
        fixLocation(0, 0);
        m_defaults->setValue(VLWeatherDefaultsKeys::LocationName, QStringLiteral("Old"));
        serveForecast("35.689500,139.691700", forecast({ dayJson(local(14, 0), 9, 2, 0.1) }));
        auto weather = makeWeather();
        QCOMPARE(weather->locationName(), QStringLiteral("Old"));
        // Without a name, setLocation stores an empty name and posts NewWeatherLocation, then
        // fetches the forecast for the new point.
        weather->setLocation(35.6895, 139.6917, std::nullopt);
        QCOMPARE(m_newLocations, 1);
        QCOMPARE(m_defaults->value(VLWeatherDefaultsKeys::LocationName), QVariant(QString("")));
        QTRY_COMPARE(m_refreshes, 1);
        QCOMPARE(weather->onlineForecastUrl(), QUrl("https://nimbrel.net/#/f/35.689500,139.691700"));
    }

    void failedForecastKeepsTheLastOne()
    {
        fixLocation(10, 10);
        serveForecast("10.000000,10.000000", forecast({ dayJson(local(14, 0), 9, 2, 0.1) }));
        auto weather = makeWeather();
        QTRY_COMPARE(m_refreshes, 1);
        m_server->setAnswer(QStringLiteral("/forecast/%1/20.000000,20.000000").arg(NimbrelConstants::DefaultAPIKey),
                            { 500, "oops" });
        weather->setLocation(20, 20, QStringLiteral("Elsewhere"));
        QTRY_COMPARE(m_refreshes, 2);
        QVERIFY(weather->weatherDict()); // still the previous forecast
    }

    void dayTimerFiresAtEveryLocalMidnight()
    {
        fixLocation(0, 0);
        auto weather = makeWeather();
        // 14 hours less 1 ms after 10:00 is 23:59:59.999. The refresh comes at midnight exactly,
        // and the next one a full day later.
        Clock::shared().advance(14 * 3600 * 1000 - 1); // to 23:59:59.999
        QCOMPARE(m_refreshes, 0);
        Clock::shared().advance(1);
        QCOMPARE(m_refreshes, 1);
        Clock::shared().advance(86400 * 1000);
        QCOMPARE(m_refreshes, 2);

        // In another zone the next firing follows that zone's day.
        qputenv("TZ", "Asia/Tokyo"); // now 16 March 08:00 there
        // A zone change refreshes at once and schedules the next firing by the new zone. At that
        // moment, 23:00 UTC on the 15th, Tokyo reads 08:00 on the 16th, so its midnight is 16
        // hours away. Waking also refreshes.
        NotificationCenter::defaultCenter().post(SystemEventNotifications::TimeZoneDidChange);
        QCOMPARE(m_refreshes, 3);
        Clock::shared().advance(16 * 3600 * 1000 - 1);
        QCOMPARE(m_refreshes, 3);
        Clock::shared().advance(1);
        QCOMPARE(m_refreshes, 4);
        NotificationCenter::defaultCenter().post(SystemEventNotifications::DidWake);
        QCOMPARE(m_refreshes, 5);
        qputenv("TZ", "Europe/Berlin");
    }

    void popoverRequestReachesTheOpener()
    {
        fixLocation(0, 0);
        auto weather = makeWeather();
        QVariantMap opened;
        VLWeather::setPopoverOpener([&](VLWeather &, const QVariantMap &userInfo) { opened = userInfo; });
        const QVariantMap userInfo { { VLWeatherUserInfoKeys::weatherDate, local(14, 0) },
                                     { VLWeatherUserInfoKeys::weatherRect, QStringLiteral("{{0, 0}, {20, 20}}") } };
        // The notification's userInfo reaches the opener unchanged.
        NotificationCenter::defaultCenter().post(VLWeatherNotifications::OpenWeatherPopover, nullptr, userInfo);
        QCOMPARE(opened, userInfo);
    }

    void placemarkNames()
    {
        Placemark placemark;
        placemark.subThoroughfare = "1";
        placemark.thoroughfare = "Main Street";
        placemark.locality = "Springfield";
        // Without an address dictionary, the parts are joined with spaces. With
        // FormattedAddressLines, the lines are joined with ", ". An empty placemark gives an empty
        // string.
        QCOMPARE(VLWeather::addressStringForPlacemark(placemark), QStringLiteral("1 Main Street Springfield"));
        placemark.addressDictionary = QVariantMap { { "FormattedAddressLines", QStringList { "1 Main Street", "Springfield" } } };
        QCOMPARE(VLWeather::addressStringForPlacemark(placemark), QStringLiteral("1 Main Street, Springfield"));
        QCOMPARE(VLWeather::addressStringForPlacemark(Placemark {}), QString());
    }
};

QTEST_MAIN(tst_VLWeather)
#include "tst_VLWeather.moc"
