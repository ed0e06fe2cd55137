// SPDX-License-Identifier: MIT
#include "location/GeocoderGuru.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "shared/PlatformExtensions.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// No more than the distance between two places of these latitudes, along the shortest meridian arc of
// the earth (at the poles' radius, below the mean radius distanceTo measures with).
double metresBetweenLatitudes(const QGeoCoordinate &a, const QGeoCoordinate &b)
{
    constexpr double polarRadius = 6356752.0;
    return std::abs(a.latitude() - b.latitude()) * M_PI / 180.0 * polarRadius;
}

QString textValue(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Line breaks at the ends go, and the lines become one line separated by ", ".
QString joinLines(QString text)
{
    while (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    text.replace(QStringLiteral(" \n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral(", "));
    return text;
}

}

GeocoderGuru &GeocoderGuru::shared()
{
    static GeocoderGuru *instance = new GeocoderGuru;
    return *instance;
}

GeocoderGuru::GeocoderGuru(GeocodingProvider *provider, QObject *parent)
    : QObject(parent)
    , m_provider(provider)
    , m_pause(new ClockTimer(this))
{
    m_pause->setSingleShot(true);
    // The place to ask is chosen once the moment's events are in: a fix that comes with the end of the
    // pause is where the user is.
    connect(m_pause, &ClockTimer::timeout, this, &GeocoderGuru::scheduleTurn);
}

GeocoderGuru::~GeocoderGuru() = default;

GeocodingProvider &GeocoderGuru::provider() const
{
    return m_provider ? *m_provider : GeocodingProvider::shared();
}

GeocoderGuru::ShownPlace::~ShownPlace()
{
    clear();
}

std::optional<Placemark> GeocoderGuru::ShownPlace::show(GeocoderGuru &geocoder, const QGeoCoordinate &location)
{
    if (!location.isValid()) {
        clear();
        return std::nullopt;
    }
    if (m_geocoder != &geocoder) {
        clear();
        m_geocoder = &geocoder;
        geocoder.m_shownPlaces.append(this);
    }
    m_location = location;
    const std::optional<Placemark> placemark = geocoder.placemarkOrQueue(location, false);
    // The place shown before may be nobody's any more.
    geocoder.dropUnwanted();
    return placemark;
}

QString GeocoderGuru::ShownPlace::showLine(GeocoderGuru &geocoder, const QGeoCoordinate &location)
{
    if (location.latitude() == 0 || location.longitude() == 0) {
        clear();
        return {};
    }
    if (const std::optional<Placemark> placemark = show(geocoder, location))
        return titleAndAddressForPlacemark(*placemark).second;
    return coordinateString(location);
}

void GeocoderGuru::ShownPlace::clear()
{
    m_location = QGeoCoordinate();
    if (!m_geocoder)
        return;
    GeocoderGuru *geocoder = m_geocoder;
    m_geocoder.clear();
    geocoder->m_shownPlaces.removeOne(this);
    geocoder->dropUnwanted();
}

const GeocoderGuru::Lookup *GeocoderGuru::nearestLookup(const QGeoCoordinate &location) const
{
    double best = 42000000.0;
    const Lookup *nearest = nullptr;
    for (const Lookup &lookup : m_lookups) {
        // Latitudes further apart than the best distance cannot beat it: most answers are passed over
        // without measuring.
        if (metresBetweenLatitudes(lookup.location, location) > best)
            continue;
        const double distance = lookup.location.distanceTo(location);
        if (distance < best) {
            best = distance;
            nearest = &lookup;
        }
    }
    return nearest && best <= GeocoderGuruConstants::matchDistance ? nearest : nullptr;
}

bool GeocoderGuru::isKnownPlaceless(const QGeoCoordinate &location) const
{
    return std::any_of(m_placeless.begin(), m_placeless.end(), [&location](const QGeoCoordinate &placeless) {
        return metresBetweenLatitudes(placeless, location) <= GeocoderGuruConstants::matchDistance
            && placeless.distanceTo(location) <= GeocoderGuruConstants::matchDistance;
    });
}

std::optional<Placemark> GeocoderGuru::placemarkForLocation(const QGeoCoordinate &location)
{
    return placemarkOrQueue(location, true);
}

std::optional<Placemark> GeocoderGuru::placemarkOrQueue(const QGeoCoordinate &location, bool requested)
{
    if (const Lookup *lookup = nearestLookup(location))
        return lookup->placemark;
    if (!isKnownPlaceless(location))
        enqueue(location, std::nullopt, requested);
    return std::nullopt;
}

void GeocoderGuru::lookUpPlacemark(const QGeoCoordinate &location, QObject *context, Completion completion)
{
    lookUp(location, { context, std::move(completion), false });
}

void GeocoderGuru::lookUpPlacemarkNow(const QGeoCoordinate &location, QObject *context, Completion completion)
{
    lookUp(location, { context, std::move(completion), true });
}

void GeocoderGuru::lookUp(const QGeoCoordinate &location, Caller caller)
{
    if (const Lookup *lookup = nearestLookup(location))
        answer({ caller }, lookup->placemark, std::nullopt);
    else if (isKnownPlaceless(location))
        answer({ caller }, std::nullopt, std::nullopt);
    else if (caller.now && m_failures > 0 && m_pause->isActive())
        answer({ caller }, std::nullopt, ServiceUnreachableError);
    else
        enqueue(location, std::move(caller), false);
}

QList<QGeoCoordinate> GeocoderGuru::queue() const
{
    QList<QGeoCoordinate> locations;
    locations.reserve(m_queue.size());
    for (const QueuedPlace &place : m_queue)
        locations.append(place.location);
    return locations;
}

GeocoderGuru::QueuedPlace *GeocoderGuru::queuedNear(const QGeoCoordinate &location)
{
    // Strictly nearer than the match distance, as the views test an announcement: the answer for the
    // place waiting then reaches whoever asked for this one.
    const auto near = [&location](const QueuedPlace &place) {
        return place.location.distanceTo(location) < GeocoderGuruConstants::matchDistance;
    };
    if (m_asking && near(*m_asking))
        return &*m_asking;
    const auto found = std::find_if(m_queue.begin(), m_queue.end(), near);
    return found == m_queue.end() ? nullptr : &*found;
}

bool GeocoderGuru::isShown(const QGeoCoordinate &location) const
{
    return std::any_of(m_shownPlaces.begin(), m_shownPlaces.end(), [&location](const ShownPlace *shown) {
        return shown->location().isValid()
            && shown->location().distanceTo(location) < GeocoderGuruConstants::matchDistance;
    });
}

bool GeocoderGuru::isWanted(const QueuedPlace &place) const
{
    return place.requested || isShown(place.location)
        || std::any_of(place.callers.begin(), place.callers.end(), [](const Caller &caller) { return caller.context; });
}

void GeocoderGuru::dropUnwanted()
{
    m_queue.removeIf([this](const QueuedPlace &place) { return !isWanted(place); });
}

void GeocoderGuru::pushOutBeyondBound()
{
    for (;;) {
        qsizetype unshown = 0;
        qsizetype oldest = -1;
        for (qsizetype i = 0; i < m_queue.size(); ++i) {
            if (isShown(m_queue[i].location))
                continue;
            ++unshown;
            if (oldest < 0 || m_queue[i].turn < m_queue[oldest].turn)
                oldest = i;
        }
        if (unshown <= maximumQueueLength)
            return;
        answer(m_queue.takeAt(oldest).callers, std::nullopt, NotAskedError);
    }
}

void GeocoderGuru::enqueue(const QGeoCoordinate &location, std::optional<Caller> caller, bool requested)
{
    if (QueuedPlace *queued = queuedNear(location)) {
        if (caller)
            queued->callers.append(std::move(*caller));
        queued->requested = queued->requested || requested;
        return;
    }
    QueuedPlace place { location, {}, requested, ++m_turns };
    if (caller)
        place.callers.append(std::move(*caller));
    m_queue.append(std::move(place));
    pushOutBeyondBound();
    // Idle with nothing scheduled, the queue held nothing before: this place, not in the memory, is
    // asked now. Otherwise its turn comes from the event loop, which announces any place answered from
    // memory: never from inside this call.
    if (!m_asking && !m_pause->isActive() && !m_turnScheduled)
        processQueue();
}

qsizetype GeocoderGuru::nextToAsk() const
{
    // A person waiting, then the places on the screen in the order they came, then the newest other.
    const auto hasCaller = [](const QueuedPlace &place, bool now) {
        return std::any_of(place.callers.begin(), place.callers.end(),
            [now](const Caller &caller) { return caller.context && (caller.now || !now); });
    };
    qsizetype person = -1;
    qsizetype shown = -1;
    qsizetype other = -1;
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        const QueuedPlace &place = m_queue[i];
        if (hasCaller(place, true)) {
            if (person < 0 || place.turn < m_queue[person].turn)
                person = i;
        } else if (hasCaller(place, false) || isShown(place.location)) {
            if (shown < 0 || place.turn < m_queue[shown].turn)
                shown = i;
        } else if (other < 0 || place.turn > m_queue[other].turn) {
            other = i;
        }
    }
    return person >= 0 ? person : shown >= 0 ? shown : other;
}

void GeocoderGuru::scheduleTurn()
{
    if (m_turnScheduled)
        return;
    m_turnScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_turnScheduled = false;
        processQueue();
    });
}

