// SPDX-License-Identifier: MIT
#include "weather/Nimbrel.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QCborMap>
#include <QCborValue>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QtDebug>

namespace {

const QString expiresAtKey = QStringLiteral("ExpiresAt");
const QString forecastKey = QStringLiteral("Forecast");

// Both coordinates are formatted with one printf pattern. urlString uses "%.6f", and "%f" prints
// the same six decimals, so cacheKeyForURLString can find that text again and shorten it.
QString coordinates(const char *format, double latitude, double longitude)
{
    return QString::asprintf(format, latitude, longitude);
}

}

NimbrelAPIClient &NimbrelAPIClient::sharedClient()
{
    // Built once, on first use. An empty "NimbrelBaseURL" setting falls back to the default base,
    // and the client is never deleted.
    static NimbrelAPIClient *client = [] {
        QString base = UserDefaults::standard().stringValue(NimbrelDefaultsKeys::BaseURL);
        if (base.isEmpty())
            base = NimbrelConstants::DefaultBaseURL;
        return new NimbrelAPIClient(QUrl(base));
    }();
    return *client;
}

Nimbrel &Nimbrel::sharedManager()
{
    static Nimbrel *manager = new Nimbrel(UserDefaults::standard(), NimbrelAPIClient::sharedClient());
    return *manager;
}

