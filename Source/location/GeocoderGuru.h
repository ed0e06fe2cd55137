// SPDX-License-Identifier: MIT
#pragma once

#include "location/GeocodingProvider.h"
#include "location/Placemark.h"

#include <QGeoCoordinate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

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
// no place is remembered too, so the service is asked about a place once a run.
class GeocoderGuru : public QObject
{
    Q_OBJECT
public:
    struct Lookup
    {
        QGeoCoordinate location; // as it was asked for
        Placemark placemark;
    };

    static GeocoderGuru &shared();

    // Uses the provider (null: the shared one), which must outlive the geocoder.
    explicit GeocoderGuru(GeocodingProvider *provider = nullptr, QObject *parent = nullptr);
    ~GeocoderGuru() override;

    // The cached placemark of a location within matchDistance; none, without asking, when the
    // service had no place there; otherwise queues the location and answers none: the placemark
    // follows with "PlacemarkFound". Never waits.
    std::optional<Placemark> placemarkForLocation(const QGeoCoordinate &location);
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
    const QList<QGeoCoordinate> &queue() const { return m_queue; }
    bool isGeocoding() const { return m_geocoding; }

    // After a failed answer the queue goes on after a pause that doubles up to maxBackoff.
    static constexpr qint64 firstBackoff = 2000;
    static constexpr qint64 maxBackoff = 60000;

private:
    void processQueue();
    const Lookup *nearestLookup(const QGeoCoordinate &location) const;
    bool isKnownPlaceless(const QGeoCoordinate &location) const;
    void postPlacemarkFound(const Placemark &placemark, const QGeoCoordinate &location);
    void reverseGeocodeCompleted(const QGeoCoordinate &location, const QList<Placemark> &placemarks,
                                 const std::optional<QString> &error);
    GeocodingProvider &provider() const;

    QPointer<GeocodingProvider> m_provider;
    QList<Lookup> m_lookups;
    QList<QGeoCoordinate> m_placeless;
    QList<QGeoCoordinate> m_queue;
    bool m_geocoding = false;
    ClockTimer *m_backoff;
    int m_failures = 0;
};