void GeocoderGuru::processQueue()
{
    // A location that a later answer came near is answered from it, not asked: the service allows
    // one request a second and wants its answers kept. Observers of the announcement may queue more,
    // and even start the next request.
    while (!m_asking && !m_pause->isActive()) {
        dropUnwanted();
        const qsizetype next = nextToAsk();
        if (next < 0)
            return;
        if (const Lookup *lookup = nearestLookup(m_queue[next].location)) {
            const QueuedPlace place = m_queue.takeAt(next);
            const Placemark placemark = lookup->placemark;
            postPlacemarkFound(placemark, place.location);
            answer(place.callers, placemark, std::nullopt);
            continue;
        }
        if (isKnownPlaceless(m_queue[next].location)) {
            answer(m_queue.takeAt(next).callers, std::nullopt, std::nullopt);
            continue;
        }
        // The place is chosen when the request may go, not before: by then it may be shown no more.
        const qint64 now = Clock::shared().monotonicMSecs();
        const qint64 interval = provider().minimumInterval();
        if (m_lastAsked && now - *m_lastAsked < interval) {
            m_pause->start(interval - (now - *m_lastAsked));
            return;
        }
        m_lastAsked = now;
        m_asking = m_queue.takeAt(next);
        const QGeoCoordinate location = m_asking->location;
        QPointer<GeocoderGuru> self(this);
        provider().reverseGeocode(
            location, [self](const QList<Placemark> &placemarks, const std::optional<QString> &error) {
                if (self)
                    self->reverseGeocodeCompleted(placemarks, error);
            });
    }
}

