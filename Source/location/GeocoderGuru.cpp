// SPDX-License-Identifier: MIT
#include "location/GeocoderGuru.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "shared/PlatformExtensions.h"

#include <QTimer>

#include <algorithm>

namespace {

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
    , m_backoff(new ClockTimer(this))
{
    m_backoff->setSingleShot(true);
    connect(m_backoff, &ClockTimer::timeout, this, [this] {
        m_geocoding = false;
        processQueue();
    });
}

GeocoderGuru::~GeocoderGuru() = default;

GeocodingProvider &GeocoderGuru::provider() const
{
    return m_provider ? *m_provider : GeocodingProvider::shared();
}

QString GeocoderGuru::placeLineForLocation(const QGeoCoordinate &location)
{
    if (location.latitude() == 0 || location.longitude() == 0)
        return {};
    if (const std::optional<Placemark> placemark = placemarkForLocation(location))
        return titleAndAddressForPlacemark(*placemark).second;
    return coordinateString(location);
}

const GeocoderGuru::Lookup *GeocoderGuru::nearestLookup(const QGeoCoordinate &location) const
{
    double best = 42000000.0;
    const Lookup *nearest = nullptr;
    for (const Lookup &lookup : m_lookups) {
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
        return placeless.distanceTo(location) <= GeocoderGuruConstants::matchDistance;
    });
}

std::optional<Placemark> GeocoderGuru::placemarkForLocation(const QGeoCoordinate &location)
{
    if (const Lookup *lookup = nearestLookup(location))
        return lookup->placemark;
    if (!isKnownPlaceless(location))
        enqueue(location, std::nullopt);
    return std::nullopt;
}

void GeocoderGuru::lookUpPlacemark(const QGeoCoordinate &location, QObject *context, Completion completion)
{
    const Waiter waiter { context, std::move(completion) };
    if (const Lookup *lookup = nearestLookup(location))
        answer({ waiter }, lookup->placemark, std::nullopt);
    else if (isKnownPlaceless(location))
        answer({ waiter }, std::nullopt, std::nullopt);
    else
        enqueue(location, waiter);
}

QList<QGeoCoordinate> GeocoderGuru::queue() const
{
    QList<QGeoCoordinate> locations;
    locations.reserve(m_queue.size());
    for (const Waiting &waiting : m_queue)
        locations.append(waiting.location);
    return locations;
}

GeocoderGuru::Waiting *GeocoderGuru::waitingNear(const QGeoCoordinate &location)
{
    // Strictly nearer than the match distance, as the views test an announcement: the answer for the
    // place waiting then reaches whoever asked for this one.
    const auto near = [&location](const Waiting &waiting) {
        return waiting.location.distanceTo(location) < GeocoderGuruConstants::matchDistance;
    };
    if (m_asking && near(*m_asking))
        return &*m_asking;
    const auto found = std::find_if(m_queue.begin(), m_queue.end(), near);
    return found == m_queue.end() ? nullptr : &*found;
}

void GeocoderGuru::enqueue(const QGeoCoordinate &location, std::optional<Waiter> waiter)
{
    if (Waiting *waiting = waitingNear(location)) {
        if (waiter)
            waiting->waiters.append(std::move(*waiter));
        return;
    }
    if (m_queue.size() >= maximumQueueLength)
        answer(m_queue.takeFirst().waiters, std::nullopt, NotAskedError);
    Waiting waiting { location, {} };
    if (waiter)
        waiting.waiters.append(std::move(*waiter));
    m_queue.append(std::move(waiting));
    // With others waiting their turn comes from the event loop, which announces any answered from
    // memory: never from inside this call.
    if (!m_geocoding && m_queue.size() == 1)
        processQueue();
}

void GeocoderGuru::processQueue()
{
    // A location that a later answer came near is answered from it, not asked: the service allows
    // one request a second and wants its answers kept. Observers of the announcement may queue more,
    // and even start the next request.
    while (!m_geocoding && !m_queue.isEmpty()) {
        Waiting waiting = m_queue.takeFirst();
        if (const Lookup *lookup = nearestLookup(waiting.location)) {
            const Placemark placemark = lookup->placemark;
            postPlacemarkFound(placemark, waiting.location);
            answer(waiting.waiters, placemark, std::nullopt);
            continue;
        }
        if (isKnownPlaceless(waiting.location)) {
            answer(waiting.waiters, std::nullopt, std::nullopt);
            continue;
        }
        m_geocoding = true;
        const QGeoCoordinate location = waiting.location;
        m_asking = std::move(waiting);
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
    const Waiting asked = std::move(*m_asking);
    m_asking.reset();
    if (error) {
        // Nothing is remembered and the failed location is not asked again; the rest of the queue goes
        // on after a pause, longer after every failure in a row, so a service that is down is not
        // hammered.
        ++m_failures;
        const qint64 pause = std::min(maxBackoff, firstBackoff << std::min(m_failures - 1, 10));
        m_backoff->start(pause);
        answer(asked.waiters, std::nullopt, error);
        return;
    }
    m_failures = 0;
    m_geocoding = false;
    if (placemarks.isEmpty()) {
        m_placeless.append(asked.location);
        answer(asked.waiters, std::nullopt, std::nullopt);
    } else {
        m_lookups.append({ asked.location, placemarks.first() });
        postPlacemarkFound(placemarks.first(), asked.location);
        answer(asked.waiters, placemarks.first(), std::nullopt);
    }
    if (!m_queue.isEmpty())
        QTimer::singleShot(0, this, &GeocoderGuru::processQueue);
}

void GeocoderGuru::answer(
    const QList<Waiter> &waiters, const std::optional<Placemark> &placemark, const std::optional<QString> &error)
{
    // From the event loop: a caller is never answered from inside its own call, nor while the queue
    // is being changed.
    for (const Waiter &waiter : waiters) {
        if (waiter.context)
            QMetaObject::invokeMethod(
                waiter.context.data(),
                [completion = waiter.completion, placemark, error] { completion(placemark, error); },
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
