// SPDX-License-Identifier: MIT
#include "location/MapTileLoader.h"

#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QImageReader>
#include <QLocale>
#include <QRegularExpression>

#include <limits>

MapTileLoader &MapTileLoader::shared()
{
    // Built once, on the first call, with C++'s thread-safe static initialisation. The settings
    // are read only then, so later changes to them do not reach this loader.
    static MapTileLoader *loader = [] {
        const UserDefaults &defaults = UserDefaults::standard();
        QString urlTemplate = defaults.stringValue(MapTileDefaultsKeys::URLTemplate);
        if (urlTemplate.isEmpty())
            urlTemplate = DefaultURLTemplate;
        qint64 cacheSize = defaults.integerValue(MapTileDefaultsKeys::CacheSize);
        if (cacheSize <= 0)
            cacheSize = DefaultCacheSize;
        return new MapTileLoader(urlTemplate, cacheSize);
    }();
    return *loader;
}

MapTileLoader::MapTileLoader(const QString &urlTemplate, qint64 cacheSize, QObject *parent)
    : QObject(parent)
    , m_urlTemplate(urlTemplate)
    , m_http(new HttpClient(QUrl(), this))
    , m_cache(cacheSize)
    , m_retryTimer(new ClockTimer(this))
{
    m_retryTimer->setSingleShot(true);
    // The timer's retry resends the newest view through setWantedTiles, which skips tiles still
    // inside their delay and re-arms the timer. It is given a copy because setWantedTiles assigns
    // m_wanted from its argument.
    connect(m_retryTimer, &ClockTimer::timeout, this, [this] {
        const QList<MapTileKey> wanted = m_wanted;
        setWantedTiles(wanted, m_wantedBy);
    });
    // Two decoding threads, so a burst of answers does not decode one after another on a single
    // thread.
    m_decoders.setMaxThreadCount(2);
    // The template is checked once, with every placeholder set to 0; urlForTile checks each
    // filled-in address again.
    m_templateAllowed = HttpClient::isAllowedUrl(QUrl(QString(urlTemplate)
                                                          .replace(QLatin1String("{z}"), QLatin1String("0"))
                                                          .replace(QLatin1String("{x}"), QLatin1String("0"))
                                                          .replace(QLatin1String("{y}"), QLatin1String("0"))));
    if (!m_templateAllowed)
        qWarning("MapTileLoader: the tile address is not a secure (HTTPS) address; no tiles are fetched");
}

MapTileLoader::~MapTileLoader()
{
    // Cancelling first stops answer callbacks. Waiting for the pool keeps worker lambdas, which
    // capture this, from outliving the members they use.
    m_http->cancelAll();
    m_decoders.waitForDone();
}

QUrl MapTileLoader::urlForTile(const MapTileKey &key) const
{
    // For any tile outside 0 .. 2^zoom - 1 at its zoom, or for a refused template, the address is
    // empty. send() takes an empty address as a refusal.
    if (!m_templateAllowed || !key.isValid())
        return {};
    QString address = m_urlTemplate;
    address.replace(QLatin1String("{z}"), QString::number(key.zoom));
    address.replace(QLatin1String("{x}"), QString::number(key.x));
    address.replace(QLatin1String("{y}"), QString::number(key.y));
    const QUrl url(address);
    return HttpClient::isAllowedUrl(url) ? url : QUrl();
}

const QImage *MapTileLoader::image(const MapTileKey &key)
{
    // find(), unlike peek(), moves the tile to the front of the cache's use order, so tiles that
    // are drawn are the last to be evicted.
    const MapTileCache::Entry *entry = m_cache.find(key);
    return entry ? &entry->image : nullptr;
}

void MapTileLoader::forgetWantedTiles(const QObject *view)
{
    // A view that is no longer the newest cannot clear the queue or timer of the view that
    // replaced it.
    if (view != m_wantedBy)
        return;
    // Requests under way end as they do; what they bring is kept for the next showing.
    m_wantedBy = nullptr;
    m_wanted.clear();
    m_queue.clear();
    m_retryTimer->stop();
}

