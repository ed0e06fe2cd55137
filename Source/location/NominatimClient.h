// SPDX-License-Identifier: MIT
#pragma once

#include "location/GeocodingProvider.h"
#include "location/MapItem.h"
#include "location/MapRegion.h"

#include <QJsonObject>
#include <QQueue>
#include <QUrl>

#include <functional>
#include <optional>

class ClockTimer;
class HttpClient;

struct NominatimDefaultsKeys
{
    // The address of the place-search and reverse-geocoding service; empty: DefaultBaseUrl.
    static inline const QString BaseURL = QStringLiteral("NominatimBaseURL");
};

// Client of an OpenStreetMap Nominatim-style geocoding API. Requests (reverse lookups and place
// searches alike) go out one at a time and at most one a second, as the public service asks;
// names come in the locale's language.
class NominatimClient : public GeocodingProvider
{
    Q_OBJECT
public:
    static inline const QString DefaultBaseUrl = QStringLiteral("https://nominatim.openstreetmap.org/");
    // Answers larger than this are failures.
    static constexpr qint64 maximumAnswerSize = 2 * 1024 * 1024;
    static constexpr int maximumSearchResults = 10;
    // Texts of search results are cut to this many characters.
    static constexpr qsizetype maximumTextLength = 200;

    // The program's client, at the address of the settings; the one GeocodingProvider::shared() answers
    // unless replaced.
    static NominatimClient &shared();

    explicit NominatimClient(const QUrl &baseUrl = QUrl(DefaultBaseUrl), QObject *parent = nullptr);
    ~NominatimClient() override;

    using SearchId = quint64;
    // The places found, in the service's order; none when the search failed.
    using SearchCompletion = std::function<void(const std::optional<QList<MapItem>> &items)>;
    // Searches places matching the query, preferring those in the region. The completion runs later,
    // never from inside search(), and never after cancelSearch().
    SearchId search(const QString &query, const MapRegion &region, SearchCompletion completion);
    // Drops a queued search or aborts a sent one. Nothing when it has completed.
    void cancelSearch(SearchId search);
    // The places of a search answer, read strictly: none unless it is a JSON array; at most
    // maximumSearchResults places, each with a valid non-zero coordinate, texts cut.
    static std::optional<QList<MapItem>> mapItemsFromAnswer(const QJsonValue &answer);

    void setBaseUrl(const QUrl &baseUrl);
    void setMinimumInterval(qint64 msecs) { m_minimumInterval = msecs; }
    qint64 minimumInterval() const override { return m_minimumInterval; }
    // Whether a request is out, and how many have been sent: what leaves the program, whenever the
    // service gets it.
    bool isSending() const { return m_inFlight; }
    quint64 requestsSent() const { return m_requestsSent; }

    void reverseGeocode(const QGeoCoordinate &location, Completion completion) override;

    // One answer of /reverse (format jsonv2, with address details) as a placemark; none for an
    // answer that names no place (the service's {"error": ...}).
    static std::optional<Placemark> placemarkFromAnswer(const QJsonObject &answer);
    // The dictionary of the address fields of an answer, with its formatted lines.
    static QVariantMap addressDictionaryFromAnswer(const QJsonObject &answer);

private:
    struct Pending
    {
        quint64 id = 0;
        QString path;
        std::function<void(const QJsonValue &, const std::optional<QString> &)> done;
    };
    quint64 enqueue(QString path, std::function<void(const QJsonValue &, const std::optional<QString> &)> done);
    void sendNext();

    HttpClient *m_http;
    quint64 m_lastId = 0;
    quint64 m_inFlightId = 0;
    quint64 m_inFlightRequest = 0;
    ClockTimer *m_pace;
    QQueue<Pending> m_pending;
    bool m_inFlight = false;
    quint64 m_requestsSent = 0;
    // By the monotonic clock: a clock set back must not hold requests for the length of the jump.
    std::optional<qint64> m_lastSent;
    qint64 m_minimumInterval = 1000;
};
