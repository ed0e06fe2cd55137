// SPDX-License-Identifier: MIT
#pragma once

#include "location/MapTileCache.h"
#include "location/MapTileKey.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QUrl>

class ClockTimer;
class HttpClient;
struct HttpResponse;

struct MapTileDefaultsKeys
{
    // The tile address: "{z}", "{x}" and "{y}" are filled in, nothing else.
    static inline const QString URLTemplate = QStringLiteral("MapTileURLTemplate");
    // Bytes of decoded tiles kept in memory.
    static inline const QString CacheSize = QStringLiteral("MapTileCacheSize");
};

// Fetches map tiles politely and keeps them in memory for the run. At most two requests are in
// flight; the tiles of the newest view go first and queued tiles that left the view are dropped.
// Only the views handed to setWantedTiles() are fetched: no prefetching. A failed tile is asked
// again after 30 s, by itself while it is still wanted (its map shown); one the server refused (4xx)
// never again in the run. Answers are decoded on a worker thread; only PNG and JPEG up to 1,024
// pixels a side are taken.
class MapTileLoader : public QObject
{
    Q_OBJECT
public:
    static inline const QString DefaultURLTemplate = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    static constexpr qint64 DefaultCacheSize = 64 * 1024 * 1024;
    static constexpr int maximumRequestsInFlight = 2;
    static constexpr qint64 retryDelay = 30000;
    static constexpr qint64 maximumAnswerSize = 1024 * 1024;
    static constexpr int maximumTileSide = 1024;

    // The program's loader, from the settings; its tiles serve every map of the run.
    static MapTileLoader &shared();

    explicit MapTileLoader(const QString &urlTemplate = DefaultURLTemplate, qint64 cacheSize = DefaultCacheSize,
                           QObject *parent = nullptr);
    ~MapTileLoader() override;

    // The tile's address; empty for a tile outside the map or a template that is not allowed.
    QUrl urlForTile(const MapTileKey &key) const;

    // The held image of a tile (also while it is being revalidated), marked as used; null if none.
    const QImage *image(const MapTileKey &key);
    bool contains(const MapTileKey &key) const { return m_cache.peek(key) != nullptr; }

    // The tiles a view shows now, most wanted first. Replaces the queue of an earlier view.
    void setWantedTiles(const QList<MapTileKey> &tiles, const QObject *view = nullptr);
    // The view shows no tiles any more (hidden or gone): when the tiles wanted are its own, none
    // are, and nothing is asked for, also not again after a failure.
    void forgetWantedTiles(const QObject *view);

    int requestsInFlight() const { return int(m_requests.size()); }
    qsizetype queuedTiles() const { return m_queue.size(); }
    const MapTileCache &cache() const { return m_cache; }

    // Waits for the decoding of answers already received (tests and benchmarks).
    void waitForDecoding();

Q_SIGNALS:
    void tileLoaded(const MapTileKey &key);
    // A tile could not be had (for now): the view keeps its place grey.
    void tileFailed(const MapTileKey &key);

private:
    struct Decoded
    {
        QImage image;
        bool ok = false;
    };
    void pump();
    // Arms the timer for the earliest failed tile of the view that is not being asked for.
    void scheduleRetry();
    void send(const MapTileKey &key);
    void received(const MapTileKey &key, const HttpResponse &response);
    void decoded(const MapTileKey &key, const Decoded &result, qint64 expires, const QByteArray &entityTag,
                 const QByteArray &lastModified);
    void failed(const MapTileKey &key, int status);
    static Decoded decode(const QByteArray &data);
    // When the answer's tile expires, on the monotonic clock; now is the wall clock's.
    static qint64 expiryOf(const HttpResponse &response, qint64 now, qint64 monotonicNow);
    static qint64 lifetimeOf(const HttpResponse &response, qint64 now);

    QString m_urlTemplate;
    bool m_templateAllowed = false;
    HttpClient *m_http;
    MapTileCache m_cache;
    QList<MapTileKey> m_wanted; // the newest view
    const QObject *m_wantedBy = nullptr; // that view, only compared
    QList<MapTileKey> m_queue;
    QHash<MapTileKey, quint64> m_requests; // in flight: the HTTP request
    QSet<MapTileKey> m_decoding;
    QHash<MapTileKey, qint64> m_failedAt; // Clock's monotonic milliseconds of the last failure
    QSet<MapTileKey> m_refused; // answered 4xx: never asked again
    ClockTimer *m_retryTimer;
    QThreadPool m_decoders;
};
