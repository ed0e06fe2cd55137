// SPDX-License-Identifier: MIT
#include "support/GeocoderOutage.h"

#include "location/GeocoderGuru.h"
#include "location/NominatimClient.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

#include <QUrlQuery>

#include <cmath>

namespace TestSupport {

namespace {

// 50 m east along the road's parallel, in degrees of longitude.
double fixStep()
{
    const QGeoCoordinate &start = GeocoderOutage::roadStart;
    // The longitude difference to a point 50 m due east of the road's start. The car moves one
    // such step for each driven second.
    return start.atDistanceAndAzimuth(50, 90).longitude() - start.longitude();
}

// A degree value as the client writes it into its request.
double asSent(double degrees)
{
    // Rounding to seven decimals matches the query text, so a name the server builds from a
    // request equals one built here from the same location.
    return QString::number(degrees, 'f', 7).toDouble();
}

}

GeocoderOutage::GeocoderOutage()
{
    // m_froze records whether this object froze the clock, so the destructor unfreezes only a
    // clock it froze itself.
    if (!Clock::shared().isFrozen()) {
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC));
        m_froze = true;
    }
    m_server.setHandler([this](const HttpTestServer::Request &request) -> std::optional<HttpTestServer::Answer> {
        if (request.path != QLatin1String("/reverse"))
            return std::nullopt;
        // Every reverse request has its clock time logged, failing or not. Other paths get no
        // answer from this handler.
        m_requestTimes.append(Clock::shared().nowMSecs());
        if (m_failing)
            return HttpTestServer::Answer { 500, R"({"error": "Internal Server Error"})" };
        // Before any driving, the answer is one fixed place. Once the car has moved, the answer is
        // named after the asked point itself.
        if (m_driven == 0)
            return HttpTestServer::Answer { 200, R"({"lat": "57.41", "lon": "-6.19", "name": "Harbour Inn",
                "category": "amenity", "type": "pub", "address": {"road": "Quay Street", "city": "Portree"}})" };
        const QUrlQuery query(request.query);
        const QByteArray latitude = query.queryItemValue(QStringLiteral("lat")).toLatin1();
        const QByteArray longitude = query.queryItemValue(QStringLiteral("lon")).toLatin1();
        const QGeoCoordinate asked(latitude.toDouble(), longitude.toDouble());
        // The fix asked for, counted along the road.
        const long fix = std::lround((asked.longitude() - roadStart.longitude()) / fixStep());
        if (std::abs(asked.latitude() - roadStart.latitude()) < 1e-7)
            m_answerLags.append(m_driven - int(fix));
        return HttpTestServer::Answer { 200,
            R"({"lat": ")" + latitude + R"(", "lon": ")" + longitude + R"(", "name": ")" + nameAt(asked).toUtf8()
                + R"(", "category": "amenity", "type": "fuel", "address": {"road": "Coast Road"}})" };
    });
    m_client = std::make_unique<NominatimClient>(m_server.url(QStringLiteral("/")));
    // Counts PlacemarkFound notifications. The registration is keyed by the client pointer, under
    // which the destructor removes it.
    NotificationCenter::defaultCenter().addObserver(
        m_client.get(), GeocoderGuruNotifications::PlacemarkFound, [this](const Notification &) { ++m_announcements; });
}

GeocoderOutage::~GeocoderOutage()
{
    NotificationCenter::defaultCenter().removeObserver(m_client.get());
    if (m_froze)
        Clock::shared().unfreeze();
}

GeocodingProvider &GeocoderOutage::provider()
{
    return *m_client;
}

bool GeocoderOutage::fixAndTurn(
    const QGeoCoordinate &here, const GeocoderGuru &geocoder, const std::function<void(const QGeoCoordinate &)> &fix)
{
    steps.run([&] {
        // Each step moves the frozen clock one second before giving the fix, so fixes fall a
        // second apart.
        Clock::shared().advance(1000);
        fix(here);
    });
    // Until no lookup is on the wire: one the client holds for its pace goes out with a later second.
    if (!steps.turnUntil([this] { return !m_client->isSending(); }))
        return false;
    // The longest geocoder queue seen after any step is kept for faultOfAnHour.
    m_longestQueue = std::max(m_longestQueue, geocoder.queue().size());
    return true;
}