void MapTileLoader::setWantedTiles(const QList<MapTileKey> &tiles, const QObject *view)
{
    const qint64 now = Clock::shared().monotonicMSecs();
    m_wanted = tiles;
    m_wantedBy = view;
    // The queue is rebuilt in the order of tiles, so the most wanted tile is sent first, and
    // queued tiles the new view does not show are dropped.
    m_queue.clear();
    QSet<MapTileKey> seen;
    for (const MapTileKey &key : tiles) {
        if (!key.isValid() || seen.contains(key))
            continue;
        seen.insert(key);
        // A tile already asked for, being decoded or refused is skipped. So is one that failed
        // less than retryDelay ago: failed at 100,000 and now 120,000 is 20,000 < 30,000, so it
        // waits for scheduleRetry's timer.
        if (m_requests.contains(key) || m_decoding.contains(key) || m_refused.contains(key))
            continue;
        if (const auto failedAt = m_failedAt.constFind(key);
            failedAt != m_failedAt.constEnd() && now - *failedAt < retryDelay)
            continue;
        // Only a held tile that has not expired is skipped. An expired one is queued again and
        // sent with its validators, so the old image stays shown while it is revalidated.
        if (const MapTileCache::Entry *entry = m_cache.peek(key); entry && entry->expires > now)
            continue;
        m_queue.append(key);
    }
    pump();
    scheduleRetry();
}

void MapTileLoader::scheduleRetry()
{
    // A queued tile is sent when a request ends: it needs no timer, and counting it as due would
    // re-arm the timer at once for as long as it waits.
    const QSet<MapTileKey> queued(m_queue.cbegin(), m_queue.cend());
    // The earliest retry time among the view's failed tiles that are idle. Failures at 100,000 and
    // 110,000 with now at 115,000 give next 130,000 and a 15,000 ms timer.
    qint64 next = std::numeric_limits<qint64>::max();
    for (const MapTileKey &key : std::as_const(m_wanted)) {
        const auto failedAt = m_failedAt.constFind(key);
        if (failedAt != m_failedAt.constEnd() && !m_requests.contains(key) && !m_decoding.contains(key)
            && !queued.contains(key))
            next = std::min(next, *failedAt + retryDelay);
    }
    if (next == std::numeric_limits<qint64>::max()) {
        m_retryTimer->stop();
        return;
    }
    // A retry time already past gives 0, so the timer fires on the next turn of the event loop.
    m_retryTimer->start(std::max<qint64>(0, next - Clock::shared().monotonicMSecs()));
}

void MapTileLoader::waitForDecoding()
{
    m_decoders.waitForDone();
}

void MapTileLoader::pump()
{
    // send() may refuse a tile without adding a request, so the loop goes on taking queued tiles
    // until two are in flight or the queue is empty.
    while (m_requests.size() < maximumRequestsInFlight && !m_queue.isEmpty())
        send(m_queue.takeFirst());
}

void MapTileLoader::send(const MapTileKey &key)
{
    const QUrl url = urlForTile(key);
    // A tile without an allowed address is marked refused and is never queued again in this run.
    if (url.isEmpty()) {
        m_refused.insert(key);
        return;
    }
    HttpClient::Options options;
    options.maximumSize = maximumAnswerSize;
    // A held tile is asked for conditionally: the server may answer 304 and keep the image, which
    // saves sending it again.
    if (const MapTileCache::Entry *entry = m_cache.peek(key)) {
        if (!entry->entityTag.isEmpty())
            options.headers.append({ "If-None-Match", entry->entityTag });
        if (!entry->lastModified.isEmpty())
            options.headers.append({ "If-Modified-Since", entry->lastModified });
    }
    const quint64 request = m_http->getBytes(
        url, [this, key](const HttpResponse &response) { received(key, response); },
        [this, key](const HttpError &error) { failed(key, error.statusCode); }, options);
    m_requests.insert(key, request);
}

void MapTileLoader::received(const MapTileKey &key, const HttpResponse &response)
{
    // The slot is freed before anything else, so the pump() calls below can send the next queued
    // tile.
    m_requests.remove(key);
    const qint64 expires = expiryOf(response, Clock::shared().nowMSecs(), Clock::shared().monotonicMSecs());
    // A 304 renews the held tile's expiry and clears its failure. If the tile was evicted
    // meanwhile, there is nothing to renew.
    if (response.statusCode == 304) {
        if (m_cache.peek(key)) {
            m_cache.setExpires(key, expires);
            m_failedAt.remove(key);
        }
        pump();
        return;
    }
    m_decoding.insert(key);
    const QByteArray entityTag = response.header("ETag");
    const QByteArray lastModified = response.header("Last-Modified");
    // The body is captured by value for the worker. Decoding does not count against
    // maximumRequestsInFlight, so the next request goes out at once.
    m_decoders.start([this, key, data = response.body, expires, entityTag, lastModified] {
        const Decoded result = decode(data);
        // The result is posted back to the loader's thread, so m_decoding, m_cache and the signal
        // are touched only there.
        QMetaObject::invokeMethod(
            this, [=, this] { decoded(key, result, expires, entityTag, lastModified); }, Qt::QueuedConnection);
    });
    pump();
}

