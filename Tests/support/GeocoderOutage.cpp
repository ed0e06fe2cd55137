// SPDX-License-Identifier: MIT
#include "support/GeocoderOutage.h"

#include "location/GeocoderGuru.h"
#include "location/NominatimClient.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

namespace TestSupport {

class GeocoderOutage::CountingProvider : public GeocodingProvider
{
public:
    explicit CountingProvider(GeocodingProvider &service)
        : m_service(service)
    { }
    void reverseGeocode(const QGeoCoordinate &location, Completion completion) override
    {
        ++outstanding;
        m_service.reverseGeocode(location,
            [this, completion = std::move(completion)](
                const QList<Placemark> &placemarks, const std::optional<QString> &error) {
                --outstanding;
                completion(placemarks, error);
            });
    }
    int outstanding = 0;

private:
    GeocodingProvider &m_service;
};

GeocoderOutage::GeocoderOutage()
{
    if (!Clock::shared().isFrozen()) {
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC));
        m_froze = true;
    }
    m_server.setHandler([this](const HttpTestServer::Request &request) -> std::optional<HttpTestServer::Answer> {
        if (request.path != QLatin1String("/reverse"))
            return std::nullopt;
        m_requestTimes.append(Clock::shared().nowMSecs());
        if (m_failing)
            return HttpTestServer::Answer { 500, R"({"error": "Internal Server Error"})" };
        return HttpTestServer::Answer { 200, R"({"lat": "57.41", "lon": "-6.19", "name": "Harbour Inn",
            "category": "amenity", "type": "pub", "address": {"road": "Quay Street", "city": "Portree"}})" };
    });
    m_client = std::make_unique<NominatimClient>(m_server.url(QStringLiteral("/")));
    m_provider = std::make_unique<CountingProvider>(*m_client);
    NotificationCenter::defaultCenter().addObserver(m_provider.get(), GeocoderGuruNotifications::PlacemarkFound,
        [this](const Notification &) { ++m_announcements; });
}

GeocoderOutage::~GeocoderOutage()
{
    NotificationCenter::defaultCenter().removeObserver(m_provider.get());
    if (m_froze)
        Clock::shared().unfreeze();
}

GeocodingProvider &GeocoderOutage::provider()
{
    return *m_provider;
}

bool GeocoderOutage::runFixes(int seconds, const QGeoCoordinate &place, const GeocoderGuru &geocoder,
    const std::function<void(const QGeoCoordinate &)> &fix)
{
    for (int second = 0; second < seconds; ++second, ++m_second) {
        // The jitter of a receiver that stays put.
        const QGeoCoordinate here = place.atDistanceAndAzimuth(m_second % 5, m_second * 37 % 360);
        steps.run([&] {
            Clock::shared().advance(1000);
            fix(here);
        });
        if (!steps.turnUntil([this] { return m_provider->outstanding == 0; }))
            return false;
        m_longestQueue = std::max(m_longestQueue, geocoder.queue().size());
    }
    return true;
}

void GeocoderOutage::recover()
{
    m_failing = false;
    m_announcements = 0;
    steps.reset();
}

QString GeocoderOutage::faultOfAnHour(
    const QGeoCoordinate &place, const GeocoderGuru &geocoder, const std::function<void(const QGeoCoordinate &)> &fix)
{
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
    if (!runFixes(int(GeocoderGuru::maxBackoff / 1000) + 5, place, geocoder, fix))
        return QStringLiteral("an answer did not come after the outage");
    if (m_announcements != 1)
        return QStringLiteral("the place was announced %1 times").arg(m_announcements);
    if (!geocoder.queue().isEmpty())
        return QStringLiteral("%1 places still wait").arg(geocoder.queue().size());
    if (steps.longest().cpuNs >= 100'000'000)
        return QStringLiteral("a step took %1 ms").arg(steps.longest().cpuNs / 1e6);
    return {};
}
}
