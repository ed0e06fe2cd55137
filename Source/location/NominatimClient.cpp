// SPDX-License-Identifier: MIT
#include "location/NominatimClient.h"

#include "location/GeocoderGuru.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"

#include <QJsonArray>
#include <QLocale>

namespace {

QString firstText(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString value = object.value(QLatin1String(key)).toString().trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString coordinateText(double degrees)
{
    return QString::number(degrees, 'f', 7);
}

}

NominatimClient::NominatimClient(const QUrl &baseUrl, QObject *parent)
    : GeocodingProvider(parent)
    , m_http(new HttpClient(baseUrl, this))
    , m_pace(new ClockTimer(this))
{
    m_pace->setSingleShot(true);
    connect(m_pace, &ClockTimer::timeout, this, &NominatimClient::sendNext);
    m_http->setRawHeader("Accept-Language", QLocale().bcp47Name().toLatin1());
}

NominatimClient::~NominatimClient() = default;

void NominatimClient::setBaseUrl(const QUrl &baseUrl)
{
    m_http->setBaseUrl(baseUrl);
}

void NominatimClient::reverseGeocode(const QGeoCoordinate &location, Completion completion)
{
    const QString path = QStringLiteral("reverse?format=jsonv2&addressdetails=1&zoom=18&lat=%1&lon=%2")
                             .arg(coordinateText(location.latitude()), coordinateText(location.longitude()));
    enqueue({ path, [location, completion = std::move(completion)](const QJsonValue &answer,
                                                                   const std::optional<QString> &error) {
                 if (error) {
                     completion({}, error);
                     return;
                 }
                 QList<Placemark> placemarks;
                 if (auto placemark = placemarkFromAnswer(answer.toObject())) {
                     if (!placemark->location.isValid())
                         placemark->location = location;
                     placemarks.append(*placemark);
                 }
                 completion(placemarks, std::nullopt);
             } });
}

void NominatimClient::enqueue(Pending pending)
{
    m_pending.enqueue(std::move(pending));
    if (!m_inFlight && !m_pace->isActive())
        sendNext();
}

void NominatimClient::sendNext()
{
    if (m_inFlight || m_pending.isEmpty())
        return;
    const qint64 now = Clock::shared().nowMSecs();
    if (m_lastSent >= 0 && now - m_lastSent < m_minimumInterval) {
        m_pace->start(m_minimumInterval - (now - m_lastSent));
        return;
    }
    Pending pending = m_pending.dequeue();
    m_inFlight = true;
    m_lastSent = now;
    auto finish = [this, done = pending.done](const QJsonValue &answer, const std::optional<QString> &error) {
        m_inFlight = false;
        done(answer, error);
        sendNext();
    };
    m_http->get(
        pending.path, [finish](const QJsonValue &answer) { finish(answer, std::nullopt); },
        [finish](const HttpError &error) { finish({}, error.description); });
}

QVariantMap NominatimClient::addressDictionaryFromAnswer(const QJsonObject &answer)
{
    const QJsonObject address = answer.value(QStringLiteral("address")).toObject();
    const QString houseNumber = firstText(address, { "house_number" });
    const QString road = firstText(address, { "road", "pedestrian", "footway", "path", "square" });
    const QString street = (houseNumber.isEmpty() || road.isEmpty()) ? road : houseNumber + QLatin1Char(' ') + road;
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
    if (!name.isEmpty() && name != street)
        lines << name;
    const QString postal = GeocoderGuru::postalAddress(street, city, state, country);
    if (!postal.isEmpty())
        lines << postal.split(QLatin1Char('\n'));
    if (!lines.isEmpty())
        dictionary.insert(QStringLiteral("FormattedAddressLines"), lines);
    return dictionary;
}

std::optional<Placemark> NominatimClient::placemarkFromAnswer(const QJsonObject &answer)
{
    if (answer.isEmpty() || answer.contains(QStringLiteral("error")))
        return std::nullopt;
    const QJsonObject address = answer.value(QStringLiteral("address")).toObject();
    Placemark placemark;
    bool latitudeOk = false;
    bool longitudeOk = false;
    const double latitude = answer.value(QStringLiteral("lat")).toString().toDouble(&latitudeOk);
    const double longitude = answer.value(QStringLiteral("lon")).toString().toDouble(&longitudeOk);
    if (latitudeOk && longitudeOk)
        placemark.location = QGeoCoordinate(latitude, longitude);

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
