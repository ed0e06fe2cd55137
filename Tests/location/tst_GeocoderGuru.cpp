// SPDX-License-Identifier: MIT
#include "location/GeocoderGuru.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Stands in for the remote geocoding service: requests wait until the test answers them.
class PendingProvider : public GeocodingProvider
{
public:
    struct Request
    {
        QGeoCoordinate location;
        Completion completion;
    };
    void reverseGeocode(const QGeoCoordinate &location, Completion completion) override
    {
        requests.append({ location, std::move(completion) });
        asked.append(location);
    }
    void answer(const QList<Placemark> &placemarks, const std::optional<QString> &error = std::nullopt)
    {
        QVERIFY(!requests.isEmpty());
        Request request = requests.takeFirst();
        request.completion(placemarks, error);
    }
    QList<Request> requests;
    QList<QGeoCoordinate> asked;
};

Placemark placeNamed(const QString &name)
{
    Placemark placemark;
    placemark.name = name;
    return placemark;
}

const QGeoCoordinate berlin(52.52, 13.405);
const QGeoCoordinate paris(48.8566, 2.3522);
const QGeoCoordinate rome(41.9028, 12.4964);

}

class tst_GeocoderGuru : public QObject
{
    Q_OBJECT
    QList<Notification> m_found;

private Q_SLOTS:
    void init()
    {
        m_found.clear();
        NotificationCenter::defaultCenter().addObserver(this, GeocoderGuruNotifications::PlacemarkFound,
                                                        [this](const Notification &n) { m_found.append(n); });
    }
    void cleanup()
    {
        NotificationCenter::defaultCenter().removeObserver(this);
        Clock::shared().unfreeze();
    }

    void firstRequestIsQueuedThenAnsweredFromCache()
    {
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        QVERIFY(!geocoder.placemarkForLocation(berlin));
        QCOMPARE(provider.asked, QList<QGeoCoordinate>({ berlin }));
        QVERIFY(geocoder.isGeocoding());

        Placemark second = placeNamed(QStringLiteral("Second"));
        provider.answer({ placeNamed(QStringLiteral("Mitte")), second });
        QCOMPARE(m_found.size(), 1);
        QCOMPARE(m_found[0].sender, &geocoder);
        QCOMPARE(m_found[0].userInfo.value(GeocoderGuruUserInfoKeys::Placemark).value<Placemark>().name,
                 QStringLiteral("Mitte"));
        QCOMPARE(m_found[0].userInfo.value(GeocoderGuruUserInfoKeys::Location).value<QGeoCoordinate>(), berlin);

        const auto cached = geocoder.placemarkForLocation(berlin.atDistanceAndAzimuth(5, 90));
        QVERIFY(cached);
        QCOMPARE(cached->name, QStringLiteral("Mitte"));
        QCOMPARE(provider.asked.size(), 1);
        QCOMPARE(m_found.size(), 1);
    }

    void matchDistance_data()
    {
        QTest::addColumn<double>("metres");
        QTest::addColumn<bool>("cached");
        QTest::newRow("same place") << 0.0 << true;
        QTest::newRow("just inside") << 9.99 << true;
        QTest::newRow("just outside") << 10.01 << false;
        QTest::newRow("far") << 1000.0 << false;
    }
    void matchDistance()
    {
        QFETCH(double, metres);
        QFETCH(bool, cached);
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        geocoder.placemarkForLocation(paris);
        provider.answer({ placeNamed(QStringLiteral("Paris")) });
        QCOMPARE(geocoder.placemarkForLocation(paris.atDistanceAndAzimuth(metres, 45)).has_value(), cached);
        QCOMPARE(provider.asked.size(), cached ? 1 : 2);
    }

    void exactlyTenMetresIsCached()
    {
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        // Near the equator latitudes are fine enough to find a point measured at exactly 10 m.
        const QGeoCoordinate origin(0, 10);
        geocoder.placemarkForLocation(origin);
        provider.answer({ placeNamed(QStringLiteral("Origin")) });
        QGeoCoordinate edge;
        double latitude = origin.atDistanceAndAzimuth(GeocoderGuruConstants::matchDistance, 0).latitude();
        const double direction = origin.distanceTo(QGeoCoordinate(latitude, 10)) < 10.0 ? 1.0 : -1.0;
        for (int step = 0; step < 100000 && !edge.isValid(); ++step) {
            const double distance = origin.distanceTo(QGeoCoordinate(latitude, 10));
            if (distance == GeocoderGuruConstants::matchDistance)
                edge = QGeoCoordinate(latitude, 10);
            latitude = std::nextafter(latitude, direction * 90.0);
        }
        QVERIFY(edge.isValid());
        QVERIFY(geocoder.placemarkForLocation(edge));
        QCOMPARE(provider.asked.size(), 1);
    }

