// SPDX-License-Identifier: MIT
#pragma once

#include "location/GeocodingProvider.h"

#include <QJsonObject>
#include <QQueue>
#include <QUrl>

#include <functional>

class ClockTimer;
class HttpClient;

// Client of an OpenStreetMap Nominatim-style geocoding API. Requests go out one at a time and at
// most one a second, as the public service asks; names come in the locale's language.
class NominatimClient : public GeocodingProvider
{
    Q_OBJECT
public:
    static inline const QString DefaultBaseUrl = QStringLiteral("https://nominatim.openstreetmap.org/");

    explicit NominatimClient(const QUrl &baseUrl = QUrl(DefaultBaseUrl), QObject *parent = nullptr);
    ~NominatimClient() override;

    void setBaseUrl(const QUrl &baseUrl);
    void setMinimumInterval(qint64 msecs) { m_minimumInterval = msecs; }

    void reverseGeocode(const QGeoCoordinate &location, Completion completion) override;

    // One answer of /reverse (format jsonv2, with address details) as a placemark; none for an
    // answer that names no place (the service's {"error": ...}).
    static std::optional<Placemark> placemarkFromAnswer(const QJsonObject &answer);
    // The dictionary of the address fields of an answer, with its formatted lines.
    static QVariantMap addressDictionaryFromAnswer(const QJsonObject &answer);

private:
    struct Pending
    {
        QString path;
        std::function<void(const QJsonValue &, const std::optional<QString> &)> done;
    };
    void enqueue(Pending pending);
    void sendNext();

    HttpClient *m_http;
    ClockTimer *m_pace;
    QQueue<Pending> m_pending;
    bool m_inFlight = false;
    qint64 m_lastSent = -1;
    qint64 m_minimumInterval = 1000;
};
