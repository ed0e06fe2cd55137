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
#include <optional>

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

    // The client, at the service's pace of one request a second.
    GeocodingProvider &provider();
    MainThreadSteps steps;

    // A fix a second for that many seconds, each within 4 m of place, handed to fix; after each, the
    // event loop turns until the answer of any lookup sent has come. False when one does not come.
    bool runFixes(int seconds, const QGeoCoordinate &place, const GeocoderGuru &geocoder,
        const std::function<void(const QGeoCoordinate &)> &fix);
    // A drive, as in a car: a fix a second, each 50 m east of the last from roadStart, handed to fix,
    // the event loop turning after each as in runFixes. While driving, the service names a place by
    // the coordinate it was asked for (nameAt), so that a view shows which fix it names. False when an
    // answer does not come.
    bool drive(int seconds, const GeocoderGuru &geocoder, const std::function<void(const QGeoCoordinate &)> &fix);
    // Drives on until done() holds after a fix, for at most that many seconds: the seconds driven, or
    // none.
    std::optional<int> driveUntil(int seconds, const GeocoderGuru &geocoder,
        const std::function<void(const QGeoCoordinate &)> &fix, const std::function<bool()> &done);
    // Where the drive starts, and the last fix of the drive.
    static inline const QGeoCoordinate roadStart { 57.41, -6.19 };
    QGeoCoordinate car() const;
    // The name the service gives a place while driving, from the coordinate asked.
    static QString nameAt(const QGeoCoordinate &asked);
    // For each place the service named since recover() while driving: how many fixes behind the car it
    // was when it was asked.
    const QList<int> &answerLags() const { return m_answerLags; }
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
    bool fixAndTurn(const QGeoCoordinate &here, const GeocoderGuru &geocoder,
        const std::function<void(const QGeoCoordinate &)> &fix);

    HttpTestServer m_server;
    std::unique_ptr<NominatimClient> m_client;
    QList<qint64> m_requestTimes;
    qsizetype m_longestQueue = 0;
    int m_announcements = 0;
    QList<int> m_answerLags;
    int m_driven = 0; // fixes of the drive so far
    bool m_failing = true;
    bool m_froze = false;
    int m_second = 0;
};

}