    void equallyNearLookupsFirstCachedWins()
    {
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        // East and west of the centre at mirrored longitudes: measured exactly alike, 15.7 m apart.
        const QGeoCoordinate centre(45, 0);
        const QGeoCoordinate east(45, 0.0001);
        const QGeoCoordinate west(45, -0.0001);
        geocoder.placemarkForLocation(east);
        provider.answer({ placeNamed(QStringLiteral("East")) });
        geocoder.placemarkForLocation(west);
        QTRY_COMPARE(provider.requests.size(), 1);
        provider.answer({ placeNamed(QStringLiteral("West")) });
        QCOMPARE(centre.distanceTo(east), centre.distanceTo(west));
        QCOMPARE(geocoder.placemarkForLocation(centre)->name, QStringLiteral("East"));
    }

    void queueSendsOneAtATimeOldestFirst()
    {
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        geocoder.placemarkForLocation(berlin);
        geocoder.placemarkForLocation(paris);
        geocoder.placemarkForLocation(berlin); // asked again before the answer: answered from it, not sent
        geocoder.placemarkForLocation(rome);
        QCOMPARE(provider.requests.size(), 1);
        QCOMPARE(geocoder.queue().size(), 3);

        provider.answer({ placeNamed(QStringLiteral("Berlin")) });
        // The next request starts from the event loop, not from inside the answer.
        QCOMPARE(provider.requests.size(), 0);
        QTRY_COMPARE(provider.requests.size(), 1);
        provider.answer({}); // an answer without places announces nothing but lets the queue go on
        QTRY_COMPARE(provider.requests.size(), 1);
        QCOMPARE(m_found.size(), 2);
        QCOMPARE(m_found[1].userInfo.value(GeocoderGuruUserInfoKeys::Placemark).value<Placemark>().name,
            QStringLiteral("Berlin"));
        QCOMPARE(m_found[1].userInfo.value(GeocoderGuruUserInfoKeys::Location).value<QGeoCoordinate>(), berlin);
        provider.answer({ placeNamed(QStringLiteral("Rome")) });

        QCOMPARE(provider.asked, QList<QGeoCoordinate>({ berlin, paris, rome }));
        QCOMPARE(geocoder.lookups().size(), 2);
        QCOMPARE(m_found.size(), 3);
        QVERIFY(!geocoder.isGeocoding());
        QVERIFY(!geocoder.placemarkForLocation(paris));
    }

    // An answer that names no place is kept for the run like one that does: nothing within the match
    // distance is asked again, copies queued before it came are dropped, and a place known nearby
    // still answers.
    void noPlaceIsRemembered()
    {
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        const QGeoCoordinate harbour(57.41, -6.19);
        geocoder.placemarkForLocation(harbour);
        provider.answer({ placeNamed(QStringLiteral("Harbour")) });
        const QGeoCoordinate sea = harbour.atDistanceAndAzimuth(15, 270);
        geocoder.placemarkForLocation(sea);
        geocoder.placemarkForLocation(sea.atDistanceAndAzimuth(4, 0)); // waits behind the first
        QTRY_COMPARE(provider.requests.size(), 1);
        provider.answer({});
        QTRY_VERIFY(geocoder.queue().isEmpty());
        QVERIFY(!geocoder.isGeocoding());
        for (int fix = 0; fix < 50; ++fix)
            QVERIFY(!geocoder.placemarkForLocation(sea.atDistanceAndAzimuth(fix % 10, fix * 37)));
        QCoreApplication::processEvents();
        QCOMPARE(provider.asked.size(), 2);
        QCOMPARE(geocoder.placelessLocations(), QList<QGeoCoordinate> { sea });
        QCOMPARE(m_found.size(), 1);

        const QGeoCoordinate between = harbour.atDistanceAndAzimuth(7.5, 270);
        QCOMPARE(geocoder.placemarkForLocation(between)->name, QStringLiteral("Harbour"));
        QVERIFY(!geocoder.placemarkForLocation(sea.atDistanceAndAzimuth(10.01, 270)));
        QCOMPARE(provider.asked.size(), 3);
    }

