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
// it would hold the user's places in the clear; the last maximumRemembered answers) or, one request at a time and at the service's pace,
// from the geocoding service, announced by "PlacemarkFound" on the default notification centre. An
// answer that names no place is remembered too, so the service is asked about a place once a run. A
// place already waiting for the service is not queued again.
// What is asked next is chosen when a request may go: a place a person waits on (lookUpPlacemarkNow),
// then the places that views show (ShownPlace), the one waiting longest first, then any other, the
// newest first. A place a view shows waits until it is named, through an outage too; a place that
// nobody shows or waits for any more is not asked, and of the places no view shows at most
// maximumQueueLength wait. So a moving location asks only where it is now, and a service back after an
// outage names what the screen shows within a few requests.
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

    // Where a view shows a place: an entry's place, the current location in a form, a pin. While the
    // place it shows waits for the service, it goes before the places no view shows, is never pushed out
    // by newer ones, and after a failed answer waits to be asked again after the pause. Showing another
    // place, none, or going lets the place go: one that nobody shows or waits for is not asked. A view
    // keeps one for each place it shows.
    class ShownPlace
    {
    public:
        ShownPlace() = default;
        ~ShownPlace();
        ShownPlace(const ShownPlace &) = delete;
        ShownPlace &operator=(const ShownPlace &) = delete;

        // Shows the location: its cached placemark, within matchDistance; otherwise none, and the place
        // is asked (unless the service named no place there): the placemark follows with "PlacemarkFound".
        std::optional<Placemark> show(GeocoderGuru &geocoder, const QGeoCoordinate &location);
        // Shows the location as a line: the place's address once known, until then the coordinate; for a
        // coordinate on the equator or the prime meridian (none recorded) nothing is shown and the line
        // is empty.
        QString showLine(GeocoderGuru &geocoder, const QGeoCoordinate &location);
        // Shows nothing.
        void clear();
        // The location shown; invalid while none is.
        QGeoCoordinate location() const { return m_location; }

    private:
        QPointer<GeocoderGuru> m_geocoder;
        QGeoCoordinate m_location;
    };

    static GeocoderGuru &shared();

    // Uses the provider (null: the shared one), which must outlive the geocoder.
    explicit GeocoderGuru(GeocodingProvider *provider = nullptr, QObject *parent = nullptr);
    ~GeocoderGuru() override;

    // The cached placemark of a location within matchDistance; none, without asking, when the
    // service had no place there; otherwise queues the location (unless a place nearer than
    // matchDistance is already waiting or asked) and answers none: the placemark follows with
    // "PlacemarkFound". Never waits. The place waits its turn among those no view shows.
    std::optional<Placemark> placemarkForLocation(const QGeoCoordinate &location);
    // The same for a caller that waits for its answer: the completion runs once, later, never from
    // inside this call, unless the context has gone by then. A place the service is asked for is
    // announced as well.
    void lookUpPlacemark(const QGeoCoordinate &location, QObject *context, Completion completion);
    // The same for a person waiting on the answer: the place is asked before every other, and while the
    // service is failing (the pause after a failed answer) the completion hears ServiceUnreachableError
    // at once, never after the pause.
    void lookUpPlacemarkNow(const QGeoCoordinate &location, QObject *context, Completion completion);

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
    // The locations waiting to be asked, in the order they joined the queue.
    QList<QGeoCoordinate> queue() const;
    // Whether the service is being asked.
    bool isGeocoding() const { return m_asking.has_value(); }

    // After a failed answer the queue goes on after a pause that doubles up to maxBackoff.
    static constexpr qint64 firstBackoff = 2000;
    static constexpr qint64 maxBackoff = 60000;
    // At most this many places that no view shows wait; one beyond them pushes out the oldest, whose
    // callers are told it could not be asked. The places views show are never pushed out: there are
    // no more of them than places on the screen.
    static constexpr qsizetype maximumQueueLength = 32;
    // The answers remembered, of each kind (places, and locations with no place): one beyond them
    // forgets the oldest, which is asked again when something shows it. A car remembers its last
    // quarter of an hour, a fix a second.
    static constexpr qsizetype maximumRemembered = 1000;
    static inline const QString NotAskedError
        = QStringLiteral("Too many places were waiting for the geocoding service");
    static inline const QString ServiceUnreachableError = QStringLiteral("The place service cannot be reached");

private:
    // Someone who waits for the answer about a place.
    struct Caller
    {
        QPointer<QObject> context;
        Completion completion;
        bool now = false; // a person waiting: asked first, never kept through a pause
    };
    // A place waiting for the service, with the callers waiting for its answer.
    struct QueuedPlace
    {
        QGeoCoordinate location;
        QList<Caller> callers;
        bool requested = false; // asked for by placemarkForLocation: waits, shown or not, until pushed out
        quint64 turn = 0; // when it joined the queue
    };

    std::optional<Placemark> placemarkOrQueue(const QGeoCoordinate &location, bool requested);
    void lookUp(const QGeoCoordinate &location, Caller caller);
    void enqueue(const QGeoCoordinate &location, std::optional<Caller> caller, bool requested);
    QueuedPlace *queuedNear(const QGeoCoordinate &location);
    bool isShown(const QGeoCoordinate &location) const;
    bool isWanted(const QueuedPlace &place) const;
    // Lets go of the places nobody shows or waits for any more.
    void dropUnwanted();
    void pushOutBeyondBound();
    // The index in m_queue of the place to ask next, or -1.
    qsizetype nextToAsk() const;
    void scheduleTurn();
    void processQueue();
    const Lookup *nearestLookup(const QGeoCoordinate &location) const;
    bool isKnownPlaceless(const QGeoCoordinate &location) const;
    void postPlacemarkFound(const Placemark &placemark, const QGeoCoordinate &location);
    void reverseGeocodeCompleted(const QList<Placemark> &placemarks, const std::optional<QString> &error);
    static void answer(
        const QList<Caller> &callers, const std::optional<Placemark> &placemark, const std::optional<QString> &error);
    GeocodingProvider &provider() const;

    QPointer<GeocodingProvider> m_provider;
    QList<Lookup> m_lookups;
    QList<QGeoCoordinate> m_placeless;
    QList<QueuedPlace> m_queue;
    // The place the service is being asked about.
    std::optional<QueuedPlace> m_asking;
    QList<const ShownPlace *> m_shownPlaces;
    quint64 m_turns = 0;
    // Holds the next request for the service's pace, or for the pause after a failed answer.
    ClockTimer *m_pause;
    bool m_turnScheduled = false;
    // By the monotonic clock, as the service's pace.
    std::optional<qint64> m_lastAsked;
    int m_failures = 0;
};
