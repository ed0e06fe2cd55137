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
    qint64 minimumInterval() const override { return interval; }
    void answer(const QList<Placemark> &placemarks, const std::optional<QString> &error = std::nullopt)
    {
        QVERIFY(!requests.isEmpty());
        Request request = requests.takeFirst();
        request.completion(placemarks, error);
    }
    QList<Request> requests;
    QList<QGeoCoordinate> asked;
    qint64 interval = 0;
};

Placemark placeNamed(const QString &name)
{
    Placemark placemark;
    placemark.name = name;
    return placemark;
}

// A point due north of origin at exactly that distance as QGeoCoordinate measures it; invalid when
// none is found. Near the equator latitudes are fine enough for one.
QGeoCoordinate pointAtExactly(const QGeoCoordinate &origin, double metres)
{
    double latitude = origin.atDistanceAndAzimuth(metres, 0).latitude();
    const double direction = origin.distanceTo(QGeoCoordinate(latitude, origin.longitude())) < metres ? 1.0 : -1.0;
    for (int step = 0; step < 100000; ++step) {
        const QGeoCoordinate point(latitude, origin.longitude());
        if (origin.distanceTo(point) == metres)
            return point;
        latitude = std::nextafter(latitude, direction * 90.0);
    }
    return {};
}

const QGeoCoordinate berlin(52.52, 13.405);
const QGeoCoordinate paris(48.8566, 2.3522);
const QGeoCoordinate rome(41.9028, 12.4964);

// A car's fixes, 50 m apart.
QGeoCoordinate road(int fix)
{
    return berlin.atDistanceAndAzimuth(50.0 * (fix + 1), 90);
}

