// SPDX-License-Identifier: MIT
#pragma once

#include "location/MapTileKey.h"

#include <QByteArray>
#include <QHash>
#include <QImage>

#include <list>

// Decoded map tiles in memory, for the run only: nothing of the map is ever written to disk, since
// the tiles around an entry give its place away. Capped by the bytes of the images; the least
// recently used tiles go first.
class MapTileCache
{
public:
    struct Entry
    {
        QImage image;
        qint64 expires = 0; // Clock's monotonic milliseconds; from then on the tile is revalidated before use
        QByteArray entityTag;
        QByteArray lastModified;
    };

    explicit MapTileCache(qint64 capacityBytes);

    // The tile, marked as just used; null when it is not held.
    const Entry *find(const MapTileKey &key);
    // The tile without changing its place in the order of use.
    const Entry *peek(const MapTileKey &key) const;
    // Adds or replaces a tile, then drops the least recently used ones over the capacity. A tile
    // larger than the whole capacity is not kept.
    void insert(const MapTileKey &key, Entry entry);
    void setExpires(const MapTileKey &key, qint64 expires);

    qint64 capacity() const { return m_capacity; }
    qint64 totalBytes() const { return m_totalBytes; }
    qsizetype count() const { return m_entries.size(); }
    void clear();

private:
    struct Slot
    {
        Entry entry;
        std::list<MapTileKey>::iterator use;
    };
    void remove(QHash<MapTileKey, Slot>::iterator it);

    qint64 m_capacity;
    qint64 m_totalBytes = 0;
    QHash<MapTileKey, Slot> m_entries;
    std::list<MapTileKey> m_uses; // most recent first
};
