// SPDX-License-Identifier: MIT
#include "location/NominatimClient.h"

#include "location/GeocoderGuru.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"
#include "shared/EntryText.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

QString firstText(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    // The first key with a non-empty trimmed string wins. A missing or non-string value reads as
    // empty, so {"road": "", "footway": "X"} yields "X".
    for (const char *key : keys) {
        const QString value = object.value(QLatin1String(key)).toString().trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString coordinateText(double degrees)
{
    // Seven decimals resolve about a centimetre and avoid exponent notation in the query.
    return QString::number(degrees, 'f', 7);
}

// A degree value of an answer, given as text (as the service does) or as a number.
std::optional<double> degreesOf(const QJsonValue &value)
{
    double degrees = 0;
    if (value.isDouble()) {
        degrees = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        degrees = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Rejects NaN and infinite values that the text or number may carry.
    if (!std::isfinite(degrees))
        return std::nullopt;
    return degrees;
}

QString cut(const QString &text)
{
    return truncatedToCharacters(text, NominatimClient::maximumTextLength);
}

void cutTexts(Placemark &placemark)
{
    // The placemark's text fields are cut to maximumTextLength through truncatedToCharacters.
    for (QString *text : { &placemark.name, &placemark.inlandWater, &placemark.ocean, &placemark.subThoroughfare,
                           &placemark.thoroughfare, &placemark.locality, &placemark.administrativeArea,
                           &placemark.country })
        *text = cut(*text);
    for (QString &area : placemark.areasOfInterest)
        area = cut(area);
    // Dictionary values that are strings or string lists are cut. Values of other types are left
    // as they are.
    if (placemark.addressDictionary) {
        for (auto it = placemark.addressDictionary->begin(); it != placemark.addressDictionary->end(); ++it) {
            if (it.value().typeId() == QMetaType::QString) {
                it.value() = cut(it.value().toString());
            } else if (it.value().typeId() == QMetaType::QStringList) {
                QStringList lines = it.value().toStringList();
                for (QString &line : lines)
                    line = cut(line);
                it.value() = lines;
            }
        }
    }
}

}

NominatimClient &NominatimClient::shared()
{
    // Created once, on first use. The base address comes from the settings only at that moment.
    static NominatimClient *client = [] {
        QString base = UserDefaults::standard().stringValue(NominatimDefaultsKeys::BaseURL);
        if (base.isEmpty())
            base = DefaultBaseUrl;
        // The requests' paths are relative to the address's folder.
        if (!base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        return new NominatimClient(QUrl(base));
    }();
    return *client;
}

NominatimClient::NominatimClient(const QUrl &baseUrl, QObject *parent)
    : GeocodingProvider(parent)
    , m_http(new HttpClient(baseUrl, this))
    , m_pace(new ClockTimer(this))
{
    // The pace timer fires sendNext() once the minimum interval since the last request has passed.
    m_pace->setSingleShot(true);
    connect(m_pace, &ClockTimer::timeout, this, &NominatimClient::sendNext);
    // Names come back in the language of the locale at construction.
    m_http->setRawHeader("Accept-Language", QLocale().bcp47Name().toLatin1());
}

NominatimClient::~NominatimClient() = default;

void NominatimClient::setBaseUrl(const QUrl &baseUrl)
{
    m_http->setBaseUrl(baseUrl);
}

void NominatimClient::reverseGeocode(const QGeoCoordinate &location, Completion completion)
{
    // zoom=18 asks for the most detailed address level, a building.
    const QString path = QStringLiteral("reverse?format=jsonv2&addressdetails=1&zoom=18&lat=%1&lon=%2")
                             .arg(coordinateText(location.latitude()), coordinateText(location.longitude()));
    enqueue(path, [location, completion = std::move(completion)](const QJsonValue &answer,
                                                                const std::optional<QString> &error) {
                 if (error) {
                     completion({}, error);
                     return;
                 }
                 QList<Placemark> placemarks;
                 if (auto placemark = placemarkFromAnswer(answer.toObject())) {
                     // An answer whose own coordinate cannot be read keeps the asked location, so
                     // the placemark always has one when the coordinate given was valid.
                     if (!placemark->location.isValid())
                         placemark->location = location;
                     placemarks.append(*placemark);
                 }
                 completion(placemarks, std::nullopt);
             });
}

NominatimClient::SearchId NominatimClient::search(const QString &query, const MapRegion &region,
                                                  SearchCompletion completion)
{
    // The region is turned into edges clamped to valid degrees. Centre 48 with a latitudeDelta of
    // 2 gives south 47 and north 49. The viewbox lists west, north, east, south.
    const double south = std::clamp(region.center.latitude() - region.latitudeDelta / 2, -90.0, 90.0);
    const double north = std::clamp(region.center.latitude() + region.latitudeDelta / 2, -90.0, 90.0);
    const double west = std::clamp(region.center.longitude() - region.longitudeDelta / 2, -180.0, 180.0);
    const double east = std::clamp(region.center.longitude() + region.longitudeDelta / 2, -180.0, 180.0);
    // Every reserved character of the query is encoded, "+" too: the service reads a bare "+" as a
    // space.
    const QString path = QStringLiteral("search?format=jsonv2&addressdetails=1&limit=%1&viewbox=%2,%3,%4,%5&q=%6")
                             .arg(maximumSearchResults)
                             .arg(coordinateText(west), coordinateText(north), coordinateText(east),
                                  coordinateText(south), QString::fromLatin1(QUrl::toPercentEncoding(query)));
    // A failed request gives the completion no list, which tells it apart from an answer with no
    // places.
    return enqueue(path, [completion = std::move(completion)](const QJsonValue &answer,
                                                              const std::optional<QString> &error) {
        if (error) {
            completion(std::nullopt);
            return;
        }
        completion(mapItemsFromAnswer(answer));
    });
}

void NominatimClient::cancelSearch(SearchId search)
{
    // Ids start at 1, because enqueue pre-increments, so 0 never names a request.
    if (search == 0)
        return;
    // The sent request is aborted and the in-flight state cleared here, since this client no
    // longer waits for its answer.
    if (m_inFlight && m_inFlightId == search) {
        m_http->cancel(m_inFlightRequest);
        m_inFlight = false;
        m_inFlightId = 0;
        m_inFlightRequest = 0;
        // The next request goes out unless the pace timer is already due to send it. sendNext
        // still keeps the minimum interval since the aborted one.
        if (!m_pace->isActive())
            sendNext();
        return;
    }
    // A queued search is just dropped. An id that has completed matches nothing.
    m_pending.removeIf([search](const Pending &pending) { return pending.id == search; });
}

std::optional<QList<MapItem>> NominatimClient::mapItemsFromAnswer(const QJsonValue &answer)
{
    if (!answer.isArray())
        return std::nullopt;
    QList<MapItem> items;
    for (const QJsonValue &entry : answer.toArray()) {
        // At most maximumSearchResults valid places are kept, counting only the entries accepted,
        // not those skipped.
        if (items.size() == maximumSearchResults)
            break;
        const QJsonObject object = entry.toObject();
        // Both coordinates must parse as finite degrees. A zero or out-of-range value drops the
        // entry, as the comment below explains.
        const auto latitude = degreesOf(object.value(QStringLiteral("lat")));
        const auto longitude = degreesOf(object.value(QStringLiteral("lon")));
        // 0 stands for no location: choosing such a place would remove the entry's place.
        if (!latitude || !longitude || *latitude == 0 || *longitude == 0 || std::abs(*latitude) > 90
            || std::abs(*longitude) > 180)
            continue;
        auto placemark = placemarkFromAnswer(object);
        if (!placemark)
            continue;
        // The parsed coordinate overrides the placemark's own, which placemarkFromAnswer reads
        // only from strings.
        placemark->location = QGeoCoordinate(*latitude, *longitude);
        cutTexts(*placemark);
        items.append({ placemark->name, *placemark });
    }
    return items;
}

quint64 NominatimClient::enqueue(QString path,
                                 std::function<void(const QJsonValue &, const std::optional<QString> &)> done)
{
    // Ids rise by one for each request, reverse lookups included, so a search id is never reused
    // in the run.
    const quint64 id = ++m_lastId;
    m_pending.enqueue({ id, std::move(path), std::move(done) });
    // Sent at once only when nothing is out and the pace timer is idle; otherwise the request
    // waits in the queue.
    if (!m_inFlight && !m_pace->isActive())
        sendNext();
    return id;
}

void NominatimClient::sendNext()
{
    // One request at a time: answers complete in the order they were queued.
    if (m_inFlight || m_pending.isEmpty())
        return;
    const qint64 now = Clock::shared().monotonicMSecs();
    // With the default 1,000 ms interval, a request last sent at 10,000 and now at 10,400 arms the
    // timer for 600 ms.
    if (m_lastSent && now - *m_lastSent < m_minimumInterval) {
        m_pace->start(m_minimumInterval - (now - *m_lastSent));
        return;
    }
    // The send time is taken before the request goes out, so the interval runs from sending, not
    // from answering.
    Pending pending = m_pending.dequeue();
    m_inFlight = true;
    m_inFlightId = pending.id;
    m_lastSent = now;
    ++m_requestsSent;
    // The in-flight state is cleared before the completion runs, so the completion may queue
    // further requests. sendNext() afterwards sends the next one, subject to pacing.
    auto finish = [this, done = pending.done](const QJsonValue &answer, const std::optional<QString> &error) {
        m_inFlight = false;
        m_inFlightId = 0;
        m_inFlightRequest = 0;
        done(answer, error);
        sendNext();
    };
    HttpClient::Options options;
    options.maximumSize = maximumAnswerSize;
    // The request id is kept so cancelSearch can abort this request.
    m_inFlightRequest = m_http->get(
        pending.path, [finish](const QJsonValue &answer) { finish(answer, std::nullopt); },
        [finish](const HttpError &error) { finish({}, error.description); }, options);
}

QVariantMap NominatimClient::addressDictionaryFromAnswer(const QJsonObject &answer)
{
    const QJsonObject address = answer.value(QStringLiteral("address")).toObject();
    const QString houseNumber = firstText(address, { "house_number" });
    const QString road = firstText(address, { "road", "pedestrian", "footway", "path", "square" });
    // The house number is joined only to a road: "12" and "Main St" give "12 Main St". A house
    // number without a road gives no street.
    const QString street = (houseNumber.isEmpty() || road.isEmpty()) ? road : houseNumber + QLatin1Char(' ') + road;
    // The first settlement level present stands for the city, down to the suburb.
    const QString city = firstText(address, { "city", "town", "village", "hamlet", "municipality", "suburb" });
    const QString state = firstText(address, { "state", "region", "county" });
    const QString country = firstText(address, { "country" });
    const QString name = firstText(answer, { "name" });

    QVariantMap dictionary;
    auto put = [&dictionary](const char *key, const QString &value) {
        if (!value.isEmpty())
            dictionary.insert(QLatin1String(key), value);
    };
    put("Street", street);
    put("City", city);
    put("State", state);
    put("Country", country);
    // A house has no name of its own: its street address names it.
    put("Name", name.isEmpty() ? street : name);

    QStringList lines;
    // The name opens the formatted lines only when it adds something beyond the street.
    if (!name.isEmpty() && name != street)
        lines << name;
    // The postal address may span several lines; each becomes its own formatted line.
    const QString postal = GeocoderGuru::postalAddress(street, city, state, country);
    if (!postal.isEmpty())
        lines << postal.split(QLatin1Char('\n'));
    if (!lines.isEmpty())
        dictionary.insert(QStringLiteral("FormattedAddressLines"), lines);
    return dictionary;
}

std::optional<Placemark> NominatimClient::placemarkFromAnswer(const QJsonObject &answer)
{
    // An empty object, or one with an "error" field, names no place.
    if (answer.isEmpty() || answer.contains(QStringLiteral("error")))
        return std::nullopt;
    const QJsonObject address = answer.value(QStringLiteral("address")).toObject();
    Placemark placemark;
    bool latitudeOk = false;
    bool longitudeOk = false;
    // Both coordinates must parse for a location to be set. Numbers given as JSON numbers read as
    // empty strings here and leave it unset.
    const double latitude = answer.value(QStringLiteral("lat")).toString().toDouble(&latitudeOk);
    const double longitude = answer.value(QStringLiteral("lon")).toString().toDouble(&longitudeOk);
    if (latitudeOk && longitudeOk)
        placemark.location = QGeoCoordinate(latitude, longitude);

    // The placemark's name and areas come from the dictionary, so they fall back in the same way,
    // for example the street for a nameless house.
    placemark.addressDictionary = addressDictionaryFromAnswer(answer);
    placemark.name = placemark.addressDictionary->value(QStringLiteral("Name")).toString();
    placemark.subThoroughfare = firstText(address, { "house_number" });
    placemark.thoroughfare = firstText(address, { "road", "pedestrian", "footway", "path", "square" });
    placemark.locality = placemark.addressDictionary->value(QStringLiteral("City")).toString();
    placemark.administrativeArea = placemark.addressDictionary->value(QStringLiteral("State")).toString();
    placemark.country = placemark.addressDictionary->value(QStringLiteral("Country")).toString();

    const QString category = firstText(answer, { "category" });
    const QString type = firstText(answer, { "type" });
    const QString name = firstText(answer, { "name" });
    // The named feature's category decides its field: waterways and water go to inlandWater, and
    // seas, oceans, bays and straits go to ocean. Any other category except roads, places,
    // boundaries and buildings becomes an area of interest.
    if (!name.isEmpty()) {
        if (category == QLatin1String("waterway")
            || (category == QLatin1String("natural") && type == QLatin1String("water")))
            placemark.inlandWater = name;
        else if (category == QLatin1String("natural")
                 && (type == QLatin1String("sea") || type == QLatin1String("ocean") || type == QLatin1String("bay")
                     || type == QLatin1String("strait")))
            placemark.ocean = name;
        else if (category != QLatin1String("highway") && category != QLatin1String("place")
                 && category != QLatin1String("boundary") && category != QLatin1String("building"))
            placemark.areasOfInterest << name;
    }
    return placemark;
}