// What a caller heard: "name", "none" or "error <text>".
struct Heard
{
    std::optional<QString> answer;
    GeocoderGuru::Completion record()
    {
        return [this](const std::optional<Placemark> &placemark, const std::optional<QString> &error) {
            answer = error ? QStringLiteral("error ") + *error : placemark ? placemark->name : QStringLiteral("none");
        };
    }
};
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
        const QGeoCoordinate origin(0, 10);
        geocoder.placemarkForLocation(origin);
        provider.answer({ placeNamed(QStringLiteral("Origin")) });
        const QGeoCoordinate edge = pointAtExactly(origin, GeocoderGuruConstants::matchDistance);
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

    // Places no view shows go one at a time, the newest first: the one asked for last is likeliest to
    // be wanted again.
    void queueSendsOneAtATimeNewestFirst()
    {
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        geocoder.placemarkForLocation(berlin);
        geocoder.placemarkForLocation(paris);
        geocoder.placemarkForLocation(rome);
        QCOMPARE(provider.requests.size(), 1);
        QCOMPARE(geocoder.queue(), QList<QGeoCoordinate>({ paris, rome }));

        provider.answer({ placeNamed(QStringLiteral("Berlin")) });
        // The next request starts from the event loop, not from inside the answer.
        QCOMPARE(provider.requests.size(), 0);
        QTRY_COMPARE(provider.requests.size(), 1);
        provider.answer({}); // an answer without places announces nothing but lets the queue go on
        QTRY_COMPARE(provider.requests.size(), 1);
        provider.answer({ placeNamed(QStringLiteral("Paris")) });

        QCOMPARE(provider.asked, QList<QGeoCoordinate>({ berlin, rome, paris }));
        QCOMPARE(geocoder.lookups().size(), 2);
        QCOMPARE(m_found.size(), 2);
        QCOMPARE(m_found[1].userInfo.value(GeocoderGuruUserInfoKeys::Location).value<QGeoCoordinate>(), paris);
        QVERIFY(!geocoder.isGeocoding());
        QVERIFY(!geocoder.placemarkForLocation(rome));
    }

    // A place asked for again while it waits, or while the service is being asked about it, is not
    // queued again: the one answer reaches every view nearer than the match distance, which is how
    // views test an announcement. A place exactly that far waits its turn and is answered from the
    // memory then, announced with its own location; one farther is asked.
    void aWaitingPlaceIsQueuedOnce_data()
    {
        QTest::addColumn<double>("metres"); // from the first place
        QTest::addColumn<bool>("firstIsAsked"); // else it waits behind another place
        QTest::addColumn<int>("asked"); // of the two places
        QTest::addColumn<int>("announced");
        QTest::newRow("same place, being asked") << 0.0 << true << 1 << 1;
        QTest::newRow("same place, waiting") << 0.0 << false << 1 << 1;
        QTest::newRow("9.99 m, being asked") << 9.99 << true << 1 << 1;
        QTest::newRow("9.99 m, waiting") << 9.99 << false << 1 << 1;
        QTest::newRow("exactly 10 m, being asked") << GeocoderGuruConstants::matchDistance << true << 1 << 2;
        QTest::newRow("exactly 10 m, waiting") << GeocoderGuruConstants::matchDistance << false << 1 << 2;
        QTest::newRow("10.01 m, waiting") << 10.01 << false << 2 << 2;
    }
    void aWaitingPlaceIsQueuedOnce()
    {
        QFETCH(double, metres);
        QFETCH(bool, firstIsAsked);
        QFETCH(int, asked);
        QFETCH(int, announced);
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        const QGeoCoordinate first(0, 10);
        const QGeoCoordinate second = pointAtExactly(first, metres);
        QVERIFY(second.isValid());
        if (!firstIsAsked)
            geocoder.placemarkForLocation(rome);
        for (int copy = 0; copy < 3; ++copy) {
            geocoder.placemarkForLocation(first);
            geocoder.placemarkForLocation(second);
        }
        QCOMPARE(
            geocoder.queue().size(), (firstIsAsked ? 0 : 1) + (metres < GeocoderGuruConstants::matchDistance ? 0 : 1));

        for (int turn = 0; turn < 10 && (geocoder.isGeocoding() || !geocoder.queue().isEmpty()); ++turn) {
            if (!provider.requests.isEmpty())
                provider.answer({ placeNamed(QStringLiteral("Place")) });
            QCoreApplication::processEvents();
        }
        QVERIFY(!geocoder.isGeocoding());
        QVERIFY(geocoder.queue().isEmpty());
        QCOMPARE(int(provider.asked.size()) - (firstIsAsked ? 0 : 1), asked);
        QCOMPARE(int(m_found.size()) - (firstIsAsked ? 0 : 1), announced);
        QList<QGeoCoordinate> announcedAt;
        for (const Notification &found : std::as_const(m_found))
            announcedAt << found.userInfo.value(GeocoderGuruUserInfoKeys::Location).value<QGeoCoordinate>();
        // Each place asked for is announced with its own location, whichever was asked first.
        QVERIFY(announcedAt.contains(first));
        QVERIFY(announcedAt.contains(second) || metres < GeocoderGuruConstants::matchDistance);
    }

    // Places no view shows that pile up while the service fails wait up to the bound; the oldest give
    // way, and whoever waited for them hears that they were not asked. The newest is asked first.
    void queueIsBounded()
    {
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC));
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        geocoder.placemarkForLocation(berlin);
        provider.answer({}, QStringLiteral("The server answered 500"));
        Heard first;
        geocoder.lookUpPlacemark(road(0), this, first.record());
        constexpr int fixes = 100;
        for (int fix = 1; fix < fixes; ++fix) {
            geocoder.placemarkForLocation(road(fix));
            QVERIFY(geocoder.queue().size() <= GeocoderGuru::maximumQueueLength);
        }
        QCOMPARE(geocoder.queue().size(), GeocoderGuru::maximumQueueLength);
        QCOMPARE(geocoder.queue().first(), road(fixes - GeocoderGuru::maximumQueueLength));
        QCOMPARE(geocoder.queue().last(), road(fixes - 1));
        QVERIFY(!first.answer); // never from inside a request
        QTRY_VERIFY(first.answer);
        QCOMPARE(*first.answer, QStringLiteral("error ") + GeocoderGuru::NotAskedError);

        Clock::shared().advance(GeocoderGuru::firstBackoff);
        QTRY_COMPARE(provider.requests.size(), 1);
        QCOMPARE(provider.requests[0].location, road(fixes - 1));
    }

    // A drive while the service fails: the places views show (an entry's place, where the car is) are
    // never pushed out by the places nobody shows, a fix the car has left is not kept, and when the
    // service is back the entry's place goes first, then where the car is, then the newest other place.
    void shownPlacesGoFirstAndStay()
    {
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC));
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        GeocoderGuru::ShownPlace entry;
        GeocoderGuru::ShownPlace car;
        const QGeoCoordinate harbour(57.41, -6.19);
        QVERIFY(!entry.show(geocoder, harbour));
        provider.answer({}, QStringLiteral("The server answered 500"));
        QCOMPARE(geocoder.queue(), QList<QGeoCoordinate> { harbour }); // waits to be asked again
        constexpr int fixes = 100;
        const auto elsewhere = [](int fix) { return rome.atDistanceAndAzimuth(50.0 * fix, 0); };
        for (int fix = 0; fix < fixes; ++fix) {
            QVERIFY(!car.show(geocoder, road(fix)));
            geocoder.placemarkForLocation(elsewhere(fix));
            const QList<QGeoCoordinate> waiting = geocoder.queue();
            QVERIFY(waiting.contains(harbour));
            QVERIFY(waiting.contains(road(fix)));
            QVERIFY(fix == 0 || !waiting.contains(road(fix - 1)));
            QVERIFY(waiting.size() <= 2 + GeocoderGuru::maximumQueueLength);
        }
        QCOMPARE(provider.requests.size(), 0);

        Clock::shared().advance(GeocoderGuru::firstBackoff);
        for (const QGeoCoordinate &next : { harbour, road(fixes - 1), elsewhere(fixes - 1) }) {
            QTRY_COMPARE(provider.requests.size(), 1);
            QCOMPARE(provider.requests[0].location, next);
            provider.answer({ placeNamed(QStringLiteral("Somewhere")) });
        }
        QVERIFY(entry.show(geocoder, harbour));
        QVERIFY(car.show(geocoder, road(fixes - 1)));

        // A view that goes, or shows nothing, lets its place go.
        {
            GeocoderGuru::ShownPlace gone;
            gone.show(geocoder, paris);
            QVERIFY(geocoder.queue().contains(paris));
        }
        QVERIFY(!geocoder.queue().contains(paris));
        car.show(geocoder, road(fixes));
        QVERIFY(geocoder.queue().contains(road(fixes)));
        car.clear();
        QVERIFY(!geocoder.queue().contains(road(fixes)));
    }

    // Two places shown while the service fails take turns: one that fails again waits behind the other,
    // so a place the service always fails on holds up no other.
    void shownPlacesTakeTurnsThroughFailures()
    {
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC));
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        GeocoderGuru::ShownPlace first;
        GeocoderGuru::ShownPlace second;
        first.show(geocoder, berlin);
        second.show(geocoder, paris);
        qint64 pause = GeocoderGuru::firstBackoff;
        for (const QGeoCoordinate &next : { berlin, paris, berlin, paris }) {
            QTRY_COMPARE(provider.requests.size(), 1);
            QCOMPARE(provider.requests[0].location, next);
            provider.answer({}, QStringLiteral("timeout"));
            QCOMPARE(geocoder.queue().size(), 2);
            Clock::shared().advance(pause);
            pause *= 2;
        }
    }

    // Someone waiting on an answer (the weather's "current location") goes before every place, and
    // during an outage hears at once that the service cannot be reached, never after the pause;
    // other callers wait the pause out.
    void aPersonWaitsOutNoPause()
    {
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC));
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        GeocoderGuru::ShownPlace shown;
        shown.show(geocoder, berlin);
        geocoder.placemarkForLocation(rome);
        shown.show(geocoder, berlin.atDistanceAndAzimuth(5, 0));
        Heard person;
        geocoder.lookUpPlacemarkNow(paris, this, person.record());
        provider.answer({ placeNamed(QStringLiteral("Berlin")) });
        QTRY_COMPARE(provider.requests.size(), 1);
        QCOMPARE(provider.requests[0].location, paris);
        provider.answer({ placeNamed(QStringLiteral("Paris")) });
        QTRY_COMPARE(person.answer.value_or(QString()), QStringLiteral("Paris"));

        // While one request is out, a person's place waits for it; when it fails, they hear so at once.
        QTRY_COMPARE(provider.requests.size(), 1); // rome
        const QGeoCoordinate harbour(57.41, -6.19);
        Heard second;
        geocoder.lookUpPlacemarkNow(harbour, this, second.record());
        provider.answer({}, QStringLiteral("The server answered 503"));
        QTRY_VERIFY(second.answer);
        QCOMPARE(*second.answer, QStringLiteral("error ") + GeocoderGuru::ServiceUnreachableError);

        // During the pause: at once, and never from inside the call.
        Heard third;
        Heard patient;
        geocoder.lookUpPlacemarkNow(harbour, this, third.record());
        geocoder.lookUpPlacemark(harbour.atDistanceAndAzimuth(200, 0), this, patient.record());
        QVERIFY(!third.answer);
        QTRY_VERIFY(third.answer);
        QCOMPARE(*third.answer, QStringLiteral("error ") + GeocoderGuru::ServiceUnreachableError);
        QCOMPARE(provider.requests.size(), 0);
        QVERIFY(!patient.answer);
        Clock::shared().advance(GeocoderGuru::firstBackoff);
        QTRY_COMPARE(provider.requests.size(), 1);
        QCOMPARE(provider.requests[0].location, harbour.atDistanceAndAzimuth(200, 0));
        provider.answer({ placeNamed(QStringLiteral("Harbour")) });
        QTRY_COMPARE(patient.answer.value_or(QString()), QStringLiteral("Harbour"));
    }

    // At the service's pace the place to ask is chosen when the request may go, with the moment's
    // events in: a fix that comes as the pause ends is asked, not the one it replaced.
    void placeIsChosenWhenTheRequestMayGo()
    {
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC));
        PendingProvider provider;
        provider.interval = 1000;
        GeocoderGuru geocoder(&provider);
        GeocoderGuru::ShownPlace car;
        car.show(geocoder, road(0));
        QCOMPARE(provider.requests.size(), 1);
        provider.answer({ placeNamed(QStringLiteral("First")) });
        Clock::shared().advance(500);
        car.show(geocoder, road(1));
        QCoreApplication::processEvents();
        QCOMPARE(provider.requests.size(), 0);
        Clock::shared().advance(500);
        car.show(geocoder, road(2));
        QTRY_COMPARE(provider.requests.size(), 1);
        QCOMPARE(provider.requests[0].location, road(2));
        provider.answer({ placeNamed(QStringLiteral("Third")) });
        Clock::shared().advance(1000);
        car.show(geocoder, road(3)); // the pace allows it: asked at once
        QCOMPARE(provider.asked, QList<QGeoCoordinate>({ road(0), road(2), road(3) }));
    }

    // A caller that waits for its answer gets it once and later, never from inside its call, whether it
    // comes from the service, from the memory, as no place or as an error; a caller gone by then gets
    // nothing. Such callers share the queue and the memory with the views.
    void lookUpAnswersEachCallerOnce()
    {
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        QStringList heard;
        const auto record = [&heard](const QString &who) {
            return [&heard, who](const std::optional<Placemark> &placemark, const std::optional<QString> &error) {
                heard << who + QLatin1Char(':')
                        + (error            ? QStringLiteral("error ") + *error
                                : placemark ? placemark->name
                                            : QStringLiteral("none"));
            };
        };
        geocoder.lookUpPlacemark(berlin, this, record(QStringLiteral("first")));
        geocoder.lookUpPlacemark(berlin.atDistanceAndAzimuth(5, 0), this, record(QStringLiteral("near")));
        auto gone = std::make_unique<QObject>();
        geocoder.lookUpPlacemark(berlin, gone.get(), record(QStringLiteral("gone")));
        QVERIFY(!geocoder.placemarkForLocation(berlin));
        QCOMPARE(provider.asked.size(), 1);
        provider.answer({ placeNamed(QStringLiteral("Mitte")) });
        gone.reset();
        QVERIFY(heard.isEmpty());
        QTRY_COMPARE(heard, QStringList({ "first:Mitte", "near:Mitte" }));
        QCOMPARE(m_found.size(), 1);

        geocoder.lookUpPlacemark(berlin, this, record(QStringLiteral("remembered")));
        QCOMPARE(heard.size(), 2);
        QTRY_COMPARE(heard.size(), 3);
        QCOMPARE(heard.last(), QStringLiteral("remembered:Mitte"));

        geocoder.lookUpPlacemark(paris, this, record(QStringLiteral("sea")));
        QCOMPARE(provider.requests.size(), 1);
        provider.answer({});
        QTRY_COMPARE(heard.last(), QStringLiteral("sea:none"));
        geocoder.lookUpPlacemark(paris, this, record(QStringLiteral("sea again")));
        QTRY_COMPARE(heard.last(), QStringLiteral("sea again:none"));

        geocoder.lookUpPlacemark(rome, this, record(QStringLiteral("down")));
        QCOMPARE(provider.requests.size(), 1);
        provider.answer({}, QStringLiteral("timeout"));
        QTRY_COMPARE(heard.last(), QStringLiteral("down:error timeout"));
        QCOMPARE(provider.asked, QList<QGeoCoordinate>({ berlin, paris, rome }));
        QCOMPARE(geocoder.lookups().size(), 1);
        QCOMPARE(heard.size(), 6);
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

    // A drive remembers its answers up to a bound, places and places without one alike: one beyond it
    // forgets the oldest, which is asked again when something shows it, while the newest still answer
    // without asking.
    void memoryIsBounded_data()
    {
        QTest::addColumn<bool>("places");
        QTest::newRow("places") << true;
        QTest::newRow("no place") << false;
    }
    void memoryIsBounded()
    {
        QFETCH(bool, places);
        PendingProvider provider;
        GeocoderGuru geocoder(&provider);
        const int fixes = int(GeocoderGuru::maximumRemembered) + 1;
        for (int fix = 0; fix < fixes; ++fix) {
            QVERIFY(!geocoder.placemarkForLocation(road(fix)));
            provider.answer(places ? QList<Placemark> { placeNamed(QString::number(fix)) } : QList<Placemark>());
        }
        QCOMPARE(provider.asked.size(), fixes);
        QCOMPARE(places ? geocoder.lookups().size() : geocoder.placelessLocations().size(),
            GeocoderGuru::maximumRemembered);
        const std::optional<Placemark> newest = geocoder.placemarkForLocation(road(fixes - 1));
        QCOMPARE(newest.has_value(), places);
        if (newest)
            QCOMPARE(newest->name, QString::number(fixes - 1));
        QCOMPARE(provider.asked.size(), fixes);
        QVERIFY(!geocoder.placemarkForLocation(road(0)));
        QCOMPARE(provider.asked.size(), fixes + 1);
        QCOMPARE(provider.asked.last(), road(0));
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
        const QGeoCoordinate harbour(57.41, -6.19);
        geocoder.placemarkForLocation(harbour);
        QCoreApplication::processEvents();
        QCOMPARE(provider.requests.size(), 0);
        Clock::shared().advance(GeocoderGuru::firstBackoff - 1);
        QCoreApplication::processEvents();
        QCOMPARE(provider.requests.size(), 0);
        Clock::shared().advance(1);
        QTRY_COMPARE(provider.requests.size(), 1);
        QCOMPARE(provider.requests[0].location, harbour);

        // A second failure in a row waits twice as long.
        provider.answer({}, QStringLiteral("timeout"));
        Clock::shared().advance(GeocoderGuru::firstBackoff * 2 - 1);
        QCoreApplication::processEvents();
        QCOMPARE(provider.requests.size(), 0);
        Clock::shared().advance(1);
        QTRY_COMPARE(provider.requests.size(), 1);
        QCOMPARE(provider.requests[0].location, rome);
        provider.answer({ placeNamed(QStringLiteral("Rome")) });
        QTRY_COMPARE(provider.requests.size(), 1);
        QCOMPARE(provider.requests[0].location, paris);
        provider.answer({ placeNamed(QStringLiteral("Paris")) });
        QCoreApplication::processEvents();
        // The failed places were not asked again on their own: nothing shows them.
        QCOMPARE(provider.asked, QList<QGeoCoordinate>({ berlin, harbour, rome, paris }));
        QVERIFY(geocoder.queue().isEmpty());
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