Nimbrel::Nimbrel(UserDefaults &defaults, HttpClient &client, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_client(client)
    , m_cacheThread(new QThread(this))
    , m_cacheContext(new QObject)
{
    m_cacheThread->setObjectName(QStringLiteral("com.nimbrel.asyncQueue"));
    // The context has no parent, so it can move to the cache thread. Tasks queued on it then run
    // there one at a time, in the order they were queued.
    m_cacheContext->moveToThread(m_cacheThread);
    // When the thread finishes, the context is deleted through its own event handling rather than
    // from the main thread.
    connect(m_cacheThread, &QThread::finished, m_cacheContext, &QObject::deleteLater);
    m_cacheThread->start();
}

Nimbrel::~Nimbrel()
{
    m_cacheThread->quit();
    // Waiting until the thread has stopped keeps a task that is already running from outliving the
    // members it uses.
    m_cacheThread->wait();
}

QString Nimbrel::apiKey() const
{
    static const QRegularExpression keyPattern(QStringLiteral("^[0-9a-f]{32}$"));
    const QString key = m_defaults.stringValue(NimbrelDefaultsKeys::APIKey);
    // An unset key falls back silently, and a set but malformed one falls back with a warning, so
    // a malformed key never goes into a request path.
    if (key.isEmpty())
        return NimbrelConstants::DefaultAPIKey;
    if (!keyPattern.match(key).hasMatch()) {
        qWarning("Nimbrel: The API key setting is not 32 lowercase hexadecimal digits; using the default key");
        return NimbrelConstants::DefaultAPIKey;
    }
    return key;
}

void Nimbrel::readUnitsSetting()
{
    // The setting is an index into this list, so 2 selects "si". An index outside 0..4 leaves
    // m_units as it was; if it was unset, no units parameter is sent.
    static const char *const options[] = { "auto", "us", "si", "ca", "uk" };
    const qint64 type = m_defaults.integerValue(NimbrelDefaultsKeys::UnitsType);
    if (type >= 0 && type < qint64(std::size(options)))
        m_units = QString::fromLatin1(options[type]);
}

bool Nimbrel::verbose() const
{
    return m_defaults.boolValue(NimbrelDefaultsKeys::VerboseLog);
}

QString Nimbrel::stringForExclusions(const QStringList &exclusions)
{
    return exclusions.join(QLatin1Char(','));
}

QString Nimbrel::urlString(double latitude, double longitude, std::optional<double> time,
                           const std::optional<QStringList> &exclusions, const std::optional<QString> &extend) const
{
    // Example: key K, 37.7749, -122.4194, time 1500000000.4, exclusions {"minutely","alerts"} and
    // units "si" give "K/37.774900,-122.419400,1500000000?exclude=minutely,alerts&units=si".
    QString path = apiKey() + QLatin1Char('/') + coordinates("%.6f,%.6f", latitude, longitude);
    if (time)
        path += QString::asprintf(",%.0f", *time);
    bool hasParameter = false;
    // Whichever parameter comes first opens with '?', and every later one opens with '&'.
    auto append = [&](const QString &name, const QString &value) {
        path += (hasParameter ? QLatin1Char('&') : QLatin1Char('?')) + name + QLatin1Char('=') + value;
        hasParameter = true;
    };
    if (exclusions)
        append(QStringLiteral("exclude"), stringForExclusions(*exclusions));
    if (extend)
        append(QStringLiteral("extend"), *extend);
    if (m_units)
        append(QStringLiteral("units"), *m_units);
    if (m_callback)
        append(QStringLiteral("callback"), *m_callback);
    return path;
}

QString Nimbrel::cacheKeyForURLString(const QString &urlString, double latitude, double longitude)
{
    // Drops everything up to the first '/', which is the key segment; with no '/' indexOf gives -1
    // and the whole string stays. Example: "K/37.774900,-122.419400?units=si" becomes
    // "37.77,-122.42?units=si", so a different key finds the same entries.
    QString key = urlString.mid(urlString.indexOf(QLatin1Char('/')) + 1);
    key.replace(coordinates("%f,%f", latitude, longitude), coordinates("%.2f,%.2f", latitude, longitude));
    return key;
}

bool Nimbrel::isCacheableAnswer(const QJsonValue &answer)
{
    const QJsonObject object = answer.toObject();
    // toObject gives an empty object for a non-object, so arrays, text answers and objects without
    // a "daily" or "hourly" dictionary all fail this test.
    return answer.isObject()
        && (object.value(QStringLiteral("daily")).isObject() || object.value(QStringLiteral("hourly")).isObject());
}

void Nimbrel::getForecast(double latitude, double longitude, std::optional<double> time,
                          const std::optional<QStringList> &exclusions, const std::optional<QString> &extend,
                          Success success, Failure failure)
{
    // The setting is read on every request, so a changed units setting reaches the next path and
    // cache key.
    readUnitsSetting();
    const QString path = urlString(latitude, longitude, time, exclusions, extend);
    const QString cacheKey = cacheKeyForURLString(path, latitude, longitude);
    if (verbose())
        qInfo().noquote() << QStringLiteral("Nimbrel: Checking forecast for %1").arg(path.mid(path.indexOf('/') + 1));

    // Runs only on a cache miss, on this object's thread. It holds copies of the request values,
    // so it stays usable after getForecast returns.
    auto fetch = [this, path, cacheKey, success, failure](NimbrelCacheMiss) {
        // With a callback set, the answer is text rather than JSON, so it is fetched as text. Such
        // answers are cached whatever they hold, because isCacheableAnswer would turn down a
        // non-object.
        const bool asText = m_callback.has_value();
        m_client.get(
            path,
            [this, cacheKey, success](const QJsonValue &answer) {
                // Error objects and other answers without forecast data are handed on, not kept.
                if (m_cacheEnabled && (m_callback || isCacheableAnswer(answer)))
                    cacheForecast(answer, cacheKey);
                if (success)
                    success(answer);
            },
            [failure](const HttpError &error) {
                if (failure)
                    failure(error);
            },
            asText ? HttpClient::AnswerFormat::Text : HttpClient::AnswerFormat::Json);
    };
    // The cache is asked first. A fresh entry goes straight to success; any miss runs fetch.
    checkForecastCache(cacheKey, success, fetch);
}

void Nimbrel::onCacheThread(std::function<void()> task)
{
    QMetaObject::invokeMethod(m_cacheContext, std::move(task), Qt::QueuedConnection);
}

void Nimbrel::waitForCache()
{
    // An empty task queued with blocking delivery returns only after every earlier task on the
    // context has run. Calling this from the cache thread itself would block forever.
    QMetaObject::invokeMethod(m_cacheContext, [] {}, Qt::BlockingQueuedConnection);
}

void Nimbrel::checkForecastCache(const QString &cacheKey, Success success,
                                 std::function<void(NimbrelCacheMiss)> failure)
{
    // With caching off, the miss is reported inside this call, so the fetch also starts before it
    // returns.
    if (!m_cacheEnabled) {
        if (failure)
            failure(NimbrelCacheMiss::CacheDisabled);
        return;
    }
    // The time and the verbosity are read here, on the calling thread, and passed to the task, so
    // the cache task reads only the cache domain.
    const QDateTime now = Clock::shared().now();
    const bool logHits = verbose();
    onCacheThread([this, cacheKey, now, logHits, success, failure] {
        std::optional<QJsonValue> found;
        // An entry is used only when it decodes, has a valid expiry later than the captured now,
        // and carries a forecast; anything else is a miss.
        if (const auto domain = m_defaults.persistentDomain(NimbrelConstants::CacheDomain)) {
            if (const auto entry = objectForArchive(domain->value(cacheKey).toByteArray())) {
                const QDateTime expiresAt = entry->value(expiresAtKey).toDateTime();
                if (expiresAt.isValid() && now < expiresAt && entry->contains(forecastKey))
                    found = QJsonValue::fromVariant(entry->value(forecastKey));
            }
        }
        if (found && logHits)
            qInfo().noquote() << QStringLiteral("Nimbrel: Found cached item for %1").arg(cacheKey);
        // The result comes back through a queued call on this object. Success or the miss handler
        // therefore runs on this object's thread, never on the cache thread.
        QMetaObject::invokeMethod(
            this,
            [found, success, failure] {
                if (found) {
                    if (success)
                        success(*found);
                } else if (failure) {
                    failure(NimbrelCacheMiss::NoFreshEntry);
                }
            },
            Qt::QueuedConnection);
    });
}

void Nimbrel::cacheForecast(const QJsonValue &answer, const QString &cacheKey)
{
    // Example: an answer cached at 15:00 local expires at 00:00 local of the next day, on a day of
    // 86,400 s, stored as UTC.
    qInfo().noquote() << QStringLiteral("Nimbrel: Caching item for %1").arg(cacheKey);
    // A plain 86,400 s after local midnight, as the service's day is counted.
    const QDateTime expiresAt
        = Clock::shared().now().toLocalTime().date().startOfDay(Qt::LocalTime).addSecs(86400).toUTC();
    // Converted to a variant here, so the task carries plain data to the cache thread.
    const QVariant forecast = answer.toVariant();
    onCacheThread([this, cacheKey, expiresAt, forecast] {
        // The whole domain is read, changed and written in one task. Because every cache task of
        // this object runs in order on one thread, two writes cannot drop each other's entries.
        QVariantMap domain = m_defaults.persistentDomain(NimbrelConstants::CacheDomain).value_or(QVariantMap());
        domain.insert(cacheKey, archivedObject({ { expiresAtKey, expiresAt }, { forecastKey, forecast } }));
        if (!m_defaults.setPersistentDomain(domain, NimbrelConstants::CacheDomain))
            qWarning().noquote() << QStringLiteral("Nimbrel: Could not write the cache for %1").arg(cacheKey);
    });
}

void Nimbrel::removeCachedForecast(double latitude, double longitude, std::optional<double> time,
                                   const std::optional<QStringList> &exclusions, const std::optional<QString> &extend)
{
    // The key is built as getForecast builds it, but with m_units as currently held and no fresh
    // read of the setting, so only an entry made under the same settings is removed.
    const QString cacheKey = cacheKeyForURLString(urlString(latitude, longitude, time, exclusions, extend),
                                                  latitude, longitude);
    qInfo().noquote() << QStringLiteral("Nimbrel: Removing cached item for %1").arg(cacheKey);
    // On the cache thread, so it cannot interleave with a write.
    onCacheThread([this, cacheKey] {
        QVariantMap domain = m_defaults.persistentDomain(NimbrelConstants::CacheDomain).value_or(QVariantMap());
        domain.remove(cacheKey);
        m_defaults.setPersistentDomain(domain, NimbrelConstants::CacheDomain);
    });
}

void Nimbrel::flushCache()
{
    qInfo("Nimbrel: Flushing the cache...");
    // Writing an empty map clears every entry at once.
    onCacheThread([this] { m_defaults.setPersistentDomain({}, NimbrelConstants::CacheDomain); });
}

QByteArray Nimbrel::archivedObject(const QVariantMap &object)
{
    // Each entry is kept as one CBOR byte array of its map, so the expiry and the forecast are
    // stored together as a single defaults value.
    return QCborValue::fromVariant(object).toCbor();
}

std::optional<QVariantMap> Nimbrel::objectForArchive(const QByteArray &archive)
{
    // A missing entry reads as an empty array, and so as no entry.
    if (archive.isEmpty())
        return std::nullopt;
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(archive, &error);
    // Damaged bytes or a value that is not a map read as no entry, which checkForecastCache treats
    // as a miss.
    if (error.error != QCborError::NoError || !value.isMap())
        return std::nullopt;
    return value.toMap().toVariantMap();
}

QString Nimbrel::descriptionForPrecipIntensity(float intensity)
{
    // Compared as a double. Example: 0.05 is past 0.002 and 0.017 and below 0.1, so it reads
    // "Light"; 0.4 and above reads "Heavy".
    const double value = intensity;
    if (value < 0.002)
        return QStringLiteral("None");
    if (value < 0.017)
        return QStringLiteral("Very light");
    if (value < 0.1)
        return QStringLiteral("Light");
    if (value < 0.4)
        return QStringLiteral("Moderate");
    return QStringLiteral("Heavy");
}

QString Nimbrel::messageForError(const HttpError &error) const
{
    return redacted(error.description);
}

QString Nimbrel::redacted(const QString &text) const
{
    QString result = text;
    // Every occurrence of the key that apiKey returns now is replaced.
    result.replace(apiKey(), QStringLiteral("<api-key>"));
    return result;
}

void Nimbrel::cancelAllTasks()
{
    // Only network requests are cancelled; cache tasks already queued still run.
    m_client.cancelAll();
}
