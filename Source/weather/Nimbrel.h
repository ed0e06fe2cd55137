// SPDX-License-Identifier: MIT
#pragma once

#include "platform/HttpClient.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QThread;
class UserDefaults;

struct NimbrelDefaultsKeys
{
    static inline const QString BaseURL = QStringLiteral("NimbrelBaseURL");
    static inline const QString APIKey = QStringLiteral("NimbrelAPIKey");
    static inline const QString UnitsType = QStringLiteral("WeatherUnitsType");
    static inline const QString VerboseLog = QStringLiteral("VLWeatherVerboseLog");
};

struct NimbrelConstants
{
    static inline const QString DefaultBaseURL = QStringLiteral("https://api.nimbrel.net/forecast/");
    static inline const QString DefaultAPIKey = QStringLiteral("7b2c4d5e6f8091a2b3c4d5e6f7081920");
    // The persistent defaults domain that holds the forecast cache.
    static inline const QString CacheDomain = QStringLiteral("com.vestrel.weather");
    static inline const QString ErrorDomain = QStringLiteral("com.nimbrel.errors");
};

// Why the cache gave no answer; neither reaches the caller of a request.
enum class NimbrelCacheMiss
{
    NoFreshEntry = 0, // missing, expired or unreadable
    CacheDisabled = 1,
};

// The HTTP client bound to the forecast service's base URL ("NimbrelBaseURL", HTTPS).
class NimbrelAPIClient : public HttpClient
{
    Q_OBJECT
public:
    static NimbrelAPIClient &sharedClient();
    using HttpClient::HttpClient;
};

// Client of the forecast web service: builds the request path, answers from the forecast cache
// while its entry is fresh (until the next local midnight) and fetches and caches otherwise. The
// cache is worked on a private thread; every callback runs on the main thread.
class Nimbrel : public QObject
{
    Q_OBJECT
public:
    using Success = std::function<void(const QJsonValue &answer)>;
    using Failure = std::function<void(const HttpError &error)>;

    static Nimbrel &sharedManager();
    // Reads its settings from defaults and fetches with client; both must outlive it.
    Nimbrel(UserDefaults &defaults, HttpClient &client, QObject *parent = nullptr);
    ~Nimbrel() override;

    void getForecast(double latitude, double longitude, std::optional<double> time,
                     const std::optional<QStringList> &exclusions, const std::optional<QString> &extend,
                     Success success, Failure failure);

    // "<key>/<lat>,<lon>[,<time>][?exclude=..][&extend=..][&units=..][&callback=..]", six decimals.
    QString urlString(double latitude, double longitude, std::optional<double> time = std::nullopt,
                      const std::optional<QStringList> &exclusions = std::nullopt,
                      const std::optional<QString> &extend = std::nullopt) const;
    static QString stringForExclusions(const QStringList &exclusions);
    // The path without its key segment, coordinates at two decimals: nearby points share an entry.
    static QString cacheKeyForURLString(const QString &urlString, double latitude, double longitude);

    void checkForecastCache(const QString &cacheKey, Success success, std::function<void(NimbrelCacheMiss)> failure);
    void cacheForecast(const QJsonValue &answer, const QString &cacheKey);
    void removeCachedForecast(double latitude, double longitude, std::optional<double> time,
                              const std::optional<QStringList> &exclusions,
                              const std::optional<QString> &extend = std::nullopt);
    void flushCache();
    // Runs after every cache task queued before it has finished (tests and orderly shutdown).
    void waitForCache();

    static QByteArray archivedObject(const QVariantMap &object);
    static std::optional<QVariantMap> objectForArchive(const QByteArray &archive);

    static QString descriptionForPrecipIntensity(float intensity);
    // The text to log for a failed request; never holds the API key.
    QString messageForError(const HttpError &error) const;
    // Removes the API key from a text bound for a log.
    QString redacted(const QString &text) const;

    void cancelAllTasks();

    QString apiKey() const;
    std::optional<QString> units() const { return m_units; }
    void setUnits(const std::optional<QString> &units) { m_units = units; }
    std::optional<QString> callback() const { return m_callback; }
    void setCallback(const std::optional<QString> &callback) { m_callback = callback; }
    bool cacheEnabled() const { return m_cacheEnabled; }
    void setCacheEnabled(bool enabled) { m_cacheEnabled = enabled; }

    // Only an answer that carries forecast data is worth keeping for the day.
    static bool isCacheableAnswer(const QJsonValue &answer);

private:
    void readUnitsSetting();
    bool verbose() const;
    void onCacheThread(std::function<void()> task);

    UserDefaults &m_defaults;
    HttpClient &m_client;
    QThread *m_cacheThread;
    QObject *m_cacheContext;
    std::optional<QString> m_units;
    std::optional<QString> m_callback;
    bool m_cacheEnabled = true;
};
