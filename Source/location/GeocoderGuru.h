// SPDX-License-Identifier: MIT
#pragma once

#include "location/GeocodingProvider.h"
#include "location/Placemark.h"

#include <QGeoCoordinate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

class ClockTimer;

struct GeocoderGuruConstants
{
    // Metres: a cached answer serves every request at most this far from it.
    static constexpr double matchDistance = 10.0;
};

struct GeocoderGuruNotifications
{
    static inline const QString PlacemarkFound = QStringLiteral("PlacemarkFound");
};

struct GeocoderGuruUserInfoKeys
{
    static inline const QString Placemark = QStringLiteral("Placemark"); // a Placemark
    static inline const QString Location = QStringLiteral("Location"); // the QGeoCoordinate asked for
};

// Turns coordinates into places. Answers come from an in-memory cache (never written to disk:
// it would hold the user's places in the clear) or, one request at a time, from the geocoding
// service, announced by "PlacemarkFound" on the default notification centre. An answer that names
// no place is remembered too, so the service is asked about a place once a run. A place already
// waiting for the service is not queued again, and the queue is bounded, so a service that is down
// for hours leaves a few places waiting, each announced once when it is back.
class GeocoderGuru : public QObject
{
    Q_OBJECT
public:
    struct Lookup
    {
        QGeoCoordinate location; // as it was asked for
        Placemark placemark;
    };

    // The answer to one caller: the place, none where the service names none, or the service's error.
    using Completion
        = std::function<void(const std::optional<Placemark> &placemark, const std::optional<QString> &error)>;

    static GeocoderGuru &shared();

    // Uses the provider (null: the shared one), which must outlive the geocoder.
    explicit GeocoderGuru(GeocodingProvider *provider = nullptr, QObject *parent = nullptr);
    ~GeocoderGuru() override;

    // The cached placemark of a location within matchDistance; none, without asking, when the
    // service had no place there; otherwise queues the location (unless a place nearer than
    // matchDistance is already waiting or asked) and answers none: the placemark follows with
    // "PlacemarkFound". Never waits.
    std::optional<Placemark> placemarkForLocation(const QGeoCoordinate &location);
    // The same for a caller that waits for its answer: the completion runs once, later, never from
    // inside this call, unless the context has gone by then. A place the service is asked for is
    // announced as well.
    void lookUpPlacemark(const QGeoCoordinate &location, QObject *context, Completion completion);
    // The line shown for where an entry was written: the place's address once known, until then
    // the coordinate; empty for a coordinate on the equator or the prime meridian (none recorded).
    QString placeLineForLocation(const QGeoCoordinate &location);

    // (title, address) shown for a place.
    static std::pair<QString, QString> titleAndAddressForPlacemark(const Placemark &placemark);
    // The one-line address of a place-search result (its name is shown apart).
    static QString addressFromAddressDictionary(const QVariantMap &addressDictionary);
    static QString addressForPlacemark(const Placemark &placemark);
    // The first formatted address line, or "".
    static QString nameForPlacemark(const Placemark &placemark);
    static QString formattedAddressForPlacemark(const Placemark &placemark);

    // The postal layout, one part per line, empty parts left out:
    //   Street
    //   City State
    //   Country
    static QString postalAddress(const QString &street, const QString &city, const QString &state,
                                 const QString &country);

    const QList<Lookup> &lookups() const { return m_lookups; }
    // The locations the service named no place for.
    const QList<QGeoCoordinate> &placelessLocations() const { return m_placeless; }
    // The locations waiting to be asked, oldest first.
    QList<QGeoCoordinate> queue() const;
    bool isGeocoding() const { return m_geocoding; }

    // After a failed answer the queue goes on after a pause that doubles up to maxBackoff.
    static constexpr qint64 firstBackoff = 2000;
    static constexpr qint64 maxBackoff = 60000;
    // At most this many places wait; a new one beyond them pushes out the oldest, whose callers are
    // told it could not be asked: the newest places are those on the screen.
    static constexpr qsizetype maximumQueueLength = 32;
    static inline const QString NotAskedError
        = QStringLiteral("Too many places were waiting for the geocoding service");

private:
    struct Waiter
    {
        QPointer<QObject> context;
        Completion completion;
    };
    struct Waiting
    {
        QGeoCoordinate location;
        QList<Waiter> waiters;
    };

    void enqueue(const QGeoCoordinate &location, std::optional<Waiter> waiter);
    Waiting *waitingNear(const QGeoCoordinate &location);
    void processQueue();
    const Lookup *nearestLookup(const QGeoCoordinate &location) const;
    bool isKnownPlaceless(const QGeoCoordinate &location) const;
    void postPlacemarkFound(const Placemark &placemark, const QGeoCoordinate &location);
    void reverseGeocodeCompleted(const QList<Placemark> &placemarks, const std::optional<QString> &error);
    static void answer(
        const QList<Waiter> &waiters, const std::optional<Placemark> &placemark, const std::optional<QString> &error);
    GeocodingProvider &provider() const;

    QPointer<GeocodingProvider> m_provider;
    QList<Lookup> m_lookups;
    QList<QGeoCoordinate> m_placeless;
    QList<Waiting> m_queue;
    // The place the service is being asked about.
    std::optional<Waiting> m_asking;
    bool m_geocoding = false;
    ClockTimer *m_backoff;
    int m_failures = 0;
};