void GeocoderGuru::reverseGeocodeCompleted(const QList<Placemark> &placemarks, const std::optional<QString> &error)
{
    if (!m_asking)
        return;
    QueuedPlace asked = std::move(*m_asking);
    m_asking.reset();
    if (error) {
        // Nothing is remembered. The queue goes on after a pause, longer after every failure in a row,
        // so a service that is down is not hammered. A place a view shows waits to be asked again,
        // behind the others shown; any other is dropped, asked again when something asks for it.
        ++m_failures;
        const qint64 pause = std::min(maxBackoff, firstBackoff << std::min(m_failures - 1, 10));
        m_pause->start(pause);
        answer(asked.callers, std::nullopt, error);
        if (isShown(asked.location)) {
            asked.callers.clear();
            asked.requested = false;
            asked.turn = ++m_turns;
            m_queue.append(std::move(asked));
        }
        // A person waits out no pause: whoever does hears now that the service cannot be reached.
        for (QueuedPlace &place : m_queue) {
            QList<Caller> now;
            place.callers.removeIf([&now](const Caller &caller) {
                if (caller.now)
                    now.append(caller);
                return caller.now;
            });
            answer(now, std::nullopt, ServiceUnreachableError);
        }
        dropUnwanted();
        return;
    }
    m_failures = 0;
    if (placemarks.isEmpty()) {
        m_placeless.append(asked.location);
        if (m_placeless.size() > maximumRemembered)
            m_placeless.removeFirst();
        answer(asked.callers, std::nullopt, std::nullopt);
    } else {
        m_lookups.append({ asked.location, placemarks.first() });
        if (m_lookups.size() > maximumRemembered)
            m_lookups.removeFirst();
        postPlacemarkFound(placemarks.first(), asked.location);
        answer(asked.callers, placemarks.first(), std::nullopt);
    }
    if (!m_queue.isEmpty())
        scheduleTurn();
}

