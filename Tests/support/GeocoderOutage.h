// SPDX-License-Identifier: MIT
#pragma once

#include "location/GeocodingProvider.h"
#include "support/HttpTestServer.h"
#include "support/MainThreadSteps.h"

#include <QGeoCoordinate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class GeocoderGuru;
class NominatimClient;

namespace TestSupport {

// An outage of the place service as a user lives it: a location fix every second, by the frozen Clock,
// while the service answers every reverse lookup with 500; then the service is back. A local server
// stands in for the service and a Nominatim client asks it at its pace of one request a second; the
// geocoder under test is built over provider(). The main thread's steps are measured.
class GeocoderOutage
{
public:
    GeocoderOutage();
    ~GeocoderOutage();

    // The client, counting the lookups that have not been answered yet.
    GeocodingProvider &provider();
    MainThreadSteps steps;

    // A fix a second for that many seconds, each within 4 m of place, handed to fix; after each, the
    // event loop turns until the answer of any lookup sent has come. False when one does not come.
    bool runFixes(int seconds, const QGeoCoordinate &place, const GeocoderGuru &geocoder,
        const std::function<void(const QGeoCoordinate &)> &fix);
    // From now on the service names every place; the steps and announcements are counted afresh.
    void recover();
    // An hour of fixes near place with the service down, then the service back until every place
    // waiting is answered. Empty when at most one place waited, the service was asked at most once a
    // second, the place was announced once, none is left waiting and no step of the main thread took
    // 100 ms of CPU time; else the first that did not hold.
    QString faultOfAnHour(const QGeoCoordinate &place, const GeocoderGuru &geocoder,
        const std::function<void(const QGeoCoordinate &)> &fix);

    // Clock times (ms) of the reverse lookups the service got.
    const QList<qint64> &requestTimes() const { return m_requestTimes; }
    // The most places the geocoder held waiting after a fix.
    qsizetype longestQueue() const { return m_longestQueue; }
    // "PlacemarkFound" posts since the service came back.
    int announcements() const { return m_announcements; }

private:
    class CountingProvider;

    HttpTestServer m_server;
    std::unique_ptr<NominatimClient> m_client;
    std::unique_ptr<CountingProvider> m_provider;
    QList<qint64> m_requestTimes;
    qsizetype m_longestQueue = 0;
    int m_announcements = 0;
    bool m_failing = true;
    bool m_froze = false;
    int m_second = 0;
};

}