    void failedAnswerBacksOffThenGoesOn()
    {
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC));
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        geocoder.placemarkForLocation(berlin);
        geocoder.placemarkForLocation(paris);
        geocoder.placemarkForLocation(rome);
        provider.answer({}, QStringLiteral("The server answered 503"));
        QCOMPARE(m_found.size(), 0);
        QVERIFY(geocoder.lookups().isEmpty());

        // While it waits, new requests join the queue without being sent.
        geocoder.placemarkForLocation(berlin);
        QCoreApplication::processEvents();
        QCOMPARE(provider.requests.size(), 0);
        Clock::shared().advance(GeocoderGuru::firstBackoff - 1);
        QCOMPARE(provider.requests.size(), 0);
        Clock::shared().advance(1);
        QCOMPARE(provider.requests.size(), 1);
        QCOMPARE(provider.requests[0].location, paris);

        // A second failure in a row waits twice as long.
        provider.answer({}, QStringLiteral("timeout"));
        Clock::shared().advance(GeocoderGuru::firstBackoff * 2 - 1);
        QCOMPARE(provider.requests.size(), 0);
        Clock::shared().advance(1);
        QCOMPARE(provider.requests[0].location, rome);
        provider.answer({ placeNamed(QStringLiteral("Rome")) });
        QTRY_COMPARE(provider.requests.size(), 1);
        QCOMPARE(provider.requests[0].location, berlin);
        // The failed location was not retried on its own.
        QCOMPARE(provider.asked, QList<QGeoCoordinate>({ berlin, paris, rome, berlin }));
    }

    void titleAndAddress_data()
    {
        QTest::addColumn<Placemark>("placemark");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("address");

        const QVariantMap street { { "Street", "1 Main Street" }, { "City", "Springfield" }, { "State", "IL" },
                                   { "Country", "United States" } };
        Placemark plain;
        plain.name = QStringLiteral("1 Main Street");
        plain.addressDictionary = street;
        QTest::newRow("name") << plain << "1 Main Street" << "1 Main Street, Springfield IL, United States";

        Placemark named = plain;
        named.areasOfInterest = QStringList { "Town Park", "Pond" };
        QVariantMap withName = street;
        withName.insert("Name", "Town Hall");
        named.addressDictionary = withName;
        QTest::newRow("area of interest, name in front")
            << named << "Town Park" << "Town Hall, 1 Main Street, Springfield IL, United States";

        Placemark sameName = plain;
        QVariantMap nameIsStreet = street;
        nameIsStreet.insert("Name", "1 Main Street");
        sameName.addressDictionary = nameIsStreet;
        QTest::newRow("name equal to street") << sameName << "1 Main Street"
                                              << "1 Main Street, Springfield IL, United States";

        Placemark sea;
        sea.ocean = QStringLiteral("Tasman Sea");
        sea.name = QStringLiteral("Somewhere");
        QTest::newRow("ocean, no address") << sea << "Tasman Sea" << "Tasman Sea";

        Placemark lake = sea;
        lake.inlandWater = QStringLiteral("Lake Geneva");
        lake.addressDictionary = QVariantMap { { "Country", "Switzerland" }, { "State", 7 } };
        QTest::newRow("inland water first, non-text ignored") << lake << "Lake Geneva" << "Switzerland";

        Placemark bare;
        bare.addressDictionary = QVariantMap { { "City", "Lyon" } };
        QTest::newRow("no title field") << bare << "Lyon" << "Lyon";
        QTest::newRow("nothing") << Placemark {} << "" << "";
    }
    void titleAndAddress()
    {
        QFETCH(Placemark, placemark);
        QFETCH(QString, title);
        QFETCH(QString, address);
        const auto [gotTitle, gotAddress] = GeocoderGuru::titleAndAddressForPlacemark(placemark);
        QCOMPARE(gotTitle, title);
        QCOMPARE(gotAddress, address);
    }

    void searchResultAddressAndFirstLine()
    {
        const QVariantMap shop { { "Name", "Baker Street 221b" }, { "Street", "Baker Street 221b" },
                                 { "City", "London" }, { "Country", "United Kingdom" },
                                 { "FormattedAddressLines", QStringList { "Baker Street 221b", "London" } } };
        QCOMPARE(GeocoderGuru::addressFromAddressDictionary(shop), QStringLiteral("London, United Kingdom"));
        Placemark placemark;
        placemark.addressDictionary = shop;
        QCOMPARE(GeocoderGuru::addressForPlacemark(placemark), QStringLiteral("London, United Kingdom"));
        QCOMPARE(GeocoderGuru::nameForPlacemark(placemark), QStringLiteral("Baker Street 221b"));

        placemark.addressDictionary->insert("FormattedAddressLines", QVariantList { 1, "x" });
        QCOMPARE(GeocoderGuru::nameForPlacemark(placemark), QString());
        placemark.addressDictionary->insert("FormattedAddressLines", QStringList {});
        QCOMPARE(GeocoderGuru::nameForPlacemark(placemark), QString());
        QCOMPARE(GeocoderGuru::addressForPlacemark(Placemark {}), QString());
    }
};

QTEST_GUILESS_MAIN(tst_GeocoderGuru)
#include "tst_GeocoderGuru.moc"