void GeocoderGuru::answer(
    const QList<Caller> &callers, const std::optional<Placemark> &placemark, const std::optional<QString> &error)
{
    // From the event loop: a caller is never answered from inside its own call, nor while the queue
    // is being changed.
    for (const Caller &caller : callers) {
        if (caller.context)
            QMetaObject::invokeMethod(
                caller.context.data(),
                [completion = caller.completion, placemark, error] { completion(placemark, error); },
                Qt::QueuedConnection);
    }
}

void GeocoderGuru::postPlacemarkFound(const Placemark &placemark, const QGeoCoordinate &location)
{
    NotificationCenter::defaultCenter().post(GeocoderGuruNotifications::PlacemarkFound, this,
        { { GeocoderGuruUserInfoKeys::Placemark, QVariant::fromValue(placemark) },
            { GeocoderGuruUserInfoKeys::Location, QVariant::fromValue(location) } });
}

std::pair<QString, QString> GeocoderGuru::titleAndAddressForPlacemark(const Placemark &placemark)
{
    QString address = formattedAddressForPlacemark(placemark);
    QString title;
    if (!placemark.inlandWater.isEmpty())
        title = placemark.inlandWater;
    else if (!placemark.ocean.isEmpty())
        title = placemark.ocean;
    else if (!placemark.areasOfInterest.isEmpty())
        title = placemark.areasOfInterest.first();
    else if (!placemark.name.isEmpty())
        title = placemark.name;

    if (title.isEmpty())
        return { address, address };
    if (address.isEmpty())
        address = title;
    return { title, address };
}

QString GeocoderGuru::postalAddress(const QString &street, const QString &city, const QString &state,
                                    const QString &country)
{
    QStringList lines;
    if (!street.isEmpty())
        lines << street;
    QString cityLine = city;
    if (!state.isEmpty())
        cityLine = cityLine.isEmpty() ? state : cityLine + QLatin1Char(' ') + state;
    if (!cityLine.isEmpty())
        lines << cityLine;
    if (!country.isEmpty())
        lines << country;
    return lines.join(QLatin1Char('\n'));
}

QString GeocoderGuru::formattedAddressForPlacemark(const Placemark &placemark)
{
    if (!placemark.addressDictionary)
        return {};
    const QVariantMap &dictionary = *placemark.addressDictionary;
    const QString street = textValue(dictionary, QStringLiteral("Street"));
    const QString address = joinLines(postalAddress(street, textValue(dictionary, QStringLiteral("City")),
                                                    textValue(dictionary, QStringLiteral("State")),
                                                    textValue(dictionary, QStringLiteral("Country"))));
    const QVariant name = dictionary.value(QStringLiteral("Name"));
    if (name.typeId() == QMetaType::QString && name.toString() != street)
        return name.toString() + QStringLiteral(", ") + address;
    return address;
}

QString GeocoderGuru::addressFromAddressDictionary(const QVariantMap &dictionary)
{
    QString street = textValue(dictionary, QStringLiteral("Street"));
    const QVariant name = dictionary.value(QStringLiteral("Name"));
    if (name.typeId() == QMetaType::QString && name.toString() == street)
        street.clear();
    return joinLines(postalAddress(street, textValue(dictionary, QStringLiteral("City")),
                                   textValue(dictionary, QStringLiteral("State")),
                                   textValue(dictionary, QStringLiteral("Country"))));
}

QString GeocoderGuru::addressForPlacemark(const Placemark &placemark)
{
    return placemark.addressDictionary ? addressFromAddressDictionary(*placemark.addressDictionary) : QString();
}

QString GeocoderGuru::nameForPlacemark(const Placemark &placemark)
{
    if (!placemark.addressDictionary)
        return {};
    const QVariant lines = placemark.addressDictionary->value(QStringLiteral("FormattedAddressLines"));
    if (lines.typeId() != QMetaType::QStringList && lines.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList list = lines.toList();
    if (list.isEmpty())
        return {};
    for (const QVariant &line : list) {
        if (line.typeId() != QMetaType::QString)
            return {};
    }
    return list.first().toString();
}