bool GeocoderOutage::runFixes(int seconds, const QGeoCoordinate &place, const GeocoderGuru &geocoder,
    const std::function<void(const QGeoCoordinate &)> &fix)
{
    for (int second = 0; second < seconds; ++second, ++m_second) {
        // The jitter of a receiver that stays put.
        if (!fixAndTurn(place.atDistanceAndAzimuth(m_second % 5, m_second * 37 % 360), geocoder, fix))
            return false;
    }
    return true;
}

QGeoCoordinate GeocoderOutage::car() const
{
    return QGeoCoordinate(roadStart.latitude(), roadStart.longitude() + m_driven * fixStep());
}

QString GeocoderOutage::nameAt(const QGeoCoordinate &asked)
{
    return QStringLiteral("Stop %1,%2")
        .arg(asSent(asked.latitude()), 0, 'f', 5)
        .arg(asSent(asked.longitude()), 0, 'f', 5);
}

bool GeocoderOutage::drive(
    int seconds, const GeocoderGuru &geocoder, const std::function<void(const QGeoCoordinate &)> &fix)
{
    for (int second = 0; second < seconds; ++second) {
        // The car moves a step before each fix, so the first fix is already one step past the
        // start.
        ++m_driven;
        if (!fixAndTurn(car(), geocoder, fix))
            return false;
    }
    return true;
}

std::optional<int> GeocoderOutage::driveUntil(int seconds, const GeocoderGuru &geocoder,
    const std::function<void(const QGeoCoordinate &)> &fix, const std::function<bool()> &done)
{
    // Counting from 1 makes the result the number of driven seconds until done() held. The result
    // is none when it never holds or a step fails.
    for (int second = 1; second <= seconds; ++second) {
        ++m_driven;
        if (!fixAndTurn(car(), geocoder, fix))
            return std::nullopt;
        if (done())
            return second;
    }
    return std::nullopt;
}

void GeocoderOutage::recover()
{
    // Clears the announcements, lags and step record so the next phase measures only what follows.
    // The request times and longest queue are kept.
    m_failing = false;
    m_announcements = 0;
    m_answerLags.clear();
    steps.reset();
}

QString GeocoderOutage::faultOfAnHour(
    const QGeoCoordinate &place, const GeocoderGuru &geocoder, const std::function<void(const QGeoCoordinate &)> &fix)
{
    // First, an hour of fixes from a receiver standing still. At most one place may wait, the
    // service must be asked at least twice, and no two lookups may be under a second apart.
    if (!runFixes(3600, place, geocoder, fix))
        return QStringLiteral("an answer did not come during the outage");
    if (m_longestQueue > 1)
        return QStringLiteral("%1 places waited").arg(m_longestQueue);
    if (m_requestTimes.size() < 2)
        return QStringLiteral("the service was asked %1 times in an hour").arg(m_requestTimes.size());
    for (qsizetype i = 1; i < m_requestTimes.size(); ++i) {
        if (m_requestTimes[i] - m_requestTimes[i - 1] < 1000)
            return QStringLiteral("two lookups %1 ms apart").arg(m_requestTimes[i] - m_requestTimes[i - 1]);
    }
    recover();
    // Runs for the longest backoff in seconds plus five, so a retry held back for the full backoff
    // still goes out. Then the place must be announced exactly once, nothing may wait, and no step
    // may use 100 ms of CPU or more.
    if (!runFixes(int(GeocoderGuru::maxBackoff / 1000) + 5, place, geocoder, fix))
        return QStringLiteral("an answer did not come after the outage");
    if (m_announcements != 1)
        return QStringLiteral("the place was announced %1 times").arg(m_announcements);
    if (!geocoder.queue().isEmpty())
        return QStringLiteral("%1 places still wait").arg(geocoder.queue().size());
    if (steps.longest().cpuNs >= 100'000'000)
        return QStringLiteral("a step took %1 ms").arg(steps.longest().cpuNs / 1e6);
    // An empty string means no fault was found.
    return {};
}
}