void MapTileLoader::decoded(const MapTileKey &key, const Decoded &result, qint64 expires,
                            const QByteArray &entityTag, const QByteArray &lastModified)
{
    m_decoding.remove(key);
    // An undecodable answer is counted like a network failure (status 0), so it is retried after
    // retryDelay rather than refused.
    if (!result.ok) {
        failed(key, 0);
        return;
    }
    m_failedAt.remove(key);
    // Inserting replaces any older image of the tile and may evict the least recently used ones.
    m_cache.insert(key, { result.image, expires, entityTag, lastModified });
    Q_EMIT tileLoaded(key);
}

void MapTileLoader::failed(const MapTileKey &key, int status)
{
    m_requests.remove(key);
    // Only a 4xx answer refuses the tile for the run. Status 0, 5xx and other codes record the
    // failure time for a retry.
    if (status >= 400 && status < 500) {
        m_refused.insert(key);
        m_failedAt.remove(key);
    } else
        m_failedAt.insert(key, Clock::shared().monotonicMSecs());
    Q_EMIT tileFailed(key);
    pump();
    scheduleRetry();
}

MapTileLoader::Decoded MapTileLoader::decode(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoDetectImageFormat(true);
    // The format is read from the data's header and not from the address, so only PNG and JPEG
    // bodies are decoded.
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg")
        return {};
    const QSize size = reader.size();
    // The size comes from the header before any pixels are read, which rejects oversized images
    // without allocating them.
    if (!size.isValid() || size.width() > maximumTileSide || size.height() > maximumTileSide)
        return {};
    // 1,024 x 1,024 at 4 bytes a pixel, with room to spare.
    reader.setAllocationLimit(8);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // The raster format draws fastest.
    return { image.convertToFormat(QImage::Format_ARGB32_Premultiplied), true };
}

qint64 MapTileLoader::expiryOf(const HttpResponse &response, qint64 now, qint64 monotonicNow)
{
    // The headers give a date or an age; the tile keeps how long it lives from now, on the clock that
    // setting the computer's clock does not move.
    return monotonicNow + lifetimeOf(response, now);
}

qint64 MapTileLoader::lifetimeOf(const HttpResponse &response, qint64 now)
{
    // Lower-cased, so directives match in any case. Either no-cache or no-store gives lifetime 0,
    // and the tile is revalidated when next wanted.
    const QByteArray cacheControl = response.header("Cache-Control").toLower();
    if (cacheControl.contains("no-cache") || cacheControl.contains("no-store"))
        return 0;
    // The directive must start the header or follow a comma or space, so a name that merely ends
    // in "max-age" is not taken. A quoted value is accepted too.
    static const QRegularExpression maxAge(QStringLiteral("(?:^|[,\\s])max-age\\s*=\\s*\"?(\\d+)"));
    if (const auto match = maxAge.match(QString::fromLatin1(cacheControl)); match.hasMatch())
        return std::min<qint64>(match.captured(1).toLongLong(), 365LL * 86400) * 1000;
    auto httpDate = [](const QByteArray &text) {
        QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(text).trimmed(),
                                                 QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        // The text is parsed as local time and then marked as UTC, since HTTP dates are in GMT.
        date.setTimeSpec(Qt::UTC);
        return date;
    };
    // Without max-age or Expires the lifetime is 0, and the tile is revalidated on next use.
    const QByteArray expiresText = response.header("Expires");
    if (expiresText.isEmpty())
        return 0;
    const QDateTime expires = httpDate(expiresText);
    if (!expires.isValid())
        return 0; // "0" and other invalid dates mean already expired
    const QDateTime date = httpDate(response.header("Date"));
    // With a Date header the lifetime is measured on the server's clock: Date 10:00:00 and Expires
    // 11:00:00 give 3,600,000 ms, whatever the local clock says.
    const qint64 lifetime = date.isValid() ? date.msecsTo(expires) : expires.toMSecsSinceEpoch() - now;
    // A past expiry clamps to 0, and a far one to 365 days.
    return std::clamp<qint64>(lifetime, 0, 365LL * 86400 * 1000);
}
